/*
 * Checks the records that hold the program's settings and plans: how each is read from a JSON map,
 * what it does with odd values and how it is written back. Some records refuse unknown or missing
 * keys, while others fall back to defaults, and the tests fix which does which. Limits are mostly
 * applied in from_dict and not on plain assignment, so a record filled in code can hold a value
 * that changes when it is read again. Most groups end in expect_round_trip, which joins to_dict,
 * from_dict and the equality operator.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::keys_of;

namespace {

// Works for any record with to_dict, from_dict and equality. The keys are compared in order, so a
// new or moved field has to be added to the caller's list. The record passed in must already be in
// its normal form, because a value that reading would clamp or rename comes back different.
template <typename R>
void expect_round_trip(const R& record, const std::vector<std::string>& keys) {
    const Json map = record.to_dict();
    EXPECT_EQ(keys_of(map), keys);
    EXPECT_EQ(R::from_dict(map), record) << map.dump();
}

}  // namespace

// ---- Location, calculation settings and manual times ---------------------------------------

TEST(Location, ReadsHeetSpellingsAndRejectsShapeErrors) {
    // The seven keys a location cannot do without. The cases below copy this map and spoil one
    // thing each.
    const Json base{{"name_ar", "هيت"},  {"name_en", "Hit"},         {"country_ar", "العراق"}, {"country_en", "Iraq"},
                    {"latitude", 33.6}, {"longitude", 42.8},         {"timezone", "Asia/Baghdad"}};
    // Several spellings of the town become "Heet". The match is exact: "Hit " with a trailing
    // space is left as it is, and other names pass through.
    const std::vector<std::pair<std::string, std::string>> names{
        {"HIT", "Heet"}, {"Hit", "Heet"}, {"Hīt", "Heet"}, {"Hit ", "Hit "}, {"Baghdad", "Baghdad"}};
    for (const auto& [stored, expected] : names) {
        Json map = base;
        map["name_en"] = stored;
        EXPECT_EQ(ustr(Location::from_dict(map).name_en), expected) << stored;
    }
    Json lower_country = base;
    // The renaming also depends on the country, which must be spelled exactly "Iraq".
    lower_country["country_en"] = "iraq";
    EXPECT_EQ(Location::from_dict(lower_country).name_en, "Hit");

    const Location city = Location::from_dict(base);
    // Elevation and the custom flag may be missing and then take these values.
    EXPECT_EQ(city.elevation, 0.0);
    EXPECT_FALSE(city.custom);
    // An unknown key is an error and is not ignored, and so is a missing required one.
    Json extra = base;
    extra["population"] = 1;
    EXPECT_THROW(Location::from_dict(extra), TypeError);
    Json missing = base;
    missing.erase("timezone");
    EXPECT_THROW(Location::from_dict(missing), TypeError);
    // An Iraqi city's English name is judged by its spelling, so it must be a text.
    Json unnamed = base;
    unnamed["name_en"] = nullptr;
    EXPECT_THROW(Location::from_dict(unnamed), TypeError);

    // This copy already carries the corrected name "Heet", so reading it again changes nothing. A
    // record named "Hit" would not come back equal.
    Location custom = city;
    custom.elevation = 55.5;
    custom.custom = true;
    expect_round_trip(custom, {"name_ar", "name_en", "country_ar", "country_en", "latitude", "longitude", "timezone",
                               "elevation", "custom"});
    EXPECT_EQ(city.display_name("ar"), QString::fromUtf8("هيت، العراق"));
    // Only the exact code "ar" selects Arabic; other codes, including "AR" and empty text, give
    // the English form.
    for (const char* language : {"en", "AR", ""}) EXPECT_EQ(city.display_name(language), "Heet, Iraq");
}

TEST(CalculationConfig, DefaultsFallbackAndStrictEnumerations) {
    const CalculationConfig empty = CalculationConfig::from_dict(Json::object());
    EXPECT_EQ(empty, CalculationConfig());
    const Json written = empty.to_dict();
    // The dumped text fixes key order, the spelling of the enumerations and the number types: the
    // angles are written as 18.0 and the adjustments as whole numbers.
    EXPECT_EQ(written.dump(), R"({"method":"mwl","madhab":"standard","high_latitude_rule":"angle_based",)"
                              R"("daylight_saving_mode":"automatic","custom_fajr_angle":18.0,"custom_isha_angle":17.0,)"
                              R"("adjustments":{"fajr":0,"sunrise":0,"dhuhr":0,"asr":0,"maghrib":0,"isha":0}})");
    // An unreadable daylight saving mode quietly becomes automatic.
    for (const Json& mode : {Json("summer"), Json(1), Json(nullptr)}) {
        EXPECT_EQ(CalculationConfig::from_dict(Json{{"daylight_saving_mode", mode}}).daylight_saving_mode,
                  DaylightSavingMode::AUTOMATIC);
    }
    // The method is strict where the daylight saving mode is lenient: an unknown, null or
    // differently capitalised value throws, so prayer times are not computed with a method nobody
    // chose.
    for (const Json& method : {Json("summer"), Json(nullptr), Json("MWL"), Json("Mwl")}) {
        EXPECT_THROW(CalculationConfig::from_dict(Json{{"method", method}}), ValueError) << method.dump();
    }
    EXPECT_THROW(CalculationConfig::from_dict(Json{{"extra", 1}}), TypeError);
    EXPECT_THROW(CalculationConfig::from_dict(nullptr), TypeError);
    // Stored adjustments replace the default map and are not merged into it, so one entry remains.
    // Lookups have to go through int_map_value, which gives 0 for a missing prayer.
    const CalculationConfig only_fajr = CalculationConfig::from_dict(Json{{"adjustments", {{"fajr", 2}}}});
    EXPECT_EQ(only_fajr.adjustments.size(), 1u);
    EXPECT_EQ(int_map_value(only_fajr.adjustments, "dhuhr"), 0);

    CalculationConfig custom;
    // Each field set here differs from its default, so a field the writer or reader forgot would
    // show up in the comparison.
    custom.method = CalculationMethod::CUSTOM;
    custom.madhab = Madhab::HANAFI;
    custom.daylight_saving_mode = DaylightSavingMode::FORCE_OFF;
    custom.custom_fajr_angle = 19.5;
    expect_round_trip(custom, {"method", "madhab", "high_latitude_rule", "daylight_saving_mode", "custom_fajr_angle",
                               "custom_isha_angle", "adjustments"});
}

TEST(ZizareVurud, NextPrayerIsTheFirstObligatoryOneStrictlyAhead) {
    const QTimeZone baghdad("Asia/Baghdad");
    const QDate day(2026, 6, 1);
    // Builds a moment from a Baghdad wall clock time, which keeps the table below readable.
    const auto at = [&](int hour, int minute) { return DateTime::from_wall(day, QTime(hour, minute), baghdad); };
    ZizareVurud times{day, Location{"هيت", "Heet", "العراق", "Iraq", 33.6367, 42.8277, "Asia/Baghdad"}, {}};
    times.times = {{"fajr", at(3, 40)}, {"sunrise", at(5, 0)},    {"dhuhr", at(12, 5)},
                   {"asr", at(15, 45)}, {"maghrib", at(19, 10)}, {"isha", at(20, 40)}};
    // The cases cover a moment before the first prayer, the gap around sunrise, the exact start of
    // a prayer and the last minute before the final one.
    const struct {
        DateTime now;
        const char* expected;
    } cases[] = {
        {at(1, 0), "fajr"},
        {at(4, 30), "dhuhr"},     // between Fajr and sunrise: sunrise is never the answer
        {at(15, 45), "maghrib"},  // a time equal to now does not count
        {at(20, 39), "isha"},
        // Another zone's reading of the same moment compares as an instant.
        {at(15, 44).to_zone(QTimeZone::utc()), "asr"},
    };
    for (const auto& c : cases) {
        const auto [key, time] = times.next_prayer(c.now);
        EXPECT_EQ(key, c.expected) << c.now.iso().toStdString();
        // The returned time must belong to the returned key, so the two cannot be taken from
        // different entries.
        EXPECT_EQ(time, times.times.at(key));
    }
    // From the start of Isha on there is no next prayer that day, and the caller has to handle the
    // exception. In the last case London clocks show 18:40 for 20:40 in Baghdad; comparing clock
    // readings would wrongly find Maghrib at 19:10 still ahead.
    for (const DateTime& late : {at(20, 40), at(23, 59), at(20, 40).to_zone(QTimeZone("Europe/London"))}) {
        EXPECT_THROW((void)times.next_prayer(late), LookupError) << late.iso().toStdString();
    }
}

TEST(ManualPrayerSchedule, StoresValuesAsTheyCome) {
    const ManualPrayerSchedule empty = ManualPrayerSchedule::from_dict(Json::object());
    EXPECT_EQ(empty, ManualPrayerSchedule());
    // Reading does not check that the text is a time of day, so code that uses these values must
    // be ready for one that cannot be parsed.
    const ManualPrayerSchedule odd = ManualPrayerSchedule::from_dict(Json{{"times", {{"fajr", "25:99"}}}});
    EXPECT_EQ(odd.times.front().second, "25:99");
    EXPECT_THROW(ManualPrayerSchedule::from_dict(Json{{"city", "x"}}), TypeError);
    ManualPrayerSchedule schedule{true, "2026-01-02", "Heet", {{"fajr", "05:01"}, {"isha", "19:00"}}};
    expect_round_trip(schedule, {"enabled", "day", "city_name", "times"});
}

// ---- Event audio policies, protected events and rundown manifests ---------------------------

TEST(EventAudioPolicy, LenientReading) {
    // This record is lenient: null, false and empty values give the defaults, and the unknown key
    // "other" is ignored, where the stricter records throw.
    for (const Json& empty : {Json(nullptr), Json::object(), Json{{"other", 1}}, Json(false), Json(""), Json::array()}) {
        EXPECT_EQ(EventAudioPolicy::from_dict(empty), EventAudioPolicy()) << empty.dump();
    }
    // Modes are matched by exact spelling, and anything unknown means no audio.
    EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"mode", "FILE"}}).mode, "none");
    EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"mode", nullptr}}).mode, "none");
    EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"mode", "folder_random"}}).mode, "folder_random");
    // The gap is held between 5 and 15 seconds: 0 rises to 5, 99 drops to 15, 12.7 is cut to 12
    // and the text "8" is read as a number.
    const std::vector<std::pair<Json, int>> gaps{{0, 5}, {99, 15}, {12.7, 12}, {"8", 8}};
    for (const auto& [stored, expected] : gaps) {
        EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"safety_gap_seconds", stored}}).safety_gap_seconds, expected);
    }
    // Leniency ends at numbers: text that is no number is a ValueError, null is a TypeError, and
    // so is a non-empty list in place of the map.
    EXPECT_THROW(EventAudioPolicy::from_dict(Json{{"safety_gap_seconds", "eight"}}), ValueError);
    EXPECT_THROW(EventAudioPolicy::from_dict(Json{{"next_index", nullptr}}), TypeError);
    EXPECT_THROW(EventAudioPolicy::from_dict(Json::array({1})), TypeError);
    // A negative index would point before the first file, so it becomes 0; positive values are
    // kept.
    EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"next_index", -4}}).next_index, 0);
    EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"next_index", 7}}).next_index, 7);

    EventAudioPolicy wide{"folder_sequence", "/audio/intros", 20, 3, "/audio/intros/a.mp3"};
    // Writing does not clamp, so the 20 set in code is stored as it is and becomes 15 on the next
    // read.
    EXPECT_EQ(wide.to_dict()["safety_gap_seconds"], 20);
    EXPECT_EQ(EventAudioPolicy::from_dict(wide.to_dict()).safety_gap_seconds, 15);
    // Back within the limits, since a gap of 20 would not survive the round trip.
    wide.safety_gap_seconds = 12;
    expect_round_trip(wide, {"mode", "source", "safety_gap_seconds", "next_index", "last_file"});
}

TEST(RundownRecords, ItemAndEventReading) {
    const Json item{{"path", "/a.mp3"}, {"kind", "content"}, {"planned_start", "2026-01-01T10:00:00+03:00"},
                    {"duration_ms", 180000}};
    const RundownItem whole = RundownItem::from_dict(item);
    // Without a planned play time the item is planned for its full duration.
    EXPECT_EQ(whole.planned_play_ms, 180000);
    EXPECT_FALSE(whole.interruptible);
    Json negative = item;
    // A negative duration becomes 0, and the play time derived from it follows.
    negative["duration_ms"] = -5;
    EXPECT_EQ(RundownItem::from_dict(negative).planned_play_ms, 0);
    EXPECT_EQ(RundownItem::from_dict(negative).duration_ms, 0);
    Json zero_play = item;
    // A stored 0 is kept as a real value. Treating it as missing would bring back the full 180000
    // ms.
    zero_play["planned_play_ms"] = 0;
    zero_play["interruptible"] = 1;
    EXPECT_EQ(RundownItem::from_dict(zero_play).planned_play_ms, 0);
    EXPECT_TRUE(RundownItem::from_dict(zero_play).interruptible);
    Json no_start = item;
    // The start is required and unknown keys are refused, so an item is either complete or not
    // read.
    no_start.erase("planned_start");
    EXPECT_THROW(RundownItem::from_dict(no_start), TypeError);
    Json titled = item;
    titled["title"] = "x";
    EXPECT_THROW(RundownItem::from_dict(titled), TypeError);
    expect_round_trip(RundownItem{"/s.mp3", "interstitial", "2026-01-01T10:03:00+03:00", 9000, "", true, 8000},
                      {"path", "kind", "planned_start", "duration_ms", "source_folder", "interruptible", "planned_play_ms"});

    const Json event{{"id", "adhan:fajr"},
                     {"kind", "adhan"},
                     {"event_time", "2026-01-01T05:00:00+03:00"},
                     {"protected_start", "2026-01-01T04:58:00+03:00"},
                     {"protected_end", "2026-01-01T05:05:00+03:00"}};
    // Priorities are converted to whole numbers, from text or by cutting the fraction, but are not
    // clamped: -3 stays -3.
    const std::vector<std::pair<Json, int>> priorities{{"85", 85}, {99.9, 99}, {-3, -3}};
    for (const auto& [stored, expected] : priorities) {
        Json map = event;
        map["priority"] = stored;
        EXPECT_EQ(ProtectedEvent::from_dict(map).priority, expected);
    }
    EXPECT_EQ(ProtectedEvent::from_dict(event).priority, 0);
    Json no_end = event;
    no_end.erase("protected_end");
    EXPECT_THROW(ProtectedEvent::from_dict(no_end), TypeError);
    EXPECT_THROW(ProtectedEvent::from_dict(nullptr), TypeError);
    ProtectedEvent full = ProtectedEvent::from_dict(event);
    // The optional paths and the priority are filled so that the round trip covers more than the
    // required fields.
    full.main_path = "/adhan.mp3";
    full.priority = 100;
    expect_round_trip(full, {"id", "kind", "event_time", "protected_start", "protected_end", "main_path", "before_path",
                             "after_path", "priority"});
}

TEST(RundownRecords, ManifestReadWholeOrNotAtAll) {
    // Null and an empty map both stand for a manifest that was not generated yet, with the status
    // "empty".
    EXPECT_EQ(RundownManifest::from_dict(nullptr), RundownManifest());
    EXPECT_EQ(RundownManifest::from_dict(Json::object()).status, "empty");
    EXPECT_EQ(RundownManifest::from_dict(Json{{"status", "ready"}}).status, "ready");
    EXPECT_EQ(RundownManifest::from_dict(Json{{"status", "stale"}}).status, "stale");
    // Warnings are a list of texts, so the number 404 is read as "404".
    EXPECT_EQ(RundownManifest::from_dict(Json{{"warnings", {404, "no-content"}}}).warnings,
              QStringList({"404", "no-content"}));

    // A duration is not among the required keys of an item, so three keys are enough here.
    const Json good{{"path", "/a.mp3"}, {"kind", "content"}, {"planned_start", "2026-01-01T10:00:00+03:00"}};
    Json items = Json::array();
    for (int i = 0; i < 40; ++i) items.push_back(good);
    Json forty{{"items", items}};
    EXPECT_EQ(RundownManifest::from_dict(forty).items.size(), 40u);
    Json bad = good;
    bad.erase("path");
    // One bad entry after 40 good ones refuses the whole manifest. Skipping it would leave a plan
    // with an unnoticed gap.
    forty["items"].push_back(bad);
    EXPECT_THROW(RundownManifest::from_dict(forty), TypeError);
    // An unknown key, a null list, and an event that is no map are refused in the same way; unlike
    // a missing key, a null list does not mean an empty one.
    for (const Json& broken : {Json{{"version", 1}}, Json{{"items", nullptr}}, Json{{"events", {1}}},
                               Json{{"warnings", nullptr}}}) {
        EXPECT_THROW(RundownManifest::from_dict(broken), TypeError) << broken.dump();
    }

    RundownManifest manifest;
    manifest.day = "2026-01-01";
    manifest.starts_at = manifest.generated_at = "2026-01-01T10:00:00+03:00";
    manifest.ends_at = "2026-01-02T10:00:00+03:00";
    manifest.source_name = "General daily content";
    manifest.status = "ready";
    manifest.items.push_back(RundownItem::from_dict(good));
    // The three times are placeholder letters. They come back unchanged because an event's times
    // are kept as text and are not parsed on reading.
    manifest.events.push_back(ProtectedEvent{"night-2026-01-01", "scheduled", "a", "b", "c", "/n.mp3", "", "", 75});
    manifest.warnings = {"content-reused", "conflict:a:b"};
    expect_round_trip(manifest, {"day", "generated_at", "starts_at", "ends_at", "source_name", "status", "items",
                                 "events", "warnings"});
}

// ---- Playlist state, scheduled clips, broadcast sequences and occasions ---------------------

TEST(PlaylistState, FieldByFieldWithoutNormalisation) {
    // The defaults are compared as text, which also fixes their order. An index of -1 goes with
    // the empty file list, as no entry is selected.
    EXPECT_EQ(PlaylistState().to_dict().dump(),
              R"({"files":[],"current_index":-1,"position_ms":0,"volume":70,"repeat_mode":"all","shuffle":false,)"
              R"("durations_ms":{},"start_anchor":"fajr"})");
    EXPECT_EQ(BroadcastSequence().to_dict().dump(), R"({"folder":"","next_index":0,"cycle":true})");
    // The volume is kept as stored, even above 100, so limiting it is the task of whoever uses
    // this state.
    EXPECT_EQ(PlaylistState::from_dict(Json{{"volume", 150}}).volume, 150);
    // Values are taken as they come, but unknown keys are still refused.
    EXPECT_THROW(PlaylistState::from_dict(Json{{"volumes", 1}}), TypeError);
    EXPECT_THROW(BroadcastSequence::from_dict(Json{{"loop", true}}), TypeError);

    PlaylistState state;
    state.files = {"/a.mp3", "/b.mp3"};
    state.current_index = 1;
    state.position_ms = 1234;
    state.repeat_mode = "one";
    // The durations are keyed by path and not by position, so they stay right when the list is
    // reordered.
    state.durations_ms = {{"/a.mp3", 1000}, {"/b.mp3", 2000}};
    state.start_anchor = "now";
    expect_round_trip(state, {"files", "current_index", "position_ms", "volume", "repeat_mode", "shuffle",
                              "durations_ms", "start_anchor"});
    expect_round_trip(BroadcastSequence{"/seq", 4, false}, {"folder", "next_index", "cycle"});
}

TEST(PlaylistState, ExistingFilesKeepsOrderAndRepeats) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.mp3");
    // An empty file is enough: the check is whether it exists, not whether it can be played.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    PlaylistState state;
    // The missing file and the directory are left out. The real file is listed twice and must
    // appear twice, so the result cannot be built through a set.
    state.files = {file, dir.filePath("missing.mp3"), dir.path(), file};
    EXPECT_EQ(state.existing_files(), QStringList({file, file}));
}

TEST(ScheduledClip, ReadingNormalisesAsStored) {
    // Only the id and the time are required; the rest must equal a plain new clip.
    const ScheduledClip bare = ScheduledClip::from_dict(Json{{"id", "c1"}, {"time", "07:30"}});
    ScheduledClip expected;
    expected.id = "c1";
    expected.time = "07:30";
    EXPECT_EQ(bare, expected);

    // The folder_ spellings are shortened to the names used for clips. An unknown source such as
    // "shuffle" passes through unchanged and does not fall back.
    const std::vector<std::pair<std::string, std::string>> sources{
        {"folder_sequence", "sequence"}, {"folder_random", "random"}, {"sequence", "sequence"},
        {"random", "random"},            {"file", "file"},            {"shuffle", "shuffle"}};
    for (const auto& [stored, read] : sources) {
        EXPECT_EQ(ustr(ScheduledClip::from_dict(Json{{"id", "c"}, {"time", "1:00"}, {"source", stored}}).source), read);
    }
    // Adds one field to the smallest valid clip, so an exception or a changed value can come from
    // that field alone.
    const auto read = [](const char* key, const Json& value) {
        return ScheduledClip::from_dict(Json{{"id", "c"}, {"time", "1:00"}, {key, value}});
    };
    EXPECT_EQ(read("next_index", -3).next_index, 0);
    EXPECT_EQ(read("next_index", "4").next_index, 4);
    // The offset is held between 0 and 360 minutes, fractions are cut, and text that is no number
    // throws instead of falling back.
    EXPECT_EQ(read("offset_minutes", 500).offset_minutes, 360);
    EXPECT_EQ(read("offset_minutes", -5).offset_minutes, 0);
    EXPECT_EQ(read("offset_minutes", 12.9).offset_minutes, 12);
    EXPECT_THROW(read("offset_minutes", "soon"), ValueError);
    EXPECT_THROW(read("offset_minutes", nullptr), TypeError);
    // The source has to be a text; a list is refused, and so is a key the clip does not know.
    EXPECT_THROW(read("source", Json::array()), TypeError);
    EXPECT_THROW(read("title", "x"), TypeError);
    // A stored null name stays null, and is written back so.
    const ScheduledClip unnamed = read("name", nullptr);
    // The name is optional in the C++ sense: nullopt for a stored null, which is different from
    // the empty text a clip gets when the key is missing.
    EXPECT_EQ(unnamed.name, std::nullopt);
    EXPECT_TRUE(unnamed.to_dict()["name"].is_null());
    EXPECT_EQ(bare.to_dict()["name"], "");
    EXPECT_THROW(ScheduledClip::from_dict(Json{{"id", "c"}}), TypeError);

    ScheduledClip clip = bare;
    clip.name = "News";
    clip.source = "random";
    clip.folder = "/news";
    clip.schedule_mode = "before_prayer";
    // The prayer and the offset belong to the before_prayer mode set above; the clock time stays
    // in the record because it is required in either case.
    clip.prayer = "asr";
    clip.offset_minutes = 15;
    clip.before_audio.mode = "file";
    clip.before_audio.source = "/intro.mp3";
    const Json written = clip.to_dict();
    // The nested policy must be written as a map, not as text, or reading it back would fail.
    EXPECT_TRUE(written["before_audio"].is_object());
    expect_round_trip(clip, {"id", "time", "name", "file", "folder", "enabled", "source", "next_index", "profile",
                             "last_selected_file", "last_fired_on", "schedule_mode", "prayer", "offset_minutes",
                             "before_audio", "after_audio"});
}

TEST(OccasionProgram, ReadingAndActiveDays) {
    const Json stored{{"id", "0123456789abcdef0123456789abcdef"},
                      {"name", "Ramadan"},
                      {"start_date", "2025-03-01"},
                      {"end_date", "2025-03-30"}};
    const OccasionProgram occasion = OccasionProgram::from_dict(stored);
    // Folders may be missing and mean none, and an occasion without the flag is enabled.
    EXPECT_TRUE(occasion.folders.isEmpty());
    EXPECT_TRUE(occasion.enabled);
    Json extra = stored;
    extra["colour"] = "red";
    EXPECT_THROW(OccasionProgram::from_dict(extra), TypeError);
    Json no_end = stored;
    no_end.erase("end_date");
    EXPECT_THROW(OccasionProgram::from_dict(no_end), TypeError);

    // Both the first and the last day count as active, and the neighbouring days do not.
    EXPECT_TRUE(occasion.active_on(QDate(2025, 3, 1)));
    EXPECT_TRUE(occasion.active_on(QDate(2025, 3, 30)));
    EXPECT_FALSE(occasion.active_on(QDate(2025, 2, 28)));
    EXPECT_FALSE(occasion.active_on(QDate(2025, 3, 31)));
    OccasionProgram disabled = occasion;
    // The flag decides before the dates do: this day lies well inside the range.
    disabled.enabled = false;
    EXPECT_FALSE(disabled.active_on(QDate(2025, 3, 10)));
    OccasionProgram backwards = occasion;
    // An end before the start makes the occasion inactive on the tested day. That day lies between
    // the two dates, so swapping them silently would return true and fail here.
    backwards.end_date = "2025-02-01";
    EXPECT_FALSE(backwards.active_on(QDate(2025, 2, 15)));

    OccasionProgram full = occasion;
    full.folders = {"/ramadan"};
    full.separator_sources = {"/ramadan-sep"};
    expect_round_trip(full, {"id", "name", "start_date", "end_date", "folders", "enabled", "separator_sources"});
}

// ---- Daily broadcast settings ---------------------------------------------------------------

TEST(DailyBroadcastConfig, DefaultMapAndEmptyReading) {
    const Json written = DailyBroadcastConfig().to_dict();
    // The count, the first key and the last key guard the layout without listing every field.
    // Adding a setting means changing this number.
    EXPECT_EQ(written.size(), 46u);
    EXPECT_EQ(written.begin().key(), "enabled");
    EXPECT_EQ(keys_of(written).back(), "next_retry_at");
    EXPECT_EQ(written["occasions"], Json::array());
    EXPECT_EQ(written["standby_manifest"], RundownManifest().to_dict());

    DailyBroadcastConfig expected;
    // An empty map does not give quite the same record as the constructor: a missing refresh mode
    // reads as "clock". The other fields agree.
    expected.refresh_mode = "clock";
    EXPECT_EQ(DailyBroadcastConfig::from_dict(Json::object()), expected);
    // Lenient values do not mean a lenient shape: null and unknown keys are refused.
    EXPECT_THROW(DailyBroadcastConfig::from_dict(nullptr), TypeError);
    EXPECT_THROW(DailyBroadcastConfig::from_dict(Json{{"surprise", 1}}), TypeError);
}

TEST(DailyBroadcastConfig, FixedSetsAndClamps) {
    struct Case {
        const char* key;
        Json stored;
        Json expected;
    };
    // Unknown modes fall back to a fixed choice, and numbers move to the nearest limit after any
    // fraction is cut, such as 7.9 to 7. Sunrise is no valid refresh prayer and becomes Fajr.
    // Flags follow truth by emptiness: 0, null and empty text are false, but the text "false" is
    // not empty and so is true.
    const std::vector<Case> cases{
        {"refresh_mode", "weekly", "clock"},
        {"refresh_mode", "smart", "smart"},
        {"generation_mode", "auto", "automatic"},
        {"night_schedule_mode", "after-isha", "clock"},
        {"activate_mode", 5, "safe_boundary"},
        {"activate_mode", "immediate", "immediate"},
        {"refresh_prayer", "sunrise", "fajr"},
        {"refresh_prayer", Json::array(), "fajr"},
        {"target_hours", 0, 1},
        {"target_hours", 30, 24},
        {"retry_minutes", 0, 1},
        {"retry_minutes", 500, 120},
        {"retry_minutes", 7.9, 7},
        {"retry_minutes", "15", 15},
        {"evening_lead_minutes", 0, 1},
        {"evening_lead_minutes", 200, 180},
        {"night_offset_minutes", -10, 0},
        {"night_offset_minutes", 400, 360},
        {"refresh_offset_minutes", 361, 360},
        {"auto_start", 0, false},
        {"auto_start", nullptr, false},
        {"auto_start", "", false},
        {"auto_start", "false", true},
        {"smart_window_start", 7, "7"},
    };
    for (const Case& c : cases) {
        // Going through to_dict lets one table hold texts, numbers and flags without naming a
        // member for each case.
        const Json read = DailyBroadcastConfig::from_dict(Json{{c.key, c.stored}}).to_dict();
        EXPECT_EQ(read[c.key], c.expected) << c.key << " " << c.stored.dump();
    }
    EXPECT_TRUE(DailyBroadcastConfig::from_dict(Json::object()).auto_sync);
    // Fallback has its limits: a list as refresh_mode throws, although the same list as
    // refresh_prayer becomes "fajr" in the table above. The kind of exception is left open here.
    for (const Json& bad : {Json{{"retry_minutes", nullptr}}, Json{{"retry_minutes", "soon"}},
                            Json{{"refresh_mode", Json::array()}}, Json{{"generation_mode", Json::object()}}}) {
        EXPECT_ANY_THROW(DailyBroadcastConfig::from_dict(bad)) << bad.dump();
    }
}

TEST(DailyBroadcastConfig, OccasionsManifestsAndRoundTrip) {
    const Json occasion{{"id", "a"}, {"name", "A"}, {"start_date", "2025-01-01"}, {"end_date", "2025-01-02"}};
    Json second = occasion;
    second["id"] = "b";
    // Two maps in braces make a list, and its order must be kept: the second occasion is checked
    // by position.
    const DailyBroadcastConfig two = DailyBroadcastConfig::from_dict(Json{{"occasions", {occasion, second}}});
    ASSERT_EQ(two.occasions.size(), 2u);
    EXPECT_EQ(two.occasions[1].id, "b");
    // One occasion with an unknown key, or one that is no map, makes the whole configuration
    // unreadable; it is not dropped from the list.
    Json extra = occasion;
    extra["x"] = 1;
    EXPECT_THROW(DailyBroadcastConfig::from_dict(Json{{"occasions", {extra}}}), TypeError);
    EXPECT_THROW(DailyBroadcastConfig::from_dict(Json{{"occasions", {1}}}), TypeError);

    DailyBroadcastConfig config;
    config.enabled = true;
    config.content_folders = {"/content"};
    config.weekly_enabled = true;
    // The weekly slots are assigned as plain JSON, so their inner keys are not backed by a record
    // of their own in this test.
    config.weekly_slots = Json::array({{{"day", 4}, {"start", "08:00"}, {"end", "12:00"}}});
    config.selection_history = {"/content/a.mp3"};
    config.occasions = two.occasions;
    config.active_manifest.status = "ready";
    // The last two durations agree and the item is complete, so the nested manifest reads back
    // equal.
    config.active_manifest.items.push_back(RundownItem{"/content/a.mp3", "content", "2026-01-01T00:00:00+03:00", 1000, "/content", false, 1000});
    config.last_generation_error = "missing:/a|/b";
    const Json written = config.to_dict();
    EXPECT_EQ(DailyBroadcastConfig::from_dict(written), config);
    // A filled configuration writes the same keys in the same order as an empty one, so no field
    // is left out for being empty.
    EXPECT_EQ(keys_of(written), keys_of(DailyBroadcastConfig().to_dict()));
}

// ---- Audio settings -----------------------------------------------------------------------

TEST(AudioConfig, EmptyMapReadsTheOlderMeanings) {
    const AudioConfig read = AudioConfig::from_dict(Json::object());
    AudioConfig expected;
    // A missing lead time reads as 7 minutes, which is not the value a new AudioConfig starts
    // with. The expected record has to be adjusted for it.
    expected.transition_lead_minutes = 7;
    // Without stored data the policies are plain ones, while a new AudioConfig starts with the
    // built-in audio. The loop binds by reference, otherwise it would change copies.
    for (auto& [prayer, policy] : expected.adhan_before) policy = EventAudioPolicy();
    EXPECT_EQ(read, expected);
    // The folder still names the built-in audio although the policies were not derived from it.
    // That derivation happens when transition_folder is stored explicitly, as a later test shows.
    EXPECT_EQ(read.transition_folder, "__BUILTIN_BEFORE_ADHAN__");
    EXPECT_THROW(AudioConfig::from_dict(nullptr), TypeError);
    EXPECT_THROW(AudioConfig::from_dict(Json{{"volume", 1}}), TypeError);
}

TEST(AudioConfig, MigratesOlderFoldersAndMarkers) {
    // The two folder fields are spread over the prayers: Fajr takes the first and the other
    // prayers take the second. The original fields are kept.
    const AudioConfig folders = AudioConfig::from_dict(Json{{"fajr_folder", "/F"}, {"regular_folder", "/R"}});
    EXPECT_EQ(folders.adhan_folders.keys(), OBLIGATORY_PRAYERS);
    EXPECT_EQ(folders.adhan_folders.at("fajr"), "/F");
    EXPECT_EQ(folders.adhan_folders.at("isha"), "/R");
    EXPECT_EQ(folders.fajr_folder, "/F");

    // An entry that is present wins even when it is empty, so Fajr stays without a folder. Dhuhr
    // has no entry and takes the regular folder, and sunrise is dropped because it has no adhan.
    const AudioConfig kept = AudioConfig::from_dict(
        Json{{"fajr_folder", "/F"}, {"regular_folder", "/R"}, {"adhan_folders", {{"fajr", ""}, {"sunrise", "/S"}}}});
    EXPECT_EQ(kept.adhan_folders.at("fajr"), "");
    EXPECT_EQ(kept.adhan_folders.at("dhuhr"), "/R");
    EXPECT_FALSE(kept.adhan_folders.contains("sunrise"));

    // The map is stored with Isha first and two prayers only. After reading, the keys are complete
    // and stand in the fixed prayer order, whatever the order in the file.
    const AudioConfig reordered =
        AudioConfig::from_dict(Json{{"last_random_adhan", {{"isha", "/i.mp3"}, {"fajr", "/f.mp3"}}}});
    EXPECT_EQ(reordered.last_random_adhan.keys(), OBLIGATORY_PRAYERS);

    // The random marker is turned into the folder marker, while paths, the silent marker and empty
    // text are kept. Maghrib is missing and gets the built-in adhan.
    const AudioConfig assigned = AudioConfig::from_dict(
        Json{{"assignments", {{"fajr", "__RANDOM__"}, {"asr", "/a.mp3"}, {"dhuhr", "__SILENT__"}, {"isha", ""}}}});
    EXPECT_EQ(assigned.assignments.at("fajr"), "__FOLDER__");
    EXPECT_EQ(assigned.assignments.at("asr"), "/a.mp3");
    EXPECT_EQ(assigned.assignments.at("dhuhr"), "__SILENT__");
    EXPECT_EQ(assigned.assignments.at("maghrib"), "__BUILTIN__");
    EXPECT_EQ(assigned.assignments.at("isha"), "");
}

TEST(AudioConfig, BeforeAdhanPoliciesFromTheTransitionFolder) {
    // The stored folder decides the mode: the built-in marker gives "builtin", a path gives a
    // random pick from that folder, and empty text gives no audio.
    const std::vector<std::pair<Json, std::string>> sources{
        {"__BUILTIN_BEFORE_ADHAN__", "builtin"}, {"/intros", "folder_random"}, {"", "none"}};
    for (const auto& [folder, mode] : sources) {
        const AudioConfig read = AudioConfig::from_dict(Json{{"transition_folder", folder}});
        // The same derived policy must reach each prayer, with the folder as its source and a gap
        // of 10 seconds.
        for (const auto& [prayer, policy] : read.adhan_before) {
            EXPECT_EQ(ustr(policy.mode), mode);
            EXPECT_EQ(policy.source, qstr(folder.get<std::string>()));
            EXPECT_EQ(policy.safety_gap_seconds, 10);
        }
    }
    const Json fajr_policy{{"mode", "file"}, {"source", "/x.mp3"}};
    // A prayer with its own policy keeps it, and the others are still derived from the folder. It
    // is empty here, so they play nothing.
    const AudioConfig one = AudioConfig::from_dict(Json{{"transition_folder", ""}, {"adhan_before", {{"fajr", fajr_policy}}}});
    EXPECT_EQ(one.adhan_before.at("fajr").mode, "file");
    EXPECT_EQ(one.adhan_before.at("asr").mode, "none");
    // An empty policy map counts as not stored, so Fajr takes the mode derived from the folder and
    // not "none".
    const AudioConfig empty_fajr =
        AudioConfig::from_dict(Json{{"transition_folder", "/t"}, {"adhan_before", {{"fajr", Json::object()}}}});
    EXPECT_EQ(empty_fajr.adhan_before.at("fajr").mode, "folder_random");
    // An error inside a nested policy is passed on to the caller, and a text in place of the map
    // of policies is refused.
    EXPECT_THROW(AudioConfig::from_dict(Json{{"adhan_before", {{"fajr", {{"next_index", "x"}}}}}}), ValueError);
    EXPECT_THROW(AudioConfig::from_dict(Json{{"adhan_after", "none"}}), TypeError);
}

TEST(AudioConfig, ClampsAndModes) {
    struct Case {
        const char* key;
        Json stored;
        Json expected;
    };
    // The scheduled volume is held between 0 and 100, the automatic target starts at 20 and the
    // lead time runs from 1 to 30 minutes. The adhan volume is not limited and stays at 250. An
    // unknown volume mode becomes "manual".
    const std::vector<Case> cases{
        {"scheduled_volume", 150, 100},      {"scheduled_volume", -5, 0},        {"automatic_volume_target", 10, 20},
        {"transition_lead_minutes", 0, 1},   {"transition_lead_minutes", 45, 30}, {"transition_lead_minutes", "12", 12},
        {"transition_lead_minutes", 12.9, 12}, {"adhan_volume", 250, 250},        {"volume_mode", "Automatic", "manual"},
        {"volume_mode", "automatic", "automatic"}, {"resume_mode", "stay_paused", "stay_paused"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioConfig::from_dict(Json{{c.key, c.stored}}).to_dict()[c.key], c.expected) << c.key;
    }
    // The resume mode is an enumeration and strict, unlike the volume mode in the table: a wrong
    // spelling or null throws.
    for (const Json& mode : {Json("STAY_PAUSED"), Json("later"), Json(nullptr)}) {
        EXPECT_THROW(AudioConfig::from_dict(Json{{"resume_mode", mode}}), ValueError);
    }
}

TEST(AudioConfig, WriterOrderAndRoundTrip) {
    const Json written = AudioConfig().to_dict();
    EXPECT_EQ(written["resume_mode"], "next_track");
    // A new configuration starts with built-in audio before each adhan, in contrast to one read
    // from an empty map.
    for (const auto& [prayer, policy] : written["adhan_before"].items()) EXPECT_EQ(policy["mode"], "builtin");
    AudioConfig config;
    config.library = {"/old.mp3"};
    // A change inside each nested map shows whether the maps are written with their contents or
    // only with their defaults.
    config.assignments["asr"] = "/asr.mp3";
    config.adhan_folders["fajr"] = "/fajr";
    config.resume_mode = ResumeMode::SAME_POSITION;
    config.fade_mode = "crossfade";
    config.adhan_after["isha"].mode = "file";
    const Json stored = config.to_dict();
    // Kept to prove that reading leaves its input untouched. The migration fills in and renames
    // entries, which must happen in the record and not in the caller's map.
    const Json copy = stored;
    expect_round_trip(config, {"library", "assignments", "adhan_volume", "resume_mode", "fajr_folder", "regular_folder",
                               "adhan_folders", "last_random_adhan", "scheduled_volume", "fade_ms", "fade_mode",
                               "volume_mode", "automatic_volume_target", "transition_folder", "transition_lead_minutes",
                               "last_transition_file", "adhan_before", "adhan_after"});
    AudioConfig::from_dict(stored);
    EXPECT_EQ(stored, copy);
}

// ---- Display settings ---------------------------------------------------------------------

TEST(HijriDisplayConfig, LegacyAdjustmentAndClamps) {
    const HijriDisplayConfig plain = HijriDisplayConfig::from_dict(Json::object(), 0);
    EXPECT_EQ(plain, HijriDisplayConfig());
    // The second argument is an adjustment kept outside this map. When it is not zero and no mode
    // is stored, it also switches the mode, otherwise the 5 days would have no effect.
    const HijriDisplayConfig legacy = HijriDisplayConfig::from_dict(Json::object(), 5);
    EXPECT_EQ(legacy.mode, "adjustment");
    EXPECT_EQ(legacy.adjustment_days, 5);
    // A stored adjustment wins over the one passed in.
    EXPECT_EQ(HijriDisplayConfig::from_dict(Json{{"adjustment_days", 2}}, 5).adjustment_days, 2);
    // Here a mode is stored but not recognised, so it becomes "automatic" and not "adjustment".
    // The 5 days are still taken over.
    const HijriDisplayConfig capital = HijriDisplayConfig::from_dict(Json{{"mode", "Manual"}}, 5);
    EXPECT_EQ(capital.mode, "automatic");
    EXPECT_EQ(capital.adjustment_days, 5);

    // Leaves out the second argument, so these cases run without an outside adjustment.
    const auto read = [](const Json& map) { return HijriDisplayConfig::from_dict(map); };
    EXPECT_EQ(read({{"adjustment_days", 45}}).adjustment_days, 30);
    EXPECT_EQ(read({{"adjustment_days", -45}}).adjustment_days, -30);
    // Years are held between 1300 and 1700 and months between 1 and 12.
    EXPECT_EQ(read({{"manual_year", 1200}}).manual_year, 1300);
    EXPECT_EQ(read({{"manual_year", 2000}}).manual_year, 1700);
    EXPECT_EQ(read({{"manual_month", 0}}).manual_month, 1);
    EXPECT_EQ(read({{"manual_month", 13}}).manual_month, 12);
    EXPECT_EQ(read({{"manual_day", 0}}).manual_day, 1);
    // The day limit depends on month and year, so those must be settled first. Month 1 has 30 days
    // and month 2 has 29. Month 12 has 30 in a leap year only, which agrees with the usual tabular
    // rule: (11*1300+14) mod 30 is 4, below 11, so 1300 is a leap year, while 1700 gives 24 and is
    // not.
    EXPECT_EQ(read({{"manual_day", 30}, {"manual_month", 1}}).manual_day, 30);
    EXPECT_EQ(read({{"manual_day", 30}, {"manual_month", 2}}).manual_day, 29);
    EXPECT_EQ(read({{"manual_day", 30}, {"manual_month", 12}, {"manual_year", 1300}}).manual_day, 30);
    EXPECT_EQ(read({{"manual_day", 30}, {"manual_month", 12}, {"manual_year", 1700}}).manual_day, 29);
    // Without a stored year the default one applies, and its last month has 29 days.
    EXPECT_EQ(read({{"manual_day", 30}, {"manual_month", 12}}).manual_day, 29);
    EXPECT_EQ(read({{"manual_year", "1450"}}).manual_year, 1450);
    EXPECT_EQ(read({{"manual_year", 1450.8}}).manual_year, 1450);
    EXPECT_THROW(read({{"manual_year", "soon"}}), ValueError);
    EXPECT_THROW(read({{"manual_year", nullptr}}), TypeError);
    EXPECT_THROW(HijriDisplayConfig::from_dict(nullptr), TypeError);

    // Day 17 of month 9 in 1447 lies within the limits, so reading does not move it.
    HijriDisplayConfig manual{"manual", -2, 1447, 9, 17, "2026-02-18"};
    expect_round_trip(manual, {"mode", "adjustment_days", "manual_year", "manual_month", "manual_day",
                               "manual_anchor_gregorian"});
}

TEST(ClockDisplayConfig, ColourFontAndFlags) {
    const auto read = [](const Json& map) { return ClockDisplayConfig::from_dict(map); };
    EXPECT_EQ(read({{"color", "#ABCDEF"}}).color, "#ABCDEF");
    // The clock colour needs seven characters starting with "#". "#abcde" is too short and
    // "abcdefg" lacks the sign, so both give the default.
    EXPECT_EQ(read({{"color", "#abcde"}}).color, "#e2c476");
    EXPECT_EQ(read({{"color", "abcdefg"}}).color, "#e2c476");
    // The digits themselves are not checked here, so drawing code can meet a colour that is not
    // hexadecimal. The prayer card colours below are tested more strictly.
    EXPECT_EQ(read({{"color", "#xyzxyz"}}).color, "#xyzxyz");
    EXPECT_EQ(read({{"font_family", ""}}).font_family, "Segoe UI");
    // Only empty text is replaced by the default font; a single space is kept.
    EXPECT_EQ(read({{"font_family", " "}}).font_family, " ");
    // The size is held between 22 and 52, and a fraction is cut.
    EXPECT_EQ(read({{"font_size", 10}}).font_size, 22);
    EXPECT_EQ(read({{"font_size", 60}}).font_size, 52);
    EXPECT_EQ(read({{"font_size", 30.9}}).font_size, 30);
    // Flags go by emptiness, so the text "false" turns the option on, while the number 0 turns one
    // off.
    EXPECT_TRUE(read({{"arabic_digits", "false"}}).arabic_digits);
    EXPECT_FALSE(read({{"use_24_hour", 0}}).use_24_hour);
    EXPECT_TRUE(read(Json::object()).use_24_hour);
    EXPECT_THROW(ClockDisplayConfig::from_dict(nullptr), TypeError);
    expect_round_trip(ClockDisplayConfig{"Consolas", 40, "#112233", true, false},
                      {"font_family", "font_size", "color", "arabic_digits", "use_24_hour"});
}

TEST(PrayerCardDisplayConfig, ColourTestAndPairs) {
    // An accepted colour is returned in lower case, so equal colours compare equal as text.
    EXPECT_EQ(_valid_hex_colour("#ABCDEF", "f"), "#abcdef");
    // Surrounding spaces are not trimmed, and each character must be a hexadecimal digit. The last
    // two have seven characters or digits but no leading "#".
    for (const Json& bad : {Json(" #abcdef"), Json("#abcdef "), Json("#abcdeg"), Json("abcdef0"), Json(1234567)}) {
        EXPECT_EQ(_valid_hex_colour(bad, "#000000"), "#000000") << bad.dump();
    }
    const PrayerCardDisplayConfig defaults;
    for (const Json& empty : {Json(nullptr), Json::object(), Json{{"gradients", Json::array()}}}) {
        EXPECT_EQ(PrayerCardDisplayConfig::from_dict(empty), defaults);
    }
    // Adds an unknown "noon" entry beside the tested one, so each call also shows that a foreign
    // key does no harm.
    const auto fajr_of = [](const Json& value) {
        return PrayerCardDisplayConfig::from_dict(Json{{"gradients", {{"fajr", value}, {"noon", {"#000000", "#111111"}}}}});
    };
    const PrayerCardDisplayConfig mixed = fajr_of({"#AABBCC", "word"});
    // The two colours are judged one by one: the first is kept in lower case, and the unreadable
    // second falls back to the default for Fajr.
    EXPECT_EQ(mixed.gradients.at("fajr"), std::make_pair(QString("#aabbcc"), QString("#e18a49")));
    EXPECT_EQ(mixed.gradients.at("isha"), defaults.gradients.at("isha"));
    EXPECT_FALSE(mixed.gradients.contains("noon"));
    EXPECT_EQ(mixed.gradients.keys(), PRAYER_KEYS);
    // Without two colours in a list there is no pair, so both defaults are used. A third colour is
    // ignored.
    EXPECT_EQ(fajr_of("#111111").gradients.at("fajr"), defaults.gradients.at("fajr"));
    EXPECT_EQ(fajr_of({"#111111"}).gradients.at("fajr"), defaults.gradients.at("fajr"));
    EXPECT_EQ(fajr_of({"#111111", "#222222", "#333333"}).gradients.at("fajr"),
              std::make_pair(QString("#111111"), QString("#222222")));
    // The same colour twice is a valid pair and gives a flat card.
    EXPECT_EQ(fajr_of({"#111111", "#111111"}).gradients.at("fajr").second, "#111111");

    PrayerCardDisplayConfig custom;
    custom.gradients["asr"] = {"#010203", "#040506"};
    Json written = custom.to_dict();
    EXPECT_EQ(keys_of(written), std::vector<std::string>{"gradients"});
    // The written map is a copy, so changing it must not reach the record.
    written["gradients"]["asr"][0] = "#ffffff";
    EXPECT_EQ(custom.gradients.at("asr").first, "#010203");
    expect_round_trip(custom, {"gradients"});
}

TEST(DisplaySettings, TextFieldsTakeTheTextFormOfAnyValue) {
    struct Case {
        Json stored;
        const char* text;
    };
    // A flag becomes "True" with a capital, lists and maps become compact JSON and numbers their
    // digits. Text is left as it is.
    const std::vector<Case> cases{
        {true, "True"}, {Json::array({1, "a"}), R"([1,"a"])"}, {Json{{"a", 1}}, R"({"a":1})"}, {7, "7"}, {"x", "x"},
    };
    // The same table runs through three records, so the conversion cannot drift apart between
    // them.
    for (const Case& c : cases) {
        EXPECT_EQ(ClockDisplayConfig::from_dict(Json{{"font_family", c.stored}}).font_family, c.text) << c.stored.dump();
        EXPECT_EQ(HijriDisplayConfig::from_dict(Json{{"manual_anchor_gregorian", c.stored}}).manual_anchor_gregorian,
                  c.text);
        EXPECT_EQ(PowerAutomationConfig::from_dict(Json{{"target_iso", c.stored}}).target_iso, c.text);
    }
}

TEST(Records, NumbersFarOutOfRangeAreClamped) {
    // Beyond the largest signed 64-bit integer, about 9.22e18. Converting such a double to an
    // integer first is undefined in C++, so the limit must be applied to the double.
    const Json huge = 1e19;
    // One more than the largest unsigned 64-bit integer, so the JSON parser keeps it as a double.
    // It is parsed from text because no integer literal could hold it.
    const Json beyond_64_bits = Json::parse("18446744073709551616");  // 2^64
    EXPECT_EQ(HourlyChimeConfig::from_dict(Json{{"volume", huge}}).volume, 100);
    EXPECT_EQ(PowerAutomationConfig::from_dict(Json{{"countdown_hours", huge}}).countdown_hours, 168);
    EXPECT_EQ(PowerAutomationConfig::from_dict(Json{{"countdown_minutes", -1e19}}).countdown_minutes, 0);
    EXPECT_EQ(ClockDisplayConfig::from_dict(Json{{"font_size", huge}}).font_size, 52);
    // A number given as text can be too large as well. It must be clamped like the others and not
    // refused; 30 is then the most the default month allows.
    EXPECT_EQ(HijriDisplayConfig::from_dict(Json{{"manual_day", "99999999999999999999"}}).manual_day, 30);
    EXPECT_EQ(DailyBroadcastConfig::from_dict(Json{{"retry_minutes", 1e300}}).retry_minutes, 120);
    EXPECT_EQ(DailyBroadcastConfig::from_dict(Json{{"target_hours", beyond_64_bits}}).target_hours, 24);
    EXPECT_EQ(ScheduledClip::from_dict(Json{{"id", "c"}, {"time", "1:00"}, {"offset_minutes", beyond_64_bits}})
                  .offset_minutes,
              360);
    // The lower limit has to hold in the same way for huge negative numbers.
    EXPECT_EQ(AudioConfig::from_dict(Json{{"scheduled_volume", -1e300}}).scheduled_volume, 0);
    EXPECT_EQ(EventAudioPolicy::from_dict(Json{{"safety_gap_seconds", huge}}).safety_gap_seconds, 15);
}

// ---- Power automation and hourly chime ----------------------------------------------------

TEST(PowerAutomationConfig, LenientReading) {
    // Null stands for settings that were not stored yet, but a text in place of the map is
    // refused.
    EXPECT_EQ(PowerAutomationConfig::from_dict(nullptr), PowerAutomationConfig());
    EXPECT_EQ(PowerAutomationConfig::from_dict(Json::object()), PowerAutomationConfig());
    EXPECT_THROW(PowerAutomationConfig::from_dict("later"), TypeError);
    const auto read = [](const char* key, const Json& value) { return PowerAutomationConfig::from_dict(Json{{key, value}}); };
    // Both an unknown action and a different capitalisation give "sleep", so a misspelt setting
    // does not fail the load.
    EXPECT_EQ(read("action", "reboot").action, "sleep");
    EXPECT_EQ(read("action", "Sleep").action, "sleep");
    EXPECT_EQ(read("action", "wake").action, "wake");
    EXPECT_EQ(read("schedule_mode", "Countdown").schedule_mode, "clock");
    // A valid time is kept exactly as written. "7:5" is not padded to "07:05", so later code
    // cannot rely on five characters.
    for (const char* kept : {"7:05", "7:5", "00:00"}) EXPECT_EQ(read("fixed_time", kept).fixed_time, kept);
    // Hour 24, minute 60, a missing colon, a third part and a bare number are all replaced by the
    // default time.
    for (const Json& bad : {Json("24:00"), Json("23:60"), Json("2300"), Json("23:00:00"), Json(""), Json(23)}) {
        EXPECT_EQ(read("fixed_time", bad).fixed_time, "23:00") << bad.dump();
    }
    // 168 hours are seven days, the longest countdown that can be stored.
    EXPECT_EQ(read("countdown_hours", 200).countdown_hours, 168);
    EXPECT_EQ(read("countdown_hours", -1).countdown_hours, 0);
    // 75 minutes are cut to 59 and not carried over into the hours.
    EXPECT_EQ(read("countdown_minutes", 75).countdown_minutes, 59);
    EXPECT_EQ(read("countdown_hours", "5").countdown_hours, 5);
    EXPECT_THROW(read("countdown_hours", "five"), ValueError);
    // The target is kept as text without being checked, so the code that uses it must cope with an
    // unreadable date.
    EXPECT_EQ(read("target_iso", "not a date").target_iso, "not a date");
    // Any text that is not empty counts as true, even "no".
    EXPECT_TRUE(read("enabled", "no").enabled);
    expect_round_trip(PowerAutomationConfig{"wake", "countdown", "06:30", 2, 15, "2026-01-01T06:30:00+03:00", true},
                      {"action", "schedule_mode", "fixed_time", "countdown_hours", "countdown_minutes", "target_iso",
                       "enabled"});
}

TEST(HourlyChimeConfig, LenientReading) {
    // Null reads as the defaults, as it does for the power settings.
    EXPECT_EQ(HourlyChimeConfig::from_dict(nullptr), HourlyChimeConfig());
    EXPECT_EQ(HourlyChimeConfig::from_dict(Json{{"volume", 150}}).volume, 100);
    EXPECT_EQ(HourlyChimeConfig::from_dict(Json{{"volume", -10}}).volume, 0);
    // Fractions are cut, not rounded: 45.9 gives 45.
    EXPECT_EQ(HourlyChimeConfig::from_dict(Json{{"volume", 45.9}}).volume, 45);
    EXPECT_THROW(HourlyChimeConfig::from_dict(Json{{"volume", Json::array()}}), TypeError);
    const HourlyChimeConfig loud{true, 120};
    // The limit of 100 is applied on reading only. A record built in code can hold 120 and write
    // it, and the next read brings it down.
    EXPECT_EQ(loud.to_dict()["volume"], 120);
    EXPECT_EQ(HourlyChimeConfig::from_dict(loud.to_dict()).volume, 100);
    expect_round_trip(HourlyChimeConfig{true, 60}, {"enabled", "volume"});
}

TEST(Records, DefaultsShareNoContainers) {
    AudioConfig a;
    AudioConfig b;
    // Changes one of two records built from the same defaults. If the maps or lists were shared
    // between instances, the second record would show the change.
    a.adhan_before["fajr"].mode = "file";
    a.library << "/x";
    EXPECT_EQ(b.adhan_before.at("fajr").mode, "builtin");
    EXPECT_TRUE(b.library.isEmpty());
    PrayerCardDisplayConfig c;
    c.gradients["fajr"].first = "#000000";
    // A record built after the change must still have the original colour, so the defaults
    // themselves were not altered.
    EXPECT_EQ(PrayerCardDisplayConfig().gradients.at("fajr").first, "#596775");
}
