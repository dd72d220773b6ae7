/*
 * Re-texts the window's drop-down lists in the current language while keeping what is selected. An
 * entry carries a fixed value as its data; a small function turns that value into a translation
 * key, t() turns the key into text, and relabel_combo writes the text back with the list's signals
 * blocked. The _translate_ methods differ mainly in that function: the value itself, a prefix plus
 * the value, or a strict map that throws on an unknown value.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"

#include <QComboBox>
#include <QSpinBox>

#include <map>

namespace raravu_rarive {

namespace {

using KeyMap = std::map<QString, QString>;

// A value outside a fixed map is a fault of the page that built the list, never shown with
// a made-up text: the relabelling of that list stops there.
QString strict_key(const KeyMap& keys, const QString& value) {
    const auto found = keys.find(value);
    // The blocker in relabel_combo is released as the exception unwinds, and the entries before
    // the faulty one keep their new text.
    if (found == keys.end()) throw LookupError(value);
    return found->second;
}

}  // namespace

void relabel_combo(QComboBox* combo, const std::function<QString(const QString&)>& text_of) {
    // The choice is read before anything else happens to the list; a relabelling is no choice
    // of the operator's, so no handler of the list may run.
    const QVariant current = combo->currentData();
    const QSignalBlocker blocker(combo);
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, text_of(combo->itemData(i).toString()));
    // findData gives -1 when nothing was chosen, and the maximum turns that into the first entry.
    combo->setCurrentIndex(std::max(0, combo->findData(current)));
}

void MainWindow::_relabel_by_key(QComboBox* combo, const std::function<QString(const QString&)>& key_of) {
    // key_of may be held by reference because relabel_combo is done with it by the time it
    // returns.
    relabel_combo(combo, [this, &key_of](const QString& value) { return t(key_of(value)); });
}

void MainWindow::_translate_prayer_combo(QComboBox* combo) {
    _relabel_by_key(combo, [](const QString& prayer) { return prayer; });
}

void MainWindow::_translate_anchor_combo() {
    _relabel_by_key(start_anchor_combo, [](const QString& anchor) { return anchor; });
}

void MainWindow::_translate_resume_modes() {
    const KeyMap keys{{enum_text(ResumeMode::SAME_POSITION), QStringLiteral("same_position")},
                      {enum_text(ResumeMode::NEXT_TRACK), QStringLiteral("next_track")},
                      {enum_text(ResumeMode::STAY_PAUSED), QStringLiteral("stay_paused")}};
    _relabel_by_key(resume_mode_combo, [&keys](const QString& mode) { return strict_key(keys, mode); });
}

void MainWindow::_translate_fixed_sources() {
    const KeyMap keys{{QStringLiteral("file"), QStringLiteral("single_file")},
                      {QStringLiteral("sequence"), QStringLiteral("folder_sequence")},
                      {QStringLiteral("random"), QStringLiteral("folder_random")}};
    _relabel_by_key(fixed_source_combo, [&keys](const QString& source) { return strict_key(keys, source); });
}

void MainWindow::_translate_schedule_modes() {
    _relabel_by_key(fixed_schedule_mode_combo, [](const QString& mode) { return mode; });
    _translate_prayer_combo(fixed_prayer_combo);
    // The relabelling above is silent, so this handler has to be called by hand to run here.
    _fixed_schedule_mode_changed();
}

void MainWindow::_translate_repeat_modes() {
    const KeyMap keys{{QStringLiteral("all"), QStringLiteral("repeat_all")},
                      {QStringLiteral("one"), QStringLiteral("repeat_one")},
                      {QStringLiteral("off"), QStringLiteral("repeat_off")}};
    _relabel_by_key(repeat_combo.get(), [&keys](const QString& mode) { return strict_key(keys, mode); });
}

void MainWindow::_translate_daily_rotation_controls() {
    _relabel_by_key(daily_refresh_mode_combo, [](const QString& mode) { return mode; });
    _translate_prayer_combo(daily_refresh_prayer_combo);
}

void MainWindow::_translate_night_schedule_mode() {
    _relabel_by_key(night_schedule_mode_combo, [](const QString& mode) { return mode; });
    // Replaces the suffix set when the spin box was built; the space keeps the number and the unit
    // apart.
    night_offset_spin->setSuffix(QLatin1Char(' ') + t(QStringLiteral("minutes_short")));
}

void MainWindow::_translate_theme_combo() {
    // A value "dark", for one, would be looked up as "theme_dark".
    _relabel_by_key(theme_combo, [](const QString& theme) { return QStringLiteral("theme_") + theme; });
}

void MainWindow::_translate_method_combos() {
    // Each rule maps to itself, so the map serves as the list of accepted rules: a fifth one
    // throws instead of reaching t().
    const KeyMap high_keys{{QStringLiteral("middle"), QStringLiteral("middle")},
                           {QStringLiteral("one_seventh"), QStringLiteral("one_seventh")},
                           {QStringLiteral("angle_based"), QStringLiteral("angle_based")},
                           {QStringLiteral("none"), QStringLiteral("none")}};
    _relabel_by_key(method_combo, [](const QString& method) { return QStringLiteral("method_") + method; });
    _relabel_by_key(madhab_combo, [](const QString& madhab) { return madhab; });
    // A throw here leaves daylight_saving_combo with its old texts, as it comes after.
    _relabel_by_key(high_lat_combo, [&high_keys](const QString& rule) { return strict_key(high_keys, rule); });
    _relabel_by_key(daylight_saving_combo, [](const QString& mode) { return QStringLiteral("daylight_saving_") + mode; });
}

}  // namespace raravu_rarive
