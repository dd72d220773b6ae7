#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/seam_probe.h"
#include "raravu_rarive/audio/volume_control.h"
#include "support/playlist_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace raravu_rarive;

namespace {

using Playlist = PlaylistFixture;

// ---- preload and crossfade

TEST_F(Playlist, PreloadOpensThirtySecondsOrTwoFadesBeforeTheEnd) {
    for (int fade : {4000, 20000}) {
        SCOPED_TRACE(fade);
        state = PlaylistState{};
        build(2);
        config.fade_ms = fade;
        start(0, 180000);
        const qint64 window = std::max(30000, 2 * fade);
        on_air().advance(180000 - window - 1);
        controller->_preload_tick();
        EXPECT_TRUE(standby().source().isEmpty());
        on_air().advance(180000 - window);
        controller->_preload_tick();
        controller->_preload_tick();
        EXPECT_EQ(standby().local_file(), state.files[1]);
        EXPECT_EQ(standby().sources_set, 1);
        EXPECT_EQ(standby().calls.count(QStringLiteral("play")), 0);
    }
}

// A content folder gone for good: each of its rows was found missing only as its turn came, and
// the row after it started cold, a second or two after every separator. The preload passes over
// it as the end of the track does, silently (the loss is told where a row on the air fails), and
// the end of the track then goes on to the preloaded row.
TEST_F(Playlist, APreloadedRowWhoseFileHasGoneIsPassedOverWhileTheTrackBeforeItPlays) {
    build(4);
    const QString gone = state.files[1];
    const QString after = state.files[2];
    QFile::remove(gone);
    QStringList told;
    QObject::connect(controller.get(), &PlaylistController::error_occurred, [&](const QString& m) { told << m; });
    QObject::connect(controller.get(), &PlaylistController::track_rejected,
                     [&](const QString& path, const QString&, qint64, int) { told << path; });
    start(0, 10000);
    on_air().advance(2000);
    controller->_preload_tick();
    EXPECT_EQ(standby().local_file(), after);
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_EQ(state.files.size(), 4);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
    on_air().reach_end();
    EXPECT_EQ(state.current_index, 2);
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(Playlist, NextPreloadRowFollowsShuffleAndRepeat) {
    build(3);
    struct Case {
        QString repeat;
        bool shuffle;
        int current;
        std::optional<int> expected;
    };
    const std::vector<Case> cases{{"all", false, 2, 0}, {"off", false, 2, std::nullopt},
                                  {"one", false, 0, std::nullopt}, {"all", true, 0, std::nullopt},
                                  {"off", false, -1, 0}, {"off", false, 1, 2}};
    for (const auto& c : cases) {
        state.repeat_mode = c.repeat;
        state.shuffle = c.shuffle;
        state.current_index = c.current;
        EXPECT_EQ(controller->_next_preload_index(), c.expected) << c.repeat.toStdString() << c.current;
    }
}

TEST_F(Playlist, CrossfadeSwapsPlayersAndFadesTheFormerTrackAsATail) {
    build(2);
    config.fade_mode = QStringLiteral("crossfade");
    config.fade_ms = 4000;
    start(0, 180000);
    FakeDeck* first = &on_air();
    FakeDeck* second = &standby();
    on_air().advance(150000);
    controller->_preload_tick();
    standby().finish_loading(6000);  // overlap = min(4000, 60000, 2000)
    on_air().advance(177999);
    controller->_preload_tick();
    EXPECT_EQ(controller->player, first);
    on_air().advance(178000);
    first->set_volume(0.8);
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->_preload_tick();
    ASSERT_EQ(controller->player, second);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(controller->_transitioning);
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(second->sources_set, 1);  // no reload of the preloaded file
    EXPECT_EQ(second->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(controller->envelope->player, second);
    EXPECT_EQ(controller->volume_leveler->deck(), second);
    // It started by itself at its fade-in's head (120 ms of the 2 s fade), and fades in on.
    EXPECT_NEAR(controller->volume_leveler->transition_gain, 0.06, 0.01);
    // The former track keeps playing on the standby output and falls linearly to 0.
    EXPECT_EQ(first->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_NEAR(controller->_tail_duration, 2.0, 1e-9);
    advance(0.5);
    controller->_preload_tick();
    EXPECT_NEAR(first->volume(), 0.6, 0.01);
    advance(1.6);
    second->advance(2100);
    controller->_preload_tick();
    EXPECT_EQ(first->playback_state(), QMediaPlayer::StoppedState);
    EXPECT_NEAR(first->volume(), 0.0, 1e-6);
    EXPECT_EQ(controller->_tail_until, 0.0);
    // Only the on-air deck reaches the controller.
    QSignalSpy playback(controller.get(), &PlaylistController::playback_changed);
    first->play();
    EXPECT_EQ(playback.count(), 0);
}

TEST_F(Playlist, NoCrossfadeWithoutFadesUnderADeadlineOrWhileTheStandbyLoads) {
    struct Case {
        int fade_ms;
        bool deadline;
        bool loaded;
    };
    for (const auto& c : std::vector<Case>{{0, false, true}, {4000, true, true}, {4000, false, false}}) {
        SCOPED_TRACE(c.fade_ms);
        state = PlaylistState{};
        build(2);
        config.fade_mode = QStringLiteral("crossfade");
        config.fade_ms = c.fade_ms;
        start(0, 180000);
        FakeDeck* first = &on_air();
        on_air().advance(150000);
        controller->_preload_tick();
        if (c.loaded) standby().finish_loading(180000);
        if (c.deadline) controller->envelope->fade_before(60);
        on_air().advance(179000);
        controller->_preload_tick();
        EXPECT_EQ(controller->player, first);
        // At the end the next row starts; a ready standby is swapped in without a tail.
        first->reach_end();
        EXPECT_EQ(state.current_index, 1);
        EXPECT_EQ(controller->player == first, !c.loaded);
        EXPECT_EQ(controller->_tail_until, 0.0);
        if (c.fade_ms == 0) {
            EXPECT_DOUBLE_EQ(controller->volume_leveler->transition_gain, 1.0);
        }
    }
}

TEST_F(Playlist, WithoutCrossfadeTheNextTrackStartsJustBeforeTheEnd) {
    for (const char* mode : {"sequential", "crossfade"}) {
        SCOPED_TRACE(mode);
        state = PlaylistState{};
        build(2);
        config.fade_mode = QString::fromLatin1(mode);
        config.fade_ms = QString::fromLatin1(mode) == QStringLiteral("crossfade") ? 0 : 4000;
        start(0, 180000);
        FakeDeck* first = &on_air();
        on_air().advance(170000);
        controller->_preload_tick();
        standby().finish_loading(180000);
        on_air().advance(179954);
        controller->_preload_tick();
        EXPECT_EQ(controller->player, first);
        // An MP3 whose end is not yet measured ends in padding: the next track is to sound 45 ms
        // early, its deck told so ahead, and the former track plays out its last 45 ms as a tail.
        EXPECT_TRUE(standby().due_ns.has_value());
        on_air().advance(179955);
        controller->_preload_tick();
        ASSERT_NE(controller->player, first);
        EXPECT_EQ(state.current_index, 1);
        EXPECT_NEAR(controller->_tail_duration, 0.045, 1e-9);
        EXPECT_EQ(first->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_FALSE(controller->_seam_lead);
        first->reach_end();  // no longer on air: its end starts nothing
        EXPECT_EQ(state.current_index, 1);
    }
}

// A next track that starts late would leave a gap where the former one stops at the end of its
// tail: the former one sounds on until the new one moves, but not past 100 ms.
TEST_F(Playlist, TheFormerTrackSoundsOnUntilALateNextTrackMoves) {
    for (const bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "the next track moves" : "the next track never moves");
        state = PlaylistState{};
        build(2);
        config.fade_mode = QStringLiteral("sequential");
        start(0, 180000);
        FakeDeck* first = &on_air();
        on_air().advance(170000);
        controller->_preload_tick();
        standby().finish_loading(180000);
        on_air().advance(179955);
        controller->_preload_tick();
        ASSERT_NE(controller->player, first);
        advance(0.045);
        controller->_preload_tick();
        EXPECT_EQ(first->playback_state(), QMediaPlayer::PlayingState);
        if (moves) {
            on_air().advance(10);
        } else {
            advance(0.11);
        }
        controller->_preload_tick();
        EXPECT_EQ(first->playback_state(), QMediaPlayer::StoppedState);
        EXPECT_EQ(controller->_tail_until, 0.0);
    }
}

// FLAC of long frames reports its position a fifth of a second at a time: between reports the
// clock carries it on, so the seam starts on time, but never far past a report (a stall).
TEST_F(Playlist, APositionReportedFrameByFrameIsCarriedOnToTheSeam) {
    build(2);
    start(0, 4000);
    FakeDeck* first = &on_air();
    on_air().advance(1000);
    controller->_preload_tick();
    standby().finish_loading(4000);
    on_air().advance(3500);
    controller->_preload_tick();
    advance(1.0);  // no report for a second: carried by 250 ms at most, to 3750
    controller->_preload_tick();
    EXPECT_EQ(controller->player, first);
    on_air().advance(3760);
    controller->_preload_tick();
    EXPECT_EQ(controller->player, first);  // 240 ms left
    advance(0.2);
    controller->_preload_tick();
    ASSERT_NE(controller->player, first);
    EXPECT_NEAR(controller->_tail_duration, 0.04, 1e-9);  // the tail is what is left by then
}

// The preload tick comes every 50 ms, so a change of track started by the tick alone came up
// to 50 ms after its lead: the tick before it arms a timer for the exact moment instead.
TEST_F(Playlist, TheNextTrackStartsAtItsLeadBetweenTwoTicks) {
    struct Case {
        const char* mode;
        int fade_ms;
        const char* next;
        qint64 lead;
    };
    for (const auto& c : std::vector<Case>{{"sequential", 0, "next.mp3", 45},
                                           {"crossfade", 0, "next.wav", 45},
                                           {"crossfade", 4000, "next.mp3", 2000}}) {
        SCOPED_TRACE(c.next + std::to_string(c.fade_ms));
        state = PlaylistState{};
        build(1);
        state.files << touch(QLatin1String(c.next));
        state.durations_ms[state.files[1]] = 6000;
        config.fade_mode = QLatin1String(c.mode);
        config.fade_ms = c.fade_ms;
        start(0, 180000);
        FakeDeck* first = &on_air();
        on_air().advance(170000);
        controller->_preload_tick();
        if (!standby().source().isEmpty()) standby().finish_loading(6000);  // overlap = min(4000, 60000, 2000)
        on_air().advance(180000 - c.lead - 80);
        controller->_preload_tick();
        EXPECT_FALSE(controller->seam_timer->isActive());  // the next tick comes in time
        on_air().advance(180000 - c.lead - 30);
        controller->_preload_tick();
        ASSERT_TRUE(controller->seam_timer->isActive());
        EXPECT_EQ(controller->seam_timer->interval(), 30);
        EXPECT_EQ(controller->player, first);
        // Its deck was told to start by itself, at the volume it takes the air with: a fade-in
        // at its head (120 ms of the 2 s fade).
        EXPECT_TRUE(standby().due_ns.has_value());
        EXPECT_NEAR(standby().volume(), c.fade_ms ? controller->volume_leveler->fresh_volume(0.06) : first->volume(), 1e-9);
        // When it fires, the position has been carried on by the clock since the last report.
        // The handlers of the change of track find it sounding: left at no volume until the
        // envelope's next tick after them, it was silent for as long as they took.
        const double head = standby().volume();
        double heard_by_handlers = -1;
        QObject::connect(controller.get(), &PlaylistController::track_changed,
                         [&] { heard_by_handlers = controller->player->volume(); });
        advance(0.03);
        controller->_preload_tick();
        ASSERT_NE(controller->player, first);
        EXPECT_GE(heard_by_handlers, head);
        EXPECT_EQ(state.current_index, 1);
        EXPECT_NEAR(controller->_tail_duration, c.lead / 1000.0, 1e-9);  // the former track plays out its end
    }
}

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The next track's deck is told a second ahead when its sound is to begin, and starts by itself
// then: started by the GUI thread, it came as late as that thread was busy. The swap that
// follows, by the seam's timer or by the former track's end, leaves it playing where it is.
TEST_F(Playlist, TheNextTrackStartsByItselfWhereTheFormerOneEnds) {
    for (const bool ended_first : {false, true}) {
        SCOPED_TRACE(ended_first ? "the former track ends first" : "the seam's timer comes first");
        const auto [first, next] = near_a_seam(0);
        first->advance(178954);  // the next track is to sound 45 ms before the end (an MP3's padding)
        controller->_preload_tick();
        EXPECT_FALSE(next->due_ns.has_value());
        first->advance(178955);
        const std::int64_t before = steady_ns();
        controller->_preload_tick();
        const std::int64_t after = steady_ns();
        ASSERT_TRUE(next->due_ns.has_value());
        EXPECT_GE(*next->due_ns, before + 1'000'000'000);
        EXPECT_LE(*next->due_ns, after + 1'000'000'000);
        // Its volume is the on-air one, and follows it until the swap.
        EXPECT_GT(next->volume(), 0.0);
        EXPECT_NEAR(next->volume(), first->volume(), 1e-9);
        controller->set_volume(40);
        controller->_preload_tick();
        EXPECT_NEAR(next->volume(), first->volume(), 1e-9);
        EXPECT_EQ(controller->player, first);
        if (ended_first) {
            // A position carried past the length (long frames) leaves the start standing.
            first->advance(180020);
            controller->_preload_tick();
            EXPECT_TRUE(next->due_ns.has_value());
        }
        next->start_as_due();
        next->advance(30);
        next->calls.clear();
        if (ended_first) {
            first->reach_end();
        } else {
            first->advance(179955);
            controller->_preload_tick();
        }
        ASSERT_EQ(controller->player, next);
        EXPECT_EQ(state.current_index, 1);
        EXPECT_FALSE(next->calls.join(QLatin1Char(' ')).contains(QLatin1String("seek")));
        EXPECT_EQ(next->position(), 30);
        EXPECT_EQ(next->playback_state(), QMediaPlayer::PlayingState);
    }
}

// Each seam draws the next row toward its planned start, by at most 20 ms: the deck's seams ran
// a few tens of milliseconds a row ahead of the plan, and over hundreds of short rows the air
// reached an event seconds early and held silent before it.
TEST_F(Playlist, ASeamDrawsTheNextRowTowardItsPlannedStart) {
    struct Case {
        const char* what;
        std::optional<qint64> planned_in;  // the plan's start of the next row, from now
        qint64 expected_in;                // where the deck is told to start it
    };
    const std::vector<Case> cases{
        {"a row the plan does not hold", std::nullopt, 900},
        {"on the plan", 900, 900},
        {"the plan a little later", 912, 912},
        {"the plan far later", 1700, 920},
        {"the plan a little earlier", 891, 891},
        {"the plan far earlier", 200, 880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [first, next] = near_a_seam(0);
        controller->planned_start_in = [&c](int row) { return row == 1 ? c.planned_in : std::nullopt; };
        first->advance(179055);  // the deck would start the next track 900 ms from now
        const std::int64_t before = steady_ns();
        controller->_preload_tick();
        const std::int64_t after = steady_ns();
        ASSERT_TRUE(next->due_ns.has_value());
        EXPECT_GE(*next->due_ns, before + c.expected_in * 1'000'000);
        EXPECT_LE(*next->due_ns, after + c.expected_in * 1'000'000);
    }
}

// Under the fade toward an event a seam still hands over to a row that begins before the
// event, a short separator cut to end there: called off, that row waited silent for a
// synchronisation to start it cold. A row that would begin at the event or after it waits, and
// the row that takes over keeps the fade: the event's start reads it as the air gone silent.
TEST_F(Playlist, ASeamUnderAnEventsFadeStartsOnlyARowThatBeginsBeforeTheEvent) {
    for (const auto& [deadline_s, told] : std::vector<std::pair<double, bool>>{{10.0, true}, {0.5, false}}) {
        SCOPED_TRACE(deadline_s);
        const auto [first, next] = near_a_seam(4000);
        controller->envelope->fade_before(deadline_s);
        first->advance(179055);  // the next track is to start 900 ms from now
        controller->_preload_tick();
        EXPECT_EQ(next->due_ns.has_value(), told);
        if (!told) continue;
        // The row that took over keeps the fade toward the event.
        const std::optional<double> deadline = controller->envelope->deadline;
        next->start_as_due();
        first->advance(179955);
        controller->_preload_tick();
        ASSERT_EQ(controller->player, next);
        EXPECT_EQ(controller->envelope->deadline, deadline);
    }
}

// A row that the rundown cuts short ends at its planned end, silent after it: the next row is
// told to start there and takes the air there, not once the rest of the file has played.
TEST_F(Playlist, ARowCutShortHandsOverAtItsPlannedEnd) {
    build(2);
    config.fade_ms = 0;
    controller->envelope->planned_take = [this] {
        return state.current_index == 0 ? std::optional<qint64>(60000) : std::nullopt;
    };
    start(0, 180000);
    FakeDeck* first = &on_air();
    FakeDeck* next = &standby();
    first->advance(50000);
    controller->_preload_tick();
    next->finish_loading(180000);
    first->advance(59500);
    controller->_preload_tick();
    ASSERT_TRUE(next->due_ns.has_value());
    next->start_as_due();
    first->advance(60010);
    controller->_preload_tick();
    ASSERT_EQ(controller->player, next);
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(next->playback_state(), QMediaPlayer::PlayingState);
}

// Whatever else comes before the seam calls the next track's own start off: it waits silent.
TEST_F(Playlist, ThePauseAnotherRowASeekOrAnEditCallsTheOwnStartOff) {
    const std::vector<std::pair<const char*, std::function<void(PlaylistController&)>>> cases{
        {"pause", [](PlaylistController& c) { c.pause(); }},
        {"another row", [](PlaylistController& c) { c.play_index(0); }},
        {"a seek back", [](PlaylistController& c) {
             c.seek(100000);
             c._preload_tick();
         }},
        {"no row after it", [](PlaylistController& c) {
             c.remove_indices({1});
             c._preload_tick();
         }},
    };
    for (const auto& [what, call_off] : cases) {
        SCOPED_TRACE(what);
        state = PlaylistState{};
        state.repeat_mode = QStringLiteral("off");
        build(2);
        config.fade_ms = 0;
        start(0, 180000);
        on_air().advance(170000);
        controller->_preload_tick();
        FakeDeck* next = &standby();
        next->finish_loading(180000);
        on_air().advance(179500);
        controller->_preload_tick();
        ASSERT_TRUE(next->due_ns.has_value());
        call_off(*controller);
        EXPECT_FALSE(next->due_ns.has_value());
        EXPECT_NE(next->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_EQ(next->volume(), 0.0);
    }
}

// An M4A's player plays its decoder's priming before its sound (21 ms of a stereo one at
// 48 kHz): started at the lead of a WAV, it was heard that much later, and the seam had no
// margin left for a stream that starts late.
TEST_F(Playlist, TheLeadOfASeamGrowsByTheSilentStartOfTheNextTrack) {
    state.files << touch(QStringLiteral("first.wav"))
                << test_support::write_encoded_tone(dir.path(), QStringLiteral("next.m4a"), QStringLiteral("m4a"), 48000, 2, 1.0);
    ASSERT_FALSE(state.files[1].isEmpty());
    config.fade_ms = 0;
    build();
    start(0, 180000);
    FakeDeck* first = &on_air();
    on_air().advance(170000);
    controller->_preload_tick();  // loads the next track and measures its start
    standby().finish_loading(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->seam_probe->audible_start_ms(state.files[1]).has_value(); }, 15000));
    const qint64 lead = *controller->seam_probe->audible_start_ms(state.files[1]);
    EXPECT_GE(lead, 20);
    on_air().advance(180000 - lead - 1);
    controller->_preload_tick();
    EXPECT_EQ(controller->player, first);
    on_air().advance(180000 - lead);
    controller->_preload_tick();
    ASSERT_NE(controller->player, first);
    EXPECT_NEAR(controller->_tail_duration, lead / 1000.0, 1e-9);
}

// An ADTS stream has no length of its own: the player's guess from the bit rate fell 30-40 ms
// short of what it plays, and the next track started that much too early over its end.
TEST_F(Playlist, TheSeamOfAnAdtsTrackFollowsItsCountedLength) {
    state.files << touch(QStringLiteral("first.aac")) << touch(QStringLiteral("next.mp3"));
    state.durations_ms[state.files[0]] = 180040;
    build();
    start(0, 180000);
    FakeDeck* first = &on_air();
    on_air().advance(170000);
    controller->_preload_tick();
    standby().finish_loading(180000);
    on_air().advance(179994);
    controller->_preload_tick();
    EXPECT_EQ(controller->player, first);
    on_air().advance(179995);
    controller->_preload_tick();
    ASSERT_NE(controller->player, first);
    EXPECT_NEAR(controller->_tail_duration, 0.045, 1e-9);
}

// A fresh start fades in from silence at once, not from the next tick of the envelope: the first
// track of the day, a restored one and one started by the operator sounded for a moment at
// full volume before fading in.
TEST_F(Playlist, EveryStartFadesInFromSilenceAtOnce) {
    for (int fade_ms : {1500, 0}) {
        SCOPED_TRACE(fade_ms);
        state = PlaylistState{};
        state.volume = 100;
        config.fade_ms = fade_ms;
        build(1);
        controller->volume_leveler->transition_gain = 1.0;
        controller->play_index(0);
        EXPECT_DOUBLE_EQ(controller->volume_leveler->transition_gain, fade_ms ? 0.0 : 1.0);
        EXPECT_NEAR(on_air().volume(), fade_ms ? 0.0 : 1.0, 1e-6);
    }
}

TEST_F(Playlist, PauseDuringATailSilencesTheFormerTrack) {
    build(2);
    config.fade_mode = QStringLiteral("crossfade");
    start(0, 180000);
    FakeDeck* first = &on_air();
    on_air().advance(150000);
    controller->_preload_tick();
    standby().finish_loading(180000);
    on_air().advance(177000);
    controller->_preload_tick();
    ASSERT_NE(controller->_tail_until, 0.0);
    controller->pause();
    EXPECT_EQ(controller->_tail_until, 0.0);
    EXPECT_EQ(first->playback_state(), QMediaPlayer::PausedState);
    EXPECT_NEAR(first->volume(), 0.0, 1e-6);
}

TEST_F(Playlist, OperatorStartOfThePreloadedRowSwapsWithoutATail) {
    build(3);
    start(0, 180000);
    FakeDeck* first = &on_air();
    on_air().advance(160000);
    controller->_preload_tick();
    standby().finish_loading(180000);
    controller->play_index(1);
    EXPECT_NE(controller->player, first);
    EXPECT_EQ(first->playback_state(), QMediaPlayer::StoppedState);
    EXPECT_EQ(controller->_tail_until, 0.0);
    // The list changes inside the preload window: the row that now follows is loaded.
    on_air().finish_loading(180000);
    on_air().advance(160000);
    controller->_preload_tick();
    EXPECT_EQ(standby().local_file(), state.files[2]);
    controller->reorder({state.files[0], state.files[1], state.files[2]});
    controller->reorder({state.files[2], state.files[1], state.files[0]});
    controller->_preload_tick();
    EXPECT_EQ(standby().local_file(), state.files[2]);  // row 2 is now the former row 0
}

}  // namespace
