/*
 * Holds the mixer's levels and presets, moves them to and from JSON, and works out how loud each
 * bus plays. Stored data comes in through the from_dict readers, which fill in missing fields,
 * limit numbers to their ranges and throw on values of the wrong kind; to_dict writes the same
 * keys back. A preset carries its own copies of the buses, so saving and applying copy settings
 * between it and the live set. The master bus is no source itself: effective_gain works its level
 * and mute into each of the others.
 */
#include "raravu_rarive/settings/mixer.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"

#include <charconv>
#include <cmath>

namespace raravu_rarive {

// The order matters, because _default_buses matches its gains to these keys by position. The keys
// are also the names in stored data, so a renamed key would lose its stored settings and start
// from the default.
const QStringList MIXER_BUS_KEYS{"daily", "scheduled", "remembrances", "transitions", "adhan", "master"};
// Built-in presets carry these ids as their names. The leading "__" is what save_preset refuses,
// which keeps saved names apart from them.
const QString ORIGINAL_SOUND_PRESET_ID = QStringLiteral("__ORIGINAL_SOUND__");
const QString BROADCAST_SAFE_PRESET_ID = QStringLiteral("__BROADCAST_SAFE__");

namespace {

const QStringList STORED_LIVE_RETURN_MODES{"clock_sync", "same_position", "next_safe"};
const QStringList STORED_LIVE_ADHAN_POLICIES{"adhan_override", "external_covers"};

// A reader's input: null and the empty values stand for an empty map; a number, a flag or a
// text in its place fails.
const Json& mixer_map(const Json& data, const char* record) {
    // Returns a reference to the argument itself where it is a map, so the argument must outlive
    // its use. An empty map is a valid record: each reader then takes its defaults.
    if (data.is_object()) return data;
    if (!to_flag(data)) return empty_json_map();
    throw TypeError(QStringLiteral("%1 must be read from a map").arg(QLatin1String(record)));
}

// The "buses" member of a record: a map, or an empty text or list; null is refused here.
const Json& buses_map(const Json& value) {
    // A missing "buses" reaches this as the caller's empty map and passes, while a stored null
    // throws.
    if (value.is_object()) return value;
    if ((value.is_string() || value.is_array()) && !to_flag(value)) return empty_json_map();
    throw TypeError(QStringLiteral("buses must be a map"));
}

// Reads a number regardless of locale, with the point as decimal sign. The whole text must be
// consumed, so "-18.5" is read and "3dB" throws, as do an empty text and a number out of range.
double parse_real_text(const std::string& raw) {
    const QString trimmed = qstr(raw).trimmed();
    std::string text = ustr(trimmed);
    // std::from_chars accepts no leading plus, so one is removed. "+-1" keeps its plus and
    // therefore fails instead of being read as -1.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.erase(0, 1);
    double value = 0.0;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last) {
        throw ValueError(QStringLiteral("could not convert text to a number: '%1'").arg(qstr(raw)));
    }
    return value;
}

// A fractional field: numbers as they are, flags as 1.0/0.0, texts holding a number; limited
// to the upper bound first and then the lower one, so a not-a-number reads as the upper bound.
double fractional(const Json& value, double low, double high, const char* what) {
    double v = 0.0;
    switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: v = value.get<double>(); break;
    case Json::value_t::boolean: v = value.get<bool>() ? 1.0 : 0.0; break;
    case Json::value_t::string: v = parse_real_text(value.get_ref<const std::string&>()); break;
    default: throw TypeError(QStringLiteral("%1 must be a number").arg(QLatin1String(what)));
    }
    // The order of the operands matters: a comparison with a not-a-number is false, so this line
    // replaces it with `high`. std::clamp would let it through. An ordinary -70 with limits -60
    // and 0 becomes -60.
    v = v < high ? v : high;
    return v > low ? v : low;
}

int whole(const Json& value, int low, int high) { return clamped_int(value, low, high); }

// A temporary fallback lasts to the end of the caller's full expression only.
const Json& member(const Json& map, const char* key, const Json& fallback = null_json()) {
    // The fallback stands in for a missing key only. A key stored as null comes back as null,
    // which makes `fractional` throw rather than use the default.
    const auto it = map.find(key);
    return it == map.end() ? fallback : *it;
}

// The copying rule between live buses and presets: through the map form, so a copy obeys the
// same ranges as stored data and shares nothing with its source.
MixerBusConfig copy_bus(const MixerBusConfig& bus) { return MixerBusConfig::from_dict(bus.to_dict()); }

// QChar::isSpace does not count the control characters U+001C to U+001F, so they are added here.
bool is_unicode_space(QChar c) {
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x1c && u <= 0x1f);
}

}  // namespace

double db_to_gain(double decibels) {
    if (decibels <= -60.0) return 0.0;
    return std::pow(10.0, decibels / 20.0);
}

// The inverse of db_to_gain within -60 to 12 dB: 0.1 gives -20, and 10.0 would be 20 but is held
// to 12. Zero, negative and non-finite gains are caught first, since the logarithm has no usable
// value for them.
double gain_to_db(double gain) {
    if (!std::isfinite(gain) || gain <= 0.0) return -60.0;
    const double db = 20.0 * std::log10(gain);
    return std::max(-60.0, std::min(12.0, db));
}

Json MixerProcessorConfig::to_dict() const {
    return Json{{"compressor_enabled", compressor_enabled}, {"threshold_db", threshold_db}, {"ratio", ratio},
                {"makeup_db", makeup_db}, {"limiter_enabled", limiter_enabled}, {"ceiling_db", ceiling_db}};
}

// A missing field takes the default given beside it, and a number out of range moves to the nearer
// limit, so a threshold of -60 becomes -48. Keys and defaults here have to stay in step with
// to_dict.
MixerProcessorConfig MixerProcessorConfig::from_dict(const Json& data) {
    const Json& map = mixer_map(data, "MixerProcessorConfig");
    MixerProcessorConfig processor;
    processor.compressor_enabled = to_flag(member(map, "compressor_enabled", false));
    processor.threshold_db = fractional(member(map, "threshold_db", -18.0), -48.0, -3.0, "threshold_db");
    processor.ratio = fractional(member(map, "ratio", 3.0), 1.0, 20.0, "ratio");
    processor.makeup_db = fractional(member(map, "makeup_db", 0.0), -12.0, 12.0, "makeup_db");
    processor.limiter_enabled = to_flag(member(map, "limiter_enabled", false));
    processor.ceiling_db = fractional(member(map, "ceiling_db", -1.0), -12.0, 0.0, "ceiling_db");
    return processor;
}

Json MixerBusConfig::to_dict() const {
    return Json{{"gain_db", gain_db}, {"muted", muted}, {"solo", solo}, {"processor", processor.to_dict()}};
}

MixerBusConfig MixerBusConfig::from_dict(const Json& data) {
    const Json& map = mixer_map(data, "MixerBusConfig");
    MixerBusConfig bus;
    // The upper limit is 0 dB, so a stored bus can lower the sound but not raise it; +3 is read as
    // 0. copy_bus passes through here too and applies the same limit to live values.
    bus.gain_db = fractional(member(map, "gain_db", 0.0), -60.0, 0.0, "gain_db");
    bus.muted = to_flag(member(map, "muted", false));
    bus.solo = to_flag(member(map, "solo", false));
    // Without a "processor" entry the fallback is null, which the processor's reader takes as an
    // empty map, giving its defaults.
    bus.processor = MixerProcessorConfig::from_dict(member(map, "processor"));
    return bus;
}

// The gains follow MIXER_BUS_KEYS: scheduled -1, remembrances -2, transitions -3, the others 0 dB.
// A new key needs a gain here as well, because the loop runs over the keys and indexes this array.
MixerBuses _default_buses() {
    const double gains[] = {0.0, -1.0, -2.0, -3.0, 0.0, 0.0};
    MixerBuses buses;
    for (int i = 0; i < MIXER_BUS_KEYS.size(); ++i) {
        MixerBusConfig bus;
        bus.gain_db = gains[i];
        buses[MIXER_BUS_KEYS[i]] = bus;
    }
    return buses;
}

namespace {

Json buses_json(const MixerBuses& buses) {
    Json map = Json::object();
    for (const auto& [key, bus] : buses) map[ustr(key)] = bus.to_dict();
    return map;
}

// The six buses in order: a stored bus is read on its own (a missing gain is 0 dB), a missing
// one is the default bus; other stored keys are dropped.
MixerBuses read_buses(const Json& stored) {
    const MixerBuses defaults = _default_buses();
    MixerBuses buses;
    for (const QString& key : MIXER_BUS_KEYS) {
        const auto it = stored.find(ustr(key));
        // An empty stored "scheduled" bus gets 0 dB, while a "scheduled" bus that is missing
        // altogether gets the default of -1 dB.
        buses[key] = MixerBusConfig::from_dict(it != stored.end() ? *it : defaults.at(key).to_dict());
    }
    return buses;
}

}  // namespace

// Saving and reading both pass names through here, so presets are compared in the same trimmed
// form. A name of nothing but spaces becomes empty, which both callers treat as no preset.
QString normalise_preset_name(const QString& name) {
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && is_unicode_space(name[start])) ++start;
    while (end > start && is_unicode_space(name[end - 1])) --end;
    return code_point_left(name.mid(start, end - start), 80);
}

Json MixerPreset::to_dict() const { return Json{{"name", ustr(name)}, {"buses", buses_json(buses)}}; }

// Stricter than the other readers: null and empty values are refused too, not read as an empty
// record.
MixerPreset MixerPreset::from_dict(const Json& data) {
    if (!data.is_object()) throw TypeError(QStringLiteral("MixerPreset must be read from a map"));
    // The fallback is the shared empty map and not a temporary, because the reference is still
    // used further down.
    const Json& stored = buses_map(member(data, "buses", empty_json_map()));
    // Taken by value, since the fallback text is a temporary that ends with this statement.
    const Json name = member(data, "name", "");
    MixerPreset preset;
    preset.name = normalise_preset_name(name.is_string() ? qstr(name.get_ref<const std::string&>())
                                        : name.is_null() ? QString()
                                                         : to_text(name));
    preset.buses = read_buses(stored);
    return preset;
}

Json MixerConfig::to_dict() const {
    Json stored_presets = Json::array();
    for (const MixerPreset& preset : presets) stored_presets.push_back(preset.to_dict());
    Json map = Json::object();
    map["buses"] = buses_json(buses);
    map["presets"] = stored_presets;
    map["active_preset"] = ustr(active_preset);
    map["live_return_mode"] = ustr(live_return_mode);
    map["live_adhan_policy"] = ustr(live_adhan_policy);
    map["live_fade_ms"] = live_fade_ms;
    map["live_safety_return_minutes"] = live_safety_return_minutes;
    return map;
}

// An exception from any field, inside a preset too, ends the whole read. Presets that are not maps
// or have no name are merely skipped, and their order is kept.
MixerConfig MixerConfig::from_dict(const Json& data) {
    const Json& map = mixer_map(data, "MixerConfig");
    MixerConfig config;
    config.buses = read_buses(buses_map(member(map, "buses", Json::object())));

    const Json& stored_presets = member(map, "presets", empty_json_list());
    if (stored_presets.is_array()) {
        for (const Json& element : stored_presets) {
            if (!element.is_object()) continue;
            MixerPreset preset = MixerPreset::from_dict(element);
            if (!preset.name.isEmpty()) config.presets.push_back(std::move(preset));
        }
    } else if (!stored_presets.is_object() && !stored_presets.is_string()) {
        // The members of a map or the characters of a text are no presets; anything else fails.
        throw TypeError(QStringLiteral("presets must be a list"));
    }

    config.live_return_mode =
        choice_or(member(map, "live_return_mode", "clock_sync"), STORED_LIVE_RETURN_MODES, QStringLiteral("clock_sync"));
    config.live_adhan_policy = choice_or(member(map, "live_adhan_policy", "adhan_override"), STORED_LIVE_ADHAN_POLICIES,
                                         QStringLiteral("adhan_override"));
    // Not matched against the presets read above, so it may name one that is not in the list.
    config.active_preset = any_text_form(member(map, "active_preset", ""));
    config.live_fade_ms = whole(member(map, "live_fade_ms", 1500), 0, 10000);
    config.live_safety_return_minutes = whole(member(map, "live_safety_return_minutes", 0), 0, 720);
    return config;
}

// Gives the linear factor for one source bus. The decibels of bus and master are added, which
// multiplies their gains: -1 and -1 make -2 dB, about 0.794. A sum at or below -60 is silence. The
// master itself, an unknown bus or a set without a master yields 0.
double MixerConfig::effective_gain(const QString& bus) const {
    if (bus == QLatin1String("master") || !buses.contains(bus) || !buses.contains(QStringLiteral("master"))) return 0.0;
    const MixerBusConfig& master = buses.at(QStringLiteral("master"));
    const MixerBusConfig& own = buses.at(bus);
    bool solo_in_force = false;
    // A solo on the master is ignored, as it would silence every bus without one. A bus both
    // soloed and muted is silent and still silences the others.
    for (const auto& [key, config] : buses) {
        if (key != QLatin1String("master") && config.solo) solo_in_force = true;
    }
    if (master.muted || own.muted) return 0.0;
    if (solo_in_force && !own.solo) return 0.0;
    return db_to_gain(master.gain_db + own.gain_db);
}

// Stores the live buses under the trimmed name and makes it the active preset. A refused name
// returns false before anything changes.
bool MixerConfig::save_preset(const QString& name) {
    const QString normalised = normalise_preset_name(name);
    // "__" names belong to the built-in presets; a user preset under one could never be applied.
    if (normalised.isEmpty() || normalised.startsWith(QStringLiteral("__"))) return false;
    MixerPreset replacement;
    replacement.name = normalised;
    for (const auto& [key, bus] : buses) replacement.buses[key] = copy_bus(bus);
    const QString folded = case_fold(normalised);
    active_preset = normalised;
    for (MixerPreset& preset : presets) {
        // Names differing only in case are one preset: saving "evening" over "Evening" replaces it
        // in place, with the new spelling and the old position.
        if (case_fold(preset.name) == folded) {
            preset = std::move(replacement);
            return true;
        }
    }
    presets.push_back(std::move(replacement));
    return true;
}

// Unlike saving, this needs the exact stored spelling, and it searches the `presets` list alone.
bool MixerConfig::apply_preset(const QString& name) {
    for (const MixerPreset& preset : presets) {
        if (preset.name != name) continue;
        MixerBuses copies;
        for (const auto& [key, bus] : preset.buses) copies[key] = copy_bus(bus);
        // The copies are complete before the live buses change, so a failure while copying leaves
        // the old set in force.
        buses = std::move(copies);
        active_preset = name;
        return true;
    }
    return false;
}

// Removes each preset with exactly this name and reports whether there was one. The live buses
// keep their sound even if the active preset goes; just its name is cleared.
bool MixerConfig::delete_preset(const QString& name) {
    const std::size_t before = presets.size();
    std::vector<MixerPreset> kept;
    for (MixerPreset& preset : presets) {
        if (preset.name != name) kept.push_back(std::move(preset));
    }
    presets = std::move(kept);
    if (active_preset == name) active_preset = QString();
    return presets.size() != before;
}

// The default buses under a built-in id, so the quieter defaults of three buses apply here too.
MixerPreset original_sound_preset() {
    MixerPreset preset;
    preset.name = ORIGINAL_SOUND_PRESET_ID;
    preset.buses = _default_buses();
    return preset;
}

// Starts from the default gains, compresses each source bus and limits all buses, the master
// included, at -1 dB. The master's own gain of -1 dB comes on top, so scheduled ends at -2 dB.
MixerPreset broadcast_safe_preset() {
    MixerPreset preset;
    preset.name = BROADCAST_SAFE_PRESET_ID;
    preset.buses = _default_buses();
    for (auto& [key, bus] : preset.buses) {
        if (key == QLatin1String("master")) {
            bus.gain_db = -1.0;
        } else {
            bus.processor.compressor_enabled = true;
            bus.processor.threshold_db = -18.0;
            bus.processor.ratio = 3.0;
        }
        bus.processor.limiter_enabled = true;
        bus.processor.ceiling_db = -1.0;
    }
    return preset;
}

}  // namespace raravu_rarive
