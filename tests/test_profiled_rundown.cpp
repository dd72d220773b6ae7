/*
 * Builds programme rundowns over one or more calendar days and checks what is placed where. The
 * audio files are empty and carry their length in their names, so the planner gets exact durations
 * from a callback without decoding anything. A test fills folders, describes a configuration and a
 * payload, and calls build_profiled_rundown, which returns a plan and a manifest; items are then
 * compared on real time, which keeps the checks valid when the clock changes. Recurring rules are
 * that each day uses its own sources, that items stay clear of protected events, and that gaps
 * need a reason. The last test asks why a day has no content.
 */
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/content_gaps.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/programme/profiled_rundown.h"
#include "raravu_rarive/programme/rundown.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace raravu_rarive;

namespace {

// A fixed offset has no clock changes, so wall time and real time advance together wherever it is
// used.
const QTimeZone RIYADH(3 * 3600);

// Audio files whose names carry their length: "<stem>_<ms>.mp3".
class Library {
public:
    Library() { EXPECT_TRUE(root_.isValid()); }

    // Creates the folder when it is missing, so merely asking for one yields an existing, empty
    // folder. The path is resolved so that it compares equal to the paths in a manifest, even if
    // the temporary folder is reached through a link.
    QString folder(const QString& name) const {
        const QString path = root_.filePath(name);
        QDir().mkpath(path);
        return resolved_path(path);
    }

    // `count` files of `ms` each in the folder; their resolved paths.
    QStringList fill(const QString& name, int count, std::int64_t ms, const QString& stem = QStringLiteral("f")) const {
        QStringList made;
        const QString dir = folder(name);
        for (int i = 0; i < count; ++i) {
            // The index is padded to four digits: stem f, index 7 and 60000 ms give
            // f0007_60000.mp3. The same stem and length in one folder would name the same files
            // again, so the tests vary the stem.
            const QString path = QStringLiteral("%1/%2%3_%4.mp3").arg(dir, stem).arg(i, 4, 10, QLatin1Char('0')).arg(ms);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            made << path;
        }
        return made;
    }

    // In f0007_60000.mp3 the last underscore is at 5 and the last dot at 11, so the five
    // characters from position 6 give 60000. A name without an underscore, or without a dot after
    // it, counts as 0 ms.
    static std::int64_t duration(const QString& path) {
        const QString name = path_file_name(path);
        const qsizetype underscore = name.lastIndexOf(u'_');
        const qsizetype dot = name.lastIndexOf(u'.');
        if (underscore < 0 || dot < underscore) return 0;
        return name.mid(underscore + 1, dot - underscore - 1).toLongLong();
    }

private:
    QTemporaryDir root_;
};

// Sets just the configuration, start and target length; events, fades and rejected files keep
// their defaults until a test fills them in.
RundownPayload payload_for(const DailyBroadcastConfig& config, const DateTime& start, std::int64_t target_ms) {
    RundownPayload payload;
    payload.config = config.to_dict();
    payload.starts_at = start;
    payload.target_ms = target_ms;
    return payload;
}

// The start is stored as text and the length in milliseconds, so the one is parsed and the other
// multiplied by 1000 for add_us.
DateTime end_of(const RundownItem& item) { return _as_datetime(item.planned_start).add_us(item.planned_play_ms * 1000); }

// Consecutive items follow each other on real time without overlapping, and touch exactly
// unless a protected window or a window end lies between them.
void expect_touching(const RundownManifest& manifest, const std::vector<DateTime>& boundaries) {
    // Begins at the second item, so a manifest with no items or one passes; callers check
    // separately that something was planned.
    for (std::size_t i = 1; i < manifest.items.size(); ++i) {
        // Instants are compared, not the start texts, because wall-clock times repeat or jump when
        // the clock changes.
        const std::int64_t previous_end = end_of(manifest.items[i - 1]).instant_us();
        const std::int64_t next_start = _as_datetime(manifest.items[i].planned_start).instant_us();
        ASSERT_LE(previous_end, next_start) << i;
        if (previous_end == next_start) continue;
        bool explained = false;
        for (const DateTime& boundary : boundaries) {
            // A gap counts as explained when a boundary lies inside it or exactly on one of its
            // ends.
            explained = explained || (previous_end <= boundary.instant_us() && boundary.instant_us() <= next_start);
        }
        EXPECT_TRUE(explained) << "unexplained gap before item " << i << " at "
                               << manifest.items[i].planned_start.toStdString();
    }
}

// Priority 100 makes the event an adhan and another value a scheduled clip. An empty path means
// that the part has no clip; lengths of the others come from their file names.
ProtectedEvent adhan(const QString& id, const DateTime& when, const QString& before, const QString& main,
                     const QString& after, int priority = 100) {
    return event_with_audio({.event_id = id, .kind = priority == 100 ? "adhan" : "scheduled", .event_time = when,
                             .main_path = main, .before_path = before, .after_path = after, .safety_gap_seconds = 10,
                             .duration_for = Library::duration, .priority = priority});
}

}  // namespace

TEST(ProfiledRundown, NoTargetGivesAnEmptyInvalidRundown) {
    DailyBroadcastConfig config;
    const DateTime friday = DateTime::from_wall(QDate(2026, 3, 13), QTime(9, 0), RIYADH, 0);
    // Zero and a negative length have to behave alike: an invalid manifest with no items, and even
    // the supplied event left out.
    for (const std::int64_t target : {std::int64_t(0), std::int64_t(-5)}) {
        RundownPayload payload = payload_for(config, friday, target);
        payload.events = {adhan("dhuhr", friday.add_minutes(180), "", "", "")};
        const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);
        EXPECT_EQ(manifest.status, "invalid");
        EXPECT_TRUE(manifest.items.empty());
        EXPECT_TRUE(manifest.events.empty());
        EXPECT_TRUE(manifest.warnings.isEmpty());
        EXPECT_EQ(plan.duration_ms, 0);
        // The start date alone decides this, since nothing was planned and no Friday folder is
        // configured.
        EXPECT_TRUE(plan.used_friday_sources);
        EXPECT_FALSE(plan.used_occasion_sources);
        EXPECT_EQ(manifest.generated_at, manifest.starts_at);
    }
}

// Starting at 22:00 splits the 24 hours into a piece of 2 hours and one of 22. The second piece is
// to know what the first one placed, and both know the ten files from the history.
TEST(ProfiledRundown, TwoDayPiecesPreferContentTheFirstDidNotPlace) {
    Library library;
    const QStringList content = library.fill("content", 200, 60000);
    DailyBroadcastConfig config;
    config.content_folders = {library.folder("content")};
    config.selection_history = content.mid(0, 10);  // played by an earlier programme
    const DateTime start = DateTime::from_wall(QDate(2026, 3, 10), QTime(22, 0), RIYADH, 0);  // Tuesday
    const DateTime midnight = DateTime::from_wall(QDate(2026, 3, 11), QTime(0, 0), RIYADH, 0);
    const auto [plan, manifest] = build_profiled_rundown(payload_for(config, start, 24 * 3600000LL), Library::duration);

    EXPECT_EQ(manifest.status, "ready");
    EXPECT_EQ(manifest.day, "2026-03-10");
    EXPECT_EQ(manifest.starts_at, "2026-03-10T22:00:00+03:00");
    EXPECT_EQ(manifest.ends_at, "2026-03-11T22:00:00+03:00");
    EXPECT_EQ(manifest.generated_at, manifest.starts_at);
    QSet<QString> first_day;
    QStringList second_day;
    for (const RundownItem& item : manifest.items) {
        const DateTime item_start = _as_datetime(item.planned_start);
        if (item_start < midnight) {
            EXPECT_LE(end_of(item), midnight);
            first_day.insert(item.path);
        } else {
            second_day << item.path;
        }
    }
    ASSERT_EQ(first_day.size(), 120);  // two hours of one-minute files, none of the ten played before
    for (const QString& played : content.mid(0, 10)) EXPECT_FALSE(first_day.contains(played));
    // Of 200 files, 120 were placed before midnight and 10 are in the history, which leaves 70.
    // Those must fill the first 70 places after midnight; their order is free, so sets are
    // compared.
    const QSet<QString> fresh_for_second(second_day.cbegin(), second_day.cbegin() + 70);
    QSet<QString> not_on_first(content.cbegin(), content.cend());
    not_on_first.subtract(first_day);
    not_on_first.subtract(QSet<QString>(content.cbegin(), content.cbegin() + 10));
    EXPECT_EQ(fresh_for_second, not_on_first);

    // The first day lists 120 files and the second all 200. Repeats within the second day's 1,320
    // one-minute places are not listed again.
    EXPECT_EQ(plan.content_files.size(), 120 + 200);  // once per file per day
    EXPECT_EQ(plan.folder_slots.size(), plan.content_files.size());
    QStringList files;
    std::int64_t total = 0;
    for (const RundownItem& item : manifest.items) {
        files << item.path;
        total += item.planned_play_ms;
    }
    EXPECT_EQ(plan.files, files);
    EXPECT_EQ(plan.duration_ms, total);
    EXPECT_EQ(plan.duration_ms, 24 * 3600000LL);
    // Twenty-two hours cannot be filled from 200 minutes of audio without repeats, so the warning
    // is expected.
    EXPECT_TRUE(manifest.warnings.contains("content-reused"));
}

TEST(ProfiledRundown, EachDayUsesItsOwnProfileSeparatorsAndExclusions) {
    Library library;
    library.fill("content", 40, 600000, "c");
    const QStringList separators = library.fill("content/separators", 3, 20000, "s");
    const QStringList general_separators = library.fill("general_separators", 2, 15000, "g");
    library.fill("friday", 40, 600000, "fr");
    DailyBroadcastConfig config;
    config.content_folders = {library.folder("content")};
    config.friday_folders = {library.folder("friday")};
    // This folder lies inside the content folder, so its files would also be found as content
    // unless they were left out on purpose.
    config.separator_folder = library.folder("content/separators");  // general days fall back to it
    config.friday_separator_sources = {};
    // Eight hours from 20:00 on Thursday end at 04:00 on Friday, which gives each of the two
    // profiles four hours in one rundown.
    RundownPayload payload =
        payload_for(config, DateTime::from_wall(QDate(2026, 3, 12), QTime(20, 0), RIYADH, 0), 8 * 3600000LL);
    payload.rejected_files = {separators[1]};
    const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);

    const DateTime friday = DateTime::from_wall(QDate(2026, 3, 13), QTime(0, 0), RIYADH, 0);
    int thursday_separators = 0;
    for (const RundownItem& item : manifest.items) {
        const bool on_friday = _as_datetime(item.planned_start) >= friday;
        if (item.kind == "interstitial") {
            EXPECT_FALSE(on_friday) << "Friday has no separators of its own";
            EXPECT_NE(item.path, separators[1]) << "a rejected file is never a separator";
            EXPECT_TRUE(separators.contains(item.path));
            ++thursday_separators;
        } else {
            EXPECT_FALSE(separators.contains(item.path)) << "separator material is no content";
            EXPECT_EQ(path_file_name(item.path).startsWith("fr"), on_friday);
        }
    }
    // Without this count the loop would also pass on a rundown that contains no separators.
    EXPECT_GT(thursday_separators, 0);
    // The flag follows the first date, a Thursday, although half of the rundown lies on Friday.
    EXPECT_FALSE(plan.used_friday_sources);

    // With general separator sources set, they replace the single folder, whose files become content.
    config.separator_sources = {library.folder("general_separators")};
    // Built from a new payload, so no file is rejected this time. The old separator folder is
    // still a subfolder of the content folder, and its 20-second files must now turn up as
    // content.
    const auto [plan2, thursday] = build_profiled_rundown(
        payload_for(config, DateTime::from_wall(QDate(2026, 3, 12), QTime(12, 0), RIYADH, 0), 4 * 3600000LL),
        Library::duration);
    bool separator_as_content = false;
    for (const RundownItem& item : thursday.items) {
        if (item.kind == "interstitial") {
            EXPECT_TRUE(general_separators.contains(item.path));
        }
        separator_as_content = separator_as_content || (item.kind == "content" && separators.contains(item.path));
    }
    EXPECT_TRUE(separator_as_content);
}

TEST(ProfiledRundown, OccasionDaysAndSeparatorFiles) {
    Library library;
    const QStringList content = library.fill("content", 20, 600000, "c");
    const QString jingle = library.fill("content", 1, 15000, "jingle").front();
    library.fill("eid", 20, 600000, "e");
    DailyBroadcastConfig config;
    config.content_folders = {library.folder("content")};
    config.separator_sources = {jingle};  // a file in a content folder: a separator, never content
    OccasionProgram eid;
    eid.id = "eid";
    // Equal start and end dates cover exactly that one day, so the general profile applies until
    // midnight and the occasion after it.
    eid.start_date = "2026-03-10";
    eid.end_date = "2026-03-10";
    eid.folders = {library.folder("eid")};
    config.occasions = {eid};  // with no separators of its own
    const DateTime monday = DateTime::from_wall(QDate(2026, 3, 9), QTime(20, 0), RIYADH, 0);
    const DateTime midnight = DateTime::from_wall(QDate(2026, 3, 10), QTime(0, 0), RIYADH, 0);
    RundownPayload payload = payload_for(config, monday, 8 * 3600000LL);
    payload.rejected_files = {content[3]};  // rejected files are kept out of the separators only
    const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);

    int general_separators = 0;
    QSet<QString> general_content;
    for (const RundownItem& item : manifest.items) {
        const bool on_occasion = _as_datetime(item.planned_start) >= midnight;
        if (item.kind == "interstitial") {
            EXPECT_FALSE(on_occasion) << "the occasion has no separators of its own";
            EXPECT_EQ(item.path, jingle);
            ++general_separators;
        } else {
            EXPECT_NE(item.path, jingle);
            if (!on_occasion) general_content.insert(item.path);
        }
    }
    EXPECT_GT(general_separators, 0);
    // Four hours before midnight are longer than the 200 minutes the twenty files last, so a file
    // that is still in the pool can be expected to come up.
    EXPECT_TRUE(general_content.contains(content[3]));
    EXPECT_FALSE(plan.used_occasion_sources) << "the first date is a general day";
    EXPECT_FALSE(plan.used_friday_sources);

    // A second build has to start on the occasion's own date, because the plan's flags describe
    // the first day only.
    const auto [occasion_plan, occasion_day] =
        build_profiled_rundown(payload_for(config, midnight, 3600000), Library::duration);
    EXPECT_TRUE(occasion_plan.used_occasion_sources);
    EXPECT_FALSE(occasion_plan.used_friday_sources);
    EXPECT_EQ(occasion_day.source_name, "");
}

TEST(ProfiledRundown, TwoDaysFromMidnightAreTwoWholeDayPieces) {
    Library library;
    library.fill("content", 30, 1800000, "c");
    library.fill("separators", 2, 30000, "s");
    DailyBroadcastConfig config;
    config.content_folders = {library.folder("content")};
    config.separator_sources = {library.folder("separators")};
    const DateTime monday = DateTime::from_wall(QDate(2026, 3, 9), QTime(0, 0), RIYADH, 0);
    const DateTime tuesday = monday.add_days(1);
    const auto [plan, manifest] = build_profiled_rundown(payload_for(config, monday, 48 * 3600000LL), Library::duration);
    EXPECT_EQ(manifest.ends_at, "2026-03-11T00:00:00+03:00");
    EXPECT_EQ(manifest.day, "2026-03-09");
    // The content check in the loop runs only when an item starts exactly at midnight; this flag
    // makes sure that it did.
    bool second_piece_starts_at_midnight = false;
    for (const RundownItem& item : manifest.items) {
        const DateTime start = _as_datetime(item.planned_start);
        // An item of the first day may end at midnight at the latest, so neither piece spills into
        // the other.
        if (start < tuesday) {
            EXPECT_LE(end_of(item), tuesday) << item.planned_start.toStdString();
        }
        if (start == tuesday) {
            second_piece_starts_at_midnight = true;
            EXPECT_EQ(item.kind, "content") << "a day piece opens with content";
        }
    }
    EXPECT_TRUE(second_piece_starts_at_midnight);
    // The 30 half-hour files last 15 hours, so each 24-hour day goes through all of them and then
    // repeats some. Counted once per day that is 2 x 30.
    EXPECT_EQ(plan.content_files.size(), 60);  // every file once on each day
}

TEST(ProfiledRundown, EventsAreTakenOncePerIdAndTimeAndEmptyDaysDoNotInvalidate) {
    Library library;
    library.fill("content", 20, 300000);
    const QString clip = library.fill("clips", 1, 240000, "night").front();
    DailyBroadcastConfig config;
    config.content_folders = {library.folder("content")};
    // The call creates the directory, so Friday has a source that exists but holds no files.
    config.friday_folders = {library.folder("empty_friday")};
    const DateTime start = DateTime::from_wall(QDate(2026, 3, 12), QTime(22, 0), RIYADH, 0);  // Thursday
    RundownPayload payload = payload_for(config, start, 24 * 3600000LL);
    // 118 minutes after 22:00 is 23:58, and the four-minute clip runs until 00:02. The event
    // therefore touches both day pieces and must still be listed once.
    payload.events = {adhan("night-2026-03-12", start.add_minutes(118), "", clip, "", 75),  // crosses midnight
                      adhan("isha", start.add_minutes(30), "", clip, ""),
                      adhan("isha", start.add_minutes(30 + 23 * 60), "", clip, "")};
    const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);
    QStringList ids;
    for (const ProtectedEvent& e : manifest.events) ids << e.id;
    // The two isha events share an id but are 23 hours apart, 22:30 on Thursday and 21:30 on
    // Friday, so both stay. The list is ordered by time, not as the payload gave it.
    EXPECT_EQ(ids, (QStringList{"isha", "night-2026-03-12", "isha"}));
    EXPECT_EQ(manifest.status, "ready");
    // count compares whole strings, so an entry that names the day, such as
    // no-content-day:2026-03-13, is not included.
    EXPECT_EQ(manifest.warnings.count("no-content"), 1);
    // Friday has nothing to play, so no item may start at or after its midnight, yet the status
    // above stays "ready" because Thursday has content.
    for (const RundownItem& item : manifest.items) {
        EXPECT_LT(_as_datetime(item.planned_start), DateTime::from_wall(QDate(2026, 3, 13), QTime(0, 0), RIYADH, 0));
    }
    EXPECT_FALSE(plan.used_friday_sources);
}

TEST(ProfiledRundown, CrossfadeOverlapComesFromTheFadeMode) {
    RundownPayload payload;
    struct Case {
        QString mode;
        std::int64_t fade_ms;
        std::int64_t overlap;
    };
    // An overlap needs both the mode "crossfade" and a fade longer than 0; an empty mode counts as
    // no crossfade.
    for (const Case& c : std::vector<Case>{{"crossfade", 3000, 3000}, {"sequential", 3000, 0}, {"", 3000, 0}, {"crossfade", 0, 0}}) {
        payload.fade_mode = c.mode;
        payload.fade_ms = c.fade_ms;
        EXPECT_EQ(config_overlap(payload), c.overlap) << c.mode.toStdString();
    }
}

TEST(ProfiledRundown, DaylightSavingDaysAreWholePiecesOnRealTime) {
    Library library;
    // Each folder holds 150 files of seven minutes, or 17.5 hours. Together they last 35 hours,
    // more than the longer of the two days needs.
    library.fill("a", 150, 420000, "a");
    library.fill("b", 150, 420000, "b");
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    DailyBroadcastConfig config;
    config.content_folders = {library.folder("a"), library.folder("b")};
    struct Case {
        QDate day;
        QString ends_at;
        std::int64_t real_hours;
    };
    for (const Case& c : std::vector<Case>{{QDate(2026, 3, 29), "2026-03-30T00:00:00+02:00", 23},
                                           {QDate(2026, 10, 25), "2026-10-26T00:00:00+01:00", 25}}) {
        const DateTime start = DateTime::from_wall(c.day, QTime(0, 0), berlin, 0);
        // The target is 24 hours on both dates, but the rundown has to end at the next local
        // midnight: 23 real hours later in March and 25 in October.
        RundownPayload payload = payload_for(config, start, 86400000);
        payload.fade_mode = "crossfade";
        payload.fade_ms = 2000;
        const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);
        EXPECT_EQ(manifest.ends_at, c.ends_at);
        ASSERT_FALSE(manifest.items.empty());
        EXPECT_EQ(manifest.items.front().planned_start, start.iso());
        const DateTime midnight = _as_datetime(c.ends_at);
        expect_touching(manifest, {midnight});
        const std::int64_t last_end = end_of(manifest.items.back()).instant_us();
        EXPECT_LE(last_end, midnight.instant_us());
        // The space left before midnight must be shorter than one file of 420 seconds, so a whole
        // lost or surplus hour would show up here.
        EXPECT_GT(last_end, midnight.instant_us() - 420000LL * 1000);
        EXPECT_EQ((midnight.instant_us() - start.instant_us()) / US_PER_HOUR, c.real_hours);
        // Starts after the change carry the new offset.
        EXPECT_TRUE(manifest.items.back().planned_start.endsWith(c.ends_at.right(6)));
    }
}

TEST(ProfiledRundown, StartInTheRepeatedHourPlansNothingBeforeItOrOverItsEvents) {
    Library library;
    library.fill("a", 40, 420000, "a");
    const QString lead = library.fill("clips", 1, 30000, "lead").front();
    const QString call = library.fill("clips", 1, 180000, "call").front();
    struct Case {
        const char* zone;
        QDate day;
        const char* slot_start;
        std::int64_t start_utc_minutes;  // after midnight UTC: the second 01:30 or 02:30
        std::int64_t event_utc_minutes;  // the second 01:50 or 02:50
    };
    // New York sets its clock back at 06:00 UTC, so 06:30 and 06:50 UTC are the second 01:30 and
    // 01:50 of that day. Berlin does so at 01:00 UTC, which makes 90 and 110 minutes after
    // midnight UTC the second 02:30 and 02:50.
    for (const Case& c : std::vector<Case>{{"America/New_York", QDate(2026, 11, 1), "01:45", 6 * 60 + 30, 6 * 60 + 50},
                                           {"Europe/Berlin", QDate(2026, 10, 25), "02:45", 90, 110}}) {
        const QTimeZone zone(c.zone);
        const std::int64_t midnight_utc = DateTime::from_wall(c.day, QTime(0, 0), QTimeZone::utc(), 0).instant_us();
        // Made from an instant because the wall time alone would name two different moments on
        // this day.
        const DateTime start = DateTime::from_instant_us(midnight_utc + c.start_utc_minutes * US_PER_MINUTE, zone);
        const DateTime event = DateTime::from_instant_us(midnight_utc + c.event_utc_minutes * US_PER_MINUTE, zone);
        DailyBroadcastConfig config;
        config.content_folders = {library.folder("a")};
        config.weekly_enabled = true;
        // Days count from Monday as 0, so 6 is the Sunday on which the clock changes.
        config.weekly_slots = Json::array({Json{{"day", 6}, {"start", c.slot_start}, {"end", "06:00"}}});
        RundownPayload payload = payload_for(config, start, 4 * 3600000LL);
        payload.events = {adhan("call", event, lead, call, "")};
        const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);
        ASSERT_EQ(manifest.status, "ready") << c.zone;
        ASSERT_EQ(manifest.events.size(), 1u);
        const ProtectedEvent& window = manifest.events.front();
        // The window opens 42 seconds before the call, which leaves room for the 30-second lead
        // clip. It must be measured from the second 01:50, not from the one an hour earlier.
        EXPECT_EQ(_as_datetime(window.protected_start).instant_us(), event.instant_us() - 42 * US_PER_SECOND) << c.zone;
        // In New York 01:45 first comes at 05:45 UTC, before the start at 06:30 UTC. The slot is
        // therefore already open, and the first item may begin at the start itself instead of
        // waiting for the second 01:45.
        EXPECT_EQ(manifest.items.front().planned_start, start.iso()) << c.zone;
        for (const RundownItem& item : manifest.items) {
            const std::int64_t begins = _as_datetime(item.planned_start).instant_us();
            const std::int64_t ends = end_of(item).instant_us();
            EXPECT_GE(begins, start.instant_us()) << c.zone << " " << item.planned_start.toStdString();
            EXPECT_TRUE(ends <= _as_datetime(window.protected_start).instant_us() ||
                        begins >= _as_datetime(window.protected_end).instant_us())
                << c.zone << " " << item.planned_start.toStdString();
        }
        expect_touching(manifest, {_as_datetime(window.protected_start), _as_datetime(window.protected_end)});
    }
}

// A full broadcast day with three windows, eight events, crossfades and separators. Items are
// checked against the windows, against the events and against each other, so a change that
// satisfies one rule by breaking another will show.
TEST(ProfiledRundown, FixtureDayKeepsEveryItemInsideFreeAirTime) {
    Library library;
    library.fill("music", 60, 185000, "m");
    library.fill("talks", 40, 290000, "t");
    library.fill("music/extra", 10, 240000, "x");
    library.fill("separators", 4, 12000, "s");
    const QString before = library.fill("clips", 1, 30000, "before").front();
    const QString adhan_clip = library.fill("clips", 1, 180000, "adhan").front();
    const QString after = library.fill("clips", 1, 20000, "after").front();
    const QString programme = library.fill("clips", 1, 600000, "programme").front();
    const QString remembrance = library.fill("clips", 1, 240000, "remembrance").front();

    DailyBroadcastConfig config;
    config.content_folders = {library.folder("music"), library.folder("talks")};
    config.separator_sources = {library.folder("separators")};
    config.weekly_enabled = true;
    // Days count from Monday as 0. The first slot crosses midnight, so it belongs to Tuesday but
    // supplies Wednesday's air time until 01:30.
    config.weekly_slots = Json::array({Json{{"day", 1}, {"start", "22:00"}, {"end", "01:30"}},  // from Tuesday night
                                       Json{{"day", 2}, {"start", "05:00"}, {"end", "13:00"}},
                                       Json{{"day", 2}, {"start", "14:00"}, {"end", "23:30"}}});
    const QDate wednesday(2026, 3, 11);
    const auto on = [&](int h, int m) { return DateTime::from_wall(wednesday, QTime(h, m), RIYADH, 0); };
    RundownPayload payload = payload_for(config, on(0, 0), 86400000);
    payload.fade_mode = "crossfade";
    payload.fade_ms = 3000;
    payload.system_excluded_folders = {library.folder("clips")};
    payload.events = {adhan("fajr", on(5, 10), before, adhan_clip, after),
                      adhan("dhuhr", on(12, 10), before, adhan_clip, ""),
                      adhan("asr", on(15, 30), before, adhan_clip, after),
                      adhan("maghrib", on(18, 5), before, adhan_clip, after),
                      adhan("isha", on(19, 30), "", adhan_clip, ""),
                      adhan("clip-news", on(9, 0), "", programme, "", 85),
                      adhan("clip-talk", on(16, 0), before, programme, after, 85),
                      adhan("evening-2026-03-11", on(18, 3), "", remembrance, "", 75)};
    const auto [plan, manifest] = build_profiled_rundown(payload, Library::duration);
    ASSERT_EQ(manifest.status, "ready");
    // The evening clip starts at 18:03 and lasts 240 seconds, so it would run until 18:07, past
    // maghrib at 18:05.
    EXPECT_TRUE(manifest.warnings.contains("conflict:maghrib:maghrib"));

    std::vector<DateTime> boundaries;
    const std::vector<Interval> windows = broadcast_intervals(config, on(0, 0), on(0, 0).add_days(1));
    // One is the rest of Tuesday's slot and two are Wednesday's own.
    ASSERT_EQ(windows.size(), 3u);
    // The end of a window is enough as a boundary: the gap that follows begins at or before it and
    // lasts until the next window opens.
    for (const Interval& window : windows) boundaries.push_back(window.second);
    // Rows end where each event takes the air: its before clip's start, a fade lead into its window.
    for (const ProtectedEvent& e : manifest.events) boundaries.push_back(programme_yields_at(e));
    int content = 0;
    QSet<QString> folders;
    for (const RundownItem& item : manifest.items) {
        const DateTime start = _as_datetime(item.planned_start);
        const DateTime end = end_of(item);
        EXPECT_GT(item.planned_play_ms, 0);
        bool inside_window = false;
        for (const Interval& window : windows) inside_window = inside_window || (window.first <= start && end <= window.second);
        EXPECT_TRUE(inside_window) << item.planned_start.toStdString();
        for (const ProtectedEvent& e : manifest.events) {
            // Measured against programme_yields_at and not protected_start, since an item may
            // still sound in the short fade lead at the front of the window.
            const bool clear = end <= programme_yields_at(e) || start >= _as_datetime(e.protected_end);
            EXPECT_TRUE(clear) << item.planned_start.toStdString() << " crosses " << e.id.toStdString();
        }
        if (item.kind == "content") {
            ++content;
            folders.insert(path_parent(item.path));
            EXPECT_FALSE(path_file_name(item.path).startsWith("s"));
        }
    }
    expect_touching(manifest, boundaries);
    // The windows hold 1.5 + 8 + 9.5 = 19 hours, room for over 200 files even at the longest
    // length of 290 seconds. The bound is loose on purpose, leaving space for events and
    // separators.
    EXPECT_GT(content, 100);
    EXPECT_EQ(folders.size(), 3);  // both content folders and the one nested in the first
    EXPECT_EQ(manifest.items.front().planned_start, "2026-03-11T00:00:00+03:00");  // Tuesday's slot runs on
}

// ---- Days without content ------------------------------------------------------------------

TEST(ContentGaps, ADayWithoutContentIsMarkedByTheBuildAndItsReasonNamed) {
    Library library;
    library.fill("content", 40, 600000, "c");
    library.fill("refused", 2, 600000, "r");
    DailyBroadcastConfig config;
    // The base for all cases: general content exists, while Friday and the occasion on Saturday
    // have no folders. A case changes as little of this as it needs.
    config.content_folders = {library.folder("content")};
    OccasionProgram occasion;
    occasion.id = "mawlid";
    occasion.name = "Mawlid {night}";  // braces in a name are text, not placeholders
    occasion.start_date = occasion.end_date = "2026-03-14";
    config.occasions = {occasion};
    // Thursday evening into Friday, whose page is left empty.
    const auto [plan, manifest] = build_profiled_rundown(
        payload_for(config, DateTime::from_wall(QDate(2026, 3, 12), QTime(20, 0), RIYADH, 0), 8 * 3600000LL),
        Library::duration);
    // The rundown reaches four hours into Friday, so the warning has to carry that date and not
    // the date of the start.
    EXPECT_TRUE(manifest.warnings.contains("no-content-day:2026-03-13"));
    EXPECT_FALSE(manifest.warnings.contains("no-content-day:2026-03-12"));

    const QDate thursday(2026, 3, 12), friday(2026, 3, 13), saturday(2026, 3, 14);
    // The folder is created and then removed, which gives a path that is well formed but no longer
    // exists.
    const QString gone = library.folder("gone");
    QDir(gone).removeRecursively();
    struct Case {
        const char* situation;
        std::function<void(DailyBroadcastConfig&)> change;
        QDate day;
        QStringList warnings;
        const char* reason;  // nullptr: the day has content
        const char* page;
    };
    // The reasons differ by what is known: no folder configured is "empty", configured folders
    // that are all absent are "sources_missing", and folders that exist but gave the build nothing
    // are "sources_unusable". The last one comes from a warning naming the same day; a warning for
    // 2026-03-11 says nothing about 2026-03-12.
    const Case cases[]{
        {"an ordinary day", [](DailyBroadcastConfig&) {}, thursday, {}, nullptr, ""},
        {"a Friday with an empty Friday page", [](DailyBroadcastConfig&) {}, friday, {}, "friday_empty", "friday"},
        {"a Friday with its own folder", [&](DailyBroadcastConfig& c) { c.friday_folders = {library.folder("content")}; },
         friday, {}, nullptr, ""},
        {"an occasion without folders", [](DailyBroadcastConfig&) {}, saturday, {}, "occasion_empty", "occasion"},
        {"no general folders", [](DailyBroadcastConfig& c) { c.content_folders.clear(); }, thursday, {}, "general_empty",
         "general"},
        {"every folder gone", [&](DailyBroadcastConfig& c) { c.content_folders = {gone}; }, thursday, {},
         "sources_missing", "general"},
        {"one folder of two left", [&](DailyBroadcastConfig& c) { c.content_folders << gone; }, thursday, {}, nullptr, ""},
        {"the build found nothing playable", [&](DailyBroadcastConfig& c) { c.content_folders = {library.folder("refused")}; },
         thursday, {"no-content-day:2026-03-12"}, "sources_unusable", "general"},
        {"another day found nothing", [](DailyBroadcastConfig&) {}, thursday, {"no-content-day:2026-03-11"}, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each case changes its own copy, so one case does not affect the next.
        DailyBroadcastConfig changed = config;
        c.change(changed);
        const std::optional<ContentGap> gap = content_gap(changed, c.day, c.warnings);
        // Asserted before the fields are compared: past this point a present gap comes with a
        // non-null reason, and an absent one is skipped.
        ASSERT_EQ(gap.has_value(), c.reason != nullptr);
        if (!gap) continue;
        EXPECT_EQ(gap->day, c.day);
        EXPECT_EQ(gap->reason, c.reason);
        EXPECT_EQ(gap->page, c.page);
        // The occasion's name is filled in for the occasion page alone and must come back with its
        // braces unchanged.
        EXPECT_EQ(gap->occasion, gap->page == "occasion" ? occasion.name : QString());
    }

    // Several days looked at in one moment: those that take one list share its answer, and a
    // day of another list has its own.
    DailyBroadcastConfig gone_on_friday = config;
    gone_on_friday.friday_folders = {gone};
    ContentGapLook look(gone_on_friday);
    EXPECT_FALSE(look.gap_of(thursday));
    const std::optional<ContentGap> friday_gap = look.gap_of(friday);
    ASSERT_TRUE(friday_gap);
    EXPECT_EQ(friday_gap->reason, "sources_missing");
    // Wednesday uses the general list again after Friday's was found missing, so an answer
    // remembered for Friday must not be given for it.
    EXPECT_FALSE(look.gap_of(thursday.addDays(-1)));
}
