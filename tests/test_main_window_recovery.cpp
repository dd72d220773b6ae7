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
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace raravu_rarive;
using test_support::Planned;
using test_support::rundown_of;
using test_support::RuntimeTest;
using test_support::START;
using test_support::timed_rundown;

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
