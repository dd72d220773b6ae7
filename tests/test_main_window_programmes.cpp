/*
 * Drives the main window through its real widgets and a settings file on disk, covering the day's
 * timeline, the list of scheduled programmes and the editor that adds them. The timeline tests
 * open the window on one fixed day, write the prayer times straight into the scheduler, call
 * _refresh_timeline() and read the texts, colours and tooltips back from the model. A day too long
 * for one turn of the event loop is built over several, so those tests run turns before they read.
 * The list and editor tests click and type, then compare the places a change has to reach: the
 * settings in memory, the stored file and the scheduler, which works on the very same vector of
 * programmes.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/timeline_rows.h"
#include "raravu_rarive/window/timeline_view.h"
#include "support/scheduling_fixtures.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

using ProgrammesTest = test_support::WindowTest;

// The day the timeline planner is tested on: a Saturday at +03:00.
const QTimeZone PLUS3(3 * 3600);
const QDate TODAY(2026, 3, 14);

// Takes wall time at +03:00, so the expected row texts can be compared with the hours written in
// the tests without any conversion.
DateTime on(const QDate& day, int h, int m, int s = 0) { return DateTime::from_wall(day, QTime(h, m, s), PLUS3); }

// Only Fajr differs between two days made here (04:50 and 04:49 in the fixture). Dhuhr at 12:10 is
// the figure the row tests lean on, since it ends the first gap and stands as a row of its own.
ZizareVurud prayer_day(const QDate& day, int fajr_minute) {
    ZizareVurud times;
    times.day = day;
    times.times = {{"fajr", on(day, 4, fajr_minute)}, {"sunrise", on(day, 6, 10)}, {"dhuhr", on(day, 12, 10)},
                   {"asr", on(day, 15, 30)},          {"maghrib", on(day, 18, 5)}, {"isha", on(day, 19, 30)}};
    return times;
}

// Starts from the fixture's clock clip and sets only the file; tests that need a folder or a
// prayer rule change those fields afterwards and may leave the time as an unused value.
ScheduledClip programme(const QString& id, const QString& time, const QString& file) {
    ScheduledClip clip = test_support::clock_clip(id, time);
    clip.file = file;
    return clip;
}

// A window in English whose city keeps the fixture day's +03:00, on that day's times.
MainWindow& open_on_fixture_day(test_support::WindowTest& test, ManualClock& clock,
                                const std::function<void(AppSettings&)>& change) {
    // The caller's change runs after the defaults, so it can override them. Asia/Riyadh keeps
    // +03:00 all year, which matches PLUS3, and the anchor "now" makes the first row start at the
    // clock's time.
    MainWindow& w = test.open_with(
        [&change](AppSettings& s) {
            s.language = "en";
            s.location.timezone = "Asia/Riyadh";
            s.playlist.start_anchor = "now";
            change(s);
        },
        clock);
    // The times go in after the window is open, so whatever it laid out while opening did not use
    // them. A test has to call _refresh_timeline() before it reads rows.
    w.scheduler->today = prayer_day(TODAY, 50);
    w.scheduler->tomorrow = prayer_day(TODAY.addDays(1), 49);
    return w;
}

// Collects the texts of both kinds of warning in one list, so a test can count them however they
// were raised. No message box is opened, which would otherwise wait for a user; open_warning()
// returns null in its place.
class ProgrammeDialogs : public WindowDialogs {
public:
    void warning(QWidget*, const QString&, const QString& text) override { warnings.append(text); }
    QMessageBox* open_warning(QWidget*, const QString&, const QString& text) override {
        warnings.append(text);
        return nullptr;
    }
    QStringList warnings;
};

// The four texts of a row of the timeline list, as shown.
QStringList row_texts(const MainWindow& w, int row) {
    QStringList texts;
    // The columns are title, length, start and end, in that order. A prayer row fills only the
    // title and the start.
    for (int column = 0; column < 4; ++column) texts << w.timeline_tree->model()->index(row, column).data().toString();
    return texts;
}

QVariant timeline_data(const MainWindow& w, int row, int column, int role) {
    return w.timeline_tree->model()->index(row, column).data(role);
}

QStringList list_texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// A file that cannot be opened reads as empty bytes, so comparing two results shows that the
// content did not change, not that the file exists.
QByteArray stored_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// ---- The timeline page ---------------------------------------------------------------------

TEST_F(ProgrammesTest, TheTimelineListsTracksProgrammesGapsAndPrayersOfTheFixtureDay) {
    // One minute before the programme at 10:00, so that the playlist is already running when the
    // programme cuts in.
    ManualClock clock(on(TODAY, 9, 59), PLUS3);
    MainWindow& w = open_on_fixture_day(*this, clock, [](AppSettings& s) {
        s.playlist.files = {"/a/half.mp3", "/a/minute.mp3", "/a/next.mp3"};
        s.playlist.durations_ms = {{"/a/half.mp3", 500}, {"/a/minute.mp3", 60000}, {"/a/next.mp3", 30000}};
        s.scheduled_clips = {programme("news", "10:00", "/c/news.mp3")};
    });
    // A cached length is not measured again (the file does not exist).
    w.settings.playlist.durations_ms["/c/news.mp3"] = 60000;
    w._refresh_timeline();

    // The rows follow from the lengths. half.mp3 ends at 09:59:00.5, which shows as zero seconds.
    // minute.mp3 then has 59.5 s until 10:00 and reads 00:00:59 of 00:01:00, so fractions are
    // dropped, not rounded. The programme ends at 10:01, next.mp3 at 10:01:30, and the gap to
    // Dhuhr at 12:10 is 2 h 8 min 30 s.
    ASSERT_GE(w.timeline_tree->model()->rowCount(), 6);
    const QString cut = QString::fromUtf8(" — ") + raravu_rarive::tr("en", "interrupted");
    EXPECT_EQ(row_texts(w, 0), (QStringList{QString::fromUtf8("▶ half.mp3"), "00:00:00", "09:59:00", "09:59:00"}));
    EXPECT_EQ(row_texts(w, 1),
              (QStringList{QString::fromUtf8("▶ minute.mp3") + cut, "00:00:59 / 00:01:00", "09:59:00", "10:00:00"}));
    EXPECT_EQ(row_texts(w, 2), (QStringList{QString::fromUtf8("⏰ news.mp3"), "00:01:00", "10:00:00", "10:01:00"}));
    EXPECT_EQ(timeline_data(w, 2, 0, Qt::ToolTipRole).toString(), "/c/news.mp3");
    // The tint has to cover the whole row, so the four columns are checked one by one.
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(timeline_data(w, 2, column, Qt::BackgroundRole).value<QBrush>().color(), QColor("#dcece5"));
    }
    EXPECT_EQ(row_texts(w, 3), (QStringList{QString::fromUtf8("▶ next.mp3"), "00:00:30", "10:01:00", "10:01:30"}));
    EXPECT_EQ(row_texts(w, 4), (QStringList{QString::fromUtf8("○ ") + raravu_rarive::tr("en", "unfilled_time"),
                                           "02:08:30", "10:01:30", "12:10:00"}));
    EXPECT_EQ(timeline_data(w, 4, 0, Qt::ToolTipRole).toString(), "");
    EXPECT_FALSE(timeline_data(w, 4, 0, Qt::BackgroundRole).isValid()) << "a track or gap keeps the list's colours";
    EXPECT_EQ(row_texts(w, 5), (QStringList{QString::fromUtf8("──── Dhuhr ────"), "", "12:10", ""}));
    EXPECT_EQ(timeline_data(w, 5, 3, Qt::BackgroundRole).value<QBrush>().color(), QColor("#ead28a"));
    EXPECT_EQ(timeline_data(w, 5, 0, Qt::ForegroundRole).value<QBrush>().color(), QColor("#5b4611"));
    EXPECT_EQ(timeline_data(w, 5, 0, Qt::ToolTipRole).toString(), "");

    // The first segment runs from the present moment to the next prayer, here Dhuhr; only the
    // start of its text is fixed, as the figures after the bar are not the subject of this test.
    ASSERT_GE(w.segment_summary_list->count(), 1);
    EXPECT_TRUE(w.segment_summary_list->item(0)->text().startsWith(
        raravu_rarive::tr("en", "now") + QString::fromUtf8(" → ") + raravu_rarive::tr("en", "dhuhr") + " | "));
    // No warning, because the three tracks and the programme have known lengths.
    EXPECT_TRUE(w.timeline_warning->isHidden());
    // The runtime events follow 300 ms after the last of a burst of refreshes.
    ASSERT_NE(w._runtime_refresh_timer, nullptr);
    EXPECT_TRUE(w._runtime_refresh_timer->isActive());
    EXPECT_EQ(w._runtime_refresh_timer->interval(), 300);

    // Without tomorrow's times the page keeps what it shows; the timer is started all the same.
    w._runtime_refresh_timer->stop();
    // The playlist is emptied as well, so a page laid out again would no longer have the programme
    // on row 2 behind two tracks. Finding it there shows that the old rows were kept.
    w.scheduler->tomorrow.reset();
    w.settings.playlist.files.clear();
    w._refresh_timeline();
    EXPECT_EQ(row_texts(w, 2)[0], QString::fromUtf8("⏰ news.mp3"));
    EXPECT_TRUE(w._runtime_refresh_timer->isActive());
}

TEST_F(ProgrammesTest, TheTimelineColumnsFitTheWidestFiguresOfADayOfRows) {
    // Three thousand tracks without a length, a second each from 09:00; the one of a second and
    // a half puts the programme at 09:50 half a second into the next track, whose length reads
    // "played / whole", the widest of the list, far below the rows the list measured itself.
    ManualClock clock(on(TODAY, 9, 0), PLUS3);
    // After n tracks, with n above 10, the playlist stands at n + 0.5 s. The programme comes 3000
    // s after 09:00, when 2999 tracks have taken 2999.5 s, so the last track, on row 2999, is cut
    // after half a second.
    MainWindow& w = open_on_fixture_day(*this, clock, [](AppSettings& s) {
        for (int i = 0; i < 3000; ++i) s.playlist.files << QString("/x/%1.mp3").arg(i);
        s.playlist.durations_ms = {{"/x/10.mp3", 1500}};
        s.scheduled_clips = {programme("news", "09:50", "/c/news.mp3")};
    });
    w.settings.playlist.durations_ms["/c/news.mp3"] = 60000;
    w.show();
    // Looks for the page that shows the tree instead of naming its number, so the order of the
    // pages can change without breaking the test. The tree has to be visible for its columns to
    // get their real widths.
    for (int page = 0; page < w.stack->count() && !w.timeline_tree->isVisible(); ++page) w._show_page(page);
    ASSERT_TRUE(w.timeline_tree->isVisible());
    w._refresh_timeline();
    QApplication::processEvents();

    const QAbstractItemModel* rows = w.timeline_tree->model();
    ASSERT_GT(rows->rowCount(), 2000);
    // Finds the cut track by the slash between the played and the whole length, and gives up with
    // -1 if there is none. Requiring a row beyond 1500 keeps the widest text far from the top,
    // where measuring just the first rows would miss it.
    int interrupted = -1;
    for (int row = 0; row < rows->rowCount() && interrupted < 0; ++row) {
        if (rows->index(row, 1).data().toString().contains(" / ")) interrupted = row;
    }
    EXPECT_GT(interrupted, 1500);
    for (int column = 1; column < 4; ++column) {
        SCOPED_TRACE(column);
        const int width = w.timeline_tree->header()->sectionSize(column);
        for (int row = 0; row < rows->rowCount(); ++row) {
            // Compares the column with the width the view itself wants for the cell, so the check
            // holds for any font. ASSERT stops at the first cell that does not fit instead of
            // reporting thousands.
            ASSERT_GE(width, w.timeline_tree->sizeHintForIndex(rows->index(row, column)).width())
                << rows->index(row, column).data().toString().toStdString() << " in row " << row;
        }
    }
}

TEST_F(ProgrammesTest, StepsOfOnePassLayOutTheTimelineOnceAfterThem) {
    ManualClock clock(on(TODAY, 9, 0), PLUS3);
    MainWindow& w = open_on_fixture_day(*this, clock, [](AppSettings& s) { s.playlist.files = {"/x/1.mp3"}; });
    // A model reset stands for one laying out of the timeline, so counting resets counts how often
    // the work was done.
    QSignalSpy laid_out(w.timeline_rows, &QAbstractItemModel::modelReset);
    // Requests made inside the callback are only noted, and a single layout follows when it
    // returns. The playlist grows between the two requests, so a layout made from the first one
    // would lack 2.mp3.
    w._with_one_timeline_refresh([&] {
        w._refresh_timeline();
        w.settings.playlist.files << "/x/2.mp3";
        w._refresh_timeline();
        EXPECT_EQ(laid_out.count(), 0);
    });
    EXPECT_EQ(laid_out.count(), 1);
    EXPECT_EQ(row_texts(w, 1)[0], QString::fromUtf8("▶ 2.mp3")) << "laid out from the last state";
    w._with_one_timeline_refresh([] {});
    EXPECT_EQ(laid_out.count(), 1) << "nothing asked for, nothing laid out";
}

namespace {

// Turns of the event loop until the day being made for the timeline shows.
int turns_until_the_timeline_shows(MainWindow& w) {
    // Returns 0 when no day is being made. WaitForMoreEvents sleeps until there is something to
    // handle, so the loop does not spin, but it relies on the builder posting its next step as an
    // event; without one it would wait for good.
    int turns = 0;
    for (; w._timeline_builder; ++turns) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return turns;
}

}  // namespace

TEST_F(ProgrammesTest, ADayOfMoreRowsThanATurnHoldsIsMadeOverTurnsAndTheNewestRequestWins) {
    // Tracks of no known length, a second each from 09:00: more than two slices' worth.
    constexpr int tracks = 20500;
    // Stops the build if the slice is ever raised so far that this day would fit in two turns,
    // since the test would then no longer show the work being spread out.
    static_assert(tracks > 2 * MainWindow::TIMELINE_SLICE_ITEMS);
    // The place becomes the folder of the paths, so two playlists made here have the same titles
    // and differ only in their tooltips.
    const auto many = [](const QString& place, int count) {
        QStringList files;
        for (int i = 0; i < count; ++i) files << QString("/%1/%2.mp3").arg(place).arg(i);
        return files;
    };
    ManualClock clock(on(TODAY, 9, 0), PLUS3);
    MainWindow& w = open_on_fixture_day(*this, clock, [](AppSettings& s) { s.playlist.files = {"/x/first.mp3"}; });
    // The scheduler's ticks ask for the timeline too: stopped, they leave the test the only one asking.
    w.scheduler->stop();
    // Handles what was queued before the scheduler stopped, so that no leftover request adds to
    // the resets counted below.
    QCoreApplication::processEvents();
    w._refresh_timeline();
    ASSERT_EQ(row_texts(w, 0)[0], QString::fromUtf8("▶ first.mp3")) << "a day one turn holds shows at once";
    // Attached after the first day is shown, so the counts below begin at zero and cover only the
    // long days.
    QSignalSpy laid_out(w.timeline_rows, &QAbstractItemModel::modelReset);

    w.settings.playlist.files = many("old", tracks);
    w._refresh_timeline();
    EXPECT_EQ(row_texts(w, 0)[0], QString::fromUtf8("▶ first.mp3")) << "the last day shows while the next is made";
    // More than one turn shows that the event loop ran between slices; the single reset checked
    // next shows that the rows still appeared in one go and not slice by slice.
    EXPECT_GT(turns_until_the_timeline_shows(w), 1);
    ASSERT_EQ(laid_out.count(), 1);
    // The same day built in one call serves as the reference. It uses the same clock and no
    // programmes, so the two must agree in their number of rows.
    const TimelinePlan whole = build_timeline(w.settings.playlist, {}, *w.scheduler->today, *w.scheduler->tomorrow,
                                              clock.now(), PLUS3);
    // Dhuhr takes one row among the tracks, so track 20499 stands on row 20500. It starts 20499 s
    // after 09:00, which is 5 h 41 min 39 s, hence 14:41:39.
    ASSERT_EQ(w.timeline_rows->rowCount(), int(whole.entries.size()));
    // The last track, after Dhuhr's row.
    EXPECT_EQ(row_texts(w, tracks), (QStringList{QString::fromUtf8("▶ %1.mp3").arg(tracks - 1), "00:00:01",
                                                 "14:41:39", "14:41:40"}));
    EXPECT_FALSE(w.timeline_warning->isHidden());

    // Settings changed while a day is made: that day is dropped for the one made from them,
    // whether that one takes turns too or shows at once.
    w.settings.playlist.files = many("old", tracks);
    w._refresh_timeline();
    // Set while the day of "old" files is still being made. Only one more reset may follow, and
    // the tooltip tells the two days apart, because both have 0.mp3 in the first row.
    w.settings.playlist.files = many("new", tracks);
    w._refresh_timeline();
    turns_until_the_timeline_shows(w);
    EXPECT_EQ(laid_out.count(), 2);
    EXPECT_EQ(row_texts(w, 0)[0], QString::fromUtf8("▶ 0.mp3"));
    EXPECT_EQ(timeline_data(w, 0, 0, Qt::ToolTipRole).toString(), "/new/0.mp3");
    // Begins another long day, which the short one below replaces at once. The count reaches 3
    // before any turn has run, and running turns afterwards must not bring the dropped day back as
    // a fourth reset.
    w._refresh_timeline();
    w.settings.playlist.files = {"/x/last.mp3"};
    // With its length known, the single track also has to clear the warning left by the long day.
    w.settings.playlist.durations_ms["/x/last.mp3"] = 60000;
    w._refresh_timeline();
    EXPECT_EQ(laid_out.count(), 3);
    turns_until_the_timeline_shows(w);
    QCoreApplication::processEvents();
    EXPECT_EQ(laid_out.count(), 3);
    EXPECT_EQ(row_texts(w, 0)[0], QString::fromUtf8("▶ last.mp3"));
    EXPECT_TRUE(w.timeline_warning->isHidden());
}

TEST_F(ProgrammesTest, UnknownDurationsAreNamedFourAtMost) {
    ManualClock clock(on(TODAY, 9, 0), PLUS3);
    MainWindow& w = open_on_fixture_day(
        *this, clock, [](AppSettings& s) { s.playlist.files = {"/x/1.mp3", "/x/2.mp3", "/x/3.mp3", "/x/4.mp3", "/x/5.mp3"}; });
    w._refresh_timeline();
    // Files without a known length still get rows, a second each, so the warning is what tells the
    // user that the times are not exact.
    EXPECT_FALSE(w.timeline_warning->isHidden());
    // The fifth file is left out without a mark. The names are joined with the Arabic comma even
    // when the window is in English.
    EXPECT_EQ(w.timeline_warning->text(), raravu_rarive::tr("en", "unknown_duration") + "\n" +
                                              QString::fromUtf8("1.mp3، 2.mp3، 3.mp3، 4.mp3"));
}

// A switch of language words the day shown anew, its rows, segments and warning as a day made
// again would read, without making it again.
TEST_F(ProgrammesTest, ALanguageSwitchWordsTheDayShownAnewWithoutMakingItAgain) {
    ManualClock clock(on(TODAY, 9, 59), PLUS3);
    MainWindow& w = open_on_fixture_day(*this, clock, [](AppSettings& s) {
        // Cut short by the programme, then a gap, Dhuhr, and a file of no known length.
        s.playlist.files = {"/a/minute.mp3", "/a/unknown.mp3"};
        s.playlist.durations_ms = {{"/a/minute.mp3", 120000}, {"/c/news.mp3", 60000}};
        s.scheduled_clips = {programme("news", "10:00", "/c/news.mp3")};
    });
    // A scheduler tick could ask for a refresh during the switch and add a reset that the switch
    // itself did not cause.
    w.scheduler->stop();
    QCoreApplication::processEvents();
    w._refresh_timeline();
    turns_until_the_timeline_shows(w);
    // Gathers everything on the page that depends on the language into one list, so that two
    // states can be compared as a whole.
    const auto shown = [&w] {
        QStringList texts;
        for (int row = 0; row < w.timeline_rows->rowCount(); ++row) texts << row_texts(w, row).join('|');
        return texts + list_texts(w.segment_summary_list) << w.timeline_warning->text();
    };
    QSignalSpy made(w.timeline_rows, &QAbstractItemModel::modelReset);
    QSignalSpy repainted(w.timeline_rows, &QAbstractItemModel::dataChanged);
    // The window starts in English, so each of the three steps is a real change of index;
    // selecting the current language again would send no signal. The last step returns to where
    // the test began.
    for (const char* code : {"ar", "fr", "en"}) {
        w.language_combo->setCurrentIndex(w.language_combo->findData(code));
        EXPECT_EQ(made.count(), 0) << code;
        EXPECT_FALSE(w._timeline_builder) << code;
        // One dataChanged for the whole list, not one per row, and no builder at work: the rows
        // are the same ones with new words.
        EXPECT_EQ(repainted.count(), 1) << code;
        const QStringList in_place = shown();
        EXPECT_TRUE(in_place.join('\n').contains(raravu_rarive::tr(code, "unfilled_time"))) << code;
        EXPECT_TRUE(in_place.join('\n').contains(raravu_rarive::tr(code, "dhuhr"))) << code;
        EXPECT_TRUE(w.timeline_warning->text().startsWith(raravu_rarive::tr(code, "unknown_duration"))) << code;
        // Makes the day again in the same language and compares it with the text changed in place,
        // so the two ways of wording a row cannot drift apart.
        w._refresh_timeline();
        turns_until_the_timeline_shows(w);
        EXPECT_EQ(in_place, shown()) << code;
        // The rebuild just made has reset the model, so both counters go back to zero before the
        // next language.
        made.clear();
        repainted.clear();
    }
}

TEST_F(ProgrammesTest, TheTimelineTakesProgrammesByTodaysMomentAndPreviewsFoldersWithoutMovingThem) {
    QDir data(folder.path());
    ASSERT_TRUE(data.mkpath("seq"));
    // Opening for writing is enough to create the files; they stay empty, because only their names
    // and places matter here.
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) QFile(data.filePath(QString("seq/") + name)).open(QIODevice::WriteOnly);
    ASSERT_TRUE(data.mkpath("empty"));
    ManualClock clock(on(TODAY, 9, 0), PLUS3);
    MainWindow& w = open_on_fixture_day(*this, clock, [&data](AppSettings& s) {
            ScheduledClip broken = programme("broken", "25:99", "/c/broken.mp3");
            ScheduledClip late = programme("late", "23:00", "/c/late.mp3");
            ScheduledClip early = programme("early", "08:00", "/c/early.mp3");
            ScheduledClip sequence = programme("sequence", "11:00", "");
            sequence.source = "sequence";
            sequence.folder = data.filePath("seq");
            // The cursor counts from 0, so 1 points at b.mp3 among a, b and c.
            sequence.next_index = 1;
            ScheduledClip emptied = programme("emptied", "12:00", "");
            emptied.source = "random";
            emptied.folder = data.filePath("empty");
            // Past midnight: six hours after the Isha Adhan.
            ScheduledClip night = programme("night", "10:00", "/c/night.mp3");
            night.schedule_mode = "after_prayer";
            night.prayer = "isha";
            // Isha is at 19:30, so this one falls at 01:30 the next day. It must come after the
            // programme at 23:00; its stored time of 10:00, which does not apply in this mode,
            // would have put it before the one at 11:00.
            night.offset_minutes = 360;
            ScheduledClip twin = programme("twin", "08:00", "/c/twin.mp3");
            s.scheduled_clips = {broken, late, early, sequence, emptied, night, twin};
        });
    // A copy to compare with at the end: a preview may neither move a folder cursor nor reorder
    // the stored programmes.
    const std::vector<ScheduledClip> stored = w.settings.scheduled_clips;
    QStringList order;
    QString sequence_file;
    // Repeated because the timeline is refreshed often. If a preview moved the cursor, the second
    // pass would already give c.mp3 instead of b.mp3.
    for (int pass = 0; pass < 3; ++pass) {
        order.clear();
        for (const ScheduledClip& clip : w._timeline_scheduled_clips()) {
            order << clip.id;
            if (clip.id == "sequence") sequence_file = QFileInfo(clip.file).fileName();
        }
        w._refresh_timeline();
    }
    // Same-minute programmes keep their stored order; one without a moment goes last; an
    // emptied folder leaves its programme out.
    EXPECT_EQ(order, (QStringList{"early", "twin", "sequence", "late", "night", "broken"}));
    EXPECT_EQ(sequence_file, "b.mp3");
    EXPECT_EQ(w.settings.scheduled_clips, stored);
}

// ---- The programme list, its switches and the folder cursors --------------------------------

TEST_F(ProgrammesTest, TheListShowsEachProgrammesRuleSourceAndTheOneOnTheAir) {
    QDir data(folder.path());
    ASSERT_TRUE(data.mkpath("seq"));
    ASSERT_TRUE(data.mkpath("empty"));
    MainWindow& w = open_with([&data](AppSettings& s) {
        s.language = "en";
        ScheduledClip morning = programme("m", "06:30", "/srv/morning.mp3");
        morning.name = "Morning";
        ScheduledClip isha = programme("i", "10:00", "/srv/isha.mp3");
        isha.name = "Night";
        isha.schedule_mode = "after_prayer";
        isha.prayer = "isha";
        isha.offset_minutes = 10;
        ScheduledClip folder_clip = programme("f", "07:00", "");
        folder_clip.name = "Folder";
        folder_clip.source = "sequence";
        folder_clip.folder = data.filePath("empty");
        s.scheduled_clips = {isha, morning, folder_clip};
    });
    w.settings.playlist.durations_ms["/srv/morning.mp3"] = 185000;
    // The mark for the programme on the air is found by its id when the list is filled, so the id
    // has to be set before the refresh.
    w._active_scheduled_clip_id = "m";
    w._refresh_fixed_clips();
    // The rows follow the stored order and are numbered from 1. 185000 ms reads 03:05, a file of
    // no known length reads 00:00, and a folder programme shows its folder and next file instead
    // of a length.
    EXPECT_EQ(list_texts(w.fixed_clips_list),
              (QStringList{QString::fromUtf8("01. Night  |  ⏰ After Adhan Isha 10 min  |  isha.mp3   (00:00)"),
                           QString::fromUtf8("02. Morning  |  ⏰ 06:30  |  morning.mp3   (03:05)   ▶ playing now"),
                           QString::fromUtf8("03. Folder  |  ⏰ 07:00  |  Next clip from folder — empty — next: None")}));
    const QListWidgetItem* on_air = w.fixed_clips_list->item(1);
    // The role is set only on the row on the air; the others hold no value at all, not an empty
    // text. The id in UserRole links a row to its programme.
    EXPECT_EQ(on_air->data(AUDIO_STATE_ROLE).toString(), "current");
    EXPECT_FALSE(w.fixed_clips_list->item(0)->data(AUDIO_STATE_ROLE).isValid());
    EXPECT_EQ(on_air->data(Qt::UserRole).toString(), "m");
    EXPECT_EQ(on_air->checkState(), Qt::Checked);
    EXPECT_EQ(w.fixed_clips_list->item(2)->toolTip(), data.filePath("empty"));

    // Changed directly in the settings, without a refresh: the label takes the language at the
    // moment it is asked for.
    w.settings.language = "ar";
    EXPECT_EQ(w._scheduled_clip_time_label(w.settings.scheduled_clips[0]), QString::fromUtf8("بعد أذان العشاء 10 دقيقة"));
}

TEST_F(ProgrammesTest, SwitchingRemovingAndRestartingAreSavedAndReachTheScheduler) {
    MainWindow& w = open_with([](AppSettings& s) {
        ScheduledClip a = programme("a", "06:00", "/srv/a.mp3");
        a.next_index = 4;
        a.last_selected_file = "/srv/x.mp3";
        ScheduledClip b = programme("b", "07:00", "/srv/b.mp3");
        b.profile = "friday";
        b.next_index = 2;
        s.scheduled_clips = {a, b, programme("c", "08:00", "/srv/c.mp3")};
        s.broadcast_sequence.next_index = 9;
    });
    // The same address, not just equal content. Changes made to the settings therefore reach the
    // scheduler without being handed over, and replacing the vector by another object would break
    // that link.
    EXPECT_EQ(&w.scheduler->fixed_clips(), &w.settings.scheduled_clips);
    w._refresh_fixed_clips();
    // The general section's two programmes; the Friday one is listed on its own page.
    ASSERT_EQ(w.fixed_clips_list->count(), 2);

    w.fixed_clips_list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(stored_settings().scheduled_clips[0].enabled);
    EXPECT_FALSE(w.scheduler->fixed_clips()[0].enabled);
    // Progress marks of the row on the air change nothing and save nothing.
    const QByteArray before = stored_bytes(settings_path());
    // QListWidget reports a change of any role through the same signal as a click on the check
    // box, so the handler has to tell the two apart; otherwise every progress mark would write the
    // settings file.
    w.fixed_clips_list->item(1)->setData(AUDIO_STATE_ROLE, "current");
    EXPECT_EQ(stored_bytes(settings_path()), before);

    // Restarts the programmes of every section, the Friday one with its cursor at 2 included,
    // although it is not in the list on this page. The older single sequence goes from 9 to 0 as
    // well.
    w._reset_broadcast_sequence();
    const AppSettings reset = stored_settings();
    for (const ScheduledClip& clip : reset.scheduled_clips) {
        EXPECT_EQ(clip.next_index, 0);
        EXPECT_EQ(clip.last_selected_file, "");
    }
    EXPECT_EQ(reset.broadcast_sequence.next_index, 0);

    // Nothing selected: nothing removed.
    w.remove_fixed_button->click();
    EXPECT_EQ(w.settings.scheduled_clips.size(), 3u);
    // Row 0 is "a". Once it is gone, the stored list begins with the Friday programme "b", while
    // the page shows only "c", so a row number is not an index into the stored programmes.
    w.fixed_clips_list->item(0)->setSelected(true);
    w.remove_fixed_button->click();
    ASSERT_EQ(stored_settings().scheduled_clips.size(), 2u);
    EXPECT_EQ(stored_settings().scheduled_clips[0].id, "b");
    EXPECT_EQ(w.scheduler->fixed_clips().size(), 2u);
    EXPECT_EQ(w.fixed_clips_list->count(), 1);

    // A save that fails is reported; the change stays in memory and with the scheduler.
    auto* dialogs = new ProgrammeDialogs;
    // The window takes ownership of the dialogs; the plain pointer is kept only to read the
    // warnings and is valid as long as the window holds them.
    w.dialogs.reset(dialogs);
    QFile::remove(settings_path());
    // A folder now stands where the settings file was, so writing the file fails on any platform,
    // whatever the user's rights.
    ASSERT_TRUE(QDir().mkpath(settings_path()));
    w.fixed_clips_list->item(0)->setSelected(true);
    w.remove_fixed_button->click();
    EXPECT_EQ(w.settings.scheduled_clips.size(), 1u);
    EXPECT_EQ(w.scheduler->fixed_clips().size(), 1u);
    // The warning is counted after the saves have settled, while the change in memory is already
    // visible right after the click.
    settle_saves();
    EXPECT_EQ(dialogs->warnings.size(), 1);
}

TEST_F(ProgrammesTest, TheStatusLineCountsProgrammesFoldersAndTheirFiles) {
    QDir data(folder.path());
    ASSERT_TRUE(data.mkpath("shared/inner"));
    for (const char* name : {"1.mp3", "2.wav", "inner/3.ogg", "notes.txt"}) {
        QFile(data.filePath(QString("shared/") + name)).open(QIODevice::WriteOnly);
    }
    MainWindow& w = open_with([&data](AppSettings& s) {
        s.language = "en";
        ScheduledClip one = programme("one", "06:00", "");
        one.source = "sequence";
        one.folder = data.filePath("shared");
        // Copies the folder too, so that two programmes share one folder.
        ScheduledClip two = one;
        two.id = "two";
        two.source = "random";
        s.scheduled_clips = {one, two, programme("file", "07:00", "/srv/a.mp3")};
    });
    w._refresh_sequence_status();
    // Folders are counted per programme, not per path: the shared one counts twice, and its three
    // audio files, one of them in the inner folder, make six. The text file is left out, and the
    // single-file programme adds only to the groups.
    EXPECT_EQ(w.sequence_status_label->text(), "3 scheduled groups | 2 independent folders | 6 audio files");
    EXPECT_EQ(w.fixed_group_count_label->text(), QString::fromUtf8("Groups in use: 3 — you may add more than 10"));
    w.settings.scheduled_clips.clear();
    w._refresh_sequence_status();
    EXPECT_EQ(w.sequence_status_label->text(), "0 scheduled groups | 0 independent folders | 0 audio files");
}

// ---- The editor --------------------------------------------------------------------------

namespace {

// A form the editor accepts: a real clip in `data`, clock mode at 10:00, no event audio.
struct EditorFolder {
    // Builds one folder with audio at two depths, one with only a text file, and a link to the
    // first. The link lets the tests check that chosen paths are stored in their resolved form.
    // The clip of 1.5 s has a length the editor can measure.
    explicit EditorFolder(const QString& root) : data(root) {
        data.mkpath("real/inner");
        data.mkpath("silent");
        QFile(data.filePath("silent/notes.txt")).open(QIODevice::WriteOnly);
        test_support::write_sine_wav(data.filePath("real/clip.wav"), 1.5);
        test_support::write_sine_wav(data.filePath("real/inner/second.wav"), 0.5);
        QFile::link(data.filePath("real"), data.filePath("link"));
    }
    // The path expected in the settings, with links resolved, including any on the way to the
    // temporary folder. An empty name gives the folder itself. The file must exist, since Qt
    // returns an empty path otherwise.
    QString real(const QString& name) const { return QFileInfo(data.filePath("real/" + name)).canonicalFilePath(); }
    QString path(const QString& name) const { return data.filePath(name); }
    QDir data;
};

void choose(QComboBox* combo, const QString& data) { select_by_data(combo, data); }

}  // namespace

TEST_F(ProgrammesTest, TheEditorRefusesAnIncompleteFormWithTheFirstFailedCheck) {
    EditorFolder files(folder.path());
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    const QByteArray stored = stored_bytes(settings_path());
    // Each case starts from a form that would be accepted and spoils it, so the message can only
    // come from what that case changed.
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> fill;
        const char* message;  // empty: refused without a word
    };
    const QString clip = files.path("real/clip.wav");
    const Case cases[]{
        {"no section", [](MainWindow& form) { form.profile_combo->setCurrentIndex(-1); }, ""},
        {"file source, nothing chosen", [](MainWindow& form) { form.fixed_file_input->clear(); }, "select_audio_first"},
        {"file source, a folder", [&](MainWindow& form) { form.fixed_file_input->setText(files.path("real")); },
         "select_audio_first"},
        {"folder source, nothing chosen",
         [](MainWindow& form) {
             choose(form.fixed_source_combo, "sequence");
             form.fixed_file_input->clear();
         },
         "empty_broadcast_folder"},
        {"folder source, no audio at any depth",
         [&](MainWindow& form) {
             choose(form.fixed_source_combo, "random");
             form.fixed_file_input->setText(files.path("silent"));
         },
         "empty_broadcast_folder"},
        {"folder source, a file left from the file source",
         [](MainWindow& form) { choose(form.fixed_source_combo, "sequence"); }, "empty_broadcast_folder"},
        {"before audio from a folder not chosen, valid after audio",
         [&](MainWindow& form) {
             // The side after the programme is valid here, so the message must come from the side
             // before it; a check of just one side would let this form through.
             choose(form.fixed_before_mode_combo, "folder_random");
             choose(form.fixed_after_mode_combo, "file");
             form.fixed_after_source_input->setText(clip);
         },
         "choose_folder"},
        {"before audio from a missing file",
         [&](MainWindow& form) {
             choose(form.fixed_before_mode_combo, "file");
             form.fixed_before_source_input->setText(files.path("real/gone.wav"));
         },
         "select_audio_first"},
        {"after audio from a missing folder",
         [&](MainWindow& form) {
             choose(form.fixed_after_mode_combo, "folder_sequence");
             form.fixed_after_source_input->setText(files.path("gone"));
         },
         "choose_folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is shared by the cases and a refused form keeps its inputs, so the whole form
        // is set again before each one. Otherwise a mode left by an earlier case could cause the
        // refusal.
        w.profile_combo->setCurrentIndex(0);
        choose(w.fixed_source_combo, "file");
        choose(w.fixed_before_mode_combo, "none");
        choose(w.fixed_after_mode_combo, "none");
        w.fixed_group_name_input->setText("Kept");
        w.fixed_file_input->setText(clip);
        w.fixed_before_source_input->clear();
        w.fixed_after_source_input->clear();
        c.fill(w);
        dialogs.warnings.clear();
        w.add_fixed_button->click();
        // Exactly one message, or none for the case without a section. A second warning for the
        // same click would fail here too.
        EXPECT_EQ(dialogs.warnings, *c.message ? QStringList{w.t(c.message)} : QStringList{});
        EXPECT_TRUE(w.settings.scheduled_clips.empty());
        // A refusal must cost the user nothing: the typed name stays, and neither the settings in
        // memory nor the stored file changes.
        EXPECT_EQ(w.fixed_group_name_input->text(), "Kept");
        EXPECT_EQ(stored_bytes(settings_path()), stored);
    }
}

TEST_F(ProgrammesTest, AnAddedProgrammeIsStoredInOrderSavedAndHandedToTheScheduler) {
    EditorFolder files(folder.path());
    MainWindow& w = open_with([](AppSettings& s) {
        s.language = "en";
        ScheduledClip after = test_support::prayer_clip("after", "after_prayer", "maghrib", 5);
        ScheduledClip friday = programme("friday", "10:00", "/srv/friday.mp3");
        friday.profile = "friday";
        s.scheduled_clips = {after, friday, programme("first", "06:30", "/srv/first.mp3")};
    });
    script_dialogs();
    EXPECT_EQ(&w.scheduler->fixed_clips(), &w.settings.scheduled_clips);

    // A clock programme from a file reached through a link, in a name of spaces: the default
    // name counts the programmes of every section. The before audio of mode "none" keeps its path.
    w.fixed_group_name_input->setText("   ");
    // The same time as the programme "first", so the two have equal sort keys and the order of
    // adding decides.
    w.fixed_time_edit->setTime(QTime(6, 30));
    w.fixed_file_input->setText(files.path("link/clip.wav"));
    // The spaces around the path are stripped. The file does not exist, which is accepted because
    // mode "none" does not check its source.
    w.fixed_before_source_input->setText(" /srv/kept.mp3 ");
    choose(w.fixed_after_mode_combo, "folder_sequence");
    w.fixed_after_source_input->setText(files.path("real"));
    w.fixed_safety_gap_spin->setValue(13);
    // Hidden prayer inputs are not taken in clock mode.
    choose(w.fixed_prayer_combo, "asr");
    w.fixed_offset_spin->setValue(40);
    w.add_fixed_button->click();

    ASSERT_EQ(w.settings.scheduled_clips.size(), 4u);
    // After-prayer programmes come first; same keys keep the order in which they were added.
    const ScheduledClip added = w.settings.scheduled_clips[2];
    QStringList order;
    for (const ScheduledClip& clip : w.settings.scheduled_clips) order << clip.id;
    EXPECT_EQ(order, (QStringList{"after", "first", added.id, "friday"}));
    // The shape of a UUID written without braces and dashes: 32 lower-case characters.
    EXPECT_EQ(added.id.size(), 32);
    EXPECT_EQ(added.id, added.id.toLower());
    EXPECT_FALSE(added.id.contains('-'));
    // Three programmes were stored, the Friday one among them, so the new one is number 4. A name
    // of nothing but spaces counts as empty.
    EXPECT_EQ(added.name, "Scheduled group 4");
    EXPECT_EQ(added.profile, "general");
    EXPECT_EQ(added.time, "06:30");
    EXPECT_EQ(added.schedule_mode, "clock");
    // The prayer and the offset were filled in above but do not apply to a clock programme, so
    // they are stored as empty and 0.
    EXPECT_EQ(added.prayer, "");
    EXPECT_EQ(added.offset_minutes, 0);
    EXPECT_EQ(added.source, "file");
    EXPECT_EQ(added.file, files.real("clip.wav"));
    EXPECT_EQ(added.folder, "");
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.before_audio.mode, "none");
    EXPECT_EQ(added.before_audio.source, "/srv/kept.mp3");
    EXPECT_EQ(added.after_audio.mode, "folder_sequence");
    // The form has a single field for the gap, and its value goes to both sides, also to the one
    // whose mode is "none".
    EXPECT_EQ(added.before_audio.safety_gap_seconds, 13);
    EXPECT_EQ(added.after_audio.safety_gap_seconds, 13);
    // Adding measures the file and caches its length under the resolved path. The wave lasts 1.5
    // s, and 50 ms are allowed for the way the length is read.
    EXPECT_NEAR(double(w.settings.playlist.durations_ms.at(added.file)), 1500.0, 50.0);
    EXPECT_EQ(stored_settings().scheduled_clips, w.settings.scheduled_clips);
    EXPECT_EQ(w.statusBar()->currentMessage(), "Fixed clip added at 06:30");
    // The text fields are emptied, the choices stay for a similar programme.
    for (QLineEdit* field : {w.fixed_group_name_input, w.fixed_file_input, w.fixed_before_source_input,
                             w.fixed_after_source_input}) {
        EXPECT_EQ(field->text(), "");
    }
    EXPECT_EQ(w.fixed_after_mode_combo->currentData(), "folder_sequence");
    EXPECT_EQ(w.fixed_safety_gap_spin->value(), 13);
    EXPECT_EQ(w.fixed_time_edit->time(), QTime(6, 30));
    // The list shows the general section's programmes only.
    EXPECT_EQ(w.fixed_clips_list->count(), 3);

    // A folder programme ten minutes before the Fajr Adhan keeps the hidden clock time.
    w.fixed_group_name_input->setText(" Dawn ");
    choose(w.fixed_schedule_mode_combo, "before_prayer");
    choose(w.fixed_prayer_combo, "fajr");
    w.fixed_offset_spin->setValue(10);
    choose(w.fixed_source_combo, "random");
    w.fixed_file_input->setText(files.path("link"));
    choose(w.fixed_after_mode_combo, "none");
    w.add_fixed_button->click();
    ASSERT_EQ(w.settings.scheduled_clips.size(), 5u);
    // It stands between the after-prayer programme and the clock ones. The reference is taken
    // after the last addition, because adding can move the elements of the vector.
    const ScheduledClip& dawn = w.settings.scheduled_clips[1];
    EXPECT_EQ(dawn.name, "Dawn");
    EXPECT_EQ(dawn.schedule_mode, "before_prayer");
    EXPECT_EQ(dawn.prayer, "fajr");
    EXPECT_EQ(dawn.offset_minutes, 10);
    EXPECT_EQ(dawn.time, "06:30");
    // The typed path was the link; the stored one is the folder it points to. The file stays
    // empty, as a programme has either a file or a folder as its source.
    EXPECT_EQ(dawn.folder, files.real(""));
    EXPECT_EQ(dawn.file, "");
    EXPECT_EQ(w.statusBar()->currentMessage(), "Fixed clip added at Before Adhan Fajr 10 min");
    EXPECT_EQ(w.scheduler->fixed_clips().size(), 5u);
}

TEST_F(ProgrammesTest, BrowsingFillsTheSourceFieldWithTheResolvedChoice) {
    EditorFolder files(folder.path());
    MainWindow& w = open_with([](AppSettings& s) {
        // Two cursors away from zero, 3 here and 5 in the older sequence, so that the end of the
        // test can tell which one was restarted.
        ScheduledClip halfway = programme("halfway", "06:00", "");
        halfway.source = "sequence";
        halfway.next_index = 3;
        s.scheduled_clips = {halfway};
        s.broadcast_sequence.next_index = 5;
    });
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    // Two scripted answers: two files at once, of which the first is taken, and then an empty
    // choice, which stands for a cancelled dialog.
    dialogs.files = {{files.path("link/inner/second.wav"), files.path("link/clip.wav")}, {}};
    w.browse_fixed_button->click();
    EXPECT_EQ(w.fixed_file_input->text(), files.real("inner/second.wav"));
    // A cancelled dialog changes nothing, and a change of source kind keeps the text.
    w.browse_fixed_button->click();
    choose(w.fixed_source_combo, "sequence");
    EXPECT_EQ(w.fixed_file_input->text(), files.real("inner/second.wav"));
    // With a folder source, the same button now asks for a folder instead of a file.
    dialogs.folders = {files.path("link/inner")};
    w.browse_fixed_button->click();
    EXPECT_EQ(w.fixed_file_input->text(), files.real("inner"));
    // Both file answers were used by the first two clicks, so the third click did not open a file
    // dialog.
    EXPECT_TRUE(dialogs.files.empty());
    // Each event-audio button fills its own side.
    choose(w.fixed_before_mode_combo, "file");
    dialogs.files = {{files.path("link/clip.wav")}};
    w.browse_fixed_before_button->click();
    EXPECT_EQ(w.fixed_before_source_input->text(), files.real("clip.wav"));
    EXPECT_EQ(w.fixed_after_source_input->text(), "");

    // The older single sequence folder: a cancel changes nothing, a choice restarts only its
    // own cursor.
    const QByteArray stored = stored_bytes(settings_path());
    // The one scripted folder is used up, so this click gets no choice and must leave the stored
    // file as it was.
    w.choose_broadcast_folder_button->click();
    EXPECT_EQ(stored_bytes(settings_path()), stored);
    dialogs.folders = {files.path("link")};
    w.choose_broadcast_folder_button->click();
    const AppSettings saved = stored_settings();
    EXPECT_EQ(saved.broadcast_sequence.folder, files.real(""));
    // Choosing a folder sets the older sequence from 5 back to 0, as its position belonged to the
    // previous folder; the programme's own cursor stays at 3.
    EXPECT_EQ(saved.broadcast_sequence.next_index, 0);
    EXPECT_EQ(saved.scheduled_clips[0].next_index, 3);
    EXPECT_EQ(w.broadcast_folder_input->text(), files.real(""));
}
