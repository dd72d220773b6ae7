#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"
#include "support/fake_programs.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace raravu_rarive;
using test_support::fake;
using test_support::rundown_of;

namespace {

const DateTime START = test_support::PlayoutWindowTest::start_time();

class RuntimeTest : public test_support::PlayoutWindowTest {
public:
    // Lets the event loop run until the journal holds `count` rejections: a rejected file is set
    // aside off the GUI thread, and its rejection journalled once that is done.
    bool settle_rejections(int count) {
        return QTest::qWaitFor([&] { return journal_events().count("audio-file-rejected") >= count; }, 20000);
    }
    // An Adhan event of this window's clock with the given clips (empty: none).
    ProtectedEvent adhan_event(const QString& key, const DateTime& at, const QString& main, const QString& before = {},
                               const QString& after = {}, int gap = 10) {
        EventWithAudio wanted;
        wanted.event_id = key;
        wanted.kind = "adhan";
        wanted.event_time = at;
        wanted.main_path = main;
        wanted.before_path = before;
        wanted.after_path = after;
        wanted.safety_gap_seconds = gap;
        wanted.duration_for = [](const QString& path) { return audio_duration_ms(path); };
        return event_with_audio(wanted);
    }

    QString status() const { return window->statusBar()->currentMessage(); }
};

ScheduledClip clip_of(const QString& id, const QString& file) {
    ScheduledClip clip;
    clip.id = id;
    clip.time = "09:30";
    clip.file = file;
    return clip;
}

}  // namespace

// ---- One prayer, end to end ---------------------------------------------------------------------

TEST_F(RuntimeTest, APrayerBecomesTheAdhanAndHandsTheAirBack) {
    test_support::FakePrograms programs;
    const QString before_command = programs.make("before-adhan");
    MainWindow& w = start([&](AppSettings& s) {
        s.automation["before"] = Json{{"action", "custom"}, {"delay_seconds", 0}, {"command", ustr(before_command + " dhuhr")}};
    });
    const DateTime dhuhr = w.scheduler->today->times.at("dhuhr");
    const QString lead_in = audio("lead-in.wav", 4.0), main = audio("adhan.wav", 3.0), closing = audio("closing.wav", 2.0);
    const ProtectedEvent planned = adhan_event("dhuhr", dhuhr, main, lead_in, closing, 5);
    ASSERT_EQ(planned.protected_start, dhuhr.add_seconds(-11).iso());
    w._runtime_events = {planned};
    // The timeline's deferred recomputation of the runtime events would replace this plan.
    w._runtime_refresh_timer->stop();
    w._apply_active_transition_plan();
    EXPECT_EQ(w.scheduler->transition_lead_seconds.at("prayer:dhuhr"), 11);

    play_playlist(0, 12000);
    std::vector<std::pair<QMediaPlayer::PlaybackState, qint64>> playlist_states;
    QObject::connect(playlist_deck(), &MediaDeck::playback_state_changed, [&](QMediaPlayer::PlaybackState state) {
        playlist_states.emplace_back(state, playlist_deck()->position());
    });

    // The window opens a lead time before the prayer: the playlist plays on through the fade
    // lead, and the lead-in clip takes the air from it where its window places it, 2 s later.
    clock.set(dhuhr.add_seconds(-11));
    w.scheduler->tick();
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(w.scheduled_coordinator->is_active());
    clock.set(dhuhr.add_seconds(-9));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.scheduled_coordinator->is_active(); }, 30000));
    EXPECT_EQ(w._scheduled_role, "pre_transition");
    EXPECT_EQ(scheduled_deck()->local_file(), lead_in);
    EXPECT_EQ(scheduled_deck()->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
    scheduled_deck()->finish_loading(4000);
    scheduled_deck()->reach_end();
    EXPECT_EQ(w._priority_snapshot, (PlaybackSnapshot{0, 12000, true}));
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);

    // The prayer minute: journalled, the "before" command runs at once and the Adhan 300 ms later.
    clock.set(dhuhr.add_seconds(1));
    w.scheduler->tick();
    EXPECT_TRUE(w._fixed_start_suspended);
    EXPECT_EQ(programs.wait_for_calls(1), QStringList{"before-adhan [dhuhr]"});
    QTest::qWait(400);
    EXPECT_FALSE(w._fixed_start_suspended);
    EXPECT_EQ(adhan_deck()->local_file(), main);
    EXPECT_EQ(adhan_deck()->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(w._active_adhan_path, main);
    EXPECT_EQ(status(), "It is now time for Dhuhr");

    // A clip that falls due meanwhile waits for the air.
    const ScheduledClip news = clip_of("news", audio("news.wav", 5.0));
    emit w.scheduler->fixed_clip_due(news, dhuhr.add_seconds(2));
    ASSERT_EQ(w._pending_fixed_clips.size(), 1u);

    // The Adhan ends: its closing clip plays while the playlist stays paused.
    adhan_deck()->finish_loading(3000);
    adhan_deck()->reach_end();
    EXPECT_EQ(w._scheduled_role, "post_transition");
    EXPECT_EQ(scheduled_deck()->local_file(), closing);
    EXPECT_EQ(scheduled_deck()->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);

    // The closing clip ends 300 ms before the protected window does: the playlist, just put back
    // at its place, waits for the window's end.
    const DateTime protected_end = *DateTime::parse_iso(planned.protected_end);
    clock.set(protected_end.add_us(-300000));
    scheduled_deck()->finish_loading(2000);
    scheduled_deck()->reach_end();
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
    EXPECT_EQ(playlist_deck()->position(), 12000);
    EXPECT_FALSE(w.scheduled_coordinator->is_active());

    clock.set(protected_end.add_us(1000));
    QTest::qWait(500);
    // The playlist played again where it was, then the queued clip took the air.
    ASSERT_GE(playlist_states.size(), 2u);
    const auto resumed = playlist_states[playlist_states.size() - 2];
    EXPECT_EQ(resumed, std::make_pair(QMediaPlayer::PlayingState, qint64(12000)));
    EXPECT_EQ(playlist_states.back().first, QMediaPlayer::PausedState);
    EXPECT_EQ(scheduled_deck()->local_file(), news.file);
    EXPECT_EQ(w._scheduled_role, "fixed");
    EXPECT_TRUE(w._pending_fixed_clips.empty());

    scheduled_deck()->finish_loading(5000);
    scheduled_deck()->reach_end();
    EXPECT_EQ(w.settings.playlist.current_index, 1);  // the clip hands over to the next track
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);

    // The clips around the Adhan are journalled as they start.
    EXPECT_EQ(journal_events(), (QStringList{"event-clip-started", "adhan-due", "adhan-started", "scheduled-due",
                                             "adhan-finished", "event-clip-started"}));
    const std::vector<Json> records = journal();
    EXPECT_EQ(records[0]["phase"], "before");
    EXPECT_EQ(records[1]["prayer"], "dhuhr");
    EXPECT_EQ(records[1]["when"], ustr(dhuhr.iso()));
    EXPECT_EQ(records[2]["path"], ustr(main));
    EXPECT_EQ(records[5]["phase"], "after");
    EXPECT_EQ(records[5]["path"], ustr(closing));
}

// ---- Priorities of clips and transitions ----------------------------------------------------------

TEST_F(RuntimeTest, AFixedClipStartsQueuesOrIsCoveredByWhatHoldsTheAir) {
    struct Case {
        const char* situation;
        std::function<void(MainWindow&)> setup;
        bool starts;
        size_t queued;
        QStringList journal;
    };
    const QString transition = audio("transition.wav");
    const Case cases[]{
        {"idle air", [](MainWindow&) {}, true, 0, {"scheduled-due"}},
        {"another clip plays",
         [&](MainWindow& w) { w._start_fixed_clip(clip_of("other", audio("other.wav"))); }, false, 1, {"scheduled-due"}},
        {"the Adhan plays", [&](MainWindow& w) { w.adhan_coordinator->play_adhan("asr", {}, false, audio("adhan.wav")); },
         false, 1, {"adhan-started", "scheduled-due"}},
        {"a prayer fell due, its Adhan not begun", [](MainWindow& w) { w._fixed_start_suspended = true; }, false, 1,
         {"scheduled-due"}},
        {"a before-transition plays",
         [&](MainWindow& w) {
             w._scheduled_role = "pre_transition";
             w.scheduled_coordinator->start_sequence({transition}, ResumeMode::STAY_PAUSED, std::nullopt, false);
         },
         true, 0, {"event-clip-started", "scheduled-due"}},
        {"live takeover", [](MainWindow& w) { w._live_active = true; }, false, 0,
         {"scheduled-due", "live-scheduled-covered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        play_playlist(0, 3000);
        c.setup(w);
        const ScheduledClip news = clip_of("news", audio("news.wav"));
        emit w.scheduler->fixed_clip_due(news, START);
        EXPECT_EQ(scheduled_deck()->local_file() == news.file, c.starts);
        EXPECT_EQ(w._active_scheduled_clip_id == "news", c.starts);
        EXPECT_EQ(w._pending_fixed_clips.size(), c.queued);
        EXPECT_EQ(journal_events(), c.journal);
        if (c.queued) { EXPECT_EQ(w._pending_fixed_when.at("news"), START); }
    }
}

// A programme without a before clip is told to start by itself on its minute, a second ahead,
// only while nothing would keep it from the air then; the tick at its minute takes it up where it
// sounds, or calls it off when it does not start after all.
TEST_F(RuntimeTest, AProgrammeOfItsOwnStartsByItselfOnItsMinute) {
    struct Case {
        const char* situation;
        std::function<void(MainWindow&)> setup;
        bool told;
        bool taken_up;  // the clip's due start comes at its minute
    };
    const DateTime at = START.add_seconds(600);
    const Case cases[]{
        {"idle air", [](MainWindow&) {}, true, true},
        {"planned by the rundown and again at run time",
         [](MainWindow& w) { w._runtime_events.push_back(w._runtime_events.front()); }, true, true},
        {"live takeover", [](MainWindow& w) { w._live_active = true; }, false, false},
        {"a prayer at the same minute",
         [&](MainWindow& w) { w._runtime_events.push_back(adhan_event("asr", at, audio("adhan.wav"))); }, false, false},
        {"its minute comes and nothing starts it", [](MainWindow&) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        const ScheduledClip news = clip_of("news", audio("news.wav", 8.0));
        w.settings.scheduled_clips = {news};
        EventWithAudio wanted;
        wanted.event_id = news.id;
        wanted.kind = "scheduled";
        wanted.event_time = at;
        wanted.main_path = news.file;
        wanted.duration_for = [](const QString& path) { return audio_duration_ms(path); };
        w._runtime_events = {event_with_audio(wanted)};
        c.setup(w);
        clock.set(at.add_seconds(-5));
        w._studio_tick();
        ASSERT_EQ(scheduled_deck()->local_file(), news.file);
        scheduled_deck()->finish_loading(8000);
        clock.set(at.add_us(-900'000));
        w._studio_tick();
        EXPECT_EQ(scheduled_deck()->due_ns.has_value(), c.told);
        if (!c.told) continue;
        scheduled_deck()->start_as_due();
        clock.set(at.add_us(20'000));
        if (c.taken_up) emit w.scheduler->fixed_clip_due(news, at);
        emit w.scheduler->ticked();
        EXPECT_EQ(w.scheduled_coordinator->is_active(), c.taken_up);
        EXPECT_EQ(scheduled_deck()->playback_state() == QMediaPlayer::PlayingState, c.taken_up);
        EXPECT_TRUE(scheduled_deck()->seeks.empty());
    }
}

TEST_F(RuntimeTest, AClipInterruptingATransitionEndsOnTheTrackAfterTheInterruptedOne) {
    MainWindow& w = start();
    play_playlist(0, 3000);
    w._scheduled_role = "pre_transition";
    ASSERT_TRUE(w.scheduled_coordinator->start_sequence({audio("transition.wav")}, ResumeMode::STAY_PAUSED));
    w.scheduled_coordinator->_fade_tick();
    emit w.scheduler->fixed_clip_due(clip_of("news", audio("news.wav")), START);
    EXPECT_EQ(w._scheduled_role, "fixed");
    scheduled_deck()->finish_loading(1000);
    scheduled_deck()->reach_end();
    EXPECT_EQ(w.settings.playlist.current_index, 1);
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
}

TEST_F(RuntimeTest, ATransitionPlaysOnlyOnAFreeAirAndOnlyWhenPlanned) {
    struct Case {
        const char* situation;
        std::function<void(MainWindow&)> setup;
        bool planned;
        bool plays;
    };
    const Case cases[]{
        {"free air", [](MainWindow&) {}, true, true},
        {"no planned event", [](MainWindow&) {}, false, false},
        {"a clip plays", [&](MainWindow& w) { w._start_fixed_clip(clip_of("other", audio("other.wav"))); }, true, false},
        {"the Adhan plays", [&](MainWindow& w) { w.adhan_coordinator->play_adhan("asr", {}, false, audio("adhan.wav")); },
         true, false},
        {"a prayer fell due, its Adhan not begun", [](MainWindow& w) { w._fixed_start_suspended = true; }, true, false},
        {"live takeover", [](MainWindow& w) { w._live_active = true; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        const DateTime asr = START.add_seconds(600);
        const QString transition = audio("transition.wav");
        const ProtectedEvent event = adhan_event("asr", asr, audio("adhan.wav"), transition);
        if (c.planned) w._runtime_events = {event};
        clock.set(_as_datetime(event.protected_start));
        play_playlist(0, 3000);
        c.setup(w);
        emit w.scheduler->transition_due("prayer", QVariant(QStringLiteral("asr")), asr);
        // The clip comes a fade lead into the window; what bars it is looked at as it comes due.
        if (c.plays) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return scheduled_deck()->local_file() == transition; }, 30000));
        } else {
            EXPECT_NE(scheduled_deck()->local_file(), transition);
        }
        // A skipped transition is not kept for later.
        if (!c.plays) { EXPECT_NE(w._scheduled_role, "pre_transition"); }
    }
}

// The before clip takes the air a fade lead into its window, without a fade of its own (which
// started it 4 s into the window). The playlist sounds into the lead while the studio tick fades
// it out by the clip's start; one already silent is held at once, so that no next track sounds.
TEST_F(RuntimeTest, ABeforeClipTakesTheAirAFadeLeadIntoItsWindow) {
    struct Case {
        const char* situation;
        bool paused;
        bool faded;
    };
    for (const Case& c : {Case{"the playlist sounds into the lead", false, false},
                          Case{"the playlist faded out already", false, true}, Case{"the playlist paused", true, false}}) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        const DateTime asr = START.add_seconds(600);
        const QString transition = audio("transition.wav", 3.0);
        const ProtectedEvent event = adhan_event("asr", asr, audio("adhan.wav"), transition);
        w._runtime_events = {event};
        const DateTime window_start = _as_datetime(event.protected_start);
        EXPECT_EQ(programme_yields_at(event), window_start.add_seconds(2));
        play_playlist(0, 3000);
        if (c.paused) w.playlist_controller->pause();
        clock.set(window_start.add_seconds(-4));
        if (c.faded) w.playlist_controller->envelope->fade_before(4.0);
        // The tick that brings the transition comes a little late.
        clock.set(window_start.add_us(100000));
        emit w.scheduler->transition_due("prayer", QVariant(QStringLiteral("asr")), asr);
        const bool sounding = !c.paused && !c.faded;
        EXPECT_EQ(playlist_deck()->playback_state(), sounding ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState);
        EXPECT_FALSE(w.scheduled_coordinator->is_active());
        clock.set(window_start.add_seconds(2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.scheduled_coordinator->is_active(); }, 30000));
        EXPECT_EQ(scheduled_deck()->local_file(), transition);
        EXPECT_EQ(scheduled_deck()->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
        scheduled_deck()->finish_loading(3000);
        scheduled_deck()->reach_end();
        // The Adhan hands the air back to the playlist as the window found it.
        ASSERT_TRUE(w._priority_snapshot.has_value());
        EXPECT_EQ(w._priority_snapshot->was_playing, !c.paused);
    }
}

TEST_F(RuntimeTest, APrayerStopsScheduledAudioByItsRole) {
    struct Case {
        const char* role;
        bool requeued;
        bool transition_snapshot;  // the Adhan takes the playlist as the transition found it
    };
    const Case cases[]{{"pre_transition", false, true}, {"fixed", true, false}, {"preview", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        MainWindow& w = start();
        play_playlist(0, 3000);
        const ScheduledClip news = clip_of("news", audio("news.wav"));
        w._scheduled_role = c.role;
        if (QString(c.role) == "fixed") {
            w._active_scheduled_clip = news;
            w._active_scheduled_when = START.add_seconds(-30);
        }
        ASSERT_TRUE(w.scheduled_coordinator->start_sequence({news.file}, ResumeMode::NEXT_TRACK, std::nullopt, false));
        playlist_deck()->advance(3000);  // a clip that pauses the playlist keeps its position
        w._on_prayer_due("asr", START);
        EXPECT_TRUE(w.adhan_coordinator->is_active());
        EXPECT_FALSE(w.scheduled_coordinator->is_active());
        EXPECT_EQ(w._scheduled_role, "");
        EXPECT_EQ(w._pending_fixed_clips.size(), c.requeued ? 1u : 0u);
        if (c.requeued) { EXPECT_EQ(w._pending_fixed_when.at("news"), START.add_seconds(-30)); }
        // Whatever interrupted the playlist, the Adhan hands it back as it was before.
        ASSERT_TRUE(w.adhan_coordinator->_snapshot.has_value());
        EXPECT_EQ(w.adhan_coordinator->_snapshot->index, 0);
        EXPECT_EQ(w.adhan_coordinator->_snapshot->was_playing, true);
        if (c.transition_snapshot) { EXPECT_EQ(w.adhan_coordinator->_snapshot->position_ms, 3000); }
    }
}

// ---- Rundown synchronisation and standby activation ------------------------------------------------

TEST_F(RuntimeTest, SynchronisationFollowsTheRundownOrStaysQuiet) {
    struct Case {
        const char* situation;
        std::function<void(MainWindow&, RuntimeTest&)> setup;
        const char* action;  // nullptr: nothing done, nothing journalled
        int row;
        qint64 position;
    };
    auto playing_at = [](qint64 position) {
        return [position](MainWindow&, RuntimeTest& test) { test.play_playlist(0, position); };
    };
    auto planned_file_on_row_2 = [](qint64 position) {
        return [position](MainWindow& w, RuntimeTest& test) {
            w.settings.playlist.files[2] = w.settings.playlist.files[0];
            test.play_playlist(2, position);
        };
    };
    // The air run ahead onto row 1 of `names`, while the rundown has a.wav, its item 2, 30 s in.
    auto ahead_on_row_1 = [](const QStringList& names) {
        return [names](MainWindow& w, RuntimeTest& test) {
            QStringList& files = w.settings.playlist.files;
            files.clear();
            for (const QString& name : names) files << test.audio(name);
            w.settings.daily_broadcast.active_manifest =
                rundown_of({test.audio("c.wav"), test.audio("c.wav"), test.audio("a.wav")}, START.add_seconds(-150));
            w.playlist_controller->play_ahead_of_plan(1);
            test.playlist_deck()->finish_loading(60000);
            test.playlist_deck()->advance(1000);
        };
    };
    const Case cases[]{
        {"loaded and playing, 1000 ms off", playing_at(29000), "noop", 0, 29000},
        {"loaded and playing, 1001 ms off", playing_at(28999), "seek", 0, 30000},
        {"loaded and paused, 200 ms off",
         [](MainWindow& w, RuntimeTest& test) {
             test.play_playlist(0, 29800);
             w.playlist_controller->pause();
         },
         "resume", 0, 29800},
        {"loaded and stopped, 5 s off",
         [](MainWindow&, RuntimeTest& test) {
             test.play_playlist(0, 25000);
             test.playlist_deck()->stop();
             test.playlist_deck()->advance(25000);
         },
         "seek-resume", 0, 30000},
        {"another row loaded", [](MainWindow&, RuntimeTest& test) { test.play_playlist(2, 100); }, "track", 0, 30000},
        {"the row at the index without a source",
         [](MainWindow& w, RuntimeTest&) { w.settings.playlist.current_index = 0; }, "track", 0, 30000},
        {"off air",
         [](MainWindow& w, RuntimeTest&) {
             w.settings.daily_broadcast.weekly_enabled = true;
             w.settings.daily_broadcast.weekly_slots = Json::array();
         },
         nullptr, -1, 0},
        {"live takeover", [](MainWindow& w, RuntimeTest&) { w._live_active = true; }, nullptr, -1, 0},
        {"live return pending", [](MainWindow& w, RuntimeTest&) { w._live_return_pending = true; }, nullptr, -1, 0},
        {"the Adhan plays",
         [](MainWindow& w, RuntimeTest& test) { w.adhan_coordinator->play_adhan("asr", {}, false, test.audio("adhan.wav")); },
         nullptr, -1, 0},
        {"a gap in the rundown",
         [](MainWindow& w, RuntimeTest&) {
             w.settings.daily_broadcast.active_manifest.items.erase(w.settings.daily_broadcast.active_manifest.items.begin());
         },
         nullptr, -1, 0},
        // The playlist lost a file that the rundown still lists: the item is found by its path.
        {"a playlist that lost a missing file",
         [](MainWindow& w, RuntimeTest& test) {
             const QString gone = QFileInfo(test.audio("a.wav")).dir().filePath("gone.wav");
             w.settings.daily_broadcast.active_manifest =
                 rundown_of({gone, test.audio("a.wav"), test.audio("b.wav")}, START.add_seconds(-90));
             w.settings.playlist.files = {test.audio("a.wav"), test.audio("b.wav")};
         },
         "track", 0, 30000},
        {"the expected file is in no row",
         [](MainWindow& w, RuntimeTest& test) { w.settings.playlist.files = {test.audio("b.wav"), test.audio("c.wav")}; },
         nullptr, -1, 0},
        // A playlist that lost rows stands off its rundown: the row at the item's index holds the
        // planned file for another slot, and the player plays it on the row it reached by itself.
        {"the planned file played on another row, a second ahead", planned_file_on_row_2(31078), nullptr, -1, 0},
        {"the planned file played on another row, just behind", planned_file_on_row_2(29500), nullptr, -1, 0},
        {"the planned file played on another row, seconds behind", planned_file_on_row_2(25000), "track", 0, 30000},
        // The air ran ahead of its plan onto row 1. The planned file stands behind it, and again
        // at the item's index after it: that row is a later slot.
        {"ahead of the plan, its file behind the air and after it", ahead_on_row_1({"a.wav", "b.wav", "a.wav"}), nullptr,
         -1, 0},
        {"ahead of the plan, its file after the air only", ahead_on_row_1({"c.wav", "b.wav", "a.wav"}), "track", 2, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
        c.setup(w, *this);
        const int journalled = int(journal().size());
        const int row_before = w.settings.playlist.current_index;
        const qint64 position_before = playlist_deck()->position();
        w._sync_to_rundown();
        const std::vector<Json> records = journal();
        if (!c.action) {
            EXPECT_EQ(int(records.size()), journalled);
            EXPECT_EQ(w.settings.playlist.current_index, row_before);
            EXPECT_EQ(playlist_deck()->position(), position_before);
            continue;
        }
        ASSERT_EQ(int(records.size()), journalled + 1);
        const Json& line = records.back();
        EXPECT_EQ(line["event"], "rundown-sync");
        EXPECT_EQ(line["action"], c.action);
        EXPECT_EQ(line["index"], c.row);
        EXPECT_EQ(line["position_ms"], 30000);
        EXPECT_EQ(w.settings.playlist.current_index, c.row);
        if (QString(c.action) == "track") playlist_deck()->finish_loading(60000);
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_EQ(playlist_deck()->position(), c.position);
        EXPECT_FALSE(w._sync_in_progress);
        EXPECT_GT(w._last_rundown_sync_at, 0.0);
    }
}

TEST_F(RuntimeTest, APlayerInStepIsJournalledOnceNotAtEveryCheck) {
    MainWindow& w = start();
    w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
    w.settings.daily_broadcast.auto_sync = true;
    play_playlist(0, 30000);
    const auto sync_actions = [this] {
        QStringList actions;
        for (const Json& record : journal()) {
            if (record["event"] == "rundown-sync") actions << qstr(record["action"]);
        }
        return actions;
    };
    // A playlist whose rows stand one off the rundown's items (a filler row) is in step where
    // it plays: the once-a-second update leaves it be.
    w.settings.playlist.files.prepend(audio("filler.wav"));
    w.settings.playlist.current_index = 1;
    for (int second = 0; second < 5; ++second) w._update_expected_marker();
    EXPECT_TRUE(sync_actions().isEmpty());
    // Each pass that moves the player is journalled; of the passes that find it in step, the
    // first after a move.
    for (int pass = 0; pass < 3; ++pass) w._sync_to_rundown();
    playlist_deck()->advance(5000);
    for (int pass = 0; pass < 3; ++pass) w._sync_to_rundown();
    EXPECT_EQ(sync_actions(), (QStringList{"noop", "seek", "noop"}));
    EXPECT_EQ(playlist_deck()->position(), 30000);
}

// A row that waits for the sound server to answer is about to play: every check that found it
// not playing started it again (four passes in half a second after a restart at midnight).
TEST_F(RuntimeTest, ARowWaitingForItsOutputIsNotStartedAgainAtEveryCheck) {
    MainWindow& w = start();
    w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
    w.settings.daily_broadcast.auto_sync = true;
    play_playlist(0, 30000);
    FakeDeck& deck = *playlist_deck();
    deck.answer_later = true;
    deck.lose_output();
    w.playlist_controller->outage->try_now();
    const qsizetype before = journal_events().count("rundown-sync");
    for (int check = 0; check < 4; ++check) w._update_expected_marker();
    EXPECT_EQ(journal_events().count("rundown-sync"), before);
    ASSERT_EQ(deck.output_questions.size(), 1u);
    // The plan moves on while the server is away: the row comes back where the plan stands, not
    // behind it by the outage (cut short at its next seam by a synchronisation, every restart).
    clock.advance_us(2'000'000);
    w._update_expected_marker();
    deck.output_questions.front()(true);
    EXPECT_EQ(deck.playback_state(), QMediaPlayer::PlayingState);
    deck.finish_loading(600000);
    EXPECT_NEAR(double(deck.position()), 32000.0, 300.0);
}

TEST_F(RuntimeTest, ASecondSynchronisationFromInsideTheMoveDoesNothing) {
    MainWindow& w = start();
    w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
    int nested = 0;
    QObject::connect(w.playlist_controller.get(), &PlaylistController::track_changed, [&] {
        ++nested;
        w._sync_to_rundown();
    });
    w._sync_to_rundown();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(journal_events(), QStringList{"rundown-sync"});
}

// A row's plan is its index's item while the playlist holds the rundown row for row. Past a row
// that left it, a row holding its index's file (a separator that comes back) is another slot:
// the air going on to it was taken as in step with a plan long past.
TEST_F(RuntimeTest, ARowIsPlannedAsItsIndexsItemOnlyWhileTheRowsBeforeItHoldTheirs) {
    struct Case {
        const char* situation;
        QStringList names;  // the playlist's rows; the rundown's are a, s, b, s, c
        int row;
        std::optional<qint64> start_in;
    };
    const Case cases[]{{"row for row", {"a", "s", "b", "s", "c"}, 3, 180000},
                       {"the first row", {"a", "s", "b", "s", "c"}, 0, 0},
                       {"its index's file after two rows left", {"b", "s", "c"}, 1, std::nullopt},
                       {"another file at its index", {"s", "b", "s", "c"}, 1, std::nullopt}};
    const auto paths = [this](const QStringList& names) {
        QStringList files;
        for (const QString& name : names) files << audio(name + ".wav");
        return files;
    };
    MainWindow& w = start([](AppSettings& s) { s.daily_broadcast.auto_sync = true; });
    w.settings.daily_broadcast.active_manifest = rundown_of(paths({"a", "s", "b", "s", "c"}), START);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        w.settings.playlist.files = paths(c.names);
        EXPECT_EQ(w._planned_start_in_ms(c.row), c.start_in);
    }
}

TEST_F(RuntimeTest, AStandbyRundownGoesOnAirAtASafeBoundary) {
    struct Case {
        const char* situation;
        bool auto_start;
        bool adhan_playing;
        bool activated;
    };
    const Case cases[]{{"automatic start off", false, false, true},
                       {"automatic start on", true, false, true},
                       {"the Adhan plays", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start([&](AppSettings& s) { s.daily_broadcast.auto_start = c.auto_start; });
        const QStringList next_day{audio("x.wav"), audio("y.wav")};
        w.settings.daily_broadcast.standby_manifest = rundown_of(next_day, START.add_seconds(-30), "2026-03-11");
        if (c.adhan_playing) w.adhan_coordinator->play_adhan("asr", {}, false, audio("adhan.wav"));
        EXPECT_EQ(w._try_activate_standby(), c.activated);
        if (!c.activated) {
            EXPECT_TRUE(journal_events().filter("rundown-").isEmpty());
            continue;
        }
        EXPECT_EQ(w.settings.playlist.files, next_day);
        EXPECT_EQ(w.settings.playlist.current_index, -1);
        EXPECT_EQ(stored_settings().daily_broadcast.active_manifest.day, "2026-03-11");
        EXPECT_EQ(journal().back()["event"], "rundown-activated");
        EXPECT_EQ(journal().back()["count"], 2);
        QTest::qWait(1);
        EXPECT_EQ(journal_events().contains("rundown-sync"), c.auto_start);
        if (c.auto_start) { EXPECT_EQ(journal().back()["action"], "track"); }
    }
}

namespace {

struct Planned {
    QString file;
    int seconds;
    bool separator = false;
};

// A ready rundown of `items` back to back from `first_start`, each file under `folder`.
RundownManifest timed_rundown(const QString& folder, const std::vector<Planned>& items, const DateTime& first_start,
                              const QString& day) {
    RundownManifest manifest = rundown_of({}, first_start, day);
    DateTime start = first_start;
    for (const Planned& planned : items) {
        RundownItem item;
        item.path = QDir(folder).filePath(planned.file);
        item.kind = planned.separator ? "interstitial" : "content";
        item.planned_start = start.iso();
        item.duration_ms = planned.seconds * 1000;
        item.interruptible = planned.separator;
        manifest.items.push_back(item);
        start = start.add_seconds(planned.seconds);
    }
    manifest.ends_at = start.iso();
    return manifest;
}

QStringList file_names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return names;
}

}  // namespace

TEST_F(RuntimeTest, AStandbyTakesTheAirFromTheRundownOnAirWithoutAJump) {
    struct Case {
        const char* situation;
        std::vector<Planned> standby;
        int standby_from;  // seconds after 09:00
        QStringList on_air;  // the playlist after the activation
        int joined_at;       // seconds after 09:00: where the standby's own items begin
    };
    const Case cases[]{
        {"planned from where the separator on the air ends", {{"x.wav", 60}, {"y.wav", 60}}, 30,
         {"s.wav", "x.wav", "y.wav"}, 30},
        // A build that finished late, or one planned from its own request: the rundown on the air
        // keeps the air up to the first moment where both are between items.
        {"planned with other boundaries", {{"x.wav", 60}, {"y.wav", 50}, {"z.wav", 60}}, -20,
         {"s.wav", "b.wav", "z.wav"}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        clock.set(START);
        MainWindow& w = start([](AppSettings& s) {
            s.daily_broadcast.auto_sync = true;
            s.daily_broadcast.auto_start = true;
            s.daily_broadcast.night_folder.clear();  // no night remembrance at midnight
        });
        for (const char* name : {"s.wav", "x.wav", "y.wav", "z.wav"}) audio(name);
        const QString here = QFileInfo(audio("a.wav")).path();
        // On the air since 09:00: the separator after a content item, 10 s into its 30 s.
        RundownManifest& active = w.settings.daily_broadcast.active_manifest;
        active = timed_rundown(here, {{"a.wav", 60}, {"s.wav", 30, true}, {"b.wav", 60}, {"s.wav", 30, true}, {"c.wav", 60}},
                               START.add_seconds(-60), "2026-03-10");
        w.settings.playlist.files.clear();
        for (const RundownItem& item : active.items) w.settings.playlist.files << item.path;
        clock.set(START.add_seconds(10));
        play_playlist(1, 10000);
        w.settings.daily_broadcast.standby_manifest =
            timed_rundown(here, c.standby, START.add_seconds(c.standby_from), "2026-03-11");
        playlist_deck()->calls.clear();

        ASSERT_TRUE(w._try_activate_standby());
        EXPECT_EQ(file_names(w.settings.playlist.files), c.on_air);
        EXPECT_EQ(file_names(w.playlist_controller->files()), c.on_air);
        // The separator plays on where it was: not stopped, not loaded again, not moved.
        EXPECT_EQ(w.settings.playlist.current_index, 0);
        EXPECT_EQ(playlist_deck()->calls, QStringList());
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_EQ(playlist_deck()->position(), 10000);
        const Json activated = journal().back();
        EXPECT_EQ(activated["event"], "rundown-activated");
        EXPECT_EQ(activated["day"], "2026-03-11");
        EXPECT_EQ(activated.value("joined_at", ""), ustr(START.add_seconds(c.joined_at).iso()));
        QTest::qWait(1);
        EXPECT_EQ(journal().back()["action"], "noop");

        // At the separator's end the next item of the new list starts from its beginning.
        clock.set(START.add_seconds(30));
        playlist_deck()->reach_end();
        EXPECT_EQ(w.settings.playlist.current_index, 1);
        EXPECT_EQ(QFileInfo(playlist_deck()->local_file()).fileName(), c.on_air[1]);
        EXPECT_TRUE(playlist_deck()->seeks.empty());
    }
}

// The day's rundown ends at midnight with the player on its last content row; the new day's
// waits in standby for a separator that no track change will bring any more.
TEST_F(RuntimeTest, TheNewDaysRundownTakesTheAirWhenNothingPlaysAtMidnight) {
    struct Case {
        const char* situation;
        std::function<void(RuntimeTest&)> silence;  // how the air fell silent
        std::function<bool(MainWindow&)> offer;     // what then offers the standby the air
    };
    const auto generated = [](MainWindow& w) { return w._try_activate_standby(); };  // as a generation's result does
    const auto heartbeat = [](MainWindow& w) {
        w._update_clock();
        return w.settings.daily_broadcast.active_manifest.day == "2026-03-11";
    };
    const auto stopped = [](RuntimeTest& test) { test.playlist_deck()->stop(); };
    const auto paused = [](RuntimeTest& test) { test.window->playlist_controller->pause(); };
    const Case cases[]{
        {"the player stopped, then the generation ended", stopped, generated},
        {"the player paused, the standby waiting", paused, heartbeat},
        // Paused by the expected-track marker itself: the old rundown plans nothing any more.
        {"the old rundown's last item still playing, the standby waiting", [](RuntimeTest&) {}, heartbeat},
    };
    const DateTime midnight = DateTime::from_wall(QDate(2026, 3, 11), QTime(0, 0), QTimeZone::utc());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        clock.set(START);
        MainWindow& w = start([](AppSettings& s) {
            s.daily_broadcast.auto_sync = true;
            s.daily_broadcast.auto_start = true;
            s.daily_broadcast.night_folder.clear();  // no night remembrance at midnight
        });
        const QString here = QFileInfo(audio("a.wav")).path();
        for (const char* name : {"s.wav", "x.wav", "y.wav"}) audio(name);
        RundownManifest& active = w.settings.daily_broadcast.active_manifest;
        active = timed_rundown(here, {{"a.wav", 60}, {"s.wav", 30, true}, {"b.wav", 60}}, midnight.add_seconds(-150),
                               "2026-03-10");
        w.settings.playlist.files.clear();
        for (const RundownItem& item : active.items) w.settings.playlist.files << item.path;
        clock.set(midnight.add_seconds(-20));
        play_playlist(2, 40000);
        clock.set(midnight.add_seconds(41));
        c.silence(*this);
        w.settings.daily_broadcast.standby_manifest =
            timed_rundown(here, {{"x.wav", 60}, {"s.wav", 30, true}, {"y.wav", 60}}, midnight.add_seconds(41), "2026-03-11");

        ASSERT_TRUE(c.offer(w));
        EXPECT_EQ(w.settings.daily_broadcast.active_manifest.day, "2026-03-11");
        EXPECT_EQ(file_names(w.settings.playlist.files), (QStringList{"x.wav", "s.wav", "y.wav"}));
        QTest::qWait(1);  // the synchronisation the activation queued
        EXPECT_EQ(journal().back()["action"], "track");
        EXPECT_EQ(playlist_deck()->local_file(), w.settings.playlist.files[0]);
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
    }
}

TEST_F(RuntimeTest, TheAutoSyncBoxSetsBothFlagsSavesAndSynchronisesWhenOn) {
    MainWindow& w = start();
    w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
    w._auto_sync_changed(false);
    EXPECT_FALSE(stored_settings().daily_broadcast.auto_sync);
    EXPECT_FALSE(stored_settings().daily_broadcast.auto_start);
    EXPECT_TRUE(journal_events().isEmpty());
    w._auto_sync_changed(true);
    EXPECT_TRUE(stored_settings().daily_broadcast.auto_sync);
    EXPECT_TRUE(stored_settings().daily_broadcast.auto_start);
    EXPECT_EQ(journal_events(), QStringList{"rundown-sync"});
}

// ---- Protected-event recovery after restart ------------------------------------------------------

namespace {

// The Adhan of the worked example: a 30 s lead-in clip, a 10 s safety gap, a 60 s main clip and
// a 20 s closing clip; its window opens 42 s before the event and closes 80 s after it.
struct RecoveryFiles {
    QString lead_in, main, closing;
};

}  // namespace

TEST_F(RuntimeTest, ARestartInsideAProtectedWindowBringsTheRightSoundBack) {
    struct Case {
        const char* situation;
        std::int64_t offset_ms;  // from the event time
        const char* journalled;  // nullptr: the event was not taken up
        const char* deck;        // "adhan", "scheduled" or "" (nothing plays)
        int file;                // 0 lead-in, 1 main, 2 closing
        qint64 position;
        const char* role;
        bool restart = true;  // the journal held an earlier session's records
        bool said = true;     // the status line speaks of a recovery
    };
    const Case cases[]{
        {"inside the main clip", 30000, "protected-event-recovered", "adhan", 1, 30000, ""},
        {"inside the lead-in clip", -35000, "protected-event-recovered", "scheduled", 0, 5000, "pre_transition"},
        {"inside the safety gap", -5000, "protected-event-recovery-wait", "", 0, 0, ""},
        {"inside the fade lead", -41000, "protected-event-recovery-wait", "", 0, 0, ""},
        {"inside the closing clip", 70000, "protected-event-recovered", "scheduled", 2, 10000, "fixed"},
        {"after the window", 80000, nullptr, "", 0, 0, ""},
        // The same sound taken up, but nothing was on the air before: a first start.
        {"first start inside the main clip", 30000, "protected-event-recovered", "adhan", 1, 30000, "", false, false},
        // The lead-in just beginning is the event's own start, not a recovery.
        {"at the lead-in's start", -40000, "protected-event-recovered", "scheduled", 0, 0, "pre_transition", true, false},
    };
    const RecoveryFiles files{audio("lead-in.wav", 30), audio("adhan.wav", 60), audio("closing.wav", 20)};
    const QString paths[]{files.lead_in, files.main, files.closing};
    const DateTime at = START.add_seconds(3600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        w._resumes_a_session = c.restart;
        const ProtectedEvent event = adhan_event("asr", at, files.main, files.lead_in, files.closing);
        ASSERT_EQ(event.protected_start, at.add_seconds(-42).iso());
        ASSERT_EQ(event.protected_end, at.add_seconds(80).iso());
        w._runtime_events = {event};
        play_playlist(0, 3000);
        const DateTime now = at.add_us(c.offset_ms * 1000);
        clock.set(now);
        EXPECT_EQ(w._recover_active_protected_event(now), c.journalled != nullptr);
        if (!c.journalled) {
            EXPECT_TRUE(journal_events().isEmpty());
            EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
            continue;
        }
        EXPECT_EQ(journal_events().last(), c.journalled);
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
        const QString deck = c.deck;
        EXPECT_EQ(w.adhan_coordinator->is_active(), deck == "adhan");
        EXPECT_EQ(w.scheduled_coordinator->is_active(), deck == "scheduled");
        if (deck.isEmpty()) continue;
        FakeDeck* player = deck == "adhan" ? adhan_deck() : scheduled_deck();
        EXPECT_EQ(player->local_file(), paths[c.file]);
        EXPECT_EQ(player->position(), c.position);
        EXPECT_EQ(journal().back()["position_ms"], c.position);
        EXPECT_EQ(w._scheduled_role, c.role);
        if (deck == "adhan") { EXPECT_EQ(w._pending_post_transition, files.closing); }
        // Unsaid, the line keeps what the event's own start put there.
        if (c.said) {
            EXPECT_EQ(status(), "The event was recovered at its correct position after restart: " +
                                    QFileInfo(paths[c.file]).fileName());
        } else {
            EXPECT_FALSE(status().contains("recovered")) << status().toStdString();
        }
    }
}

TEST_F(RuntimeTest, AWaitingRecoveryStartsTheMainClipAtTheEventTime) {
    MainWindow& w = start();
    const DateTime at = START.add_seconds(3600);
    w._runtime_events = {adhan_event("asr", at, audio("adhan.wav", 60), audio("lead-in.wav", 30))};
    ASSERT_TRUE(w._recover_active_protected_event(at.add_seconds(-5)));
    clock.set(at.add_us(50000));
    w._recover_or_resume_protected_event();
    EXPECT_EQ(adhan_deck()->local_file(), audio("adhan.wav"));
    EXPECT_EQ(adhan_deck()->position(), 50);
    // A retry that finds the clip playing only moves it to its place.
    clock.set(at.add_seconds(2));
    adhan_deck()->finish_loading(60000);
    const int sources = adhan_deck()->sources_set;
    w._recover_or_resume_protected_event();
    EXPECT_EQ(adhan_deck()->sources_set, sources);
    EXPECT_EQ(adhan_deck()->position(), 2000);
    EXPECT_EQ(journal_events().count("protected-event-recovered"), 2);
}

TEST_F(RuntimeTest, AMissingOrRejectedMainClipWaitsAndLiveModeLeavesTheAirAlone) {
    const DateTime at = START.add_seconds(3600);
    for (const char* situation : {"missing", "rejected", "live"}) {
        SCOPED_TRACE(situation);
        MainWindow& w = start();
        const QString main = audio("adhan.wav", 60);
        w._runtime_events = {adhan_event("asr", at, main)};
        if (QString(situation) == "missing") {
            // Planned while the file was there: its length is known, the file is not.
            const QString gone = folder.filePath("gone.wav");
            w._runtime_events[0].main_path = gone;
            w.settings.playlist.durations_ms[gone] = 60000;
        }
        if (QString(situation) == "rejected") w.settings.rejected_audio_files = {main};
        if (QString(situation) == "live") w._live_active = true;
        play_playlist(0, 3000);
        const bool taken = w._recover_active_protected_event(at.add_seconds(10));
        EXPECT_EQ(taken, QString(situation) != "live");
        EXPECT_FALSE(w.adhan_coordinator->is_active());
        EXPECT_EQ(playlist_deck()->playback_state(), taken ? QMediaPlayer::PausedState : QMediaPlayer::PlayingState);
        EXPECT_EQ(journal_events(), taken ? QStringList{"protected-event-recovery-missing"} : QStringList{});
    }
}

TEST_F(RuntimeTest, ConstructionRecoversTheEventOfTheActiveRundown) {
    const DateTime at = START.add_seconds(3600);
    const QString main = audio("adhan.wav", 60);
    EventWithAudio wanted;
    wanted.event_id = "asr";
    wanted.kind = "adhan";
    wanted.event_time = at;
    wanted.main_path = main;
    wanted.duration_for = [](const QString& path) { return audio_duration_ms(path); };
    const ProtectedEvent event = event_with_audio(wanted);
    clock.set(at.add_seconds(30));
    start([&](AppSettings& s) {
        s.daily_broadcast.auto_sync = true;
        s.daily_broadcast.active_manifest = rundown_of({audio("a.wav")}, at.add_seconds(-600));
        s.daily_broadcast.active_manifest.items[0].duration_ms = 3600000;
        s.daily_broadcast.active_manifest.ends_at = at.add_seconds(3000).iso();
        s.daily_broadcast.active_manifest.events = {event};
    });
    EXPECT_EQ(adhan_deck()->local_file(), main);
    EXPECT_EQ(adhan_deck()->position(), 30000);
    // The synchronisation queued after the recovery finds the Adhan on the air.
    EXPECT_EQ(journal_events(), (QStringList{"adhan-started", "protected-event-recovered"}));
    // A first start (no journal before it) has recovered nothing; a start after a session that
    // journalled says so.
    EXPECT_FALSE(window->_resumes_a_session);
    EXPECT_FALSE(status().contains("recovered")) << status().toStdString();
    MainWindow& again = open(nullptr, clock);
    EXPECT_TRUE(again._resumes_a_session);
    EXPECT_EQ(status(), "The event was recovered at its correct position after restart: adhan.wav");
}

// The process that played the Adhan was killed; the new one starts while the prayer's minute
// still runs, so its scheduler finds the prayer due once more.
TEST_F(RuntimeTest, ARestartDuringThePrayersMinuteNeitherRepeatsTheAdhanNorPlaysItOutsideItsWindow) {
    struct Case {
        const char* situation;
        int seconds;        // after the prayer time
        const char* deck;   // "adhan", "scheduled" or "" (nothing of the event plays)
        int file;           // 0 main, 1 closing
        qint64 position;
        QStringList journal;
    };
    const Case cases[]{
        {"ten seconds into the Adhan", 10, "adhan", 0, 10000, {"adhan-started", "protected-event-recovered"}},
        {"in its closing clip", 25, "scheduled", 1, 5000, {"protected-event-recovered"}},
        {"after its window", 40, "", 0, 0, {}},
    };
    const QString clips[]{audio("adhan.wav", 20), audio("closing.wav", 10)};
    const DateTime dhuhr = start().scheduler->today->times.at("dhuhr");
    RundownManifest planned = rundown_of({audio("a.wav")}, dhuhr.add_seconds(-600));
    planned.events = {adhan_event("dhuhr", dhuhr, clips[0], {}, clips[1])};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        clock.set(dhuhr.add_seconds(c.seconds));
        MainWindow& w = start([&](AppSettings& s) { s.daily_broadcast.active_manifest = planned; });
        ASSERT_TRUE(w.scheduler->_fired.count({w.scheduler->today->day, "dhuhr"}));  // the minute was looked at
        EXPECT_EQ(journal_events(), c.journal);
        const QString deck = c.deck;
        EXPECT_EQ(w.adhan_coordinator->is_active(), deck == "adhan");
        EXPECT_EQ(w.scheduled_coordinator->is_active(), deck == "scheduled");
        // Never started from its beginning, not even for the moment before a seek.
        EXPECT_EQ(adhan_deck()->calls.contains("play"), deck == "adhan");
        if (deck.isEmpty()) continue;
        FakeDeck* player = deck == "adhan" ? adhan_deck() : scheduled_deck();
        EXPECT_EQ(player->local_file(), clips[c.file]);
        EXPECT_EQ(player->position(), c.position);
        EXPECT_EQ(player->calls.indexOf("seek " + QString::number(c.position)), player->calls.indexOf("play") - 1);
        if (deck == "adhan") continue;
        // The closing clip plays to its end, and the air goes back to the playlist there.
        player->finish_loading(10000);
        clock.set(dhuhr.add_seconds(30));
        w.scheduler->tick();
        EXPECT_EQ(player->playback_state(), QMediaPlayer::PlayingState);
        player->reach_end();
        EXPECT_FALSE(w.scheduled_coordinator->is_active());
        EXPECT_FALSE(w.adhan_coordinator->is_active());
    }
}

TEST_F(RuntimeTest, AHandEditedRundownWithUnreadableTimesIsNotFollowed) {
    const DateTime at = START.add_seconds(3600);
    clock.set(at.add_seconds(30));
    MainWindow& w = start([&](AppSettings& s) {
        RundownManifest manifest = rundown_of({audio("a.wav")}, at.add_seconds(-600));
        ProtectedEvent event;
        event.id = "asr";
        event.kind = "adhan";
        event.event_time = "half past three";
        event.protected_start = at.add_seconds(-10).iso();
        event.protected_end = at.add_seconds(60).iso();
        event.main_path = audio("adhan.wav", 60);
        manifest.events = {event};
        s.daily_broadcast.active_manifest = manifest;
    });
    // Start-up went on: no event taken from the damaged plan, nothing synchronised to it.
    EXPECT_FALSE(w.adhan_coordinator->is_active());
    EXPECT_TRUE(journal_events().isEmpty());
    EXPECT_FALSE(w._recover_active_protected_event());
    EXPECT_FALSE(w._runtime_event("adhan", "asr", at).has_value());
}

TEST_F(RuntimeTest, ATransitionWhoseFileHasGoneIsSkippedAndLeavesTheStateIdle) {
    MainWindow& w = start();
    const DateTime asr = START.add_seconds(600);
    const QString transition = audio("transition.wav");
    w._runtime_events = {adhan_event("asr", asr, audio("adhan.wav"), transition)};
    ASSERT_TRUE(QFile::remove(transition));
    play_playlist(0, 3000);
    emit w.scheduler->transition_due("prayer", QVariant(QStringLiteral("asr")), asr);
    EXPECT_FALSE(w.scheduled_coordinator->is_active());
    EXPECT_EQ(w._scheduled_role, "");
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
}

TEST_F(RuntimeTest, ADamagedAdhanFileIsJournalledSetAsideAndTheBuiltInAdhanPlays) {
    MainWindow& w = start();
    const QString damaged = test_support::write_audio_fixture(folder.path(), "adhan.mp3");
    const DateTime at = START.add_seconds(60);
    w._runtime_events = {adhan_event("asr", at, damaged)};
    w._runtime_events[0].protected_end = at.add_seconds(5).iso();
    clock.set(at);
    w._on_prayer_due("asr", at);
    ASSERT_EQ(adhan_deck()->local_file(), damaged);
    adhan_deck()->fail("Could not decode");
    EXPECT_EQ(QFileInfo(adhan_deck()->local_file()).fileName(), "asr.mp3");  // the built-in recording
    EXPECT_TRUE(w.adhan_coordinator->is_active());
    EXPECT_EQ(w.settings.rejected_audio_files, QStringList{damaged});
    ASSERT_TRUE(settle_rejections(1));
    EXPECT_FALSE(QFileInfo::exists(damaged));
    EXPECT_EQ(journal_events(), (QStringList{"adhan-due", "adhan-started", "audio-error", "audio-file-rejected"}));
}

// ---- Audio faults ----------------------------------------------------------------------------------

TEST_F(RuntimeTest, ThreeErrorsInARowFallBackToThePreviousRundown) {
    struct Case {
        const char* situation;
        bool previous;
        const char* steps;  // E: an audio error, P: five seconds of play
        QStringList journal;
        int counter;
    };
    const QStringList errors3{"audio-error", "audio-error", "audio-error"};
    const Case cases[]{
        {"with a previous rundown", true, "EEE", errors3 + QStringList{"rundown-rollback"}, 0},
        {"without a previous rundown", false, "EEEE", errors3 + QStringList{"audio-error"}, 4},
        {"with more than five seconds of play between", true, "EEPEE", errors3 + QStringList{"audio-error"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        const QStringList previous{audio("x.wav"), audio("y.wav")};
        if (c.previous) w.settings.daily_broadcast.previous_manifest = rundown_of(previous, START.add_seconds(-30));
        for (const char step : std::string(c.steps)) {
            if (step == 'E') emit w.playlist_controller->error_occurred("Audio playback error: broken");
            if (step == 'P') emit w.playlist_controller->position_changed(5001, 60000);
        }
        EXPECT_EQ(journal_events(), c.journal);
        EXPECT_EQ(w._consecutive_audio_errors, c.counter);
        EXPECT_EQ(status(), "Audio playback error: broken");
        if (QString(c.steps) == "EEE") {
            EXPECT_EQ(w.settings.playlist.files, previous);
            QTest::qWait(1);  // the player is put in place once the handler has returned
            EXPECT_EQ(journal_events().last(), "rundown-sync");
            EXPECT_EQ(w.settings.playlist.current_index, 0);
        }
    }
}

TEST_F(RuntimeTest, AnErrorWithAnEmptyDailyProgrammeSchedulesItsGeneration) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.playlist.files.clear();
    });
    w._on_audio_error("Missing audio file: x");
    EXPECT_EQ(w.settings.daily_broadcast.next_retry_at, START.add_minutes(10).iso());
}

TEST_F(RuntimeTest, SelfHealingIsJournalledAndToldInTheInterfaceLanguage) {
    struct Case {
        const char* language;
        const char* action;
        QString shown;
    };
    const Case cases[]{
        {"en", "skip-error", "Track could not be played; moved to the next item: x.mp3"},
        {"ar", "skip-error", QString::fromUtf8("المقطع غير قابل للتشغيل؛ تم الانتقال إلى التالي: x.mp3")},
        {"de", "reload-stalled", "Track restored after a confirmed audio stall: x.mp3"},
        {"en", "resume-stalled", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.action);
        MainWindow& w = start([&](AppSettings& s) { s.language = c.language; });
        w.statusBar()->clearMessage();
        emit w.playlist_controller->self_healed(c.action, "/music/x.mp3");
        EXPECT_EQ(status(), c.shown);
        EXPECT_EQ(journal().back()["action"], c.action);
        EXPECT_EQ(journal().back()["path"], "/music/x.mp3");
    }
}

TEST_F(RuntimeTest, ARejectedFileIsListedOnceAndSetAsideOnlyWhenItsDamageIsConfirmed) {
    struct Case {
        const char* situation;
        const char* fault_action;
        std::function<QString(RuntimeTest&)> file;
        QString disposition;  // "quarantined:" stands for any quarantine path
        bool file_stays;
    };
    const QString working_folder = QDir::currentPath();
    auto damaged = [](RuntimeTest& test) { return test_support::write_audio_fixture(test.folder.path(), "bad.mp3"); };
    const Case cases[]{
        {"damaged, quarantine", "quarantine", damaged, "quarantined:", false},
        {"damaged, delete", "delete", damaged, "deleted", false},
        {"damaged, skip only", "skip_only", damaged, "blacklisted", true},
        // A file that another reader plays is only listed, whatever the player said of it.
        {"decodes elsewhere, delete", "delete", [](RuntimeTest& test) { return test.audio("stall.wav"); }, "blacklisted", true},
        {"built-in audio, delete", "delete",
         [](RuntimeTest&) { return resource_path("assets/builtin_audio/adhans/asr.mp3"); }, "blacklisted", true},
        {"relative path, delete", "delete",
         [](RuntimeTest& test) {
             test_support::write_audio_fixture(test.folder.path(), "rel.mp3");
             QDir::setCurrent(test.folder.path());
             return QString("rel.mp3");
         },
         "blacklisted", true},
        // Gone is not damaged: it is passed over, not refused for good.
        {"already gone, delete", "delete", [](RuntimeTest& test) { return test.folder.filePath("gone.mp3"); },
         "missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start([&](AppSettings& s) { s.audio_fault_action = c.fault_action; });
        const QString path = c.file(*this);
        w._on_track_rejected(path, "decoder-error", 0, 1);
        ASSERT_TRUE(settle_rejections(1));
        // The same file under another spelling of its path is not listed twice.
        const QFileInfo info(path);
        w._on_track_rejected(info.isRelative() ? "./" + path : info.absolutePath() + "/./" + info.fileName(),
                             "decoder-error", 0, 1);
        ASSERT_TRUE(settle_rejections(2));
        const QStringList listed = c.disposition == "missing" ? QStringList{} : QStringList{path};
        EXPECT_EQ(w.settings.rejected_audio_files, listed);
        const QString disposition = QString::fromStdString(journal().front()["action"].get<std::string>());
        if (c.disposition == "quarantined:") {
            EXPECT_TRUE(disposition.startsWith("quarantined:" + data_directory() + "/quarantine-audio/2026-03-10/"))
                << disposition.toStdString();
        } else {
            EXPECT_EQ(disposition, c.disposition);
        }
        EXPECT_EQ(QFileInfo::exists(path), c.file_stays);
        EXPECT_EQ(stored_settings().rejected_audio_files, listed);
        EXPECT_EQ(status(), "Recovered from damaged file " + QFileInfo(path).fileName() + "; compensation: none required");
        QDir::setCurrent(working_folder);
    }
}

TEST_F(RuntimeTest, AQuarantinedNameThatIsTakenGetsACounter) {
    MainWindow& w = start();
    const QString day = data_directory() + "/quarantine-audio/2026-03-10";
    QDir().mkpath(day);
    ASSERT_TRUE(test_support::write_file(day + "/bad.mp3", "earlier"));
    w._on_track_rejected(test_support::write_audio_fixture(folder.path(), "bad.mp3"), "decoder-error", 0, 0);
    ASSERT_TRUE(settle_rejections(1));
    EXPECT_EQ(journal().back()["action"], ustr("quarantined:" + day + "/bad-2.mp3"));
    EXPECT_EQ(test_support::read_file(day + "/bad.mp3"), "earlier");
}

TEST_F(RuntimeTest, TheGapOfARejectedTrackIsFilledWithTheLongestFittingSeparator) {
    struct Case {
        const char* situation;
        qint64 remaining_ms;
        bool compensation;
        int failed_index;
        const char* chosen;  // nullptr: none
        int at;
        // sep64.wav, the best fit, failed a moment ago (its check not yet answered), or is rejected.
        bool best_held = false;
        bool best_rejected = false;
    };
    const Case cases[]{
        {"a minute left", 60000, true, 1, "sep64.wav", 1},
        {"an index past the end", 60000, true, 7, "sep64.wav", 3},
        {"less than five seconds", 4999, true, 1, nullptr, 0},
        {"compensation off", 60000, false, 1, nullptr, 0},
        {"the best fit held back after its failure", 60000, true, 1, "sep30.wav", 1, true, false},
        {"the best fit rejected", 60000, true, 1, "sep30.wav", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The folder exists before the window opens: the window takes the older separator
        // folder into the general section's separator list as it starts.
        QDir().mkpath(folder.filePath("separators"));
        std::map<QString, std::int64_t> lengths{{"sep30.wav", 30000}, {"sep64.wav", 64000}, {"sep70.wav", 70000}};
        for (const auto& [name, ms] : lengths) {
            if (!QFileInfo::exists(folder.filePath("separators/" + name)))
                test_support::write_audio_fixture(folder.filePath("separators"), name);
        }
        MainWindow& w = start([&](AppSettings& s) {
            s.audio_compensation_enabled = c.compensation;
            s.daily_broadcast.separator_folder = folder.filePath("separators");
        });
        for (const auto& [name, ms] : lengths)
            w.settings.playlist.durations_ms[QFileInfo(folder.filePath("separators/" + name)).canonicalFilePath()] = ms;
        const QString best = folder.filePath("separators/sep64.wav");
        if (c.best_held) w.playlist_controller->held_back.failed(best);
        if (c.best_rejected) w.settings.rejected_audio_files << best;
        QSignalSpy changed(w.playlist_controller.get(), &PlaylistController::playlist_changed);
        w._on_track_rejected(folder.filePath("gone.mp3"), "missing-file", c.remaining_ms, c.failed_index);
        const QString chosen = c.chosen ? QFileInfo(folder.filePath(QString("separators/") + c.chosen)).canonicalFilePath() : QString();
        EXPECT_EQ(journal().back()["compensation"], ustr(chosen));
        if (!c.chosen) {
            EXPECT_EQ(w.settings.playlist.files.size(), 3);
            EXPECT_TRUE(status().endsWith("none required"));
            continue;
        }
        EXPECT_EQ(w.settings.playlist.files[c.at], chosen);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(status().endsWith(QString("compensation: ") + c.chosen));
    }
}

TEST_F(RuntimeTest, TheAdhanAndScheduledPlayersRejectionsCountThePlaylist) {
    MainWindow& w = start([](AppSettings& s) { s.audio_fault_action = "skip_only"; });
    emit w.adhan_coordinator->clip_rejected("/music/a.mp3", "adhan-decoder-error");
    w.settings.playlist.files.clear();
    emit w.scheduled_coordinator->clip_rejected("/music/b.mp3", "scheduled-decoder-error");
    const std::vector<Json> records = journal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["reason"], "adhan-decoder-error");
    EXPECT_EQ(records[0]["remaining_ms"], 0);
    EXPECT_EQ(records[1]["reason"], "scheduled-decoder-error");
}

// ---- Fades and the end of a protected window -------------------------------------------------------

TEST_F(RuntimeTest, TheFadeBeforeAnEventIsUndoneWhenThePlaylistPlaysAgain) {
    MainWindow& w = start();
    play_playlist(0, 3000);
    w.playlist_controller->envelope->fade_before(2.0);
    w.playlist_controller->pause();
    w._resume_after_protected_event();
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(w.playlist_controller->envelope->deadline.has_value());
}

TEST_F(RuntimeTest, TheEndOfAProtectedWindowHandsTheAirBackByTheFirstRuleThatApplies) {
    struct Case {
        const char* situation;
        std::function<void(MainWindow&)> setup;
        bool playing;
    };
    const Case cases[]{
        {"plain resume", [](MainWindow&) {}, true},
        {"off air, even while live",
         [](MainWindow& w) {
             w._live_active = true;
             w.settings.daily_broadcast.weekly_enabled = true;
             w.settings.daily_broadcast.weekly_slots = Json::array();
         },
         false},
        {"live", [](MainWindow& w) { w._live_active = true; }, false},
        {"the Adhan plays", [&](MainWindow& w) { w.adhan_coordinator->play_adhan("asr", {}, false, audio("adhan.wav")); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MainWindow& w = start();
        play_playlist(0, 3000);
        w.playlist_controller->pause();
        c.setup(w);
        w._resume_after_protected_event();
        EXPECT_EQ(playlist_deck()->playback_state() == QMediaPlayer::PlayingState, c.playing);
    }
}

TEST_F(RuntimeTest, AnAdhanWithoutClosingClipWaitsForTheEndOfItsWindow) {
    MainWindow& w = start();
    play_playlist(0, 3000);
    const DateTime at = START.add_seconds(60);
    w._runtime_events = {adhan_event("asr", at, audio("adhan.wav", 3.0))};
    clock.set(at);
    w._on_prayer_due("asr", at);
    adhan_deck()->finish_loading(3000);
    // The Adhan ends 0.2 s before its window: the playlist, just restored, waits for the end.
    clock.set(at.add_us(2800000));
    adhan_deck()->reach_end();
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
    clock.set(at.add_seconds(3));
    QTest::qWait(400);
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(playlist_deck()->position(), 3000);
}

// The last clip of a window ends a moment after it: the rundown takes the air back there and
// then, not at the next tick's synchronisation a second later.
TEST_F(RuntimeTest, ThePlaylistTakesUpTheRundownAsTheWindowsLastClipEnds) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "the closing clip ends" : "the Adhan ends");
        // The window comes on the air before the prayer it is then given.
        if (clock.now() >= START.add_seconds(60)) clock.set(START.add_seconds(59));
        MainWindow& w = start([](AppSettings& s) { s.daily_broadcast.auto_sync = true; });
        w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
        play_playlist(0, 3000);
        const DateTime at = START.add_seconds(60);
        w._runtime_events = {adhan_event("asr", at, audio("adhan.wav", 3.0), {}, closing ? audio("closing.wav", 2.0) : QString())};
        clock.set(at);
        w._on_prayer_due("asr", at);
        adhan_deck()->finish_loading(3000);
        if (closing) {
            clock.set(at.add_seconds(3));
            adhan_deck()->reach_end();
            scheduled_deck()->finish_loading(2000);
        }
        const auto syncs = [this] { return journal_events().count("rundown-sync"); };
        const qsizetype before = syncs();
        clock.set(at.add_us(closing ? 5050000 : 3050000));
        (closing ? scheduled_deck() : adhan_deck())->reach_end();
        EXPECT_EQ(syncs(), before + 1);
    }
}

// The window was planned for an Adhan of 12 s and its audio ends 3 s in (a built-in Adhan stood in
// for the planned file), with or without its closing clip: the air goes on at once with the row
// planned after the window, from its start and ahead of the plan, which the window's end then
// leaves alone. Without synchronisation the playlist plays on from its place.
TEST_F(RuntimeTest, AWindowWhoseAudioEndsEarlyGoesOnWithTheNextRowAtOnce) {
    struct Case {
        const char* situation;
        bool closing, sync;
        int row;
        qint64 position;
    };
    const Case cases[]{{"the Adhan ends", false, true, 1, 0},
                       {"its closing clip ends", true, true, 1, 0},
                       {"no synchronisation", false, false, 0, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        if (clock.now() >= START.add_seconds(60)) clock.set(START.add_seconds(59));
        MainWindow& w = start([&](AppSettings& s) { s.daily_broadcast.auto_sync = c.sync; });
        const DateTime at = START.add_seconds(60);
        const ProtectedEvent event =
            adhan_event("asr", at, audio("adhan-12s.wav", 12.0), {}, c.closing ? audio("closing.wav", 2.0) : QString());
        const DateTime protected_end = *DateTime::parse_iso(event.protected_end);
        RundownManifest manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-30));
        manifest.items[1].planned_start = protected_end.iso();
        manifest.items[2].planned_start = protected_end.add_seconds(60).iso();
        w.settings.daily_broadcast.active_manifest = manifest;
        w._runtime_events = {event};
        play_playlist(0, 3000);
        clock.set(at);
        w._on_prayer_due("asr", at);
        adhan_deck()->finish_loading(3000);
        clock.set(at.add_seconds(3));
        adhan_deck()->reach_end();
        if (c.closing) {
            scheduled_deck()->finish_loading(2000);
            clock.set(at.add_seconds(5));
            scheduled_deck()->reach_end();
        }
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_EQ(w.settings.playlist.current_index, c.row);
        EXPECT_EQ(playlist_deck()->position(), c.position);
        EXPECT_EQ(w.playlist_controller->ahead_of_plan(), c.sync);
        if (!c.sync) continue;
        // Seconds past the window's end the row, that far ahead, is not sent back to its place.
        playlist_deck()->finish_loading(60000);
        playlist_deck()->advance(12000);
        clock.set(protected_end.add_seconds(4));
        w._sync_to_rundown();
        EXPECT_EQ(playlist_deck()->position(), 12000);
        EXPECT_EQ(w.settings.playlist.current_index, 1);
    }
}

// A prayer's window cut where the next prayer's opens (its Adhan runs longer than the gap): the
// Adhan, or its closing clip, still on the air ends a moment before, with no closing clip after
// it, so that the next prayer's lead-in and Adhan find the air free; the next window's opening
// ends it as well, should the timer come late.
TEST_F(RuntimeTest, AnAdhanWhoseWindowWasCutEndsBeforeTheNextPrayersWindow) {
    struct Case {
        const char* situation;
        bool closing, next_opens_first;
    };
    for (const Case& c : {Case{"the Adhan plays at the cut", false, false}, Case{"the closing clip plays at the cut", true, false},
                          Case{"the next window opens first", false, true}}) {
        SCOPED_TRACE(c.situation);
        if (clock.now() >= START.add_seconds(60)) clock.set(START.add_seconds(59));
        MainWindow& w = start();
        const DateTime at = START.add_seconds(60);
        ProtectedEvent dhuhr = adhan_event("dhuhr", at, audio(c.closing ? "adhan-1s.wav" : "adhan-4s.wav", c.closing ? 1.0 : 4.0), {},
                                           audio("closing-3s.wav", 3.0));
        dhuhr.protected_end = at.add_seconds(2).iso();
        const ProtectedEvent asr = adhan_event("asr", at.add_seconds(16), audio("asr.wav", 3.0), audio("lead-in.wav", 2.0));
        ASSERT_EQ(asr.protected_start, dhuhr.protected_end);
        w._runtime_events = {dhuhr, asr};
        play_playlist(0, 3000);
        clock.set(at);
        w._on_prayer_due("dhuhr", at);
        adhan_deck()->finish_loading(c.closing ? 1000 : 4000);
        if (c.closing) {
            clock.set(at.add_seconds(1));
            adhan_deck()->reach_end();
            scheduled_deck()->finish_loading(3000);
            ASSERT_EQ(w._scheduled_role, "post_transition");
        }
        if (c.next_opens_first) {
            clock.set(at.add_seconds(2));
            w._on_transition_due("prayer", QString("asr"), at.add_seconds(16));
            EXPECT_FALSE(w.adhan_coordinator->is_active());
            continue;
        }
        clock.set(at.add_us(1800000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.adhan_coordinator->is_active() && !w.scheduled_coordinator->is_active(); }, 5000));
        EXPECT_FALSE(w._transition_barred());
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
        EXPECT_EQ(journal_events().count("event-clip-started"), c.closing ? 1 : 0);
    }
}

// ---- The same day through the real players --------------------------------------------------------

// Runs the window with the real players into the private null sink (the benchmark program, one
// prayer: a generated playlist tone, a 3 s stand-in Adhan) and listens on the sink's monitor:
// the playlist before the minute, the Adhan after it, the playlist again after the Adhan.
TEST(RuntimeRealSound, ThePlaylistTheAdhanAndThePlaylistAgainAreHeard) {
    if (!test_support::sound_server_reachable()) GTEST_SKIP() << "no sound server (run through ./test.sh)";
    QProcess bench;
    bench.start(QCoreApplication::applicationDirPath() + "/bench_adhan_air", {"--prayers", "1"});
    ASSERT_TRUE(bench.waitForFinished(60000)) << "the run did not end";
    const QString report = QString::fromUtf8(bench.readAllStandardOutput());
    EXPECT_EQ(bench.exitCode(), 0) << report.toStdString() << bench.readAllStandardError().toStdString();
    EXPECT_FALSE(report.contains("not heard")) << report.toStdString();
}


// ---- Files that vanish: a share or a disk that drops out -------------------------------------------

namespace {

// A rundown of two content files on a share and two separators beside the program, four rounds
// of a minute's content and 20 s separators, and the air played second by second on the decks.
class VanishingFilesTest : public RuntimeTest {
public:
    QString share() const { return folder.filePath("share"); }
    QString separators() const { return folder.filePath("separators"); }

    std::vector<Planned> rounds() {
        QDir().mkpath(share());
        QDir().mkpath(separators());
        for (const char* name : {"x.wav", "y.wav"}) test_support::write_sine_wav(share() + "/" + name, 60.0, 440.0, -6.0, 8000, 1);
        for (const auto& [name, seconds] : std::vector<std::pair<const char*, double>>{{"s1.wav", 20}, {"s2.wav", 20}, {"f.wav", 50}})
            test_support::write_sine_wav(separators() + "/" + name, seconds, 440.0, -6.0, 8000, 1);
        std::vector<Planned> items;
        for (int round = 0; round < 4; ++round)
            items.insert(items.end(), {{"../share/x.wav", 60}, {"s1.wav", 20, true}, {"../share/y.wav", 60}, {"s2.wav", 20, true}});
        return items;
    }
    RundownManifest rundown(const std::vector<Planned>& items, const QString& day = "2026-03-10") {
        RundownManifest manifest = timed_rundown(separators(), items, START, day);
        for (RundownItem& item : manifest.items) item.path = QDir::cleanPath(item.path);
        return manifest;
    }
    MainWindow& start_rundown(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        return start([&](AppSettings& s) {
            s.daily_broadcast.auto_sync = true;
            s.daily_broadcast.auto_start = true;
            s.daily_broadcast.generation_mode = "manual";
            s.daily_broadcast.separator_folder = separators();
            change(s);
        });
    }
    // The window with the rounds' rundown on the air, the playlist holding it row for row.
    MainWindow& start_rounds() {
        MainWindow& w = start_rundown();
        w.settings.daily_broadcast.active_manifest = rundown(rounds());
        QStringList files;
        for (const RundownItem& item : w.settings.daily_broadcast.active_manifest.items) files << item.path;
        w.playlist_controller->replace_files(files);
        return w;
    }
    // The player fails on the file it reads at its next second.
    void vanish() { QDir(share()).removeRecursively(); }

    // The air for `seconds`, a second at a time as the event loop gives it: media loads, plays
    // on and ends, the watchdog ticks every five seconds and the window's clock every second.
    void air(MainWindow& w, int seconds) {
        for (int second = 0; second < seconds; ++second) {
            clock.advance_us(1'000'000);
            FakeDeck* deck = playlist_deck();
            const bool gone = !deck->local_file().isEmpty() && !QFileInfo::exists(deck->local_file());
            if (gone && deck->playback_state() == QMediaPlayer::PlayingState) {
                deck->fail("Could not read from resource.");
            } else if (deck->media_status() == QMediaPlayer::LoadingMedia) {
                const qint64 length = audio_duration_ms(deck->local_file());
                if (length <= 0 && damaged_fail) {
                    deck->fail("Internal data stream error.");
                } else {
                    deck->finish_loading(length);
                }
            } else if (deck->playback_state() == QMediaPlayer::PlayingState) {
                if (deck->position() + 1000 >= deck->duration()) {
                    deck->reach_end();
                } else {
                    deck->advance(deck->position() + 1000);
                }
            }
            if (++elapsed % 5 == 0) w.playlist_controller->_health_tick();
            w._update_clock();
            QCoreApplication::processEvents();
            silent_seconds += playlist_deck()->playback_state() != QMediaPlayer::PlayingState;
            const auto written = std::filesystem::last_write_time(settings_path().toStdString());
            saves += written != last_written;
            last_written = written;
        }
    }
    int events(const char* name) const {
        int count = 0;
        for (const Json& record : journal()) count += record["event"] == name;
        return count;
    }
    int fillers() const {
        int count = 0;
        for (const Json& record : journal()) count += record["event"] == "audio-file-rejected" && record["compensation"] != "";
        return count;
    }

    bool damaged_fail = false;  // a file without a length fails to load, as a damaged one does
    int elapsed = 0;
    int silent_seconds = 0;
    int saves = 0;
    std::filesystem::file_time_type last_written;
};

}  // namespace

TEST_F(VanishingFilesTest, AShareAwayForMinutesCostsTheSlotsDueMeanwhileAndPlaysAgainWhenBack) {
    MainWindow& w = start_rounds();
    w._sync_to_rundown();
    air(w, 10);
    vanish();
    saves = 0;
    const std::size_t before_away = journal().size();
    air(w, 240);
    // The synchronisation's lines name what was on the air, never a file of the gone share;
    // a row sent for whose file had gone is named as the one planned.
    int sent_for_gone = 0;
    const std::vector<Json> lines = journal();
    for (std::size_t i = before_away; i < lines.size(); ++i) {
        const Json& record = lines[i];
        if (record["event"] != "rundown-sync") continue;
        EXPECT_FALSE(qstr(record["path"]).startsWith(share())) << record.dump();
        sent_for_gone += record.contains("planned_path");
    }
    EXPECT_GT(sent_for_gone, 0);
    // Each content slot that comes due while its file is gone is given to separators, once: the
    // one on the air at 10 s as it fails, and those of 80 s, 160 s and 240 s a moment ahead, so
    // that the air reaches them from the row before without a failure.
    EXPECT_EQ(events("audio-file-rejected"), 1);
    EXPECT_EQ(events("rundown-content-covered"), 4);
    // Gone is not damaged: the file is not refused for good, so it plays again once it is back.
    EXPECT_TRUE(w.settings.rejected_audio_files.isEmpty());
    EXPECT_LE(saves, 6);
    EXPECT_EQ(silent_seconds, 0);
    const auto content_after = [&](std::int64_t seconds) {
        int count = 0;
        for (const RundownItem& item : w.settings.daily_broadcast.active_manifest.items) {
            const std::int64_t start_s = _as_datetime(item.planned_start).us_since(START) / 1'000'000;
            if (start_s >= seconds) count += item.kind == "content";
        }
        return count;
    };
    // The later slots keep their content; the playlist holds the rundown row for row.
    EXPECT_EQ(content_after(250), 4);
    QStringList planned;
    for (const RundownItem& item : w.settings.daily_broadcast.active_manifest.items) planned << item.path;
    EXPECT_EQ(w.settings.playlist.files, planned);
    // Each slot that finds no content left to play says so (no daily programme retries here);
    // Home names what was covered.
    EXPECT_EQ(events("rundown-content-missing"), 4);
    EXPECT_EQ(w._covered_content_text(local_now(clock)),
              w.t("content_covered_today", {{"count", "4"}, {"length", QChar(0x2066) + QString("00:04:00") + QChar(0x2069)}}));

    // The share is back: the next slot plays its own file, in its slot.
    rounds();
    air(w, 80);
    EXPECT_EQ(events("rundown-content-covered"), 4);
    EXPECT_EQ(content_after(250), 4);
    EXPECT_EQ(playlist_deck()->local_file(), QDir::cleanPath(share() + "/x.wav"));
    EXPECT_EQ(silent_seconds, 0);
}

// The share comes back changed: with half of its files, or with other files in place of its
// own. A row whose own file is back plays in its slot; one whose file is still gone is covered as
// it comes due, each once; a file that the rundown never planned is not played.
TEST_F(VanishingFilesTest, AShareBackWithHalfOrOtherFilesPlaysWhatIsBackAndCoversTheRest) {
    const struct {
        const char* name;
        QStringList back;
        int covered_after;  // slots covered in the two rounds after it is back
        bool x_heard;
    } cases[] = {
        {"half", {"x.wav"}, 2, true},
        {"other files", {"z.wav", "w.wav"}, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(START);
        elapsed = 0;
        silent_seconds = 0;
        MainWindow& w = start_rounds();
        w._sync_to_rundown();
        air(w, 10);
        vanish();
        air(w, 140);
        QDir().mkpath(share());
        for (const QString& name : c.back) test_support::write_sine_wav(share() + "/" + name, 60.0, 440.0, -6.0, 8000, 1);
        const int covered_before = events("rundown-content-covered");
        QSet<QString> heard;
        for (int second = 0; second < 320; ++second) {
            air(w, 1);
            heard << QFileInfo(playlist_deck()->local_file()).fileName();
        }
        EXPECT_EQ(events("rundown-content-covered") - covered_before, c.covered_after);
        EXPECT_EQ(heard.contains("x.wav"), c.x_heard);
        EXPECT_FALSE(heard.contains("y.wav"));
        EXPECT_FALSE(heard.contains("z.wav") || heard.contains("w.wav"));
        EXPECT_EQ(silent_seconds, 0);
    }
}

// Every file of the rundown gone, separators too: the errors in a row are counted across the
// rejections that deal with them, so the rundown falls back to the one before it; without one,
// the programme that has nothing left to play is told and generated again by the retry rule.
TEST_F(VanishingFilesTest, FailuresInARowRollBackOrRetryTheGeneration) {
    for (const bool previous : {true, false}) {
        SCOPED_TRACE(previous ? "with a previous rundown" : "without one");
        clock.set(START);
        elapsed = 0;
        MainWindow& w = start_rundown([](AppSettings& s) { s.daily_broadcast.enabled = true; });
        const QStringList before{audio("a.wav", 60.0), audio("b.wav", 60.0), audio("c.wav", 60.0)};
        if (previous) w.settings.daily_broadcast.previous_manifest = rundown_of(before, START.add_seconds(-30));
        w.settings.daily_broadcast.active_manifest = rundown(rounds());
        QStringList files;
        for (const RundownItem& item : w.settings.daily_broadcast.active_manifest.items) files << item.path;
        w.playlist_controller->replace_files(files);
        w._sync_to_rundown();
        air(w, 10);
        QDir(separators()).removeRecursively();
        vanish();
        air(w, 90);
        if (previous) {
            EXPECT_EQ(events("rundown-rollback"), 1);
            // The rundown rolled back from is not put on the air again at the next track.
            EXPECT_EQ(events("rundown-activated"), 0);
            EXPECT_EQ(w.settings.playlist.files, before);
            EXPECT_EQ(QFileInfo(playlist_deck()->local_file()).fileName(), "c.wav");
            EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
            continue;
        }
        EXPECT_EQ(events("rundown-rollback"), 0);
        EXPECT_EQ(events("rundown-content-missing"), 1);
        EXPECT_EQ(w.settings.daily_broadcast.next_retry_at, START.add_seconds(11).add_minutes(10).iso());
        // Errors meanwhile do not put the retry off.
        air(w, 520);
        EXPECT_EQ(events("rundown-generation-started"), 1);
        EXPECT_TRUE(test_support::settle_generation(w));
    }
}

// Files that turn bad after the day was planned: a recording cut to a third of the length it was
// planned with, and one that no longer decodes. Each fails once in its slot, and the air goes on
// to the next row at once; nothing is started again in its slot, and the journal stays short.
TEST_F(VanishingFilesTest, DamagedRowsFailOnceInTheirSlotAndTheAirGoesOn) {
    MainWindow& w = start_rounds();
    test_support::write_sine_wav(share() + "/x.wav", 20.0, 440.0, -6.0, 8000, 1);
    QFile broken(share() + "/y.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray(8000, 'x'));
    broken.close();
    damaged_fail = true;
    const qsizetype journalled = journal().size();
    w._sync_to_rundown();
    air(w, 300);
    EXPECT_LE(silent_seconds, 15);
    // At most ten lines a minute.
    EXPECT_LE(journal().size() - journalled, 50);
    int broken_rejections = 0;
    std::map<std::pair<int, QString>, int> sent_for;
    for (const Json& record : journal()) {
        broken_rejections += record["event"] == "audio-file-rejected" && qstr(record["path"]).endsWith("y.wav");
        if (record["event"] == "rundown-sync" && record["action"] == "track")
            ++sent_for[{record["index"].get<int>(), qstr(record["path"])}];
    }
    EXPECT_LE(broken_rejections, 1);
    for (const auto& [slot, times] : sent_for) EXPECT_EQ(times, 1) << slot.second.toStdString();
}

// A waiting rundown whose files went before it took the air: with content left, each slot of a
// missing file gets a fitting separator and the next playable row instead of its silence, and
// each missing file is told once; with none left, the programme on the air plays on, and the
// loss is told and the generation retried.
TEST_F(VanishingFilesTest, ARundownWhoseFilesVanishedBeforeItsActivationIsCoveredOrWaits) {
    for (const bool all_gone : {false, true}) {
        SCOPED_TRACE(all_gone ? "all content gone" : "one file gone");
        clock.set(START);
        elapsed = 0;
        silent_seconds = 0;
        MainWindow& w = start_rundown([](AppSettings& s) {
            s.daily_broadcast.enabled = true;
            s.playlist.repeat_mode = "all";
        });
        play_playlist(0, 1000);
        w.settings.daily_broadcast.standby_manifest = rundown(rounds(), "2026-03-11");
        if (all_gone) {
            QDir(share()).removeRecursively();
        } else {
            QFile::remove(share() + "/x.wav");
        }
        EXPECT_EQ(w._try_activate_standby(), !all_gone);
        EXPECT_EQ(events("rundown-content-missing"), all_gone ? 1 : 0);
        EXPECT_EQ(w.settings.daily_broadcast.next_retry_at, all_gone ? START.add_minutes(10).iso() : QString());
        air(w, 240);
        EXPECT_EQ(silent_seconds, 0);
        if (all_gone) {
            EXPECT_EQ(w.settings.daily_broadcast.standby_manifest.day, "2026-03-11");
            EXPECT_EQ(w.settings.playlist.files.size(), 3);
            EXPECT_EQ(events("audio-file-rejected"), 0);
            continue;
        }
        EXPECT_EQ(events("audio-file-rejected"), 1);
        EXPECT_EQ(fillers(), 1);
    }
}
