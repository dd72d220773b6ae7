#pragma once

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/shared_vector.h"
#include "raravu_rarive/core/values.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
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

#define DAZARO_ENUM_TEXTS(E, ...)                                                 \
    template <>                                                                   \
    struct EnumTexts<E> {                                                         \
        static constexpr const char* name = #E;                                   \
        static const std::vector<std::pair<E, const char*>>& members() {          \
            static const std::vector<std::pair<E, const char*>> list{__VA_ARGS__}; \
            return list;                                                          \
        }                                                                         \
    };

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
    for (const auto& [m, text] : EnumTexts<E>::members()) {
        if (m == member) return QString::fromLatin1(text);
    }
    return {};
}

// Exact stored text to member; anything else (another case, the member name, null) is a ValueError.
template <typename E>
E enum_from_json(const Json& value) {
    if (value.is_string()) {
        for (const auto& [m, text] : EnumTexts<E>::members()) {
            if (value.get_ref<const std::string&>() == text) return m;
        }
    }
    throw ValueError(QStringLiteral("%1 is not a valid %2").arg(to_text(value), QLatin1String(EnumTexts<E>::name)));
}

template <typename E>
E enum_from_text(const QString& text) {
    return enum_from_json<E>(Json(ustr(text)));
}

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
std::int64_t int_map_value(const IntMap& map, const QString& key, std::int64_t fallback = 0);
Json int_map_json(const IntMap& map);
IntMap int_map_from_json(const Json& value, const char* what);

// A small map that keeps its keys in insertion order (per-prayer maps, mixer buses). Lookups
// are linear: these maps hold a handful of entries.
template <typename V>
class OrderedMap {
public:
    using value_type = std::pair<QString, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries) {
        for (const auto& entry : entries) (*this)[entry.first] = entry.second;
    }

    bool contains(const QString& key) const { return find(key) != end(); }
    const_iterator find(const QString& key) const {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) return it;
        }
        return entries_.end();
    }
    iterator find(const QString& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) return it;
        }
        return entries_.end();
    }
    // Inserts a default value at the end when the key is new.
    V& operator[](const QString& key) {
        auto it = find(key);
        if (it != entries_.end()) return it->second;
        entries_.emplace_back(key, V{});
        return entries_.back().second;
    }
    // A LookupError when the key is missing.
    const V& at(const QString& key) const {
        auto it = find(key);
        if (it == entries_.end()) throw LookupError(QStringLiteral("no entry '%1'").arg(key));
        return it->second;
    }
    V value(const QString& key, const V& fallback = V{}) const {
        auto it = find(key);
        return it == entries_.end() ? fallback : it->second;
    }
    bool erase(const QString& key) {
        auto it = find(key);
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }
    QStringList keys() const {
        QStringList list;
        for (const auto& entry : entries_) list << entry.first;
        return list;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<value_type> entries_;
};

using TextMap = OrderedMap<QString>;

// ---- Location, calculation settings, prayer times and manual times ------------------------

struct Location {
    QString name_ar;
    QString name_en;
    QString country_ar;
    QString country_en;
    double latitude = 0.0;
    double longitude = 0.0;
    QString timezone;
    double elevation = 0.0;
    bool custom = false;

    Json to_dict() const;
    static Location from_dict(const Json& data);
    QString display_name(const QString& language) const;
    bool operator==(const Location&) const = default;
};

struct CalculationConfig {
    CalculationMethod method = CalculationMethod::MWL;
    Madhab madhab = Madhab::STANDARD;
    HighLatitudeRule high_latitude_rule = HighLatitudeRule::ANGLE_BASED;
    DaylightSavingMode daylight_saving_mode = DaylightSavingMode::AUTOMATIC;
    double custom_fajr_angle = 18.0;
    double custom_isha_angle = 17.0;
    IntMap adjustments = default_adjustments();

    static IntMap default_adjustments();
    Json to_dict() const;
    static CalculationConfig from_dict(const Json& data);
    bool operator==(const CalculationConfig&) const = default;
};

// One day's six times for one city; never stored.
struct ZizareVurud {
    QDate day;
    Location location;
    // The keys of PRAYER_KEYS, in the city's zone: all six, but for a time the sun does not give.
    std::map<QString, DateTime> times;

    // The first obligatory prayer strictly after `now`; a LookupError after the day's last.
    std::pair<QString, DateTime> next_prayer(const DateTime& now) const;
    // The time of `key`; nothing where the day has none.
    std::optional<DateTime> time_of(const QString& key) const;
    bool operator==(const ZizareVurud&) const = default;
};

struct ManualPrayerSchedule {
    bool enabled = false;
    QString day;
    QString city_name;
    std::vector<std::pair<QString, QString>> times;  // prayer key -> "HH:MM", stored order

    Json to_dict() const;
    static ManualPrayerSchedule from_dict(const Json& data);
    bool operator==(const ManualPrayerSchedule&) const = default;
};


// ---- Event audio policies, protected events and rundown manifests -------------------------

// The fixed set of ways to choose the clip before or after an event.
extern const QStringList EVENT_AUDIO_POLICY_MODES;  // "none", "builtin", "file", "folder_sequence", "folder_random"
extern const QStringList MANIFEST_STATUSES;         // "empty", "ready", "invalid"

struct EventAudioPolicy {
    QString mode = QStringLiteral("none");
    QString source;
    int safety_gap_seconds = 10;
    int next_index = 0;
    QString last_file;

    Json to_dict() const;
    // Null or any empty value reads as the default policy.
    static EventAudioPolicy from_dict(const Json& data);
    bool operator==(const EventAudioPolicy&) const = default;
};

struct RundownItem {
    QString path;
    QString kind;           // "content" or "interstitial"
    QString planned_start;  // ISO-8601 instant with offset
    std::int64_t duration_ms = 0;
    QString source_folder;
    bool interruptible = false;
    std::int64_t planned_play_ms = 0;  // 0: the whole duration

    Json to_dict() const;
    static RundownItem from_dict(const Json& data);
    bool operator==(const RundownItem&) const = default;
};

struct ProtectedEvent {
    QString id;
    QString kind;  // "adhan" or "scheduled"
    QString event_time;
    QString protected_start;
    QString protected_end;
    QString main_path;
    QString before_path;
    QString after_path;
    int priority = 0;

    Json to_dict() const;
    static ProtectedEvent from_dict(const Json& data);
    bool operator==(const ProtectedEvent&) const = default;
};

struct RundownManifest {
    QString day;
    QString generated_at;
    QString starts_at;
    QString ends_at;
    QString source_name;
    QString status = QStringLiteral("empty");
    // Shared by copies until changed: the settings are copied whole for each background save.
    SharedVector<RundownItem> items;
    std::vector<ProtectedEvent> events;
    QStringList warnings;

    Json to_dict() const;
    // Null or any empty value reads as an empty manifest; one bad element fails the whole read.
    static RundownManifest from_dict(const Json& data);
    bool operator==(const RundownManifest&) const = default;
};

// ---- Playlist state, scheduled clips, broadcast sequences and occasions ---------------------

extern const QStringList REPEAT_MODES;        // "all", "one", "off"
extern const QStringList START_ANCHORS;       // "now", "fajr", "dhuhr", "asr", "maghrib", "isha"
extern const QStringList CLIP_SOURCES;        // "file", "sequence", "random"
extern const QStringList CLIP_SCHEDULE_MODES; // "clock", "before_prayer", "after_prayer"

struct PlaylistState {
    QStringList files;
    int current_index = -1;
    std::int64_t position_ms = 0;
    int volume = 70;
    QString repeat_mode = QStringLiteral("all");
    bool shuffle = false;
    std::map<QString, std::int64_t> durations_ms;  // file path -> duration
    QString start_anchor = QStringLiteral("fajr");

    // The entries of `files`, in order and with repeats, that name an existing regular file.
    QStringList existing_files() const;
    Json to_dict() const;
    // Keyword reading without normalisation.
    static PlaylistState from_dict(const Json& data);
    bool operator==(const PlaylistState&) const = default;
};

struct ScheduledClip {
    QString id;
    QString time;  // "HH:MM"
    // No value where the stored map held null: the reader keeps such an entry as it is.
    std::optional<QString> name = QString();
    QString file;
    QString folder;
    bool enabled = true;
    QString source = QStringLiteral("file");
    int next_index = 0;
    QString profile = QStringLiteral("general");
    QString last_selected_file;
    QString last_fired_on;
    QString schedule_mode = QStringLiteral("clock");
    QString prayer;
    int offset_minutes = 0;
    EventAudioPolicy before_audio;
    EventAudioPolicy after_audio;

    Json to_dict() const;
    static ScheduledClip from_dict(const Json& data);
    bool operator==(const ScheduledClip&) const = default;
};

struct BroadcastSequence {
    QString folder;
    int next_index = 0;
    bool cycle = true;

    Json to_dict() const;
    // Keyword reading without normalisation.
    static BroadcastSequence from_dict(const Json& data);
    bool operator==(const BroadcastSequence&) const = default;
};

struct OccasionProgram {
    QString id;
    QString name;
    QString start_date;  // ISO date
    QString end_date;    // ISO date, inclusive
    QStringList folders;
    bool enabled = true;
    QStringList separator_sources;

    Json to_dict() const;
    static OccasionProgram from_dict(const Json& data);
    // Enabled and the day within start_date..end_date, compared as ISO texts.
    bool active_on(const QDate& day) const;
    bool operator==(const OccasionProgram&) const = default;
};

// ---- Daily broadcast settings -------------------------------------------------------------

extern const QStringList GENERATION_MODES;     // "automatic", "manual"
extern const QStringList REFRESH_MODES;        // "night_remembrance", "smart", "clock", "before_prayer", "after_prayer"
extern const QStringList ACTIVATE_MODES;       // "safe_boundary", "immediate"
extern const QStringList NIGHT_SCHEDULE_MODES; // "clock", "after_isha"
// The selection history keeps at most this many of the latest content files.
inline constexpr int SELECTION_HISTORY_LIMIT = 50000;

struct DailyBroadcastConfig {
    bool enabled = false;
    QString generation_mode = QStringLiteral("automatic");
    QString refresh_time = QStringLiteral("00:00");
    QString refresh_mode = QStringLiteral("night_remembrance");
    QString refresh_prayer = QStringLiteral("fajr");
    int refresh_offset_minutes = 0;
    QString smart_window_start = QStringLiteral("00:00");
    QString smart_window_end = QStringLiteral("04:00");
    QString activate_mode = QStringLiteral("safe_boundary");
    bool auto_start = true;
    bool auto_sync = true;
    int retry_minutes = 10;
    int target_hours = 24;
    QStringList content_folders;
    QStringList friday_folders;
    QString separator_folder;
    QStringList separator_sources;
    QStringList friday_separator_sources;
    bool weekly_enabled = false;
    Json weekly_slots = Json::array();  // [{"day": 0..6, "start": "HH:MM", "end": "HH:MM"}], as stored
    QStringList selection_history;
    QString evening_folder = QStringLiteral("__BUILTIN_SPECIAL__");
    int evening_lead_minutes = 30;
    QString morning_folder = QStringLiteral("__BUILTIN_SPECIAL__");
    QString night_folder = QStringLiteral("__BUILTIN_SPECIAL__");
    QString night_schedule_mode = QStringLiteral("clock");
    QString night_time = QStringLiteral("00:00");
    int night_offset_minutes = 30;
    QString last_generated_on;
    QStringList last_content_files;
    QStringList last_folder_slots;
    std::int64_t last_duration_ms = 0;
    int last_track_count = 0;
    QString last_evening_file;
    QString last_evening_on;
    QString last_morning_file;
    QString last_morning_on;
    QString last_night_file;
    QString last_night_on;
    std::vector<OccasionProgram> occasions;
    QString last_source_name;
    RundownManifest active_manifest;
    RundownManifest standby_manifest;
    RundownManifest previous_manifest;
    QString last_generation_error;
    QString next_retry_at;

    Json to_dict() const;
    // A map is required; null is a TypeError.
    static DailyBroadcastConfig from_dict(const Json& data);
    bool operator==(const DailyBroadcastConfig&) const = default;
};

// ---- Audio settings -----------------------------------------------------------------------

extern const QStringList FADE_MODES;    // "sequential", "crossfade"
extern const QStringList VOLUME_MODES;  // "manual", "automatic"

struct AudioConfig {
    QStringList library;
    TextMap assignments = default_assignments();
    int adhan_volume = 90;
    ResumeMode resume_mode = ResumeMode::NEXT_TRACK;
    QString fajr_folder;
    QString regular_folder;
    TextMap adhan_folders = empty_prayer_texts();
    TextMap last_random_adhan = empty_prayer_texts();
    int scheduled_volume = 75;
    int fade_ms = 4000;
    QString fade_mode = QStringLiteral("sequential");
    QString volume_mode = QStringLiteral("manual");
    int automatic_volume_target = 75;
    QString transition_folder = QStringLiteral("__BUILTIN_BEFORE_ADHAN__");
    int transition_lead_minutes = 3;
    QString last_transition_file;
    OrderedMap<EventAudioPolicy> adhan_before = default_adhan_before();
    OrderedMap<EventAudioPolicy> adhan_after = default_adhan_after();

    static TextMap default_assignments();
    static TextMap empty_prayer_texts();
    static OrderedMap<EventAudioPolicy> default_adhan_before();
    static OrderedMap<EventAudioPolicy> default_adhan_after();

    Json to_dict() const;
    // Also migrates the older single Adhan folders, "__RANDOM__" and the one transition folder.
    static AudioConfig from_dict(const Json& data);
    bool operator==(const AudioConfig&) const = default;
};

// ---- Display settings ---------------------------------------------------------------------

extern const QStringList HIJRI_MODES;  // "automatic", "adjustment", "manual"

struct HijriDisplayConfig {
    QString mode = QStringLiteral("automatic");
    int adjustment_days = 0;
    int manual_year = 1448;
    int manual_month = 1;
    int manual_day = 1;
    QString manual_anchor_gregorian;

    Json to_dict() const;
    // A map is required (null is a TypeError); legacy_adjustment is the document's older
    // top-level Hijri adjustment.
    static HijriDisplayConfig from_dict(const Json& data, int legacy_adjustment = 0);
    bool operator==(const HijriDisplayConfig&) const = default;
};

// Days of a month of the tabular Hijri calendar.
int hijri_month_length(int year, int month);

struct ClockDisplayConfig {
    QString font_family = QStringLiteral("Segoe UI");
    int font_size = 30;
    QString color = QStringLiteral("#e2c476");
    bool arabic_digits = false;
    bool use_24_hour = true;

    Json to_dict() const;
    // A map is required; null is a TypeError.
    static ClockDisplayConfig from_dict(const Json& data);
    bool operator==(const ClockDisplayConfig&) const = default;
};

// The lower-cased text form of `value` when it is "#" and six hexadecimal digits, else `fallback`.
QString _valid_hex_colour(const Json& value, const QString& fallback);

struct PrayerCardDisplayConfig {
    OrderedMap<std::pair<QString, QString>> gradients = default_gradients();

    static OrderedMap<std::pair<QString, QString>> default_gradients();
    Json to_dict() const;
    // Never fails: bad colours and pairs take their defaults.
    static PrayerCardDisplayConfig from_dict(const Json& data);
    bool operator==(const PrayerCardDisplayConfig&) const = default;
};

// ---- Power automation and hourly chime settings -------------------------------------------

extern const QStringList POWER_ACTIONS;         // "sleep", "hibernate", "shutdown", "wake"
extern const QStringList POWER_SCHEDULE_MODES;  // "countdown", "clock"

struct PowerAutomationConfig {
    QString action = QStringLiteral("sleep");
    QString schedule_mode = QStringLiteral("clock");
    QString fixed_time = QStringLiteral("23:00");
    int countdown_hours = 1;
    int countdown_minutes = 0;
    QString target_iso;
    bool enabled = false;

    Json to_dict() const;
    static PowerAutomationConfig from_dict(const Json& data);
    bool operator==(const PowerAutomationConfig&) const = default;
};

struct HourlyChimeConfig {
    bool enabled = false;
    int volume = 45;

    Json to_dict() const;
    static HourlyChimeConfig from_dict(const Json& data);
    bool operator==(const HourlyChimeConfig&) const = default;
};

// ---- Reading helpers shared with the other record readers ----------------------------------

// Null and the empty value of any kind (false, 0, "", [], {}) read as an empty map; any other
// value that is not a map is a TypeError.
const Json& map_or_empty(const Json& data, const char* record);
// Text reading of a free text field: texts as they are, a stored null as the empty text,
// numbers as their decimal text; flags, lists and maps are a TypeError.
QString text_form(const Json& value, const char* what);
// Text reading of a field that takes the text form of any stored value: texts as they are, a
// stored null as the empty text, anything else (a flag, a list, a map) as its written form.
QString any_text_form(const Json& value);
// A text that must be one of `choices` (exactly, case included); anything else is `fallback`.
QString choice_or(const Json& value, const QStringList& choices, const QString& fallback);
// Integer reading clamped to low..high.
int clamped_int(const Json& value, int low, int high);
// An integer that must fit the field; values beyond it are a ValueError.
int narrow_int(std::int64_t value, const char* what);

}  // namespace raravu_rarive
