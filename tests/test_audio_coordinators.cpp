/*
 * Drives the Adhan player and the scheduled clip player against one playlist, with fake decks that
 * move only when a test tells them to. Both take the air from the playlist, keep a snapshot of its
 * row, position and playing state, and hand it back by the resume mode when they end, unless the
 * caller has asked to keep it. The fixture writes their signals into a single event list, so tests
 * check order as well as content. Time comes from a manual clock, and fades, watches and retries
 * are stepped by direct calls. The remaining cases cover which file a prayer gets and how volumes,
 * positions and preloaded clips are handled.
 */
#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/scheduled_clip_coordinator.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/audio/volume_control.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"
#include "support/held_medium.h"
#include "support/wav_writer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace raravu_rarive;

namespace {

struct Coordinators : ::testing::Test {
    // Declared first because the application folder below is built from its path, and members are
    // initialised in this order. It is also removed last, after the players that use its files.
    QTemporaryDir dir;
    ScopedApplicationFolder app{dir.path() + QStringLiteral("/app")};
    ManualClock clock{DateTime::from_instant_us(1'700'000'000'000'000LL, QTimeZone::utc())};
    PlaylistState state;
    AudioConfig config;
    // One factory for each player, so a test can tell whose deck was called.
    FakeDeckFactory playlist_decks, adhan_decks, clip_decks;
    // The two coordinators are built on the playlist and are declared after it, so they are
    // destroyed before it.
    std::unique_ptr<PlaylistController> playlist;
    std::unique_ptr<AdhanCoordinator> adhan;
    std::unique_ptr<ScheduledClipCoordinator> clips;
    QStringList events;

    // The `wav` flag matters to the error tests: a file written with it can be decoded by the
    // independent reader, so a deck's failure on it is not reported as damage. One written without
    // it is reported.
    QString touch(const QString& name, bool wav = false) {
        return test_support::write_audio_fixture(dir.path(), name, wav);
    }

    // The path lies under the folder that `app` sets as the application's, which is where the
    // built-in recording of a prayer is looked up. Until a test calls this, a prayer has no
    // built-in file.
    QString builtin(const QString& prayer) {
        return touch(QStringLiteral("app/assets/builtin_audio/adhans/%1.mp3").arg(prayer));
    }

    void SetUp() override {
        for (int i = 0; i < 4; ++i) state.files << touch(QStringLiteral("row%1.mp3").arg(i));
        playlist = std::make_unique<PlaylistController>(state, clock, nullptr, &config, nullptr,
                                                        playlist_decks.factory());
        adhan = std::make_unique<AdhanCoordinator>(*playlist, config, clock, nullptr, adhan_decks.factory());
        clips = std::make_unique<ScheduledClipCoordinator>(*playlist, config, clock, nullptr, clip_decks.factory());
        // The number of fade steps is the fade length divided by this interval, so 4000 ms make 40
        // steps. Tests call the tick themselves instead of waiting for the timer.
        clips->fade_timer->setInterval(100);
        QObject::connect(adhan.get(), &AdhanCoordinator::adhan_started, [this](const QString& p, const QString& a) {
            events << QStringLiteral("started %1 %2").arg(p, QFileInfo(a).fileName());
            // The state has to be settled before the signal goes out: active at the start, idle at
            // the finish below. A handler of the finish may start the next sound at once.
            EXPECT_TRUE(adhan->is_active());
        });
        QObject::connect(adhan.get(), &AdhanCoordinator::adhan_finished, [this](const QString& p) {
            events << QStringLiteral("finished ") + p;
            EXPECT_FALSE(adhan->is_active());
        });
        QObject::connect(adhan.get(), &AdhanCoordinator::error_occurred,
                         [this](const QString& m) { events << QStringLiteral("error ") + m; });
        QObject::connect(adhan.get(), &AdhanCoordinator::clip_rejected, [this](const QString& p, const QString& r) {
            events << QStringLiteral("rejected %1 %2").arg(QFileInfo(p).fileName(), r);
        });
        QObject::connect(clips.get(), &ScheduledClipCoordinator::clip_started,
                         [this](const QString& p) { events << QStringLiteral("clip ") + QFileInfo(p).fileName(); });
        QObject::connect(clips.get(), &ScheduledClipCoordinator::clip_finished, [this](const QString& p) {
            events << QStringLiteral("clip finished ") + QFileInfo(p).fileName();
            EXPECT_FALSE(clips->is_active());
        });
        QObject::connect(clips.get(), &ScheduledClipCoordinator::error_occurred,
                         [this](const QString& m) { events << QStringLiteral("clip error ") + m; });
        QObject::connect(clips.get(), &ScheduledClipCoordinator::clip_rejected,
                         [this](const QString& p, const QString& r) {
                             events << QStringLiteral("clip rejected %1 %2").arg(QFileInfo(p).fileName(), r);
                         });
    }

    // Reads the playlist's player afresh at each call, so it follows the playlist if that changes
    // its player.
    FakeDeck& on_air() { return *static_cast<FakeDeck*>(playlist->player); }
    FakeDeck& adhan_deck() { return *adhan_decks.decks.at(0); }
    FakeDeck& clip_deck() { return *clip_decks.decks.at(0); }
    double playlist_gain() { return playlist->volume_leveler->external_gain; }

    // Leaves a row 61 s into a 300 s track. These two values return in the snapshots below as {1,
    // 61000, true}.
    void playlist_playing(int row = 1, qint64 position = 61000) {
        playlist->play_index(row);
        on_air().finish_loading(300000);
        on_air().advance(position);
    }
};

// ---- Adhan player

TEST_F(Coordinators, SilentAdhanPausesAndHandsBackWithinTheCall) {
    config.assignments[QStringLiteral("dhuhr")] = QStringLiteral("__SILENT__");
    config.resume_mode = ResumeMode::SAME_POSITION;
    playlist_playing();
    adhan->play_adhan(QStringLiteral("dhuhr"));
    EXPECT_EQ(events, (QStringList{"started dhuhr ", "finished dhuhr"}));
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(adhan_deck().calls.isEmpty());

    // Deferred: the playlist stays paused and the snapshot is handed over once.
    adhan->play_adhan(QStringLiteral("dhuhr"), std::nullopt, true);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
    // Taking the snapshot empties it: the second call finds nothing, so the playlist cannot be
    // handed back twice from one pause.
    auto kept = adhan->take_deferred_snapshot();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->index, 1);
    EXPECT_TRUE(kept->was_playing);
    EXPECT_FALSE(adhan->take_deferred_snapshot().has_value());
}

TEST_F(Coordinators, AdhanPlaysOnceAtATimeAndFollowsTheSnapshotInUse) {
    const QString file = touch(QStringLiteral("adhan.mp3"));
    config.assignments[QStringLiteral("asr")] = file;
    playlist_playing();
    // The snapshot given here replaces a look at the playlist itself. It says that nothing was
    // playing, so there is nothing to pause now or to resume later, and the start of -500 ms is
    // raised to 0.
    adhan->play_adhan(QStringLiteral("asr"), PlaybackSnapshot{2, 0, false}, false, std::nullopt, -500);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);  // not paused: the override was idle
    EXPECT_EQ(adhan_deck().seeks, std::vector<qint64>{0});
    // A second prayer during a running Adhan is dropped, not queued: no event for isha follows,
    // even after asr has ended.
    adhan->play_adhan(QStringLiteral("isha"));
    EXPECT_EQ(events, QStringList{"started asr adhan.mp3"});
    adhan_deck().finish_loading(5000);
    adhan_deck().reach_end();
    EXPECT_EQ(events.back(), QStringLiteral("finished asr"));
    EXPECT_EQ(state.current_index, 1);  // restore with an idle snapshot does nothing
}

// The gain the former file's fade left (or a first file's full gain) held until the envelope's
// first tick: the Adhan and each clip sounded at full level for a moment, fell silent and faded
// in from 0, as if they had started again.
TEST_F(Coordinators, EveryPlayerStartsItsFileFromTheFadesSilence) {
    config.fade_ms = 4000;
    const QString file = touch(QStringLiteral("adhan.mp3"));
    // Sets the gain as an earlier file would leave it. With a fade configured, the start has to
    // put it to 0 before the deck plays, not at the first tick of the envelope.
    adhan->volume_leveler->transition_gain = 1.0;
    adhan->play_adhan(QStringLiteral("asr"), std::nullopt, false, file);
    EXPECT_DOUBLE_EQ(adhan->volume_leveler->transition_gain, 0.0);
    EXPECT_NEAR(adhan_deck().volume(), 0.0, 1e-9);
    clips->volume_leveler->transition_gain = 1.0;
    ASSERT_TRUE(clips->start_sequence({touch(QStringLiteral("clip.mp3"))}, ResumeMode::NEXT_TRACK, std::nullopt, false));
    EXPECT_DOUBLE_EQ(clips->volume_leveler->transition_gain, 0.0);
    EXPECT_NEAR(clip_deck().volume(), 0.0, 1e-9);
}

TEST_F(Coordinators, AdhanStartPositionWaitsForTheMediaOnce) {
    const QString file = touch(QStringLiteral("adhan.mp3"));
    config.assignments[QStringLiteral("fajr")] = file;
    adhan->play_adhan(QStringLiteral("fajr"), std::nullopt, false, std::nullopt, 20000);
    adhan_deck().finish_loading(60000);
    // A deck reports loaded and then buffered for the same media. The waiting position is used up
    // by the first report, so the second must not send the Adhan back to 20 s.
    adhan_deck().finish_loading(60000, QMediaPlayer::BufferedMedia);
    EXPECT_EQ(adhan_deck().seeks, (std::vector<qint64>{20000, 20000}));  // asked at once, then once loaded
    adhan->stop_adhan();
    // The same file again: no reload, and the loaded media takes the position at once.
    adhan->play_adhan(QStringLiteral("fajr"), std::nullopt, false, std::nullopt, 7000);
    EXPECT_EQ(adhan_deck().sources_set, 1);
    EXPECT_EQ(adhan->_pending_position, 0);
    // A negative position is ignored and leaves nothing waiting, while the 30000 below reaches the
    // deck at once because the media is already loaded.
    adhan->seek_when_ready(-1);
    EXPECT_EQ(adhan->_pending_position, 0);
    adhan->seek_when_ready(30000);
    EXPECT_EQ(adhan_deck().seeks.back(), 30000);
}

TEST_F(Coordinators, DamagedAdhanFallsBackOnceToTheBuiltInRecording) {
    const QString fajr_builtin = builtin(QStringLiteral("fajr"));
    const QString damaged = touch(QStringLiteral("damaged.mp3"));
    config.assignments[QStringLiteral("fajr")] = damaged;
    playlist_playing();
    adhan->play_adhan(QStringLiteral("fajr"));
    // The first failure reports the error, rejects the file and goes on with the built-in
    // recording within the same Adhan, so there is no second started event and no finish yet.
    adhan_deck().fail(QStringLiteral("bad data"));
    EXPECT_EQ(events, (QStringList{"started fajr damaged.mp3", "error bad data", "rejected damaged.mp3 adhan-decoder-error"}));
    EXPECT_TRUE(adhan->is_active());
    EXPECT_EQ(adhan_deck().local_file(), fajr_builtin);
    events.clear();
    // The built-in file is the last resort. When it fails too, the Adhan ends without a rejection,
    // and the playlist moves from row 1 to row 2.
    adhan_deck().fail(QStringLiteral("bad again"));
    EXPECT_EQ(events, (QStringList{"error bad again", "finished fajr"}));
    EXPECT_EQ(state.current_index, 2);  // handed back with the default NEXT_TRACK
}

TEST_F(Coordinators, AdhanErrorsWithoutAUsableFallback) {
    struct Case {
        QString prayer;
        bool assign_builtin;
        QStringList expected;
    };
    // Only isha has a built-in file here. It has no assignment, so that file is what plays, and
    // its failure leaves nothing else to try and is not reported as a rejected file.
    builtin(QStringLiteral("isha"));
    const QString damaged = touch(QStringLiteral("sunrise.mp3"));
    const QString decodable = touch(QStringLiteral("decodable.wav"), true);
    config.assignments[QStringLiteral("sunrise")] = damaged;
    config.assignments[QStringLiteral("maghrib")] = decodable;  // no built-in file for maghrib here
    const std::vector<Case> cases{
        {"isha", true, {"started isha isha.mp3", "error x", "finished isha"}},
        {"sunrise", false, {"started sunrise sunrise.mp3", "error x", "rejected sunrise.mp3 adhan-decoder-error", "finished sunrise"}},
        // The independent reader decodes it: passed over without being reported as damaged.
        {"maghrib", false, {"started maghrib decodable.wav", "error x", "finished maghrib"}},
    };
    for (const auto& c : cases) {
        events.clear();
        adhan->play_adhan(c.prayer);
        adhan_deck().fail(QStringLiteral("x"));
        EXPECT_EQ(events, c.expected) << c.prayer.toStdString();
    }
}

TEST_F(Coordinators, StopAndInterruptForRecovery) {
    // With no Adhan running both calls do nothing: no finished event and no snapshot.
    adhan->stop_adhan();
    EXPECT_FALSE(adhan->interrupt_for_recovery().has_value());
    EXPECT_TRUE(events.isEmpty());
    config.assignments[QStringLiteral("fajr")] = touch(QStringLiteral("adhan.mp3"));
    playlist_playing();
    adhan->play_adhan(QStringLiteral("fajr"));
    // Unlike an ordinary end, this sends no finished signal and leaves the playlist paused. The
    // caller receives the snapshot and has to resume from it.
    auto kept = adhan->interrupt_for_recovery();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, (PlaybackSnapshot{1, 61000, true}));
    EXPECT_FALSE(adhan->is_active());
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
    EXPECT_EQ(events.size(), 1);  // only the start
    EXPECT_EQ(adhan_deck().playback_state(), QMediaPlayer::StoppedState);
}

// A restart of the sound server unloads every player. The Adhan ended there, its rest and its
// closing clip never heard, while its protected window ran on; now it waits for the output and
// goes on from where it stopped, and its closing clip follows its end.
TEST_F(Coordinators, AdhanCutByALostOutputGoesOnWhereItStoppedAndItsClosingClipFollows) {
    const QString after = touch(QStringLiteral("after.mp3"));
    config.assignments[QStringLiteral("dhuhr")] = touch(QStringLiteral("adhan.mp3"));
    QObject::connect(adhan.get(), &AdhanCoordinator::self_healed,
                     [this](const QString& kind, const QString& path) { events << kind + QStringLiteral(" ") + QFileInfo(path).fileName(); });
    // The fixture's own handler was connected earlier and so runs first, which puts "finished
    // dhuhr" before the clip in the list. The deferred snapshot is passed straight on, so the
    // playlist stays paused between the Adhan and its closing clip.
    QObject::connect(adhan.get(), &AdhanCoordinator::adhan_finished, [&] {
        clips->start_sequence({after}, config.resume_mode, adhan->take_deferred_snapshot(), false);
    });
    playlist_playing();
    adhan->play_adhan(QStringLiteral("dhuhr"), std::nullopt, true);
    adhan_deck().finish_loading(180000);
    adhan_deck().advance(42000);
    adhan_deck().lose_output();
    on_air().lose_output();  // the paused playlist's player goes with it
    EXPECT_TRUE(adhan->is_active());
    EXPECT_EQ(events, (QStringList{"started dhuhr adhan.mp3", "output-lost adhan.mp3"}));

    // The server does not answer yet: nothing is loaded, to play in silence.
    adhan_deck().output_answers = false;
    adhan_deck().calls.clear();
    // The attempt is made by hand, and it has to ask whether the output answers before it touches
    // the deck.
    adhan->outage->try_now();
    EXPECT_TRUE(adhan_deck().calls.isEmpty());
    adhan_deck().output_answers = true;
    adhan->outage->try_now();
    EXPECT_EQ(adhan_deck().local_file(), config.assignments[QStringLiteral("dhuhr")]);
    EXPECT_EQ(adhan_deck().playback_state(), QMediaPlayer::PlayingState);
    // The position cannot be applied to media that is not loaded, so the 42000 ms kept from the
    // cut take effect here.
    adhan_deck().finish_loading(180000);
    EXPECT_EQ(adhan_deck().position(), 42000);
    // Recovery is announced only when the position moves on, from 42000 to 42300; a deck that
    // merely says it is playing is not enough. The retry timer stops with it.
    adhan_deck().advance(42300);
    EXPECT_EQ(events.back(), QStringLiteral("output-restored adhan.mp3"));
    EXPECT_FALSE(adhan->outage->timer->isActive());

    adhan_deck().reach_end();
    EXPECT_EQ(events.mid(3), (QStringList{"finished dhuhr", "clip after.mp3"}));
    EXPECT_TRUE(clips->_snapshot.has_value());
    // The snapshot dates from before the Adhan, so it survives the loss of the playlist's own
    // player: row 1 at 61 s, playing.
    EXPECT_EQ(*clips->_snapshot, (PlaybackSnapshot{1, 61000, true}));
}

// A clip cut by a restarting sound server (the night remembrance, a window's closing clip)
// ended its sequence and handed the air back inside its window: it waits for the output and
// goes on from where it stopped, and the sequence goes on after it.
TEST_F(Coordinators, AClipCutByALostOutputGoesOnWhereItStoppedAndItsSequenceFollows) {
    const QString night = touch(QStringLiteral("night.mp3")), after = touch(QStringLiteral("after.mp3"));
    QObject::connect(clips.get(), &ScheduledClipCoordinator::self_healed,
                     [this](const QString& kind, const QString& path) { events << kind + QStringLiteral(" ") + QFileInfo(path).fileName(); });
    playlist_playing();
    // The false asks for no fade of the playlist, so the first clip starts within the call instead
    // of after the fade steps.
    ASSERT_TRUE(clips->start_sequence({night, after}, ResumeMode::NEXT_TRACK, std::nullopt, false));
    clip_deck().finish_loading(8000);
    clip_deck().advance(3000);
    clip_deck().lose_output();
    EXPECT_TRUE(clips->is_active());
    EXPECT_EQ(events, (QStringList{"clip night.mp3", "output-lost night.mp3"}));

    clip_deck().output_answers = true;
    clips->outage->try_now();
    EXPECT_EQ(clip_deck().local_file(), night);
    EXPECT_EQ(clip_deck().playback_state(), QMediaPlayer::PlayingState);
    // Reloading the clip brings it back to the 3000 ms reached before the cut, not to its
    // beginning.
    clip_deck().finish_loading(8000);
    EXPECT_EQ(clip_deck().position(), 3000);
    clip_deck().advance(3300);
    EXPECT_EQ(events.back(), QStringLiteral("output-restored night.mp3"));
    EXPECT_FALSE(clips->outage->timer->isActive());

    // The end of the restored clip leads to the next file of the same sequence, which shows that
    // the outage did not drop the rest of the list.
    clip_deck().reach_end();
    EXPECT_EQ(clip_deck().local_file(), after);
    EXPECT_TRUE(clips->is_active());
    EXPECT_FALSE(events.join(QLatin1Char(',')).contains(QStringLiteral("error")));
}

// While an Adhan counted as active, every later one was dropped: one whose end never came (its
// player stalled a second before the end) held the air for good.
TEST_F(Coordinators, AnAdhanWhoseEndNeverComesEndsAfterItsLengthOrGivesWayToTheNextPrayer) {
    config.assignments[QStringLiteral("dhuhr")] = touch(QStringLiteral("dhuhr.mp3"));
    config.assignments[QStringLiteral("asr")] = touch(QStringLiteral("asr.mp3"));
    QObject::connect(adhan.get(), &AdhanCoordinator::self_healed,
                     [this](const QString& kind, const QString& path) { events << kind + QStringLiteral(" ") + QFileInfo(path).fileName(); });
    struct Case {
        const char* ends_by;
        std::function<void()> after_bound;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"the watch", [&] { adhan->_watch_tick(); }, {"adhan-overdue dhuhr.mp3", "finished dhuhr"}},
        {"the next prayer", [&] { adhan->play_adhan(QStringLiteral("asr")); },
         {"adhan-overdue dhuhr.mp3", "started asr asr.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ends_by);
        events.clear();
        playlist_playing();
        adhan->play_adhan(QStringLiteral("dhuhr"));
        adhan_deck().finish_loading(120000);
        // One second of the 120 is left. The clock has not moved since the start, so the time
        // allowed runs from the position reached: 10 s later the Adhan still counts as active, and
        // at 11 s it is given up.
        adhan_deck().advance(119000);
        // Within its length and the margin it holds the air.
        clock.advance_seconds(10);
        adhan->_watch_tick();
        adhan->play_adhan(QStringLiteral("asr"));
        EXPECT_EQ(events, QStringList{"started dhuhr dhuhr.mp3"});
        clock.advance_seconds(1);
        c.after_bound();
        EXPECT_EQ(events.mid(1), c.expected);
        // Ends the asr Adhan where one took over; after the watch it meets an idle player. The
        // snapshot of row 1 passes from the first Adhan to the second, so both cases end on row 2.
        adhan_deck().reach_end();
        // The playlist goes on as the first Adhan found it.
        EXPECT_EQ(state.current_index, 2);
        EXPECT_FALSE(adhan->is_active());
    }
}

TEST_F(Coordinators, PreviewPausesAndRestoresThePlaylist) {
    const QString file = touch(QStringLiteral("preview.mp3"));
    playlist_playing(0);
    // A missing file is turned away before anything happens: no event, and the playlist is not
    // interrupted.
    adhan->preview(dir.path() + QStringLiteral("/missing.mp3"));
    EXPECT_TRUE(events.isEmpty());
    adhan->preview(file);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
    adhan->preview(file);  // ignored while active
    EXPECT_EQ(adhan_deck().sources_set, 1);
    adhan_deck().finish_loading(3000);
    adhan_deck().reach_end();
    EXPECT_EQ(events, (QStringList{"started __preview__ preview.mp3", "finished __preview__"}));
    // A preview hands back like an Adhan: with the default resume mode, row 0 gives way to row 1.
    EXPECT_EQ(state.current_index, 1);
}

TEST_F(Coordinators, VolumesAreClampedAndApplied) {
    // Values outside 0 to 100 are brought to the nearer limit before they are stored, and the deck
    // gets the volume at once, even with nothing playing.
    adhan->set_volume(150);
    EXPECT_EQ(config.adhan_volume, 100);
    adhan->set_volume(-5);
    EXPECT_EQ(config.adhan_volume, 0);
    EXPECT_NEAR(adhan_deck().volume(), 0.0, 0.01);
    clips->set_volume(140);
    EXPECT_EQ(config.scheduled_volume, 100);
    EXPECT_NEAR(clip_deck().volume(), 1.0, 0.01);
    clips->set_volume(-3);
    EXPECT_EQ(config.scheduled_volume, 0);
}

// ---- Adhan audio resolution

TEST_F(Coordinators, ResolutionOfAssignments) {
    const QString fajr_builtin = builtin(QStringLiteral("fajr"));
    const QString file = touch(QStringLiteral("own/adhan.mp3"));
    const QString cwd = QDir::currentPath();
    // The relative assignment is looked up from the current folder. The former folder is set again
    // after the loop, because it belongs to the whole process and not to this test.
    QDir::setCurrent(dir.path());
    struct Case {
        QString assignment;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"__SILENT__", std::nullopt},
        {"__BUILTIN__", fajr_builtin},
        {"", fajr_builtin},
        {"own/adhan.mp3", QStringLiteral("own/adhan.mp3")},  // as written, not made absolute
        {file, file},
        {dir.path() + QStringLiteral("/own"), fajr_builtin},  // a folder is no file
        {"__FOLDER__", fajr_builtin},                        // no folder set
    };
    for (const auto& c : cases) {
        config.assignments[QStringLiteral("fajr")] = c.assignment;
        EXPECT_EQ(adhan->resolve_audio(QStringLiteral("fajr")), c.expected) << c.assignment.toStdString();
    }
    QDir::setCurrent(cwd);
    // No assignment and no built-in recording give no file, the same result as an assignment of
    // silence.
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("sunrise")), std::nullopt);
    config.assignments[QStringLiteral("dhuhr")] = QStringLiteral("__BUILTIN__");
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("dhuhr")), std::nullopt);  // its file is missing
}

// An Adhan on a mount that stopped answering held the window in its file's open for good.
TEST_F(Coordinators, AnAdhanWhoseMediumHangsSoundsAsTheBuiltInOne) {
    test_support::HeldMedium medium;
    // The case needs a medium it can hold back apart from the temporary folder, and a computer
    // without one skips it.
    if (!medium.usable()) GTEST_SKIP() << "no memory file system apart from the temporary folder";
    const QString fajr_builtin = builtin(QStringLiteral("fajr"));
    const QString own = test_support::write_audio_fixture(medium.path(), QStringLiteral("own.mp3"));
    medium.hold(own);
    config.assignments[QStringLiteral("fajr")] = own;
    adhan->play_adhan(QStringLiteral("fajr"));
    // The started event names the built-in file at once. There is no error or rejection, since a
    // medium that does not answer says nothing about the file.
    EXPECT_EQ(events, QStringList{"started fajr fajr.mp3"});
    EXPECT_EQ(adhan_deck().local_file(), fajr_builtin);
    config.adhan_folders[QStringLiteral("fajr")] = medium.path();
    config.assignments[QStringLiteral("fajr")] = QStringLiteral("__RANDOM__");
    // The random choice has to list the folder on the held medium, and it must give up on that in
    // the same way.
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("fajr")), fajr_builtin);
}

TEST_F(Coordinators, RandomPickAvoidsThePreviousOne) {
    const QString a = touch(QStringLiteral("folder/A.mp3"));
    const QString b = touch(QStringLiteral("folder/B.mp3"));
    config.adhan_folders[QStringLiteral("asr")] = dir.path() + QStringLiteral("/folder");
    config.assignments[QStringLiteral("asr")] = QStringLiteral("__RANDOM__");
    // With two files and one of them excluded as the last pick, the random choice has a single
    // candidate, which makes the result certain.
    config.last_random_adhan[QStringLiteral("asr")] = b;
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("asr")), a);
    EXPECT_EQ(config.last_random_adhan.value(QStringLiteral("asr")), a);
    config.assignments[QStringLiteral("asr")] = QStringLiteral("__FOLDER__");
    // The folder assignment picks by the same rule and shares the memory of the last pick: a was
    // stored above, so b follows.
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("asr")), b);
    QFile::remove(a);
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("asr")), b);  // the only file, again
    QFile::remove(b);
    EXPECT_EQ(adhan->resolve_audio(QStringLiteral("asr")), std::nullopt);  // no built-in file either
    // A resolution that finds no file leaves the last pick as it was.
    EXPECT_EQ(config.last_random_adhan.value(QStringLiteral("asr")), b);
}

TEST_F(Coordinators, DesignatedFilesListAudioAtAnyDepthInCaseFoldedOrder) {
    const QString upper = touch(QStringLiteral("shared/A.MP3"));
    const QString lower = touch(QStringLiteral("shared/b.mp3"));
    // The last extension decides, so a partly written file is not listed although its name
    // contains .mp3.
    touch(QStringLiteral("shared/c.mp3.part"));
    const QString deep = touch(QStringLiteral("shared/x/y/c.ogg"));
    const QString dawn = touch(QStringLiteral("dawn/d.mp3"));
    config.fajr_folder = dir.path() + QStringLiteral("/dawn");
    config.regular_folder = dir.path() + QStringLiteral("/shared");
    EXPECT_EQ(designated_adhan_files(config, QStringLiteral("fajr")), QStringList{dawn});
    // The name is compared exactly: only lower-case "fajr" uses the dawn folder, and other
    // spellings get the regular one.
    EXPECT_EQ(designated_adhan_files(config, QStringLiteral("FAJR")), (QStringList{upper, lower, deep}));
    config.adhan_folders[QStringLiteral("isha")] = dir.path() + QStringLiteral("/missing");
    // A folder set for one prayer replaces the shared one even when it does not exist, so the list
    // is empty rather than taken from the regular folder.
    EXPECT_TRUE(designated_adhan_files(config, QStringLiteral("isha")).isEmpty());
    EXPECT_TRUE(designated_adhan_files(AudioConfig{}, QStringLiteral("asr")).isEmpty());
}

// ---- scheduled clip player

TEST_F(Coordinators, SequenceWithoutPlayableFilesDoesNotStart) {
    playlist_playing();
    EXPECT_FALSE(clips->start_sequence({}));
    // An empty path, a folder and a missing file are each dropped. With nothing left the call
    // returns false before the deck or the fade timer is touched.
    EXPECT_FALSE(clips->start_sequence({QString(), dir.path(), dir.path() + QStringLiteral("/missing.mp3")}));
    EXPECT_FALSE(clips->is_active());
    EXPECT_TRUE(clip_deck().calls.isEmpty());
    EXPECT_FALSE(clips->fade_timer->isActive());
}

TEST_F(Coordinators, PlaylistFadesOutInStepsBeforeTheClip) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    playlist_playing();
    ASSERT_TRUE(clips->start_sequence({clip}));
    // A second sequence is refused while the first one is still fading the playlist out, not only
    // once its clip sounds.
    EXPECT_FALSE(clips->start_sequence({clip}));
    EXPECT_EQ(clip_deck().local_file(), clip);  // loads during the fade
    EXPECT_TRUE(events.isEmpty());
    std::vector<double> gains;
    for (int i = 0; i < 40; ++i) {
        clips->_fade_tick();
        gains.push_back(playlist_gain());
    }
    // Tick n leaves 1 - n/40: the first gives 0.975 and the 39th 0.025. The 40th reaches 0, pauses
    // the playlist, gives it full gain back for its later return and starts the clip, all within
    // one tick.
    EXPECT_DOUBLE_EQ(gains[0], 0.975);
    EXPECT_NEAR(gains[38], 0.025, 1e-9);
    EXPECT_DOUBLE_EQ(gains[39], 1.0);  // the last tick reaches 0.0, the paused playlist gets 1.0 back
    EXPECT_FALSE(clips->fade_timer->isActive());
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
    EXPECT_EQ(events, QStringList{"clip clip.mp3"});
}

TEST_F(Coordinators, FadeStepsFollowTheFadeLength) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    playlist_playing();
    config.fade_ms = 4000;
    clips->start_sequence({clip});
    EXPECT_EQ(clips->_fade_steps, 40);
    clips->_fade_tick();
    EXPECT_DOUBLE_EQ(playlist_gain(), 0.975);
    clips->_fade_tick();
    EXPECT_DOUBLE_EQ(playlist_gain(), 0.95);
    clips->stop();  // during the fade: the still-playing playlist goes on by NEXT_TRACK
    // The clip never sounded, so there is a finished event without a started one before it. The
    // playlist gets its full gain back and moves on from row 1 to row 2.
    EXPECT_EQ(events, QStringList{"clip finished clip.mp3"});
    EXPECT_EQ(playlist_gain(), 1.0);
    EXPECT_EQ(state.current_index, 2);
    // A playlist already lowered fades on from where it stands.
    events.clear();
    // The fade multiplies the gain it finds: 0.5 times 0.975 is 0.4875. Starting from 1.0 would
    // make a lowered playlist jump up first.
    playlist->set_output_gain(0.5);
    clips->start_sequence({clip});
    clips->_fade_tick();
    EXPECT_DOUBLE_EQ(playlist_gain(), 0.5 * 0.975);
    clips->interrupt_for_priority();
    events.clear();
    // 150 ms at an interval of 100 ms come to a single step, so one tick both silences the
    // playlist and starts the clip.
    config.fade_ms = 150;
    clips->start_sequence({clip});
    EXPECT_EQ(clips->_fade_steps, 1);
    clips->_fade_tick();
    EXPECT_EQ(events, QStringList{"clip clip.mp3"});
}

TEST_F(Coordinators, IdlePlaylistMeansNoFade) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    // The fade is left at its default, yet the snapshot says that nothing plays, so the clip
    // starts in the call and the playlist is not even told to pause.
    ASSERT_TRUE(clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, PlaybackSnapshot{0, 0, false}));
    EXPECT_EQ(events, QStringList{"clip clip.mp3"});
    EXPECT_FALSE(clips->fade_timer->isActive());
    EXPECT_EQ(on_air().calls.count(QStringLiteral("pause")), 0);
}

TEST_F(Coordinators, UndecodableClipIsSkippedAndTheSequenceGoesOn) {
    const QString first = touch(QStringLiteral("one.wav"), true);
    const QString middle = touch(QStringLiteral("two.mp3"));
    const QString last = touch(QStringLiteral("three.wav"), true);
    clips->start_sequence({first, middle, last}, ResumeMode::NEXT_TRACK, std::nullopt, false);
    clip_deck().finish_loading(1000);
    clip_deck().reach_end();
    // The failure reports the error, then the rejection, and goes on with the next file. The
    // finish comes once for the whole sequence and names the last file played.
    clip_deck().fail(QStringLiteral("cannot decode"));
    EXPECT_EQ(clip_deck().local_file(), last);
    clip_deck().finish_loading(1000);
    clip_deck().reach_end();
    EXPECT_EQ(events, (QStringList{"clip one.wav", "clip two.mp3", "clip error cannot decode",
                                   "clip rejected two.mp3 scheduled-decoder-error", "clip three.wav",
                                   "clip finished three.wav"}));
    events.clear();
    // A decodable file the player fails on is skipped without being reported as damaged.
    clips->start_sequence({first}, ResumeMode::NEXT_TRACK, std::nullopt, false);
    clip_deck().fail(QStringLiteral("device lost"));
    EXPECT_EQ(events, (QStringList{"clip one.wav", "clip error device lost", "clip finished one.wav"}));
    events.clear();
    // With no sequence running an error of the deck is still passed on, but it rejects nothing and
    // finishes nothing.
    clip_deck().fail(QStringLiteral("idle"));
    EXPECT_EQ(events, QStringList{"clip error idle"});
}

TEST_F(Coordinators, StayPausedKeepsTheSnapshotForTheCaller) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    playlist_playing();
    std::optional<PlaybackSnapshot> taken;
    // The snapshot is taken inside the finished handler, so it has to be stored before that signal
    // is sent.
    QObject::connect(clips.get(), &ScheduledClipCoordinator::clip_finished,
                     [&](const QString&) { taken = clips->take_completed_snapshot(); });
    clips->start_sequence({clip}, ResumeMode::STAY_PAUSED, std::nullopt, false);
    clip_deck().reach_end();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->index, 1);
    EXPECT_FALSE(clips->take_completed_snapshot().has_value());
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
}

TEST_F(Coordinators, InterruptForPriorityAndCancelForAdhan) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    // An idle player has no snapshot to give.
    EXPECT_FALSE(clips->interrupt_for_priority().has_value());
    playlist_playing();
    clips->start_sequence({clip});
    clips->_fade_tick();
    QSignalSpy position(clips.get(), &ScheduledClipCoordinator::position_changed);
    QSignalSpy playback(clips.get(), &ScheduledClipCoordinator::playback_changed);
    // Interrupting hands the snapshot to the caller and sends no finished event. The listeners
    // still get position 0 and "not playing" as their last signals, so a display does not keep
    // showing the clip.
    auto kept = clips->interrupt_for_priority();  // during the fade: the playlist plays on
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->index, 1);
    EXPECT_EQ(playlist_gain(), 1.0);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_GE(position.count(), 1);
    EXPECT_EQ(position.back()[0].toLongLong(), 0);
    EXPECT_FALSE(playback.back()[0].toBool());

    clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, std::nullopt, false);
    // Brings the playlist back to row 1 at 61000 ms although the sequence asked for the next
    // track: the clip gave way and did not end, so no track is skipped.
    clips->cancel_for_adhan();
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(on_air().seeks.back(), 61000);
    EXPECT_FALSE(clips->is_active());
}

TEST_F(Coordinators, AClipToldToStartOnTimeIsTakenUpWhereItSounds) {
    config.fade_ms = 4000;
    const QString clip = touch(QStringLiteral("clip.mp3"));
    clips->preload(clip);
    clip_deck().finish_loading(8000);
    // The deck gets the moment in advance and starts by itself; the coordinator only takes it up
    // afterwards. This needs the clip to be preloaded and loaded, as above.
    clips->start_on_time(clip, clock.now().add_seconds(1));
    ASSERT_TRUE(clip_deck().due_ns.has_value());
    // It starts at its fade-in's head, not at no volume: the GUI thread raises it only later.
    EXPECT_GT(clip_deck().volume(), 0.0);
    EXPECT_LT(clip_deck().volume(), 0.2);
    clips->preload(touch(QStringLiteral("other.mp3")));  // the told clip keeps its deck
    EXPECT_EQ(clip_deck().local_file(), clip);

    clip_deck().start_as_due();
    clip_deck().advance(250);
    // The clock passes the one second of waiting and the 250 ms that the deck has already played,
    // so the sequence below finds the clip sounding where it should be.
    clock.advance_us(1'250'000);
    const double sounding_at = clip_deck().volume();
    // Taking up means adopting the running deck: the same source, no seek and no drop in volume. A
    // fresh start would put the gain back to 0 and be heard as a break.
    ASSERT_TRUE(clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, std::nullopt, false));
    EXPECT_EQ(events, QStringList{"clip clip.mp3"});
    EXPECT_TRUE(clip_deck().seeks.empty());  // not sent back to its start
    EXPECT_EQ(clip_deck().sources_set, 1);
    EXPECT_EQ(clip_deck().playback_state(), QMediaPlayer::PlayingState);
    EXPECT_GE(clip_deck().volume(), sounding_at);
    clips->_fade_tick();  // nothing more to take up: a later tick leaves it playing
    clips->drop_untaken_start();
    EXPECT_EQ(clip_deck().playback_state(), QMediaPlayer::PlayingState);
}

// However the clip's minute turns out, a told start that is not taken up as it sounds is called
// off: the deck waits loaded and silent, and a sequence plays its file from where it asks.
TEST_F(Coordinators, AToldStartNotTakenUpIsCalledOff) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    const QString other = touch(QStringLiteral("other.mp3"));
    struct Case {
        const char* name;
        std::function<void()> then;
        bool still_told;
        QString playing;  // the file on the clip's deck once it plays; empty: it does not play
    };
    // The first case is the only one that keeps the told start. In the fifth the clip must not
    // sound over a playlist that is still fading out, so the deck waits silently even though the
    // sequence is for the same file.
    const std::vector<Case> cases{
        {"its minute not yet come", [&] { clips->drop_untaken_start(); }, true, {}},
        {"its minute past, nothing started",
         [&] {
             clock.advance_us(1'100'000);
             clips->drop_untaken_start();
         },
         false, {}},
        {"another file starts", [&] { clips->start_sequence({other}, ResumeMode::NEXT_TRACK, std::nullopt, false); }, false, other},
        {"it starts part-way",
         [&] { clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, std::nullopt, false, 4000); }, false, clip},
        {"the playlist fades out first",
         [&] {
             playlist_playing();
             clips->start_sequence({clip}, ResumeMode::NEXT_TRACK);
         },
         false, {}},
        {"the operator stops the clips", [&] { clips->stop(); }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the deck back to idle for each case. The first case leaves its start still told,
        // and stop() is also what calls that off.
        clips->stop();
        playlist->pause();
        clips->preload(clip);
        clip_deck().finish_loading(8000);
        clip_deck().seeks.clear();
        clips->start_on_time(clip, clock.now().add_seconds(1));
        ASSERT_TRUE(clip_deck().due_ns.has_value());
        c.then();
        EXPECT_EQ(clip_deck().due_ns.has_value(), c.still_told);
        const bool plays = clip_deck().playback_state() == QMediaPlayer::PlayingState;
        EXPECT_EQ(plays ? clip_deck().local_file() : QString(), c.playing);
        // Only the part-way case plays the told file itself. It has to go to 4000 ms, because a
        // start that was told would have begun at 0.
        if (c.playing == clip) {
            EXPECT_EQ(clip_deck().seeks.back(), 4000);
        }
    }
}

TEST_F(Coordinators, OnlyALoadedIdleClipIsToldToStart) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    clips->start_on_time(clip, clock.now().add_seconds(1));  // not loaded
    clips->preload(clip);
    clips->start_on_time(clip, clock.now().add_seconds(1));  // still loading
    clip_deck().finish_loading(8000);
    clips->start_on_time(clip, clock.now().add_seconds(-1));  // its minute is past
    // The deck holds another file, and telling it to start would sound the wrong clip.
    clips->start_on_time(touch(QStringLiteral("other.mp3")), clock.now().add_seconds(1));
    EXPECT_FALSE(clip_deck().calls.contains(QStringLiteral("play at")));
    ASSERT_TRUE(clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, std::nullopt, false));
    clips->start_on_time(clip, clock.now().add_seconds(1));  // one plays
    EXPECT_FALSE(clip_deck().calls.contains(QStringLiteral("play at")));
}

TEST_F(Coordinators, ClipPositionsAndPreload) {
    const QString clip = touch(QStringLiteral("clip.mp3"));
    const QString next = touch(QStringLiteral("next.mp3"));
    // With no clip active both calls are ignored, and the 9000 is not kept for whichever clip
    // comes next.
    clips->seek(5000);
    clips->seek_when_ready(9000);
    EXPECT_TRUE(clip_deck().seeks.empty());
    clips->preload(next);
    EXPECT_EQ(clip_deck().local_file(), next);
    // The file is already on the deck, so it is not loaded a second time.
    clips->preload(next);
    EXPECT_EQ(clip_deck().sources_set, 1);
    // A negative start is raised to 0, and 0 means that no position is waiting.
    clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, std::nullopt, false, -500);
    EXPECT_EQ(clips->_pending_position, 0);
    clips->interrupt_for_priority();
    // The position is sent at once and again counts when the media is loaded. After that nothing
    // is left waiting that could move the clip later.
    clips->start_sequence({clip}, ResumeMode::NEXT_TRACK, std::nullopt, false, 4000);
    EXPECT_EQ(clip_deck().seeks.back(), 4000);
    clip_deck().finish_loading(10000);
    EXPECT_EQ(clip_deck().seeks.back(), 4000);
    EXPECT_EQ(clips->_pending_position, 0);
    clips->preload(next);  // ignored while active
    EXPECT_EQ(clip_deck().local_file(), clip);
    // While a clip is active a seek goes straight to the deck, with a negative value raised to 0.
    clips->seek(-20);
    EXPECT_EQ(clip_deck().seeks.back(), 0);
}

}  // namespace
