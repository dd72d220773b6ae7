/*
 * Holds the prayer constants and turns the stored settings into Json and back. Each from_dict
 * passes its map through a KeywordReader, takes the keys one by one and calls finish after the
 * last; the matching to_dict writes the same keys, so a key renamed on one side has to be renamed
 * on the other. A refused value ends the load with an exception, except an unknown daylight saving
 * mode, which has a fallback. The times of a day are not converted here, only searched for the
 * next prayer.
 */
#include "raravu_rarive/models.h"

#include "raravu_rarive/errors.h"
#include "raravu_rarive/text.h"

namespace raravu_rarive {

// The order of the day; default_adjustments makes its entries in this order.
const QStringList PRAYER_KEYS{"fajr", "sunrise", "dhuhr", "asr", "maghrib", "isha"};
// PRAYER_KEYS without sunrise. next_prayer walks this list from the front, so its order decides
// which prayer is found first.
const QStringList OBLIGATORY_PRAYERS{"fajr", "dhuhr", "asr", "maghrib", "isha"};
const std::vector<std::pair<QString, std::pair<QString, QString>>> DEFAULT_PRAYER_GRADIENTS{
    {"fajr", {"#596775", "#e18a49"}},    {"sunrise", {"#e56f28", "#f6d65f"}},
    {"dhuhr", {"#d85643", "#9e272c"}},   {"asr", {"#ed762f", "#563047"}},
    {"maghrib", {"#9d3934", "#4d2432"}}, {"isha", {"#b66234", "#10131c"}},
};

// A linear search that answers with the first entry of that key. A map with fewer than the six
// keys is fine, as a missing one gives `fallback`.
std::int64_t int_map_value(const IntMap& map, const QString& key, std::int64_t fallback) {
    for (const auto& [k, v] : map) {
        if (k == key) return v;
    }
    return fallback;
}

Json int_map_json(const IntMap& map) {
    Json object = Json::object();
    // Assigned by key, so of a repeated key the last value is kept.
    for (const auto& [k, v] : map) object[ustr(k)] = v;
    return object;
}

IntMap int_map_from_json(const Json& value, const char* what) {
    if (!value.is_object()) throw TypeError(QStringLiteral("%1 must be a map").arg(QLatin1String(what)));
    IntMap map;
    // Takes over just the stored keys: {"fajr": 2} gives one entry, not six. Keys are not compared
    // with PRAYER_KEYS.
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
    city.country_en = reader.take_required_text("country_en");
    city.name_en = reader.take_required_text("name_en");
    // The town's name has come in several spellings; it is always shown as "Heet".
    if (city.country_en == QLatin1String("Iraq")) {
        // Folding makes "Hit" and "HIT" match as well as "hit". The country, compared exactly,
        // keeps places of that name elsewhere unchanged. A location saved after loading carries
        // the new spelling.
        const QString folded = case_fold(city.name_en);
        if (folded == QLatin1String("hit") || folded == QString::fromUtf8("h\u012Bt")) city.name_en = QStringLiteral("Heet");
    }
    city.name_ar = reader.take_required_text("name_ar");
    city.country_ar = reader.take_required_text("country_ar");
    city.latitude = reader.take_required_real("latitude");
    city.longitude = reader.take_required_real("longitude");
    city.timezone = reader.take_required_text("timezone");
    city.elevation = reader.take_real("elevation", 0.0);
    city.custom = reader.take_bool("custom", false);
    reader.finish();
    return city;
}

QString Location::display_name(const QString& language) const {
    // Just "ar" picks the Arabic names, joined by the Arabic comma (U+060C); every other language
    // text gets the English ones.
    if (language == QLatin1String("ar")) return name_ar + QString::fromUtf8("\u060C ") + country_ar;
    return name_en + QStringLiteral(", ") + country_en;
}

// ---- CalculationConfig ----

IntMap CalculationConfig::default_adjustments() {
    IntMap map;
    // Reads PRAYER_KEYS, which is built at program start: a static CalculationConfig in another
    // source file could be constructed before it is filled.
    for (const QString& key : PRAYER_KEYS) map.emplace_back(key, 0);
    return map;
}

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
    // Texts match exactly, so "MWL" is refused, and the ValueError leaves from_dict. The same
    // holds for the next two settings.
    config.method = enum_from_json<CalculationMethod>(reader.take("method", "mwl"));
    config.madhab = enum_from_json<Madhab>(reader.take("madhab", "standard"));
    config.high_latitude_rule = enum_from_json<HighLatitudeRule>(reader.take("high_latitude_rule", "angle_based"));
    // An unknown text costs only this setting, not the whole configuration. Exceptions other than
    // ValueError still get out.
    try {
        config.daylight_saving_mode = enum_from_json<DaylightSavingMode>(reader.take("daylight_saving_mode", "automatic"));
    } catch (const ValueError&) {
        config.daylight_saving_mode = DaylightSavingMode::AUTOMATIC;
    }
    config.custom_fajr_angle = reader.take_real("custom_fajr_angle", 18.0);
    config.custom_isha_angle = reader.take_real("custom_isha_angle", 17.0);
    // Stored adjustments replace the six zeros as a whole, so an empty map leaves no entries.
    // Without the key the zeros stay.
    if (reader.has("adjustments")) config.adjustments = int_map_from_json(reader.take("adjustments"), "adjustments");
    reader.finish();
    return config;
}

// ---- ZizareVurud ----

std::pair<QString, DateTime> ZizareVurud::next_prayer(const DateTime& now) const {
    // `times` is sorted by key text, which puts asr before fajr, so the order of the day has to
    // come from OBLIGATORY_PRAYERS. When `now` equals the dhuhr time, dhuhr is passed over and asr
    // is next. A key missing from `times` is skipped.
    for (const QString& key : OBLIGATORY_PRAYERS) {
        const auto it = times.find(key);
        if (it != times.end() && it->second > now) return {key, it->second};
    }
    throw LookupError(QStringLiteral("No prayer remains on this day"));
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
    if (reader.has("times")) {
        // Kept in a local because items() refers to the value, which has to live through the loop.
        const Json stored = reader.take("times");
        if (!stored.is_object()) throw TypeError(QStringLiteral("times must be a map"));
        for (const auto& [key, value] : stored.items()) schedule.times.emplace_back(qstr(key), expect_text(value, "times"));
    }
    reader.finish();
    return schedule;
}

}  // namespace raravu_rarive
