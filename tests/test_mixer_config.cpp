/*
 * Checks how mixer settings are read from JSON, written back, turned into linear gains and kept as
 * named presets. Stored maps enter through from_dict, which clamps some values, falls back on
 * others and throws TypeError or ValueError for the rest; to_dict returns them in a fixed key
 * order. effective_gain then combines a bus with the master, and the preset methods copy buses
 * between the live set and the list. The tests build their own MixerConfig, so they can run in any
 * order.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/settings/mixer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace raravu_rarive;
using test_support::keys_of;

namespace {

// The order is part of the check: the written keys are compared with this list position by
// position, so a bus moved in the writer fails even when its values are right.
const std::vector<std::string> BUS_KEYS{"daily", "scheduled", "remembrances", "transitions", "adhan", "master"};

// Stores one bus entry and nothing else, so a test can vary a single field while the remaining
// buses and settings take their defaults.
MixerConfig read_bus(const Json& bus_member) {
    return MixerConfig::from_dict(Json{{"buses", {{"daily", bus_member}}}});
}

}  // namespace

TEST(MixerConfig, EmptyInputsGiveTheDefaults) {
    // Null, false, zero and empty text, lists or maps all count as nothing stored. Their non-empty
    // counterparts further down are refused with TypeError.
    for (const Json& empty : {Json::object(), Json(nullptr), Json(false), Json(0), Json(""), Json::array()}) {
        EXPECT_EQ(MixerConfig::from_dict(empty), MixerConfig()) << empty.dump();
    }
    const Json written = MixerConfig().to_dict();
    EXPECT_EQ(keys_of(written), (std::vector<std::string>{"buses", "presets", "active_preset", "live_return_mode",
                                                          "live_adhan_policy", "live_fade_ms",
                                                          "live_safety_return_minutes"}));
    EXPECT_EQ(keys_of(written["buses"]), BUS_KEYS);
    // Comparing the dumped text also pins the number type: -3.0 written as the integer -3 would
    // fail here, though the two compare equal as numbers.
    EXPECT_EQ(written["buses"]["transitions"].dump(),
              R"({"gain_db":-3.0,"muted":false,"solo":false,"processor":{"compressor_enabled":false,)"
              R"("threshold_db":-18.0,"ratio":3.0,"makeup_db":0.0,"limiter_enabled":false,"ceiling_db":-1.0}})");
    for (const Json& bad : {Json(1), Json(true), Json("mixer"), Json::array({1})}) {
        EXPECT_THROW(MixerConfig::from_dict(bad), TypeError) << bad.dump();
    }
}

TEST(MixerConfig, EffectiveGainAfterMasterMuteAndSolo) {
    MixerConfig mixer;
    EXPECT_DOUBLE_EQ(mixer.effective_gain("daily"), 1.0);
    EXPECT_DOUBLE_EQ(mixer.effective_gain("adhan"), 1.0);
    // The default levels show through here: -1 dB gives 10^(-1/20) = 0.891, -2 dB gives 0.794 and
    // -3 dB gives 0.708.
    EXPECT_DOUBLE_EQ(mixer.effective_gain("scheduled"), 0.8912509381337456);
    EXPECT_DOUBLE_EQ(mixer.effective_gain("remembrances"), 0.7943282347242815);
    EXPECT_DOUBLE_EQ(mixer.effective_gain("transitions"), 0.7079457843841379);
    // The master is not a source of its own, so asking for it gives silence, as an unknown bus
    // name does; neither throws.
    EXPECT_EQ(mixer.effective_gain("master"), 0.0);
    EXPECT_EQ(mixer.effective_gain("studio"), 0.0);

    // Levels are added in decibels before conversion: -30 and -30 make -60, which counts as
    // silence. Multiplying two converted gains would leave 0.001 instead.
    mixer.buses["master"].gain_db = -30.0;
    mixer.buses["daily"].gain_db = -30.0;
    EXPECT_EQ(mixer.effective_gain("daily"), 0.0);
    // -20 and -30 make -50 dB, above the floor, so the result is 10^(-2.5) = 0.00316.
    mixer.buses["master"].gain_db = -20.0;
    EXPECT_DOUBLE_EQ(mixer.effective_gain("daily"), 0.0031622776601683794);

    MixerConfig solo;
    // One soloed bus silences the buses without solo; several soloed buses are heard together.
    solo.buses["adhan"].solo = true;
    EXPECT_EQ(solo.effective_gain("daily"), 0.0);
    EXPECT_DOUBLE_EQ(solo.effective_gain("adhan"), 1.0);
    solo.buses["daily"].solo = true;
    EXPECT_DOUBLE_EQ(solo.effective_gain("daily"), 1.0);
    MixerConfig master_solo;
    // Solo on the master does not count, otherwise it would silence the sources.
    master_solo.buses["master"].solo = true;
    EXPECT_DOUBLE_EQ(master_solo.effective_gain("daily"), 1.0);
    // A muted master wins over solo.
    solo.buses["master"].muted = true;
    EXPECT_EQ(solo.effective_gain("adhan"), 0.0);
}

TEST(MixerConfig, DecibelConversions) {
    // -60 dB is the floor and gives exact zero, while -59.9 just above it still gives the ordinary
    // power of ten.
    EXPECT_EQ(db_to_gain(-60.0), 0.0);
    EXPECT_DOUBLE_EQ(db_to_gain(-59.9), 0.0010115794542598982);
    EXPECT_DOUBLE_EQ(db_to_gain(6.0), 1.9952623149688795);
    EXPECT_DOUBLE_EQ(gain_to_db(0.5), -6.020599913279624);
    // 20*log10(4) is about 12.04, so the result is capped at 12. At the other end, 0.0001 would be
    // -80 and is raised to -60.
    EXPECT_EQ(gain_to_db(4.0), 12.0);
    EXPECT_EQ(gain_to_db(0.0001), -60.0);
    // These would give minus infinity, NaN and plus infinity. All of them become the floor, so an
    // infinite gain ends as silence and not as the loudest level.
    for (double bad : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) EXPECT_EQ(gain_to_db(bad), -60.0);
}

TEST(MixerConfig, BusesAreReadOnTheirOwn) {
    // A stored bus is read without its own default level: this one has -2 dB by default, yet an
    // entry without gain_db gives 0.0. Only a bus missing from the map keeps its default.
    const MixerConfig muted = MixerConfig::from_dict(Json{{"buses", {{"remembrances", {{"muted", true}}}}}});
    const MixerBusConfig& bus = muted.buses.at("remembrances");
    EXPECT_EQ(bus.gain_db, 0.0);
    EXPECT_TRUE(bus.muted);
    EXPECT_FALSE(bus.solo);
    EXPECT_EQ(bus.processor, MixerProcessorConfig());

    const MixerConfig partial =
        MixerConfig::from_dict(Json{{"buses", {{"studio", {{"gain_db", -5}}}, {"daily", {{"gain_db", -4}}}}}});
    // The unknown "studio" entry is dropped, and the buses that were not stored are filled in.
    EXPECT_EQ(partial.buses.keys(), MIXER_BUS_KEYS);
    EXPECT_EQ(partial.buses.at("daily").gain_db, -4.0);
    EXPECT_EQ(partial.buses.at("adhan"), MixerConfig().buses.at("adhan"));
    EXPECT_EQ(partial.buses.at("scheduled").gain_db, -1.0);

    // Null under a key that is present is an error, while empty text there counts as nothing
    // stored.
    EXPECT_THROW(MixerConfig::from_dict(Json{{"buses", nullptr}}), TypeError);
    EXPECT_EQ(MixerConfig::from_dict(Json{{"buses", ""}}), MixerConfig());
}

TEST(MixerConfig, NumberReadingTable) {
    struct Case {
        const char* field;
        Json stored;
        double expected;
    };
    // Out-of-range numbers move to the nearest limit, such as -60 to -48, and numeric text is
    // accepted. NaN and true end at -3.0, not at the default of -18.0.
    const std::vector<Case> processor_cases{
        {"threshold_db", -60, -48.0},
        {"threshold_db", "-10", -10.0},
        {"threshold_db", std::nan(""), -3.0},
        {"threshold_db", true, -3.0},
        {"ratio", 0.5, 1.0},
        {"ceiling_db", 3, 0.0},
        {"makeup_db", -std::numeric_limits<double>::infinity(), -12.0},
    };
    for (const Case& c : processor_cases) {
        const Json processor{{c.field, c.stored}};
        const Json read = read_bus(Json{{"processor", processor}}).buses.at("daily").processor.to_dict();
        EXPECT_EQ(read[c.field].get<double>(), c.expected) << c.field << " " << c.stored.dump();
    }
    EXPECT_EQ(read_bus(Json{{"gain_db", -75}}).buses.at("daily").gain_db, -60.0);
    // Text that is no number is a ValueError; a value of a kind that cannot be a number, such as
    // null, is a TypeError.
    EXPECT_THROW(read_bus(Json{{"gain_db", "loud"}}), ValueError);
    EXPECT_THROW(read_bus(Json{{"gain_db", nullptr}}), TypeError);

    // Fractions are cut, not rounded, and the result is held between 0 and 10000. 1e19 does not
    // fit a signed 64-bit integer, so it has to be clamped before any conversion.
    const std::vector<std::pair<Json, int>> fades{{20000, 10000}, {-5, 0},          {1500.9, 1500},
                                                  {"2000", 2000}, {1e19, 10000}, {-1e300, 0}};
    for (const auto& [stored, expected] : fades) {
        EXPECT_EQ(MixerConfig::from_dict(Json{{"live_fade_ms", stored}}).live_fade_ms, expected);
    }
    // A numeric fraction is cut, but text has to spell a whole number.
    EXPECT_THROW(MixerConfig::from_dict(Json{{"live_fade_ms", "2000.5"}}), ValueError);
    EXPECT_THROW(MixerConfig::from_dict(Json{{"live_fade_ms", nullptr}}), TypeError);
    EXPECT_EQ(MixerConfig::from_dict(Json{{"live_safety_return_minutes", 1000}}).live_safety_return_minutes, 720);
}

TEST(MixerConfig, LiveModesAndPresets) {
    // Modes match by exact spelling, so capitals or a number fall back to the default without an
    // error.
    for (const Json& mode : {Json("CLOCK_SYNC"), Json(5)}) {
        EXPECT_EQ(MixerConfig::from_dict(Json{{"live_return_mode", mode}}).live_return_mode, "clock_sync");
    }
    EXPECT_EQ(MixerConfig::from_dict(Json{{"live_return_mode", "next_safe"}}).live_return_mode, "next_safe");
    EXPECT_EQ(MixerConfig::from_dict(Json{{"live_adhan_policy", "skip"}}).live_adhan_policy, "adhan_override");
    EXPECT_EQ(MixerConfig::from_dict(Json{{"live_adhan_policy", "external_covers"}}).live_adhan_policy,
              "external_covers");
    // The active preset's name is a text field: any stored value is read as text, never refused.
    EXPECT_EQ(MixerConfig::from_dict(Json{{"active_preset", 5}}).active_preset, "5");
    for (const Json& odd : {Json(true), Json::array({"a"}), Json{{"a", 1}}}) {
        EXPECT_NO_THROW(MixerConfig::from_dict(Json{{"active_preset", odd}})) << odd.dump();
    }

    // Entries that are not maps and those with a blank name are skipped, which leaves one of five.
    const Json presets = Json::array({1, "text", {{"name", ""}}, {{"name", "   "}}, {{"name", "Evening"}}});
    const MixerConfig read = MixerConfig::from_dict(Json{{"presets", presets}});
    ASSERT_EQ(read.presets.size(), 1u);
    EXPECT_EQ(read.presets[0].name, "Evening");
    EXPECT_EQ(read.presets[0].buses, _default_buses());
    // Text or a map in place of the list gives no presets, but null is refused.
    EXPECT_TRUE(MixerConfig::from_dict(Json{{"presets", "abc"}}).presets.empty());
    EXPECT_TRUE(MixerConfig::from_dict(Json{{"presets", {{"a", 1}}}}).presets.empty());
    EXPECT_THROW(MixerConfig::from_dict(Json{{"presets", nullptr}}), TypeError);
    // The extra braces make a list holding one map. Its name is valid, so its buses are read, and
    // their error fails the whole configuration.
    EXPECT_THROW(MixerConfig::from_dict(Json{{"presets", {{{"name", "x"}, {"buses", nullptr}}}}}), TypeError);

    // The unknown "other" entry is ignored although its value is not even a map.
    const MixerPreset scheduled =
        MixerPreset::from_dict(Json{{"name", "A"}, {"buses", {{"scheduled", Json::object()}, {"other", 1}}}});
    EXPECT_EQ(scheduled.buses.at("scheduled").gain_db, 0.0);
    EXPECT_EQ(scheduled.buses.keys(), MIXER_BUS_KEYS);
}

TEST(MixerConfig, RoundTripKeepsEveryField) {
    MixerConfig mixer;
    // The values chosen here lie within their limits; one outside would be clamped on reading and
    // the final comparison would fail.
    mixer.buses["daily"].gain_db = -6.5;
    mixer.buses["adhan"].solo = true;
    mixer.buses["master"].processor.limiter_enabled = true;
    mixer.buses["master"].processor.ceiling_db = -2.25;
    mixer.active_preset = "Night";
    mixer.live_return_mode = "same_position";
    mixer.live_adhan_policy = "external_covers";
    mixer.live_fade_ms = 2500;
    mixer.live_safety_return_minutes = 90;
    MixerPreset night{"Night", _default_buses()};
    night.buses["daily"].muted = true;
    mixer.presets.push_back(night);
    const Json written = mixer.to_dict();
    EXPECT_EQ(keys_of(written["presets"][0]), (std::vector<std::string>{"name", "buses"}));
    EXPECT_EQ(MixerConfig::from_dict(written), mixer);
}

TEST(MixerPresets, SaveApplyDelete) {
    MixerConfig mixer;
    mixer.buses["daily"].gain_db = -9.0;
    EXPECT_TRUE(mixer.save_preset("  Evening  "));
    ASSERT_EQ(mixer.presets.size(), 1u);
    EXPECT_EQ(mixer.presets[0].name, "Evening");
    EXPECT_EQ(mixer.active_preset, "Evening");
    mixer.buses["daily"].gain_db = 0.0;
    EXPECT_EQ(mixer.presets[0].buses.at("daily").gain_db, -9.0);

    // U+3000 is the ideographic space, so this name is blank after trimming. The next one is
    // reserved for a built-in preset. Both refusals leave the active preset alone.
    EXPECT_FALSE(mixer.save_preset(" \t\u3000"));
    EXPECT_FALSE(mixer.save_preset("__BROADCAST_SAFE__"));
    EXPECT_EQ(mixer.active_preset, "Evening");

    // Trimming comes before the cut to 80 characters, so the space at position 80 survives at the
    // end of the stored name.
    const QString long_name = QString(79, u'a') + QStringLiteral(" tail");
    mixer.save_preset(long_name);
    EXPECT_EQ(mixer.presets.back().name, QString(79, u'a') + QStringLiteral(" "));

    MixerConfig folding;
    folding.presets = {MixerPreset{"Morning", _default_buses()}, MixerPreset{"Straße", _default_buses()},
                       MixerPreset{"Night", _default_buses()}};
    // Case folding turns "ß" into "ss", so both spellings match. The preset is replaced in its
    // place and takes the new spelling.
    folding.save_preset("STRASSE");
    ASSERT_EQ(folding.presets.size(), 3u);
    EXPECT_EQ(folding.presets[1].name, "STRASSE");
    EXPECT_EQ(folding.presets[0].name, "Morning");

    // Applying needs the exact stored name, without the trimming and folding that saving does.
    EXPECT_FALSE(mixer.apply_preset("evening"));
    EXPECT_FALSE(mixer.apply_preset("Evening "));
    EXPECT_TRUE(mixer.apply_preset("Evening"));
    EXPECT_EQ(mixer.buses.at("daily").gain_db, -9.0);
    mixer.buses["daily"].gain_db = -1.0;
    EXPECT_EQ(mixer.presets[0].buses.at("daily").gain_db, -9.0);

    mixer.presets.push_back(MixerPreset{"evening", _default_buses()});
    mixer.presets.push_back(MixerPreset{"Evening", _default_buses()});
    // Both presets with exactly this name go, while "evening" stays: deleting does not fold case.
    EXPECT_TRUE(mixer.delete_preset("Evening"));
    EXPECT_EQ(mixer.active_preset, "");
    for (const MixerPreset& preset : mixer.presets) EXPECT_NE(preset.name, "Evening");
    EXPECT_EQ(mixer.presets.back().name, "evening");
    // Deleting reports that nothing was found, yet still clears an active name equal to the one
    // given.
    mixer.active_preset = "Ghost";
    EXPECT_FALSE(mixer.delete_preset("Ghost"));
    EXPECT_EQ(mixer.active_preset, "");
}

TEST(MixerPresets, BuiltInPresets) {
    const MixerPreset safe = broadcast_safe_preset();
    EXPECT_EQ(safe.name, "__BROADCAST_SAFE__");
    EXPECT_EQ(safe.buses.at("master").gain_db, -1.0);
    EXPECT_TRUE(safe.buses.at("master").processor.limiter_enabled);
    EXPECT_FALSE(safe.buses.at("master").processor.compressor_enabled);
    EXPECT_TRUE(safe.buses.at("transitions").processor.compressor_enabled);
    EXPECT_EQ(safe.buses.at("transitions").gain_db, -3.0);
    // Each call builds a new preset, so changing one result does not reach the next.
    MixerPreset other = broadcast_safe_preset();
    other.buses["daily"].gain_db = -20.0;
    EXPECT_EQ(broadcast_safe_preset().buses.at("daily").gain_db, 0.0);
    EXPECT_EQ(original_sound_preset().buses, _default_buses());
    EXPECT_EQ(original_sound_preset().name, "__ORIGINAL_SOUND__");
}
