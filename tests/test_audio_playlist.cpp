#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/audio/seam_probe.h"
#include "support/playlist_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

using Playlist = PlaylistFixture;

TEST_F(Playlist, ClosedGatePausesAndOpenGateIgnoresRowsOutsideTheList) {
    build(2);
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->can_play = [] { return false; };
    for (int row : {0, 5, -1}) controller->play_index(row);
    EXPECT_EQ(state.current_index, -1);
    EXPECT_EQ(on_air().calls.count(QStringLiteral("pause")), 3);
    controller->can_play = [] { return true; };
    on_air().calls.clear();
    controller->play_index(-1);
    controller->play_index(2);
    EXPECT_TRUE(on_air().calls.isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Playlist, MissingOrRefusedRowIsReportedRemovedAndTheNextRowStarts) {
    build(3);
    QFile::remove(state.files[0]);
    rejected << state.files[1].toUpper();  // refused under another letter case
    QStringList order;
    QObject::connect(controller.get(), &PlaylistController::error_occurred, [&](const QString& m) { order << m; });
    QObject::connect(controller.get(), &PlaylistController::track_rejected,
            [&](const QString& path, const QString& reason, qint64, int index) {
                order << QStringLiteral("%1 %2 %3").arg(QFileInfo(path).fileName(), reason).arg(index);
            });
    const QString first = state.files[0];
    const QString second = state.files[1];
    controller->play_index(0);
    // Row 0 is gone; the search starts at the row that took its place and passes over the
    // refused file without removing it.
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order[0], QStringLiteral("Missing audio file: ") + first);
    EXPECT_EQ(order[1], QStringLiteral("t0.mp3 missing-file 0"));
    EXPECT_EQ(state.files.size(), 2);
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(on_air().local_file(), state.files[1]);
    // Asked directly, the refused row is rejected with the same message.
    controller->play_index(0);
    EXPECT_EQ(order[2], QStringLiteral("Missing audio file: ") + second);
}

// The deck is told the start position with the source, before it plays, so that it seeks as it
// loads; it is not sought again once it has loaded, which would interrupt what already sounds.
TEST_F(Playlist, StartPositionGoesWithTheSourceUnlessTheFileIsAlreadyLoaded) {
    build(2);
    controller->play_index(1, 30000);
    EXPECT_EQ(on_air().calls, (QStringList{"source " + state.files[1], "seek 30000", "play"}));
    EXPECT_EQ(controller->_pending_position, 30000);  // the reports are of the load until it has loaded
    on_air().finish_loading(180000);
    on_air().finish_loading(180000, QMediaPlayer::BufferedMedia);
    EXPECT_EQ(on_air().seeks, std::vector<qint64>{30000});
    EXPECT_EQ(controller->_pending_position, 0);
    // Same row again: a seek on the loaded source, nothing pending; a negative start is 0.
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->play_index(1, -400);
    EXPECT_EQ(on_air().sources_set, 1);
    EXPECT_EQ(on_air().seeks.back(), 0);
    EXPECT_EQ(controller->_pending_position, 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
}

TEST_F(Playlist, NextAndPreviousFollowTheRepeatRules) {
    struct Case {
        QString repeat;
        int current;
        qint64 position;
        bool forward;
        int expected_row;  // -1: stopped on the same row
    };
    const std::vector<Case> cases{
        {"off", 2, 0, true, -1},   {"one", 2, 0, true, -1},      {"all", 2, 0, true, 0},
        {"off", -1, 0, true, 0},   {"all", 0, 5000, false, 2},   {"off", 0, 5000, false, 0},
        {"one", 0, 0, false, 0},   {"off", 2, 5000, false, 1},   {"all", -1, 0, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 row %2 at %3 %4").arg(c.repeat).arg(c.current).arg(c.position).arg(c.forward).toStdString());
        state = PlaylistState{};
        decks.decks.clear();
        build(3);
        state.repeat_mode = c.repeat;
        if (c.current >= 0) start(c.current);
        on_air().advance(c.position);
        on_air().calls.clear();
        c.forward ? controller->next() : controller->previous();
        if (c.expected_row < 0) {
            EXPECT_EQ(state.current_index, c.current);
            EXPECT_EQ(on_air().playback_state(), QMediaPlayer::StoppedState);
        } else {
            EXPECT_EQ(state.current_index, c.expected_row);
            EXPECT_EQ(on_air().local_file(), state.files[c.expected_row]);
        }
    }
}

TEST_F(Playlist, PreviousPastFiveSecondsRestartsWithoutChangingTheRow) {
    build(3);
    start(1);
    on_air().advance(5001);
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->previous();
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(on_air().seeks.back(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Playlist, ShuffleNeverDrawsTheCurrentRow) {
    build(2);
    state.shuffle = true;
    start(0);
    for (int i = 0; i < 20; ++i) {
        int before = state.current_index;
        controller->next();
        EXPECT_NE(state.current_index, before);
    }
    // Other rows unplayable: the search wraps round to the current row.
    state.files << touch(QStringLiteral("gone.mp3"));
    QFile::remove(state.files.back());
    QFile::remove(state.files[1]);
    controller->play_index(0);
    for (int i = 0; i < 10; ++i) {
        controller->next();
        EXPECT_EQ(state.current_index, 0);
    }
    EXPECT_EQ(state.files.size(), 3);  // passed over, not removed
}

TEST_F(Playlist, TogglePlayPause) {
    build(3);
    QFile::remove(state.files[0]);
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->toggle_play_pause();  // nothing loaded: first playable row from row 0
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
    controller->toggle_play_pause();
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
    controller->stop();
    controller->toggle_play_pause();  // stopped track plays again, no new start
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(changed.count(), 1);
    controller->can_play = [] { return false; };
    controller->toggle_play_pause();
    controller->toggle_play_pause();
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);
}

TEST_F(Playlist, SnapshotAndRestoreInEachMode) {
    build(10);
    start(3);
    on_air().advance(61000);
    const PlaybackSnapshot playing = controller->snapshot();
    EXPECT_EQ(playing, (PlaybackSnapshot{3, 61000, true}));
    controller->pause();
    const PlaybackSnapshot paused = controller->snapshot();
    EXPECT_FALSE(paused.was_playing);
    for (auto mode : {ResumeMode::SAME_POSITION, ResumeMode::NEXT_TRACK, ResumeMode::STAY_PAUSED})
        controller->restore(paused, mode);
    controller->restore(playing, ResumeMode::STAY_PAUSED);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PausedState);

    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->restore(playing, ResumeMode::NEXT_TRACK);
    EXPECT_EQ(state.current_index, 4);
    on_air().finish_loading(180000);
    controller->restore(playing, ResumeMode::SAME_POSITION);
    EXPECT_EQ(state.current_index, 3);
    on_air().finish_loading(180000);
    EXPECT_EQ(on_air().seeks.back(), 61000);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 3);
}

TEST_F(Playlist, VolumeIsClampedAndReachesTheOutputAtOnce) {
    build(1);
    controller->set_volume(150);
    EXPECT_EQ(state.volume, 100);
    EXPECT_NEAR(on_air().volume(), 1.0, 0.01);
    controller->set_volume(-3);
    EXPECT_EQ(state.volume, 0);
    EXPECT_NEAR(on_air().volume(), 0.0, 0.01);
    controller->set_volume(40);
    controller->set_output_gain(0.5);
    EXPECT_NEAR(on_air().volume(), 0.2, 0.01);
}

TEST_F(Playlist, SeekGivesTheWatchdogTwelveSecondsFromTheNewPosition) {
    build(1);
    start(0);
    controller->seek(-500);
    EXPECT_EQ(on_air().seeks.back(), 0);
    EXPECT_EQ(controller->_last_progress_position, 0);
    EXPECT_DOUBLE_EQ(controller->_health_grace_until, clock_seconds(clock) + 12.0);
}

// ---- editing

TEST_F(Playlist, AddFilesKeepsNewAudioFilesOnceAndMeasuresThem) {
    build();
    const QString song = touch(QStringLiteral("A.Wav"), true);
    const QString notes = touch(QStringLiteral("notes.txt"));
    const QString refused = touch(QStringLiteral("bad.wav"), true);
    rejected << refused;
    QSignalSpy changed(controller.get(), &PlaylistController::playlist_changed);
    const QString other_form = dir.path() + QStringLiteral("//./A.Wav");
    controller->add_files({song, notes, dir.path(), other_form, refused, song});
    EXPECT_EQ(state.files, QStringList{song});
    EXPECT_EQ(state.durations_ms.at(song), 1000);
    EXPECT_EQ(changed.count(), 1);
    controller->add_files({other_form});
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Playlist, AddFolderSortsByCaseFoldedPathAcrossSubfolders) {
    build();
    const QString b = touch(QStringLiteral("lib/b.wav"));
    const QString a = touch(QStringLiteral("lib/A.mp3"));
    touch(QStringLiteral("lib/cover.jpg"));
    const QString c = touch(QStringLiteral("lib/sub/c.ogg"));
    const QString z = touch(QStringLiteral("lib/a/z.mp3"));
    const QString big_b = touch(QStringLiteral("lib/B.flac"));
    controller->add_folder(QDir(dir.path()).filePath(QStringLiteral("lib")));
    EXPECT_EQ(state.files, (QStringList{a, z, big_b, b, c}));
    QSignalSpy changed(controller.get(), &PlaylistController::playlist_changed);
    controller->add_folder(QDir(dir.path()).filePath(QStringLiteral("nowhere")));
    controller->add_folder(a);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Playlist, RemoveIndicesKeepsTheCurrentFileCurrent) {
    struct Case {
        int rows;
        int current;
        std::vector<int> remove;
        int expected_current;
        int expected_rows;
    };
    const std::vector<Case> cases{
        {6, 4, {5, 1, 1, 99}, 3, 4},  // rows before the current one: same file, smaller index
        {4, 2, {2}, 2, 3},            // current row removed: the next row moves into its place
        {4, 3, {3}, 2, 3},            // last row removed: clamped
        {2, 0, {0, 1}, -1, 0},        // emptied: stopped, no row
        {2, 0, {}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        state = PlaylistState{};
        build(c.rows);
        start(c.current);
        QSignalSpy changed(controller.get(), &PlaylistController::playlist_changed);
        controller->remove_indices(c.remove);
        EXPECT_EQ(state.current_index, c.expected_current);
        EXPECT_EQ(state.files.size(), c.expected_rows);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(on_air().playback_state(),
                  c.expected_rows == 0 ? QMediaPlayer::StoppedState : QMediaPlayer::PlayingState);
    }
}

TEST_F(Playlist, RemovingOneOfTwoRowsOfTheSameFileKeepsItsDuration) {
    build(1);
    state.files << state.files[0];
    state.durations_ms[state.files[0]] = 5000;
    controller->remove_indices({1});
    EXPECT_EQ(state.durations_ms.count(state.files[0]), 1u);
    const QString path = state.files[0];
    controller->remove_indices({0});
    EXPECT_EQ(state.durations_ms.count(path), 0u);
}

TEST_F(Playlist, ClearReplaceAndReorder) {
    build(3);
    start(1);
    state.durations_ms[state.files[0]] = 1;
    const QStringList old = state.files;
    QSignalSpy changed(controller.get(), &PlaylistController::playlist_changed);

    controller->reorder({old[2], old[1], old[0]});
    EXPECT_EQ(state.current_index, 1);
    controller->reorder({old[2], old[1]});
    controller->reorder({old[2], old[1], old[1]});
    EXPECT_EQ(changed.count(), 1);
    controller->reorder({old[1], old[2], old[0]});
    EXPECT_EQ(state.current_index, 0);

    const QString missing = dir.path() + QStringLiteral("/missing.mp3");
    rejected << old[2];
    controller->replace_files({old[0], old[0], missing, old[2], dir.path() + QStringLiteral("/./t1.mp3")});
    EXPECT_EQ(state.files, (QStringList{old[0], old[0], old[1]}));
    EXPECT_EQ(state.current_index, -1);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::StoppedState);
    EXPECT_EQ(state.durations_ms.size(), 1u);  // untouched by a replacement

    controller->clear();
    EXPECT_TRUE(state.files.isEmpty());
    EXPECT_TRUE(state.durations_ms.empty());
    EXPECT_EQ(state.position_ms, 0);
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(Playlist, PrepareSavedTrackLoadsWithoutPlaying) {
    build(5);
    state.current_index = 4;
    state.position_ms = 83000;
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->prepare_saved_track();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 4);
    EXPECT_EQ(changed[0][1].toString(), state.files[4]);
    EXPECT_EQ(on_air().calls.count(QStringLiteral("play")), 0);
    on_air().finish_loading(200000);
    EXPECT_EQ(on_air().seeks, std::vector<qint64>{83000});

    for (int index : {-1, 2}) {
        state.current_index = index;
        if (index == 2) QFile::remove(state.files[2]);
        controller->prepare_saved_track();
    }
    EXPECT_EQ(changed.count(), 1);
}

// The rows are the settings' own list, which the page's rows and every save share: a read that
// made it a copy of its own copied a day's rows on each start of a row.
TEST_F(Playlist, PlayingReadsTheRowsWithoutCopyingTheListTheyShare) {
    build(5);
    state.current_index = 1;
    const QStringList shared = state.files;
    controller->prepare_saved_track();
    EXPECT_EQ(controller->current_path(), shared[1]);
    start(2);
    controller->next();
    EXPECT_EQ(controller->current_path(), shared[3]);
    EXPECT_EQ(state.files.constData(), shared.constData());
}

// ---- watchdog

TEST_F(Playlist, AStallIsHealedInStagesAndFinallyRejected) {
    build(2);
    start(0, 300000);
    on_air().advance(60000);
    QStringList healed;
    QObject::connect(controller.get(), &PlaylistController::self_healed,
            [&](const QString& kind, const QString&) { healed << kind; });
    QSignalSpy rejected_spy(controller.get(), &PlaylistController::track_rejected);
    auto tick_for = [&](double seconds) {
        for (double t = 0; t < seconds; t += 5) {
            advance(5);
            controller->_health_tick();
        }
    };
    tick_for(25);
    EXPECT_TRUE(healed.isEmpty());  // grace, then 30 s without progress
    tick_for(5);
    EXPECT_EQ(healed, QStringList{"resume-stalled"});
    tick_for(15);
    EXPECT_EQ(healed.size(), 1);
    tick_for(5);
    EXPECT_EQ(healed.back(), QStringLiteral("reconnect-output"));
    EXPECT_EQ(on_air().reconnects, 1);
    tick_for(30);
    EXPECT_EQ(healed.back(), QStringLiteral("reload-stalled"));
    EXPECT_EQ(on_air().sources_set, 2);
    on_air().finish_loading(300000);
    EXPECT_EQ(on_air().seeks.back(), 60000);  // reloaded at the last position
    on_air().advance(60000);
    tick_for(45);
    EXPECT_EQ(healed.back(), QStringLiteral("skip-stalled"));
    ASSERT_EQ(rejected_spy.count(), 1);
    EXPECT_EQ(rejected_spy[0][1].toString(), QStringLiteral("confirmed-stall"));
    EXPECT_EQ(rejected_spy[0][2].toLongLong(), 240000);
    EXPECT_EQ(state.files.size(), 1);
}

TEST_F(Playlist, ProgressRules) {
    build(1);
    start(0, 300000);
    advance(30);
    struct Case {
        qint64 report;
        qint64 mark;
        bool grace_renewed;
    };
    const std::vector<Case> cases{{0, 0, false},        {150, 0, false},        {300, 300, false},
                                  {10300, 10300, false}, {8800, 10300, false},   {7000, 7000, true},
                                  {7150, 7000, false}};
    for (const auto& c : cases) {
        double grace_before = controller->_health_grace_until;
        on_air().advance(c.report);
        EXPECT_EQ(controller->_last_progress_position, c.mark) << c.report;
        EXPECT_EQ(controller->_health_grace_until != grace_before, c.grace_renewed) << c.report;
        EXPECT_EQ(state.position_ms, c.report);
    }
}

TEST_F(Playlist, PausedTrackIsNeverStalled) {
    build(1);
    start(0, 300000);
    on_air().advance(1000);
    controller->pause();
    QSignalSpy healed(controller.get(), &PlaylistController::self_healed);
    for (int i = 0; i < 40; ++i) {
        advance(5);
        controller->_health_tick();
    }
    EXPECT_EQ(healed.count(), 0);
}

TEST_F(Playlist, AStallInTheLastSecondsMovesOnAfterTenSeconds) {
    build(2);
    start(0, 100000);
    QSignalSpy healed(controller.get(), &PlaylistController::self_healed);
    on_air().advance(98000);  // 2 s before the end, then no more progress and no end
    advance(5);
    controller->_health_tick();
    EXPECT_EQ(state.current_index, 0);
    advance(5);
    controller->_health_tick();
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(healed.count(), 0);
    EXPECT_EQ(state.files.size(), 2);
}

// A deck that plays but whose place has stopped moving (a cut file started past its bytes tells
// no end) holds the air only briefly: the row counts as ended and the next one plays. A deck
// that is paused, still loading or moving on, however slowly, is left alone, and so is one whose
// stillness only one of the two clocks sees: the program's clock set forward, or time passing
// while that clock stands (as a test's clock does).
TEST_F(Playlist, ADeckWhosePlaceStopsMovingEndsItsRow) {
    // `sought`: sent on to a later place at every tick, as the synchronisation sends a row that
    // lags its plan. The steps of the program's clock and of the monotonic one at each tick.
    struct Case {
        const char* what;
        bool pause;
        bool loaded;
        qint64 step_ms;
        bool sought;
        double clock_step_s;
        double steady_step_s;
        int expected_row;
    };
    const Case cases[] = {
        {"frozen", false, true, 0, false, 0.5, 0.5, 1},
        {"frozen and sought on", false, true, 0, true, 0.5, 0.5, 1},
        {"paused", true, true, 0, false, 0.5, 0.5, 0},
        {"still loading", false, false, 0, false, 0.5, 0.5, 0},
        {"moving slowly", false, true, 50, false, 0.5, 0.5, 0},
        {"the program's clock set forward by hours", false, true, 0, false, 3600.0, 0.0, 0},
        {"time passing while the program's clock stands", false, true, 0, false, 0.0, 5.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = PlaylistState{};
        build(2);
        std::int64_t steady = 0;
        controller->steady_ns = [&] { return steady; };
        controller->play_index(0);
        if (c.loaded) on_air().finish_loading(180000);
        if (c.pause) controller->pause();
        qint64 position = 0;
        for (int tick = 0; tick < 8; ++tick) {
            if (c.step_ms > 0) on_air().advance(position += c.step_ms);
            if (c.sought) controller->seek(5000 + 500 * tick);
            controller->_freeze_tick();
            advance(c.clock_step_s);
            steady += std::int64_t(c.steady_step_s * 1e9);
        }
        EXPECT_EQ(state.current_index, c.expected_row);
    }
}

TEST_F(Playlist, ReconnectOfAPausedPlayerNeitherSeeksNorPlays) {
    build(1);
    start(0);
    controller->pause();
    controller->_recovery_stage = 2;
    on_air().calls.clear();
    controller->reconnect_output();
    EXPECT_EQ(on_air().calls, QStringList{"reconnect"});
    EXPECT_EQ(controller->_recovery_stage, 2);
    EXPECT_DOUBLE_EQ(controller->_health_grace_until, clock_seconds(clock) + 20.0);
}

TEST_F(Playlist, PlayerErrorRejectsOnlyAConfirmedDamagedFile) {
    build();
    const QString damaged = touch(QStringLiteral("damaged.wav"));  // no RIFF header
    const QString good = touch(QStringLiteral("good.wav"), true);
    const QString other = touch(QStringLiteral("other.mp3"));
    state.files = QStringList{damaged, good, other};
    QStringList events;
    QObject::connect(controller.get(), &PlaylistController::error_occurred, [&](const QString& m) { events << m; });
    QObject::connect(controller.get(), &PlaylistController::self_healed,
            [&](const QString& kind, const QString&) { events << kind; });
    QObject::connect(controller.get(), &PlaylistController::track_rejected,
            [&](const QString&, const QString& reason, qint64, int) { events << reason; });

    controller->play_index(0);
    on_air().fail(QString());
    EXPECT_EQ(events, (QStringList{"Audio playback error: " + damaged, "skip-error", "decoder-error"}));
    EXPECT_EQ(state.files, (QStringList{good, other}));
    EXPECT_EQ(state.current_index, 0);

    // The independent reader decodes this one: the row is skipped and kept.
    events.clear();
    on_air().fail(QStringLiteral("Internal data stream error."));
    EXPECT_EQ(events, (QStringList{"Internal data stream error.", "skip-error"}));
    EXPECT_EQ(state.files.size(), 2);
    EXPECT_EQ(state.current_index, 1);
}

// A row that ends seconds before its planned end: the air goes on to the next row at once, with
// no crossfade into it, and is ahead of the plan by what the row left of its slot.
TEST_F(Playlist, ARowThatEndsEarlyLeavesTheAirAheadByWhatItLeftOfItsSlot) {
    struct Case {
        const char* what;
        int fade_ms;
        qint64 planned_in;  // the plan's start of the next row, from the end
        bool ahead;
    };
    for (const Case& c : std::vector<Case>{{"two seconds early, a fade of four", 4000, 2000, true},
                                           {"half a second early", 4000, 500, false},
                                           {"two seconds early, no fade", 0, 2000, true}}) {
        SCOPED_TRACE(c.what);
        state = PlaylistState{};
        build(2);
        config.fade_ms = c.fade_ms;
        controller->planned_start_in = [&c](int row) { return row == 1 ? std::optional<qint64>(c.planned_in) : std::nullopt; };
        start(0, 60000);
        on_air().advance(60000);
        on_air().reach_end();
        EXPECT_EQ(state.current_index, 1);
        EXPECT_EQ(controller->ahead_of_plan(), c.ahead);
    }
}

// A separator recurs between the rows of the day. Once it has failed, no row of it starts again
// while its decoding check is on its way, however the air comes to one (the end of the row
// before, the synchronisation sending for it): started, each failed and was rejected anew,
// twenty times in a second and a half. The check then rejects the file once.
TEST_F(Playlist, AFileThatFailedIsNotStartedAgainWhileItsCheckIsOnItsWay) {
    build();
    const QString separator = touch(QStringLiteral("separator.m4a"));  // no audio in it
    QStringList content;
    for (int i = 0; i < 4; ++i) content << touch(QStringLiteral("c%1.mp3").arg(i));
    state.files = QStringList{content[0], separator, content[1], separator, content[2], separator, content[3]};
    for (FakeDeck* deck : decks.decks) deck->probe_later = true;
    int separator_starts = 0;
    int errors = 0;
    QStringList rejections;
    QObject::connect(controller.get(), &PlaylistController::track_changed, [&](int, const QString& path) {
        separator_starts += path == separator;
    });
    QObject::connect(controller.get(), &PlaylistController::error_occurred, [&] { ++errors; });
    QObject::connect(controller.get(), &PlaylistController::track_rejected,
                     [&](const QString& path, const QString& reason) { rejections << QFileInfo(path).fileName() + " " + reason; });
    const auto fails_if_separator = [&] {
        if (on_air().local_file() == separator) on_air().fail();
    };

    start(1);
    fails_if_separator();
    EXPECT_EQ(controller->current_path(), content[1]);
    on_air().finish_loading(180000);
    on_air().reach_end();
    fails_if_separator();
    EXPECT_EQ(controller->current_path(), content[2]) << "the next separator row passed over";
    on_air().finish_loading(180000);
    // Sent for a row of it behind the row on the air: that row plays on.
    on_air().calls.clear();
    controller->play_index(3, 20000);
    fails_if_separator();
    EXPECT_EQ(controller->current_path(), content[2]);
    EXPECT_TRUE(on_air().calls.isEmpty());
    // Sent for a row of it ahead: the air goes on with the row after it.
    controller->play_index(5, 20000);
    fails_if_separator();
    EXPECT_EQ(controller->current_path(), content[3]);
    EXPECT_TRUE(controller->ahead_of_plan());
    EXPECT_EQ(separator_starts, 1);
    EXPECT_EQ(errors, 1);

    for (FakeDeck* deck : decks.decks) deck->answer_probes();
    EXPECT_EQ(rejections, QStringList{"separator.m4a decoder-error"});
    EXPECT_EQ(state.files.count(separator), 2);
    EXPECT_EQ(controller->current_path(), content[3]);
    EXPECT_EQ(separator_starts, 1);
}

// A file that its decoding check decodes failed on the player alone: it is kept, passed over for
// a while, then tried once more; failing again, it is passed over for the rest of the day, and a
// new day tries it afresh.
TEST_F(Playlist, AFileThePlayerAloneFailedOnIsTriedOnceMoreThatDay) {
    build();
    const QString flaky = touch(QStringLiteral("flaky.wav"), true);  // decodes
    state.files.clear();
    for (int i = 0; i < 4; ++i) state.files << flaky << touch(QStringLiteral("c%1.mp3").arg(i));
    int starts = 0;
    QObject::connect(controller.get(), &PlaylistController::track_changed,
                     [&](int, const QString& path) { starts += path == flaky; });
    QSignalSpy rejections(controller.get(), &PlaylistController::track_rejected);
    const auto end_of_row = [&] {
        on_air().finish_loading(180000);
        on_air().reach_end();
        if (on_air().local_file() == flaky) on_air().fail();
    };
    struct Step { const char* what; double wait_s; int starts; int row; };
    const Step steps[] = {
        {"held right after its failure", 60.0, 1, 3},
        {"tried once more after a while", HeldBackFiles::RETRY_AFTER_S, 2, 5},
        {"held for the rest of the day after its second failure", 2 * HeldBackFiles::RETRY_AFTER_S, 2, 7},
    };
    start(0);
    on_air().fail();
    ASSERT_EQ(state.current_index, 1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        advance(step.wait_s);
        end_of_row();
        EXPECT_EQ(starts, step.starts);
        EXPECT_EQ(state.current_index, step.row);
    }
    advance(24 * 3600);
    controller->play_index(0);
    EXPECT_EQ(starts, 3) << "a new day";
    EXPECT_EQ(rejections.count(), 0);
    EXPECT_EQ(state.files.size(), 8);
}

TEST_F(Playlist, LostOutputSkipsNoRowAndResumesTheRowAtItsPlace) {
    build(3);
    start(1);
    on_air().advance(42000);
    QStringList events;
    QObject::connect(controller.get(), &PlaylistController::self_healed,
                     [&](const QString& kind, const QString&) { events << kind; });
    QObject::connect(controller.get(), &PlaylistController::track_rejected, [&] { events << QStringLiteral("rejected"); });
    QObject::connect(controller.get(), &PlaylistController::track_changed, [&] { events << QStringLiteral("changed"); });
    on_air().lose_output();
    EXPECT_EQ(events, QStringList{"output-lost"});
    EXPECT_EQ(controller->snapshot(), (PlaybackSnapshot{1, 42000, true}));
    // While the server does not answer, it is asked at a quick pace for a while and then less
    // and less often, up to a few seconds, and no player is started: it would play in silence.
    std::vector<int> delays;
    on_air().output_answers = false;
    on_air().calls.clear();
    for (int attempt = 0; attempt < OutputRetry::QUICK_TRIES + 4; ++attempt) {
        delays.push_back(controller->outage_timer->interval());
        controller->outage_timer->stop();
        controller->_retry_output();
    }
    EXPECT_TRUE(on_air().calls.isEmpty());
    EXPECT_TRUE(std::is_sorted(delays.begin(), delays.end()));
    EXPECT_GT(delays.back(), delays.front());
    EXPECT_LE(delays.back(), 2000);
    // It answers but refuses the stream once; the next try is made all the same.
    on_air().output_answers = true;
    controller->outage_timer->stop();
    controller->_retry_output();
    EXPECT_EQ(on_air().calls, (QStringList{"source " + state.files[1], "seek 42000", "play"}));
    on_air().lose_output();
    on_air().seeks.clear();
    EXPECT_TRUE(controller->outage_timer->isActive());
    EXPECT_LE(controller->outage_timer->interval(), 2000);
    EXPECT_EQ(events, QStringList{"output-lost"});
    // The server answers: the row goes on from where it was. A server that has just started
    // may take a second or two to sound a new stream: the row is not loaded again meanwhile,
    // which started that wait anew at each restart.
    controller->outage_timer->stop();
    controller->_retry_output();
    EXPECT_GE(controller->outage_timer->interval(), 4000);
    on_air().finish_loading(180000);
    EXPECT_EQ(on_air().seeks, std::vector<qint64>{42000});
    on_air().advance(42300);
    EXPECT_EQ(events, (QStringList{"output-lost", "output-restored"}));
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(state.files.size(), 3);
    EXPECT_FALSE(controller->outage_timer->isActive());
}

// A row paused for an Adhan that loses its output waits at its place and loads nothing while it
// is paused (its player would play in silence), but the server is asked all the same: its output
// is told back as the server answers (not minutes later, as the row plays again), and the row
// plays on at its place once it is resumed. Lost again as it plays, it is told so again.
TEST_F(Playlist, APausedRowThatLosesItsOutputWaitsForTheResumeAtItsPlace) {
    build(3);
    start(1);
    on_air().advance(42000);
    controller->pause();
    QStringList events;
    QObject::connect(controller.get(), &PlaylistController::self_healed,
                     [&](const QString& kind, const QString&) { events << kind; });
    on_air().lose_output();
    EXPECT_EQ(events, QStringList{"output-lost"});
    EXPECT_TRUE(controller->has_media());
    EXPECT_EQ(controller->snapshot(), (PlaybackSnapshot{1, 42000, false}));
    on_air().output_answers = false;
    on_air().calls.clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(controller->outage_timer->isActive());
        controller->outage_timer->stop();
        controller->outage->ask();
    }
    on_air().output_answers = true;
    controller->outage_timer->stop();
    controller->outage->ask();
    EXPECT_EQ(events, (QStringList{"output-lost", "output-restored"}));
    EXPECT_TRUE(on_air().calls.isEmpty());
    EXPECT_FALSE(controller->outage_timer->isActive());
    EXPECT_EQ(controller->snapshot(), (PlaybackSnapshot{1, 42000, false}));

    controller->resume();
    EXPECT_EQ(on_air().local_file(), state.files[1]);
    on_air().lose_output();
    EXPECT_EQ(events, (QStringList{"output-lost", "output-restored", "output-lost"}));
    controller->outage_timer->stop();
    controller->_retry_output();
    on_air().finish_loading(180000);
    EXPECT_EQ(on_air().position(), 42000);
    on_air().advance(42300);
    EXPECT_EQ(events, (QStringList{"output-lost", "output-restored", "output-lost", "output-restored"}));
}

// A row taken up again with less left than its progress needs to tell the output is back ends
// at once: the output is back, and the next row takes the air as after any end, not waiting
// for the server again.
TEST_F(Playlist, ARowTakenUpAgainThatEndsAtOnceHandsTheAirToTheNextRow) {
    build(3);
    start(1);
    on_air().advance(179850);
    QStringList events;
    QObject::connect(controller.get(), &PlaylistController::self_healed,
                     [&](const QString& kind, const QString&) { events << kind; });
    on_air().lose_output();
    controller->outage_timer->stop();
    controller->_retry_output();
    on_air().finish_loading(180000);
    on_air().advance(179950);
    on_air().calls.clear();
    on_air().answer_later = true;
    on_air().reach_end();
    EXPECT_EQ(events, (QStringList{"output-lost", "output-restored"}));
    EXPECT_EQ(state.current_index, 2);
    EXPECT_TRUE(on_air().output_questions.empty());
    EXPECT_EQ(on_air().local_file(), state.files[2]);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
}

// A row started again and again while the output is away (each synchronisation of a rundown
// that takes the air starts its row) asked the server anew each time and dropped the answer of
// the question before: the row waited out the asking.
TEST_F(Playlist, ARowStartedAgainWhileTheServerIsAskedTakesTheFirstAnswer) {
    build(3);
    start(1);
    on_air().advance(42000);
    controller->pause();
    on_air().lose_output();
    on_air().answer_later = true;
    controller->play_index(2);
    controller->play_index(2, 3000);
    ASSERT_EQ(on_air().output_questions.size(), 1u);
    on_air().output_questions.front()(true);
    EXPECT_EQ(on_air().local_file(), state.files[2]);
    EXPECT_EQ(on_air().playback_state(), QMediaPlayer::PlayingState);
    on_air().finish_loading(180000);
    EXPECT_EQ(on_air().position(), 3000);
}

TEST_F(Playlist, EndOfMediaRepeatsOneOrMovesOn) {
    build(3);
    state.repeat_mode = QStringLiteral("one");
    start(1);
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    on_air().reach_end();
    EXPECT_EQ(state.current_index, 1);
    EXPECT_EQ(changed.count(), 1);
    state.repeat_mode = QStringLiteral("off");
    on_air().reach_end();
    EXPECT_EQ(state.current_index, 2);
}

// The rundown plans a gap or a protected window after the row on the air: the next row is
// neither started ahead at the seam nor at the end, and the owner hears how long it waits.
TEST_F(Playlist, ANextRowPlannedLaterWaitsSilentForItsStart) {
    for (const qint64 wait : {qint64(0), qint64(42000)}) {
        SCOPED_TRACE(wait);
        state = PlaylistState{};
        build(3);
        controller->wait_for_row = [wait](int row) { return row == 2 ? wait : 0; };
        QSignalSpy held(controller.get(), &PlaylistController::row_held);
        start(1, 180000);
        on_air().advance(170000);
        controller->_preload_tick();
        standby().finish_loading(180000);
        on_air().advance(179954);
        controller->_preload_tick();
        EXPECT_EQ(standby().due_ns.has_value(), wait == 0);
        if (wait == 0) continue;  // the seam as ever (above)
        on_air().reach_end();
        EXPECT_EQ(state.current_index, 1);
        EXPECT_NE(on_air().playback_state(), QMediaPlayer::PlayingState);
        EXPECT_NE(standby().playback_state(), QMediaPlayer::PlayingState);
        ASSERT_EQ(held.count(), 1);
        EXPECT_EQ(held.at(0).at(0).toInt(), 2);
        EXPECT_EQ(held.at(0).at(1).toLongLong(), wait);
    }
}

// ---- rejection

TEST_F(Playlist, RejectionReportsTheUncoveredTimeAndTriesTheFollowingRows) {
    build(3);
    const QStringList rows = state.files;
    start(1, 300000);
    on_air().advance(120000);
    QStringList order;
    QObject::connect(controller.get(), &PlaylistController::playlist_changed, [&] { order << "changed"; });
    QObject::connect(controller.get(), &PlaylistController::track_rejected,
            [&](const QString& path, const QString& reason, qint64 remaining, int index) {
                EXPECT_EQ(state.current_index, index - 1);
                EXPECT_EQ(state.position_ms, 0);
                order << QStringLiteral("%1 %2 %3 %4").arg(QFileInfo(path).fileName(), reason).arg(remaining).arg(index);
            });
    QObject::connect(controller.get(), &PlaylistController::track_changed,
            [&](int index, const QString&) { order << QStringLiteral("start %1").arg(index); });
    controller->_reject_index(1, QStringLiteral("decoder-error"));
    EXPECT_EQ(order, (QStringList{"changed", "t1.mp3 decoder-error 180000 1", "start 1"}));
    EXPECT_EQ(state.files, (QStringList{rows[0], rows[2]}));

    // Rejection of the last row searches from the new last row; out of range does nothing.
    order.clear();
    controller->_reject_index(1, QStringLiteral("decoder-error"));
    controller->_reject_index(-1, QStringLiteral("decoder-error"));
    controller->_reject_index(5, QStringLiteral("decoder-error"));
    EXPECT_EQ(order.back(), QStringLiteral("start 0"));
    EXPECT_EQ(order.size(), 3);
}

TEST_F(Playlist, RemainingTimeUsesTheStoredDurationWhenThePlayerKnowsNone) {
    build(1);
    state.durations_ms[state.files[0]] = 200000;
    QSignalSpy rejected_spy(controller.get(), &PlaylistController::track_rejected);
    controller->_reject_index(0, QStringLiteral("missing-file"));
    ASSERT_EQ(rejected_spy.count(), 1);
    EXPECT_EQ(rejected_spy[0][2].toLongLong(), 200000);
    EXPECT_TRUE(state.files.isEmpty());
    EXPECT_TRUE(state.durations_ms.empty());
    EXPECT_EQ(state.current_index, -1);
    EXPECT_TRUE(on_air().source().isEmpty());
}

TEST_F(Playlist, AReceiverMayInsertTheReplacementThatPlaysNext) {
    build(3);
    const QString filler = touch(QStringLiteral("filler.mp3"));
    start(1);
    QSignalSpy rejected_spy(controller.get(), &PlaylistController::track_rejected);
    QObject::connect(controller.get(), &PlaylistController::track_rejected,
            [&](const QString&, const QString&, qint64, int index) {
                state.files.insert(index, filler);
                controller->_reject_index(0, QStringLiteral("decoder-error"));  // dropped: one runs
            });
    controller->_reject_index(1, QStringLiteral("confirmed-stall"));
    EXPECT_EQ(rejected_spy.count(), 1);
    EXPECT_EQ(on_air().local_file(), filler);
    EXPECT_EQ(state.current_index, 1);
    EXPECT_FALSE(controller->_rejecting);
}

TEST_F(Playlist, SearchWrapsModuloAndLeavesUnplayableRowsInPlace) {
    build(3);
    QFile::remove(state.files[1]);
    controller->_play_available_from(7);  // rows 1, 2, 0
    EXPECT_EQ(state.current_index, 2);
    for (const auto& file : state.files) QFile::remove(file);
    QSignalSpy changed(controller.get(), &PlaylistController::track_changed);
    controller->_play_available_from(0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(state.files.size(), 3);
}

// The search looks at longer and longer runs of rows at a time: the row it finds is the first
// playable one from the start whichever run it falls in, past rows whose folder has gone and
// refused rows, and round past the end.
TEST_F(Playlist, SearchFindsTheFirstPlayableRowWhicheverRunItFallsIn) {
    build();
    const QString gone_folder = dir.filePath(QStringLiteral("gone"));
    struct Case {
        const char* name;
        int start;
        std::vector<int> playable;
        std::vector<int> refused;
        std::optional<int> found;
    };
    const std::vector<Case> cases{
        {"the start row itself", 5, {5, 6}, {}, 5},
        {"in the second run", 5, {9}, {}, 9},
        {"at the end of the second run", 5, {13}, {}, 13},
        {"the first row of the third run", 5, {14}, {}, 14},
        {"deep in the last run", 0, {97}, {}, 97},
        {"past a refused row in the same run", 10, {20, 21}, {20}, 21},
        {"round past the end", 90, {3}, {}, 3},
        {"the row before the start, last of all", 40, {39}, {}, 39},
        {"every playable row refused", 0, {2, 50}, {2, 50}, std::nullopt},
        {"nothing left", 0, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        state.files.clear();
        for (int row = 0; row < 100; ++row) state.files << gone_folder + QStringLiteral("/g%1.mp3").arg(row);
        for (const int row : c.playable) state.files[row] = touch(QStringLiteral("p%1.mp3").arg(row));
        rejected.clear();
        for (const int row : c.refused) rejected << state.files[row];
        EXPECT_EQ(controller->_available_from(c.start), c.found) << c.name;
    }
}

TEST_F(Playlist, RefusedListComparesResolvedCaseFoldedPaths) {
    build(1);
    const QString path = state.files[0];
    EXPECT_FALSE(controller->_is_rejected(path));
    rejected << QStringLiteral("T0.MP3");  // relative, against the working directory
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(controller->_is_rejected(path));
    QDir::setCurrent(cwd);
    rejected = QStringList{path.toUpper()};
    EXPECT_TRUE(controller->_is_rejected(path));
    EXPECT_FALSE(controller->_is_rejected(path + QStringLiteral(".other")));
}

TEST_F(Playlist, ControllerWithoutRecordsKeepsItsOwn) {
    PlaylistController alone(state, clock, nullptr, nullptr, nullptr, decks.factory());
    EXPECT_EQ(alone.audio_config, AudioConfig{});
    EXPECT_TRUE(alone.rejected_files.isEmpty());
    build();
    EXPECT_EQ(&controller->rejected_files, &rejected);
    EXPECT_EQ(&controller->audio_config, &config);
}

}  // namespace

// The seams measure files by the suffix of their name alone, in any case; a dot in a folder's
// name is no suffix.
TEST(SeamProbeFormats, AreToldByTheSuffixOfTheFileName) {
    struct Case {
        const char* path;
        bool end;
        bool start;
    };
    const Case cases[] = {
        {"/music/a.mp3", true, false},     {"/music/B.AAC", true, false},  {"/music/c.M4a", false, true},
        {"/music/d.wav", false, false},    {"/music.mp3/track", false, false}, {"/music/e.m4a.mp3", true, false},
        {"/music/mp3", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeamProbe::measures(QString::fromUtf8(c.path)), c.end) << c.path;
        EXPECT_EQ(SeamProbe::measures_start(QString::fromUtf8(c.path)), c.start) << c.path;
    }
}
