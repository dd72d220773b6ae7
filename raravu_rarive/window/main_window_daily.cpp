/*
 * Runs the daily-broadcast side of the main window: it fills the special-folder and Friday lists,
 * stores what the operator sets, and edits the occasions. The shared state is settings. Handlers
 * for timing and special folders write a change there first, then hand it to the scheduler, bring
 * the controls into line and autosave. Occasions are saved, the selector is rebuilt from the saved
 * records, and today's playlist is generated again when the change touches today.
 * _connect_daily_signals ties the widgets to these handlers, and programmatic changes to some
 * widgets block signals so that handlers do not run again.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/scheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimeEdit>
#include <QUuid>

#include <algorithm>

namespace raravu_rarive {

namespace {

// How long a status bar message stays, in milliseconds.
constexpr int STATUS_MS = 5000;
const QString DURATION_MARK = QStringLiteral("      ⏱ ");
// Year, month and day with fixed widths, so comparing two such texts compares the dates:
// "2030-02-09" sorts before "2030-02-10". sort_occasions and the date check in _save_occasion
// depend on this.
const QString ISO_DAY = QStringLiteral("yyyy-MM-dd");

// The stored form of a time: 24 hours, two digits each, seconds dropped, so five past seven in the
// morning becomes "07:05".
QString hh_mm_of(const QTimeEdit* edit) { return edit->time().toString(QStringLiteral("HH:mm")); }

// The data of the chosen entry rather than its visible text, which keeps stored values independent
// of the display language. With nothing chosen, the data is an invalid variant that reads as empty
// text, and the fallback is returned.
QString data_or(const QComboBox* combo, const QString& fallback) {
    const QString value = combo->currentData().toString();
    return value.isEmpty() ? fallback : value;
}

// Stored occasions in the order of the selector and the store: start date as text, then the
// case-folded name; equal keys keep their order.
void sort_occasions(std::vector<OccasionProgram>& occasions) {
    std::stable_sort(occasions.begin(), occasions.end(), [](const OccasionProgram& a, const OccasionProgram& b) {
        if (a.start_date != b.start_date) return a.start_date < b.start_date;
        return case_fold(a.name) < case_fold(b.name);
    });
}

// The row texts from top to bottom; _add_occasion_folder uses them to detect a folder that is
// already listed.
QStringList item_texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

}  // namespace

// ---- Remembrance, transition and Friday folder lists ---------------------------------------

void MainWindow::_refresh_special_folder_lists() {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    // What the four lists were built from. While these texts stay the same the folders are not
    // read again. The language belongs to it because the playing mark in the rows is translated
    // text.
    const QStringList signature{daily.morning_folder, daily.evening_folder, daily.night_folder,
                                settings.audio.transition_folder, language()};
    const QString playing = scheduled_coordinator->current_path();
    // Each list with the folder it shows. Morning, evening and night share one stored value when
    // the built-in source is restored, so the kind passed along is what can tell them apart.
    const std::pair<QListWidget*, QString> lists[]{
        {morning_folder_contents, resolve_special_folder(daily.morning_folder, QStringLiteral("morning"))},
        {evening_folder_contents, resolve_special_folder(daily.evening_folder, QStringLiteral("evening"))},
        {night_folder_contents, resolve_special_folder(daily.night_folder, QStringLiteral("night"))},
        {transition_folder_contents,
         resolve_special_folder(settings.audio.transition_folder, QStringLiteral("before_adhan"))},
    };
    // Built once for both uses below: putting the mark in front of a row and cutting it off again.
    // The two must agree to the character, or the mark would stay in the text.
    const QString playing_marker = QStringLiteral("▶ ") + t(QStringLiteral("playing_now_marker")) + QStringLiteral("  ");
    if (_special_sources_signature == signature) {
        _scheduled_rows_key.reset();
        // A clip that has ended leaves no "playing" mark behind on the lists it was found in.
        if (playing.isEmpty()) {
            for (const auto& [list, folder] : lists) {
                for (int row = 0; row < list->count(); ++row) {
                    QListWidgetItem* item = list->item(row);
                    // A row without a state was never marked, so its text and progress need no
                    // change.
                    if (item->data(AUDIO_STATE_ROLE).isNull()) continue;
                    // An invalid variant removes the value, so the next pass skips this row by the
                    // test above.
                    item->setData(AUDIO_STATE_ROLE, QVariant());
                    item->setData(AUDIO_PROGRESS_ROLE, QVariant());
                    // Cuts exactly the length of the mark, leaving file name and duration. The
                    // prefix test keeps a row that carries a state but no mark from losing the
                    // start of its name.
                    if (item->text().startsWith(playing_marker)) item->setText(item->text().mid(playing_marker.size()));
                }
            }
        }
        return;
    }
    // Stored before the folders are read: a folder that fails is reported once here, and later
    // refreshes with the same settings take the early return instead of showing the error again.
    _special_sources_signature = signature;
    const QStringList excluded = builtin_adhan_files();
    for (const auto& [list, folder] : lists) {
        list->clear();
        QStringList files;
        try {
            // If this throws, files stays empty, so the list remains cleared and the loop goes on
            // with the other folders.
            files = folder_audio_files(folder, {}, excluded);
        } catch (const OSError& error) {
            _show_error(error.message());
        }
        QListWidgetItem* on_air = nullptr;
        for (const QString& path : files) {
            const bool is_playing = path == playing;
            // Passing the list as parent appends the row and gives the list ownership; the clear()
            // of the next rebuild deletes it. Pointers to rows must therefore not be kept between
            // refreshes.
            auto* item = new QListWidgetItem((is_playing ? playing_marker : QString()) + path_file_name(path) +
                                                 DURATION_MARK + format_duration(_daily_duration(path)),
                                             list);
            // The visible text also holds the mark and the duration, so the full path is kept as
            // data. _preview_special_audio reads it from here.
            item->setData(Qt::UserRole, path);
            item->setToolTip(path);
            if (is_playing) {
                item->setData(AUDIO_STATE_ROLE, QStringLiteral("current"));
                on_air = item;
            }
        }
        // Scrolls only once all rows are in, because rows added later would change what the centre
        // of the list is.
        if (on_air) list->scrollToItem(on_air, QAbstractItemView::PositionAtCenter);
    }
    _refresh_friday_folder_contents();
}

// Plays the double-clicked file of any special list through the scheduled coordinator. A row
// without a path, or one whose file has disappeared since the list was built, does nothing.
void MainWindow::_preview_special_audio(QListWidgetItem* item) {
    if (!item) return;
    const QString path = item->data(Qt::UserRole).toString();
    if (path.isEmpty() || !is_regular_file(path)) return;
    // A preview never interrupts: if either the adhan or a scheduled clip is active, the operator
    // gets a message and the running audio goes on.
    if (adhan_coordinator->is_active() || scheduled_coordinator->is_active()) {
        statusBar()->showMessage(t(QStringLiteral("audio_event_busy")), STATUS_MS);
        return;
    }
    // The role is set before the start, so it is already in place when the clip begins; a failed
    // start takes it back through _clear_scheduled_state.
    _scheduled_role = QStringLiteral("preview");
    if (!scheduled_coordinator->start_sequence({path}, ResumeMode::SAME_POSITION)) {
        _clear_scheduled_state();
        return;
    }
    _refresh_special_folder_lists();
}

// Rebuilds the Friday list from scratch on each call. Unlike the four special lists it keeps no
// signature, because its marks also depend on the playlist position.
void MainWindow::_refresh_friday_folder_contents() {
    friday_folder_contents->clear();
    const PlaylistState& playlist = settings.playlist;
    const std::optional<QString> playlist_path = playlist_controller->current_path();
    const QString scheduled_path = scheduled_coordinator->current_path();
    // A scheduled clip takes precedence over the playlist file, so at most one path counts as
    // being on air.
    const QString active = !scheduled_path.isEmpty() ? scheduled_path : playlist_path.value_or(QString());
    QString next;
    // A next track is looked for only while the playlist has a current one. A negative index means
    // nothing follows, and next stays empty and matches no row.
    if (playlist_path) {
        const int index = _next_playlist_index(playlist.current_index);
        if (index >= 0) {
            try {
                // The comparison below is by text, so the playlist entry is resolved first. If
                // that fails, the entry as stored is used, and only the "next" mark may be
                // missing.
                next = resolved_path(playlist.files[index]);
            } catch (const OSError&) {
                next = playlist.files[index];
            }
        }
    }
    const QString playing_marker = QStringLiteral("▶ ") + t(QStringLiteral("playing_now_marker")) + QStringLiteral("  ");
    const QString next_marker = QStringLiteral("⏭ ") + t(QStringLiteral("next_track_marker")) + QStringLiteral("  ");
    const QStringList excluded = builtin_adhan_files();
    QSet<QString> seen;
    QListWidgetItem* on_air = nullptr;
    for (const QString& folder : settings.daily_broadcast.friday_folders) {
        QStringList files;
        try {
            files = folder_audio_files(folder, {}, excluded);
        } catch (const OSError&) {
            // A Friday folder that cannot be read lists nothing; the generation reports it.
            continue;
        }
        for (const QString& path : files) {
            // The same file through two folders, or in another letter case, is listed once.
            const QString key = case_fold(path);
            // The earliest folder in the settings keeps the file; a later folder that overlaps it
            // adds only the files not yet seen.
            if (seen.contains(key)) continue;
            seen.insert(key);
            const bool is_on_air = path == active;
            // On air wins when both paths are the same, as when the track that follows is the
            // current one again. The row then gets a single mark.
            const bool is_next = !is_on_air && path == next;
            const QString marker = is_on_air ? playing_marker : is_next ? next_marker : QString();
            auto* item = new QListWidgetItem(
                marker + path_file_name(path) + DURATION_MARK + format_duration(_daily_duration(path)),
                friday_folder_contents);
            item->setData(Qt::UserRole, path);
            item->setToolTip(path);
            if (is_on_air) {
                item->setData(AUDIO_STATE_ROLE, QStringLiteral("current"));
                // No path is listed twice, so at most one row can reach this line and nothing is
                // overwritten.
                on_air = item;
            } else if (is_next) {
                item->setData(AUDIO_STATE_ROLE, QStringLiteral("next"));
            }
        }
    }
    if (on_air) friday_folder_contents->scrollToItem(on_air, QAbstractItemView::PositionAtCenter);
}

// ---- States that follow the daily-broadcast settings ---------------------------------------

namespace {

// Each part of a line that mixes scripts reads in its own direction and keeps its place.
QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

}  // namespace

// The name of the day's sources as the line shows it now. A section's name was stored in the
// language of the day it was built in: it reads in the language of the moment. An occasion's
// name is the operator's own.
QString MainWindow::_daily_source_text(const QString& stored) const {
    // With no stored name the line shows the general sources.
    if (stored.isEmpty()) return t(QStringLiteral("general_sources"));
    for (const QString& key : {QStringLiteral("general_sources"), QStringLiteral("friday_sources")}) {
        for (const LanguageEntry& language : LANGUAGES) {
            // Tries both section names in every language. A name stored under one language thus
            // leads back to its key, and t() gives the text for the current one. The namespace is
            // spelled out because the class inherits a tr of its own from QObject, which would be
            // found first.
            if (raravu_rarive::tr(language.code, key) == stored) return t(key);
        }
    }
    return stored;
}

void MainWindow::_update_daily_status() {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    // An empty day means no generation has been recorded, so the other last_ values have nothing
    // to show.
    if (daily.last_generated_on.isEmpty()) {
        daily_status_label->setText(t(QStringLiteral("daily_not_generated")));
        return;
    }
    // The values are isolated one by one, not the sentence as a whole, so that a right-to-left
    // source name cannot shift the date or the numbers beside it.
    daily_status_label->setText(
        t(QStringLiteral("daily_status"),
          {{QStringLiteral("day"), isolated(daily.last_generated_on)},
           {QStringLiteral("source"), isolated(_daily_source_text(daily.last_source_name))},
           {QStringLiteral("count"), isolated(QString::number(daily.last_track_count))},
           {QStringLiteral("duration"), isolated(format_span(daily.last_duration_ms))}}));
}

void MainWindow::_update_generation_mode_controls() {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    // Any stored mode other than "automatic" is treated as manual here.
    const bool automatic = daily.generation_mode == QLatin1String("automatic");
    const bool on = daily.enabled;
    // The rotation inputs need both the daily broadcast and automatic generation. The two radios
    // and the regenerate button further down need only the first, so the operator can still switch
    // modes or generate by hand. The list type is written out because the widgets have different
    // classes.
    for (QWidget* input : std::initializer_list<QWidget*>{
             daily_refresh_mode_label, daily_refresh_mode_combo, daily_refresh_time_label, daily_refresh_time_edit,
             daily_refresh_prayer_label, daily_refresh_prayer_combo, daily_refresh_offset_label,
             daily_refresh_offset_spin, smart_window_label, smart_window_start_edit, smart_window_end_edit}) {
        input->setEnabled(on && automatic);
    }
    automatic_generation_radio->setEnabled(on);
    manual_generation_radio->setEnabled(on);
    regenerate_daily_button->setEnabled(on);
    generation_mode_note->setText(
        t(automatic ? QStringLiteral("automatic_generation_note") : QStringLiteral("manual_generation_note")));
}

// Shows only the inputs the chosen refresh mode uses. This concerns visibility alone; whether they
// can be used is decided in _update_generation_mode_controls, so the two can run in either order.
void MainWindow::_daily_rotation_mode_changed() {
    const QString mode = daily_refresh_mode_combo->currentData().toString();
    const bool clock_mode = mode == QLatin1String("clock");
    // Both prayer modes share the prayer and offset inputs; the mode itself says on which side of
    // the prayer the offset counts. With "after_prayer" the clock time and the smart window are
    // hidden.
    const bool prayer_mode = mode == QLatin1String("before_prayer") || mode == QLatin1String("after_prayer");
    const bool smart_mode = mode == QLatin1String("smart");
    daily_refresh_time_label->setVisible(clock_mode);
    daily_refresh_time_edit->setVisible(clock_mode);
    for (QWidget* input : std::initializer_list<QWidget*>{daily_refresh_prayer_label, daily_refresh_prayer_combo,
                                                          daily_refresh_offset_label, daily_refresh_offset_spin}) {
        input->setVisible(prayer_mode);
    }
    for (QWidget* input : std::initializer_list<QWidget*>{smart_window_label, smart_window_start_edit,
                                                          smart_window_end_edit}) {
        input->setVisible(smart_mode);
    }
}

// Exactly one of the two inputs is switched on: the time for "clock", the offset for anything
// else.
void MainWindow::_night_schedule_mode_changed() {
    const bool clock_mode = night_schedule_mode_combo->currentData().toString() == QLatin1String("clock");
    night_time_edit->setVisible(clock_mode);
    night_offset_spin->setVisible(!clock_mode);
}

void MainWindow::_update_playlist_policy_visuals() {
    const bool active = settings.daily_broadcast.enabled;
    _show_mode_lamps();
    playlist_policy_bar->setProperty("dailyActive", active);
    daily_enabled_check->setProperty("automationState", active ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    // Qt does not apply a style sheet again when a dynamic property changes. Removing and
    // restoring the style makes rules that select on these properties take effect.
    for (QWidget* widget : std::initializer_list<QWidget*>{playlist_policy_bar, daily_enabled_check}) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

// The lamps are always opposite and follow the daily broadcast being on or off. The manual lamp is
// not the "manual" generation mode, which can be chosen while the automatic lamp is lit.
void MainWindow::_show_mode_lamps() {
    const bool active = settings.daily_broadcast.enabled;
    auto_mode_led->set_active(active);
    manual_mode_led->set_active(!active);
}

// ---- Daily-broadcast setting handlers ------------------------------------------------------

void MainWindow::_hand_daily_settings_to_scheduler() {
    // Both parts are handed over because a special folder may live in either the daily-broadcast
    // record or the audio settings. An empty transition folder turns the transition off.
    scheduler->set_daily_broadcast(settings.daily_broadcast);
    scheduler->set_transition(!settings.audio.transition_folder.isEmpty(), settings.audio.transition_lead_minutes);
}

// Turning the daily broadcast on fixes the playlist policy and locks its two controls. Turning it
// off unlocks them but leaves the policy as it is; earlier shuffle and repeat choices are not
// brought back.
void MainWindow::_daily_enabled_changed(bool enabled) {
    settings.daily_broadcast.enabled = enabled;
    scheduler->set_daily_broadcast(settings.daily_broadcast);
    regenerate_daily_button->setEnabled(enabled);
    shuffle_check->setEnabled(!enabled);
    repeat_combo->setEnabled(!enabled);
    if (enabled) {
        // The daily programme plays in its planned order; the policy handlers must not save again.
        settings.playlist.shuffle = false;
        settings.playlist.repeat_mode = QStringLiteral("all");
        // Both blockers last until the end of this block, so they cover the two changes below and
        // release the signals before the save.
        const QSignalBlocker shuffle_blocker(shuffle_check.get());
        const QSignalBlocker repeat_blocker(repeat_combo.get());
        shuffle_check->setChecked(false);
        select_by_data(repeat_combo.get(), QStringLiteral("all"));
    }
    // Comes after the policy changes, so one save holds the new state together with the shuffle
    // and repeat values it forces.
    _autosave();
    _update_generation_mode_controls();
    _update_playlist_policy_visuals();
    // Last, when the settings are stored and the scheduler and controls already agree with them.
    // In manual mode the playlist waits for the regenerate button.
    if (enabled && settings.daily_broadcast.generation_mode == QLatin1String("automatic"))
        _generate_daily_playlist(local_now(clock).date(), true);
}

// One switch calls this twice, once for each radio. It reads the radios instead of the argument,
// so both calls store the same mode.
void MainWindow::_daily_generation_mode_changed(bool) {
    // Both radios report a switch; the one that is on now names the mode.
    QString mode;
    if (automatic_generation_radio->isChecked()) mode = QStringLiteral("automatic");
    else if (manual_generation_radio->isChecked()) mode = QStringLiteral("manual");
    else return;
    settings.daily_broadcast.generation_mode = mode;
    scheduler->set_daily_broadcast(settings.daily_broadcast);
    _update_generation_mode_controls();
    _autosave();
}

// Because every control is read, code that fills these widgets from the settings must block their
// signals. Otherwise the first change would write the old values of the remaining controls back
// over the settings.
void MainWindow::_daily_rotation_changed() {
    // The whole group as the controls show it, whichever control moved.
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    // Values of hidden inputs are stored as well, so going back to an earlier mode finds its time,
    // offset or window again.
    daily.refresh_mode = data_or(daily_refresh_mode_combo, QStringLiteral("clock"));
    daily.refresh_time = hh_mm_of(daily_refresh_time_edit);
    daily.refresh_prayer = data_or(daily_refresh_prayer_combo, QStringLiteral("fajr"));
    daily.refresh_offset_minutes = daily_refresh_offset_spin->value();
    daily.smart_window_start = hh_mm_of(smart_window_start_edit);
    daily.smart_window_end = hh_mm_of(smart_window_end_edit);
    _daily_rotation_mode_changed();
    scheduler->set_daily_broadcast(daily);
    _autosave();
}

void MainWindow::_evening_lead_changed(int minutes) {
    settings.daily_broadcast.evening_lead_minutes = minutes;
    scheduler->set_daily_broadcast(settings.daily_broadcast);
    _autosave();
}

// Works like the rotation group: the mode, the time and the offset are stored together, including
// the one that is hidden at the moment.
void MainWindow::_night_schedule_changed() {
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.night_schedule_mode = data_or(night_schedule_mode_combo, QStringLiteral("clock"));
    daily.night_time = hh_mm_of(night_time_edit);
    daily.night_offset_minutes = night_offset_spin->value();
    _night_schedule_mode_changed();
    scheduler->set_daily_broadcast(daily);
    _autosave();
}

// The lead is part of the audio settings, not of the daily-broadcast record, so it reaches the
// scheduler through set_transition. It is passed even while no folder is set and the transition is
// off.
void MainWindow::_transition_lead_changed(int minutes) {
    settings.audio.transition_lead_minutes = minutes;
    scheduler->set_transition(!settings.audio.transition_folder.isEmpty(), minutes);
    _autosave();
}

// ---- Daily sources and special folders -----------------------------------------------------

QString MainWindow::_choose_folder() {
    // A cancelled dialog gives an empty path, and an empty result tells the callers to change
    // nothing.
    const QString chosen = dialogs->existing_directory(this, t(QStringLiteral("choose_folder")), {});
    if (chosen.isEmpty()) return {};
    try {
        // Absolute, resolved and with the separators of the platform, so choosing one folder twice
        // gives the same text. The duplicate checks of the callers compare plain text and depend
        // on that.
        return QDir::toNativeSeparators(resolved_path(QFileInfo(chosen).absoluteFilePath()));
    } catch (const OSError& error) {
        // A folder whose path cannot be resolved is not stored half-known.
        _show_error(error.message());
        return {};
    }
}

void MainWindow::_choose_daily_source(bool friday) {
    const QString folder = _choose_folder();
    if (folder.isEmpty()) return;
    // A reference into the settings: appending below changes the stored list itself.
    QStringList& target = friday ? settings.daily_broadcast.friday_folders : settings.daily_broadcast.content_folders;
    if (!target.contains(folder)) target.append(folder);
    _refresh_daily_broadcast_controls();
    _autosave();
}

void MainWindow::_remove_daily_sources(bool friday) {
    QListWidget* list = friday ? friday_source_list : daily_source_list;
    QStringList& target = friday ? settings.daily_broadcast.friday_folders : settings.daily_broadcast.content_folders;
    QSet<QString> selected;
    // Rows are matched to folders by their text, so the source lists must show each folder exactly
    // as stored. The texts are collected before the refresh below, which may replace the rows.
    for (const QListWidgetItem* item : list->selectedItems()) selected.insert(item->text());
    // Removes every entry equal to a selected text. With no selection nothing is removed.
    target.removeIf([&selected](const QString& folder) { return selected.contains(folder); });
    _refresh_daily_broadcast_controls();
    _autosave();
}

namespace {

// The stored text a special kind governs: the separator and the three remembrances in the
// daily-broadcast record, the transition clip in the audio settings.
QString& special_field(AppSettings& settings, const QString& kind) {
    // Returns a reference, so callers assign to or clear the setting directly, and a new kind
    // needs its line only here and in the wiring.
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (kind == QLatin1String("separator")) return daily.separator_folder;
    if (kind == QLatin1String("evening")) return daily.evening_folder;
    if (kind == QLatin1String("morning")) return daily.morning_folder;
    if (kind == QLatin1String("night")) return daily.night_folder;
    if (kind == QLatin1String("transition")) return settings.audio.transition_folder;
    // The kinds come from the table in _connect_daily_signals, so an unknown one is a programming
    // mistake. It is thrown before the callers have changed, handed over or saved anything.
    throw ValueError(QStringLiteral("Unknown special folder kind: %1").arg(kind));
}

}  // namespace

// The setting must be written first, since the scheduler, the controls and the save below all work
// from it.
void MainWindow::_choose_special_folder(const QString& kind) {
    const QString folder = _choose_folder();
    if (folder.isEmpty()) return;
    special_field(settings, kind) = folder;
    _hand_daily_settings_to_scheduler();
    _refresh_daily_broadcast_controls();
    _autosave();
}

void MainWindow::_clear_special_folder(const QString& kind) {
    // Emptying the transition folder also switches the transition off, because
    // _hand_daily_settings_to_scheduler derives that from the empty text.
    special_field(settings, kind).clear();
    _hand_daily_settings_to_scheduler();
    _refresh_daily_broadcast_controls();
    _autosave();
}

// Restores more than the folder for two kinds: the transition returns to a lead of 3 minutes, and
// the night remembrance to clock mode at "00:00". Morning and evening keep their timing.
void MainWindow::_restore_builtin_special(const QString& kind) {
    if (kind == QLatin1String("transition")) {
        settings.audio.transition_folder = BUILTIN_BEFORE_ADHAN_SOURCE;
        settings.audio.transition_lead_minutes = 3;
    } else {
        // The same value for every kind; which folder it means is settled when
        // resolve_special_folder receives it with the kind.
        special_field(settings, kind) = BUILTIN_SPECIAL_SOURCE;
        if (kind == QLatin1String("night")) {
            settings.daily_broadcast.night_schedule_mode = QStringLiteral("clock");
            settings.daily_broadcast.night_time = QStringLiteral("00:00");
        }
    }
    _hand_daily_settings_to_scheduler();
    _refresh_daily_broadcast_controls();
    _autosave();
}

// ---- Occasions -----------------------------------------------------------------------------

void MainWindow::_update_occasion_status() {
    // An occasion active today is shown by name and end date; otherwise the line gives the number
    // of stored occasions, which may be zero.
    const std::optional<OccasionProgram> occasion = _active_occasion(local_now(clock).date());
    if (occasion) {
        occasion_status_label->setText(t(QStringLiteral("occasion_active"),
                                         {{QStringLiteral("name"), occasion->name}, {QStringLiteral("end"), occasion->end_date}}));
    } else {
        occasion_status_label->setText(t(QStringLiteral("occasion_count"),
                                         {{QStringLiteral("count"), int(settings.daily_broadcast.occasions.size())}}));
    }
}

void MainWindow::_refresh_occasion_selector(const QString& preferred_id) {
    // The occasion to keep selected, by priority: the one the caller names, then the one in the
    // editor, then the one selected now. It is read before the selector is cleared, since that
    // would lose the last of these.
    const QString keep = !preferred_id.isEmpty()          ? preferred_id
                         : !_editing_occasion_id.isEmpty() ? _editing_occasion_id
                                                           : occasion_selector->currentData().toString();
    // Sorts a copy, so that merely refreshing the selector does not reorder the settings.
    std::vector<OccasionProgram> occasions = settings.daily_broadcast.occasions;
    sort_occasions(occasions);
    {
        // Clearing and refilling change the current index several times. With the signals held
        // back, the editor is loaded once, by the explicit call after this block.
        const QSignalBlocker blocker(occasion_selector);
        occasion_selector->clear();
        for (const OccasionProgram& occasion : occasions) {
            occasion_selector->addItem(occasion.name + QStringLiteral("  |  ") + occasion.start_date +
                                           QStringLiteral(" → ") + occasion.end_date,
                                       occasion.id);
        }
        const int index = keep.isEmpty() ? -1 : occasion_selector->findData(keep);
        // Falls back to the first row when the kept id is gone, and to no row when nothing is
        // stored. With three occasions and a kept id that was deleted, findData gives -1 and row 0
        // is chosen.
        occasion_selector->setCurrentIndex(index >= 0 ? index : occasions.empty() ? -1 : 0);
    }
    // No data means no row is selected, so the editor starts a new occasion instead of showing an
    // old one.
    if (!occasion_selector->currentData().toString().isEmpty()) {
        _occasion_selected();
    } else {
        _new_occasion();
    }
    _update_occasion_status();
}

void MainWindow::_occasion_selected() {
    const QString id = occasion_selector->currentData().toString();
    const auto& occasions = settings.daily_broadcast.occasions;
    const auto found = std::find_if(occasions.begin(), occasions.end(),
                                    [&id](const OccasionProgram& occasion) { return occasion.id == id; });
    // Without a matching record the editor keeps what it shows.
    if (id.isEmpty() || found == occasions.end()) return;
    // From here on _save_occasion overwrites this record and _delete_occasion removes it.
    _editing_occasion_id = found->id;
    occasion_name_combo->setEditText(found->name);
    occasion_start_edit->setDate(QDate::fromString(found->start_date, ISO_DAY));
    occasion_end_edit->setDate(QDate::fromString(found->end_date, ISO_DAY));
    occasion_folder_list->clear();
    for (const QString& folder : found->folders) {
        auto* item = new QListWidgetItem(folder, occasion_folder_list);
        item->setToolTip(folder);
    }
    // The occasions page edits the programmes of the occasion now shown.
    _occasion_context_changed();
}

void MainWindow::_new_occasion() {
    // An empty id marks the editor as holding an occasion that is not stored: saving creates a
    // record, deleting does nothing.
    _editing_occasion_id.clear();
    {
        const QSignalBlocker blocker(occasion_selector);
        // No row stays selected, so the selector does not suggest that a stored occasion is being
        // edited. The blocker keeps this from being taken for a choice by the operator.
        occasion_selector->setCurrentIndex(-1);
    }
    occasion_name_combo->setCurrentIndex(0);
    occasion_name_combo->setEditText(occasion_name_combo->itemText(0));
    const QDate today = local_now(clock).date();
    // Both dates start at today, which is already a valid range, as an occasion may last a single
    // day.
    occasion_start_edit->setDate(today);
    occasion_end_edit->setDate(today);
    occasion_folder_list->clear();
    _occasion_context_changed();
}

void MainWindow::_add_occasion_folder() {
    const QString folder = _choose_folder();
    // A cancelled choice and a folder already in the list are both ignored. The comparison is
    // exact, on the text _choose_folder returns.
    if (folder.isEmpty() || item_texts(occasion_folder_list).contains(folder)) return;
    occasion_folder_list->addItem(folder);
}

void MainWindow::_remove_occasion_folders() {
    // Deleting a row item also takes it out of its list widget. selectedItems() returns a separate
    // list, so the deletions do not disturb the loop.
    qDeleteAll(occasion_folder_list->selectedItems());
}

void MainWindow::_save_occasion() {
    const QString name = occasion_name_combo->currentText().trimmed();
    const QString start = occasion_start_edit->date().toString(ISO_DAY);
    const QString end = occasion_end_edit->date().toString(ISO_DAY);
    std::vector<OccasionProgram>& occasions = settings.daily_broadcast.occasions;
    // Finds a stored occasion by id, or the end of the vector. The result is valid only until the
    // vector is next changed.
    const auto with_id = [&occasions](const QString& id) {
        return std::find_if(occasions.begin(), occasions.end(),
                            [&id](const OccasionProgram& occasion) { return occasion.id == id; });
    };
    // Refused before anything changes: the settings and the editor stay as they are.
    if (name.isEmpty()) {
        _show_error(t(QStringLiteral("occasion_name_required")));
        return;
    }
    // Compares text, which the ISO form makes equal to comparing dates. Equal dates pass, so a
    // one-day occasion is allowed.
    if (end < start) {
        _show_error(t(QStringLiteral("occasion_invalid_dates")));
        return;
    }
    // An edited occasion keeps its id even when name and dates change. A new one gets a UUID as 32
    // hexadecimal digits without braces or hyphens.
    const QString id =
        !_editing_occasion_id.isEmpty() ? _editing_occasion_id : QUuid::createUuid().toString(QUuid::Id128);
    const auto stored = with_id(id);
    OccasionProgram record;
    record.id = id;
    record.name = name;
    record.start_date = start;
    record.end_date = end;
    if (stored != occasions.end()) {
        record.folders = stored->folders;
        // No control is read here for the enabled flag and the separator sources, so they are
        // carried over before the stored record is replaced.
        record.enabled = stored->enabled;
        record.separator_sources = stored->separator_sources;
        *stored = record;
    } else {
        occasions.push_back(record);
    }
    // Moves the records, so stored may now point to a different occasion. The code below works
    // with id and record instead.
    sort_occasions(occasions);
    // A new occasion becomes the edited one at once, so a second save updates it instead of adding
    // another.
    _editing_occasion_id = id;
    _autosave();
    _refresh_occasion_selector(id);
    const QDate today = local_now(clock).date();
    // Today's playlist is generated again only if the saved occasion covers today; one that lies
    // ahead changes nothing yet.
    if (settings.daily_broadcast.enabled && record.active_on(today)) _generate_daily_playlist(today, true);
    statusBar()->showMessage(t(QStringLiteral("occasion_saved")), STATUS_MS);
}

void MainWindow::_delete_occasion() {
    // An occasion that was never saved has no id, so there is nothing to delete.
    if (_editing_occasion_id.isEmpty()) return;
    const QDate today = local_now(clock).date();
    std::vector<OccasionProgram>& occasions = settings.daily_broadcast.occasions;
    const QString id = _editing_occasion_id;
    // Has to be worked out before the removal, because afterwards the record that knows its dates
    // is gone.
    const bool covered_today = std::any_of(occasions.begin(), occasions.end(), [&](const OccasionProgram& occasion) {
        return occasion.id == id && occasion.active_on(today);
    });
    std::erase_if(occasions, [&id](const OccasionProgram& occasion) { return occasion.id == id; });
    // Cleared before the refresh, which would otherwise take the deleted id as the one being
    // edited and try to keep it.
    _editing_occasion_id.clear();
    _autosave();
    // If the selector still stood on the deleted occasion, its id is not found after refilling, so
    // the first remaining one is loaded, or an empty editor when none is left.
    _refresh_occasion_selector();
    // The day's playlist may have been built from the deleted occasion, so it is generated afresh
    // without it.
    if (covered_today && settings.daily_broadcast.enabled) _generate_daily_playlist(today, true);
}

// ---- Wiring of the daily broadcast, remembrance and transition controls ---------------------

void MainWindow::_connect_daily_signals() {
    // Must run once, after the widgets exist. Connections to lambdas are not checked for
    // duplicates, so a second run would make each action happen twice.
    connect(start_anchor_combo, &QComboBox::currentIndexChanged, this, [this] { _start_anchor_changed(); });
    connect(sync_now_button, &QPushButton::clicked, this, [this] { _guarded([this] { _sync_to_rundown(); }); });
    connect(auto_sync_check, &QCheckBox::toggled, this, [this](bool checked) { _auto_sync_changed(checked); });
    connect(daily_enabled_check, &QCheckBox::toggled, this, [this](bool checked) { _daily_enabled_changed(checked); });
    for (QRadioButton* radio : {automatic_generation_radio, manual_generation_radio}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) { _daily_generation_mode_changed(checked); });
    }
    // One handler for all six inputs, since it reads the whole group whichever of them changed.
    auto rotation = [this] { _daily_rotation_changed(); };
    connect(daily_refresh_mode_combo, &QComboBox::currentIndexChanged, this, rotation);
    connect(daily_refresh_time_edit, &QTimeEdit::timeChanged, this, rotation);
    connect(daily_refresh_prayer_combo, &QComboBox::currentIndexChanged, this, rotation);
    connect(daily_refresh_offset_spin, &QSpinBox::valueChanged, this, rotation);
    connect(smart_window_start_edit, &QTimeEdit::timeChanged, this, rotation);
    connect(smart_window_end_edit, &QTimeEdit::timeChanged, this, rotation);

    connect(add_daily_source_button, &QPushButton::clicked, this, [this] { _choose_daily_source(false); });
    connect(remove_daily_source_button, &QPushButton::clicked, this, [this] { _remove_daily_sources(false); });
    connect(add_friday_source_button, &QPushButton::clicked, this, [this] { _choose_daily_source(true); });
    connect(remove_friday_source_button, &QPushButton::clicked, this, [this] { _remove_daily_sources(true); });
    // Choose and clear for every kind, restore for all but the separator, in this order.
    const std::tuple<QString, QPushButton*, QPushButton*, QPushButton*> kinds[]{
        {QStringLiteral("separator"), choose_separator_folder_button, clear_separator_folder_button, nullptr},
        {QStringLiteral("evening"), choose_evening_folder_button, clear_evening_folder_button,
         restore_evening_builtin_button},
        {QStringLiteral("morning"), choose_morning_folder_button, clear_morning_folder_button,
         restore_morning_builtin_button},
        {QStringLiteral("night"), choose_night_folder_button, clear_night_folder_button, restore_night_builtin_button},
        {QStringLiteral("transition"), choose_transition_folder_button, clear_transition_folder_button,
         restore_transition_builtin_button},
    };
    // The lambdas capture kind by value. The table is local and gone when this method returns,
    // while the buttons go on calling them.
    for (const auto& [kind, choose, clear, restore] : kinds) {
        connect(choose, &QPushButton::clicked, this, [this, kind] { _choose_special_folder(kind); });
        connect(clear, &QPushButton::clicked, this, [this, kind] { _clear_special_folder(kind); });
        // The separator has a null restore button and gets no connection.
        if (restore) connect(restore, &QPushButton::clicked, this, [this, kind] { _restore_builtin_special(kind); });
    }

    connect(evening_lead_spin, &QSpinBox::valueChanged, this, [this](int minutes) { _evening_lead_changed(minutes); });
    auto night = [this] { _night_schedule_changed(); };
    connect(night_schedule_mode_combo, &QComboBox::currentIndexChanged, this, night);
    connect(night_time_edit, &QTimeEdit::timeChanged, this, night);
    connect(night_offset_spin, &QSpinBox::valueChanged, this, night);
    connect(transition_lead_spin, &QSpinBox::valueChanged, this, [this](int minutes) { _transition_lead_changed(minutes); });
    for (QListWidget* list : {friday_folder_contents, morning_folder_contents, evening_folder_contents,
                              night_folder_contents, transition_folder_contents}) {
        // The Friday list can share this handler because its rows carry their path under the same
        // role as the other four.
        connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { _preview_special_audio(item); });
    }
    connect(regenerate_daily_button, &QPushButton::clicked, this, [this] { _regenerate_daily_playlist(); });
}

}  // namespace raravu_rarive
