#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/programme/airtime.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/scheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>

#include <algorithm>

namespace raravu_rarive {

namespace {

// The main deck's caption of the track on `index`.
QString console_caption(int index, const QString& path) {
    return playlist_track_number(index) + QStringLiteral("  •  ") + path_file_name(path);
}

// A player a little ahead of its rundown or a little behind it crosses each seam on the row
// beside the planned one for that long. Resynchronised there, it was sent back into the last
// moments of the row it had just left, or on past the end of the one it was finishing: a jump
// into another file, and more dead air than the drift itself.
constexpr qint64 SEAM_DRIFT_MS = 1500;

// True when the player on `row` is only crossing the seam to or from the planned item, which
// stands on `planned_row`. A player on the next row while the planned one ends is left there
// however far into it: it runs ahead of the plan by the inaudible ends it skips at each seam
// (an encoder's padding, some 35 ms a row), and resynchronised once that had added up past the
// seam's margin, every few minutes, it played the last moments of the row it had left again
// from a cold start, then the next row again from its start.
bool crossing_seam(const ExpectedItem& expected, int planned_row, int row, const MediaDeck& player) {
    if (row == planned_row + 1) {
        const std::int64_t planned = expected.item.planned_play_ms > 0 ? expected.item.planned_play_ms : expected.item.duration_ms;
        return planned - expected.position_ms <= SEAM_DRIFT_MS;
    }
    if (row == planned_row - 1) {
        return player.duration() > 0 && player.duration() - player.position() <= SEAM_DRIFT_MS &&
               expected.position_ms <= SEAM_DRIFT_MS;
    }
    return false;
}

}  // namespace

// ---- Rows of the playlist ------------------------------------------------------------------

int MainWindow::_next_playlist_index(int current) const {
    const PlaylistState& playlist = settings.playlist;
    if (current < 0 || playlist.shuffle) return -1;
    if (current + 1 < playlist.files.size()) return current + 1;
    return playlist.repeat_mode == QLatin1String("all") && !playlist.files.isEmpty() ? 0 : -1;
}

MainWindow::PlaylistMarks MainWindow::_playlist_marks_now() const {
    const int current = playlist_controller->current_path() ? settings.playlist.current_index : -1;
    return {current, _next_playlist_index(current), _expected_playlist_index};
}

void MainWindow::_centre_current_row(const PlaylistMarks& marks) {
    if (marks.current < 0 || marks.current >= playlist_rows->rowCount()) return;
    playlist_list->clearSelection();
    playlist_list->centre_on(playlist_rows->index(marks.current));
}

void MainWindow::_refresh_playlist() {
    const PlaylistMarks marks = _playlist_marks_now();
    const PlaylistRows::Words words{t(QStringLiteral("playing_now_marker")), t(QStringLiteral("next_track_marker")),
                                    language() == QLatin1String("ar")};
    playlist_rows->rebuild(marks, words, local_now(clock));
    _centre_current_row(marks);
}

void MainWindow::_move_playlist_marks() {
    // Rows out of step with the files are built again; they get every mark then.
    if (playlist_rows->rowCount() != settings.playlist.files.size()) {
        _refresh_playlist();
        return;
    }
    const PlaylistMarks marks = _playlist_marks_now();
    playlist_rows->show_marks(marks);
    _centre_current_row(marks);
}

void MainWindow::_translate_playlist_rows() {
    if (playlist_rows->rowCount() != settings.playlist.files.size()) {
        _refresh_playlist();
        return;
    }
    // Built again, a list of 200,000 rows was laid out anew and scrolled to its playing row:
    // some ten milliseconds for words that only the marked rows and the tooltips show.
    playlist_rows->show_words({t(QStringLiteral("playing_now_marker")), t(QStringLiteral("next_track_marker")),
                               language() == QLatin1String("ar")});
}

void MainWindow::_on_playlist_changed() {
    _refresh_playlist();
    _refresh_friday_folder_contents();
    _refresh_timeline();
    _autosave();
}

std::pair<int, int> MainWindow::_playlist_rows_in_view() const {
    const int count = playlist_rows->rowCount();
    if (count < 2) return {0, count};
    // The rows share one height: their pitch and where the first one stands now tell the rows
    // under the view's top and bottom edges, gaps between rows and all.
    const int top = playlist_list->visualRect(playlist_rows->index(0)).top();
    const int pitch = playlist_list->visualRect(playlist_rows->index(1)).top() - top;
    // A list not laid out yet has no pitch: all of its rows are in view then.
    if (pitch <= 0) return {0, count};
    const QRect area = playlist_list->viewport()->rect();
    const int first = std::clamp((area.top() - top) / pitch, 0, count);
    const int end = std::clamp((area.bottom() - top) / pitch + 1, first, count);
    return {first, end};
}

void MainWindow::_update_playlist_airtimes(const DateTime& now) {
    _show_playlist_airtimes_in_view(now);
    // The rows out of view are laid out meanwhile, a slice a second, while the page is shown. A
    // slice at every move of the view as well held each change of row, which centres its row,
    // for ten milliseconds over a day's rundown.
    if (playlist_list->isVisible()) playlist_rows->lay_out_airtimes_ahead();
}

void MainWindow::_show_playlist_airtimes_in_view(const DateTime& now) {
    // Rows out of step with the files wait for their rebuild.
    if (playlist_rows->rowCount() != settings.playlist.files.size()) return;
    // A list not on screen has no rows in view: the rows follow the clock all the same, and
    // show the air times of the moment when they are painted again.
    const auto [first, end] = playlist_list->isVisible() ? _playlist_rows_in_view() : std::pair{0, 0};
    playlist_rows->show_airtimes(first, end, now.to_zone(clock.local_zone()));
}

void MainWindow::_update_expected_marker() {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    const DateTime now = local_now(clock);
    const std::optional<ExpectedItem> expected = broadcast_manager->expected(now);
    const int previous = _expected_playlist_index;
    // Nothing here pauses or resynchronises while someone or something else has the air.
    const bool free_air = daily.auto_sync && _startup_complete && !_live_active && !_live_return_pending &&
                          !adhan_coordinator->is_active() && !scheduled_coordinator->is_active();
    const bool ready = daily.active_manifest.status == QLatin1String("ready");
    if (!expected) {
        _expected_playlist_index = -1;
        _expected_playlist_position = 0;
        const QString text = _unplanned_air_text(now);
        expected_track_status->setText(text);
        // Paused again on every call: a track started by hand while nothing is planned stops.
        // A row the air went on to ahead of its plan (the window before it ended early) plays.
        if (free_air && ready && !playlist_controller->ahead_of_plan()) playlist_controller->pause();
        // Silent on purpose, or for want of a programme: the console says so rather than show
        // the last track as if it were paused on the air.
        const bool held_off_air = daily.enabled && (ready || !daily.last_generation_error.isEmpty()) &&
                                  playlist_controller->player->playback_state() != QMediaPlayer::PlayingState;
        if (held_off_air) {
            _show_air_state_on_console(text);
        } else if (_console_shows_air_state) {
            _show_current_track_on_console();
        }
    } else {
        _expected_playlist_index = expected->index;
        _expected_playlist_position = expected->position_ms;
        expected_track_status->setText(t(QStringLiteral("expected_track"),
                                         {{QStringLiteral("name"), path_file_name(expected->item.path)},
                                          {QStringLiteral("position"), format_duration(expected->position_ms)}}));
        if (_console_shows_air_state) _show_current_track_on_console();
        if (free_air) {
            // The row, not the rundown's index: a playlist that lost a file is shorter than its
            // rundown, and by the index alone it counted as drifted for the rest of the day.
            const std::optional<int> planned_row = _expected_row(*expected);
            const int row = settings.playlist.current_index;
            const bool wrong_track = planned_row && row != *planned_row;
            // A row that waits for the sound server's answer is about to play: started again at
            // every check, it asked anew each time.
            const OutputRetry& outage = *playlist_controller->outage;
            const bool not_playing = playlist_controller->player->playback_state() != QMediaPlayer::PlayingState &&
                                     (!outage.waiting() || outage.held());
            // A crossfade already stands on the next row while the plan still names the one
            // fading out.
            const bool in_crossfade = playlist_controller->_tail_until != 0.0;
            const bool drifted =
                wrong_track && !crossing_seam(*expected, *planned_row, row, *playlist_controller->player);
            // The planned row that waits for the server comes back where the plan stands then:
            // taken up where it stopped, it ran behind by the outage until a synchronisation cut
            // it short at its next seam and started the next row cold, at every restart.
            if (planned_row && !wrong_track && outage.waiting() && !outage.held())
                playlist_controller->wait_at(expected->position_ms);
            if ((drifted && !in_crossfade) || not_playing) _sync_to_rundown();
        }
    }
    if (previous != _expected_playlist_index) _move_playlist_marks();
}

// ---- Editing and the playback policy -------------------------------------------------------

void MainWindow::_add_playlist_audio() {
    playlist_controller->add_files(_audio_dialog());
    _autosave();
}

void MainWindow::_add_playlist_folder() {
    const QString folder = dialogs->existing_directory(this, t(QStringLiteral("add_folder")), {});
    if (folder.isEmpty()) return;
    playlist_controller->add_folder(folder);
    _autosave();
}

void MainWindow::_remove_tracks() {
    std::vector<int> rows;
    for (const QModelIndex& row : playlist_list->selectionModel()->selectedIndexes()) rows.push_back(row.row());
    playlist_controller->remove_indices(rows);
    _autosave();
}

void MainWindow::_playlist_reordered() {
    playlist_controller->reorder(playlist_rows->files_in_order());
    _autosave();
}

void MainWindow::_shuffle_changed(bool checked) {
    settings.playlist.shuffle = checked;
    _autosave();
}

void MainWindow::_repeat_changed() {
    const QString mode = repeat_combo->currentData().toString();
    if (mode.isEmpty()) return;
    settings.playlist.repeat_mode = mode;
    _autosave();
}

void MainWindow::_start_anchor_changed() {
    const QString anchor = start_anchor_combo->currentData().toString();
    if (anchor.isEmpty()) return;
    // The full refresh shows the stored anchor through this handler: that is no reason to save.
    const bool changed = anchor != settings.playlist.start_anchor;
    settings.playlist.start_anchor = anchor;
    _refresh_timeline();
    if (changed) _autosave();
}

// ---- The persistent deck -------------------------------------------------------------------

void MainWindow::_show_current_track_on_console() {
    _console_shows_air_state = false;
    const std::optional<QString> path = playlist_controller->current_path();
    if (!path) {
        now_track->set_idle(t(QStringLiteral("nothing_playing")));
        now_track->setToolTip(QString());
        return;
    }
    now_track->set_track(console_caption(settings.playlist.current_index, *path));
    now_track->setToolTip(*path);
}

void MainWindow::_track_changed(int index, const QString& path) {
    _console_shows_air_state = false;
    now_track->set_track(console_caption(index, path));
    now_track->setToolTip(path);
    // The rows that change are those the player's marks leave and reach: rebuilding a day's
    // programme of some 14,000 rows at every change held the GUI thread for half a second.
    _move_playlist_marks();
    // The Friday list marks the files on the air and next. With no Friday folder it lists
    // nothing and stays so: listed again, the built-in Adhans it leaves out were looked up on
    // disk at every change of row, a few milliseconds each.
    if (!settings.daily_broadcast.friday_folders.isEmpty() || friday_folder_contents->count() > 0)
        _refresh_friday_folder_contents();
    // A standby rundown waits for a safe boundary, and every track change may be one.
    _try_activate_standby();
    _update_expected_marker();
}

void MainWindow::_playback_changed(bool playing) {
    play_button->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    if (playing && _console_shows_air_state) _show_current_track_on_console();
    playlist_rows->show_play_state(settings.playlist.current_index, playing);
}

void MainWindow::_position_changed(qint64 position, qint64 duration) {
    // More than five seconds of play are the sign of health that ends a run of audio errors.
    if (position > 5000) _consecutive_audio_errors = 0;
    if (_keep_while_hidden(_unshown_position, position, duration)) return;
    _show_deck_position(seek_slider, now_track, current_time, total_time, position, duration);
    const int index = settings.playlist.current_index;
    const std::optional<QString> path = playlist_controller->current_path();
    if (!path || path->isEmpty()) return;
    // The row repaints with its text, once a second, and shows its progress then: repainted at
    // each of the twenty reports a second, the row was most of what the open page cost.
    playlist_rows->show_progress(index, duration > 0 ? double(position) / double(duration) : 0.0);
    playlist_rows->show_elapsed(index, position, duration);
}

bool MainWindow::_keep_while_hidden(std::optional<PositionReport>& kept, qint64 position, qint64 duration) {
    if (!_hidden_on_purpose()) return false;
    kept = PositionReport{position, duration};
    return true;
}

bool MainWindow::_hidden_on_purpose() const { return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide); }

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (_fitted_size == size()) _fit_to_screen();
    _fitted_size.reset();
    if (std::exchange(_clock_readings_behind, false)) _show_clock_readings(scheduler->now());
    if (const auto kept = std::exchange(_unshown_position, std::nullopt)) _position_changed(kept->position, kept->duration);
    if (const auto kept = std::exchange(_unshown_scheduled_position, std::nullopt))
        _scheduled_position_changed(kept->position, kept->duration);
    _follow_meter_audio();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    _follow_meter_audio();
}

void MainWindow::_show_deck_position(QSlider* seek, ProgressTrackDisplay* track, QLabel* remaining, QLabel* total,
                                     qint64 position, qint64 duration) {
    track->set_progress(position, duration, _meters_repaint_soon());
    // The slider and the two times are never shown (the track display stands in for them): they
    // follow the reports as their figures change, at most once a second, rather than at each of
    // the twenty reports a second, each of which told assistive technology of a new value.
    const qint64 length = std::max<qint64>(0, duration);
    const qint64 shown = seek->value();
    const auto seconds = [](qint64 milliseconds) { return std::max<qint64>(0, milliseconds) / 1000; };
    if (position >= 0 && seek->maximum() == length && seconds(shown) == seconds(position) &&
        seconds(duration - shown) == seconds(duration - position))
        return;
    {
        // A position report is no seek of the operator's.
        const QSignalBlocker blocker(seek);
        seek->setRange(0, int(length));
        seek->setValue(int(std::max<qint64>(0, position)));
    }
    remaining->setText(QStringLiteral("−") + format_duration(std::max<qint64>(0, duration - position)));
    total->setText(format_duration(duration));
}

// ---- The event deck ------------------------------------------------------------------------

void MainWindow::_scheduled_playback_changed(bool playing) {
    scheduled_play_button->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
}

void MainWindow::_scheduled_position_changed(qint64 position, qint64 duration) {
    if (_keep_while_hidden(_unshown_scheduled_position, position, duration)) return;
    _show_deck_position(scheduled_seek_slider.get(), scheduled_track, scheduled_current_time.get(),
                        scheduled_total_time.get(), position, duration);
    _update_scheduled_row_progress(position, duration);
}

void MainWindow::_update_scheduled_row_progress(qint64 position, qint64 duration) {
    const double progress = duration > 0 ? double(position) / double(duration) : 0.0;
    const ScheduledRowsKey key{scheduled_coordinator->current_path(), _active_scheduled_clip_id, stack->currentIndex()};
    if (_scheduled_rows_key != key) {
        _scheduled_rows_key = key;
        _scheduled_rows.clear();
        std::vector<QListWidget*> watched{morning_folder_contents, evening_folder_contents, night_folder_contents,
                                          transition_folder_contents, friday_folder_contents};
        for (const auto& entry : adhan_folder_lists) watched.push_back(entry.second);
        // Only what is on screen is searched; an idle player (empty path) matches no file row.
        for (QListWidget* list : watched) {
            if (key.path.isEmpty() || !list->isVisible()) continue;
            for (int row = 0; row < list->count(); ++row) {
                if (list->item(row)->data(Qt::UserRole).toString() == key.path)
                    _scheduled_rows.emplace_back(list, list->model()->index(row, 0));
            }
        }
        if (_scheduled_role == QLatin1String("fixed")) {
            for (int row = 0; row < fixed_clips_list->count(); ++row) {
                if (fixed_clips_list->item(row)->data(Qt::UserRole).toString() == _active_scheduled_clip_id) {
                    _scheduled_rows.emplace_back(fixed_clips_list, fixed_clips_list->model()->index(row, 0));
                    break;
                }
            }
        }
    }
    for (const auto& [list, index] : _scheduled_rows) {
        // A list rebuilt meanwhile: its rows are collected again on the next report.
        if (!index.isValid()) {
            _scheduled_rows_key.reset();
            return;
        }
        // A role that changes repaints its row alone: the whole list, repainted at every report,
        // cost as much as the open playlist page did.
        QListWidgetItem* item = list->item(index.row());
        item->setData(AUDIO_STATE_ROLE, QStringLiteral("current"));
        item->setData(AUDIO_PROGRESS_ROLE, progress);
    }
}

// ---- Wiring of the playlist page and the two decks -----------------------------------------

void MainWindow::_connect_playlist_signals() {
    connect(add_audio_button, &QPushButton::clicked, this, [this] { _add_playlist_audio(); });
    connect(add_folder_button, &QPushButton::clicked, this, [this] { _add_playlist_folder(); });
    connect(remove_track_button, &QPushButton::clicked, this, [this] { _remove_tracks(); });
    PlaylistController* daily = playlist_controller.get();
    connect(clear_playlist_button, &QPushButton::clicked, daily, &PlaylistController::clear);
    connect(playlist_list, &QListView::doubleClicked, this,
            [this](const QModelIndex& row) { playlist_controller->play_index(row.row()); });
    connect(playlist_rows, &QAbstractItemModel::rowsMoved, this, [this] { _playlist_reordered(); });
    // Rows coming into view show their air times at once, not at the next second's pass.
    const auto show_rows_in_view = [this] { _show_playlist_airtimes_in_view(local_now(clock)); };
    connect(playlist_list->verticalScrollBar(), &QScrollBar::valueChanged, this, show_rows_in_view);
    connect(playlist_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, show_rows_in_view);
    connect(prev_button, &QPushButton::clicked, daily, &PlaylistController::previous);
    connect(play_button, &QPushButton::clicked, daily, &PlaylistController::toggle_play_pause);
    connect(stop_button, &QPushButton::clicked, daily, &PlaylistController::stop);
    connect(next_button, &QPushButton::clicked, daily, &PlaylistController::next);
    connect(seek_slider, &QSlider::sliderMoved, daily, [daily](int value) { daily->seek(value); });
    connect(now_track, &ProgressTrackDisplay::seek_requested, daily, [daily](int ms) { daily->seek(ms); });
    // A knob and its hidden slider move together; the slider alone drives the player, first.
    StudioVolumeSlider* volume = volume_slider.get();
    connect(volume, &QSlider::valueChanged, daily, &PlaylistController::set_volume);
    connect(master_volume_knob, &QDial::valueChanged, volume, &QSlider::setValue);
    connect(volume, &QSlider::valueChanged, master_volume_knob, &QDial::setValue);
    connect(shuffle_check.get(), &QCheckBox::toggled, this, [this](bool checked) { _shuffle_changed(checked); });
    connect(repeat_combo.get(), &QComboBox::currentIndexChanged, this, [this] { _repeat_changed(); });

    ScheduledClipCoordinator* clips = scheduled_coordinator.get();
    connect(scheduled_play_button, &QPushButton::clicked, clips, &ScheduledClipCoordinator::toggle_play_pause);
    connect(scheduled_stop_button, &QPushButton::clicked, clips, &ScheduledClipCoordinator::stop);
    connect(scheduled_seek_slider.get(), &QSlider::sliderMoved, clips, [clips](int value) { clips->seek(value); });
    connect(scheduled_track, &ProgressTrackDisplay::seek_requested, clips, [clips](int ms) { clips->seek(ms); });
    StudioVolumeSlider* event_volume = scheduled_volume_slider.get();
    connect(event_volume, &QSlider::valueChanged, clips, &ScheduledClipCoordinator::set_volume);
    connect(scheduled_volume_knob, &QDial::valueChanged, event_volume, &QSlider::setValue);
    connect(event_volume, &QSlider::valueChanged, scheduled_volume_knob, &QDial::setValue);
}

}  // namespace raravu_rarive
