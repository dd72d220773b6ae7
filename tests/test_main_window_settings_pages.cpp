#include "raravu_rarive/window/main_window.h"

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
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        return QString("%1..%2/%3").arg(spin->minimum()).arg(spin->maximum()).arg(spin->decimals());
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        return QString("%1..%2").arg(slider->minimum()).arg(slider->maximum());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList data;
        for (int i = 0; i < combo->count(); ++i) data.append(combo->itemData(i).toString());
        return data.join(',');
    }
    return {};
}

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

TEST_F(SettingsPagesTest, EveryMemberHasItsKindNameRangeAndLoadedValue) {
    MainWindow& w = open();
    struct Member {
        const char* name;
        QWidget* widget;
        const char* kind;
        const char* object_name;
        QString range;
        QString value;
    };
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
        ASSERT_NE(m.widget, nullptr) << m.name;
        EXPECT_EQ(m.widget->metaObject()->className(), QString(m.kind)) << m.name;
        EXPECT_EQ(m.widget->objectName(), m.object_name) << m.name;
        EXPECT_EQ(range_of(m.widget), m.range) << m.name;
        EXPECT_EQ(value_of(m.widget), m.value) << m.name;
    }
    EXPECT_EQ(w.difference_result->text(), "—");
    EXPECT_EQ(w.hourly_chime_volume_value->text(), "45%");

    // The per-prayer maps: the five obligatory prayers in order, one card's widgets per key.
    ASSERT_EQ(w.adhan_combos.size(), 5u);
    QStringList keys;
    for (const auto& [key, combo] : w.adhan_combos) keys.append(key);
    EXPECT_EQ(keys.join(','), prayers);
    for (const QString& key : keys) {
        EXPECT_EQ(w.adhan_combos[key]->property("prayer_key").toString(), key);
        EXPECT_EQ(w.adhan_prayer_titles[key]->objectName(), "PrayerFolderTitle");
        EXPECT_EQ(w.adhan_prayer_titles[key]->parentWidget(), w.adhan_folder_lists[key]->parentWidget()) << qPrintable(key);
        EXPECT_EQ(range_of(w.adhan_before_mode_combos[key]), before_modes);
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
    EXPECT_EQ(w.timezone_input->count(), QTimeZone::availableTimeZoneIds().size());
    EXPECT_EQ(w.timezone_input->currentIndex(), 0);
    EXPECT_EQ(w.city_form_labels.size(), 8);

    // The pages sit at their places of the stack, named by their navigation keys.
    const QStringList names{"adhan", "calculator", "cities", "commands"};
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(w.stack->widget(6 + i)->objectName(), names[i]);
    EXPECT_EQ(w.stack->widget(8)->metaObject()->className(), QString("QWidget"));  // not scrolled
}

TEST_F(SettingsPagesTest, CaptionsFollowTheLanguageWhileChoicesAndCommandItemsStay) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    w.to_combo->setCurrentIndex(3);
    w.power_action_combo->setCurrentIndex(3);
    EXPECT_EQ(w.city_form_labels[0]->text(), "City (AR)");
    EXPECT_EQ(w.city_form_labels[7]->text(), "Elevation (m)");
    EXPECT_EQ(w.to_combo->itemText(0), "Fajr");
    EXPECT_EQ(w.media_commands_title->text(), "External media controls");
    EXPECT_EQ(w.power_action_combo->itemText(3), "Wake computer");

    w.settings.language = "ar";
    w.apply_language();
    EXPECT_EQ(w.to_combo->currentData().toString(), "maghrib");
    EXPECT_EQ(w.power_action_combo->currentData().toString(), "wake");
    EXPECT_EQ(w.power_action_combo->itemText(3), "إيقاظ الحاسوب");
    EXPECT_NE(w.media_commands_title->text(), "External media controls");
    EXPECT_EQ(w.after_action_combo->itemText(1), "Play/Pause external player");
    EXPECT_TRUE(w.adhan_safety_gap_spins["fajr"]->text().endsWith(" sec"));
}

TEST_F(SettingsPagesTest, UnknownStoredKindsShowTheFirstItemAndWriteNothingBack) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.automation["before"] = Json{{"action", "format_disk"}, {"delay_seconds", 5}, {"command", "x"}};
        s.automation["after"] = Json{{"action", 17}};
        s.power_automation.fixed_time = "25:99";
        s.audio.adhan_before["asr"].mode = "telepathy";
    });
    const QByteArray stored = [&] {
        QFile file(settings_path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_EQ(w.before_action_combo->currentData().toString(), "none");
    EXPECT_EQ(w.before_command_input->text(), "x");
    EXPECT_EQ(w.after_action_combo->currentData().toString(), "none");
    EXPECT_EQ(w.adhan_before_mode_combos["asr"]->currentData().toString(), "none");
    w.apply_language();
    QFile file(settings_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    EXPECT_EQ(w.settings.automation["before"]["action"], "format_disk");
}
