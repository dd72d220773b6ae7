#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/scheduling_fixtures.h"
#include "support/window_fixtures.h"

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

using ProgrammesTest = test_support::WindowTest;

// The day the timeline planner is tested on: a Saturday at +03:00.
const QTimeZone PLUS3(3 * 3600);
const QDate TODAY(2026, 3, 14);

DateTime on(const QDate& day, int h, int m, int s = 0) { return DateTime::from_wall(day, QTime(h, m, s), PLUS3); }

ZizareVurud prayer_day(const QDate& day, int fajr_minute) {
    ZizareVurud times;
    times.day = day;
    times.times = {{"fajr", on(day, 4, fajr_minute)}, {"sunrise", on(day, 6, 10)}, {"dhuhr", on(day, 12, 10)},
                   {"asr", on(day, 15, 30)},          {"maghrib", on(day, 18, 5)}, {"isha", on(day, 19, 30)}};
    return times;
}

ScheduledClip programme(const QString& id, const QString& time, const QString& file) {
    ScheduledClip clip = test_support::clock_clip(id, time);
    clip.file = file;
    return clip;
}

// A window in English whose city keeps the fixture day's +03:00, on that day's times.
MainWindow& open_on_fixture_day(test_support::WindowTest& test, ManualClock& clock,
                                const std::function<void(AppSettings&)>& change) {
    MainWindow& w = test.open_with(
        [&change](AppSettings& s) {
            s.language = "en";
            s.location.timezone = "Asia/Riyadh";
            s.playlist.start_anchor = "now";
            change(s);
        },
        clock);
    w.scheduler->today = prayer_day(TODAY, 50);
    w.scheduler->tomorrow = prayer_day(TODAY.addDays(1), 49);
    return w;
}

class RecordingDialogs : public WindowDialogs {
public:
    void warning(QWidget*, const QString&, const QString& text) override { warnings.append(text); }
    QStringList warnings;
};

QStringList row_texts(const QTreeWidgetItem* row) {
    return {row->text(0), row->text(1), row->text(2), row->text(3)};
}

QStringList list_texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

QByteArray stored_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// ---- The timeline page ---------------------------------------------------------------------

TEST_F(ProgrammesTest, TheTimelineListsTracksProgrammesGapsAndPrayersOfTheFixtureDay) {
    ManualClock clock(on(TODAY, 9, 59), PLUS3);
    MainWindow& w = open_on_fixture_day(*this, clock, [](AppSettings& s) {
        s.playlist.files = {"/a/half.mp3", "/a/minute.mp3", "/a/next.mp3"};
        s.playlist.durations_ms = {{"/a/half.mp3", 500}, {"/a/minute.mp3", 60000}, {"/a/next.mp3", 30000}};
        s.scheduled_clips = {programme("news", "10:00", "/c/news.mp3")};
    });
    // A cached length is not measured again (the file does not exist).
    w.settings.playlist.durations_ms["/c/news.mp3"] = 60000;
    w._refresh_timeline();

    ASSERT_GE(w.timeline_tree->topLevelItemCount(), 6);
    const QString cut = QString::fromUtf8(" — ") + raravu_rarive::tr("en", "interrupted");
    EXPECT_EQ(row_texts(w.timeline_tree->topLevelItem(0)),
              (QStringList{QString::fromUtf8("▶ half.mp3"), "00:00:00", "09:59:00", "09:59:00"}));
    EXPECT_EQ(row_texts(w.timeline_tree->topLevelItem(1)),
              (QStringList{QString::fromUtf8("▶ minute.mp3") + cut, "00:00:59 / 00:01:00", "09:59:00", "10:00:00"}));
    const QTreeWidgetItem* news = w.timeline_tree->topLevelItem(2);
    EXPECT_EQ(row_texts(news), (QStringList{QString::fromUtf8("⏰ news.mp3"), "00:01:00", "10:00:00", "10:01:00"}));
    EXPECT_EQ(news->toolTip(0), "/c/news.mp3");
    for (int column = 0; column < 4; ++column) EXPECT_EQ(news->background(column).color(), QColor("#dcece5"));
    EXPECT_EQ(row_texts(w.timeline_tree->topLevelItem(3)),
              (QStringList{QString::fromUtf8("▶ next.mp3"), "00:00:30", "10:01:00", "10:01:30"}));
    const QTreeWidgetItem* gap = w.timeline_tree->topLevelItem(4);
    EXPECT_EQ(row_texts(gap), (QStringList{QString::fromUtf8("○ ") + raravu_rarive::tr("en", "unfilled_time"),
                                           "02:08:30", "10:01:30", "12:10:00"}));
    EXPECT_EQ(gap->toolTip(0), "");
    const QTreeWidgetItem* dhuhr = w.timeline_tree->topLevelItem(5);
    EXPECT_EQ(row_texts(dhuhr), (QStringList{QString::fromUtf8("──── Dhuhr ────"), "", "12:10", ""}));
    EXPECT_EQ(dhuhr->background(3).color(), QColor("#ead28a"));
    EXPECT_EQ(dhuhr->foreground(0).color(), QColor("#5b4611"));
    EXPECT_EQ(dhuhr->toolTip(0), "");

    ASSERT_GE(w.segment_summary_list->count(), 1);
    EXPECT_TRUE(w.segment_summary_list->item(0)->text().startsWith(
        raravu_rarive::tr("en", "now") + QString::fromUtf8(" → ") + raravu_rarive::tr("en", "dhuhr") + " | "));
    EXPECT_TRUE(w.timeline_warning->isHidden());
    // The runtime events follow 300 ms after the last of a burst of refreshes.
    ASSERT_NE(w._runtime_refresh_timer, nullptr);
    EXPECT_TRUE(w._runtime_refresh_timer->isActive());
    EXPECT_EQ(w._runtime_refresh_timer->interval(), 300);

    // Without tomorrow's times the page keeps what it shows; the timer is started all the same.
    w._runtime_refresh_timer->stop();
    w.scheduler->tomorrow.reset();
    w.settings.playlist.files.clear();
    w._refresh_timeline();
    EXPECT_EQ(w.timeline_tree->topLevelItem(2)->text(0), QString::fromUtf8("⏰ news.mp3"));
    EXPECT_TRUE(w._runtime_refresh_timer->isActive());
}

TEST_F(ProgrammesTest, UnknownDurationsAreNamedFourAtMost) {
    ManualClock clock(on(TODAY, 9, 0), PLUS3);
    MainWindow& w = open_on_fixture_day(
        *this, clock, [](AppSettings& s) { s.playlist.files = {"/x/1.mp3", "/x/2.mp3", "/x/3.mp3", "/x/4.mp3", "/x/5.mp3"}; });
    w._refresh_timeline();
    EXPECT_FALSE(w.timeline_warning->isHidden());
    EXPECT_EQ(w.timeline_warning->text(), raravu_rarive::tr("en", "unknown_duration") + "\n" +
                                              QString::fromUtf8("1.mp3، 2.mp3، 3.mp3، 4.mp3"));
}

TEST_F(ProgrammesTest, TheTimelineTakesProgrammesByTodaysMomentAndPreviewsFoldersWithoutMovingThem) {
    QDir data(folder.path());
    ASSERT_TRUE(data.mkpath("seq"));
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
            sequence.next_index = 1;
            ScheduledClip emptied = programme("emptied", "12:00", "");
            emptied.source = "random";
            emptied.folder = data.filePath("empty");
            // Past midnight: six hours after the Isha Adhan.
            ScheduledClip night = programme("night", "10:00", "/c/night.mp3");
            night.schedule_mode = "after_prayer";
            night.prayer = "isha";
            night.offset_minutes = 360;
            ScheduledClip twin = programme("twin", "08:00", "/c/twin.mp3");
            s.scheduled_clips = {broken, late, early, sequence, emptied, night, twin};
        });
    const std::vector<ScheduledClip> stored = w.settings.scheduled_clips;
    QStringList order;
    QString sequence_file;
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
    w._active_scheduled_clip_id = "m";
    w._refresh_fixed_clips();
    EXPECT_EQ(list_texts(w.fixed_clips_list),
              (QStringList{QString::fromUtf8("01. Night  |  ⏰ After Adhan Isha 10 min  |  isha.mp3   (00:00)"),
                           QString::fromUtf8("02. Morning  |  ⏰ 06:30  |  morning.mp3   (03:05)   ▶ playing now"),
                           QString::fromUtf8("03. Folder  |  ⏰ 07:00  |  Next clip from folder — empty — next: None")}));
    const QListWidgetItem* on_air = w.fixed_clips_list->item(1);
    EXPECT_EQ(on_air->data(AUDIO_STATE_ROLE).toString(), "current");
    EXPECT_FALSE(w.fixed_clips_list->item(0)->data(AUDIO_STATE_ROLE).isValid());
    EXPECT_EQ(on_air->data(Qt::UserRole).toString(), "m");
    EXPECT_EQ(on_air->checkState(), Qt::Checked);
    EXPECT_EQ(w.fixed_clips_list->item(2)->toolTip(), data.filePath("empty"));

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
        s.scheduled_clips = {a, b};
        s.broadcast_sequence.next_index = 9;
    });
    EXPECT_EQ(&w.scheduler->fixed_clips(), &w.settings.scheduled_clips);
    w._refresh_fixed_clips();
    ASSERT_EQ(w.fixed_clips_list->count(), 2);

    w.fixed_clips_list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(stored_settings().scheduled_clips[0].enabled);
    EXPECT_FALSE(w.scheduler->fixed_clips()[0].enabled);
    // Progress marks of the row on the air change nothing and save nothing.
    const QByteArray before = stored_bytes(settings_path());
    w.fixed_clips_list->item(1)->setData(AUDIO_STATE_ROLE, "current");
    EXPECT_EQ(stored_bytes(settings_path()), before);

    w._reset_broadcast_sequence();
    const AppSettings reset = stored_settings();
    for (const ScheduledClip& clip : reset.scheduled_clips) {
        EXPECT_EQ(clip.next_index, 0);
        EXPECT_EQ(clip.last_selected_file, "");
    }
    EXPECT_EQ(reset.broadcast_sequence.next_index, 0);

    // Nothing selected: nothing removed.
    w.remove_fixed_button->click();
    EXPECT_EQ(w.settings.scheduled_clips.size(), 2u);
    w.fixed_clips_list->item(0)->setSelected(true);
    w.remove_fixed_button->click();
    ASSERT_EQ(stored_settings().scheduled_clips.size(), 1u);
    EXPECT_EQ(stored_settings().scheduled_clips[0].id, "b");
    EXPECT_EQ(w.scheduler->fixed_clips().size(), 1u);
    EXPECT_EQ(w.fixed_clips_list->count(), 1);

    // A save that fails is reported; the change stays in memory and with the scheduler.
    auto* dialogs = new RecordingDialogs;
    w.dialogs.reset(dialogs);
    QFile::remove(settings_path());
    ASSERT_TRUE(QDir().mkpath(settings_path()));
    w.fixed_clips_list->item(0)->setSelected(true);
    w.remove_fixed_button->click();
    EXPECT_TRUE(w.settings.scheduled_clips.empty());
    EXPECT_TRUE(w.scheduler->fixed_clips().empty());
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
        ScheduledClip two = one;
        two.id = "two";
        two.source = "random";
        s.scheduled_clips = {one, two, programme("file", "07:00", "/srv/a.mp3")};
    });
    w._refresh_sequence_status();
    EXPECT_EQ(w.sequence_status_label->text(), "3 scheduled groups | 2 independent folders | 6 audio files");
    EXPECT_EQ(w.fixed_group_count_label->text(), QString::fromUtf8("Groups in use: 3 — you may add more than 10"));
    w.settings.scheduled_clips.clear();
    w._refresh_sequence_status();
    EXPECT_EQ(w.sequence_status_label->text(), "0 scheduled groups | 0 independent folders | 0 audio files");
}
