/*
 * Turns stored JSON documents into settings and state records, and writes those records back as
 * JSON. A from_dict reads its fields through a KeywordReader, or through stored_entry for the more
 * forgiving records, and to_dict writes the same key names, so the two must change together. Large
 * records nest small ones: a daily broadcast document holds three manifests, and a manifest holds
 * rundown items and protected events. Bad input meets one of two policies, chosen field by field:
 * an exception that ends the whole read, or a fallback or bounded value. Where a KeywordReader is
 * used, finish() follows the last take. A few methods also answer questions from the loaded data,
 * such as the next prayer or whether an occasion covers a day.
 */
#include "raravu_rarive/core/models.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace raravu_rarive {

// Sunrise is listed here but not in OBLIGATORY_PRAYERS: it has a time, an adjustment and a card
// colour, while next_prayer and the per-prayer audio maps leave it out.
const QStringList PRAYER_KEYS{"fajr", "sunrise", "dhuhr", "asr", "maghrib", "isha"};
// Must stay in the order of the day, because next_prayer returns the first entry later than now
// and does not compare the times with each other.
const QStringList OBLIGATORY_PRAYERS{"fajr", "dhuhr", "asr", "maghrib", "isha"};
// Serves both as the default colours and as the list of prayers whose colours are read back.
// PrayerCardDisplayConfig::to_dict walks PRAYER_KEYS instead, so a new key has to be added to both
// lists to survive a save and a load.
const std::vector<std::pair<QString, std::pair<QString, QString>>> DEFAULT_PRAYER_GRADIENTS{
    {"fajr", {"#596775", "#e18a49"}},    {"sunrise", {"#e56f28", "#f6d65f"}},
    {"dhuhr", {"#d85643", "#9e272c"}},   {"asr", {"#ed762f", "#563047"}},
    {"maghrib", {"#9d3934", "#4d2432"}}, {"isha", {"#b66234", "#10131c"}},
};

// Linear search in which the first match wins. The fallback covers keys that are absent, which is
// normal, since a map read by int_map_from_json holds just the keys that were stored.
std::int64_t int_map_value(const IntMap& map, const QString& key, std::int64_t fallback) {
    for (const auto& [k, v] : map) {
        if (k == key) return v;
    }
    return fallback;
}

// Assigns by key, so if the list held a key twice the last value would be written, whereas
// int_map_value would return the first.
Json int_map_json(const IntMap& map) {
    Json object = Json::object();
    for (const auto& [k, v] : map) object[ustr(k)] = v;
    return object;
}

// The argument what names the field in the error text for both the map itself and its values. Keys
// are taken as they come and are not compared with the prayer lists; they are appended without a
// search because the keys of a JSON object are already distinct.
IntMap int_map_from_json(const Json& value, const char* what) {
    if (!value.is_object()) throw TypeError(QStringLiteral("%1 must be a map").arg(QLatin1String(what)));
    IntMap map;
    for (const auto& [k, v] : value.items()) map.emplace_back(qstr(k), expect_integer(v, what));
    return map;
}

// ---- Location ----

Json Location::to_dict() const {
    return Json{{"name_ar", ustr(name_ar)},       {"name_en", ustr(name_en)},
                {"country_ar", ustr(country_ar)}, {"country_en", ustr(country_en)},
                {"latitude", latitude},           {"longitude", longitude},
                {"timezone", ustr(timezone)},     {"elevation", elevation},
                {"custom", custom}};
}

Location Location::from_dict(const Json& data) {
    KeywordReader reader(data, "Location");
    Location city;
    // The country is read before the name because the spelling rule below applies to Iraq alone.
    city.country_en = reader.take_required_text("country_en");
    // The raw JSON value is kept beside the converted text, since the branch below has to test the
    // stored type and not the result of expect_text.
    const Json& stored_name = reader.take_required("name_en");
    city.name_en = expect_text(stored_name, "name_en");
    // The town's name has come in several spellings; it is always shown as "Heet". Its
    // spelling can only be judged on a text, so an Iraqi city needs one.
    if (city.country_en == QLatin1String("Iraq")) {
        if (!stored_name.is_string()) throw TypeError(QStringLiteral("name_en must be a text"));
        // The comparison uses the folded text, so letter case does not matter. A town stored as
        // "hit" under Iraq is read as "Heet" and is written back that way by to_dict; the same
        // name under another country is left alone, and name_ar is not touched in either case.
        const QString folded = case_fold(city.name_en);
        if (folded == QLatin1String("hit") || folded == QString::fromUtf8("h\u012Bt")) city.name_en = QStringLiteral("Heet");
    }
    city.name_ar = reader.take_required_text("name_ar");
    city.country_ar = reader.take_required_text("country_ar");
    city.latitude = reader.take_required_real("latitude");
    city.longitude = reader.take_required_real("longitude");
    city.timezone = reader.take_required_text("timezone");
    // Elevation and the custom flag are the optional fields here; a document without them gets sea
    // level and false, while the names, coordinates and timezone are required.
    city.elevation = reader.take_real("elevation", 0.0);
    city.custom = reader.take_bool("custom", false);
    reader.finish();
    return city;
}

QString Location::display_name(const QString& language) const {
    // "ar" selects the Arabic names joined by the Arabic comma U+060C. Any other language code
    // falls through to the English form, for example "Heet, Iraq".
    if (language == QLatin1String("ar")) return name_ar + QString::fromUtf8("\u060C ") + country_ar;
    return name_en + QStringLiteral(", ") + country_en;
}

// ---- CalculationConfig ----

IntMap CalculationConfig::default_adjustments() {
    // Gives each of the six keys, sunrise included, an explicit zero, so a fresh configuration
    // writes a complete adjustments map.
    IntMap map;
    for (const QString& key : PRAYER_KEYS) map.emplace_back(key, 0);
    return map;
}

// The enums are stored as their texts and not as numbers, so reordering the enumerators leaves
// existing documents readable, while changing a text does not.
Json CalculationConfig::to_dict() const {
    return Json{{"method", ustr(enum_text(method))},
                {"madhab", ustr(enum_text(madhab))},
                {"high_latitude_rule", ustr(enum_text(high_latitude_rule))},
                {"daylight_saving_mode", ustr(enum_text(daylight_saving_mode))},
                {"custom_fajr_angle", custom_fajr_angle},
                {"custom_isha_angle", custom_isha_angle},
                {"adjustments", int_map_json(adjustments)}};
}

CalculationConfig CalculationConfig::from_dict(const Json& data) {
    KeywordReader reader(data, "CalculationConfig");
    CalculationConfig config;
    config.method = enum_from_json<CalculationMethod>(reader.take("method", "mwl"));
    config.madhab = enum_from_json<Madhab>(reader.take("madhab", "standard"));
    config.high_latitude_rule = enum_from_json<HighLatitudeRule>(reader.take("high_latitude_rule", "angle_based"));
    // A ValueError here is replaced by the automatic mode, so an unknown daylight saving text does
    // not cost the user the rest of the configuration. The three enums above have no such catch:
    // an error in one of them ends the read.
    try {
        config.daylight_saving_mode = enum_from_json<DaylightSavingMode>(reader.take("daylight_saving_mode", "automatic"));
    } catch (const ValueError&) {
        config.daylight_saving_mode = DaylightSavingMode::AUTOMATIC;
    }
    config.custom_fajr_angle = reader.take_real("custom_fajr_angle", 18.0);
    config.custom_isha_angle = reader.take_real("custom_isha_angle", 17.0);
    // A stored map replaces the adjustments as a whole and is not merged with the zeros. A
    // document holding just {"fajr": 2} yields a map with one entry, so lookups need a fallback,
    // as int_map_value offers. Without the key the member keeps its initial value.
    if (reader.has("adjustments")) config.adjustments = int_map_from_json(reader.take("adjustments"), "adjustments");
    reader.finish();
    return config;
}

// ---- ZizareVurud ----

std::pair<QString, DateTime> ZizareVurud::next_prayer(const DateTime& now) const {
    // The comparison is strict: a prayer whose time equals now counts as begun. With dhuhr at
    // 12:10, asr at 15:00 and maghrib at 18:00, a call at 15:00 returns maghrib. Prayers missing
    // from times are skipped, and once isha has begun the loop runs out and LookupError is thrown,
    // so the caller has to move on to the next day itself.
    for (const QString& key : OBLIGATORY_PRAYERS) {
        const auto it = times.find(key);
        if (it != times.end() && it->second > now) return {key, it->second};
    }
    throw LookupError(QStringLiteral("No prayer remains on this day"));
}

std::optional<DateTime> ZizareVurud::time_of(const QString& key) const {
    // Unlike next_prayer this accepts any key, sunrise included, and reports a missing one as
    // nullopt instead of throwing.
    const auto it = times.find(key);
    if (it == times.end()) return std::nullopt;
    return it->second;
}

// ---- ManualPrayerSchedule ----

Json ManualPrayerSchedule::to_dict() const {
    Json stored_times = Json::object();
    for (const auto& [key, value] : times) stored_times[ustr(key)] = ustr(value);
    return Json{{"enabled", enabled}, {"day", ustr(day)}, {"city_name", ustr(city_name)}, {"times", stored_times}};
}

ManualPrayerSchedule ManualPrayerSchedule::from_dict(const Json& data) {
    KeywordReader reader(data, "ManualPrayerSchedule");
    ManualPrayerSchedule schedule;
    schedule.enabled = reader.take_bool("enabled", false);
    schedule.day = reader.take_text("day", QString());
    schedule.city_name = reader.take_text("city_name", QString());
    // Keys and time texts are stored as they come: the keys are not matched against the prayer
    // lists and the times are not parsed here. Without a "times" entry the schedule keeps its
    // initial times.
    if (reader.has("times")) {
        const Json& stored = reader.take("times");
        if (!stored.is_object()) throw TypeError(QStringLiteral("times must be a map"));
        for (const auto& [key, value] : stored.items()) schedule.times.emplace_back(qstr(key), expect_text(value, "times"));
    }
    reader.finish();
    return schedule;
}

}  // namespace raravu_rarive

// ==== Reading helpers ========================================================================

namespace raravu_rarive {

namespace {

// These markers stand where a folder or source path would otherwise be. They are part of the
// stored format, so changing their text would leave existing documents with values that no longer
// match.
const QString BUILTIN_SPECIAL = QStringLiteral("__BUILTIN_SPECIAL__");
const QString BUILTIN_BEFORE_ADHAN = QStringLiteral("__BUILTIN_BEFORE_ADHAN__");

}  // namespace

const Json& map_or_empty(const Json& data, const char* record) {
    // The truth test comes before the type test, so null and other values that to_flag counts as
    // false become an empty map, from which the caller then reads its defaults. A value that
    // counts as true but is not a map is an error. The result refers to data itself when data is a
    // filled map, so data has to outlive it.
    if (!to_flag(data)) return empty_json_map();
    if (!data.is_object()) throw TypeError(QStringLiteral("%1 must be read from a map").arg(QLatin1String(record)));
    return data;
}

QString text_form(const Json& value, const char* what) {
    // Accepts strings, null (as an empty text) and numbers. Booleans, lists and maps reach the
    // default case and throw, with what naming the field in the message.
    switch (value.type()) {
    case Json::value_t::string: return qstr(value.get_ref<const std::string&>());
    case Json::value_t::null: return QString(QLatin1String(""));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return to_text(value);
    default: throw TypeError(QStringLiteral("%1 must be a text").arg(QLatin1String(what)));
    }
}

// The lenient partner of text_form: booleans, lists and maps go to to_text instead of raising a
// TypeError here. It suits display fields, where an odd value should not stop the whole record
// from loading.
QString any_text_form(const Json& value) { return value.is_null() ? QString(QLatin1String("")) : to_text(value); }

QString choice_or(const Json& value, const QStringList& choices, const QString& fallback) {
    // The match is exact, including letter case, so "Clock" does not count as "clock". A value of
    // the wrong type is treated like an unknown word: both give the fallback, and nothing is
    // thrown.
    if (value.is_string()) {
        const QString text = qstr(value.get_ref<const std::string&>());
        if (choices.contains(text)) return text;
    }
    return fallback;
}

int narrow_int(std::int64_t value, const char* what) {
    // The range is tested on the 64-bit value before the cast, which would otherwise change the
    // number silently. 3000000000 exceeds the 32-bit maximum of 2147483647 and raises ValueError
    // where int has 32 bits.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw ValueError(QStringLiteral("%1 is out of range").arg(QLatin1String(what)));
    }
    return int(value);
}

// The bounds are ints, so a value that to_int_within holds between them also fits the cast, and
// narrow_int is not needed on this path.
int clamped_int(const Json& value, int low, int high) { return int(to_int_within(value, low, high)); }

// ==== Event audio policies, protected events and rundown manifests ===========================

const QStringList EVENT_AUDIO_POLICY_MODES{"none", "builtin", "file", "folder_sequence", "folder_random"};
const QStringList MANIFEST_STATUSES{"empty", "ready", "invalid"};

Json EventAudioPolicy::to_dict() const {
    return Json{{"mode", ustr(mode)},
                {"source", ustr(source)},
                {"safety_gap_seconds", safety_gap_seconds},
                {"next_index", next_index},
                {"last_file", ustr(last_file)}};
}

EventAudioPolicy EventAudioPolicy::from_dict(const Json& data) {
    // Since null and an empty map are accepted, a record may simply lack a policy: the result then
    // has mode "none", no source, a gap of 10 seconds and index 0. RundownItem and ProtectedEvent,
    // in contrast, have required fields.
    const Json& map = map_or_empty(data, "EventAudioPolicy");
    EventAudioPolicy policy;
    policy.mode = choice_or(stored_entry(map, "mode", "none"), EVENT_AUDIO_POLICY_MODES, QStringLiteral("none"));
    policy.source = text_form(stored_entry(map, "source", ""), "source");
    policy.safety_gap_seconds = clamped_int(stored_entry(map, "safety_gap_seconds", 10), 5, 15);
    // The lower bound is applied in 64 bits before narrowing, so the two ends behave differently:
    // -3 becomes 0, and so does a negative number too large for int, while a positive number too
    // large for int raises ValueError.
    policy.next_index = narrow_int(std::max<std::int64_t>(0, to_int(stored_entry(map, "next_index", 0))), "next_index");
    policy.last_file = text_form(stored_entry(map, "last_file", ""), "last_file");
    return policy;
}

Json RundownItem::to_dict() const {
    return Json{{"path", ustr(path)},
                {"kind", ustr(kind)},
                {"planned_start", ustr(planned_start)},
                {"duration_ms", duration_ms},
                {"source_folder", ustr(source_folder)},
                {"interruptible", interruptible},
                {"planned_play_ms", planned_play_ms}};
}

RundownItem RundownItem::from_dict(const Json& data) {
    KeywordReader reader(data, "RundownItem");
    RundownItem item;
    // Read first because it is also the fallback for planned_play_ms. The bound at zero is already
    // applied by then: a stored -5 without a play length gives 0 for both. A stored play length is
    // used even if it is 0 or longer than the duration, as the two are not compared.
    item.duration_ms = std::max<std::int64_t>(0, to_int(reader.take("duration_ms", 0)));
    // An item stored without its play length stays on air for its whole duration.
    item.planned_play_ms = reader.has("planned_play_ms")
                               ? std::max<std::int64_t>(0, to_int(reader.take("planned_play_ms")))
                               : item.duration_ms;
    item.interruptible = to_flag(reader.take("interruptible", false));
    item.path = reader.take_required_text("path");
    item.kind = reader.take_required_text("kind");
    item.planned_start = reader.take_required_text("planned_start");
    item.source_folder = reader.take_text("source_folder", QString());
    reader.finish();
    return item;
}

Json ProtectedEvent::to_dict() const {
    return Json{{"id", ustr(id)},
                {"kind", ustr(kind)},
                {"event_time", ustr(event_time)},
                {"protected_start", ustr(protected_start)},
                {"protected_end", ustr(protected_end)},
                {"main_path", ustr(main_path)},
                {"before_path", ustr(before_path)},
                {"after_path", ustr(after_path)},
                {"priority", priority}};
}

ProtectedEvent ProtectedEvent::from_dict(const Json& data) {
    KeywordReader reader(data, "ProtectedEvent");
    ProtectedEvent event;
    // Negative priorities are kept, unlike negative indexes and durations; the sole limit is the
    // range of int.
    event.priority = narrow_int(to_int(reader.take("priority", 0)), "priority");
    event.id = reader.take_required_text("id");
    event.kind = reader.take_required_text("kind");
    event.event_time = reader.take_required_text("event_time");
    // The protected span is carried as text. Its order and format are not checked here, so code
    // that computes with it has to parse it first.
    event.protected_start = reader.take_required_text("protected_start");
    event.protected_end = reader.take_required_text("protected_end");
    event.main_path = reader.take_text("main_path", QString());
    event.before_path = reader.take_text("before_path", QString());
    event.after_path = reader.take_text("after_path", QString());
    reader.finish();
    return event;
}

namespace {

// The elements of one of a manifest's lists: a missing key is an empty list; null, a text or
// a map in its place is a TypeError.
const Json& manifest_list(KeywordReader& reader, const char* key) {
    // The empty list has to be passed as the default, as anything but an array fails the next
    // test. The result is a reference, so the lists are walked in place and not copied.
    const Json& value = reader.take(key, empty_json_list());
    if (!value.is_array()) throw TypeError(QStringLiteral("%1 must be a list").arg(QLatin1String(key)));
    return value;
}

}  // namespace

Json RundownManifest::to_dict() const {
    Json stored_items = Json::array();
    // get_ref reaches the underlying array, which works because stored_items was created as an
    // array. Reserving there saves repeated regrowth while the items are appended.
    stored_items.get_ref<Json::array_t&>().reserve(items.size());
    for (const RundownItem& item : items) stored_items.push_back(item.to_dict());
    Json stored_events = Json::array();
    for (const ProtectedEvent& event : events) stored_events.push_back(event.to_dict());
    // The number matches the nine keys set below and should follow when a key is added. The
    // finished lists are moved in, so a long rundown is not copied a second time; stored_items and
    // stored_events must not be used after that.
    Json map = object_with_room(9);
    map["day"] = ustr(day);
    map["generated_at"] = ustr(generated_at);
    map["starts_at"] = ustr(starts_at);
    map["ends_at"] = ustr(ends_at);
    map["source_name"] = ustr(source_name);
    map["status"] = ustr(status);
    map["items"] = std::move(stored_items);
    map["events"] = std::move(stored_events);
    map["warnings"] = json_list(warnings);
    return map;
}

RundownManifest RundownManifest::from_dict(const Json& data) {
    // Null or an empty value gives an empty manifest with status "empty", which lets a
    // configuration be read before anything has been generated.
    KeywordReader reader(map_or_empty(data, "RundownManifest"), "RundownManifest");
    RundownManifest manifest;
    // There is no partial result: an exception from a single item or event leaves this function
    // and the whole manifest is dropped. Warnings are more relaxed, since text_form also takes
    // numbers and null.
    for (const Json& item : manifest_list(reader, "items")) manifest.items.push_back(RundownItem::from_dict(item));
    for (const Json& event : manifest_list(reader, "events")) manifest.events.push_back(ProtectedEvent::from_dict(event));
    for (const Json& warning : manifest_list(reader, "warnings")) manifest.warnings << text_form(warning, "warnings");
    manifest.day = reader.take_text("day", QString());
    manifest.generated_at = reader.take_text("generated_at", QString());
    manifest.starts_at = reader.take_text("starts_at", QString());
    manifest.ends_at = reader.take_text("ends_at", QString());
    manifest.source_name = reader.take_text("source_name", QString());
    manifest.status = reader.take_text("status", QStringLiteral("empty"));
    reader.finish();
    return manifest;
}

// ==== Playlist state, scheduled clips, broadcast sequences and occasions =====================

const QStringList REPEAT_MODES{"all", "one", "off"};
const QStringList START_ANCHORS{"now", "fajr", "dhuhr", "asr", "maghrib", "isha"};
// The last two names differ from "folder_sequence" and "folder_random" in
// EVENT_AUDIO_POLICY_MODES; ScheduledClip::from_dict translates those two when it meets them.
const QStringList CLIP_SOURCES{"file", "sequence", "random"};
const QStringList CLIP_SCHEDULE_MODES{"clock", "before_prayer", "after_prayer"};

QStringList PlaylistState::existing_files() const {
    // The disk is asked on every call, so the answer can change between calls. Order and repeated
    // entries are kept and directories are dropped. The files member itself is left alone, so
    // positions may differ between the two lists: with a, b and c stored and b gone, c moves from
    // position 2 to position 1.
    QStringList present;
    for (const QString& path : files) {
        if (QFileInfo(path).isFile()) present << path;
    }
    return present;
}

Json PlaylistState::to_dict() const {
    // The paths are distinct already: appended without the map's search for an equal key.
    Json durations = object_with_room(durations_ms.size());
    // Json objects are sequences here, as emplace_back shows, so an entry appended this way is not
    // compared with those before it. That spares a search per path in a long playlist, but it
    // relies on durations_ms holding each path once. The reference has to be finished with before
    // durations is moved into the map below.
    auto& stored_durations = durations.get_ref<Json::object_t&>();
    for (const auto& [path, ms] : durations_ms) stored_durations.emplace_back(ustr(path), ms);
    Json map = object_with_room(8);
    map["files"] = json_list(files);
    map["current_index"] = current_index;
    map["position_ms"] = position_ms;
    map["volume"] = volume;
    map["repeat_mode"] = ustr(repeat_mode);
    map["shuffle"] = shuffle;
    map["durations_ms"] = std::move(durations);
    map["start_anchor"] = ustr(start_anchor);
    return map;
}

PlaylistState PlaylistState::from_dict(const Json& data) {
    KeywordReader reader(data, "PlaylistState");
    PlaylistState state;
    state.files = reader.take_text_list("files");
    // Index and volume must be integers that fit int, but they are not pulled into a narrower
    // range here: a volume of 130 is kept as 130. The same goes for repeat_mode and start_anchor,
    // which are taken as plain text. The default index of -1 lies outside the list.
    state.current_index = narrow_int(reader.take_integer("current_index", -1), "current_index");
    state.position_ms = reader.take_integer("position_ms", 0);
    state.volume = narrow_int(reader.take_integer("volume", 70), "volume");
    state.repeat_mode = reader.take_text("repeat_mode", QStringLiteral("all"));
    state.shuffle = reader.take_bool("shuffle", false);
    if (reader.has("durations_ms")) {
        const Json& stored = reader.take("durations_ms");
        if (!stored.is_object()) throw TypeError(QStringLiteral("durations_ms must be a map"));
        // Assigning by key keeps the paths distinct, which to_dict depends on when it appends them
        // without a search.
        for (const auto& [path, ms] : stored.items()) state.durations_ms[qstr(path)] = expect_integer(ms, "durations_ms");
    }
    state.start_anchor = reader.take_text("start_anchor", QStringLiteral("fajr"));
    reader.finish();
    return state;
}

Json ScheduledClip::to_dict() const {
    // An unset name is written as null and not as an empty text, so from_dict can restore the
    // difference between a clip with no name and one whose name is empty.
    return Json{{"id", ustr(id)},
                {"time", ustr(time)},
                {"name", name ? Json(ustr(*name)) : Json()},
                {"file", ustr(file)},
                {"folder", ustr(folder)},
                {"enabled", enabled},
                {"source", ustr(source)},
                {"next_index", next_index},
                {"profile", ustr(profile)},
                {"last_selected_file", ustr(last_selected_file)},
                {"last_fired_on", ustr(last_fired_on)},
                {"schedule_mode", ustr(schedule_mode)},
                {"prayer", ustr(prayer)},
                {"offset_minutes", offset_minutes},
                {"before_audio", before_audio.to_dict()},
                {"after_audio", after_audio.to_dict()}};
}

ScheduledClip ScheduledClip::from_dict(const Json& data) {
    KeywordReader reader(data, "ScheduledClip");
    ScheduledClip clip;
    // Three cases are told apart: without the key the member keeps its initial value, null gives
    // an unset name, and anything else has to pass expect_text.
    if (reader.has("name")) {
        const Json& name = reader.take("name");
        clip.name = name.is_null() ? std::nullopt : std::optional<QString>(expect_text(name, "name"));
    }
    clip.file = reader.take_text("file", QString());
    clip.folder = reader.take_text("folder", QString());
    const Json source = reader.take("source", "file");
    if (source.is_array() || source.is_object()) throw TypeError(QStringLiteral("source must be a text"));
    // After the renaming that follows, the text is not compared with CLIP_SOURCES, so another word
    // stays as stored. A clip read with "folder_random" holds "random" and is saved under that
    // name from then on.
    clip.source = expect_text(source, "source");
    // Older documents named the two folder sources after the audio policies.
    if (clip.source == QLatin1String("folder_sequence")) clip.source = QStringLiteral("sequence");
    else if (clip.source == QLatin1String("folder_random")) clip.source = QStringLiteral("random");
    clip.next_index = narrow_int(std::max<std::int64_t>(0, to_int(reader.take("next_index", 0))), "next_index");
    clip.last_selected_file = reader.take_text("last_selected_file", QString());
    clip.last_fired_on = reader.take_text("last_fired_on", QString());
    clip.schedule_mode = reader.take_text("schedule_mode", QStringLiteral("clock"));
    clip.prayer = reader.take_text("prayer", QString());
    // The offset has no sign because the schedule mode, "before_prayer" or "after_prayer", gives
    // the direction. The upper bound of 360 minutes is six hours.
    clip.offset_minutes = clamped_int(reader.take("offset_minutes", 0), 0, 360);
    // EventAudioPolicy::from_dict accepts null and empty maps, so a clip without sounds around it
    // gets two policies of mode "none".
    clip.before_audio = EventAudioPolicy::from_dict(reader.take("before_audio"));
    clip.after_audio = EventAudioPolicy::from_dict(reader.take("after_audio"));
    clip.id = reader.take_required_text("id");
    clip.time = reader.take_required_text("time");
    clip.enabled = reader.take_bool("enabled", true);
    clip.profile = reader.take_text("profile", QStringLiteral("general"));
    reader.finish();
    return clip;
}

Json BroadcastSequence::to_dict() const {
    return Json{{"folder", ustr(folder)}, {"next_index", next_index}, {"cycle", cycle}};
}

BroadcastSequence BroadcastSequence::from_dict(const Json& data) {
    KeywordReader reader(data, "BroadcastSequence");
    BroadcastSequence sequence;
    sequence.folder = reader.take_text("folder", QString());
    // Taken as a strict integer and not raised to zero, unlike the index of a ScheduledClip or an
    // EventAudioPolicy: a stored -1 stays -1.
    sequence.next_index = narrow_int(reader.take_integer("next_index", 0), "next_index");
    sequence.cycle = reader.take_bool("cycle", true);
    reader.finish();
    return sequence;
}

Json OccasionProgram::to_dict() const {
    return Json{{"id", ustr(id)},
                {"name", ustr(name)},
                {"start_date", ustr(start_date)},
                {"end_date", ustr(end_date)},
                {"folders", json_list(folders)},
                {"enabled", enabled},
                {"separator_sources", json_list(separator_sources)}};
}

OccasionProgram OccasionProgram::from_dict(const Json& data) {
    KeywordReader reader(data, "OccasionProgram");
    OccasionProgram occasion;
    occasion.id = reader.take_required_text("id");
    occasion.name = reader.take_required_text("name");
    // Both dates are required but taken as plain text. active_on compares them as text, so they
    // have to be written as YYYY-MM-DD with leading zeros.
    occasion.start_date = reader.take_required_text("start_date");
    occasion.end_date = reader.take_required_text("end_date");
    occasion.folders = reader.take_text_list("folders");
    occasion.enabled = reader.take_bool("enabled", true);
    occasion.separator_sources = reader.take_text_list("separator_sources");
    reader.finish();
    return occasion;
}

bool OccasionProgram::active_on(const QDate& day) const {
    // The day is formatted with fixed widths so that text order equals date order: "03-09" sorts
    // before "03-10", whereas an unpadded "3-9" would sort after it. Both end dates are included,
    // and a range across New Year works because the year comes first. If the start lies after the
    // end, no day matches.
    if (!enabled) return false;
    const QString iso = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
    return start_date <= iso && iso <= end_date;
}

// ==== Daily broadcast settings ================================================================

const QStringList GENERATION_MODES{"automatic", "manual"};
const QStringList REFRESH_MODES{"night_remembrance", "smart", "clock", "before_prayer", "after_prayer"};
const QStringList ACTIVATE_MODES{"safe_boundary", "immediate"};
const QStringList NIGHT_SCHEDULE_MODES{"clock", "after_isha"};

namespace {

// A choice compared with its set; a stored list or map cannot be compared and is a TypeError.
QString strict_choice(const Json& value, const QStringList& choices, const QString& fallback, const char* what) {
    // Just lists and maps are refused. A number, null or an unknown word still goes on to
    // choice_or and yields the fallback, so this differs from choice_or in those two types alone.
    if (value.is_array() || value.is_object()) {
        throw TypeError(QStringLiteral("%1 must be a text").arg(QLatin1String(what)));
    }
    return choice_or(value, choices, fallback);
}

}  // namespace

Json DailyBroadcastConfig::to_dict() const {
    // The document mixes settings with running state: the last_ fields, the selection history, the
    // pending retry and the three manifests are saved beside what the user chose, so a reload
    // restores both.
    Json stored_occasions = Json::array();
    for (const OccasionProgram& occasion : occasions) stored_occasions.push_back(occasion.to_dict());
    Json map = object_with_room(47);
    map["enabled"] = enabled;
    map["generation_mode"] = ustr(generation_mode);
    map["refresh_time"] = ustr(refresh_time);
    map["refresh_mode"] = ustr(refresh_mode);
    map["refresh_prayer"] = ustr(refresh_prayer);
    map["refresh_offset_minutes"] = refresh_offset_minutes;
    map["smart_window_start"] = ustr(smart_window_start);
    map["smart_window_end"] = ustr(smart_window_end);
    map["activate_mode"] = ustr(activate_mode);
    map["auto_start"] = auto_start;
    map["auto_sync"] = auto_sync;
    map["retry_minutes"] = retry_minutes;
    map["target_hours"] = target_hours;
    map["content_folders"] = json_list(content_folders);
    map["friday_folders"] = json_list(friday_folders);
    map["separator_folder"] = ustr(separator_folder);
    map["separator_sources"] = json_list(separator_sources);
    map["friday_separator_sources"] = json_list(friday_separator_sources);
    map["weekly_enabled"] = weekly_enabled;
    // Kept as raw JSON and passed through unchanged; from_dict checks that it is a list but does
    // not look at the entries, so code that uses the slots has to check them itself.
    map["weekly_slots"] = weekly_slots;
    map["selection_history"] = json_list(selection_history);
    map["evening_folder"] = ustr(evening_folder);
    map["evening_lead_minutes"] = evening_lead_minutes;
    map["morning_folder"] = ustr(morning_folder);
    map["night_folder"] = ustr(night_folder);
    map["night_schedule_mode"] = ustr(night_schedule_mode);
    map["night_time"] = ustr(night_time);
    map["night_offset_minutes"] = night_offset_minutes;
    map["last_generated_on"] = ustr(last_generated_on);
    map["last_content_files"] = json_list(last_content_files);
    map["last_folder_slots"] = json_list(last_folder_slots);
    map["last_duration_ms"] = last_duration_ms;
    map["last_track_count"] = last_track_count;
    map["last_evening_file"] = ustr(last_evening_file);
    map["last_evening_on"] = ustr(last_evening_on);
    map["last_morning_file"] = ustr(last_morning_file);
    map["last_morning_on"] = ustr(last_morning_on);
    map["last_night_file"] = ustr(last_night_file);
    map["last_night_on"] = ustr(last_night_on);
    map["occasions"] = std::move(stored_occasions);
    map["last_source_name"] = ustr(last_source_name);
    map["active_manifest"] = active_manifest.to_dict();
    map["standby_manifest"] = standby_manifest.to_dict();
    map["previous_manifest"] = previous_manifest.to_dict();
    map["last_generation_error"] = ustr(last_generation_error);
    map["next_retry_at"] = ustr(next_retry_at);
    return map;
}

DailyBroadcastConfig DailyBroadcastConfig::from_dict(const Json& data) {
    KeywordReader reader(data, "DailyBroadcastConfig");
    DailyBroadcastConfig config;
    // The fields up to the manifests are mostly converted or bounded, while those after them are
    // mostly strict takes. Because the first failure ends the read, this order also decides which
    // error is reported when a document has several.
    config.generation_mode = strict_choice(reader.take("generation_mode", "automatic"), GENERATION_MODES,
                                           QStringLiteral("automatic"), "generation_mode");
    config.target_hours = clamped_int(reader.take("target_hours", 24), 1, 24);
    // A document without a refresh rule predates the night-remembrance default.
    config.refresh_mode = strict_choice(reader.take("refresh_mode", "clock"), REFRESH_MODES, QStringLiteral("clock"),
                                        "refresh_mode");
    // The choices are the five obligatory prayers, so a stored "sunrise" is read as "fajr".
    config.refresh_prayer = choice_or(reader.take("refresh_prayer", "fajr"), OBLIGATORY_PRAYERS, QStringLiteral("fajr"));
    config.refresh_offset_minutes = clamped_int(reader.take("refresh_offset_minutes", 0), 0, 360);
    config.smart_window_start = text_form(reader.take("smart_window_start", "00:00"), "smart_window_start");
    config.smart_window_end = text_form(reader.take("smart_window_end", "04:00"), "smart_window_end");
    config.activate_mode = choice_or(reader.take("activate_mode", "safe_boundary"), ACTIVATE_MODES,
                                     QStringLiteral("safe_boundary"));
    config.auto_start = to_flag(reader.take("auto_start", true));
    config.auto_sync = to_flag(reader.take("auto_sync", true));
    // The lower bound of 1 rules out a retry delay of zero; the lead time below has the same
    // floor, while the two offsets may be 0.
    config.retry_minutes = clamped_int(reader.take("retry_minutes", 10), 1, 120);
    config.night_schedule_mode = strict_choice(reader.take("night_schedule_mode", "clock"), NIGHT_SCHEDULE_MODES,
                                               QStringLiteral("clock"), "night_schedule_mode");
    config.night_offset_minutes = clamped_int(reader.take("night_offset_minutes", 30), 0, 360);
    config.evening_lead_minutes = clamped_int(reader.take("evening_lead_minutes", 30), 1, 180);
    {
        const Json& stored = reader.take("occasions", empty_json_list());
        if (!stored.is_array()) throw TypeError(QStringLiteral("occasions must be a list"));
        for (const Json& occasion : stored) config.occasions.push_back(OccasionProgram::from_dict(occasion));
    }
    // Each manifest may be null or empty and then comes out with status "empty". A damaged one,
    // however, throws and takes the whole configuration with it, even if it is just the previous
    // manifest.
    config.active_manifest = RundownManifest::from_dict(reader.take("active_manifest"));
    config.standby_manifest = RundownManifest::from_dict(reader.take("standby_manifest"));
    config.previous_manifest = RundownManifest::from_dict(reader.take("previous_manifest"));

    config.enabled = reader.take_bool("enabled", false);
    config.refresh_time = reader.take_text("refresh_time", QStringLiteral("00:00"));
    config.content_folders = reader.take_text_list("content_folders");
    config.friday_folders = reader.take_text_list("friday_folders");
    config.separator_folder = reader.take_text("separator_folder", QString());
    config.separator_sources = reader.take_text_list("separator_sources");
    config.friday_separator_sources = reader.take_text_list("friday_separator_sources");
    config.weekly_enabled = reader.take_bool("weekly_enabled", false);
    if (reader.has("weekly_slots")) {
        // The value is copied before its type is tested. That has no lasting effect, since the
        // TypeError discards the local config before it can be returned.
        config.weekly_slots = reader.take("weekly_slots");
        if (!config.weekly_slots.is_array()) throw TypeError(QStringLiteral("weekly_slots must be a list"));
    }
    config.selection_history = reader.take_text_list("selection_history");
    // Documents without these keys get the built-in marker and not an empty folder, so the three
    // fields can hold something that is not a path.
    config.evening_folder = reader.take_text("evening_folder", BUILTIN_SPECIAL);
    config.morning_folder = reader.take_text("morning_folder", BUILTIN_SPECIAL);
    config.night_folder = reader.take_text("night_folder", BUILTIN_SPECIAL);
    config.night_time = reader.take_text("night_time", QStringLiteral("00:00"));
    config.last_generated_on = reader.take_text("last_generated_on", QString());
    config.last_content_files = reader.take_text_list("last_content_files");
    config.last_folder_slots = reader.take_text_list("last_folder_slots");
    // The duration stays in 64 bits, so it is not narrowed; the track count below is an int and
    // has to be.
    config.last_duration_ms = reader.take_integer("last_duration_ms", 0);
    config.last_track_count = narrow_int(reader.take_integer("last_track_count", 0), "last_track_count");
    config.last_evening_file = reader.take_text("last_evening_file", QString());
    config.last_evening_on = reader.take_text("last_evening_on", QString());
    config.last_morning_file = reader.take_text("last_morning_file", QString());
    config.last_morning_on = reader.take_text("last_morning_on", QString());
    config.last_night_file = reader.take_text("last_night_file", QString());
    config.last_night_on = reader.take_text("last_night_on", QString());
    config.last_source_name = reader.take_text("last_source_name", QString());
    config.last_generation_error = reader.take_text("last_generation_error", QString());
    config.next_retry_at = reader.take_text("next_retry_at", QString());
    reader.finish();
    return config;
}

// ==== Audio settings ==========================================================================

const QStringList FADE_MODES{"sequential", "crossfade"};
const QStringList VOLUME_MODES{"manual", "automatic"};

// from_dict uses the same "__BUILTIN__" marker for a prayer missing from the stored map, so a
// change here has to be made there as well.
TextMap AudioConfig::default_assignments() {
    TextMap map;
    for (const QString& prayer : OBLIGATORY_PRAYERS) map[prayer] = QStringLiteral("__BUILTIN__");
    return map;
}

TextMap AudioConfig::empty_prayer_texts() {
    TextMap map;
    for (const QString& prayer : OBLIGATORY_PRAYERS) map[prayer] = QString(QLatin1String(""));
    return map;
}

OrderedMap<EventAudioPolicy> AudioConfig::default_adhan_before() {
    OrderedMap<EventAudioPolicy> map;
    // Every prayer starts with the built-in sound before the Adhan. The mode and the source marker
    // are set as a pair, the same pair that from_dict derives when transition_folder holds that
    // marker. default_adhan_after, in contrast, leaves its policies at their initial values.
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        EventAudioPolicy policy;
        policy.mode = QStringLiteral("builtin");
        policy.source = BUILTIN_BEFORE_ADHAN;
        map[prayer] = policy;
    }
    return map;
}

OrderedMap<EventAudioPolicy> AudioConfig::default_adhan_after() {
    OrderedMap<EventAudioPolicy> map;
    for (const QString& prayer : OBLIGATORY_PRAYERS) map[prayer] = EventAudioPolicy();
    return map;
}

namespace {

Json text_map_json(const TextMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[ustr(key)] = ustr(value);
    return object;
}

Json policy_map_json(const OrderedMap<EventAudioPolicy>& map) {
    Json object = Json::object();
    for (const auto& [key, policy] : map) object[ustr(key)] = policy.to_dict();
    return object;
}

// A per-prayer entry of the audio settings must be a map.
const Json& stored_map(KeywordReader& reader, const char* key) {
    // A missing key reads as an empty map, so each prayer then takes its own default in the loops
    // of AudioConfig::from_dict; a list, a text or null in its place is a TypeError.
    const Json& value = reader.take(key, empty_json_map());
    if (!value.is_object()) throw TypeError(QStringLiteral("%1 must be a map").arg(QLatin1String(key)));
    return value;
}

}  // namespace

Json AudioConfig::to_dict() const {
    Json map = object_with_room(18);
    map["library"] = json_list(library);
    map["assignments"] = text_map_json(assignments);
    map["adhan_volume"] = adhan_volume;
    map["resume_mode"] = ustr(enum_text(resume_mode));
    // The two older folder fields are still written beside adhan_folders. They do not override it
    // on the next load, because from_dict fills adhan_folders for all five prayers and an entry
    // found there takes precedence.
    map["fajr_folder"] = ustr(fajr_folder);
    map["regular_folder"] = ustr(regular_folder);
    map["adhan_folders"] = text_map_json(adhan_folders);
    map["last_random_adhan"] = text_map_json(last_random_adhan);
    map["scheduled_volume"] = scheduled_volume;
    map["fade_ms"] = fade_ms;
    map["fade_mode"] = ustr(fade_mode);
    map["volume_mode"] = ustr(volume_mode);
    map["automatic_volume_target"] = automatic_volume_target;
    map["transition_folder"] = ustr(transition_folder);
    map["transition_lead_minutes"] = transition_lead_minutes;
    map["last_transition_file"] = ustr(last_transition_file);
    map["adhan_before"] = policy_map_json(adhan_before);
    map["adhan_after"] = policy_map_json(adhan_after);
    return map;
}

AudioConfig AudioConfig::from_dict(const Json& data) {
    KeywordReader reader(data, "AudioConfig");
    AudioConfig config;
    // Older documents held one Adhan folder for Fajr and one for the other prayers.
    const QString legacy_fajr = text_form(stored_entry(data, "fajr_folder", ""), "fajr_folder");
    // The older folders are read straight from data because they are needed now, ahead of the
    // point further down where the reader takes the same two keys for the fields of their own.
    const QString legacy_regular = text_form(stored_entry(data, "regular_folder", ""), "regular_folder");
    const Json& folders = stored_map(reader, "adhan_folders");
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        const std::string key = ustr(prayer);
        // The test is for the key and not for a filled value, so a stored null gives an empty
        // folder and does not bring the older one back. With fajr_folder "A", regular_folder "B"
        // and adhan_folders {"asr": "C"}, fajr gets A, asr gets C, and dhuhr, maghrib and isha get
        // B.
        if (folders.contains(key)) {
            config.adhan_folders[prayer] = text_form(folders[key], "adhan_folders");
        } else {
            config.adhan_folders[prayer] = prayer == QLatin1String("fajr") ? legacy_fajr : legacy_regular;
        }
    }
    const Json& last_random = stored_map(reader, "last_random_adhan");
    // The loops run over the five prayers and not over the stored keys, so entries under other
    // keys, such as sunrise, are ignored and are gone after the next save.
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        config.last_random_adhan[prayer] = text_form(stored_entry(last_random, ustr(prayer).c_str(), ""), "last_random_adhan");
    }
    const Json& assignments = stored_map(reader, "assignments");
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        const Json value = stored_entry(assignments, ustr(prayer).c_str(), "__BUILTIN__");
        // "__RANDOM__" is read as "__FOLDER__" and saved under that name afterwards. The
        // comparison is made on the JSON value, so a number or null is simply unequal and goes on
        // to text_form.
        config.assignments[prayer] = value == "__RANDOM__" ? QStringLiteral("__FOLDER__") : text_form(value, "assignments");
    }
    config.resume_mode = enum_from_json<ResumeMode>(reader.take("resume_mode", "next_track"));
    config.scheduled_volume = clamped_int(reader.take("scheduled_volume", 75), 0, 100);
    config.volume_mode = choice_or(reader.take("volume_mode", "manual"), VOLUME_MODES, QStringLiteral("manual"));
    // The floor is 20 and not 0, so the automatic target cannot be set to silence, whereas
    // scheduled_volume may be 0.
    config.automatic_volume_target = clamped_int(reader.take("automatic_volume_target", 75), 20, 100);
    // Documents without a lead predate the three-minute default.
    config.transition_lead_minutes = clamped_int(reader.take("transition_lead_minutes", 7), 1, 30);

    // The one transition folder of older documents becomes each prayer's before-Adhan policy.
    const QString legacy_transition = text_form(stored_entry(data, "transition_folder", ""), "transition_folder");
    // The marker gives "builtin", another non-empty text is taken as a folder to pick from at
    // random, and an empty text gives "none". The empty fallback above matters: a document without
    // transition_folder gets silent policies here, not the built-in sound.
    const QString legacy_mode = legacy_transition == BUILTIN_BEFORE_ADHAN ? QStringLiteral("builtin")
                                : !legacy_transition.isEmpty()         ? QStringLiteral("folder_random")
                                                                       : QStringLiteral("none");
    // Built as JSON so that it passes through the same EventAudioPolicy::from_dict as a stored
    // policy and is held to the same rules.
    const Json legacy_before{{"mode", ustr(legacy_mode)}, {"source", ustr(legacy_transition)}, {"safety_gap_seconds", 10}};
    const Json& before = stored_map(reader, "adhan_before");
    const Json& after = stored_map(reader, "adhan_after");
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        const Json& stored = stored_entry(before, ustr(prayer).c_str());
        // A filled stored policy wins, even one with mode "none"; null or an empty map counts as
        // not set and takes the derived policy. With transition_folder "X" and a stored "none" for
        // asr, asr stays silent and the other four get "folder_random" with source X. The
        // after-Adhan policies have no such older source.
        config.adhan_before[prayer] = EventAudioPolicy::from_dict(to_flag(stored) ? stored : legacy_before);
        config.adhan_after[prayer] = EventAudioPolicy::from_dict(stored_entry(after, ustr(prayer).c_str()));
    }

    config.library = reader.take_text_list("library");
    config.adhan_volume = narrow_int(reader.take_integer("adhan_volume", 90), "adhan_volume");
    config.fajr_folder = reader.take_text("fajr_folder", QString());
    config.regular_folder = reader.take_text("regular_folder", QString());
    config.fade_ms = narrow_int(reader.take_integer("fade_ms", 4000), "fade_ms");
    config.fade_mode = reader.take_text("fade_mode", QStringLiteral("sequential"));
    config.transition_folder = reader.take_text("transition_folder", BUILTIN_BEFORE_ADHAN);
    config.last_transition_file = reader.take_text("last_transition_file", QString());
    reader.finish();
    return config;
}

// ==== Display settings ========================================================================

const QStringList HIJRI_MODES{"automatic", "adjustment", "manual"};

int hijri_month_length(int year, int month) {
    // Tabular calendar: odd months have 30 days and even ones 29, except that month 12 gains a day
    // in leap years. For 1445, 11 * 1445 + 14 = 15909 leaves 9 when divided by 30, which is below
    // 11, so the month has 30 days; 1448 leaves 12, so it has 29. The year is expected to be
    // positive, which the bounds in HijriDisplayConfig::from_dict ensure.
    if (month == 12) return ((11 * year + 14) % 30) < 11 ? 30 : 29;
    return month % 2 == 1 ? 30 : 29;
}

namespace {

// Hijri and clock display readers need a map; null is the wrong kind here.
const Json& required_map(const Json& data, const char* record) {
    if (!data.is_object()) throw TypeError(QStringLiteral("%1 must be read from a map").arg(QLatin1String(record)));
    return data;
}

}  // namespace

Json HijriDisplayConfig::to_dict() const {
    return Json{{"mode", ustr(mode)},
                {"adjustment_days", adjustment_days},
                {"manual_year", manual_year},
                {"manual_month", manual_month},
                {"manual_day", manual_day},
                {"manual_anchor_gregorian", ustr(manual_anchor_gregorian)}};
}

HijriDisplayConfig HijriDisplayConfig::from_dict(const Json& data, int legacy_adjustment) {
    const Json& map = required_map(data, "HijriDisplayConfig");
    HijriDisplayConfig config;
    // A non-zero adjustment handed in by the caller counts as a wish for the "adjustment" mode,
    // but just when no mode is stored. A stored mode takes precedence, and an unknown one becomes
    // "automatic" whatever the adjustment is.
    const QString missing_mode = legacy_adjustment != 0 ? QStringLiteral("adjustment") : QStringLiteral("automatic");
    config.mode = choice_or(stored_entry(map, "mode", ustr(missing_mode)), HIJRI_MODES, QStringLiteral("automatic"));
    config.manual_year = clamped_int(stored_entry(map, "manual_year", 1448), 1300, 1700);
    config.manual_month = clamped_int(stored_entry(map, "manual_month", 1), 1, 12);
    // Year and month have to be final before this line, because the length they give is the upper
    // bound for the day. For year 1448 and month 12 it is 29, so a manual day of 30 does not get
    // through.
    const int length = hijri_month_length(config.manual_year, config.manual_month);
    config.adjustment_days = clamped_int(stored_entry(map, "adjustment_days", legacy_adjustment), -30, 30);
    config.manual_day = clamped_int(stored_entry(map, "manual_day", 1), 1, length);
    config.manual_anchor_gregorian = any_text_form(stored_entry(map, "manual_anchor_gregorian", ""));
    return config;
}

Json ClockDisplayConfig::to_dict() const {
    return Json{{"font_family", ustr(font_family)},
                {"font_size", font_size},
                {"color", ustr(color)},
                {"arabic_digits", arabic_digits},
                {"use_24_hour", use_24_hour}};
}

ClockDisplayConfig ClockDisplayConfig::from_dict(const Json& data) {
    const Json& map = required_map(data, "ClockDisplayConfig");
    ClockDisplayConfig config;
    const Json color = stored_entry(map, "color", "#e2c476");
    // Only the shape is checked: the six digits keep their case and are not tested.
    const QString color_text = color.is_string() || color.is_number() ? to_text(color) : QString();
    // The default colour appears twice on purpose: above it covers a missing key, here a value of
    // the wrong shape or type. The length is counted in code points, while _valid_hex_colour
    // counts UTF-16 units and also tests the digits.
    config.color = code_point_count(color_text) == 7 && color_text.startsWith(u'#') ? color_text : QStringLiteral("#e2c476");
    config.font_family = any_text_form(stored_entry(map, "font_family", "Segoe UI"));
    // Also catches a stored null, which any_text_form turns into an empty text.
    if (config.font_family.isEmpty()) config.font_family = QStringLiteral("Segoe UI");
    config.font_size = clamped_int(stored_entry(map, "font_size", 30), 22, 52);
    config.arabic_digits = to_flag(stored_entry(map, "arabic_digits", false));
    config.use_24_hour = to_flag(stored_entry(map, "use_24_hour", true));
    return config;
}

QString _valid_hex_colour(const Json& value, const QString& fallback) {
    // Lower-casing comes first, so "#E2C476" passes the digit test and is kept as "#e2c476". Short
    // forms such as "#abc" fail on length. A value that was not a text has to pass the same test
    // in the form to_text gives it. The fallback is returned unchecked, so it must be a valid
    // colour itself.
    const QString text = to_text(value).toLower();
    if (text.size() != 7 || !text.startsWith(u'#')) return fallback;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!QStringLiteral("0123456789abcdef").contains(text[i])) return fallback;
    }
    return text;
}

OrderedMap<std::pair<QString, QString>> PrayerCardDisplayConfig::default_gradients() {
    OrderedMap<std::pair<QString, QString>> map;
    for (const auto& [key, pair] : DEFAULT_PRAYER_GRADIENTS) map[key] = pair;
    return map;
}

Json PrayerCardDisplayConfig::to_dict() const {
    Json stored = Json::object();
    // Walking PRAYER_KEYS fixes the order of the output and leaves out gradients under other keys.
    // A prayer without a gradient is skipped, and from_dict gives it the default colours again.
    for (const QString& key : PRAYER_KEYS) {
        const auto it = gradients.find(key);
        if (it == gradients.end()) continue;
        stored[ustr(key)] = Json::array({ustr(it->second.first), ustr(it->second.second)});
    }
    return Json{{"gradients", stored}};
}

PrayerCardDisplayConfig PrayerCardDisplayConfig::from_dict(const Json& data) {
    PrayerCardDisplayConfig config;
    // Data that is not a map, or a "gradients" entry that is not one, leads to the default colours
    // instead of a TypeError, unlike the two display readers above: card colours are not worth
    // losing the settings over.
    const Json raw = data.is_object() ? stored_entry(data, "gradients", Json::object()) : Json::object();
    for (const auto& [key, pair] : DEFAULT_PRAYER_GRADIENTS) {
        const Json fallback = Json::array({ustr(pair.first), ustr(pair.second)});
        Json candidate = raw.is_object() ? stored_entry(raw, ustr(key).c_str(), fallback) : fallback;
        // The size test has to come before the two index accesses below; further elements are
        // ignored. The colours are then judged separately, so a stored ["#112233", "red"] for fajr
        // keeps its first colour and takes "#e18a49" for the second.
        if (!candidate.is_array() || candidate.size() < 2) candidate = fallback;
        config.gradients[key] = {_valid_hex_colour(candidate[0], pair.first), _valid_hex_colour(candidate[1], pair.second)};
    }
    return config;
}

// ==== Power automation and hourly chime settings ==============================================

const QStringList POWER_ACTIONS{"sleep", "hibernate", "shutdown", "wake"};
const QStringList POWER_SCHEDULE_MODES{"countdown", "clock"};

namespace {

// "H:M" with an hour 0..23 and a minute 0..59, each part in any integer form.
bool readable_clock_time(const QString& text) {
    // The text is split at the first colon, and neither part needs two digits: "7:5" is accepted,
    // while "24:00" fails the hour range and "0700" has no colon.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return false;
    // A part that to_int cannot read raises an exception, which is turned into false here, so
    // callers get a plain yes or no.
    try {
        const std::int64_t hour = to_int(Json(ustr(text.left(colon))));
        const std::int64_t minute = to_int(Json(ustr(text.mid(colon + 1))));
        return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

Json PowerAutomationConfig::to_dict() const {
    return Json{{"action", ustr(action)},
                {"schedule_mode", ustr(schedule_mode)},
                {"fixed_time", ustr(fixed_time)},
                {"countdown_hours", countdown_hours},
                {"countdown_minutes", countdown_minutes},
                {"target_iso", ustr(target_iso)},
                {"enabled", enabled}};
}

PowerAutomationConfig PowerAutomationConfig::from_dict(const Json& data) {
    const Json& map = map_or_empty(data, "PowerAutomationConfig");
    PowerAutomationConfig config;
    config.action = choice_or(stored_entry(map, "action", "sleep"), POWER_ACTIONS, QStringLiteral("sleep"));
    config.schedule_mode = choice_or(stored_entry(map, "schedule_mode", "clock"), POWER_SCHEDULE_MODES, QStringLiteral("clock"));
    const Json fixed = stored_entry(map, "fixed_time", "23:00");
    // Other types become an empty text, which has no colon and so leads to the default of 23:00.
    // An accepted time is kept exactly as stored and not padded: "7:5" stays "7:5", so later code
    // must not rely on a fixed width.
    const QString fixed_text = fixed.is_string() || fixed.is_number() ? to_text(fixed) : QString();
    config.fixed_time = readable_clock_time(fixed_text) ? fixed_text : QStringLiteral("23:00");
    // 168 hours are seven days. Hours and minutes are bounded separately, so a countdown of 0
    // hours and 0 minutes passes.
    config.countdown_hours = clamped_int(stored_entry(map, "countdown_hours", 1), 0, 168);
    config.countdown_minutes = clamped_int(stored_entry(map, "countdown_minutes", 0), 0, 59);
    config.target_iso = any_text_form(stored_entry(map, "target_iso", ""));
    config.enabled = to_flag(stored_entry(map, "enabled", false));
    return config;
}

Json HourlyChimeConfig::to_dict() const { return Json{{"enabled", enabled}, {"volume", volume}}; }

HourlyChimeConfig HourlyChimeConfig::from_dict(const Json& data) {
    // Null or an empty value gives a chime that is switched off, with its volume at 45.
    const Json& map = map_or_empty(data, "HourlyChimeConfig");
    HourlyChimeConfig config;
    config.enabled = to_flag(stored_entry(map, "enabled", false));
    config.volume = clamped_int(stored_entry(map, "volume", 45), 0, 100);
    return config;
}

}  // namespace raravu_rarive
