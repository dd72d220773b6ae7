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
#include "support/runtime_fixture.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::Planned;
using test_support::rundown_of;
using test_support::RuntimeTest;
using test_support::START;
using test_support::timed_rundown;

namespace {

ScheduledClip clip_of(const QString& id, const QString& file) {
    ScheduledClip clip;
    clip.id = id;
    clip.time = "09:30";
    clip.file = file;
    return clip;
}

QStringList file_names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return names;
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
