#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/audio/volume_control.h"
#include "support/fake_deck.h"

#include <QAudioOutput>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

struct EnvelopeRig {
    ManualClock clock{DateTime::from_instant_us(1'700'000'000'000'000LL, QTimeZone::utc())};
    AudioConfig config;
    FakeDeck deck;
    AutomaticVolumeLeveler leveler{&deck, config, [] { return 100; }};
    TrackEnvelope envelope{&deck, &leveler, config, clock};

    EnvelopeRig() { envelope.timer->stop(); }

    // A track of `duration` ms playing from 0, its take started by the owner now.
    void play(qint64 duration) {
        deck.set_source(QUrl::fromLocalFile(QStringLiteral("/music/a.mp3")));
        deck.finish_loading(duration);
        deck.play();
        envelope.tick();
    }

    // Moves clock and playback forward together and ticks.
    double at(qint64 position_ms) {
        clock.advance_us((position_ms - deck.position()) * 1000);
        deck.advance(position_ms);
        envelope.tick();
        return leveler.transition_gain;
    }
};

struct Envelope : ::testing::Test, EnvelopeRig {};

TEST_F(Envelope, LinearFadeInAndOutOverTheFadeLength) {
    play(180000);
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.0);
    EXPECT_DOUBLE_EQ(at(2000), 0.5);
    EXPECT_DOUBLE_EQ(at(4000), 1.0);
    EXPECT_DOUBLE_EQ(at(100000), 1.0);
    EXPECT_DOUBLE_EQ(at(178000), 0.5);
    EXPECT_DOUBLE_EQ(at(180000), 0.0);
    EXPECT_NEAR(deck.volume(), 0.0, 0.002);  // applied through the leveler
}

TEST_F(Envelope, FadeLengthIsAtMostAThirdOfTheTrack) {
    struct Case {
        int fade_ms;
        qint64 duration;
        qint64 probe;  // position ms after the take began
        double gain;
    };
    const std::vector<Case> cases{
        {4000, 9000, 1500, 0.5},  // fade 3000
        {4000, 240, 50, 0.5},     // fade max(100, 80)
        {50, 240, 25, 0.5},       // a setting below 100 ms is not raised
        {4000, 0, 2000, 0.5},     // duration unknown: the setting, no fade-out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        config.fade_ms = c.fade_ms;
        envelope.last_source.reset();
        play(c.duration);
        EXPECT_NEAR(at(c.probe), c.gain, 1e-4);
    }
}

TEST_F(Envelope, NoFadesAtZeroEvenUnderADeadline) {
    config.fade_ms = 0;
    play(180000);
    envelope.fade_before(-1);
    EXPECT_DOUBLE_EQ(at(10), 1.0);
}

TEST_F(Envelope, BackwardSeeksBeyondOneAndAHalfSecondsStartANewTake) {
    play(180000);
    at(60000);
    EXPECT_DOUBLE_EQ(at(59000 + 1000), 1.0);
    deck.advance(59000);  // back 1000 ms: same take
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 1.0);
    envelope.fade_before(30);
    deck.advance(57000);  // back 2000 ms: new take, deadline dropped
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.0);
    EXPECT_FALSE(envelope.deadline.has_value());
    // A forward seek into the last fade length lowers the gain at once.
    clock.advance_seconds(10);
    deck.advance(179000);
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.25);
}

// Between reports the place is carried on the clock; as the carried place nears the fade-out the
// deck is asked, and the fade follows where it truly stands (here stalled, its reports stopped).
TEST_F(Envelope, NearTheEndTheFadeFollowsTheDecksOwnPlace) {
    play(180000);
    at(100000);
    clock.advance_seconds(78);
    {
        const QSignalBlocker quiet(deck);
        deck.advance(150000);
    }
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 1.0);
    EXPECT_EQ(envelope.last_position, 150000);
    EXPECT_DOUBLE_EQ(at(178000), 0.5);
}

TEST_F(Envelope, PausedPlayerKeepsTheLastGain) {
    play(180000);
    at(1000);
    deck.pause();
    clock.advance_seconds(10);
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.25);
    // The ramp runs on the clock: a resumed fade-in continues where the time has got to.
    deck.play();
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 1.0);
}

TEST_F(Envelope, DeadlineFadesOutAndStaysSilent) {
    play(600000);
    at(100000);
    envelope.fade_before(3.0);
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.75);
    EXPECT_DOUBLE_EQ(at(101500), 0.375);
    EXPECT_DOUBLE_EQ(at(103000), 0.0);
    EXPECT_DOUBLE_EQ(at(110000), 0.0);
}

// A separator cut to the 800 ms before an event: under the track's own fade (a third of its
// 5 s) and the event's deadline it peaked at a quarter of its level; its own short fade lets
// it be heard, and it is silent from its planned end.
TEST_F(Envelope, ATakeCutShortFadesOverAShortFadeOfItsOwn) {
    envelope.planned_take = [] { return std::optional<qint64>(800); };
    play(5000);
    envelope.fade_before(0.8);
    EXPECT_NEAR(at(133), 0.5, 1e-3);  // in over a third of 800 ms
    EXPECT_DOUBLE_EQ(at(300), 1.0);
    EXPECT_DOUBLE_EQ(at(500), 1.0);
    EXPECT_NEAR(at(667), 0.5, 1e-2);  // out towards the cut
    EXPECT_DOUBLE_EQ(at(800), 0.0);
    EXPECT_DOUBLE_EQ(at(1500), 0.0);

    // Cut to 30 s, its fades are half a second long, not the configured four.
    envelope.planned_take = [] { return std::optional<qint64>(30000); };
    envelope.last_source.reset();
    play(60000);
    EXPECT_DOUBLE_EQ(at(500), 1.0);
    EXPECT_DOUBLE_EQ(at(29750), 0.5);
    // A take that plays its whole file keeps the configured fade.
    envelope.planned_take = [] { return std::nullopt; };
    envelope.last_source.reset();
    play(60000);
    EXPECT_DOUBLE_EQ(at(2000), 0.5);
}

TEST_F(Envelope, RepeatedDeadlineRequestsWithinHalfASecondKeepTheStoredOne) {
    envelope.fade_before(10.0);
    const double first = *envelope.deadline;
    clock.advance_us(250000);
    envelope.fade_before(9.75);
    EXPECT_DOUBLE_EQ(*envelope.deadline, first);
    envelope.fade_before(10.25);  // exactly 0.5 s beyond
    EXPECT_DOUBLE_EQ(*envelope.deadline, first);
    envelope.fade_before(10.35);
    EXPECT_NEAR(*envelope.deadline, first + 0.6, 1e-6);
    // A past request means now: silence at the next playing tick.
    envelope.deadline.reset();
    play(180000);
    at(10000);
    envelope.fade_before(-3);
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.0);
}

TEST_F(Envelope, ANewSourceStartsATakeWhateverThePosition) {
    play(180000);
    at(90000);
    deck.set_source(QUrl::fromLocalFile(QStringLiteral("/music/b.mp3")));
    deck.finish_loading(180000);
    deck.play();
    deck.advance(90000);
    envelope.tick();
    EXPECT_DOUBLE_EQ(leveler.transition_gain, 0.0);
}


// Between its fades the envelope ticks rarely; it must be back at its fade step before any
// change of gain is due, or a fade would start late and in coarse steps.
TEST_F(Envelope, RestsOnlyWhileTheGainHoldsAndWakesForWhatChangesIt) {
    constexpr int STEP_MS = 25;
    struct Case {
        const char* name;
        std::function<void(EnvelopeRig&)> then;
        int longest_interval_ms;
    };
    const std::vector<Case> cases = {
        {"fading in", [](EnvelopeRig& e) { e.at(1000); }, STEP_MS},
        {"between the fades", [](EnvelopeRig& e) { e.at(100000); }, 1000},
        // The deck is asked from a second before the 4 s fade-out: 300 ms away.
        {"just before the fade-out", [](EnvelopeRig& e) { e.at(174700); }, 300},
        {"a deadline asked while resting", [](EnvelopeRig& e) { e.at(100000); e.envelope.fade_before(3.0); }, STEP_MS},
        {"a seek toward the end reported while resting", [](EnvelopeRig& e) { e.at(100000); e.deck.advance(177000); }, STEP_MS},
        {"levels feed the automatic gain", [](EnvelopeRig& e) { e.config.volume_mode = QStringLiteral("automatic"); e.at(100000); }, STEP_MS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeRig fixture;
        fixture.play(180000);
        c.then(fixture);
        EXPECT_LE(fixture.envelope.timer->interval(), c.longest_interval_ms);
        if (c.longest_interval_ms > STEP_MS) {
            EXPECT_GT(fixture.envelope.timer->interval(), STEP_MS);
        }
    }
}

}  // namespace
