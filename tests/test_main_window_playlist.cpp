#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/translations.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"
#include "support/scheduling_fixtures.h"
#include "support/widget_images.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QSignalSpy>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::wall;

namespace {

const QTimeZone PLAYLIST_UTC = QTimeZone::utc();

class PlaylistTest : public test_support::WindowTest {
protected:
    // Thursday 19 March 2026, 12:00 on a computer that keeps UTC.
    PlaylistTest() : clock(wall(QDate(2026, 3, 19), 12, 0, PLAYLIST_UTC), PLAYLIST_UTC) {}

    MainWindow& open_english(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        MainWindow& w = open_with(
            [&](AppSettings& s) {
                s.language = "en";
                s.playlist.start_anchor = "now";
                change(s);
            },
            clock);
        return w;
    }
    QString wav(const QString& name) { return test_support::write_audio_fixture(folder.filePath("audio"), name, true); }
    void at(int hour, int minute) { clock.set(wall(QDate(2026, 3, 19), hour, minute, PLAYLIST_UTC)); }
    static QVariant role(MainWindow& w, int row, int role) { return w.playlist_rows->index(row).data(role); }
    static QString text(MainWindow& w, int row) { return role(w, row, Qt::DisplayRole).toString(); }
    static QString tooltip(MainWindow& w, int row) { return role(w, row, Qt::ToolTipRole).toString(); }
    static QStringList states(MainWindow& w) {
        QStringList out;
        for (int row = 0; row < w.playlist_rows->rowCount(); ++row) out << role(w, row, AUDIO_STATE_ROLE).toString();
        return out;
    }
    // Starts a row as the player does once the media has loaded.
    static void play(MainWindow& w, int index) {
        w.playlist_controller->play_index(index);
        static_cast<FakeDeck*>(w.playlist_controller->player)->finish_loading(600000);
        QCoreApplication::processEvents();
    }
    QByteArray stored_bytes() const {
        QFile file(settings_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ManualClock clock;
};

// Three tracks of 65 s, 2 min and unknown length, with the rundown planning none of them.
void three_tracks(PlaylistState& playlist) {
    playlist.files = {"/music/a.mp3", "/music/b.mp3", "/music/c.mp3"};
    playlist.durations_ms = {{"/music/a.mp3", 65000}, {"/music/b.mp3", 120000}};
}

// ---- Rows ----------------------------------------------------------------------------------

TEST_F(PlaylistTest, RowsMarkTheCurrentAndTheNextTrackByThePolicy) {
    MainWindow& w = open_english();
    struct Case {
        const char* name;
        int current;
        bool shuffle;
        const char* repeat;
        QStringList states;
    };
    const Case cases[]{
        {"first current", 0, false, "off", {"current", "next", ""}},
        {"last current, repeat all", 2, false, "all", {"next", "", "current"}},
        {"last current, repeat one", 2, false, "one", {"", "", "current"}},
        {"shuffle", 0, true, "all", {"current", "", ""}},
        {"none current", -1, false, "all", {"", "", ""}},
        {"index beyond the list", 7, false, "all", {"", "", ""}},
    };
    for (const Case& c : cases) {
        three_tracks(w.settings.playlist);
        w.settings.playlist.current_index = c.current;
        w.settings.playlist.shuffle = c.shuffle;
        w.settings.playlist.repeat_mode = c.repeat;
        w._refresh_playlist();
        EXPECT_EQ(states(w), c.states) << c.name;
        EXPECT_TRUE(w.playlist_list->selectionModel()->selectedIndexes().isEmpty()) << c.name;
    }

    // The current row's text, progress and tooltip; the row without a length ends the chain of
    // air times.
    three_tracks(w.settings.playlist);
    w.settings.playlist.current_index = 1;
    w.settings.playlist.position_ms = 30000;
    w.settings.playlist.repeat_mode = "all";
    w.settings.playlist.shuffle = false;
    w._refresh_playlist();
    EXPECT_EQ(text(w, 0), "01   a.mp3      ⏱ 01:05      ");
    EXPECT_EQ(text(w, 1), "02   b.mp3      ⏱ 02:00      ▶ playing now");
    EXPECT_EQ(text(w, 2), "03   c.mp3      ⏱ 00:00      ⏭ next");
    EXPECT_EQ(role(w, 1, Qt::UserRole).toString(), "/music/b.mp3");
    EXPECT_DOUBLE_EQ(role(w, 1, AUDIO_PROGRESS_ROLE).toDouble(), 0.25);
    EXPECT_EQ(role(w, 1, AUDIO_AIRTIME_ROLE).toString(), "11:59:30  →  12:01:30");
    EXPECT_EQ(role(w, 0, AUDIO_AIRTIME_ROLE).toString(), "11:58:25  →  11:59:30");
    EXPECT_EQ(role(w, 2, AUDIO_AIRTIME_ROLE).toString(), "--:--:--  →  --:--:--");
    EXPECT_EQ(tooltip(w, 1),
              "Broadcast start: 2026-03-19 11:59:30\nBroadcast end: 2026-03-19 12:01:30\n/music/b.mp3");
    EXPECT_EQ(tooltip(w, 2), "/music/c.mp3");
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(role(w, row, AUDIO_EXPECTED_ROLE).toBool()) << row;

    // Arabic labels only for Arabic; the marker words follow the language.
    w.settings.language = "ar";
    w._refresh_playlist();
    EXPECT_TRUE(tooltip(w, 1).startsWith("بدء البث: 2026-03-19 11:59:30\nانتهاء البث: "));
    EXPECT_TRUE(text(w, 1).endsWith(tr("ar", "playing_now_marker")));

    // Numbers have at least two digits.
    w.settings.playlist.files.clear();
    for (int i = 0; i < 100; ++i) w.settings.playlist.files << QString("/music/%1.mp3").arg(i);
    w._refresh_playlist();
    EXPECT_TRUE(text(w, 8).startsWith("09   "));
    EXPECT_TRUE(text(w, 99).startsWith("100   "));
}

// Everything a row shows, as the rows stand.
std::vector<std::string> shown_rows(MainWindow& w) {
    std::vector<std::string> out;
    for (int row = 0; row < w.playlist_rows->rowCount(); ++row) {
        const QModelIndex item = w.playlist_rows->index(row);
        out.push_back((item.data().toString() + '|' + item.data(AUDIO_STATE_ROLE).toString() + '|' +
                       item.data(AUDIO_PROGRESS_ROLE).toString() + '|' + item.data(AUDIO_EXPECTED_ROLE).toString() +
                       '|' + item.data(AUDIO_AIRTIME_ROLE).toString() + '|' + item.data(Qt::ToolTipRole).toString())
                          .toStdString());
    }
    return out;
}

// A change of row rewrites the rows in place, and after the next second's pass they show what a
// rebuild would.
TEST_F(PlaylistTest, AChangeOfRowMovesTheMarksInPlaceAsARebuildWouldShowThem) {
    QStringList files;
    for (const char* name : {"r0.wav", "r1.wav", "r2.wav", "r3.wav"}) files << wav(name);
    MainWindow& w = open_english([&](AppSettings& s) {
        s.playlist.files = files;
        for (const QString& path : files) s.playlist.durations_ms[path] = 60000;
        s.playlist.repeat_mode = "all";
    });
    struct Case {
        const char* name;
        int from;
        int to;
        bool shuffle;
    };
    const Case cases[]{
        {"on to the next row", 0, 1, false},
        {"a jump back", 2, 0, false},
        {"from the last row round to the first", 3, 0, false},
        {"shuffle", 1, 3, true},
    };
    for (const Case& c : cases) {
        w.settings.playlist.shuffle = c.shuffle;
        play(w, c.from);
        emit w.playlist_controller->playback_changed(false);
        QSignalSpy rebuilt(w.playlist_rows, &QAbstractItemModel::modelReset);
        clock.advance_us(7'000'000);
        // No position report yet: the row's text then shows its time, which no rebuild does.
        w.playlist_controller->play_index(c.to);
        w._update_playlist_airtimes(local_now(clock));
        const std::vector<std::string> moved = shown_rows(w);
        EXPECT_EQ(rebuilt.count(), 0) << c.name;
        w._refresh_playlist();
        EXPECT_EQ(moved, shown_rows(w)) << c.name;
    }
}

// Each second's pass writes the rows in view; a row that comes into view shows the air time of
// now at once, and a tooltip that a change of row left behind what a rebuild would show.
TEST_F(PlaylistTest, ARowComingIntoViewShowsItsAirTimeAndTooltipAsARebuildWould) {
    QStringList files;
    MainWindow& w = open_english([&](AppSettings& s) {
        for (int i = 0; i < 2000; ++i) {
            files << QString("/music/%1.mp3").arg(i);
            s.playlist.durations_ms[files.back()] = 60000 + i;
        }
        s.playlist.files = files;
        s.playlist.current_index = 0;
    });
    w.show();
    w._show_page(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto [first, end] = w._playlist_rows_in_view();
    ASSERT_EQ(first, 0);
    ASSERT_GT(end, 1);
    ASSERT_LT(end, 1000);

    // Paused on the first row: the plan moves on with the clock.
    clock.advance_us(95'000'000);
    w._update_playlist_airtimes(local_now(clock));
    const QStringList now = [&] {
        QStringList out;
        for (const AirtimeWindow& airtime : playlist_airtime_windows(files, w.settings.playlist.durations_ms, {}, 0, 0,
                                                                     local_now(clock)))
            out << format_airtime(airtime);
        return out;
    }();
    for (int row = first; row < end; ++row) EXPECT_EQ(role(w, row, AUDIO_AIRTIME_ROLE).toString(), now[row]) << row;

    w.settings.playlist.current_index = 1;
    w._move_playlist_marks();
    w.settings.playlist.current_index = 0;
    w._move_playlist_marks();
    w.playlist_list->scrollToBottom();
    EXPECT_EQ(role(w, 1999, AUDIO_AIRTIME_ROLE).toString(), now[1999]);
    const QString shown = tooltip(w, 1999);
    w._refresh_playlist();
    EXPECT_EQ(tooltip(w, 1999), shown);
    EXPECT_TRUE(shown.startsWith("Broadcast start: 2026-03-20 21:53:52\n")) << shown.toStdString();
}

// The current row stands in the middle of the list: centred at once while the page is on screen,
// and behind another page as the page comes back, on the row current by then.
TEST_F(PlaylistTest, TheCurrentRowStandsInTheMiddleOfTheList) {
    MainWindow& w = open_english([](AppSettings& s) {
        for (int i = 0; i < 2000; ++i) s.playlist.files << QString("/music/%1.mp3").arg(i);
        s.playlist.current_index = 700;
    });
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto show_current = [&w](int row, bool rebuild) {
        w.settings.playlist.current_index = row;
        if (rebuild) {
            w._refresh_playlist();
        } else {
            w._move_playlist_marks();
        }
    };
    struct Case {
        const char* what;
        int page_meanwhile;
        std::vector<std::pair<int, bool>> rows;  // each row made current, and whether the rows are rebuilt
    };
    const Case cases[] = {
        {"rebuilt on screen", 1, {{700, true}}},
        {"moved on, on screen", 1, {{1200, false}}},
        {"rebuilt behind another page", 0, {{1500, true}}},
        {"moved on twice behind another page", 0, {{100, false}, {1900, false}}},
        {"rebuilt, then moved on behind another page", 0, {{400, true}, {1300, false}}},
    };
    for (const Case& c : cases) {
        w._show_page(c.page_meanwhile);
        for (const auto& [row, rebuild] : c.rows) show_current(row, rebuild);
        w._show_page(1);
        QCoreApplication::processEvents();
        const int current = c.rows.back().first;
        const QRect shown = w.playlist_list->visualRect(w.playlist_rows->index(current));
        const int middle = w.playlist_list->viewport()->rect().center().y();
        EXPECT_LE(std::abs(shown.center().y() - middle), shown.height()) << c.what;
    }
}

// Each second's pass repaints rows only while the page is on screen; behind another page the rows
// still follow the clock, and show the air time of the moment once the page comes back.
TEST_F(PlaylistTest, TheSecondsPassRepaintsRowsOnlyWhileThePageIsShown) {
    QStringList files;
    MainWindow& w = open_english([&](AppSettings& s) {
        for (int i = 0; i < 300; ++i) {
            files << QString("/music/%1.mp3").arg(i);
            s.playlist.durations_ms[files.back()] = 60000;
        }
        s.playlist.files = files;
        s.playlist.current_index = 0;
    });
    w.show();
    w._show_page(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QSignalSpy repainted(w.playlist_rows, &QAbstractItemModel::dataChanged);
    struct Step {
        int page;
        bool repaints;
    };
    for (const Step& step : {Step{0, false}, Step{1, true}, Step{0, false}}) {
        w._show_page(step.page);
        repainted.clear();
        // Paused on the first row: every air time moves on with the clock.
        clock.advance_us(5'000'000);
        w._update_playlist_airtimes(local_now(clock));
        EXPECT_EQ(!repainted.isEmpty(), step.repaints) << "page " << step.page;
        const std::vector<AirtimeWindow> now =
            playlist_airtime_windows(files, w.settings.playlist.durations_ms, {}, 0, 0, local_now(clock));
        for (const int row : {0, 1, 299})
            EXPECT_EQ(role(w, row, AUDIO_AIRTIME_ROLE).toString(), format_airtime(now[std::size_t(row)]))
                << "page " << step.page << " row " << row;
    }
}

// ---- Editing through the controls ----------------------------------------------------------

TEST_F(PlaylistTest, EditingThroughTheControlsGoesThroughThePlayerAndIsStored) {
    const QString first = wav("first.wav");
    const QString text_file = folder.filePath("audio/notes.txt");
    QFile(text_file).open(QIODevice::WriteOnly);
    const QString link = folder.filePath("audio/link.wav");
    QFile::link(first, link);
    const QString album = folder.filePath("album");
    const QString a = test_support::write_audio_fixture(album, "a.wav", true);
    const QString c = test_support::write_audio_fixture(album, "C.wav", true);
    const QString b = test_support::write_audio_fixture(album + "/sub", "b.wav", true);
    MainWindow& w = open_english();
    test_support::ScriptedDialogs& dialogs = script_dialogs();

    // The same file twice (once through a link), a text file and a missing one: one row.
    dialogs.files.push_back({first, link, text_file, folder.filePath("audio/gone.wav")});
    w.add_audio_button->click();
    EXPECT_EQ(w.settings.playlist.files, QStringList({first}));
    EXPECT_EQ(w.playlist_rows->rowCount(), 1);

    // A folder with a sub-folder, in case-insensitive path order after what is listed.
    dialogs.folders.push_back(album);
    w.add_folder_button->click();
    EXPECT_EQ(w.settings.playlist.files, QStringList({first, a, c, b}));
    EXPECT_EQ(stored_settings().playlist.files, w.settings.playlist.files);

    // A cancelled folder dialog changes and writes nothing.
    const QByteArray before = stored_bytes();
    w.add_folder_button->click();
    EXPECT_EQ(stored_bytes(), before);

    // Double click plays the row.
    emit w.playlist_list->doubleClicked(w.playlist_rows->index(3));
    EXPECT_EQ(w.settings.playlist.current_index, 3);
    EXPECT_EQ(states(w), QStringList({"next", "", "", "current"}));

    // Dragging the playing track to the top keeps it current, with its new number.
    ASSERT_TRUE(w.playlist_list->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    EXPECT_EQ(w.settings.playlist.files, QStringList({b, first, a, c}));
    EXPECT_EQ(w.settings.playlist.current_index, 0);
    EXPECT_TRUE(text(w, 0).startsWith("01   b.wav"));
    EXPECT_EQ(states(w), QStringList({"current", "next", "", ""}));
    EXPECT_EQ(stored_settings().playlist.files, w.settings.playlist.files);

    // Rows 3 and 1, selected in that order, go once each.
    w.playlist_list->selectionModel()->select(w.playlist_rows->index(3), QItemSelectionModel::Select);
    w.playlist_list->selectionModel()->select(w.playlist_rows->index(1), QItemSelectionModel::Select);
    w.remove_track_button->click();
    EXPECT_EQ(w.settings.playlist.files, QStringList({b, a}));
    EXPECT_EQ(w.playlist_rows->rowCount(), 2);
    EXPECT_EQ(stored_settings().playlist.files, w.settings.playlist.files);

    w.clear_playlist_button->click();
    EXPECT_EQ(w.playlist_rows->rowCount(), 0);
    EXPECT_TRUE(stored_settings().playlist.files.isEmpty());
}

// A drag moves a run of rows up or down the list, and the files follow in the order shown.
TEST_F(PlaylistTest, DraggedRowsReorderTheFilesUpAndDown) {
    MainWindow& w = open_english();
    struct Case {
        const char* name;
        int from, count, to;
        QStringList order;
    };
    const Case cases[]{
        {"one row up", 3, 1, 1, {"a", "d", "b", "c", "e"}},
        {"one row down", 1, 1, 4, {"a", "c", "d", "b", "e"}},
        {"two rows to the end", 0, 2, 5, {"c", "d", "e", "a", "b"}},
        {"two rows to the top", 3, 2, 0, {"d", "e", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        w.settings.playlist.files = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3", "/m/e.mp3"};
        w._refresh_playlist();
        ASSERT_TRUE(w.playlist_rows->moveRows(QModelIndex(), c.from, c.count, QModelIndex(), c.to)) << c.name;
        QStringList names;
        for (const QString& path : w.settings.playlist.files) names << QFileInfo(path).completeBaseName();
        EXPECT_EQ(names, c.order) << c.name;
        EXPECT_EQ(text(w, 0).mid(5, 5), c.order[0] + ".mp3") << c.name;
    }
    // A move onto itself or past the end is refused.
    EXPECT_FALSE(w.playlist_rows->moveRows(QModelIndex(), 1, 2, QModelIndex(), 2));
    EXPECT_FALSE(w.playlist_rows->moveRows(QModelIndex(), 4, 2, QModelIndex(), 0));
}

// Files that leave the list before its rows are built again leave rows that show nothing; the
// next change of marks or a player report builds the rows for the files that are left.
TEST_F(PlaylistTest, RowsWhoseFilesVanishShowNothingUntilTheyAreBuiltAgain) {
    MainWindow& w = open_english([](AppSettings& s) {
        three_tracks(s.playlist);
        s.playlist.current_index = 2;
    });
    w.settings.playlist.files.removeLast();
    w.settings.playlist.files.removeLast();
    for (int row = 0; row < 3; ++row) {
        for (const int r : {int(Qt::DisplayRole), int(Qt::ToolTipRole), AUDIO_AIRTIME_ROLE})
            EXPECT_EQ(role(w, row, r).isValid(), row == 0) << row << " " << r;
    }
    emit w.playlist_controller->position_changed(1000, 2000);
    w._update_playlist_airtimes(local_now(clock));
    w.settings.playlist.current_index = 0;
    w._move_playlist_marks();
    EXPECT_EQ(w.playlist_rows->rowCount(), 1);
    EXPECT_TRUE(text(w, 0).startsWith("01   a.mp3      ⏱ 01:05")) << text(w, 0).toStdString();
}

TEST_F(PlaylistTest, PolicyControlsStoreTheirValuesAndAFailedSaveIsReported) {
    MainWindow& w = open_english();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    w.shuffle_check->click();
    EXPECT_TRUE(stored_settings().playlist.shuffle);
    w.repeat_combo->setCurrentIndex(w.repeat_combo->findData("one"));
    EXPECT_EQ(stored_settings().playlist.repeat_mode, "one");
    // A combo without a current item writes nothing.
    w.repeat_combo->setCurrentIndex(-1);
    EXPECT_EQ(w.settings.playlist.repeat_mode, "one");
    w.start_anchor_combo->setCurrentIndex(w.start_anchor_combo->findData("asr"));
    EXPECT_EQ(stored_settings().playlist.start_anchor, "asr");
    EXPECT_TRUE(dialogs.warnings.isEmpty());

    // A store that cannot write: the change stays in memory and the failure is shown.
    QFile blocker(folder.filePath("not_a_folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    w.store = std::make_unique<SettingsStore>(folder.filePath("not_a_folder/settings.json"));
    w.shuffle_check->click();
    EXPECT_FALSE(w.settings.playlist.shuffle);
    settle_saves();
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_FALSE(dialogs.warnings[0].isEmpty());
}

// ---- Air times, the expected track and the drift -------------------------------------------

// Three planned items of ten minutes from 12:00, then nothing planned from 12:30 to 12:40
// and a last item from 12:40.
RundownManifest planned(const QStringList& paths) {
    RundownManifest manifest;
    manifest.status = "ready";
    manifest.day = "2026-03-19";
    manifest.starts_at = "2026-03-19T12:00:00+00:00";
    manifest.ends_at = "2026-03-20T12:00:00+00:00";
    const QStringList starts{"12:00", "12:10", "12:20", "12:40"};
    for (int i = 0; i < paths.size(); ++i) {
        RundownItem item;
        item.path = paths[i];
        item.kind = "content";
        item.planned_start = QString("2026-03-19T%1:00+00:00").arg(starts[i]);
        item.duration_ms = 600000;
        manifest.items.push_back(item);
    }
    return manifest;
}

// Four rows of ten minutes each, with the plan above on air.
class PlannedPlaylistTest : public PlaylistTest {
protected:
    MainWindow& open_planned(bool auto_sync) {
        for (const char* name : {"p0.wav", "p1.wav", "p2.wav", "p3.wav"}) paths << wav(name);
        return open_english([&](AppSettings& s) {
            s.playlist.files = paths;
            for (const QString& path : paths) s.playlist.durations_ms[path] = 600000;
            s.daily_broadcast.active_manifest = planned(paths);
            s.daily_broadcast.auto_sync = auto_sync;
        });
    }

    QStringList paths;
};

TEST_F(PlannedPlaylistTest, AirTimesAndTheExpectedTrackFollowTheRundownOnTheClock) {
    MainWindow& w = open_planned(false);
    at(12, 5);
    w._update_clock();
    EXPECT_EQ(w._expected_playlist_index, 0);
    EXPECT_EQ(w.expected_track_status->text(), "🔴 Expected now: p0.wav — at 05:00");
    EXPECT_TRUE(role(w, 0, AUDIO_EXPECTED_ROLE).toBool());
    EXPECT_EQ(role(w, 3, AUDIO_AIRTIME_ROLE).toString(), "12:40:00  →  12:50:00");

    // The marker moves with the plan; an unchanged plan does not rebuild the rows.
    at(12, 15);
    w._update_clock();
    EXPECT_EQ(w._expected_playlist_index, 1);
    EXPECT_FALSE(role(w, 0, AUDIO_EXPECTED_ROLE).toBool());
    EXPECT_TRUE(role(w, 1, AUDIO_EXPECTED_ROLE).toBool());
    QSignalSpy rebuilt(w.playlist_rows, &QAbstractItemModel::modelReset);
    clock.advance_us(1'000'000);
    w._update_clock();
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(w.expected_track_status->text(), "🔴 Expected now: p1.wav — at 05:01");
    // Nor does a new expected row: its mark moves in place.
    at(12, 25);
    w._update_clock();
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_FALSE(role(w, 1, AUDIO_EXPECTED_ROLE).toBool());
    EXPECT_TRUE(role(w, 2, AUDIO_EXPECTED_ROLE).toBool());

    // Automatic synchronisation off: the gap in the plan says what follows it and pauses nothing.
    play(w, 1);
    at(12, 35);
    w._update_clock();
    EXPECT_EQ(w._expected_playlist_index, -1);
    EXPECT_EQ(w.expected_track_status->text(),
              QString::fromUtf8("⏸ Planned silence until \u206612:40:00\u2069 (\u206600:05:00\u2069), then p3.wav"));
    EXPECT_EQ(w.playlist_controller->player->playback_state(), QMediaPlayer::PlayingState);
}

TEST_F(PlannedPlaylistTest, DriftFromTheRundownAsksForASynchronisation) {
    MainWindow& w = open_planned(true);
    ASSERT_TRUE(w._startup_complete);
    const auto syncs = [&] {
        int count = 0;
        for (const Json& record : journal()) count += record["event"] == "rundown-sync";
        return count;
    };
    // Playing the expected track: nothing to do, however far the position.
    at(12, 15);
    play(w, 1);
    int before = syncs();
    ASSERT_EQ(w.playlist_controller->player->playback_state(), QMediaPlayer::PlayingState);
    w._update_expected_marker();
    EXPECT_EQ(syncs(), before);

    // A crossfade stands on the next row while the previous one still sounds: left alone;
    // once the tail has ended, the wrong track is synced.
    w.settings.playlist.current_index = 2;
    w.playlist_controller->_tail_until = 1e12;
    w._update_expected_marker();
    EXPECT_EQ(syncs(), before);
    w.playlist_controller->_tail_until = 0.0;
    w._update_expected_marker();
    EXPECT_EQ(syncs(), before + 1);
    EXPECT_EQ(w.settings.playlist.current_index, 1);
    static_cast<FakeDeck*>(w.playlist_controller->player)->finish_loading(600000);

    // Paused by hand on the expected track: resumed.
    w.playlist_controller->pause();
    before = syncs();
    w._update_expected_marker();
    EXPECT_EQ(syncs(), before + 1);
    EXPECT_EQ(w.playlist_controller->player->playback_state(), QMediaPlayer::PlayingState);

    // Nothing planned in a ready rundown: paused on every call.
    at(12, 35);
    w._update_expected_marker();
    EXPECT_NE(w.playlist_controller->player->playback_state(), QMediaPlayer::PlayingState);
    w.playlist_controller->toggle_play_pause();
    w._update_expected_marker();
    EXPECT_NE(w.playlist_controller->player->playback_state(), QMediaPlayer::PlayingState);
}

// The player crosses each seam a little before or after its rundown: left alone there, it was
// sent back into the last moments of the row it had just left, or on past the end of the one
// it was finishing. Ahead of the plan, it stays ahead while the planned row ends (synced once
// its drift had added up to a few seconds, it played the row it had left again at its end).
// Further off, it has drifted, and is synced.
TEST_F(PlannedPlaylistTest, ASeamCrossedALittleEarlyOrLateIsNoDrift) {
    MainWindow& w = open_planned(true);
    const auto syncs = [&] {
        int count = 0;
        for (const Json& record : journal()) count += record["event"] == "rundown-sync";
        return count;
    };
    const DateTime noon = wall(QDate(2026, 3, 19), 12, 0, PLAYLIST_UTC);
    struct Case {
        const char* situation;
        int row;
        qint64 row_position_ms;  // of its ten minutes
        qint64 plan_ms;          // the clock, from 12:00
        bool synced;
    };
    for (const Case& c : std::vector<Case>{{"on the next row a second early", 1, 200, 599000, false},
                                           {"on the next row ten seconds early", 1, 200, 590000, true},
                                           {"on the next row, far into it as the planned row ends", 1, 20000, 599000, false},
                                           {"on the next row after a drift of seconds, the planned row at its end", 1, 2500, 599930, false},
                                           {"on the former row, its last second playing", 0, 599200, 601000, false},
                                           {"on the former row ten seconds late", 0, 599200, 610000, true}}) {
        SCOPED_TRACE(c.situation);
        // In step with the plan, then the plan moves on while the player does not.
        clock.set(noon.add_us((c.row * 600000 + c.row_position_ms) * 1000));
        play(w, c.row);
        static_cast<FakeDeck*>(w.playlist_controller->player)->advance(c.row_position_ms);
        const int before = syncs();
        clock.set(noon.add_us(c.plan_ms * 1000));
        w._update_expected_marker();
        EXPECT_EQ(syncs() > before, c.synced);
    }
}

// ---- The two decks -------------------------------------------------------------------------

TEST_F(PlaylistTest, ThePersistentDeckAndTheCurrentRowFollowThePlayer) {
    const QString track = wav("dawn.wav");
    MainWindow& w = open_english([&](AppSettings& s) {
        s.playlist.files = {track, wav("noon.wav")};
        s.playlist.durations_ms = {{track, 200000}};
    });
    w.playlist_controller->play_index(0);
    EXPECT_EQ(w.now_track->toolTip(), track);
    emit w.playlist_controller->position_changed(65000, 200000);
    EXPECT_EQ(w.current_time->text(), "−02:15");
    EXPECT_EQ(w.total_time->text(), "03:20");
    EXPECT_EQ(w.seek_slider->maximum(), 200000);
    EXPECT_EQ(text(w, 0), "01   dawn.wav      ⏱ 01:05 / 03:20      ▶ playing now");
    EXPECT_DOUBLE_EQ(role(w, 0, AUDIO_PROGRESS_ROLE).toDouble(), 0.325);

    emit w.playlist_controller->playback_changed(false);
    EXPECT_EQ(w.play_button->text(), "▶");
    EXPECT_EQ(role(w, 0, AUDIO_STATE_ROLE).toString(), "paused");

    // Exactly five seconds of play keep an error streak; more end it.
    w._consecutive_audio_errors = 2;
    emit w.playlist_controller->position_changed(5000, 200000);
    EXPECT_EQ(w._consecutive_audio_errors, 2);
    emit w.playlist_controller->position_changed(5001, 200000);
    EXPECT_EQ(w._consecutive_audio_errors, 0);

    // Duration not known yet.
    emit w.playlist_controller->position_changed(0, 0);
    EXPECT_EQ(w.current_time->text(), "−00:00");
    EXPECT_EQ(w.seek_slider->maximum(), 0);
    EXPECT_DOUBLE_EQ(role(w, 0, AUDIO_PROGRESS_ROLE).toDouble(), 0.0);
}

// Twenty reports a second move the current row's progress by a fraction of a pixel: the row
// repaints as its time changes, once a second, and keeps each report's progress meanwhile.
TEST_F(PlaylistTest, TheCurrentRowRepaintsAsItsTimeChangesNotAtEveryReport) {
    const QString track = wav("dawn.wav");
    MainWindow& w = open_english([&](AppSettings& s) {
        s.playlist.files = {track, wav("noon.wav")};
        s.playlist.durations_ms = {{track, 200000}};
    });
    w.show();
    w._show_page(1);
    w.playlist_controller->play_index(0);
    emit w.playlist_controller->position_changed(65000, 200000);
    QWidget& rows = *w.playlist_list->viewport();
    EXPECT_EQ(test_support::paints_during(rows, [&] {
                  for (qint64 position = 65050; position < 66000; position += 50)
                      emit w.playlist_controller->position_changed(position, 200000);
              }),
              0);
    EXPECT_DOUBLE_EQ(role(w, 0, AUDIO_PROGRESS_ROLE).toDouble(), 65950.0 / 200000.0);
    EXPECT_EQ(test_support::paints_during(rows, [&] { emit w.playlist_controller->position_changed(66000, 200000); }), 1);
    EXPECT_EQ(text(w, 0), "01   dawn.wav      ⏱ 01:06 / 03:20      ▶ playing now");
    // A length learnt later shows within the same second of play.
    emit w.playlist_controller->position_changed(66010, 201000);
    EXPECT_EQ(text(w, 0), "01   dawn.wav      ⏱ 01:06 / 03:21      ▶ playing now");
}

// A switch of language words the rows anew where they stand: the marks, the playing row's
// report and the tooltips read in the new language, as a rebuild would show them, while the
// rows, their selection and the scroll position stay.
TEST_F(PlaylistTest, ALanguageSwitchWordsTheRowsAnewInPlace) {
    const QString dawn = wav("dawn.wav");
    MainWindow& w = open_english([&](AppSettings& s) {
        s.playlist.files = {dawn, wav("noon.wav")};
        for (int i = 0; i < 300; ++i) s.playlist.files << QString("/music/%1.mp3").arg(i);
        for (const QString& path : s.playlist.files) s.playlist.durations_ms[path] = 600000;
        s.playlist.repeat_mode = "all";
    });
    w.show();
    w._show_page(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    play(w, 0);
    emit w.playlist_controller->position_changed(65000, 600000);
    w.playlist_list->selectionModel()->select(w.playlist_rows->index(120), QItemSelectionModel::Select);
    w.playlist_list->scrollTo(w.playlist_rows->index(200), QAbstractItemView::PositionAtTop);
    const int scrolled = w.playlist_list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QSignalSpy rebuilt(w.playlist_rows, &QAbstractItemModel::modelReset);
    // French has no words of its own for the marks nor the tooltips: the English ones.
    for (const char* code : {"ar", "fr", "en"}) {
        w.language_combo->setCurrentIndex(w.language_combo->findData(code));
        QCoreApplication::processEvents();
        EXPECT_EQ(rebuilt.count(), 0) << code;
        EXPECT_EQ(w.playlist_list->verticalScrollBar()->value(), scrolled) << code;
        const QModelIndexList selected = w.playlist_list->selectionModel()->selectedIndexes();
        ASSERT_EQ(selected.size(), 1) << code;
        EXPECT_EQ(selected.front().row(), 120) << code;
        EXPECT_EQ(text(w, 0), "01   dawn.wav      ⏱ 01:05 / 10:00      ▶ " + tr(code, "playing_now_marker")) << code;
        EXPECT_EQ(text(w, 1), "02   noon.wav      ⏱ 10:00      ⏭ " + tr(code, "next_track_marker")) << code;
        const QString start = QString(code) == "ar" ? "بدء البث: " : "Broadcast start: ";
        EXPECT_TRUE(tooltip(w, 250).startsWith(start)) << code;
        // Past the playing row's report, which a rebuild forgets, the rows show what it would.
        std::vector<std::string> in_place = shown_rows(w);
        w._refresh_playlist();
        std::vector<std::string> built = shown_rows(w);
        in_place.erase(in_place.begin());
        built.erase(built.begin());
        EXPECT_EQ(in_place, built) << code;
        emit w.playlist_controller->position_changed(65000, 600000);
        w.playlist_list->selectionModel()->select(w.playlist_rows->index(120), QItemSelectionModel::ClearAndSelect);
        w.playlist_list->verticalScrollBar()->setValue(scrolled);
        rebuilt.clear();
    }
    w.close();
}

TEST_F(PlaylistTest, TheEventDeckMarksTheVisibleRowsOfThePlayingClip) {
    const QString morning = folder.filePath("morning");
    const QString clip = test_support::write_audio_fixture(morning, "dhikr.wav", true);
    test_support::write_audio_fixture(morning, "other.wav", true);
    MainWindow& w = open_english([&](AppSettings& s) { s.daily_broadcast.morning_folder = morning; });
    w.resize(1280, 800);
    w.show();
    w._show_page(3);
    ASSERT_EQ(w.morning_folder_contents->count(), 2);
    ASSERT_TRUE(w.morning_folder_contents->isVisible());

    emit w.morning_folder_contents->itemDoubleClicked(w.morning_folder_contents->item(0));
    EXPECT_EQ(w._scheduled_role, "preview");
    EXPECT_EQ(w.scheduled_coordinator->current_path(), clip);
    emit w.scheduled_coordinator->position_changed(1000, 4000);
    EXPECT_EQ(w.scheduled_current_time->text(), "−00:03");
    QListWidgetItem* row = w.morning_folder_contents->item(0);
    EXPECT_EQ(row->data(AUDIO_STATE_ROLE).toString(), "current");
    EXPECT_DOUBLE_EQ(row->data(AUDIO_PROGRESS_ROLE).toDouble(), 0.25);
    EXPECT_TRUE(w.morning_folder_contents->item(1)->data(AUDIO_STATE_ROLE).isNull());

    // A second preview while one plays is refused with the busy text.
    emit w.morning_folder_contents->itemDoubleClicked(w.morning_folder_contents->item(1));
    EXPECT_EQ(w.scheduled_coordinator->current_path(), clip);

    // The list rebuilt under the cache (a language switch): the next report finds the rows again.
    w.language_combo->setCurrentIndex(w.language_combo->findData("ar"));
    emit w.scheduled_coordinator->position_changed(2000, 4000);
    emit w.scheduled_coordinator->position_changed(3000, 4000);
    EXPECT_DOUBLE_EQ(w.morning_folder_contents->item(0)->data(AUDIO_PROGRESS_ROLE).toDouble(), 0.75);

    // Another page: the list on the page left behind is not searched.
    w._show_page(1);
    emit w.scheduled_coordinator->position_changed(4000, 4000);
    EXPECT_DOUBLE_EQ(w.morning_folder_contents->item(0)->data(AUDIO_PROGRESS_ROLE).toDouble(), 0.75);
    w.close();
}

}  // namespace
