/*
 * Maintains the scheduled programmes held in settings.scheduled_clips, and keeps the form, the
 * list widget, the scheduler and the saved settings in step with them. Adding, removing or
 * enabling a programme changes the settings first, then hands the whole list to the scheduler,
 * redraws the affected views and saves. Rows carry the id of their clip, so handlers find the clip
 * whatever the order or filtering of the rows. A clip plays either one file or files from a
 * folder, and folder programmes keep a cursor that can be reset. The wiring at the end joins the
 * controls to these handlers and turns exceptions of the wrapped ones into error messages.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/time/scheduler.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <tuple>

namespace raravu_rarive {

namespace {

constexpr int ADDED_MESSAGE_MS = 4000;

// The part after the last slash: "a/b.mp3" gives "b.mp3", and a path that ends in a slash gives
// empty text.
QString last_component(const QString& path) {
    return QFileInfo(path).fileName();
}

// These two sources use clip.folder; any other source is treated as a single file in clip.file.
bool is_folder_programme(const ScheduledClip& clip) {
    return clip.source == QStringLiteral("sequence") || clip.source == QStringLiteral("random");
}

// The data of a form combo, or `fallback` while it has no current item.
QString chosen(const QComboBox* combo, const QString& fallback) {
    const QString data = combo->currentData().toString();
    return data.isEmpty() ? fallback : data;
}

// The message key of the check that an event audio of the form fails, or empty text.
QString event_audio_fault(const QComboBox* mode_combo, const QLineEdit* source_input) {
    const QString mode = chosen(mode_combo, QStringLiteral("none"));
    const QFileInfo source(source_input->text().trimmed());
    // An empty path is neither a file nor a directory, so it fails in the file and folder modes.
    // Modes not named here, such as "none", pass unchecked.
    if (mode == QStringLiteral("file") && !source.isFile()) return QStringLiteral("select_audio_first");
    if ((mode == QStringLiteral("folder_sequence") || mode == QStringLiteral("folder_random")) && !source.isDir()) {
        return QStringLiteral("choose_folder");
    }
    return {};
}

// The source is kept as typed even in mode "none"; both sides share the form's one gap.
EventAudioPolicy event_audio(const QComboBox* mode_combo, const QLineEdit* source_input, int safety_gap) {
    EventAudioPolicy policy;
    policy.mode = chosen(mode_combo, QStringLiteral("none"));
    policy.source = source_input->text().trimmed();
    policy.safety_gap_seconds = safety_gap;
    return policy;
}

}  // namespace

// ---- The scheduled-programme form --------------------------------------------------------------

void MainWindow::_fixed_source_changed() {
    // Any value other than "file" gets the folder texts, matching the two branches of the browse
    // and add handlers.
    const bool single_file = fixed_source_combo->currentData().toString() == QStringLiteral("file");
    fixed_file_input->setPlaceholderText(t(single_file ? QStringLiteral("choose_fixed_file")
                                                       : QStringLiteral("choose_group_folder")));
    browse_fixed_button->setText(t(single_file ? QStringLiteral("browse") : QStringLiteral("choose_folder")));
}

void MainWindow::_fixed_schedule_mode_changed() {
    const bool clock_mode = fixed_schedule_mode_combo->currentData().toString() == QStringLiteral("clock");
    fixed_time_edit->setVisible(clock_mode);
    // The element type is spelled out because the four pointers have different widget types, from
    // which no common list type could be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{fixed_prayer_label, fixed_prayer_combo, fixed_offset_label,
                                                          fixed_offset_spin}) {
        widget->setVisible(!clock_mode);
    }
}

void MainWindow::_add_fixed_clip() {
    const QString profile = _selected_profile();
    // Every programme belongs to a section, so without a selected one nothing is added.
    if (profile.isEmpty()) return;
    const QString source = chosen(fixed_source_combo, QStringLiteral("file"));
    const QString path = fixed_file_input->text().trimmed();
    // Holds the message key of the first check that fails; later checks are skipped once it is
    // set. The order is programme source, before audio, after audio, and nothing is stored until
    // all three pass.
    QString fault;
    if (source == QStringLiteral("file")) {
        if (!QFileInfo(path).isFile()) fault = QStringLiteral("select_audio_first");
    } else if (path.isEmpty() || sequence_files(path).isEmpty()) {
        // An empty path and a folder that yields no sequence files get the same message.
        fault = QStringLiteral("empty_broadcast_folder");
    }
    if (fault.isEmpty()) fault = event_audio_fault(fixed_before_mode_combo, fixed_before_source_input);
    if (fault.isEmpty()) fault = event_audio_fault(fixed_after_mode_combo, fixed_after_source_input);
    if (!fault.isEmpty()) {
        _show_error(t(fault));
        return;
    }

    ScheduledClip clip;
    // Id128 writes the id as 32 hex digits without braces or hyphens. It is the key by which
    // removal and check marks find this clip again.
    clip.id = QUuid::createUuid().toString(QUuid::Id128);
    clip.time = fixed_time_edit->time().toString(QStringLiteral("HH:mm"));
    clip.profile = profile;
    const QString name = fixed_group_name_input->text().trimmed();
    // With three programmes stored, an unnamed one gets number 4. The count runs over all
    // sections, and names need not be unique because rows are matched by id.
    clip.name = name.isEmpty() ? t(QStringLiteral("scheduled_group_default"),
                                   {{QStringLiteral("number"), qsizetype(settings.scheduled_clips.size()) + 1}})
                               : name;
    const QString resolved = resolved_path(path);
    if (source == QStringLiteral("file")) {
        // The same resolved text goes into clip.file and the duration table, since the list looks
        // the length up by clip.file; a different spelling of the path would miss it.
        clip.file = resolved;
        // A file that cannot be measured is kept with an unknown length.
        settings.playlist.durations_ms[resolved] = audio_duration_ms(resolved);
    } else {
        clip.folder = resolved;
    }
    clip.source = source;
    clip.schedule_mode = chosen(fixed_schedule_mode_combo, QStringLiteral("clock"));
    // In clock mode prayer and offset keep the defaults of ScheduledClip, whatever the hidden
    // controls hold. The clock time above is stored in both modes.
    if (clip.schedule_mode != QStringLiteral("clock")) {
        clip.prayer = fixed_prayer_combo->currentData().toString();
        clip.offset_minutes = fixed_offset_spin->value();
    }
    clip.before_audio = event_audio(fixed_before_mode_combo, fixed_before_source_input, fixed_safety_gap_spin->value());
    clip.after_audio = event_audio(fixed_after_mode_combo, fixed_after_source_input, fixed_safety_gap_spin->value());

    // The vector takes a copy, so the local clip still describes the new programme for the status
    // message after sorting has moved the elements.
    settings.scheduled_clips.push_back(clip);
    sort_scheduled_clips(settings.scheduled_clips);
    scheduler->set_fixed_clips(settings.scheduled_clips);
    // Only the text fields are emptied; combos, times and spin boxes keep their values for the
    // next programme.
    for (QLineEdit* field : {fixed_group_name_input, fixed_file_input, fixed_before_source_input, fixed_after_source_input}) {
        field->clear();
    }
    _refresh_fixed_clips();
    _refresh_sequence_status();
    _refresh_timeline();
    _autosave();
    statusBar()->showMessage(t(QStringLiteral("fixed_added"), {{QStringLiteral("time"), _scheduled_clip_time_label(clip)}}),
                             ADDED_MESSAGE_MS);
}

void MainWindow::_browse_fixed_clip() {
    if (fixed_source_combo->currentData().toString() == QStringLiteral("file")) {
        const QStringList files = _audio_dialog(fixed_file_input->text());
        // Only the first of several chosen files is used. A cancelled dialog returns an empty list
        // and leaves the typed path alone.
        if (!files.isEmpty()) fixed_file_input->setText(resolved_path(files.front()));
        return;
    }
    const QString folder =
        dialogs->existing_directory(this, t(QStringLiteral("choose_group_folder")), fixed_file_input->text());
    if (!folder.isEmpty()) fixed_file_input->setText(resolved_path(folder));
}

// ---- The programme list ------------------------------------------------------------------------

void sort_scheduled_clips(std::vector<ScheduledClip>& clips) {
    // Compares mode, then prayer, offset and time, so programmes of one mode stay together.
    // Prayers compare by key text, not by their hour of the day. Times are zero-padded, so "09:30"
    // sorts before "10:00" as text. Clips equal in all four fields keep their earlier order.
    std::stable_sort(clips.begin(), clips.end(), [](const ScheduledClip& a, const ScheduledClip& b) {
        return std::tie(a.schedule_mode, a.prayer, a.offset_minutes, a.time) <
               std::tie(b.schedule_mode, b.prayer, b.offset_minutes, b.time);
    });
}

QString MainWindow::_scheduled_clip_time_label(const ScheduledClip& clip) const {
    // A clock programme shows just its time. Any other shows mode, prayer, offset and unit joined
    // by spaces, so an offset of 15 appears as "15" before the short word for minutes.
    if (clip.schedule_mode == QStringLiteral("clock")) return clip.time;
    return QStringList{t(clip.schedule_mode), t(clip.prayer), QString::number(clip.offset_minutes),
                       t(QStringLiteral("minutes_short"))}
        .join(QLatin1Char(' '));
}

void MainWindow::_refresh_fixed_clips() {
    // The rows are new: the scheduled player's progress looks for its row again.
    _scheduled_rows_key.reset();
    // The programmes of the section being edited; until the section chooser exists, all of them.
    const QString profile = _selected_profile();
    // Holds copies, so filtering and sorting for display leave the stored list untouched.
    std::vector<ScheduledClip> shown;
    for (const ScheduledClip& clip : settings.scheduled_clips) {
        if (!profile_combo || clip.profile == profile) shown.push_back(clip);
    }
    sort_scheduled_clips(shown);
    QListWidgetItem* active = nullptr;
    {
        // Keeps the list silent while its rows are replaced, so no connected slot reacts to a
        // half-filled list. The inner block ends the silence before the scrolling below.
        const QSignalBlocker blocker(fixed_clips_list);
        fixed_clips_list->clear();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ScheduledClip& clip = shown[i];
            QString source;
            if (is_folder_programme(clip)) {
                const std::optional<QString> next = preview_scheduled_file(clip, QStringLiteral("list"));
                source = t(clip.source == QStringLiteral("sequence") ? QStringLiteral("folder_sequence")
                                                                     : QStringLiteral("folder_random")) +
                         QStringLiteral(" — ") + last_component(clip.folder) + QStringLiteral(" — ") +
                         t(QStringLiteral("next_clip")) + QStringLiteral(": ") +
                         (next ? last_component(*next) : t(QStringLiteral("no_next_file")));
            } else {
                // Drawing the list does not measure files: a path without a cached length is shown
                // with a length of 0. Using find also avoids inserting an entry for it.
                const auto cached = settings.playlist.durations_ms.find(clip.file);
                source = last_component(clip.file) + QStringLiteral("   (") +
                         format_duration(cached == settings.playlist.durations_ms.end() ? 0 : cached->second) +
                         QLatin1Char(')');
            }
            // The emptiness test keeps a clip with an empty id from being marked while nothing is
            // on the air.
            const bool on_air = !_active_scheduled_clip_id.isEmpty() && clip.id == _active_scheduled_clip_id;
            // The number is the position among the rows shown, not in the settings, padded to two
            // digits: 1 becomes "01", while 100 stays "100".
            QString text = QString::number(i + 1).rightJustified(2, QLatin1Char('0')) + QStringLiteral(". ") +
                           clip.name.value_or(QString()) + QStringLiteral("  |  ⏰ ") + _scheduled_clip_time_label(clip) +
                           QStringLiteral("  |  ") + source;
            if (on_air) text += QStringLiteral("   ▶ ") + t(QStringLiteral("playing_now_marker"));
            auto* item = new QListWidgetItem(text);
            item->setToolTip(is_folder_programme(clip) ? clip.folder : clip.file);
            item->setData(Qt::UserRole, clip.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(clip.enabled ? Qt::Checked : Qt::Unchecked);
            if (on_air) {
                item->setData(AUDIO_STATE_ROLE, QStringLiteral("current"));
                // Remembered for scrolling once all rows are in place; the pointer stays good
                // because the list owns the item until the next clear.
                active = item;
            }
            fixed_clips_list->addItem(item);
        }
    }
    if (active) fixed_clips_list->scrollToItem(active, QAbstractItemView::PositionAtCenter);
    _refresh_sequence_status();
}

void MainWindow::_remove_fixed_clip() {
    // Ids are collected before anything is redrawn, because the refresh below deletes the selected
    // items. An empty selection ends here without a save.
    QSet<QString> ids;
    for (const QListWidgetItem* item : fixed_clips_list->selectedItems()) ids.insert(item->data(Qt::UserRole).toString());
    if (ids.isEmpty()) return;
    std::vector<ScheduledClip> kept;
    for (const ScheduledClip& clip : settings.scheduled_clips) {
        if (!ids.contains(clip.id)) kept.push_back(clip);
    }
    settings.scheduled_clips = std::move(kept);
    scheduler->set_fixed_clips(settings.scheduled_clips);
    _refresh_fixed_clips();
    _refresh_sequence_status();
    _refresh_timeline();
    _autosave();
}

void MainWindow::_fixed_clip_enabled_changed(QListWidgetItem* item) {
    const QString id = item->data(Qt::UserRole).toString();
    const auto clip = std::find_if(settings.scheduled_clips.begin(), settings.scheduled_clips.end(),
                                   [&id](const ScheduledClip& candidate) { return candidate.id == id; });
    const bool enabled = item->checkState() == Qt::Checked;
    // Progress marks of the row on the air arrive here too and change nothing.
    if (clip == settings.scheduled_clips.end() || clip->enabled == enabled) return;
    clip->enabled = enabled;
    // The list is not refilled here: clearing it would delete the item whose change signal is
    // still being handled.
    scheduler->set_fixed_clips(settings.scheduled_clips);
    _refresh_timeline();
    _autosave();
}

// ---- Folder cursors and the status line --------------------------------------------------------

void MainWindow::_reset_broadcast_sequence() {
    settings.broadcast_sequence.next_index = 0;
    // Covers the programmes of all sections, not only those listed. Single-file clips are reset
    // too, though their rows do not use a cursor.
    for (ScheduledClip& clip : settings.scheduled_clips) {
        clip.next_index = 0;
        clip.last_selected_file.clear();
    }
    _refresh_sequence_status();
    // Rows name the next file of their folder, so they are redrawn after the cursors have gone
    // back to the start.
    _refresh_fixed_clips();
    _refresh_timeline();
    _autosave();
}

// The older single sequence folder: still kept so that the daily playlist leaves its files out.
void MainWindow::_choose_broadcast_folder() {
    const QString folder =
        dialogs->existing_directory(this, t(QStringLiteral("choose_folder")), settings.broadcast_sequence.folder);
    if (folder.isEmpty()) return;
    settings.broadcast_sequence.folder = resolved_path(folder);
    // The index counted files of the former folder and has no meaning in the new one. Choosing the
    // same folder again restarts it as well.
    settings.broadcast_sequence.next_index = 0;
    broadcast_folder_input->setText(settings.broadcast_sequence.folder);
    _refresh_sequence_status();
    _refresh_timeline();
    _autosave();
}

void MainWindow::_refresh_sequence_status() {
    int folders = 0;
    qsizetype files = 0;
    for (const ScheduledClip& clip : settings.scheduled_clips) {
        // Two folder programmes with 3 and 5 files beside one single-file programme give 3 groups,
        // 2 folders and 8 files. A folder used by two programmes is counted twice.
        if (!is_folder_programme(clip)) continue;
        ++folders;
        files += sequence_files(clip.folder).size();
    }
    const int groups = int(settings.scheduled_clips.size());
    sequence_status_label->setText(t(QStringLiteral("scheduled_groups_status"), {{QStringLiteral("groups"), groups},
                                                                                 {QStringLiteral("folders"), folders},
                                                                                 {QStringLiteral("files"), files}}));
    fixed_group_count_label->setText(t(QStringLiteral("scheduled_groups_capacity"), {{QStringLiteral("count"), groups}}));
}

// ---- Wiring ------------------------------------------------------------------------------------

void MainWindow::_connect_scheduled_signals() {
    // A path that cannot be resolved (a folder the operator may not read) is shown, not thrown.
    auto reporting = [this](auto handler) {
        // The handler is captured by copy, since the slot outlives this call. The slot takes no
        // parameters, so Qt drops the signal's arguments and one wrapper fits both button clicks
        // and index changes.
        return [this, handler] {
            try {
                // std::invoke accepts a member function pointer and a lambda taking the window
                // alike; both forms are used below.
                std::invoke(handler, this);
            } catch (const std::exception& error) {
                // Exceptions must not travel out of a slot into Qt's event loop. Those not derived
                // from std::exception are not caught here.
                _show_error(QString::fromUtf8(error.what()));
            }
        };
    };
    // The occasion editor comes first: the occasions page edits the programmes of its occasion.
    // Its folder row is hidden by the section pages; its buttons stay joined.
    connect(occasion_selector, &QComboBox::currentIndexChanged, this, reporting(&MainWindow::_occasion_selected));
    connect(new_occasion_button, &QPushButton::clicked, this, reporting(&MainWindow::_new_occasion));
    connect(add_occasion_folder_button, &QPushButton::clicked, this, reporting(&MainWindow::_add_occasion_folder));
    connect(remove_occasion_folder_button, &QPushButton::clicked, this, reporting(&MainWindow::_remove_occasion_folders));
    connect(save_occasion_button, &QPushButton::clicked, this, reporting(&MainWindow::_save_occasion));
    connect(delete_occasion_button, &QPushButton::clicked, this, reporting(&MainWindow::_delete_occasion));

    connect(choose_broadcast_folder_button, &QPushButton::clicked, this, reporting(&MainWindow::_choose_broadcast_folder));
    connect(reset_sequence_button, &QPushButton::clicked, this, [this] { _reset_broadcast_sequence(); });
    // The index of the signal is ignored; the handler reads the combo's data, so the order of the
    // entries can change freely.
    connect(fixed_source_combo, &QComboBox::currentIndexChanged, this, [this] { _fixed_source_changed(); });
    connect(fixed_schedule_mode_combo, &QComboBox::currentIndexChanged, this, [this] { _fixed_schedule_mode_changed(); });
    connect(browse_fixed_button, &QPushButton::clicked, this, reporting(&MainWindow::_browse_fixed_clip));
    // The before and after audio are chosen like the Adhan page's, each side with its own controls.
    connect(browse_fixed_before_button, &QPushButton::clicked, this, reporting([](MainWindow* w) {
                w->_browse_event_source(w->fixed_before_mode_combo, w->fixed_before_source_input);
            }));
    connect(browse_fixed_after_button, &QPushButton::clicked, this, reporting([](MainWindow* w) {
                w->_browse_event_source(w->fixed_after_mode_combo, w->fixed_after_source_input);
            }));
    connect(add_fixed_button, &QPushButton::clicked, this, reporting(&MainWindow::_add_fixed_clip));
    connect(remove_fixed_button, &QPushButton::clicked, this, [this] { _remove_fixed_clip(); });
    // Connected directly, because the handler needs the item that the signal carries and the
    // wrapper would drop it.
    connect(fixed_clips_list, &QListWidget::itemChanged, this, &MainWindow::_fixed_clip_enabled_changed);
}

}  // namespace raravu_rarive
