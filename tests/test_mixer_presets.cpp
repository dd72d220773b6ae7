/*
 * Checks the finer rules of mixer presets: how names are trimmed and cut, which entry a save
 * replaces, what applying one changes and how a stored one is read. Live buses are copied into the
 * list by save_preset and back by apply_preset, so later edits on either side must not reach the
 * other. The built-in presets come from functions and are compared with the default buses.
 */
#include "raravu_rarive/settings/mixer.h"

#include "raravu_rarive/core/errors.h"

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// Starts from the default buses and moves one level, which is enough to tell presets with similar
// names apart.
MixerPreset preset_named(const QString& name, double daily_gain = 0.0) {
    MixerPreset preset{name, _default_buses()};
    preset.buses["daily"].gain_db = daily_gain;
    return preset;
}

}  // namespace

TEST(MixerPresetNames, TrimUnicodeWhitespaceThenCutByCodePoints) {
    struct Case {
        QString given;
        QString stored;
    };
    const QString astral = QString::fromUcs4(U"\U0001F319");  // one code point, two UTF-16 units
    // The first name is wrapped in line separators and control characters that count as
    // whitespace. In the second, 80 code points are 160 UTF-16 units; a cut at 80 units would keep
    // just 40 of the 90 characters.
    const std::vector<Case> cases = {
        {QStringLiteral("\u2028\u0085\u001c Night\u001f\u3000\t"), QStringLiteral("Night")},
        {astral.repeated(90), astral.repeated(80)},
        {QStringLiteral("  ") + QString(79, u'b') + QStringLiteral(" tail"), QString(79, u'b') + QStringLiteral(" ")},
    };
    for (const Case& c : cases) {
        MixerConfig mixer;
        mixer.save_preset(c.given);
        ASSERT_EQ(mixer.presets.size(), 1u);
        EXPECT_EQ(mixer.presets[0].name, c.stored);
        // The page selects the saved preset by the name it was stored under.
        EXPECT_EQ(mixer.active_preset, c.stored);
    }
}

TEST(MixerPresetSaving, ReplacesOnlyTheFirstFoldedMatch) {
    MixerConfig mixer;
    mixer.presets = {preset_named("Morning"), preset_named("News", -1.0), preset_named("NEWS", -2.0)};
    mixer.buses["daily"].gain_db = -7.0;
    // "news" matches the entries at 1 and 2 when case is ignored. The first is overwritten where
    // it stands; the second keeps its spelling and its -2 dB.
    mixer.save_preset("news");
    ASSERT_EQ(mixer.presets.size(), 3u);
    EXPECT_EQ(mixer.presets[0].name, "Morning");
    EXPECT_EQ(mixer.presets[1].name, "news");
    EXPECT_EQ(mixer.presets[1].buses.at("daily").gain_db, -7.0);
    EXPECT_EQ(mixer.presets[2].name, "NEWS");
    EXPECT_EQ(mixer.presets[2].buses.at("daily").gain_db, -2.0);

    // The saved copy shares nothing with the live buses.
    mixer.buses["daily"].gain_db = -30.0;
    // The nested processor must be copied too, so it is changed here as well as the level.
    mixer.buses["daily"].processor.ratio = 9.0;
    EXPECT_EQ(mixer.presets[1].buses.at("daily").gain_db, -7.0);
    EXPECT_EQ(mixer.presets[1].buses.at("daily").processor.ratio, 3.0);
}

TEST(MixerPresetApplying, ReplacesEveryLiveBus) {
    MixerConfig mixer;
    MixerPreset saved = preset_named("Late");
    saved.buses["master"].muted = true;
    saved.buses["adhan"].solo = true;
    saved.buses["transitions"].processor.limiter_enabled = true;
    mixer.presets = {saved};
    mixer.buses["scheduled"].muted = true;
    ASSERT_TRUE(mixer.apply_preset("Late"));
    // The whole set is replaced, so the mute put on "scheduled" just before is gone as well.
    EXPECT_EQ(mixer.buses, saved.buses);
    EXPECT_EQ(mixer.active_preset, "Late");
    EXPECT_EQ(mixer.effective_gain("adhan"), 0.0);  // the master is muted
    // The copy must also hold in this direction: editing a live bus after applying leaves the
    // stored preset as it was.
    mixer.buses["adhan"].gain_db = -5.0;
    EXPECT_EQ(mixer.presets[0].buses.at("adhan").gain_db, 0.0);

    // Built-in ids are not in the list, so they are not applied here.
    EXPECT_FALSE(mixer.apply_preset("__BROADCAST_SAFE__"));
    EXPECT_EQ(mixer.active_preset, "Late");
}

TEST(MixerPresetReading, StoredBusesAreReadOnTheirOwn) {
    MixerBusConfig master;
    master.gain_db = -4.0;
    master.muted = true;
    const Json stored = {{"name", "Mixed"},
                         {"buses", {{"master", master.to_dict()}, {"studio", {{"gain_db", -9.0}}}, {"scheduled", Json::object()}}}};
    const MixerPreset preset = MixerPreset::from_dict(stored);
    MixerBuses expected = _default_buses();
    // Buses absent from the stored map keep their defaults, and the unknown "studio" adds no key.
    expected["master"] = master;
    expected["scheduled"].gain_db = 0.0;  // an empty stored bus is not the default -1 dB
    EXPECT_EQ(preset.buses, expected);
    EXPECT_EQ(preset.buses.keys(), MIXER_BUS_KEYS);

    EXPECT_EQ(MixerPreset::from_dict(Json{{"name", "Bare"}}).buses, _default_buses());
    // Reading accepts a blank name and returns it empty; dropping such presets is left to the
    // reader of the whole list.
    EXPECT_EQ(MixerPreset::from_dict(Json{{"name", "   "}}).name, "");
    EXPECT_THROW(MixerPreset::from_dict(Json{{"name", "x"}, {"buses", nullptr}}), Error);
    EXPECT_THROW(MixerPreset::from_dict(Json{{"name", "x"}, {"buses", 3}}), Error);

    // A normalised preset with in-range values comes back equal.
    MixerPreset round = broadcast_safe_preset();
    round.name = "Round";
    EXPECT_EQ(MixerPreset::from_dict(round.to_dict()), round);
}

TEST(MixerPresetBuiltIns, BroadcastSafeTable) {
    const MixerPreset safe = broadcast_safe_preset();
    const MixerPreset original = original_sound_preset();
    const MixerBuses defaults = _default_buses();
    ASSERT_EQ(safe.buses.keys(), MIXER_BUS_KEYS);
    for (const QString& key : MIXER_BUS_KEYS) {
        // Names the bus in a failure message, since the checks below run once for each key.
        SCOPED_TRACE(key.toStdString());
        const MixerBusConfig& bus = safe.buses.at(key);
        const bool is_master = key == QLatin1String("master");
        // The master alone gets a lowered level and no compressor; the other buses keep their
        // default level and are compressed. The limiter is on for both.
        EXPECT_EQ(bus.gain_db, is_master ? -1.0 : defaults.at(key).gain_db);
        EXPECT_FALSE(bus.muted);
        EXPECT_FALSE(bus.solo);
        EXPECT_EQ(bus.processor.compressor_enabled, !is_master);
        EXPECT_EQ(bus.processor.threshold_db, -18.0);
        EXPECT_EQ(bus.processor.ratio, 3.0);
        EXPECT_EQ(bus.processor.makeup_db, 0.0);
        EXPECT_TRUE(bus.processor.limiter_enabled);
        EXPECT_EQ(bus.processor.ceiling_db, -1.0);
        EXPECT_EQ(original.buses.at(key), defaults.at(key));
    }
}
