#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/values.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace raravu_rarive {

// The six buses, in the order of the channel strips and of the stored map.
extern const QStringList MIXER_BUS_KEYS;

// Silence at or below -60 dB; no upper limit.
double db_to_gain(double decibels);
// Decibels of a linear gain, limited to -60..12; non-finite or non-positive gains give -60.
double gain_to_db(double gain);

struct MixerProcessorConfig {
    bool compressor_enabled = false;
    double threshold_db = -18.0;
    double ratio = 3.0;
    double makeup_db = 0.0;
    bool limiter_enabled = false;
    double ceiling_db = -1.0;

    Json to_dict() const;
    static MixerProcessorConfig from_dict(const Json& data);
    bool operator==(const MixerProcessorConfig&) const = default;
};

struct MixerBusConfig {
    double gain_db = 0.0;
    bool muted = false;
    bool solo = false;
    MixerProcessorConfig processor;

    Json to_dict() const;
    static MixerBusConfig from_dict(const Json& data);
    bool operator==(const MixerBusConfig&) const = default;
};

using MixerBuses = OrderedMap<MixerBusConfig>;

// A fresh map of the six default buses.
MixerBuses _default_buses();

struct MixerPreset {
    QString name;
    MixerBuses buses;

    Json to_dict() const;
    static MixerPreset from_dict(const Json& data);
    bool operator==(const MixerPreset&) const = default;
};

extern const QString ORIGINAL_SOUND_PRESET_ID;   // "__ORIGINAL_SOUND__"
extern const QString BROADCAST_SAFE_PRESET_ID;   // "__BROADCAST_SAFE__"

struct MixerConfig {
    MixerBuses buses = _default_buses();
    std::vector<MixerPreset> presets;
    QString active_preset;
    QString live_return_mode = QStringLiteral("clock_sync");
    QString live_adhan_policy = QStringLiteral("adhan_override");
    int live_fade_ms = 1500;
    int live_safety_return_minutes = 0;

    Json to_dict() const;
    // Null or any empty value reads as the default mixer; a value that cannot be converted
    // fails the whole read.
    static MixerConfig from_dict(const Json& data);

    // The linear gain of the player on `bus` after master, mute and solo; 0.0 for "master"
    // and for a key that is no bus.
    double effective_gain(const QString& bus) const;

    // Stores the live buses under the trimmed name (replacing a preset of the same folded
    // name in place). Empty names and names reserved for the built-in presets ("__...")
    // are refused; returns whether the preset was stored.
    bool save_preset(const QString& name);
    // Takes every bus from the preset of exactly that name; false when there is none.
    bool apply_preset(const QString& name);
    // Removes every preset of exactly that name; clears a matching active preset either way.
    bool delete_preset(const QString& name);
    bool operator==(const MixerConfig&) const = default;
};

// Trimmed of Unicode whitespace, then cut to 80 code points.
QString normalise_preset_name(const QString& name);

MixerPreset original_sound_preset();
MixerPreset broadcast_safe_preset();

}  // namespace raravu_rarive
