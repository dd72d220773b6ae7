/*
 * Opens a main window on a settings file and checks what the controls of its settings pages hold
 * once the stored values are loaded. Two small readers turn a control into text, one for its range
 * and one for its value, so that tables of expected strings can cover widgets of many types in one
 * loop. Two of the tests are built on such tables; the other two check a language switch and
 * unknown stored words. Where a test compares the settings file, it reads the bytes once the
 * window is open and again after the captions are applied anew, so a display step that saved
 * something different would show up.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/window_fixtures.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

using SettingsPagesTest = test_support::WindowTest;

// What a test reads of a control: its range ("" when it has none) and its shown value.
QString range_of(QWidget* widget) {
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) return QString("%1..%2").arg(spin->minimum()).arg(spin->maximum());
    // The number of decimals follows a slash, because it limits what can be typed just as the
    // bounds do: a latitude box from -90 to 90 with five decimals reads "-90..90/5".
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        return QString("%1..%2/%3").arg(spin->minimum()).arg(spin->maximum()).arg(spin->decimals());
    }
    // Casting to the base class also catches the window's own StudioVolumeSlider, which would
    // otherwise fall through and read as having no range.
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        return QString("%1..%2").arg(slider->minimum()).arg(slider->maximum());
    }
    // A combo's range is the data of its items in order, not their captions, so the expected
    // strings hold in each language and also fix the item order. Number data turns into text here:
    // the months read "1,2,3" and so on.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList data;
        for (int i = 0; i < combo->count(); ++i) data.append(combo->itemData(i).toString());
        return data.join(',');
    }
    // A null QString compares equal to "", so labels, buttons, check boxes and text inputs match
    // the empty range in the tables.
    return {};
}

// Whole-number spin boxes give their text, suffix included, so a stored -2 reads as "-2 " plus the
// unit. Decimal boxes give the bare number, so 17.0 reads "17" whatever their decimals. Combos
// give the data of the current item, not its caption. Labels and buttons match no branch and give
// "", so an empty value in a table row says nothing about their text; captions need checks of
// their own.
QString value_of(QWidget* widget) {
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) return spin->text();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) return QString::number(spin->value());
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) return QString::number(slider->value());
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentData().toString();
    if (auto* check = qobject_cast<QCheckBox*>(widget)) return check->isChecked() ? "on" : "off";
    if (auto* edit = qobject_cast<QTimeEdit*>(widget)) return edit->text();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return text->toPlainText();
    return {};
}

}  // namespace

// Runs on the settings open() starts with, so the value column states the defaults. The table
// handles the single widgets; the per-prayer maps, the time-zone box and the page order do not fit
// its columns and are checked after it.
TEST_F(SettingsPagesTest, EveryMemberHasItsKindNameRangeAndLoadedValue) {
    MainWindow& w = open();
    // One table row. The name serves just the failure message, while kind is the exact class name
    // from the meta-object, with its namespace for the window's own widgets.
    struct Member {
        const char* name;
        QWidget* widget;
        const char* kind;
        const char* object_name;
        QString range;
        QString value;
    };
    // Kept apart from the table because the per-prayer loop further down compares five combos with
    // it.
    const QString before_modes = "none,builtin,file,folder_random,folder_sequence";
    const QString prayers = "fajr,dhuhr,asr,maghrib,isha";
    const Member members[]{
        {"adhan_folders_title", w.adhan_folders_title, "QLabel", "SectionTitle", "", ""},
        {"adhan_folders_note", w.adhan_folders_note, "QLabel", "Note", "", ""},
        {"adhan_preview_note", w.adhan_preview_note, "QLabel", "CardCaption", "", ""},
        {"stop_adhan_button", w.stop_adhan_button, "QPushButton", "Danger", "", ""},
        {"resume_mode_combo", w.resume_mode_combo, "QComboBox", "", "same_position,next_track,stay_paused", "next_track"},
        {"adhan_volume_slider", w.adhan_volume_slider, "raravu_rarive::StudioVolumeSlider", "", "0..100", "90"},
        {"from_combo", w.from_combo, "QComboBox", "", prayers, "fajr"},
        {"to_combo", w.to_combo, "QComboBox", "", prayers, "dhuhr"},
        {"difference_label", w.difference_label, "QLabel", "CardCaption", "", ""},
        {"difference_result", w.difference_result, "QLabel", "Result", "", ""},
        {"manual_times_title", w.manual_times_title, "QLabel", "SectionTitle", "", ""},
        {"manual_times_note", w.manual_times_note, "QLabel", "Note", "", ""},
        {"manual_city_input", w.manual_city_input, "QLineEdit", "", "", ""},
        {"manual_times_input", w.manual_times_input, "QPlainTextEdit", "", "", ""},
        {"clear_manual_times_button", w.clear_manual_times_button, "QPushButton", "Secondary", "", ""},
        {"manual_times_status", w.manual_times_status, "QLabel", "CardCaption", "", ""},
        {"cities_title", w.cities_title, "QLabel", "SectionTitle", "", ""},
        {"city_count_label", w.city_count_label, "QLabel", "CardCaption", "", ""},
        {"latitude_input", w.latitude_input, "QDoubleSpinBox", "", "-90..90/5", "0"},
        {"longitude_input", w.longitude_input, "QDoubleSpinBox", "", "-180..180/5", "0"},
        {"elevation_input", w.elevation_input, "QDoubleSpinBox", "", "0..9000/2", "0"},
        {"media_commands_note", w.media_commands_note, "QLabel", "CardCaption", "", ""},
        {"before_action_combo", w.before_action_combo, "QComboBox", "", "none,media_play_pause,media_stop,media_mute,custom", "none"},
        {"after_action_combo", w.after_action_combo, "QComboBox", "",
         "none,media_play_pause,media_stop,media_mute,custom,shutdown,restart,hibernate", "none"},
        {"after_delay_spin", w.after_delay_spin, "QSpinBox", "", "0..3600", "0"},
        {"power_warning", w.power_warning, "QLabel", "Note", "", ""},
        {"power_action_combo", w.power_action_combo, "QComboBox", "", "shutdown,sleep,hibernate,wake", "sleep"},
        {"power_schedule_mode_combo", w.power_schedule_mode_combo, "QComboBox", "", "clock,countdown", "clock"},
        {"power_fixed_time_edit", w.power_fixed_time_edit, "QTimeEdit", "", "", "23:00"},
        {"power_countdown_hours_spin", w.power_countdown_hours_spin, "QSpinBox", "", "0..168", "1"},
        {"power_countdown_minutes_spin", w.power_countdown_minutes_spin, "QSpinBox", "", "0..59", "0"},
        {"power_cancel_button", w.power_cancel_button, "QPushButton", "Secondary", "", ""},
        {"power_status_label", w.power_status_label, "QLabel", "PowerStatus", "", ""},
        {"hourly_chime_enabled_check", w.hourly_chime_enabled_check, "QCheckBox", "", "", "off"},
        {"hourly_chime_volume_slider", w.hourly_chime_volume_slider, "raravu_rarive::StudioVolumeSlider", "", "0..100", "45"},
    };
    for (const Member& m : members) {
        // A null widget ends the test here, before the lines below dereference it. The checks that
        // follow are EXPECTs, so one run reports each row that differs.
        ASSERT_NE(m.widget, nullptr) << m.name;
        // The QString makes this a comparison of text; two plain char pointers would be compared
        // by address. The match is exact, so a subclass of the expected widget fails.
        EXPECT_EQ(m.widget->metaObject()->className(), QString(m.kind)) << m.name;
        EXPECT_EQ(m.widget->objectName(), m.object_name) << m.name;
        EXPECT_EQ(range_of(m.widget), m.range) << m.name;
        EXPECT_EQ(value_of(m.widget), m.value) << m.name;
    }
    EXPECT_NE(w.difference_result->text(), "—");  // the day is known once the scheduler runs
    // The caption beside the slider has to agree with the slider's own value of 45 in the table
    // above.
    EXPECT_EQ(w.hourly_chime_volume_value->text(), "45%");

    // The per-prayer maps: the five obligatory prayers in order, one card's widgets per key.
    ASSERT_EQ(w.adhan_combos.size(), 5u);
    // The joined keys check the map's iteration order as well as its content: sorted by letter,
    // the list would start with asr instead of fajr.
    QStringList keys;
    for (const auto& [key, combo] : w.adhan_combos) keys.append(key);
    EXPECT_EQ(keys.join(','), prayers);
    for (const QString& key : keys) {
        EXPECT_EQ(w.adhan_combos[key]->property("prayer_key").toString(), key);
        EXPECT_EQ(w.adhan_prayer_titles[key]->objectName(), "PrayerFolderTitle");
        // Title and folder list must share one parent widget, which shows that both were put on
        // the same prayer's card.
        EXPECT_EQ(w.adhan_prayer_titles[key]->parentWidget(), w.adhan_folder_lists[key]->parentWidget()) << qPrintable(key);
        EXPECT_EQ(range_of(w.adhan_before_mode_combos[key]), before_modes);
        // The modes after the adhan lack "builtin", which the list for the modes before it offers.
        EXPECT_EQ(range_of(w.adhan_after_mode_combos[key]), "none,file,folder_random,folder_sequence");
        EXPECT_EQ(range_of(w.adhan_safety_gap_spins[key]), "5..15");
        EXPECT_TRUE(w.adhan_safety_gap_spins[key]->text().endsWith(" sec"));
        EXPECT_TRUE(w.adhan_folder_inputs[key]->isReadOnly());
        EXPECT_TRUE(w.adhan_before_source_inputs[key]->isReadOnly());
        EXPECT_EQ(w.adhan_folder_lists[key]->minimumHeight(), 125);
        EXPECT_EQ(w.adhan_folder_lists[key]->maximumHeight(), 180);
        EXPECT_EQ(w.clear_adhan_folder_buttons[key]->objectName(), "Secondary");
    }

    // The time-zone box lists every zone, sorted, and takes typed text.
    EXPECT_TRUE(w.timezone_input->isEditable());
    // Compared with Qt's own list rather than a fixed number, since the zones known depend on the
    // machine.
    EXPECT_EQ(w.timezone_input->count(), QTimeZone::availableTimeZoneIds().size());
    EXPECT_EQ(w.timezone_input->currentIndex(), 0);
    EXPECT_EQ(w.city_form_labels.size(), 8);

    // The pages sit at their places of the stack, named by their navigation keys.
    const QStringList names{"adhan", "calculator", "cities", "commands"};
    // With i from 0 to 3 this covers stack places 6 to 9: adhan, calculator, cities, commands. A
    // page inserted before them shifts the places and fails here.
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(w.stack->widget(6 + i)->objectName(), names[i]);
    // Place 8 is the cities page. A page wrapped for scrolling would report its scroll area's
    // class instead of a plain QWidget.
    EXPECT_EQ(w.stack->widget(8)->metaObject()->className(), QString("QWidget"));  // not scrolled
}

// Starts in English and switches to Arabic while the window is open. Captions must change, the
// selected items must survive, and a few texts are expected to stay English.
TEST_F(SettingsPagesTest, CaptionsFollowTheLanguageWhileChoicesAndCommandItemsStay) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    // Index 3 is maghrib here and wake in the next box. Neither is the first item nor the default,
    // so a relabelling that dropped the choice and fell back to one of those would be noticed
    // below.
    w.to_combo->setCurrentIndex(3);
    w.power_action_combo->setCurrentIndex(3);
    EXPECT_EQ(w.city_form_labels[0]->text(), "City (AR)");
    EXPECT_EQ(w.city_form_labels[7]->text(), "Elevation (m)");
    EXPECT_EQ(w.to_combo->itemText(0), "Fajr");
    EXPECT_EQ(w.media_commands_title->text(), "External media controls");
    EXPECT_EQ(w.power_action_combo->itemText(3), "Wake computer");

    // The language is changed in the settings object first, as apply_language() takes no argument
    // and is expected to pick it up from there.
    w.settings.language = "ar";
    w.apply_language();
    // Choices are compared by data, which does not depend on the language; the caption is checked
    // separately for the wake item.
    EXPECT_EQ(w.to_combo->currentData().toString(), "maghrib");
    EXPECT_EQ(w.power_action_combo->currentData().toString(), "wake");
    EXPECT_EQ(w.power_action_combo->itemText(3), "إيقاظ الحاسوب");
    EXPECT_NE(w.media_commands_title->text(), "External media controls");
    // The heading of this group has just been shown to change, yet its command items keep their
    // English text, and so does the " sec" suffix below. Translating either one means changing
    // these expectations.
    EXPECT_EQ(w.after_action_combo->itemText(1), "Play/Pause external player");
    EXPECT_TRUE(w.adhan_safety_gap_spins["fajr"]->text().endsWith(" sec"));
}

// Loads words the combos have no item for and expects the first item to be shown, while both the
// file and the settings in memory keep the unknown words.
TEST_F(SettingsPagesTest, UnknownStoredKindsShowTheFirstItemAndWriteNothingBack) {
    // Covers several kinds of unusable value: an action that is not in the list, an action that is
    // a number instead of text, a time past the end of the day, and a mode nobody offers.
    MainWindow& w = open_with([](AppSettings& s) {
        s.automation["before"] = Json{{"action", "format_disk"}, {"delay_seconds", 5}, {"command", "x"}};
        s.automation["after"] = Json{{"action", 17}};
        s.power_automation.fixed_time = "25:99";
        s.audio.adhan_before["asr"].mode = "telepathy";
    });
    // Read after the window has opened, so the comparison at the end covers what happens from here
    // on, chiefly apply_language(). The file object lives inside the lambda and is closed before
    // the file is opened again.
    const QByteArray stored = [&] {
        QFile file(settings_path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_EQ(w.before_action_combo->currentData().toString(), "none");
    // The unknown action does not discard its neighbours: the command stored in the same entry
    // still reaches its input.
    EXPECT_EQ(w.before_command_input->text(), "x");
    EXPECT_EQ(w.after_action_combo->currentData().toString(), "none");
    EXPECT_EQ(w.adhan_before_mode_combos["asr"]->currentData().toString(), "none");
    // Applying the captions again touches the combos. If that set off a save of what they show,
    // "format_disk" would be replaced by "none" in the file.
    w.apply_language();
    QFile file(settings_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Bytes are compared, not parsed values, so even a save that only reordered or reformatted the
    // content would fail.
    EXPECT_EQ(file.readAll(), stored);
    EXPECT_EQ(w.settings.automation["before"]["action"], "format_disk");
}

// Stores values that mostly differ from the defaults, so that a control which was never loaded
// stands out, then checks that a language switch keeps the choices and the file as they were.
TEST_F(SettingsPagesTest, SettingsPageMembersShowTheStoredValuesAndWriteNothingBack) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.calculation.method = CalculationMethod::UMM_AL_QURA;
        s.calculation.madhab = Madhab::HANAFI;
        s.calculation.custom_fajr_angle = 17.5;
        // -120 is the lowest value the spin boxes accept, so it must arrive unclamped. Prayers
        // left out of the map, such as dhuhr, have to show 0.
        s.calculation.adjustments = {{"fajr", 3}, {"isha", -120}};
        s.start_with_windows = true;
        s.theme = "violet";
        s.console_visibility_mode = "hidden_elsewhere";
        s.audio.volume_mode = "automatic";
        s.audio.automatic_volume_target = 60;
        s.audio_fault_action = "skip_only";
        s.audio_compensation_enabled = false;
        // Manual mode is stored together with a day adjustment of -2. The adjustment box is hidden
        // in this mode but must still hold its value.
        s.hijri_display.mode = "manual";
        s.hijri_display.manual_year = 1446;
        s.hijri_display.manual_month = 2;
        s.hijri_display.manual_day = 29;
        s.hijri_display.adjustment_days = -2;
    });
    const QByteArray stored = [&] {
        QFile file(settings_path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    struct Member {
        const char* name;
        QWidget* widget;
        const char* kind;
        const char* object_name;
        QString range;
        QString value;
    };
    // The rows for high latitudes, daylight saving and the Isha angle have no stored value set
    // above, so they state defaults. The language is not set either; the Arabic unit expected
    // after -2 relies on the default being Arabic.
    const Member members[]{
        {"method_combo", w.method_combo, "QComboBox", "",
         "mwl,isna,egypt,umm_al_qura,karachi,tehran,jafari,kuwait,qatar,singapore,custom", "umm_al_qura"},
        {"madhab_combo", w.madhab_combo, "QComboBox", "", "standard,hanafi", "hanafi"},
        {"high_lat_combo", w.high_lat_combo, "QComboBox", "", "middle,one_seventh,angle_based,none", "angle_based"},
        {"daylight_saving_combo", w.daylight_saving_combo, "QComboBox", "", "automatic,force_on,force_off", "automatic"},
        {"custom_fajr_input", w.custom_fajr_input, "QDoubleSpinBox", "", "5..30/1", "17.5"},
        {"custom_isha_input", w.custom_isha_input, "QDoubleSpinBox", "", "5..30/1", "17"},
        {"theme_combo", w.theme_combo, "QComboBox", "", "emerald,blue,burgundy,violet,graphite", "violet"},
        {"console_visibility_combo", w.console_visibility_combo, "QComboBox", "",
         "compact_elsewhere,full_everywhere,hidden_elsewhere", "hidden_elsewhere"},
        {"startup_check", w.startup_check, "QCheckBox", "", "", "on"},
        {"volume_management_title", w.volume_management_title, "QLabel", "SectionTitle", "", ""},
        {"volume_management_note", w.volume_management_note, "QLabel", "Note", "", ""},
        {"volume_mode_combo", w.volume_mode_combo, "QComboBox", "", "manual,automatic", "automatic"},
        {"automatic_volume_target_slider", w.automatic_volume_target_slider, "raravu_rarive::StudioVolumeSlider", "",
         "20..100", "60"},
        {"audio_recovery_title", w.audio_recovery_title, "QLabel", "SectionTitle", "", ""},
        {"audio_recovery_note", w.audio_recovery_note, "QLabel", "Note", "", ""},
        {"audio_fault_action_combo", w.audio_fault_action_combo, "QComboBox", "", "quarantine,skip_only,delete",
         "skip_only"},
        {"audio_compensation_check", w.audio_compensation_check, "QCheckBox", "", "", "off"},
        {"audio_quarantine_path", w.audio_quarantine_path, "QLabel", "Note", "", ""},
        {"hijri_settings_title", w.hijri_settings_title, "QLabel", "SectionTitle", "", ""},
        {"hijri_settings_note", w.hijri_settings_note, "QLabel", "Note", "", ""},
        {"hijri_mode_combo", w.hijri_mode_combo, "QComboBox", "", "automatic,adjustment,manual", "manual"},
        {"hijri_adjustment_spin", w.hijri_adjustment_spin, "QSpinBox", "", "-30..30", "-2 " + raravu_rarive::tr("ar", "days_short")},
        // Month 2 has 29 days: the loader narrows the built range.
        {"hijri_manual_day_spin", w.hijri_manual_day_spin, "QSpinBox", "", "1..29", "29"},
        {"hijri_manual_month_combo", w.hijri_manual_month_combo, "QComboBox", "", "1,2,3,4,5,6,7,8,9,10,11,12", "2"},
        {"hijri_manual_year_spin", w.hijri_manual_year_spin, "QSpinBox", "", "1300..1700", "1446"},
        {"hijri_preview_label", w.hijri_preview_label, "QLabel", "ResultCompact", "", ""},
        {"reset_hijri_button", w.reset_hijri_button, "QPushButton", "Secondary", "", ""},
        {"adjustments_title", w.adjustments_title, "QLabel", "SectionTitle", "", ""},
        {"save_settings_button", w.save_settings_button, "QPushButton", "", "", ""},
        {"factory_reset_title", w.factory_reset_title, "QLabel", "SectionTitle", "", ""},
        {"factory_reset_note", w.factory_reset_note, "QLabel", "Note", "", ""},
        {"factory_reset_button", w.factory_reset_button, "QPushButton", "Danger", "", ""},
    };
    for (const Member& m : members) {
        ASSERT_NE(m.widget, nullptr) << m.name;
        EXPECT_EQ(m.widget->metaObject()->className(), QString(m.kind)) << m.name;
        EXPECT_EQ(m.widget->objectName(), m.object_name) << m.name;
        EXPECT_EQ(range_of(m.widget), m.range) << m.name;
        EXPECT_EQ(value_of(m.widget), m.value) << m.name;
    }
    EXPECT_EQ(w.automatic_volume_target_value->text(), "60%");
    EXPECT_EQ(w.factory_reset_button->minimumHeight(), 48);
    // An exact match: the path can be selected with the mouse, and no further interaction flag,
    // such as one for links, may be set.
    EXPECT_EQ(w.audio_quarantine_path->textInteractionFlags(), Qt::TextSelectableByMouse);
    // The ending alone is compared, which leaves the location of the folder open.
    EXPECT_TRUE(w.audio_quarantine_path->text().endsWith("quarantine-audio"));
    // range_of() turns item data into text and could not tell the number 2 from the string "2", so
    // the type is checked here.
    EXPECT_EQ(w.hijri_manual_month_combo->itemData(1).typeId(), QMetaType::Int);

    // Six adjustment rows, sunrise among them; the captions start after the card's heading.
    QStringList keys;
    // The suffix is expected to read " min" although the window is in Arabic at this point, unlike
    // the Hijri adjustment box, whose unit is translated.
    for (const auto& [key, spin] : w.adjustment_spins) {
        keys.append(key);
        EXPECT_EQ(range_of(spin), "-120..120") << qPrintable(key);
        EXPECT_TRUE(spin->text().endsWith(" min")) << qPrintable(key);
    }
    // Sunrise comes second, between fajr and dhuhr. The adhan maps leave it out and have five
    // keys.
    EXPECT_EQ(keys.join(','), "fajr,sunrise,dhuhr,asr,maghrib,isha");
    EXPECT_EQ(w.adjustment_spins["fajr"]->value(), 3);
    EXPECT_EQ(w.adjustment_spins["isha"]->value(), -120);
    EXPECT_EQ(w.adjustment_spins["dhuhr"]->value(), 0);
    // Asserted rather than expected, because front() on an empty list is undefined.
    ASSERT_EQ(w.adjustment_labels.size(), 6);
    EXPECT_EQ(w.adjustment_labels.front()->property("prayer_key").toString(), "fajr");
    EXPECT_EQ(w.adjustment_labels.front()->text(), raravu_rarive::tr("ar", "fajr"));

    // Only the controls of the stored mode show; automatic volume locks the players' sliders.
    EXPECT_FALSE(w.hijri_manual_day_spin->isHidden());
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false for a
    // shown control on a page that is not the current one of the stack.
    EXPECT_TRUE(w.hijri_adjustment_spin->isHidden());
    EXPECT_TRUE(w.automatic_volume_target_slider->isEnabled());
    EXPECT_FALSE(w.adhan_volume_slider->isEnabled());
    EXPECT_EQ(w.stack->widget(12)->objectName(), "settings");

    w.settings.language = "en";
    // Now the other direction, from Arabic to English: captions, month names and the Hijri suffix
    // change, while the theme keeps its stored choice.
    w.apply_language();
    EXPECT_EQ(w.startup_check->text(), "Start with Windows");
    // Item 1 is the second month, whose data is 2; positions count from 0 and month numbers from
    // 1.
    EXPECT_EQ(w.hijri_manual_month_combo->itemText(1), "Safar");
    EXPECT_EQ(w.hijri_adjustment_spin->suffix(), " day(s)");
    EXPECT_EQ(w.theme_combo->currentData().toString(), "violet");
    QFile file(settings_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
}
