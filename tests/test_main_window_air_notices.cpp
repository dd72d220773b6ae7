#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/scheduling_fixtures.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::wall;

namespace {

const QTimeZone AIR_UTC = QTimeZone::utc();
const QString LRI = QString(QChar(0x2066)), PDI = QString(QChar(0x2069));

// The console's line as the deck shows it: in its own direction.
QString on_console(const QString& text) { return QChar(0x2068) + text + PDI; }

// A window on the manual clock whose daily programme is made by hand from WAV files of a few
// kilobytes (ten samples a second).
class AirNoticesTest : public test_support::WindowTest {
protected:
    // Thursday 19 March 2026, 12:00 on a computer that keeps UTC.
    AirNoticesTest() : clock(wall(QDate(2026, 3, 19), 12, 0, AIR_UTC), AIR_UTC) {}

    QString track(const QString& relative, int seconds) const {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        test_support::write_wav(path, std::vector<qint16>(std::size_t(seconds) * 10, 0), 10, 1);
        return QFileInfo(path).canonicalFilePath();
    }
    QString library(const QString& name, int files, int seconds) const {
        for (int i = 0; i < files; ++i) track(QString("%1/%2.wav").arg(name).arg(i), seconds);
        return QFileInfo(folder.filePath(name)).canonicalFilePath();
    }
    MainWindow& open_daily(const std::function<void(DailyBroadcastConfig&)>& change, const QStringList& files = {}) {
        return open_with(
            [&](AppSettings& s) {
                s.language = "en";
                s.playlist.files = files;
                s.daily_broadcast.enabled = true;
                s.daily_broadcast.generation_mode = "manual";
                change(s.daily_broadcast);
            },
            clock);
    }
    void generate(MainWindow& w) const {
        w._regenerate_daily_playlist();
        ASSERT_TRUE(test_support::settle_generation(w));
    }
    void tick(MainWindow& w, const DateTime& when) {
        clock.set(when);
        w._update_clock();
    }
    // The words change with the language at once, before the next second.
    static void speak(MainWindow& w, const char* language) {
        w.settings.language = language;
        w.apply_language();
    }
    QStringList journal_of(const char* event) const {
        QStringList days;
        for (const Json& record : journal()) {
            if (record["event"] == event) days << QString::fromStdString(record.value("day", std::string()));
        }
        return days;
    }
    // With DAZARO_TEST_PICTURES naming a folder, Home and the playlist page in Arabic and in
    // English go there as PNGs, to be looked at; the window is left in English.
    void keep_pictures(MainWindow& w, const QString& name) const {
        const QString pictures = qEnvironmentVariable("DAZARO_TEST_PICTURES");
        if (pictures.isEmpty()) return;
        QDir().mkpath(pictures);
        w.resize(1500, 950);
        w.show();
        for (const char* language : {"ar", "en"}) {
            speak(w, language);
            for (const auto& [page, title] : {std::pair{0, "home"}, std::pair{1, "playlist"}}) {
                w._show_page(page);
                QCoreApplication::processEvents();
                w.grab().save(QString("%1/%2-%3-%4.png").arg(pictures, name, title, language));
            }
        }
        w._show_page(0);
    }

    ManualClock clock;
};

// The first moment from `from` on, minute by minute, that no protected window holds.
DateTime outside_events(const MainWindow& w, const DateTime& from) {
    DateTime when = from;
    while (w._current_protected_event(when)) when = when.add_minutes(1);
    return when;
}

TEST_F(AirNoticesTest, AFridayWithAnEmptyFridayPageIsToldBeforeAndWhileItLasts) {
    const QString content = library("music", 6, 1800);
    const QString separators = library("ids", 2, 15);
    MainWindow& w = open_daily([&](DailyBroadcastConfig& d) {
        d.content_folders = {content};
        d.separator_folder = separators;
    });
    generate(w);
    const DailyBroadcastConfig& daily = w.settings.daily_broadcast;
    ASSERT_EQ(daily.active_manifest.status, "ready") << daily.last_generation_error.toStdString();

    // Thursday: the rundown reaches into Friday, which it plans without content.
    w._update_clock();
    const QString friday_reason = "Fridays use only the folders of the Friday page, and it has none.";
    const QString tomorrow = "⚠ Tomorrow, Friday " + LRI + "2026-03-20" + PDI + ": no content will play. " + friday_reason;
    EXPECT_EQ(w.content_notice_home->text(), tomorrow);
    EXPECT_FALSE(w.content_notice_home->isHidden());
    EXPECT_EQ(w.content_notice_playlist->text(), tomorrow);
    EXPECT_EQ(w.air_status_label->text(), tomorrow);
    EXPECT_EQ(w.friday_content_note->text(), "⚠ Fridays will play no content. " + friday_reason);
    EXPECT_TRUE(w.expected_track_status->text().startsWith("🔴 Expected now: "));
    // Once for the generation, however many seconds go by.
    for (int i = 0; i < 3; ++i) w._update_clock();
    EXPECT_EQ(journal_of("rundown-day-without-content"), QStringList{"2026-03-20"});

    // Friday: nothing on the air, and the marker and the console say why.
    tick(w, outside_events(w, wall(QDate(2026, 3, 20), 0, 1, AIR_UTC)));
    const QString missing = "⚠ Content missing, nothing on the air: " + friday_reason;
    EXPECT_EQ(w.expected_track_status->text(), missing);
    EXPECT_EQ(w._expected_playlist_index, -1);
    EXPECT_EQ(w.now_track->_idle_text, on_console(missing));
    EXPECT_TRUE(w.content_notice_home->text().startsWith("⚠ Today, Friday " + LRI + "2026-03-20" + PDI));
    keep_pictures(w, "friday-empty");

    // The words follow the language, and a language the catalogue lacks reads English.
    speak(w, "ar");
    EXPECT_EQ(w.expected_track_status->text(),
              QString::fromUtf8("⚠ المحتوى مفقود ولا شيء على الهواء: يستخدم يوم الجمعة مجلدات صفحة «يوم الجمعة" "» "
                                "وحدها، وليس فيها أي مجلد."));
    EXPECT_TRUE(w.content_notice_home->text().startsWith(QString::fromUtf8("⚠ اليوم، الجمعة ")));
    EXPECT_EQ(w.now_track->_idle_text, on_console(w.expected_track_status->text()));
    speak(w, "fr");
    EXPECT_EQ(w.expected_track_status->text(), missing);
    speak(w, "en");

    // The Friday page gets a folder in the middle of the day: the note goes, and the day's
    // rundown, made without it, is still said to have none.
    w.settings.daily_broadcast.friday_folders = {content};
    w._update_clock();
    EXPECT_TRUE(w.friday_content_note->isHidden());
    EXPECT_TRUE(w.expected_track_status->text().startsWith("⚠ Content missing, nothing on the air: The content "
                                                           "folders of the Friday page gave the rundown no playable"));
    // Made again, the day plays its content and nothing is said.
    generate(w);
    w._update_clock();
    EXPECT_TRUE(w.content_notice_home->isHidden());
    EXPECT_TRUE(w.air_status_label->text().isEmpty());
    w.statusBar()->clearMessage();
    EXPECT_TRUE(w.statusBar()->isHidden());  // nothing left to say
    EXPECT_FALSE(w.expected_track_status->text().startsWith("⚠"));
    EXPECT_EQ(journal_of("rundown-day-without-content"), QStringList{"2026-03-20"});
}

TEST_F(AirNoticesTest, AGenerationThatFailsAtEachRetrySaysWhyAndWhenItTriesAgain) {
    // No content and no separator anywhere: nothing to play on any day.
    MainWindow& w = open_daily([](DailyBroadcastConfig&) {});
    generate(w);
    ASSERT_EQ(w.settings.daily_broadcast.last_generation_error, "no-content-in-broadcast-windows");
    const QString general = "The General broadcast page has no content folders.";
    for (const char* next_try : {"12:10:00", "12:20:00", "12:30:00"}) {
        SCOPED_TRACE(next_try);
        w._update_clock();
        const QString failed = "⚠ No programme: the generation failed (nothing to play in the broadcast hours). Next try at " +
                               LRI + next_try + PDI + ".";
        EXPECT_EQ(w.expected_track_status->text(), failed);
        EXPECT_EQ(w.air_status_label->text(), failed);
        EXPECT_EQ(w.now_track->_idle_text, on_console(failed));
        EXPECT_EQ(w.content_notice_home->text(), "⚠ Today, Thursday " + LRI + "2026-03-19" + PDI +
                                                     ": no content plays. " + general + "\n⚠ Tomorrow, Friday " + LRI +
                                                     "2026-03-20" + PDI + ": no content will play. " +
                                                     "Fridays use only the folders of the Friday page, and it has none.");
        // The retry falls due with the clock.
        tick(w, _as_datetime(w.settings.daily_broadcast.next_retry_at));
        ASSERT_TRUE(test_support::settle_generation(w));
    }
    EXPECT_EQ(journal_of("rundown-generation-failed").size(), 4);
    // Each generation names its two days once.
    EXPECT_EQ(journal_of("rundown-day-without-content"),
              QStringList({"2026-03-19", "2026-03-20", "2026-03-19", "2026-03-20", "2026-03-19", "2026-03-20",
                           "2026-03-19", "2026-03-20"}));
    keep_pictures(w, "failed-generation");
}

TEST_F(AirNoticesTest, AVanishedContentFolderIsToldOnHomeAndTheStatusLine) {
    const QString content = library("music", 4, 1800);
    MainWindow& w = open_daily([&](DailyBroadcastConfig& d) { d.content_folders = {content}; });
    generate(w);
    ASSERT_EQ(w.settings.daily_broadcast.active_manifest.status, "ready");
    w._update_clock();
    // Only Friday, whose page is empty, is said ahead.
    EXPECT_TRUE(w.content_notice_home->text().startsWith("⚠ Tomorrow, Friday"));
    EXPECT_EQ(w.air_status_label->text(), w.content_notice_home->text());

    ASSERT_TRUE(QDir(content).removeRecursively());
    w._update_clock();
    const QString gone = "⚠ Today, Thursday " + LRI + "2026-03-19" + PDI +
                         ": no content plays. The content folders of the General broadcast page are missing.";
    EXPECT_EQ(w.content_notice_home->text().section(u'\n', 0, 0), gone);
    EXPECT_EQ(w.content_notice_playlist->text(), w.content_notice_home->text());
    EXPECT_EQ(w.air_status_label->text(), gone);
    // The line stands when no message covers it, and the status bar shows for it.
    w.statusBar()->clearMessage();
    EXPECT_FALSE(w.statusBar()->isHidden());
    EXPECT_FALSE(w.air_status_label->isHidden());
    keep_pictures(w, "vanished-folder");
}

TEST_F(AirNoticesTest, AFolderThatVanishesWhileTheWindowIsInTheTrayIsToldTheSecondItShowsAgain) {
    const QString content = library("music", 4, 1800);
    MainWindow& w = open_daily([&](DailyBroadcastConfig& d) { d.content_folders = {content}; });
    generate(w);
    w.show();
    w._update_clock();
    w.hide();
    ASSERT_TRUE(QDir(content).removeRecursively());
    w._update_clock();
    w.show();
    w._update_clock();
    EXPECT_TRUE(w.content_notice_home->text().startsWith("⚠ Today, Thursday")) << w.content_notice_home->text().toStdString();
    EXPECT_EQ(w.air_status_label->text(), w.content_notice_home->text().section(u'\n', 0, 0));
}

// Four rows of ten minutes from 12:00, 12:10, 12:20 and 12:40, and a scheduled programme whose
// window opens at 12:25 and closes at 12:30.
RundownManifest gap_plan(const QStringList& paths, const QString& programme) {
    RundownManifest manifest = test_support::rundown_of(paths, wall(QDate(2026, 3, 19), 12, 0, AIR_UTC), "2026-03-19");
    manifest.starts_at = "2026-03-19T12:00:00+00:00";
    manifest.ends_at = "2026-03-20T12:00:00+00:00";
    const QStringList starts{"12:00", "12:10", "12:20", "12:40"};
    for (std::size_t i = 0; i < manifest.items.size(); ++i) {
        manifest.items[i].planned_start = QString("2026-03-19T%1:00+00:00").arg(starts[qsizetype(i)]);
        manifest.items[i].duration_ms = 600000;
        manifest.items[i].planned_play_ms = 0;
    }
    manifest.items[2].duration_ms = 300000;  // ends at 12:25
    ProtectedEvent event;
    event.id = "news";
    event.kind = "scheduled";
    event.event_time = "2026-03-19T12:25:00+00:00";
    event.protected_start = "2026-03-19T12:25:00+00:00";
    event.protected_end = "2026-03-19T12:30:00+00:00";
    event.main_path = programme;
    manifest.events = {event};
    return manifest;
}

TEST_F(AirNoticesTest, PlannedSilenceSaysUntilWhenAndWhatFollowsAndTheConsoleShowsNoPausedTrack) {
    QStringList paths;
    for (int i = 0; i < 4; ++i) paths << track(QString("p%1.wav").arg(i), 600);
    const QString programme = track("news.wav", 300);
    MainWindow& w = open_daily([&](DailyBroadcastConfig& d) {
        d.content_folders = d.friday_folders = {QFileInfo(paths[0]).path()};
        d.active_manifest = gap_plan(paths, programme);
    }, paths);
    // Only the rundown's own events count here, whatever the default city's prayers do.
    w._runtime_events.clear();

    // Between the last row before the programme and its window: nothing; the programme's own
    // clip status goes with it.
    tick(w, wall(QDate(2026, 3, 19), 12, 26, AIR_UTC));
    EXPECT_EQ(w.expected_track_status->text(), "🔴 Protected window: Adhan or scheduled programme");
    w._on_scheduled_clip_started(programme);
    EXPECT_EQ(w.statusBar()->currentMessage(), "Fixed clip time: news.wav");
    w._clear_scheduled_state();
    EXPECT_EQ(w.statusBar()->currentMessage(), "");

    // After the programme, a planned gap until the last row.
    tick(w, DateTime::from_wall(QDate(2026, 3, 19), QTime(12, 31, 8), AIR_UTC, 200000));
    const QString silence = "⏸ Planned silence until " + LRI + "12:40:00" + PDI + " (" + LRI + "00:08:52" + PDI +
                            "), then p3.wav";
    EXPECT_EQ(w.expected_track_status->text(), silence);
    EXPECT_EQ(w.now_track->_idle_text, on_console(silence));
    EXPECT_TRUE(w.content_notice_home->isHidden());
    keep_pictures(w, "planned-gap");
    // A language switch during the gap says the same in the new language.
    speak(w, "ar");
    EXPECT_EQ(w.expected_track_status->text(), QString::fromUtf8("⏸ صمت مخطط حتى ") + LRI + "12:40:00" + PDI +
                                                   QString::fromUtf8(" (مدته ") + LRI + "00:08:52" + PDI +
                                                   QString::fromUtf8(")، ثم p3.wav"));
    EXPECT_EQ(w.now_track->_idle_text, on_console(w.expected_track_status->text()));
    speak(w, "en");

    // Before the programme's window the gap ends with the programme.
    tick(w, wall(QDate(2026, 3, 19), 12, 24, AIR_UTC).add_seconds(59));
    EXPECT_EQ(w.expected_track_status->text(), "🔴 Expected now: p2.wav — at 04:59");
    w.settings.daily_broadcast.active_manifest.items[2].duration_ms = 240000;  // ends at 12:24
    tick(w, wall(QDate(2026, 3, 19), 12, 24, AIR_UTC).add_seconds(30));
    EXPECT_EQ(w.expected_track_status->text(), "⏸ Planned silence until " + LRI + "12:25:00" + PDI + " (" + LRI +
                                                   "00:00:30" + PDI + "), then the scheduled programme news.wav");

    // The last row takes the air again: the console names the track once it is planned.
    tick(w, wall(QDate(2026, 3, 19), 12, 40, AIR_UTC).add_seconds(5));
    EXPECT_TRUE(w.expected_track_status->text().startsWith("🔴 Expected now: p3.wav"));
    EXPECT_FALSE(w._console_shows_air_state);
    EXPECT_NE(w.now_track->_idle_text, on_console(silence));

    // After the rundown's last item and its end: no programme.
    tick(w, wall(QDate(2026, 3, 20), 12, 0, AIR_UTC).add_seconds(1));
    EXPECT_EQ(w.expected_track_status->text(), "⚠ No programme: the rundown ended at " + LRI + "12:00:00" + PDI + ".");
}

TEST_F(AirNoticesTest, AnAdhanStatusOutlivesTheEndOfAScheduledClipAndGoesWithItsOwnEnd) {
    MainWindow& w = open_daily([](DailyBroadcastConfig&) {});
    w._on_adhan_started("dhuhr", "adhan.mp3");
    const QString prayer = w.statusBar()->currentMessage();
    EXPECT_FALSE(prayer.isEmpty());
    w._clear_scheduled_state();
    EXPECT_EQ(w.statusBar()->currentMessage(), prayer);
    w._on_adhan_finished("dhuhr");
    EXPECT_EQ(w.statusBar()->currentMessage(), "Adhan finished");
}

TEST_F(AirNoticesTest, APrayerWindowCutBeforeTheNextPrayerIsJournalledAndToldWithTheBuild) {
    const QString content = library("music", 6, 1800);
    MainWindow& w = open_daily([&](DailyBroadcastConfig& d) { d.content_folders = {content}; });
    // An Adhan that really lasts seven hours.
    for (const QString& adhan : builtin_adhan_files()) w.settings.playlist.durations_ms[adhan] = 7 * 3600 * 1000LL;
    generate(w);
    const RundownManifest& manifest = w.settings.daily_broadcast.active_manifest;
    ASSERT_EQ(manifest.status, "ready") << w.settings.daily_broadcast.last_generation_error.toStdString();
    QStringList cuts;
    for (const QString& warning : manifest.warnings) {
        if (warning.startsWith("window-cut:")) cuts << warning;
    }
    ASSERT_FALSE(cuts.isEmpty());
    std::vector<const ProtectedEvent*> prayers;
    for (const ProtectedEvent& event : manifest.events) {
        if (event.kind == "adhan") prayers.push_back(&event);
    }
    for (std::size_t i = 0; i + 1 < prayers.size(); ++i)
        EXPECT_LE(_as_datetime(prayers[i]->protected_end), _as_datetime(prayers[i + 1]->protected_start));
    int journalled = 0;
    for (const Json& record : journal()) journalled += record["event"] == "rundown-window-cut";
    EXPECT_EQ(journalled, cuts.size());
    EXPECT_TRUE(w.statusBar()->currentMessage().contains("theirs ends early so that the Adhan still sounds"))
        << w.statusBar()->currentMessage().toStdString();
}

}  // namespace
