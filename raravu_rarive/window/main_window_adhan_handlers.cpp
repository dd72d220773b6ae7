/*
 * Lets the user decide, prayer by prayer, what plays at the adhan and what plays just before and
 * after it. Control starts at the signal connections at the end: a handler reads its widget,
 * writes the choice into `settings.audio` and finishes with `_autosave`. The refresh methods go
 * the other way, rebuilding widgets from `settings.audio`, so a handler must store its change
 * before it calls them. Where filling a widget would set off its own handler, the refresh blocks
 * signals or the handler ignores an unchanged value. Previewing, stopping and volume bypass the
 * settings here and go straight to `adhan_coordinator`.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/window/audio_row_delegate.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <set>

namespace raravu_rarive {

namespace {

// These markers are stored in `settings.audio.assignments` in the same place as a real file path,
// so code that reads an assignment has to test for them before treating it as a path.
const QString SILENT_SOURCE = QStringLiteral("__SILENT__");
const QString BUILTIN_SOURCE = QStringLiteral("__BUILTIN__");
const QString FOLDER = QStringLiteral("__FOLDER__");

// Links and relative parts resolved; a path that does not resolve keeps its absolute form.
QString chosen_native_path(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QString file_name(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

// ---- Adhan folders, assignment and resume mode ----------------------------------------------

void MainWindow::_choose_adhan_folder(const QString& prayer) {
    // The dialog opens at the folder already stored for this prayer. A cancelled dialog gives an
    // empty string, and nothing is changed or saved.
    const QString folder =
        dialogs->existing_directory(this, t(QStringLiteral("choose_folder")), settings.audio.adhan_folders.value(prayer));
    if (folder.isEmpty()) return;
    // Whatever played before, the prayer now plays from its folder, even one without audio.
    settings.audio.adhan_folders[prayer] = chosen_native_path(folder);
    settings.audio.assignments[prayer] = FOLDER;
    // The settings are complete before these calls because all three redraw from them: the path
    // field, the list of files, then the combo, which now has to select the folder entry.
    _refresh_adhan_folder_controls();
    _refresh_adhan_folder_contents();
    _refresh_adhan_choices();
    _autosave();
}

// Forgets the folder by storing an empty path under the prayer, then redraws and saves in the same
// order as choosing one.
void MainWindow::_clear_adhan_folder(const QString& prayer) {
    settings.audio.adhan_folders[prayer] = QString();
    const auto assignment = settings.audio.assignments.find(prayer);
    // Only an assignment that depended on the folder falls back to the built-in adhan. Silence or
    // a specific file stays assigned, and `_refresh_adhan_choices` can still list that file by its
    // path if it exists.
    if (assignment != settings.audio.assignments.end() && assignment->second == FOLDER) assignment->second = BUILTIN_SOURCE;
    _refresh_adhan_folder_controls();
    _refresh_adhan_folder_contents();
    _refresh_adhan_choices();
    _autosave();
}

void MainWindow::_adhan_assignment_changed(const QString& prayer) {
    const QString choice = adhan_combos[prayer]->currentData().toString();
    // A combo without a current item yields empty data, which must not replace the stored
    // assignment.
    if (choice.isEmpty()) return;
    settings.audio.assignments[prayer] = choice;
    _autosave();
}

void MainWindow::_refresh_adhan_folder_controls() {
    for (const auto& [prayer, input] : adhan_folder_inputs) input->setText(settings.audio.adhan_folders.value(prayer));
}

void MainWindow::_resume_mode_changed() {
    const QString mode = resume_mode_combo->currentData().toString();
    // The full refresh selects the stored mode with this handler connected: showing it is no
    // change and no reason to write the document.
    if (mode.isEmpty() || mode == enum_text(settings.audio.resume_mode)) return;
    // The item data is the text form of the enum, the same form `enum_text` gives in the
    // comparison above, so the two conversions have to stay in step.
    settings.audio.resume_mode = enum_from_text<ResumeMode>(mode);
    _autosave();
}

// ---- Adhan choices and folder contents ------------------------------------------------------

void MainWindow::_refresh_adhan_choices() {
    for (const auto& [prayer, combo] : adhan_combos) {
        // A prayer with no stored assignment counts as using the built-in adhan.
        const QString current = settings.audio.assignments.value(prayer, BUILTIN_SOURCE);
        // Without the blocker, refilling would overwrite the user's choice: the first `addItem` on
        // an empty combo makes that item current, and `_adhan_assignment_changed` would store
        // `__SILENT__` and save it.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(t(QStringLiteral("silent")), SILENT_SOURCE);
        // The built-in entry is offered only when this prayer has a built-in file; Fajr carries
        // its own caption.
        if (!builtin_adhan_file(prayer).isEmpty()) {
            const char* key = prayer == QStringLiteral("fajr") ? "builtin_fajr_adhan" : "builtin_standard_adhan";
            combo->addItem(t(QString::fromLatin1(key)), BUILTIN_SOURCE);
        }
        combo->addItem(t(QStringLiteral("random_from_prayer_folder")), FOLDER);
        const QString specific = QStringLiteral("♫ ") + t(QStringLiteral("specific_adhan")) + QStringLiteral(": ");
        for (const QString& path : designated_adhan_files(settings.audio, prayer)) {
            combo->addItem(specific + file_name(path), path);
        }
        // A file chosen in an earlier version, outside the folder now, stays selectable.
        const bool marker = current == BUILTIN_SOURCE || current == SILENT_SOURCE || current == FOLDER;
        if (!marker && combo->findData(current) < 0 && is_regular_file(current)) {
            combo->addItem(QStringLiteral("♫ ") + t(QStringLiteral("legacy_specific_adhan")) + QStringLiteral(": ") +
                               file_name(current),
                           current);
        }
        // `findData` gives -1 for an assignment that has no entry, such as a specific file that
        // has been deleted. `max(0, -1)` then selects row 0, the silent entry, while the stored
        // assignment stays as it was because signals are blocked.
        combo->setCurrentIndex(std::max(0, combo->findData(current)));
    }
}

void MainWindow::_refresh_adhan_folder_contents() {
    for (const auto& [prayer, list] : adhan_folder_lists) {
        list->clear();
        const QString builtin = builtin_adhan_file(prayer);
        std::vector<std::pair<QString, QString>> entries;
        // Holds case-folded paths so that one file gets one row. The built-in file goes in first,
        // so if the folder also contains it, the starred row is the one that stays.
        std::set<QString> seen;
        if (!builtin.isEmpty()) {
            const char* key = prayer == QStringLiteral("fajr") ? "builtin_fajr_adhan" : "builtin_standard_adhan";
            entries.emplace_back(builtin, QStringLiteral("★ ") + t(QString::fromLatin1(key)));
            seen.insert(case_fold(builtin));
        }
        for (const QString& path : designated_adhan_files(settings.audio, prayer)) {
            // `insert().second` is false for a path already seen: after `C:\a\Adhan.mp3`, a second
            // `C:\a\adhan.mp3` adds no row and the first spelling is shown.
            if (seen.insert(case_fold(path)).second) entries.emplace_back(path, file_name(path));
        }
        QListWidgetItem* playing = nullptr;
        for (const auto& [path, label] : entries) {
            const bool current = path == _active_adhan_path;
            QString text = label + QStringLiteral("   ⏱ ") + format_duration(audio_duration_ms(path));
            if (current) text += QStringLiteral("   ▶ ") + t(QStringLiteral("playing_now_marker"));
            auto* item = new QListWidgetItem(text);
            // The row text is decorated with a duration and markers, so the plain path is kept
            // here; the double-click handler reads it back to start the preview.
            item->setData(Qt::UserRole, path);
            item->setToolTip(path == builtin ? t(QStringLiteral("builtin_adhan_tooltip")) : path);
            if (current) {
                item->setData(AUDIO_STATE_ROLE, QStringLiteral("current"));
                playing = item;
            }
            // The list takes ownership of the item and deletes it on the next `clear()`, so item
            // pointers must not be kept beyond a refresh.
            list->addItem(item);
        }
        // Scrolling waits until all rows are in, since the item's final position depends on them.
        if (playing) list->scrollToItem(playing, QAbstractItemView::PositionAtCenter);
    }
}

// ---- Adhan transitions and event-source controls --------------------------------------------

void MainWindow::_refresh_adhan_transition_controls() {
    const QString builtin_text = t(QStringLiteral("builtin_audio_source"));
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        const EventAudioPolicy before = settings.audio.adhan_before.value(prayer);
        const EventAudioPolicy after = settings.audio.adhan_after.value(prayer);
        {
            // All three widgets lead to `_adhan_transition_changed`, which reads the mode, source
            // field and gap together. If selecting the mode fired it, the gap and source still on
            // screen from before would be written over the stored policy.
            const QSignalBlocker before_blocker(adhan_before_mode_combos[prayer]);
            const QSignalBlocker after_blocker(adhan_after_mode_combos[prayer]);
            const QSignalBlocker gap_blocker(adhan_safety_gap_spins[prayer]);
            select_by_data(adhan_before_mode_combos[prayer], before.mode);
            select_by_data(adhan_after_mode_combos[prayer], after.mode);
            adhan_safety_gap_spins[prayer]->setValue(before.safety_gap_seconds);
        }
        // In built-in mode the field shows a translated caption in place of the stored source, so
        // its text is not always a path.
        adhan_before_source_inputs[prayer]->setText(before.mode == QStringLiteral("builtin") ? builtin_text
                                                                                             : before.source);
        adhan_after_source_inputs[prayer]->setText(after.mode == QStringLiteral("builtin") ? builtin_text : after.source);
    }
}

void MainWindow::_adhan_transition_changed(const QString& prayer, const QString& phase) {
    const bool before = phase == QStringLiteral("before");
    // A reference into the settings, so the assignments below change the stored policy directly;
    // the same phase picks the matching combo and field.
    EventAudioPolicy& policy = (before ? settings.audio.adhan_before : settings.audio.adhan_after)[prayer];
    QComboBox* combo = (before ? adhan_before_mode_combos : adhan_after_mode_combos)[prayer];
    QLineEdit* field = (before ? adhan_before_source_inputs : adhan_after_source_inputs)[prayer];
    const QString mode = combo->currentIndex() < 0 ? QStringLiteral("none") : combo->currentData().toString();
    // Has to be worked out before `policy.mode` is overwritten, as it compares the old mode with
    // the new one.
    const bool leaving_builtin = policy.mode == QStringLiteral("builtin") && mode != QStringLiteral("builtin");
    policy.mode = mode;
    if (mode == QStringLiteral("builtin")) {
        // Only the phase before the adhan has a named built-in source; after it, the mode alone is
        // stored and the source is empty.
        policy.source = before ? BUILTIN_BEFORE_ADHAN_SOURCE : QString();
        field->setText(t(QStringLiteral("builtin_audio_source")));
    } else if (mode == QStringLiteral("none")) {
        policy.source.clear();
        field->clear();
    } else {
        // Leaving the built-in mode: the field holds the built-in caption, not a path, and the
        // caption stored as the source would name a file that does not exist.
        if (leaving_builtin) field->clear();
        policy.source = field->text().trimmed();
    }
    // The gap belongs to the policy before the adhan, so a change in the other phase leaves it
    // alone.
    if (before) policy.safety_gap_seconds = adhan_safety_gap_spins[prayer]->value();
    _autosave();
}

void MainWindow::_browse_adhan_transition(const QString& prayer, const QString& phase) {
    const bool before = phase == QStringLiteral("before");
    _browse_event_source((before ? adhan_before_mode_combos : adhan_after_mode_combos)[prayer],
                         (before ? adhan_before_source_inputs : adhan_after_source_inputs)[prayer]);
    // The dialog step only edits the field; this call copies the result into the policy and saves.
    // After a cancelled dialog it stores the unchanged text again.
    _adhan_transition_changed(prayer, phase);
}

void MainWindow::_browse_event_source(QComboBox* mode_combo, QLineEdit* source_input) {
    const QString mode = mode_combo->currentIndex() < 0 ? QStringLiteral("none") : mode_combo->currentData().toString();
    if (mode == QStringLiteral("file")) {
        const QStringList chosen = _audio_dialog(source_input->text());
        // The dialog returns a list, but an event has one source, so only the first file is used.
        if (!chosen.isEmpty()) source_input->setText(chosen_native_path(chosen.front()));
    } else if (mode == QStringLiteral("folder_sequence") || mode == QStringLiteral("folder_random")) {
        const QString folder = dialogs->existing_directory(this, t(QStringLiteral("choose_folder")), source_input->text());
        if (!folder.isEmpty()) source_input->setText(chosen_native_path(folder));
    } else if (mode == QStringLiteral("none")) {
        source_input->clear();
    }
}

void MainWindow::_translate_event_source_combo(QComboBox* combo) {
    // Builds the translation key from the mode held as item data: `folder_random` becomes
    // `event_source_folder_random`.
    _relabel_by_key(combo, [](const QString& mode) { return QStringLiteral("event_source_") + mode; });
}

// ---- Wiring: occasions, scheduled programmes and the Adhan page -----------------------------

void MainWindow::_connect_occasion_programme_adhan_signals() {
    // The occasion editor and the scheduled programmes come just before, in
    // `_connect_scheduled_signals`; the Adhan page closes the group.
    for (const auto& [prayer, button] : choose_adhan_folder_buttons) {
        // `key = prayer` copies the name into the lambda, which runs long after this loop's
        // reference is gone.
        connect(button, &QPushButton::clicked, this, [this, key = prayer] { _choose_adhan_folder(key); });
    }
    for (const auto& [prayer, button] : clear_adhan_folder_buttons) {
        connect(button, &QPushButton::clicked, this, [this, key = prayer] { _clear_adhan_folder(key); });
    }
    for (const QString& prayer : OBLIGATORY_PRAYERS) {
        // Shared by the mode combo and the gap spin box, because the handler reads both again
        // whichever one changed.
        const auto before = [this, prayer] { _adhan_transition_changed(prayer, QStringLiteral("before")); };
        connect(adhan_before_browse_buttons.at(prayer), &QPushButton::clicked, this,
                [this, prayer] { _browse_adhan_transition(prayer, QStringLiteral("before")); });
        connect(adhan_after_browse_buttons.at(prayer), &QPushButton::clicked, this,
                [this, prayer] { _browse_adhan_transition(prayer, QStringLiteral("after")); });
        connect(adhan_before_mode_combos.at(prayer), &QComboBox::currentIndexChanged, this, before);
        connect(adhan_after_mode_combos.at(prayer), &QComboBox::currentIndexChanged, this,
                [this, prayer] { _adhan_transition_changed(prayer, QStringLiteral("after")); });
        connect(adhan_safety_gap_spins.at(prayer), &QSpinBox::valueChanged, this, before);
    }
    for (const auto& [prayer, list] : adhan_folder_lists) {
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem* item) { adhan_coordinator->preview(item->data(Qt::UserRole).toString()); });
    }
    connect(stop_adhan_button, &QPushButton::clicked, this, [this] { adhan_coordinator->stop_adhan(); });
    connect(resume_mode_combo, &QComboBox::currentIndexChanged, this, [this] { _resume_mode_changed(); });
    connect(adhan_volume_slider, &QSlider::valueChanged, this, [this](int value) { adhan_coordinator->set_volume(value); });
    for (const auto& [prayer, combo] : adhan_combos) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key = prayer] { _adhan_assignment_changed(key); });
    }
}

}  // namespace raravu_rarive
