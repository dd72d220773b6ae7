/*
 * Drives the main window's mixer page and its LIVE takeover and checks five outcomes: widget
 * state, leveler gains, saved settings, status messages and journal lines. Most tests run on fake
 * players and a hand-moved clock, calling the timer slots directly, so fades, meter decay and the
 * safety return take no real time. Strip changes reach the players as `mixer_gain`, while the live
 * fade uses `external_gain`; the two act together on what is heard. The last two tests open the
 * window over the real players and measure the null sink's monitor, and they are skipped without a
 * sound server.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace raravu_rarive;
using test_support::fake;
using test_support::read_file;
using test_support::write_file;
using test_support::rundown_of;

namespace {

// The instant that rundowns and protected windows in these tests are offset from. Tests that loop
// over several windows set the fake clock back to it before opening each one, so an offset such as
// -90 s means the same in every pass.
const DateTime START = test_support::PlayoutWindowTest::start_time();

// Adds to the window fixture what the mixer and live tests share: reading the live fade's gain,
// reading the status bar, running a fade by hand and opening the window without fake players. The
// `window` it works on belongs to the fixture and is replaced whenever a test opens another, so a
// reference to the old window must not be used after that.
class MixerTest : public test_support::PlayoutWindowTest {
public:
    // This is the gain that the live fade moves, from 1.0 on air to 0.0 once faded out. Strips,
    // MUTE and SOLO are read from `mixer_gain` instead, so a silent bus does not show here.
    double programme_gain() const { return window->playlist_controller->volume_leveler->external_gain; }
    QString status() const { return window->statusBar()->currentMessage(); }

    // Runs the output fade to its end as the 50 ms timer would; answers the ticks taken.
    int finish_fade() {
        // The count is capped at 1000 so that a fade which fails to stop its timer ends as a wrong
        // number in the caller's check instead of hanging the run. A result of 0 means that no
        // fade was running. The fake clock is not moved, so live's elapsed time stays as it was.
        int ticks = 0;
        while (window->live_fade_timer->isActive() && ticks < 1000) {
            window->_live_fade_tick();
            ++ticks;
        }
        return ticks;
    }

    // The window over the real players, started, with a 440 Hz tone of `seconds` at -12 dBFS on
    // the playlist at full volume, no fade-in and nothing started by the daily programme.
    MainWindow& open_over_real_players(const QString& tone, double seconds,
                                       const std::function<void(AppSettings&)>& adjust) {
        // The tone must exist before the window is built, because the settings saved below name it
        // as the only playlist entry.
        test_support::write_sine_wav(tone, seconds, 440.0, -12.0, 48000, 1);
        AppSettings stored;
        stored.language = "en";
        stored.playlist.files = {tone};
        stored.playlist.volume = 100;
        stored.audio.fade_ms = 0;  // no fade-in of the track under the first reading
        stored.daily_broadcast.auto_sync = false;
        stored.daily_broadcast.auto_start = false;
        // Runs after the defaults above, so a test can override any of them, and before the save,
        // so the window loads the changed values as if they had been stored earlier.
        adjust(stored);
        SettingsStore(settings_path()).save(stored);
        WindowLayers layers = computer.layers();
        // Only the decks are replaced; the other layers stay those of the fixture's simulated
        // computer. With no fake deck in place, `playlist_deck()` and `fake()` have nothing to
        // steer here, and the tests read the sound itself.
        layers.decks = {};  // the real players
        window = std::make_unique<MainWindow>(nullptr, test_support::quiet_hour_clock(), layers);
        window->complete_start();
        return *window;
    }
};

// Builds a protected Adhan event from a time and a main file, for tests that need a planned window
// without anything sounding. The duration callback answers a fixed length for whichever path it is
// asked about, so the file's real length plays no part. The caller puts the result into
// `_runtime_events`.
ProtectedEvent adhan_window(const DateTime& at, const QString& main) {
    EventWithAudio wanted;
    wanted.event_id = "dhuhr";
    wanted.kind = "adhan";
    wanted.event_time = at;
    wanted.main_path = main;
    wanted.safety_gap_seconds = 10;
    wanted.duration_for = [](const QString&) { return std::int64_t(120000); };
    return event_with_audio(wanted);
}

}  // namespace

// ---- Page and strips ------------------------------------------------------------------------------

TEST_F(MixerTest, ThePageHoldsSixStripsAndTheCardsControlsWithTheirRanges) {
    MainWindow& w = start();
    // Finding the live return combo as the first combo box on stack page 5 ties the test to both
    // the page's index and the order of its children. Moving the page or adding a combo box before
    // this one fails here.
    EXPECT_EQ(w.stack->widget(5)->findChild<QComboBox*>(), w.live_return_combo);
    // Faders count in tenths of a decibel: -600 to 0 is -60 to 0 dB, an arrow key moves 0.5 dB and
    // a page key 3 dB. Master has no usable SOLO, since it carries the other buses.
    for (const QString& bus : MIXER_BUS_KEYS) {
        ConsoleFader* fader = w.mixer_sliders.at(bus);
        EXPECT_EQ(fader->minimum(), -600);
        EXPECT_EQ(fader->maximum(), 0);
        EXPECT_EQ(fader->singleStep(), 5);
        EXPECT_EQ(fader->pageStep(), 30);
        EXPECT_EQ(w.mixer_solo_checks.at(bus)->isEnabled(), bus != "master") << bus.toStdString();
        EXPECT_EQ(w.mixer_meters.at(bus)->value(), 0);
    }
    EXPECT_EQ(w.mixer_channel_titles.at("transitions")->text(), "Separators & transitions");
    // Factory levels are not all 0 dB. Scheduled starts at -1.0 dB, and transitions at -30 on the
    // fader, which is -3.0 dB. Later tests rely on both numbers when they check a reset or a bus
    // missing from the file.
    EXPECT_EQ(w.mixer_gain_labels.at("scheduled")->text(), "-1.0 dB");
    EXPECT_EQ(w.mixer_sliders.at("transitions")->value(), -30);
    struct Range { QDoubleSpinBox* spin; double low, high; };
    for (const Range& r : {Range{w.mixer_threshold_spin, -48, -3}, Range{w.mixer_ratio_spin, 1, 20},
                           Range{w.mixer_makeup_spin, -12, 12}, Range{w.mixer_ceiling_spin, -12, 0},
                           Range{w.live_fade_spin, 0, 10}}) {
        EXPECT_EQ(r.spin->minimum(), r.low);
        EXPECT_EQ(r.spin->maximum(), r.high);
        EXPECT_EQ(r.spin->decimals(), 1);
    }
    EXPECT_EQ(w.live_safety_spin->maximum(), 720);
    EXPECT_EQ(w.live_return_combo->itemText(2), "Return at the next safe position");
    // Index 5 is the last of the six entries. The item data holds the bus key, which is what the
    // other tests search for with `findData`, so they do not depend on the displayed wording.
    EXPECT_EQ(w.mixer_processor_bus_combo->itemData(5).toString(), "master");
}

TEST_F(MixerTest, AStripMovesItsBusAndThePlayersAndIsSaved) {
    MainWindow& w = start();
    ConsoleFader* daily = w.mixer_sliders.at("daily");
    // The bottom of the fader is true silence, not -60 dB: the label turns to minus infinity and
    // the gain is exactly 0.0. One step up, at -599, the label is an ordinary -59.9 dB again.
    daily->setValue(-600);
    EXPECT_EQ(w.mixer_gain_labels.at("daily")->text(), "−∞ dB");
    EXPECT_EQ(w.playlist_controller->volume_leveler->mixer_gain, 0.0);
    daily->setValue(-599);
    EXPECT_EQ(w.mixer_gain_labels.at("daily")->text(), "-59.9 dB");
    // The key press needs the focus on the fader. One press of Down moves it by its single step of
    // 5, so 0 becomes -5, which is stored as -0.5 dB.
    daily->setFocus();
    daily->setValue(0);
    QTest::keyClick(daily, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(stored_settings().mixer.buses.at("daily").gain_db, -0.5);
    EXPECT_EQ(w.mixer_gain_labels.at("daily")->text(), "-0.5 dB");

    // Master and daily at -30 dB each reach the silent end together.
    w.mixer_sliders.at("master")->setValue(-300);
    daily->setValue(-300);
    // The two faders add up in decibels: -30 and -30 make -60, which counts as silent. The Adhan
    // player shares the master but not the daily strip, so its gain stays above zero.
    EXPECT_EQ(w.playlist_controller->volume_leveler->mixer_gain, 0.0);
    EXPECT_GT(w.adhan_coordinator->volume_leveler->mixer_gain, 0.0);

    w.mixer_sliders.at("master")->setValue(0);
    // SOLO on one bus silences the players whose bus is not soloed. The playlist and the Adhan
    // drop to 0.0 although neither is muted nor turned down.
    QTest::mouseClick(w.mixer_solo_checks.at("remembrances"), Qt::LeftButton);
    EXPECT_EQ(w.playlist_controller->volume_leveler->mixer_gain, 0.0);
    EXPECT_EQ(w.adhan_coordinator->volume_leveler->mixer_gain, 0.0);
    // The clip id is set directly, which announces nothing, so the gains have to be applied by
    // hand. The id puts the scheduled player on the remembrances bus, the one that is soloed, and
    // it becomes audible.
    w._active_scheduled_clip_id = "night-1";
    w._apply_mixer_audio();
    EXPECT_GT(w.scheduled_coordinator->volume_leveler->mixer_gain, 0.0);
    // A second click takes the SOLO off again, so the zeros checked next come from the master's
    // MUTE alone.
    QTest::mouseClick(w.mixer_solo_checks.at("remembrances"), Qt::LeftButton);
    QTest::mouseClick(w.mixer_mute_checks.at("master"), Qt::LeftButton);
    for (AutomaticVolumeLeveler* l : {w.playlist_controller->volume_leveler, w.scheduled_coordinator->volume_leveler,
                                      w.adhan_coordinator->volume_leveler})
        EXPECT_EQ(l->mixer_gain, 0.0);
    EXPECT_TRUE(stored_settings().mixer.buses.at("master").muted);
}

TEST_F(MixerTest, LoadingRoundsHalvesToEvenAndNeverSavesOrClearsThePreset) {
    MainWindow& w = start([](AppSettings& s) {
        s.mixer.buses["adhan"].gain_db = -12.25;
        s.mixer.active_preset = "Evening";
    });
    // -12.25 dB is -122.5 on the fader, a tie that goes to the even -122; rounding away from zero
    // would give -123. The fader and label show -12.2 dB while the setting keeps -12.25. If
    // loading wrote the fader's value back, each start could shift a stored level and would count
    // as a manual change that clears the active preset.
    EXPECT_EQ(w.mixer_sliders.at("adhan")->value(), -122);
    EXPECT_EQ(w.mixer_gain_labels.at("adhan")->text(), "-12.2 dB");
    EXPECT_DOUBLE_EQ(w.settings.mixer.buses.at("adhan").gain_db, -12.25);
    EXPECT_EQ(w.settings.mixer.active_preset, "Evening");
}

TEST_F(MixerTest, TheScheduledPlayersBusFollowsItsRoleThenItsClip) {
    MainWindow& w = start();
    struct Case { const char* role; const char* clip; const char* bus; };
    // The role is looked at first: a transition uses the transitions bus even with a clip id set.
    // Otherwise the clip id decides, as with "night-2", and with neither a transition role nor
    // such a clip the player falls back to the scheduled bus.
    for (const Case& c : {Case{"post_transition", "evening-1", "transitions"}, Case{"fixed", "night-2", "remembrances"},
                          Case{"preview", "", "scheduled"}, Case{"", "", "scheduled"}}) {
        w._scheduled_role = c.role;
        w._active_scheduled_clip_id = c.clip;
        EXPECT_EQ(w._scheduled_mixer_bus(), c.bus) << c.role;
    }
    w._scheduled_role = "pre_transition";
    // The level is reported under the player's name, but the meter that moves is the one of the
    // bus the player feeds at that moment. With the role "pre_transition" that is transitions, so
    // the scheduled meter stays at 0.
    w._on_mixer_level("scheduled", 0.0, 0.5);
    EXPECT_EQ(w.mixer_meters.at("transitions")->value(), 78);
    EXPECT_EQ(w.mixer_meters.at("scheduled")->value(), 0);
    EXPECT_EQ(w.mixer_meters.at("master")->value(), 78);
    w._on_mixer_level("daily", 0.0, 0.1);
    EXPECT_EQ(w.mixer_meters.at("daily")->value(), 45);
    // The master meter keeps the higher reading: a quieter level of 45 from daily does not pull it
    // down from 78. Levels above 1.0 stop at 100.
    EXPECT_EQ(w.mixer_meters.at("master")->value(), 78);
    w._on_mixer_level("adhan", 0.0, 1.7);
    EXPECT_EQ(w.mixer_meters.at("adhan")->value(), 100);
    // Each decay step takes 4 off a meter and stops at 0. From 100 the first step gives 96, and 24
    // more give 0, which also covers the meters that started lower.
    w._decay_mixer_meters();
    EXPECT_EQ(w.mixer_meters.at("adhan")->value(), 96);
    for (int i = 0; i < 24; ++i) w._decay_mixer_meters();
    for (const QString& bus : MIXER_BUS_KEYS) EXPECT_EQ(w.mixer_meters.at(bus)->value(), 0);
}

// An idle window is not woken eight times a second for meters that show nothing: the meter
// timer runs while levels come in and until every meter, the hold marks included, is down.
TEST_F(MixerTest, TheMeterTimerRunsOnlyWhileTheMetersMove) {
    MainWindow& w = start();
    double seconds = 0.0;
    // The hero meter measures its hold marks against this clock, so the test decides how much time
    // passes. It has to advance together with the decay ticks, or the marks would not expire.
    w.hero_master_meter->set_clock([&seconds] { return seconds; });
    // Calls the decay slot until it stops its own timer, moving the meter's clock 0.12 s per call.
    // The limit of 1000 turns a timer that does not stop into a failed comparison instead of an
    // endless loop.
    const auto ticks_to_rest = [&] {
        int ticks = 0;
        for (; w.mixer_meter_timer->isActive() && ticks < 1000; ++ticks) {
            seconds += 0.12;
            w._decay_mixer_meters();
        }
        return ticks;
    };
    // A tick that finds every meter down stops the timer, so the next section starts from a window
    // at rest and shows that a new level starts the timer again.
    w._decay_mixer_meters();
    EXPECT_FALSE(w.mixer_meter_timer->isActive());
    w._on_mixer_level("daily", 0.0, 0.1);
    // Eleven ticks take 44 off and leave 1; the twelfth reaches 0 and stops the timer in the same
    // call, with no extra idle tick.
    EXPECT_EQ(ticks_to_rest(), 12);  // 45 falls by 4 a tick
    for (const QString& bus : MIXER_BUS_KEYS) EXPECT_EQ(w.mixer_meters.at(bus)->value(), 0);
    emit w.playlist_controller->volume_leveler->stereo_changed(1.0, 0.4);
    const int ticks = ticks_to_rest();
    // A left level of 1.0 lights the clip lamp, which outlasts the falling bars. Two seconds at
    // 0.12 s per tick is 16.7, so at least 17 ticks must pass before the timer may stop.
    EXPECT_GT(ticks, 2.0 / 0.12) << "stopped before the clip lamp went out";
    EXPECT_LT(ticks, 1000);
    EXPECT_TRUE(w.hero_master_meter->at_rest());
    EXPECT_TRUE(w.header_stereo_meter->at_rest());
}

// Hidden in the tray (or not yet shown), the window's meters are not fed; shown, they take the
// next levels measured.
TEST_F(MixerTest, TheMetersAreFedOnlyWhileTheWindowIsOnScreen) {
    MainWindow& w = start();
    // Counts how often the leveler sends out stereo levels. Checking the signal shows that
    // measuring itself stops while the window is hidden, not just the drawing.
    QSignalSpy stereo(w.playlist_controller->volume_leveler, &AutomaticVolumeLeveler::stereo_changed);
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(2);
    format.setSampleRate(48000);
    // 4096 bytes of 16-bit stereo make 1024 frames, about 21 ms at 48 kHz. Each sample is 0x4040,
    // roughly half of full scale, so a measured buffer clearly moves the meters.
    const QAudioBuffer loud(QByteArray(4096, char(0x40)), format);
    // Moves the fake clock by 100 ms before each buffer, so that successive buffers do not arrive
    // at the same instant.
    const auto deliver = [&] {
        clock.advance_us(100'000);
        playlist_deck()->hand_on_audio(loud);
    };
    deliver();
    EXPECT_EQ(stereo.size(), 0) << "fed before the window first showed";
    w.show();
    deliver();
    EXPECT_EQ(stereo.size(), 1);
    EXPECT_FALSE(w.hero_master_meter->at_rest());
    w.hide();  // as into the tray
    deliver();
    EXPECT_EQ(stereo.size(), 1) << "fed while hidden in the tray";
    w.show();
    deliver();
    EXPECT_EQ(stereo.size(), 2);
}

// ---- Processor and reset --------------------------------------------------------------------------

TEST_F(MixerTest, TheProcessorCardEditsTheSelectedBusAndResetRestoresIt) {
    MainWindow& w = start([](AppSettings& s) { s.mixer.active_preset = "Evening"; });
    // Choosing a bus reloads the card's controls with that bus's values. This has to happen
    // without being taken for an edit, or browsing the buses would clear the active preset, as the
    // check below guards.
    w.mixer_processor_bus_combo->setCurrentIndex(w.mixer_processor_bus_combo->findData("transitions"));
    EXPECT_FALSE(w.mixer_threshold_spin->isEnabled());
    EXPECT_EQ(w.settings.mixer.active_preset, "Evening");  // choosing a bus changes nothing
    w.mixer_compressor_check->setChecked(true);
    EXPECT_TRUE(w.mixer_threshold_spin->isEnabled());
    w.mixer_threshold_spin->setValue(-60.0);  // held at the range
    w.mixer_ratio_spin->setValue(4.5);
    AppSettings stored = stored_settings();
    // A reference into the local copy `stored`, so it must not be read after `stored` is loaded
    // again further down.
    const MixerProcessorConfig& p = stored.mixer.buses.at("transitions").processor;
    EXPECT_TRUE(p.compressor_enabled);
    EXPECT_DOUBLE_EQ(p.threshold_db, -48.0);
    EXPECT_DOUBLE_EQ(p.ratio, 4.5);
    // A manual edit clears the name of the active preset, because the mixer no longer matches what
    // that preset holds.
    EXPECT_TRUE(stored.mixer.active_preset.isEmpty());
    // Switching the compressor off disables its fields but keeps their values, so 4.5 is still
    // stored and returns when the compressor is switched on again.
    w.mixer_compressor_check->setChecked(false);
    EXPECT_FALSE(w.mixer_ratio_spin->isEnabled());
    EXPECT_DOUBLE_EQ(stored_settings().mixer.buses.at("transitions").processor.ratio, 4.5);

    // Two buses are changed and one is reset. Transitions, still selected in the processor card,
    // returns to its factory state including the -3.0 dB level and the ratio of 3.0, while daily
    // keeps its -5.0 dB.
    w.mixer_sliders.at("transitions")->setValue(-100);
    w.mixer_sliders.at("daily")->setValue(-50);
    QTest::mouseClick(w.mixer_reset_bus_button, Qt::LeftButton);
    stored = stored_settings();
    EXPECT_EQ(stored.mixer.buses.at("transitions"), _default_buses().at("transitions"));
    EXPECT_DOUBLE_EQ(stored.mixer.buses.at("daily").gain_db, -5.0);
    EXPECT_EQ(w.mixer_sliders.at("transitions")->value(), -30);
    EXPECT_DOUBLE_EQ(w.mixer_ratio_spin->value(), 3.0);
}

// ---- Presets through the page ---------------------------------------------------------------------

TEST_F(MixerTest, PresetsAreSavedAppliedAndDeletedThroughThePage) {
    MainWindow& w = start();
    auto save = [&](const QString& name) {
        w.mixer_preset_name->setText(name);
        QTest::mouseClick(w.mixer_save_preset_button, Qt::LeftButton);
    };
    // A name of spaces alone counts as empty. The text stays in the field after a refusal, whereas
    // a successful save clears it.
    save("   ");
    EXPECT_EQ(status(), "Enter a preset name first.");
    EXPECT_EQ(w.mixer_preset_name->text(), "   ");

    // Set before the save so that the preset holds a level that can be recognised. The fader stays
    // at -120 through the saves that follow, so the replaced preset "EVENING" holds -12.0 dB as
    // well.
    w.mixer_sliders.at("daily")->setValue(-120);
    save("  Evening  ");
    EXPECT_EQ(status(), "Mixer preset saved: Evening");
    EXPECT_TRUE(w.mixer_preset_name->text().isEmpty());
    EXPECT_EQ(w.mixer_preset_combo->currentData().toString(), "Evening");
    EXPECT_EQ(w.mixer_preset_combo->itemText(0), "Original sound — no processing");

    // The same name in other letters replaces it in place; a long one is kept to 80 and selected.
    save("EVENING");
    const QString long_name = QString(100, QChar(u'ب'));
    save(long_name);
    AppSettings stored = stored_settings();
    // Three saves leave two presets, because "EVENING" took the place of "Evening". It keeps index
    // 0 and takes over the new spelling.
    ASSERT_EQ(stored.mixer.presets.size(), 2u);
    EXPECT_EQ(stored.mixer.presets[0].name, "EVENING");
    EXPECT_EQ(stored.mixer.presets[1].name, long_name.left(80));
    EXPECT_EQ(w.mixer_preset_combo->currentData().toString(), long_name.left(80));
    // The message repeats the name as typed, all 100 characters, although only the first 80 are
    // stored.
    EXPECT_EQ(status(), "Mixer preset saved: " + long_name);

    // A name of the built-in form could never be deleted: it is refused.
    save("__mine");
    EXPECT_EQ(stored_settings().mixer.presets.size(), 2u);
    EXPECT_EQ(status(), "Built-in presets cannot be deleted; apply one or save a copy under a new name.");

    w.mixer_preset_combo->setCurrentIndex(w.mixer_preset_combo->findData(BROADCAST_SAFE_PRESET_ID));
    QTest::mouseClick(w.mixer_apply_preset_button, Qt::LeftButton);
    stored = stored_settings();
    EXPECT_EQ(stored.mixer.buses, broadcast_safe_preset().buses);
    EXPECT_EQ(stored.mixer.active_preset, BROADCAST_SAFE_PRESET_ID);
    EXPECT_EQ(w.mixer_sliders.at("master")->value(), -10);
    // The preset puts the master at -1.0 dB and leaves daily at unity, so the master's level is
    // the whole of the playlist's mixer gain.
    EXPECT_NEAR(w.playlist_controller->volume_leveler->mixer_gain, db_to_gain(-1.0), 1e-9);

    w.mixer_preset_combo->setCurrentIndex(w.mixer_preset_combo->findData("EVENING"));
    QTest::mouseClick(w.mixer_apply_preset_button, Qt::LeftButton);
    EXPECT_EQ(w.mixer_sliders.at("daily")->value(), -120);
    w.mixer_sliders.at("daily")->setValue(0);  // a manual change leaves the stored preset alone
    // Applying a preset copies its buses into the mixer. Were they shared, dragging the fader to 0
    // would overwrite the stored -12.0 dB.
    EXPECT_DOUBLE_EQ(w.settings.mixer.presets[0].buses.at("daily").gain_db, -12.0);

    // The first entry is the built-in original sound, so pressing delete leaves both stored
    // presets in place.
    w.mixer_preset_combo->setCurrentIndex(0);
    QTest::mouseClick(w.mixer_delete_preset_button, Qt::LeftButton);
    EXPECT_EQ(stored_settings().mixer.presets.size(), 2u);

    // Applied before it is deleted, so the deletion hits the active preset. Its name is cleared
    // and the selection returns to the first entry, but the buses keep the levels it had set: what
    // is on the air does not jump.
    w.mixer_preset_combo->setCurrentIndex(w.mixer_preset_combo->findData("EVENING"));
    QTest::mouseClick(w.mixer_apply_preset_button, Qt::LeftButton);
    QTest::mouseClick(w.mixer_delete_preset_button, Qt::LeftButton);
    EXPECT_EQ(status(), "Mixer preset deleted: EVENING");
    stored = stored_settings();
    EXPECT_EQ(stored.mixer.presets.size(), 1u);
    EXPECT_TRUE(stored.mixer.active_preset.isEmpty());
    EXPECT_EQ(w.mixer_preset_combo->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(stored.mixer.buses.at("daily").gain_db, -12.0);
}

TEST_F(MixerTest, PresetNamesAreTrimmedCutToEightyCodePointsOrRefused) {
    MainWindow& w = start();
    const QString latin500(500, QLatin1Char('n'));
    QString emoji500;
    // Each of these characters takes two UTF-16 units, so the string is 1000 units long. A cut to
    // 80 characters is therefore expected as `left(160)`, while the Latin name is cut with
    // `left(80)`.
    for (int i = 0; i < 500; ++i) emoji500 += QString::fromUcs4(U"\U0001F3B5");
    const QString mixed = QStringLiteral("Evening مساء ١٢ 晚上");
    struct Case {
        QString typed;
        QString stored;  // empty: nothing is stored
        QString message;
    };
    const Case cases[]{
        {"", "", "Enter a preset name first."},
        {QStringLiteral("\t \u3000"), "", "Enter a preset name first."},
        {"__ORIGINAL_SOUND__", "", "Built-in presets cannot be deleted; apply one or save a copy under a new name."},
        {latin500, latin500.left(80), "Mixer preset saved: " + latin500},
        // Cut by code points: a character outside the basic plane is never split in two.
        {emoji500, emoji500.left(160), "Mixer preset saved: " + emoji500},
        {"  " + mixed + "  ", mixed, "Mixer preset saved: " + mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.left(30).toStdString());
        // The cases share one window, so presets pile up from case to case. Each case compares
        // with the count just before its own save.
        const std::size_t before = w.settings.mixer.presets.size();
        w.mixer_preset_name->setText(c.typed);
        QTest::mouseClick(w.mixer_save_preset_button, Qt::LeftButton);
        EXPECT_EQ(status(), c.message);
        const AppSettings stored = stored_settings();
        if (c.stored.isEmpty()) {
            EXPECT_EQ(stored.mixer.presets.size(), before);
            continue;
        }
        ASSERT_EQ(stored.mixer.presets.size(), before + 1);
        EXPECT_EQ(stored.mixer.presets.back().name, c.stored);
        EXPECT_EQ(w.mixer_preset_combo->currentText(), c.stored);
        // Saving also makes the new preset the active one, under the stored, cut name and not the
        // typed one.
        EXPECT_EQ(stored.mixer.active_preset, c.stored);
    }
}

TEST_F(MixerTest, AStoredMixerWithMissingBusesAndValuesOutOfRangeIsShownClampedAndNotWritten) {
    // This start exists only to get a complete settings file on disk. The window is then dropped
    // without being closed, and just the "mixer" part of the file is replaced, so the rest stays
    // valid for the second start.
    start();
    window.reset();
    Json document = Json::parse(read_file(settings_path()).toStdString());
    document["mixer"] = Json::parse(R"({
        "buses": {"daily": {"gain_db": 25, "muted": true},
                  "master": {"gain_db": -999, "processor": {"ratio": 500, "threshold_db": 0, "ceiling_db": 40}},
                  "monitor": {"gain_db": -6}},
        "presets": [{"name": ""}, {"name": "   "}, {"name": "Night", "buses": {"adhan": {"gain_db": 99}}}],
        "active_preset": "Gone",
        "live_return_mode": "teleport",
        "live_fade_ms": 999999,
        "live_safety_return_minutes": -5})");
    write_file(settings_path(), QByteArray::fromStdString(document.dump(2)));
    // Read back after the write and compared byte for byte at the end. Even a save that changed
    // nothing but formatting would be noticed.
    const QByteArray before = read_file(settings_path());

    MainWindow& w = open(nullptr, clock);
    // Values outside a range go to its nearest end: +25 dB becomes 0 and -999 dB becomes the
    // silent -60. Below, a ratio of 500 becomes 20, a threshold of 0 becomes -3 dB and a ceiling
    // of 40 becomes 0 dB.
    EXPECT_EQ(w.mixer_sliders.at("daily")->value(), 0);
    EXPECT_TRUE(w.mixer_mute_checks.at("daily")->isChecked());
    EXPECT_EQ(w.mixer_sliders.at("master")->value(), -600);
    EXPECT_EQ(w.mixer_gain_labels.at("master")->text(), "−∞ dB");
    EXPECT_EQ(w.mixer_sliders.at("scheduled")->value(), -10);  // missing: the factory bus
    EXPECT_EQ(w.mixer_sliders.at("transitions")->value(), -30);
    w.mixer_processor_bus_combo->setCurrentIndex(w.mixer_processor_bus_combo->findData("master"));
    EXPECT_DOUBLE_EQ(w.mixer_ratio_spin->value(), 20.0);
    EXPECT_DOUBLE_EQ(w.mixer_threshold_spin->value(), -3.0);
    EXPECT_DOUBLE_EQ(w.mixer_ceiling_spin->value(), 0.0);
    // An unknown return mode falls back to "clock_sync". The fade of 999999 ms is held at 10 s and
    // the negative safety time at 0.
    EXPECT_EQ(w.live_return_combo->currentData().toString(), "clock_sync");
    EXPECT_DOUBLE_EQ(w.live_fade_spin->value(), 10.0);
    EXPECT_EQ(w.live_safety_spin->value(), 0);
    // The nameless presets are dropped; the unknown active one selects the first entry.
    ASSERT_EQ(w.mixer_preset_combo->count(), 3);
    EXPECT_EQ(w.mixer_preset_combo->itemData(2).toString(), "Night");
    EXPECT_EQ(w.mixer_preset_combo->currentIndex(), 0);
    // Not closed: closing saves on purpose; only building, loading and looking must not write.
    window.reset();
    EXPECT_EQ(read_file(settings_path()), before);
}

// ---- Live takeover --------------------------------------------------------------------------------

TEST_F(MixerTest, LiveFadesTheProgrammeOutAndPausesItThenCountsAndReturnsBySafety) {
    // The safety return is set to one minute and the fade is left at its stored default.
    MainWindow& w = start([](AppSettings& s) { s.mixer.live_safety_return_minutes = 1; });
    play_playlist(0, 5000);
    QTest::mouseClick(w.live_toggle_button, Qt::LeftButton);
    EXPECT_TRUE(w._live_active);
    EXPECT_EQ(w.live_toggle_button->text(), "End LIVE and return to playout");
    EXPECT_EQ(w.live_status->text(), "● LIVE broadcast on air");
    EXPECT_TRUE(w.live_pulse_timer->isActive());
    EXPECT_EQ(status(), "LIVE started; the clock and broadcast plan continue in the background.");
    EXPECT_EQ(finish_fade(), 31);
    EXPECT_EQ(programme_gain(), 0.0);
    EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PausedState);
    // Starting live writes one journal line; the fade and the pause add none. The end of live is
    // then expected as the second line.
    EXPECT_EQ(journal_events(), (QStringList{"live-started"}));

    // The elapsed time is the difference between the clock and the start of live, so the hand-run
    // fade did not add to it. After 59 s and 999,999 µs live is one microsecond short of a minute
    // and must go on; the next microsecond makes exactly 60 s and ends it.
    clock.advance_seconds(59);
    w._live_tick();
    EXPECT_EQ(w.live_elapsed->text(), "00:00:59");
    EXPECT_TRUE(w._live_active);
    clock.advance_us(999'999);
    w._live_tick();
    EXPECT_TRUE(w._live_active);
    clock.advance_us(1);
    w._live_tick();
    EXPECT_FALSE(w._live_active);
    const std::vector<Json> lines = journal();
    EXPECT_EQ(lines[1]["event"], "live-ended");
    EXPECT_EQ(lines[1]["duration_seconds"], 60);
}

// The console's LIVE key and every internal transport control across the three live states.
TEST_F(MixerTest, TheConsolesLiveKeyAndTheTransportFollowOffLiveAndWaiting) {
    MainWindow& w = start([&](AppSettings& s) { s.mixer.live_return_mode = "same_position"; });
    // Every control that could start, stop or move the programme from inside the application. They
    // are checked as one group because live and the waiting return must lock them together.
    const std::vector<QWidget*> transport{w.prev_button, w.play_button, w.stop_button, w.next_button, w.seek_slider,
                                          w.scheduled_play_button, w.scheduled_stop_button,
                                          w.scheduled_seek_slider.get(), w.sync_now_button};
    auto expect_transport = [&](bool enabled) {
        for (QWidget* control : transport) EXPECT_EQ(control->isEnabled(), enabled) << control->objectName().toStdString();
    };
    play_playlist(1, 7000);
    expect_transport(true);

    QTest::mouseClick(w.live_quick_button, Qt::LeftButton);
    ASSERT_TRUE(w._live_active);
    EXPECT_EQ(w.live_quick_button->text(), "● LIVE");
    // Both LIVE buttons carry the same two dynamic properties, and the pulse starts in its lit
    // phase. One pulse tick switches it off on the button and the status label alike.
    for (QWidget* lit : {static_cast<QWidget*>(w.live_quick_button), static_cast<QWidget*>(w.live_toggle_button)}) {
        EXPECT_TRUE(lit->property("liveActive").toBool());
        EXPECT_TRUE(lit->property("pulseOn").toBool());
    }
    expect_transport(false);
    w._live_pulse_tick();
    EXPECT_FALSE(w.live_quick_button->property("pulseOn").toBool());
    EXPECT_FALSE(w.live_status->property("pulseOn").toBool());
    finish_fade();

    // Ended under the Adhan, the return waits: still no transport, the key reads LIVE again.
    w.adhan_coordinator->play_adhan("asr", std::nullopt, true, audio("adhan.wav"));
    // Live itself ends with this press, but the Adhan holds the air. The return is only noted as
    // pending, and the transport stays locked until it has been carried out.
    QTest::mouseClick(w.live_quick_button, Qt::LeftButton);
    ASSERT_TRUE(w._live_return_pending);
    EXPECT_EQ(w.live_quick_button->text(), "LIVE");
    EXPECT_FALSE(w.live_quick_button->property("liveActive").toBool());
    EXPECT_FALSE(w.live_pulse_timer->isActive());
    expect_transport(false);

    // Ending the fake player frees the air but does not complete the return by itself. The
    // window's step after a protected event does that, and it is called by hand here.
    fake(w.adhan_coordinator->player)->reach_end();
    w._resume_after_protected_event();
    ASSERT_FALSE(w._live_return_pending);
    expect_transport(true);
}

// A table of what ending live does: the return mode, combined with what is planned or sounding at
// that moment, decides whether the programme plays at once or waits. Each case opens a new window
// with its mode stored, goes live from row 0 at 5 s, sets up its situation and ends live.
TEST_F(MixerTest, EachReturnRuleMeetsItsSituation) {
    enum Outcome { PLAYS, WAITS, STAYS_PAUSED };
    struct Case {
        const char* situation;
        const char* mode;
        std::function<void(MixerTest&, MainWindow&)> setup;  // before the end of live
        Outcome outcome;
        int row;
        qint64 position;
        const char* message;
    };
    auto rundown = [](MixerTest& test, MainWindow& w) {
        // The rundown began 90 s ago. By the clock that is row 1 at 30 s, the next safe position
        // is the start of row 2, and "same_position" ignores the plan and returns to row 0 at 5 s.
        w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-90));
        (void)test;
    };
    auto in_window = [](MixerTest& test, MainWindow& w) {
        // Only plans a window around the present; no player sounds. That is enough to make the
        // clock rule wait, but "same_position" plays through it.
        w._runtime_events = {adhan_window(START.add_seconds(-5), test.audio("adhan.wav"))};
    };
    const char* ended = "LIVE ended and DAZARO returned to the clock-correct position.";
    const char* waiting = "LIVE ended; DAZARO is waiting for the protected window to finish, then returns automatically.";
    const Case cases[]{
        {"rundown, clock", "clock_sync", rundown, PLAYS, 1, 30000, ended},
        {"rundown, next safe", "next_safe", rundown, PLAYS, 2, 0, ended},
        {"rundown, last row wraps", "next_safe",
         [](MixerTest&, MainWindow& w) {
             // 150 s into the rundown is the last row, so the next safe position wraps to row 0
             // from its start.
             w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-150));
         },
         PLAYS, 0, 0, ended},
        {"rundown, same position", "same_position", rundown, PLAYS, 0, 5000, ended},
        {"no rundown, no window", "clock_sync", nullptr, PLAYS, 0, 5000, ended},
        {"no rundown, no window, next safe", "next_safe", nullptr, PLAYS, 0, 5000, ended},
        {"no rundown, inside a window", "clock_sync", in_window, WAITS, -1, 0, waiting},
        {"rundown over, inside a window", "next_safe",
         [&](MixerTest& test, MainWindow& w) {
             // After 900 s the rundown has run out and cannot name a position. The rule then
             // behaves as it does with no rundown and waits for the protected window.
             w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-900));
             in_window(test, w);
         },
         WAITS, -1, 0, waiting},
        {"same position inside a window", "same_position", in_window, PLAYS, 0, 5000, ended},
        {"a prayer fell due during live", "clock_sync",
         [](MixerTest& test, MainWindow& w) {
             // Here the Adhan really plays while live is on. No message is expected from the end
             // of live in this case or the next; only the live status label tells that the return
             // is waiting.
             w.adhan_coordinator->play_adhan("dhuhr", std::nullopt, true, test.audio("adhan.wav"));
         },
         WAITS, -1, 0, nullptr},
        {"a scheduled clip fell due during live", "clock_sync",
         [](MixerTest& test, MainWindow& w) {
             w.scheduled_coordinator->start(test.audio("clip.wav"));
         },
         WAITS, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        clock.set(START);
        MainWindow& w = start([&](AppSettings& s) { s.mixer.live_return_mode = c.mode; });
        play_playlist(0, 5000);
        w._start_live();
        finish_fade();
        // Set up after the fade is over, so the situation exists when live ends but did not when
        // it began. An Adhan already sounding would have refused live altogether.
        if (c.setup) c.setup(*this, w);
        // Clears what starting live had written, so that the text checked below comes from
        // `_end_live` alone. A case without a message expects an empty bar.
        w.statusBar()->clearMessage();
        w._end_live();
        EXPECT_EQ(w._live_return_pending, c.outcome == WAITS);
        EXPECT_EQ(status(), c.message ? QString(c.message) : QString());
        if (c.outcome == PLAYS) {
            EXPECT_EQ(w.settings.playlist.current_index, c.row);
            // The fake deck takes the position only once its track has loaded, so the load is
            // finished by hand before the position is read. The fade up is already running by
            // then.
            playlist_deck()->finish_loading(60000);
            EXPECT_EQ(playlist_deck()->position(), c.position);
            EXPECT_TRUE(w.live_fade_timer->isActive());
            finish_fade();
            EXPECT_EQ(programme_gain(), 1.0);
        } else {
            // A waiting return must keep the programme silent; fading up now would put it under
            // the Adhan or clip. Row and position are not checked in this branch, which is why
            // those cases carry -1 and 0.
            EXPECT_EQ(programme_gain(), 0.0);
            EXPECT_EQ(w.live_status->text(), waiting);
            EXPECT_FALSE(w.live_toggle_button->text().isEmpty());
        }
    }
}

TEST_F(MixerTest, AWaitingReturnCompletesOnTheTickOnceTheAirIsFree) {
    MainWindow& w = start([&](AppSettings& s) { s.mixer.live_return_mode = "same_position"; });
    play_playlist(1, 7000);
    w._start_live();
    finish_fade();
    w.adhan_coordinator->play_adhan("asr", std::nullopt, true, audio("adhan.wav"));
    ASSERT_TRUE(w.adhan_coordinator->is_active());
    w._end_live();
    ASSERT_TRUE(w._live_return_pending);
    // The tick tries the pending return again but has to leave it alone while the Adhan is active.
    w._live_tick();
    EXPECT_TRUE(w._live_return_pending);
    fake(w.adhan_coordinator->player)->reach_end();
    ASSERT_FALSE(w.adhan_coordinator->is_active());
    // The runtime's end of the protected event returns by the chosen rule, not by the rundown,
    // which plans the same track 30 s further on (another track would be a drift that the
    // expected-track marker mends at once).
    w.settings.daily_broadcast.active_manifest = rundown_of(w.settings.playlist.files, START.add_seconds(-97));
    w.settings.daily_broadcast.auto_sync = true;
    w._resume_after_protected_event();
    EXPECT_FALSE(w._live_return_pending);
    EXPECT_EQ(w.settings.playlist.current_index, 1);
    playlist_deck()->finish_loading(60000);
    EXPECT_EQ(playlist_deck()->position(), 7000);
    w._live_tick();
    EXPECT_EQ(w.live_elapsed->text(), "00:00:00");
}

TEST_F(MixerTest, LiveIsRefusedDuringTheAdhan) {
    MainWindow& w = start();
    w.adhan_coordinator->play_adhan("asr", std::nullopt, true, audio("adhan.wav"));
    // Several presses, since a refusal must leave nothing behind that a later press could act on:
    // no live state, no snapshot of the programme and no journal line.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(w.live_toggle_button, Qt::LeftButton);
    EXPECT_FALSE(w._live_active);
    EXPECT_FALSE(w._live_snapshot.has_value());
    EXPECT_EQ(status(), "An Adhan or scheduled clip is currently playing. Wait until it finishes, then preview the track.");
    EXPECT_FALSE(journal_events().contains("live-started"));
}

// Pressed again and again while an Adhan sounds, from off air and from live: live ends once, every
// further press is refused, and the programme returns at full level once the Adhan is over.
TEST_F(MixerTest, LivePressedRepeatedlyDuringAnAdhanNeverLeavesTheAirSilent) {
    for (const bool live_first : {false, true}) {
        SCOPED_TRACE(live_first ? "live before the Adhan" : "off air before the Adhan");
        clock.set(START);
        MainWindow& w = start([](AppSettings& s) { s.mixer.live_return_mode = "same_position"; });
        play_playlist(1, 7000);
        if (live_first) {
            QTest::mouseClick(w.live_quick_button, Qt::LeftButton);
            finish_fade();
        }
        w.adhan_coordinator->play_adhan("asr", std::nullopt, true, audio("adhan.wav"));
        for (int i = 0; i < 6; ++i) {
            // Alternates between the two LIVE buttons, which must act as one switch. If live was
            // on, the first press ends it and leaves the return pending, and the other five are
            // refused. If it was off, all six are refused.
            QTest::mouseClick(i % 2 ? w.live_toggle_button : w.live_quick_button, Qt::LeftButton);
            EXPECT_FALSE(w._live_active);
            if (live_first && i == 0) continue;  // this press ended live
            EXPECT_EQ(status(), "An Adhan or scheduled clip is currently playing. Wait until it finishes, then preview the track.");
        }
        EXPECT_EQ(w._live_return_pending, live_first);
        const QStringList lines = journal_events();
        EXPECT_EQ(lines.count("live-started"), live_first ? 1 : 0);
        EXPECT_EQ(lines.count("live-ended"), live_first ? 1 : 0);

        fake(w.adhan_coordinator->player)->reach_end();
        w._resume_after_protected_event();
        EXPECT_FALSE(w._live_return_pending);
        // After live the programme returns through a fade, which is run to its end here. Without
        // live there is none, the loop takes no ticks and the gain is still 1.0.
        finish_fade();
        EXPECT_EQ(programme_gain(), 1.0);
        EXPECT_EQ(w.settings.playlist.current_index, 1);
        EXPECT_EQ(playlist_deck()->playback_state(), QMediaPlayer::PlayingState);
    }
}

TEST_F(MixerTest, TheOutputFadeStepsOnTheFiftyMillisecondClock) {
    MainWindow& w = start();
    int done = 0;
    struct Case { int fade_ms; double from, target; int ticks; double end; };
    // Tick counts are compared exactly. 1000 ms is 20 periods of 50 ms and takes 20 ticks, while
    // 1500 ms takes 31 and 1200 ms takes 25, one more than the division gives. A change in how the
    // step is computed or added up shows here. Targets outside 0 to 1 are held at the nearer end.
    for (const Case& c : {Case{1500, 1.0, 0.0, 31, 0.0}, Case{1500, 0.0, 1.0, 31, 1.0}, Case{1000, 1.0, 0.0, 20, 0.0},
                          Case{1200, 1.0, 0.0, 25, 0.0}, Case{30, 1.0, 0.0, 1, 0.0}, Case{1000, 0.0, 1.7, 20, 1.0},
                          Case{0, 1.0, -0.5, 0, 0.0}, Case{1500, 1.0, 1.0, 0, 1.0}}) {
        SCOPED_TRACE(c.fade_ms);
        w.settings.mixer.live_fade_ms = c.fade_ms;
        w._live_fade_current = c.from;
        done = 0;
        w._start_live_fade(c.target, [&] { ++done; });
        // With a length of 0, or with the gain already at its target, the completion runs inside
        // the call and no timer starts. Otherwise it has to wait for the last tick. In both cases
        // it runs exactly once.
        EXPECT_EQ(done, c.ticks == 0 ? 1 : 0);
        EXPECT_EQ(finish_fade(), c.ticks);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(programme_gain(), c.end);
    }
    // A fade up replaces a fade down midway: it reverses from where it stood, and the first
    // completion never runs.
    w.settings.mixer.live_fade_ms = 1000;
    w._live_fade_current = 1.0;
    int first = 0;
    w._start_live_fade(0.0, [&] { ++first; });
    for (int i = 0; i < 10; ++i) w._live_fade_tick();
    EXPECT_NEAR(programme_gain(), 0.5, 1e-9);
    w._start_live_fade(1.0);
    // The full fade time is spent on whatever distance remains: from 0.5 to 1.0 is 0.5 over 20
    // ticks, so 0.025 each, half the step of the fade it replaced.
    EXPECT_NEAR(w._live_fade_step, 0.025, 1e-9);
    finish_fade();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(programme_gain(), 1.0);
}

TEST_F(MixerTest, TheLiveControlsLoadAndStoreTheirSettings) {
    MainWindow& w = start([](AppSettings& s) {
        s.mixer.live_return_mode = "next_safe";
        s.mixer.live_fade_ms = 1234;
    });
    EXPECT_EQ(w.live_return_combo->currentData().toString(), "next_safe");
    // The field has one decimal, so 1234 ms shows as 1.2 s. Storing the new 2.5 s must write 2500
    // and leave the other live settings as they were.
    EXPECT_DOUBLE_EQ(w.live_fade_spin->value(), 1.2);
    w.live_fade_spin->setValue(2.5);
    AppSettings stored = stored_settings();
    EXPECT_EQ(stored.mixer.live_fade_ms, 2500);
    EXPECT_EQ(stored.mixer.live_return_mode, "next_safe");
    w.live_adhan_policy_combo->setCurrentIndex(1);
    w.live_safety_spin->setValue(30);
    stored = stored_settings();
    EXPECT_EQ(stored.mixer.live_adhan_policy, "external_covers");
    EXPECT_EQ(stored.mixer.live_safety_return_minutes, 30);
}

// ---- Through the real players ---------------------------------------------------------------------

namespace {

// What the null sink's monitor carries over `ms` (mono, 48 kHz), while the event loop runs; `during`
// runs once the recorder has started.
std::vector<float> record_monitor(int ms, const std::function<void()>& during = [] {}) {
    // Records through the external `parec` program. If it cannot be started the result is empty,
    // which `monitor_rms` reports as -1 so that a missing recorder is not taken for silence.
    QProcess parec;
    QByteArray recorded;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] { recorded += parec.readAllStandardOutput(); });
    // The format asked for here must match the cast at the end: 32-bit little-endian floats, one
    // channel, 48000 per second. Callers count blocks in samples and rely on the same rate.
    parec.start("parec", {"-d", "dazaro_null.monitor", "--format=float32le", "--rate=48000", "--channels=1",
                          "--latency-msec=5"});
    if (!parec.waitForStarted(3000)) return {};
    during();
    QTest::qWait(ms);
    parec.terminate();
    if (!parec.waitForFinished(3000)) parec.kill();
    // Picks up what arrived after the last signal, once the process has ended. The whole-number
    // division below drops an incomplete sample at the end.
    recorded += parec.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(recorded.constData());
    return std::vector<float>(samples, samples + recorded.size() / qsizetype(sizeof(float)));
}

// Root mean square over the samples from `from` up to but not including `to`. The end is held to
// the recording's length, and an empty range gives 0.0 instead of dividing by zero.
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// RMS of what the null sink's monitor carries over `ms`; -1 when nothing could record.
double monitor_rms(int ms) {
    const std::vector<float> samples = record_monitor(ms);
    if (samples.empty()) return -1.0;
    // The first 100 ms may still carry the level from before the change.
    return rms(samples, 4800, samples.size());
}

}  // namespace

TEST_F(MixerTest, TheMasterFaderMuteAndLiveAreHeardAtTheSinksMonitor) {
    if (!test_support::sound_server_reachable()) GTEST_SKIP() << "no sound server (run through ./test.sh)";
    MainWindow& w = open_over_real_players(folder.filePath("tone.wav"), 20.0,
                                           [](AppSettings& s) { s.mixer.live_fade_ms = 1000; });
    w.playlist_controller->play_index(0);
    QTest::qWait(2500);
    // The reference for the later ratios. The tone's level at the monitor depends on the players
    // and the sink, so the fader is judged by its ratio to this reading and not by an absolute
    // value.
    const double full = monitor_rms(700);
    ASSERT_GT(full, 0.01) << "the tone is not heard";

    w.mixer_sliders.at("master")->setValue(-300);  // half way: -30 dB by the bus law
    QTest::qWait(300);
    const double half = monitor_rms(700);
    // At -30 dB the amplitude is about 0.032 of the reference. The tolerance is 1 dB either way.
    EXPECT_NEAR(20 * std::log10(half / full), -30.0, 1.0);

    w.mixer_sliders.at("master")->setValue(0);
    QTest::mouseClick(w.mixer_mute_checks.at("master"), Qt::LeftButton);
    QTest::qWait(300);
    // An absolute limit, equal to -60 dB relative to full scale.
    EXPECT_LT(monitor_rms(500), 0.001);
    QTest::mouseClick(w.mixer_mute_checks.at("master"), Qt::LeftButton);
    QTest::qWait(300);

    // Live: the programme fades to silence in equal steps of gain over the 1 s fade and is paused.
    // Read in blocks of 50 ms, the level falls block by block, through half the amplitude (-6 dB),
    // to silence. The monitor hears the gain one output buffer late while the pause stops the
    // stream at once, so the fade's last part is cut: about 400 ms of it are heard, not 1 s.
    const std::vector<float> fade = record_monitor(1800, [&] {
        w._start_live();
        EXPECT_TRUE(w.live_fade_timer->isActive());
    });
    std::vector<double> blocks_db;
    // 2400 samples make one block of 50 ms, and an incomplete last block is left out. Levels are
    // relative to the full tone and held at -120 dB or above, since silence has no finite
    // logarithm.
    for (std::size_t at = 0; at + 2400 <= fade.size(); at += 2400)
        blocks_db.push_back(20 * std::log10(std::max(1e-6, rms(fade, at, at + 2400) / full)));
    // Gives the index of the first block below a level, or the number of blocks if none is. That
    // is why the silent index is checked against the size before it is used to index blocks.
    const auto first_below = [&](double db) {
        return std::find_if(blocks_db.begin(), blocks_db.end(), [db](double level) { return level < db; }) - blocks_db.begin();
    };
    const auto loud_end = first_below(-1.0), middle = first_below(-6.0), silent = first_below(-40.0);
    ASSERT_LT(silent, std::ptrdiff_t(blocks_db.size())) << "the programme never fell silent";
    // One late step of the 50 ms fade clock on a busy machine may take the level from above
    // -1 dB to below -6 dB within one block; the fade still spans the blocks checked below.
    EXPECT_LE(loud_end, middle);
    EXPECT_LT(middle, silent);
    // Five blocks are 250 ms and 24 are 1.2 s. Between the two indices the level may rise by no
    // more than 1 dB from one block to the next, which leaves room for measuring noise in an
    // otherwise falling fade.
    EXPECT_GE(silent - loud_end, 5) << "an abrupt cut, not a fade";
    EXPECT_LE(silent - loud_end, 24);
    for (std::size_t i = std::size_t(loud_end) + 1; i < std::size_t(silent); ++i) EXPECT_LE(blocks_db[i], blocks_db[i - 1] + 1.0);
    EXPECT_LT(monitor_rms(500), 0.001);
    EXPECT_EQ(w.playlist_controller->player->playback_state(), QMediaPlayer::PausedState);
}

// Every gain the strips give is what the sink's monitor carries, MUTE and SOLO silence a bus
// whatever came before, and the air follows the controls through fast drags, presses repeated
// during a fade and the Adhan, and streams the players make anew. The sink hands a new stream
// only a volume set while it had none, and the players skipped linear changes under 0.002: a
// muted bus sounded at full once its track started again, and a bus at -59.9 dB stayed silent.
TEST_F(MixerTest, EveryStripSettingIsWhatTheSinksMonitorCarries) {
    if (!test_support::sound_server_reachable()) GTEST_SKIP() << "no sound server (run through ./test.sh)";
    const QString tone = folder.filePath("tone.wav");
    MainWindow& w = open_over_real_players(tone, 120.0, [](AppSettings& s) {
        // The Adhan volume and the scheduled bus are put at unity, so that expected levels follow
        // from the controls each step moves and not from the factory -1.0 dB.
        s.audio.adhan_volume = 100;
        s.mixer.buses["scheduled"].gain_db = 0.0;
    });
    test_support::MonitorLevel monitor;
    w.playlist_controller->play_index(0);
    ASSERT_TRUE(monitor.wait_for([](double db) { return db > -20.0; }, 4, 8000)) << "the tone is not heard";
    // Every expected level below is this reading plus the step's decibels, so it must be taken
    // before any control is touched.
    const double full = monitor.last_db();

    const auto fader = [&](const char* bus, int value) { w.mixer_sliders.at(bus)->setValue(value); };
    // As a hand drags: every position on the way, with no time between them.
    const auto drag = [&](const char* bus, int to) {
        // Moves in steps of 5, each of them a separate value change that reaches the players, and
        // finishes with an exact set. From 0 to -299, for instance, the steps reach -295 and the
        // last set covers the remaining 4.
        QSlider* slider = w.mixer_sliders.at(bus);
        while (std::abs(slider->value() - to) > 5) slider->setValue(slider->value() + (to < slider->value() ? -5 : 5));
        slider->setValue(to);
    };
    const auto press = [&](const std::map<QString, QPushButton*>& keys, const char* bus, int times = 1) {
        // MUTE and SOLO toggle, so an odd number of clicks changes the state and an even number
        // brings it back. The steps below depend on that count.
        for (int i = 0; i < times; ++i) QTest::mouseClick(keys.at(bus), Qt::LeftButton);
    };
    const auto mute = [&](const char* bus, int times = 1) { press(w.mixer_mute_checks, bus, times); };
    const auto solo = [&](const char* bus, int times = 1) { press(w.mixer_solo_checks, bus, times); };
    // The track on the air starts again on a new stream.
    const auto restart_track = [&] {
        // Stopping first makes the player open a new stream. The step after it shows that the
        // strip's gain reaches a stream which did not exist when the control was moved.
        w.playlist_controller->stop();
        w.playlist_controller->play_index(0);
    };
    const auto fade_to = [&](double gain) { w._start_live_fade(gain); };
    const auto fade_done = [&] { return QTest::qWaitFor([&] { return !w.live_fade_timer->isActive(); }, 10000); };
    // A marker, not a level: it is assigned and compared but no arithmetic is done with it, so the
    // exact comparison further down holds.
    constexpr double SILENT = 1e9;
    struct Step {
        const char* what;
        std::function<void()> act;
        double heard_db;  // relative to the tone at unity, or SILENT
    };
    // The steps build on one another: faders, MUTE, SOLO and the fade gain stay as the previous
    // step left them, so a step cannot be moved or removed alone. Decibels add up: a fade to 0.25
    // is -12.04 dB, and master at -30 with daily at -29.9 gives -59.9. MUTE and SOLO override the
    // sum but do not change it, so the old level returns when they are released.
    const std::vector<Step> steps = {
        {"daily to -inf", [&] { fader("daily", -600); }, SILENT},
        {"daily to -59.0 dB", [&] { fader("daily", -590); }, -59.0},
        {"daily to 0 dB", [&] { fader("daily", 0); }, 0.0},
        {"daily MUTE", [&] { mute("daily"); }, SILENT},
        {"muted track starts again", restart_track, SILENT},
        {"daily MUTE off", [&] { mute("daily"); }, 0.0},
        {"daily dragged to -56 dB", [&] { drag("daily", -560); }, -56.0},
        {"daily MUTE at -56 dB", [&] { mute("daily"); }, SILENT},
        {"MUTE off, daily to -59.9 dB", [&] { mute("daily"); fader("daily", -599); }, -59.9},
        {"daily dragged to -inf and back to -59.9 dB", [&] { drag("daily", -600); drag("daily", -599); }, -59.9},
        {"daily dragged to 0 dB, SOLO scheduled", [&] { drag("daily", 0); solo("scheduled"); }, SILENT},
        {"soloed away, track starts again", restart_track, SILENT},
        {"SOLO scheduled off", [&] { solo("scheduled"); }, 0.0},
        {"live fade to half", [&] { fade_to(0.5); fade_done(); }, -6.02},
        {"MUTE pressed three times in a fade", [&] { fade_to(1.0); mute("daily", 3); }, SILENT},
        {"that fade ended", [&] { fade_done(); }, SILENT},
        {"MUTE off in a fade to a quarter", [&] { fade_to(0.25); mute("daily"); fade_done(); }, -12.04},
        {"SOLO scheduled pressed five times", [&] { solo("scheduled", 5); }, SILENT},
        {"SOLO daily too", [&] { solo("daily"); }, -12.04},
        {"both SOLOs off, master dragged to -30 dB", [&] { solo("daily"); solo("scheduled"); fade_to(1.0); fade_done(); drag("master", -300); }, -30.0},
        {"master MUTE pressed twice, daily to -29.9 dB", [&] { mute("master", 2); drag("daily", -299); }, -59.9},
        {"master MUTE", [&] { mute("master"); }, SILENT},
        {"master back to 0 dB under its MUTE, then MUTE off", [&] { drag("master", 0); mute("master"); drag("daily", 0); }, 0.0},
        // The Adhan takes the air; the playlist waits paused.
        {"the Adhan", [&] { w.adhan_coordinator->preview(tone); }, 0.0},
        {"adhan MUTE pressed five times", [&] { mute("adhan", 5); }, SILENT},
        {"adhan MUTE off, adhan to -59.5 dB", [&] { mute("adhan"); drag("adhan", -595); }, -59.5},
        {"SOLO daily in the Adhan", [&] { drag("adhan", 0); solo("daily"); }, SILENT},
        {"the Adhan starts again while soloed away", [&] { w.adhan_coordinator->stop_adhan(); w.playlist_controller->pause(); w.adhan_coordinator->preview(tone); }, SILENT},
        {"SOLO daily off", [&] { solo("daily"); }, 0.0},
    };
    for (const Step& step : steps) {
        step.act();
        if (step.heard_db == SILENT) {
            // Silence must lie below -90 dBFS. The reference was above -20 dBFS, so even a bus at
            // -59.9 dB stays above about -81 dBFS and cannot be mistaken for it.
            EXPECT_TRUE(monitor.wait_for([](double db) { return db < -90.0; }, 6, 5000))
                << step.what << ": " << monitor.last_db() << " dBFS";
        } else {
            // The wanted level is absolute, the reference plus the step's decibels, and has to be
            // met within 1 dB before the time limit. On failure the measured level is printed
            // relative to the reference, so it can be compared with the number in the table.
            const double wanted = full + step.heard_db;
            EXPECT_TRUE(monitor.wait_for([wanted](double db) { return std::abs(db - wanted) < 1.0; }, 4, 5000))
                << step.what << ": " << monitor.last_db() - full << " dB, not " << step.heard_db;
        }
    }
    w.adhan_coordinator->stop_adhan();
}
