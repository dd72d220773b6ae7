/*
 * Declares the settings and prayer-time values that the program passes around, with their stored
 * forms. Each enumeration has one table of texts, and enum_text, enum_from_json and enum_members
 * all read that table, so writing, reading and listing cannot drift apart. The structs that are
 * stored pair a to_dict with a static from_dict, and their enumerations and integer maps go
 * through the helpers declared before them. All the structs compare member by member.
 */
#pragma once

#include "raravu_rarive/date_time.h"
#include "raravu_rarive/errors.h"
#include "raravu_rarive/values.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace raravu_rarive {

// ---- Enumerations: stored as their lower-case texts --------------------------------------

enum class CalculationMethod { MWL, ISNA, EGYPT, UMM_AL_QURA, KARACHI, TEHRAN, JAFARI, KUWAIT, QATAR, SINGAPORE, CUSTOM };
enum class Madhab { STANDARD, HANAFI };
enum class HighLatitudeRule { MIDDLE, ONE_SEVENTH, ANGLE_BASED, NONE };
enum class DaylightSavingMode { AUTOMATIC, FORCE_ON, FORCE_OFF };
enum class ResumeMode { SAME_POSITION, NEXT_TRACK, STAY_PAUSED };

// Members with their stored texts, in declaration order.
template <typename E>
struct EnumTexts;

// Defines the table of one enumeration. The members come in as variadic arguments because braces
// do not shield commas from the preprocessor: {A, "a"} arrives as two arguments, and __VA_ARGS__
// puts them together again. The list is a function-local static, built on first use, so it can be
// read even while other statics are being initialised. `name` is the type's name as written, for
// error texts.
#define DAZARO_ENUM_TEXTS(E, ...)                                                 \
    template <>                                                                   \
    struct EnumTexts<E> {                                                         \
        static constexpr const char* name = #E;                                   \
        static const std::vector<std::pair<E, const char*>>& members() {          \
            static const std::vector<std::pair<E, const char*>> list{__VA_ARGS__}; \
            return list;                                                          \
        }                                                                         \
    };

// A new enumerator needs a row here as well. Without one enum_text gives an empty text,
// enum_from_json cannot produce the member and enum_members leaves it out. Changing a text makes
// values stored under the old one unknown.
DAZARO_ENUM_TEXTS(CalculationMethod, {CalculationMethod::MWL, "mwl"}, {CalculationMethod::ISNA, "isna"},
                  {CalculationMethod::EGYPT, "egypt"}, {CalculationMethod::UMM_AL_QURA, "umm_al_qura"},
                  {CalculationMethod::KARACHI, "karachi"}, {CalculationMethod::TEHRAN, "tehran"},
                  {CalculationMethod::JAFARI, "jafari"}, {CalculationMethod::KUWAIT, "kuwait"},
                  {CalculationMethod::QATAR, "qatar"}, {CalculationMethod::SINGAPORE, "singapore"},
                  {CalculationMethod::CUSTOM, "custom"})
DAZARO_ENUM_TEXTS(Madhab, {Madhab::STANDARD, "standard"}, {Madhab::HANAFI, "hanafi"})
DAZARO_ENUM_TEXTS(HighLatitudeRule, {HighLatitudeRule::MIDDLE, "middle"},
                  {HighLatitudeRule::ONE_SEVENTH, "one_seventh"}, {HighLatitudeRule::ANGLE_BASED, "angle_based"},
                  {HighLatitudeRule::NONE, "none"})
DAZARO_ENUM_TEXTS(DaylightSavingMode, {DaylightSavingMode::AUTOMATIC, "automatic"},
                  {DaylightSavingMode::FORCE_ON, "force_on"}, {DaylightSavingMode::FORCE_OFF, "force_off"})
DAZARO_ENUM_TEXTS(ResumeMode, {ResumeMode::SAME_POSITION, "same_position"},
                  {ResumeMode::NEXT_TRACK, "next_track"}, {ResumeMode::STAY_PAUSED, "stay_paused"})
#undef DAZARO_ENUM_TEXTS

template <typename E>
QString enum_text(E member) {
    // Returns the first row's text for the member; a member with no row falls out of the loop and
    // gives a null QString.
    for (const auto& [m, text] : EnumTexts<E>::members()) {
        if (m == member) return QString::fromLatin1(text);
    }
    return {};
}

// Exact stored text to member; anything else (another case, the member name, null) is a ValueError.
template <typename E>
E enum_from_json(const Json& value) {
    // The type is tested first because get_ref to a string throws the Json library's own exception
    // on another type; this way a number or null reaches the ValueError below.
    if (value.is_string()) {
        for (const auto& [m, text] : EnumTexts<E>::members()) {
            if (value.get_ref<const std::string&>() == text) return m;
        }
    }
    throw ValueError(QStringLiteral("%1 is not a valid %2").arg(to_text(value), QLatin1String(EnumTexts<E>::name)));
}

// Goes through Json so that both entrances share one rule and one error: "isna" gives ISNA, "ISNA"
// throws.
template <typename E>
E enum_from_text(const QString& text) {
    return enum_from_json<E>(Json(ustr(text)));
}

// A new vector in table order, which the caller may change without touching the table.
template <typename E>
std::vector<E> enum_members() {
    std::vector<E> list;
    for (const auto& [m, text] : EnumTexts<E>::members()) list.push_back(m);
    return list;
}

// ---- Prayer constants ---------------------------------------------------------------------

extern const QStringList PRAYER_KEYS;
extern const QStringList OBLIGATORY_PRAYERS;
// Prayer key -> (first, second) default card colours, in PRAYER_KEYS order.
extern const std::vector<std::pair<QString, std::pair<QString, QString>>> DEFAULT_PRAYER_GRADIENTS;

// An ordered map from text to integer (prayer adjustments and the like): keeps the stored order.
using IntMap = std::vector<std::pair<QString, std::int64_t>>;
// `fallback` stands in for a missing key, so callers need not fill a map up with zeros first.
std::int64_t int_map_value(const IntMap& map, const QString& key, std::int64_t fallback = 0);
Json int_map_json(const IntMap& map);
// `what` names the setting in the error text. A value that is no map is a TypeError.
IntMap int_map_from_json(const Json& value, const char* what);

// ---- Location, calculation settings, prayer times and manual times ------------------------

struct Location {
    QString name_ar;
    QString name_en;
    QString country_ar;
    QString country_en;
    // from_dict requires both coordinates, so these zeros last only in a Location built in code.
    double latitude = 0.0;
    double longitude = 0.0;
    QString timezone;
    // Optional when read, like `custom`; the fallbacks in from_dict repeat the initial values
    // given here.
    double elevation = 0.0;
    bool custom = false;

    Json to_dict() const;
    static Location from_dict(const Json& data);
    QString display_name(const QString& language) const;
    // Coordinates are compared as exact doubles, with no tolerance, and a differing spelling of a
    // name makes two locations unequal.
    bool operator==(const Location&) const = default;
};

// The initial values here are repeated as fallbacks in from_dict, such as 18.0 and 17.0 for the
// two angles. Change both together, or a new configuration and one read from a map without those
// keys will differ.
struct CalculationConfig {
    CalculationMethod method = CalculationMethod::MWL;
    Madhab madhab = Madhab::STANDARD;
    HighLatitudeRule high_latitude_rule = HighLatitudeRule::ANGLE_BASED;
    DaylightSavingMode daylight_saving_mode = DaylightSavingMode::AUTOMATIC;
    double custom_fajr_angle = 18.0;
    double custom_isha_angle = 17.0;
    // Starts with a zero for each of the six keys, but may hold fewer after from_dict; read it
    // through int_map_value.
    IntMap adjustments = default_adjustments();

    static IntMap default_adjustments();
    Json to_dict() const;
    static CalculationConfig from_dict(const Json& data);
    // Adjustments are compared as a sequence, so the same pairs in another order count as
    // different.
    bool operator==(const CalculationConfig&) const = default;
};

// One day's six times for one city; never stored.
struct ZizareVurud {
    QDate day;
    Location location;
    // Iterates by key text, asr first and sunrise last, not through the day.
    std::map<QString, DateTime> times;  // every key of PRAYER_KEYS, in the city's zone

    // The first obligatory prayer strictly after `now`; a LookupError after the day's last.
    std::pair<QString, DateTime> next_prayer(const DateTime& now) const;
    bool operator==(const ZizareVurud&) const = default;
};

// Times entered by hand, kept as texts together with the day and city they belong to. Nothing in
// this struct ties `enabled` to the other members: it can be true with no times at all.
struct ManualPrayerSchedule {
    bool enabled = false;
    QString day;
    QString city_name;
    std::vector<std::pair<QString, QString>> times;  // prayer key -> "HH:MM", stored order

    Json to_dict() const;
    static ManualPrayerSchedule from_dict(const Json& data);
    bool operator==(const ManualPrayerSchedule&) const = default;
};

}  // namespace raravu_rarive
