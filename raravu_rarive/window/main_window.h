#pragma once

#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/length_survey.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/scheduled_clip_coordinator.h"
#include "raravu_rarive/cities/world_city_index_holder.h"
#include "raravu_rarive/computer/hourly_chime.h"
#include "raravu_rarive/platform/media_deck.h"
#include "raravu_rarive/platform/power_system.h"
#include "raravu_rarive/programme/airtime.h"
#include "raravu_rarive/programme/timeline.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/window/audio_row_delegate.h"
#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/print_dialog.h"
#include "raravu_rarive/window/playlist_rows.h"
#include "raravu_rarive/window/playlist_view.h"
#include "raravu_rarive/window/rundown_worker.h"
#include "raravu_rarive/window/studio_extensions.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "raravu_rarive/window/workflow_ui.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAbstractButton;
class QAction;
class QTranslator;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLayout;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QSpinBox;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTimeEdit;
class QThreadPool;
class QTimer;
class QVBoxLayout;
// The playlist and broadcast pages.
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListView;
class QListWidget;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimeEdit;

namespace raravu_rarive {

class ComboWheelGuard;
class TimelineRows;
class TimelineView;
class InputBeforeStart;
class PopupDirection;
class ConsoleFader;
class SegmentedChannelMeter;
class AudioDisposal;
class BroadcastLog;
class BroadcastManager;
struct ExpectedItem;
struct ContentGap;
class CommandEngine;
class MediaKeys;
class PrayerScheduler;
class StudioVolumeSlider;
class SystemPowerController;

// Minutes and seconds ("MM:SS", minutes not capped) of a duration; negative counts as zero.
QString format_duration(std::int64_t milliseconds);
// Hours, minutes and seconds ("HH:MM:SS", hours not capped); negative counts as zero.
QString format_span(std::int64_t milliseconds);
// The storage order of scheduled programmes: by schedule mode, prayer, offset and clock text,
// stable, so programmes of one key keep the order in which they were added.
void sort_scheduled_clips(std::vector<ScheduledClip>& clips);
// Selects the entry whose data is `value`; a value that no entry carries selects the first
// entry, never none.
void select_by_data(QComboBox* combo, const QVariant& value);
// Sets each entry's text from its data, keeps the entry with the current data selected (the
// first entry when none has it) and runs no handler of the combo.
void relabel_combo(QComboBox* combo, const std::function<QString(const QString&)>& text_of);

// A label that reports left-button presses.
class ClickableLabel : public SteadyLabel {
    Q_OBJECT

public:
    using SteadyLabel::SteadyLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The framed section every page and console part uses; the object name tells the style sheet
// which of the two kinds it is.
class Card : public QFrame {
    Q_OBJECT

public:
    explicit Card(bool hero = false, QWidget* parent = nullptr);
};

// The card of one prayer on the dashboard; a left-button press opens its colour customiser.
class PrayerCard : public Card {
    Q_OBJECT

public:
    using Card::Card;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Message boxes of the window go through this seam so that tests answer them without a modal
// loop. The default shows a real box.
class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // A warning that does not hold up the caller: the box stays beside the window until the
    // operator closes it (then it goes), and its text may change meanwhile. None when nothing
    // is left open.
    virtual QMessageBox* open_warning(QWidget* parent, const QString& title, const QString& text);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    // Yes and No, No the default; true only for Yes. The icon is a question mark, or a warning
    // sign with `warning`.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text, bool warning = false);
    // The chosen files, or none when cancelled. The dialog opens where `near` (the file or
    // folder that the field being filled names, or empty text) lies.
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& near);
    // The chosen folder, or empty text when cancelled.
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& near);
    // The operator's colour, or an invalid colour when the choice was cancelled.
    virtual QColor colour(QWidget* parent, const QColor& initial, const QString& title);

private:
    // Where the last file or folder was chosen, for a field that names nothing yet.
    QString _last_folder;
};

// What the window's controllers reach the computer through. Each empty entry means the real
// thing; tests fill them so that a window never plays sound, presses media keys or holds the
// computer awake.
struct WindowLayers {
    DeckFactory decks;                                      // the three players' media decks
    std::optional<SystemPrograms> programs;                 // shutdown, systemctl, pactl ...
    std::function<std::unique_ptr<MediaKeys>()> media_keys;
    std::function<std::unique_ptr<KeepAwake>()> keep_awake;
    ChimeSoundFactory chime_sounds;
    WorldCityIndexHolder::Factory world_city_index;         // the index of the shipped city data
    std::function<std::shared_ptr<AudioSystem>()> audio_system;  // master volume, other programs
    std::function<void(const QStringList&)> start_copy;          // the program's own new copy
};

// The one application window. It owns the settings store, the settings of the process, the
// controllers and the widgets; the parts of the window are split over several source files.
class MainWindow : public StudioExtensions {
    Q_OBJECT

public:
    // Without a store, the default document in the data folder is used. Every "now" of the
    // window and its controllers comes from `clock`.
    explicit MainWindow(std::unique_ptr<SettingsStore> store = nullptr, Clock& clock = system_clock(),
                        const WindowLayers& layers = {});
    ~MainWindow() override;

    // ---- Construction and texts --------------------------------------------------------
    QString language() const;
    // Text of a key in the interface language, read afresh at every call; values fill the
    // "{name}" placeholders.
    QString t(const QString& key, const QVariantMap& values = {}) const;
    // Builds the other pages, wires every control and controller and starts the broadcast, at
    // once; after its first paint the window does it on its own, over several passes of the
    // event loop (_next_start_step), and a call meanwhile does the rest at once. Calls after
    // the start has completed do nothing.
    void complete_start();
    void _build_status_bar();
    void _complete_start_after_first_paint();
    // One step, from the event loop, of what follows the first paint: the next page's build,
    // the rest of the start once every page is built, then the joining of the pages; false
    // once nothing is left.
    bool _next_start_step();
    // Wires every control and controller, starts the timers and the scheduler and puts the
    // broadcast on the air, in one go, once every page is built.
    void _finish_start();
    // The sidebar, header, console and dashboard, with a stand-in for every other page.
    void _build_frame();
    // The other pages, each held outside the window until it joins (see _hold_page).
    void _build_pages();
    // Builds the next page; false once every page is built.
    bool _build_next_page();
    void _build_player_pages();
    void _hold_named_page(int index, QWidget* (MainWindow::*build)());
    std::size_t _page_builds_done = 0;
    InputBeforeStart* _input_before_start = nullptr;
    // Fills what the first paint shows (the frame and the dashboard) from the settings and
    // today's prayer times, running no handler: nothing is wired yet.
    void _show_first_screen();
    void _fit_to_screen();
    void _show_status_bar_when_needed();
    // The size `_fit_to_screen` chose, until the window is first shown.
    std::optional<QSize> _fitted_size;

    // ---- Tray, full refresh, navigation and visibility ---------------------------------
    void _build_tray(const QIcon& icon);
    void _connect_signals();
    void _refresh_all();
    // The console's volume knobs and the playlist's shuffle and repeat, from the settings.
    void _show_console_values();
    void _show_page(int index);
    void _apply_console_visibility(std::optional<int> page_index = std::nullopt);
    void _toggle_sidebar();
    void _apply_sidebar_visibility();

    // ---- Language and appearance -------------------------------------------------------
    // Every text in the window's language, the day's timeline made again with them: the callers
    // besides the language list change what the day is made from (the city, its times).
    void apply_language();
    // Every text but the timeline's.
    void _translate_texts();
    QString _location_text() const;
    void _apply_theme_stylesheet();
    // Whether the sheet set last holds the right-to-left rules.
    bool _sheet_right_to_left = false;
    void _language_changed();
    // The language pass, one area each (main_window_language.cpp); every text from scratch.
    void _translate_shell();
    // The window's title and direction, the sidebar and the header.
    void _translate_frame();
    // Qt's own texts (the print, file and message dialogs, a field's editing menu) in the
    // interface language, from the catalogues Qt ships, where it has one for the language.
    void _load_qt_translations();
    std::unique_ptr<QTranslator> _qt_translator;
    PopupDirection* _popup_direction = nullptr;
    QString _qt_translations_language;
    void _translate_dashboard();
    void _translate_player_bars();
    void _translate_playout_pages();
    void _translate_programme_pages();
    void _set_timeline_headings();
    void _translate_commands_page();
    void _translate_settings_page();
    void _translate_closing();
    void _set_text(QLabel* label, const char* key);
    void _set_text(QAbstractButton* button, const char* key);
    // Option combos relabelled from their item data (main_window_option_combos.cpp).
    void _relabel_by_key(QComboBox* combo, const std::function<QString(const QString&)>& key_of);
    void _translate_prayer_combo(QComboBox* combo);
    void _translate_anchor_combo();
    void _translate_resume_modes();
    void _translate_fixed_sources();
    void _translate_schedule_modes();
    void _translate_repeat_modes();
    void _translate_daily_rotation_controls();
    void _translate_night_schedule_mode();
    void _translate_theme_combo();
    void _translate_method_combos();
    // Clock style, studio skin and the two customisers (main_window_appearance.cpp).
    void _apply_clock_style();
    static QStringList _widest_clock_texts(const ClockDisplayConfig& display);
    void _apply_studio_skin();
    static void _style_colour_button(QPushButton* button, const QString& colour);
    void _show_clock_customizer();
    void _show_prayer_card_customizer(const QString& prayer);
    void _connect_appearance_signals();

    // ---- Saving, errors, tray and quitting ---------------------------------------------
    // Saves the whole document on the store's thread from a copy of the settings: a station's
    // document (rundowns, history, duration cache) must not hold up the GUI thread. A failure
    // reaches `_show_save_failure` and the status line. While saves are held it only notes that
    // one is wanted.
    void _autosave();
    // Saves asked for while this is above zero wait for the holder's one save, taken at its end:
    // each save copies the whole duration cache on the GUI thread, one node per file.
    int _saves_held = 0;
    bool _save_waiting = false;
    // The same save, written before it returns: a quit must not end before its save, and its
    // failure is shown in a box that waits for the operator.
    void _save_now();
    void _on_save_finished(const QString& failure);
    // Tells, on the status line and on standard error, that the settings cannot be saved and
    // why; empty text once a save has written them again.
    void _note_save_problem(const QString& problem);
    // One box at a time: failures that come while it is open are counted in its text.
    void _show_save_failure(const QString& message);
    // At start-up: a data folder that takes no file is told as soon as the store has tried it,
    // not at the first change; from then on a file found out of place in the data folder (a
    // link, another user's file, one that others may write) is journalled and shown.
    void _check_settings_can_be_saved();
    void _report_unsafe_file(const QString& message);
    void _show_error(const QString& message);
    void _show_from_tray();
    void _quit();
    // The same for SIGTERM, SIGINT and SIGHUP, with no box that waits for an operator; a quit
    // under way is left to end.
    void _quit_unattended();
    // Saves first (unless a quit has just saved); then hides to the tray while the tray icon
    // shows (the broadcast goes on), or accepts and ends the application.
    void closeEvent(QCloseEvent* event) override;
    // Shown again from the tray: the players' displays take the last reports they missed, the
    // clock its time, and the meters their levels again (hidden, they are not fed).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void _run_custom_command();
    // Factory reset (main_window_factory_reset.cpp): archives the document, writes the
    // defaults and ends with FACTORY_RESET_EXIT_CODE; without a supervisor to restart it, the
    // program first starts its own new copy.
    void _factory_reset();
    void _start_new_copy();
    // Country, region and city pickers (main_window_pickers.cpp).
    void _refresh_cities();
    void _populate_regions(const QString& preferred = {});
    void _populate_cities();
    // The location of a city row's data; none for an absent or empty row.
    static std::optional<Location> _city_row_location(const QVariant& data);
    // Commands page: the Adhan rules, the power status and the chime (main_window_automation.cpp).
    void _load_automation_controls();
    void _load_power_controls();
    void _update_power_status();
    void _power_schedule_mode_changed();
    void _save_automation();
    // Manual prayer times of today (main_window_manual_times.cpp).
    void _apply_manual_times();
    // The rundown on the air planned again around the times that fire now and the lengths now
    // known, after manual times were applied or cleared or an event's clip was measured.
    void _replan_rundown_on_air();
    // One "name: HH:MM" line per prayer, as the paste field shows a stored schedule.
    QString _manual_times_text(const ManualPrayerSchedule& schedule) const;
    // The printed month's rows (main_window_print_rows.cpp): mode "hijri" or "gregorian".
    std::vector<QStringList> _build_print_month_rows(const QString& mode, int year, int month);
    // The Gregorian day on which the window shows the given Hijri date.
    QDate _gregorian_for_effective_hijri(const HijriDate& value) const;
    // The automatic volume target's live handler (main_window_settings_loading.cpp).
    void _automatic_volume_target_changed(int value);
    // The three players pick up the volume mode and target: playlist, scheduled, Adhan.
    void _refresh_volume_controllers();
    // The settings, reference and automation group of the wiring.
    void _connect_settings_signals();

    // Starts the program's new copy after a factory reset, given its command line.
    std::function<void(const QStringList&)> _start_copy;

    // ---- Broadcast runtime: prayers and the Adhan --------------------------------------
    // Runs one runtime step; a failure is shown in the status bar instead of leaving the slot.
    void _guarded(const std::function<void()>& step);
    // A single-shot of the runtime, never kept or cancelled.
    void _after(std::int64_t milliseconds, void (MainWindow::*step)());
    void _show_balloon(const QString& text);
    void _resume_playlist_player();
    void _on_prayer_due(const QString& key, const DateTime& when);
    void _begin_adhan(const QString& key, const std::optional<DateTime>& when = std::nullopt);
    void _on_adhan_started(const QString& key, const QString& path);
    void _on_adhan_finished(const QString& key);
    void _schedule_protected_end_resume(const ProtectedEvent& event, const DateTime& now);
    void _resume_after_protected_event();
    // The event's audio ended before its window does: the plan's next row plays now.
    void _go_on_before_window_end(const DateTime& protected_end);
    // The Adhan's window was cut before the next prayer's: what of it plays ends in time.
    void _watch_cut_window(const ProtectedEvent& planned);
    void _end_cut_window();

    // ---- Broadcast runtime: scheduled clips, transitions and the scheduled player ------
    void _on_fixed_clip_due(const ScheduledClip& clip, const DateTime& when);
    void _queue_fixed_clip(const ScheduledClip& clip, const DateTime& when);
    void _start_next_pending_fixed();
    bool _start_fixed_clip(const ScheduledClip& clip, const std::optional<PlaybackSnapshot>& snapshot_override = std::nullopt,
                           const std::optional<DateTime>& when = std::nullopt);
    // The air is taken (live, an Adhan due or playing, a clip): no before clip starts.
    bool _transition_barred() const;
    void _on_transition_due(const QString& kind, const QVariant& event, const DateTime& when);
    void _start_before_clip(const ProtectedEvent& event, const std::optional<PlaybackSnapshot>& snapshot);
    void _on_scheduled_clip_started(const QString& path);
    void _on_scheduled_clip_finished(const QString& path);
    void _clear_scheduled_state();
    QString _choose_transition_path(const QDate& day, const QString& phase = QStringLiteral("before"),
                                    const QString& event_kind = QStringLiteral("prayer"));

    // ---- Broadcast runtime: the rundown, recovery and audio faults ----------------------
    void _sync_to_rundown();
    bool _try_activate_standby();
    // After an activation: when the new rundown plans the file on the air now, the playlist
    // takes `files` around its row and the file plays on; false when it does not.
    bool _keep_file_on_air(const QStringList& files, const DateTime& now);
    // True when `path` is a file the playlist may play: it exists and is not refused.
    bool _plays_file(const QString& path) const;
    // The playlist row that holds the expected item; none when no row does.
    std::optional<int> _expected_row(const ExpectedItem& expected) const;
    void _cover_vanished_item(const ExpectedItem& expected);
    // How long playlist row `row` waits for its planned start once the row before it ends: the
    // rundown on the air plans a gap or a protected window between them (0: it follows at once).
    std::int64_t _planned_wait_ms(int row) const;
    std::optional<qint64> _planned_start_in_ms(int row) const;
    // The planned part of the row on the air when the rundown cuts it short of its file.
    std::optional<qint64> _planned_cut_ms() const;
    // True while a content file of `manifest` (of the playlist, for a manifest not ready) may
    // play.
    bool _has_playable_content(const RundownManifest& manifest) const;
    void _report_missing_content(const RundownManifest& manifest);
    void _auto_sync_changed(bool checked);
    std::optional<ProtectedEvent> _current_protected_event(const DateTime& now) const;
    bool _recover_active_protected_event(const std::optional<DateTime>& now = std::nullopt);
    void _schedule_protected_recovery(const ProtectedEvent& event, const DateTime& now);
    void _recover_or_resume_protected_event();
    void _on_audio_error(const QString& message);
    void _on_audio_self_healed(const QString& action, const QString& path);
    void _on_track_rejected(const QString& path, const QString& reason, qint64 remaining_ms, int failed_index);
    // The active rundown's slot on `row`, due while its file is gone, given to the separators
    // `candidates` and journalled; the separator that now plays on `row`, or none when the
    // rundown is not the playlist's or nothing changed.
    // The separators of today's section, their lengths learned into `durations`.
    QStringList _separator_candidates(std::map<QString, std::int64_t>& durations);
    // The next content row of the active rundown, due within a moment while its file is missing,
    // given to separators before it comes (see _cover_vanished_rundown).
    void _cover_missing_row_ahead(const DateTime& now);
    std::optional<QString> _cover_vanished_rundown(const QStringList& candidates,
                                                   const std::map<QString, std::int64_t>& durations, int row);

    // ---- Pages that show the runtime's state (filled by their page issues) -------------
    void _refresh_fixed_clips();
    void _refresh_sequence_status();
    void _refresh_timeline();
    void _refresh_special_folder_lists();

    // ---- Playlist handlers the runtime leans on (main_window_playlist.cpp) -------------
    void _track_changed(int index, const QString& path);
    void _position_changed(qint64 position, qint64 duration);
    void _playback_changed(bool playing);
    void _scheduled_playback_changed(bool playing);
    void _scheduled_position_changed(qint64 position, qint64 duration);
    void _update_scheduled_row_progress(qint64 position, qint64 duration);
    // A position report is only kept while the window is hidden in the tray, where nothing of
    // it shows; true when it was kept.
    struct PositionReport {
        qint64 position = 0, duration = 0;
    };
    bool _keep_while_hidden(std::optional<PositionReport>& kept, qint64 position, qint64 duration);
    // Hidden in the tray on purpose, not merely never shown yet.
    bool _hidden_on_purpose() const;
    void _update_playlist_policy_visuals();
    void _show_mode_lamps();
    QStringList _audio_dialog(const QString& near = {});
    // One deck's hidden seek slider, progress display and two time readouts at a position report.
    void _show_deck_position(QSlider* seek, ProgressTrackDisplay* track, QLabel* remaining, QLabel* total,
                             qint64 position, qint64 duration);
    // Whether the meters are to repaint with this report or the next: their levels came in within
    // two reports' interval and a little more, and the meter timer, whose next tick shows what
    // waits for them, runs. The progress strips' reports then wait for that repaint.
    bool _meters_repaint_soon() const;
    void _show_held_progress();
    // Rows of the playlist: built again only here, in the same short time for a list of any
    // length; air times, the marks of the playing, the next and the expected row, and the
    // current row's progress change in place.
    void _refresh_playlist();
    using PlaylistMarks = PlaylistRows::Marks;
    PlaylistMarks _playlist_marks_now() const;
    void _centre_current_row(const PlaylistMarks& marks);
    // Repaints the rows whose marks change, from those last shown to those of now.
    void _move_playlist_marks();
    // The rows in the interface language: the words of their marks and tooltips change in
    // place, the rows, their layout, selection and scroll position stay.
    void _translate_playlist_rows();
    void _on_playlist_changed();
    // The second's pass: the air times of the rows in view, from the layout kept while the
    // playlist stands, and a slice more of that layout; the other rows are answered as they
    // come into view, which shows theirs alone.
    void _update_playlist_airtimes(const DateTime& now);
    void _show_playlist_airtimes_in_view(const DateTime& now);
    std::pair<int, int> _playlist_rows_in_view() const;
    void _update_expected_marker();

    // ---- What the air will do: planned silence, a failed generation, days without content
    // (main_window_air_notices.cpp)
    void _build_air_notices();
    // The marker's line while the active rundown plans no item now.
    QString _unplanned_air_text(const DateTime& now) const;
    QString _planned_silence_text(const DateTime& now, const DateTime& ends) const;
    // Empty while the last generation did not fail.
    QString _generation_failure_text() const;
    QString _content_gap_reason(const ContentGap& gap) const;
    // Today and tomorrow, on the computer's clock, where they play no content.
    std::vector<ContentGap> _content_gaps_ahead(const DateTime& now) const;
    // The notice lines of Home, the playlist page and the General page, and the status line's.
    void _update_air_notices(const DateTime& now);
    // The console names the silence instead of the last track while the air is silent on
    // purpose, and the track again as soon as it plays or is planned.
    void _show_air_state_on_console(const QString& text);
    void _show_current_track_on_console();
    // One journal record for each day of [from, to) that the generation leaves without content.
    // The Home line of today's content slots that separators filled because their files were
    // missing when due; empty when there are none.
    QString _covered_content_text(const DateTime& now) const;
    void _journal_content_gaps(const DateTime& from, const DateTime& to, const QStringList& warnings);
    // A status text that names the event on the air of `owner` ("adhan", "scheduled"), taken
    // away when that event ends.
    void _show_event_status(const QString& owner, const QString& text);
    void _end_event_status(const QString& owner);
    bool _console_shows_air_state = false;
    std::map<QString, QString> _event_status_texts;
    // The journal held an earlier session's records when the window opened: a start inside an
    // event is then a restart, and one that takes the event up says so.
    bool _resumes_a_session = false;
    // The row after `current` that the player goes on to, or -1 (shuffle, none current, the end).
    int _next_playlist_index(int current) const;
    // Editing and the playback policy.
    void _add_playlist_audio();
    void _add_playlist_folder();
    void _remove_tracks();
    void _playlist_reordered();
    void _shuffle_changed(bool checked);
    void _repeat_changed();
    void _start_anchor_changed();
    void _connect_playlist_signals();

    int _expected_playlist_index = -1;
    std::int64_t _expected_playlist_position = 0;
    // The rows of the clip on the scheduled player, found again when the clip, its id or the
    // page changes; a row its list has since deleted reads as an invalid index.
    struct ScheduledRowsKey {
        QString path;
        QString clip_id;
        int page = -1;
        bool operator==(const ScheduledRowsKey&) const = default;
    };
    std::optional<ScheduledRowsKey> _scheduled_rows_key;
    std::vector<std::pair<QListWidget*, QPersistentModelIndex>> _scheduled_rows;

    // ---- Daily broadcast, remembrances, Friday folders, occasions (main_window_daily.cpp)
    void _preview_special_audio(QListWidgetItem* item);
    void _refresh_friday_folder_contents();
    void _update_daily_status();
    QString _daily_source_text(const QString& stored) const;
    void _update_generation_mode_controls();
    void _daily_rotation_mode_changed();
    void _night_schedule_mode_changed();
    void _daily_enabled_changed(bool enabled);
    void _daily_generation_mode_changed(bool checked = false);
    void _daily_rotation_changed();
    void _evening_lead_changed(int minutes);
    void _night_schedule_changed();
    void _transition_lead_changed(int minutes);
    void _choose_daily_source(bool friday);
    void _remove_daily_sources(bool friday);
    void _choose_special_folder(const QString& kind);
    void _clear_special_folder(const QString& kind);
    void _restore_builtin_special(const QString& kind);
    void _update_occasion_status();
    void _refresh_occasion_selector(const QString& preferred_id = {});
    void _occasion_selected();
    void _new_occasion();
    void _add_occasion_folder();
    void _remove_occasion_folders();
    void _save_occasion();
    void _delete_occasion();
    void _connect_daily_signals();
    // The folder the operator chose, absolute with links resolved; empty when cancelled.
    QString _choose_folder();
    // Tells the scheduler the daily record and the transition switch and lead.
    void _hand_daily_settings_to_scheduler();

    // The stored sources and the language the four special lists were built from.
    std::optional<QStringList> _special_sources_signature;
    QString _editing_occasion_id;  // empty while a new occasion is composed

    // ---- Mixer page and live mode (main_window_mixer.cpp) ------------------------------
    QWidget* _build_mixer_page();
    void _translate_mixer_page();
    QString _scheduled_mixer_bus() const;
    void _apply_mixer_audio();
    void _update_mixer_gain_label(const QString& bus);
    void _mixer_channel_changed(const QString& bus);
    void _refresh_mixer_controls();
    void _reset_mixer_bus();
    void _refresh_mixer_preset_combo(const QString& preferred = {});
    void _save_mixer_preset();
    void _delete_mixer_preset();
    void _apply_selected_mixer_preset();
    void _load_mixer_processor_controls();
    void _mixer_processor_changed();
    void _studio_skin_changed();
    void _on_mixer_level(const QString& bus, double rms, double peak);
    void _decay_mixer_meters();
    void _wake_mixer_meters();
    void _follow_meter_audio();
    // The levellers of the three players (playlist, event deck, Adhan), whose levels the meters show.
    std::array<AutomaticVolumeLeveler*, 3> _player_levelers() const;
    void _toggle_live();
    void _start_live();
    void _end_live();
    void _activate_standby_after_live();
    void _return_from_live();
    void _start_live_fade(double target, std::function<void()> callback = {});
    void _live_fade_tick();
    void _load_live_controls();
    void _live_settings_changed();
    void _live_tick();
    void _update_live_ui();
    void _live_pulse_tick();
    void _on_stereo_level(double left, double right);

    // ---- Owned objects, in the order of construction -----------------------------------
    Clock& clock;
    // Qt's font database, filled on a worker while the players are made; the future of
    // std::async waits for its task as it goes.
    std::future<void> _font_database_filled;
    std::unique_ptr<SettingsStore> store;
    AppSettings settings;
    std::unique_ptr<PlaylistController> playlist_controller;
    std::unique_ptr<AdhanCoordinator> adhan_coordinator;
    std::unique_ptr<ScheduledClipCoordinator> scheduled_coordinator;
    std::unique_ptr<BroadcastManager> broadcast_manager;
    std::unique_ptr<BroadcastLog> broadcast_log;
    std::unique_ptr<AudioDisposal> audio_disposal;  // rejected files set aside off the GUI thread
    std::unique_ptr<CommandEngine> command_engine;
    std::unique_ptr<SystemPowerController> power_controller;
    std::unique_ptr<HourlyChime> hourly_chime;
    std::unique_ptr<PrayerScheduler> scheduler;  // owns its calculator
    WorldCityIndexHolder world_city_index;  // built on a worker thread; reading it waits
    std::unique_ptr<WindowDialogs> dialogs = std::make_unique<WindowDialogs>();

    // ---- Containers the page builders fill ---------------------------------------------
    QList<QPushButton*> nav_buttons;

    // ---- Runtime state -----------------------------------------------------------------
    bool _quitting = false;
    QString _save_problem;
    QLabel* save_problem_label = nullptr;  // on the status line while saves fail
    QPointer<QMessageBox> _save_failure_box;
    int _save_failures_while_open = 0;
    // While saves fail, the save is tried again this often; once one writes, the status line
    // says so this long.
    static constexpr int SAVE_RETRY_MS = 20000;
    static constexpr int SAVED_AGAIN_SHOWN_MS = 15000;
    QTimer* save_retry_timer = nullptr;
    bool _unattended_quit = false;
    QPointer<QMessageBox> _unsafe_file_box;
    std::vector<ScheduledClip> _pending_fixed_clips;
    std::map<QString, DateTime> _pending_fixed_when;
    bool _fixed_start_suspended = false;
    QString _scheduled_role;
    QString _active_scheduled_clip_id;
    std::optional<ScheduledClip> _active_scheduled_clip;
    std::optional<DateTime> _active_scheduled_when;
    std::optional<DateTime> _active_scheduled_protected_end;
    std::optional<PlaybackSnapshot> _priority_snapshot;
    QString _pending_post_transition;
    std::optional<DateTime> _pending_post_protected_end;
    // Where the window of the Adhan on the air was cut short before the next prayer's window.
    std::optional<DateTime> _cut_window_end;
    QString _active_adhan_path;
    bool _sync_in_progress = false;
    double _last_rundown_sync_at = 0.0;
    QString _last_sync_action;  // of the last completed synchronisation, empty before the first
    std::vector<ProtectedEvent> _runtime_events;
    std::set<QString> _sequence_consumed_events;
    int _consecutive_audio_errors = 0;
    std::optional<PositionReport> _unshown_position, _unshown_scheduled_position;
    bool _clock_readings_behind = false;  // a second went by while hidden in the tray
    bool _startup_complete = false;
    bool _start_completed = false;  // every page built, everything wired and started
    // Live takeover: written only by the live mode; nothing of it is stored.
    bool _live_active = false;
    bool _live_return_pending = false;
    std::optional<PlaybackSnapshot> _live_snapshot;
    std::optional<DateTime> _live_started_at;
    double _live_fade_current = 1.0;
    double _live_fade_target = 1.0;
    std::function<void()> _live_fade_callback;
    double _live_fade_step = 0.0;
    bool _live_pulse_on = false;

    // ---- Frame -------------------------------------------------------------------------
    QWidget* sidebar = nullptr;
    QLabel* brand_ar = nullptr;
    MetallicBrand* brand_en = nullptr;
    QPushButton* print_prayer_times_nav_button = nullptr;
    QLabel* sidebar_location = nullptr;
    QVBoxLayout* header_outer = nullptr;
    QPushButton* sidebar_toggle_button = nullptr;
    QLabel* page_title = nullptr;
    std::unique_ptr<QLabel> page_subtitle;  // sits in no layout and has no parent widget
    QPushButton* header_city = nullptr;
    QComboBox* language_combo = nullptr;
    QFrame* receiver_console_shell = nullptr;
    QWidget* clock_panel = nullptr;
    QWidget* persistent_player_bar = nullptr;
    QWidget* scheduled_player_bar = nullptr;
    QStackedWidget* stack = nullptr;

    // ---- Pages held back until the first paint (main_window.cpp) -----------------------
    // Every page but the one shown waits outside the styled window, under a stand-in of its
    // name, so the style sheet restyles it after the operator sees the window.
    void _hold_page(int index, QWidget* page);
    // The stand-in of a page until the page is built and in place, named by its key.
    QWidget* _placeholder_page(const QString& key);
    // The page at `index`, held or in place.
    QWidget* _page(int index) const;
    // Puts a held page in its place at once, with every piece of it; a page in place already is
    // left as it is.
    void _attach_page(int index);
    // One step of the joining: a page without its larger parts, or the next of its parts.
    void _attach_next_page();
    void _attach_all_pages();
    bool _pages_held() const;
    // A part of a page that joins the window after the rest of the page: each step restyles a
    // bounded number of widgets. Until then a hidden stand-in keeps its place in its layout.
    struct HeldPiece {
        QPointer<QWidget> widget;
        QPointer<QWidget> stand_in;
        QPointer<QLayout> layout;
        bool shown_or_hidden_by_hand = false;
        bool hidden = false;
        // The part's parent's children as they stood: back in place, the part takes its turn
        // among them again (their order is the stacking and the search order).
        QList<QPointer<QWidget>> siblings;
    };
    // Moves the larger parts of `widget` out to the holder until what stays holds at most the
    // widgets of one step; a page's parts join later, the last taken out first.
    void _take_out_pieces(QWidget* widget, std::vector<HeldPiece>& pieces);
    // The page without the parts it keeps back, in its place.
    void _join_page(int index);
    // Parts of the page at `index` until `budget` widgets have joined; the page is complete
    // when the last has.
    void _join_pieces(int index, int budget);
    void _complete_joined_page(int index);
    // Walks over the window and the pages it still holds back.
    template <class T>
    QList<T*> _all_children() const {
        QList<T*> found = findChildren<T*>();
        if (_held_pages_owner) found += _held_pages_owner->findChildren<T*>();
        return found;
    }
    // Declared before the widgets held by pointers of their own, so it goes after them.
    std::unique_ptr<QWidget> _held_pages_owner;
    std::map<int, QWidget*> _held_pages;
    // The pages in place whose parts are still held, by index.
    std::map<int, std::vector<HeldPiece>> _held_pieces;

    // ---- Receiver console, player bars and dashboard (main_window_console.cpp) ---------
    QWidget* _build_clock_panel();
    QWidget* _build_persistent_player_bar();
    QWidget* _build_scheduled_player_bar();
    QWidget* _build_dashboard_page();
    std::pair<QScrollArea*, QVBoxLayout*> _scroll_page();
    static void _elevate(QWidget* widget, int blur = 22, int offset_y = 5);
    static void _configure_audio_list(QListView* widget);
    // The console's, the decks' and the dashboard's share of the language pass.
    void _translate_console();
    void _update_clock();
    // What the one-second clock shows: the clock face, the preview of the Hijri date and the
    // playlist's air times.
    void _show_clock_readings(const DateTime& now);
    // The console's clock and its two dates; hands back the Hijri date as shown.
    QString _show_clock_face(const DateTime& now);
    // The two date lines as last made, with what they were made from.
    struct DateLines {
        QDate day;
        QString language;
        HijriDisplayConfig hijri_display;
        QString gregorian_line, hijri_line, hijri;
    };
    std::optional<DateLines> _date_lines;
    // A date line as last elided into its label: the room and the font it was measured in.
    struct ShownDateLine {
        int room = -1;
        QFont font;
        QString text;
    };
    ShownDateLine _gregorian_line_shown, _hijri_line_shown;
    HijriDate _effective_hijri_date(const QDate& today) const;
    // New prayer times: the cards and the calculator's difference show them and the runtime
    // events follow them.
    void _update_times(const ZizareVurud& prayer_times);
    void _show_prayer_times(const ZizareVurud& prayer_times);
    void _update_countdown(const QString& key, const DateTime& when, int remaining);
    void _show_countdown(const QString& key, int remaining);
    // The scheduler could not calculate `day`: today's cards and countdown fall back to their
    // empty faces rather than keep another day's times, and the journal keeps the reason.
    void _show_calculation_failure(const QDate& day, const QString& message);
    void _apply_countdown_contrast(const QString& prayer);

    // Receiver console.
    QLabel* stereo_screw_left = nullptr;
    MetallicBrand* stereo_brand = nullptr;
    ModeLED* auto_mode_led = nullptr;
    ModeLED* manual_mode_led = nullptr;
    QLabel* stereo_brand_subtitle = nullptr;
    ClickableLabel* large_clock = nullptr;
    QLabel* gregorian_date_label = nullptr;
    QLabel* hijri_date_label = nullptr;
    StereoNeedleMeter* header_stereo_meter = nullptr;
    RotaryVolumeKnob* master_volume_knob = nullptr;
    RotaryVolumeKnob* scheduled_volume_knob = nullptr;
    QPushButton* live_quick_button = nullptr;
    QLabel* stereo_screw_right = nullptr;

    // Main deck. The controls that sit in no layout of the bar are owned here; the playlist
    // page places the policy controls when it exists.
    QLabel* now_caption = nullptr;
    ProgressTrackDisplay* now_track = nullptr;
    QPushButton* prev_button = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* next_button = nullptr;
    QPushButton* mini_dashboard_button = nullptr;
    QWidget* persistent_bottom_widget = nullptr;
    QLabel* current_time = nullptr;
    QSlider* seek_slider = nullptr;
    QLabel* total_time = nullptr;
    std::unique_ptr<QCheckBox> shuffle_check;
    std::unique_ptr<QLabel> repeat_label;
    std::unique_ptr<QComboBox> repeat_combo;
    std::unique_ptr<QLabel> volume_caption;
    std::unique_ptr<StudioVolumeSlider> volume_slider;

    // Event deck; the five controls outside the bar are owned here.
    QLabel* scheduled_caption = nullptr;
    ProgressTrackDisplay* scheduled_track = nullptr;
    QPushButton* scheduled_play_button = nullptr;
    QPushButton* scheduled_stop_button = nullptr;
    std::unique_ptr<QLabel> scheduled_current_time;
    std::unique_ptr<QSlider> scheduled_seek_slider;
    std::unique_ptr<QLabel> scheduled_total_time;
    std::unique_ptr<QLabel> scheduled_volume_label;
    std::unique_ptr<StudioVolumeSlider> scheduled_volume_slider;

    // Dashboard.
    Card* hero_card = nullptr;
    QLabel* hero_caption = nullptr;
    QLabel* hero_prayer = nullptr;
    QLabel* hero_master_meter_caption = nullptr;
    MasterLevelMeter* hero_master_meter = nullptr;
    QLabel* hero_remaining = nullptr;
    SteadyLabel* hero_countdown = nullptr;
    QLabel* today_title = nullptr;
    QLabel* calculation_note = nullptr;
    QLabel* content_notice_home = nullptr;
    // Beside the status line's temporary messages, which hide it while they show.
    QLabel* air_status_label = nullptr;
    std::map<QString, PrayerCard*> prayer_cards;
    std::map<QString, QLabel*> prayer_name_labels;
    std::map<QString, QLabel*> prayer_time_labels;
    QString _highlighted_prayer;

    // ---- Mixer page ----------------------------------------------------------------------
    QLabel* live_title = nullptr;
    QLabel* live_status = nullptr;
    QLabel* live_elapsed = nullptr;
    QLabel* live_note = nullptr;
    QLabel* live_return_label = nullptr;
    QComboBox* live_return_combo = nullptr;
    QLabel* live_adhan_policy_label = nullptr;
    QComboBox* live_adhan_policy_combo = nullptr;
    QLabel* live_fade_label = nullptr;
    QDoubleSpinBox* live_fade_spin = nullptr;
    QLabel* live_safety_label = nullptr;
    QSpinBox* live_safety_spin = nullptr;
    QPushButton* live_toggle_button = nullptr;
    QLabel* mixer_presets_title = nullptr;
    QLabel* studio_skin_label = nullptr;
    QComboBox* studio_skin_combo = nullptr;
    QComboBox* mixer_preset_combo = nullptr;
    QLineEdit* mixer_preset_name = nullptr;
    QPushButton* mixer_apply_preset_button = nullptr;
    QPushButton* mixer_save_preset_button = nullptr;
    QPushButton* mixer_delete_preset_button = nullptr;
    QLabel* mixer_channels_title = nullptr;
    // Keyed by bus key; handlers walk MIXER_BUS_KEYS for the strips' order.
    std::map<QString, QLabel*> mixer_channel_titles;
    std::map<QString, ConsoleFader*> mixer_sliders;
    std::map<QString, QLabel*> mixer_gain_labels;
    std::map<QString, QPushButton*> mixer_mute_checks;
    std::map<QString, QPushButton*> mixer_solo_checks;
    std::map<QString, SegmentedChannelMeter*> mixer_meters;
    QLabel* mixer_processor_title = nullptr;
    QLabel* mixer_processor_note = nullptr;
    QComboBox* mixer_processor_bus_combo = nullptr;
    QCheckBox* mixer_compressor_check = nullptr;
    QDoubleSpinBox* mixer_threshold_spin = nullptr;
    QDoubleSpinBox* mixer_ratio_spin = nullptr;
    QDoubleSpinBox* mixer_makeup_spin = nullptr;
    QCheckBox* mixer_limiter_check = nullptr;
    QDoubleSpinBox* mixer_ceiling_spin = nullptr;
    QPushButton* mixer_reset_bus_button = nullptr;
    QLabel* mixer_processor_bus_label = nullptr;
    QLabel* mixer_threshold_label = nullptr;
    QLabel* mixer_ratio_label = nullptr;
    QLabel* mixer_makeup_label = nullptr;
    QLabel* mixer_ceiling_label = nullptr;

    // ---- Playlist and broadcast pages (main_window_pages.cpp) ---------------------------
    // Builds the playing-now page (returned) and the playlist builder, remembrances and
    // programs pages, once, after the persistent player bar.
    QWidget* _build_player_page();
    // Puts the stored daily-broadcast and transition settings into their controls, with the
    // value signals blocked, and derives every state that follows a mode.
    void _refresh_daily_broadcast_controls();
    QString _special_source_label(const QString& source) const;

    QScrollArea* playlist_builder_page = nullptr;
    QScrollArea* remembrances_page = nullptr;
    QScrollArea* programs_page = nullptr;

    // Daily automation card: header, rotation schedule, sources, separator, status line.
    QLabel* daily_automation_title = nullptr;
    QCheckBox* daily_enabled_check = nullptr;
    QFrame* playlist_policy_bar = nullptr;
    QLabel* daily_automation_note = nullptr;
    QLabel* daily_refresh_mode_label = nullptr;
    QComboBox* daily_refresh_mode_combo = nullptr;
    QLabel* daily_refresh_time_label = nullptr;
    QTimeEdit* daily_refresh_time_edit = nullptr;
    QLabel* daily_refresh_prayer_label = nullptr;
    QComboBox* daily_refresh_prayer_combo = nullptr;
    QLabel* daily_refresh_offset_label = nullptr;
    QSpinBox* daily_refresh_offset_spin = nullptr;
    QLabel* smart_window_label = nullptr;
    QTimeEdit* smart_window_start_edit = nullptr;
    QTimeEdit* smart_window_end_edit = nullptr;
    QLabel* daily_sources_label = nullptr;
    QListWidget* daily_source_list = nullptr;
    QPushButton* add_daily_source_button = nullptr;
    QPushButton* remove_daily_source_button = nullptr;
    QLabel* separator_folder_label = nullptr;
    QLineEdit* separator_folder_input = nullptr;
    QPushButton* choose_separator_folder_button = nullptr;
    QPushButton* clear_separator_folder_button = nullptr;
    QLabel* daily_status_label = nullptr;

    // Remembrances card.
    QLabel* remembrances_title = nullptr;
    QLabel* remembrances_note = nullptr;
    QLabel* morning_folder_label = nullptr;
    QLineEdit* morning_folder_input = nullptr;
    QPushButton* choose_morning_folder_button = nullptr;
    QPushButton* clear_morning_folder_button = nullptr;
    QPushButton* restore_morning_builtin_button = nullptr;
    QLabel* evening_folder_label = nullptr;
    QLineEdit* evening_folder_input = nullptr;
    QPushButton* choose_evening_folder_button = nullptr;
    QPushButton* clear_evening_folder_button = nullptr;
    QPushButton* restore_evening_builtin_button = nullptr;
    QLabel* evening_lead_label = nullptr;
    QSpinBox* evening_lead_spin = nullptr;
    QLabel* night_folder_label = nullptr;
    QLineEdit* night_folder_input = nullptr;
    QPushButton* choose_night_folder_button = nullptr;
    QPushButton* clear_night_folder_button = nullptr;
    QPushButton* restore_night_builtin_button = nullptr;
    QLabel* night_schedule_mode_label = nullptr;
    QComboBox* night_schedule_mode_combo = nullptr;
    QTimeEdit* night_time_edit = nullptr;
    QSpinBox* night_offset_spin = nullptr;
    QLabel* morning_contents_label = nullptr;
    QLabel* evening_contents_label = nullptr;
    QLabel* night_contents_label = nullptr;
    QListWidget* morning_folder_contents = nullptr;
    QListWidget* evening_folder_contents = nullptr;
    QListWidget* night_folder_contents = nullptr;

    // Friday programme card.
    Card* friday_legacy_card = nullptr;
    QLabel* friday_program_title = nullptr;
    QLabel* friday_program_note = nullptr;
    QLabel* friday_sources_label = nullptr;
    QListWidget* friday_source_list = nullptr;
    QPushButton* add_friday_source_button = nullptr;
    QPushButton* remove_friday_source_button = nullptr;
    QLabel* friday_contents_label = nullptr;
    QListWidget* friday_folder_contents = nullptr;

    // Transitions card (hidden for good).
    QLabel* transitions_title = nullptr;
    QLabel* transitions_note = nullptr;
    QLabel* transition_folder_label = nullptr;
    QLineEdit* transition_folder_input = nullptr;
    QPushButton* choose_transition_folder_button = nullptr;
    QPushButton* clear_transition_folder_button = nullptr;
    QPushButton* restore_transition_builtin_button = nullptr;
    QLabel* transition_lead_label = nullptr;
    QSpinBox* transition_lead_spin = nullptr;
    QLabel* transition_contents_label = nullptr;
    QListWidget* transition_folder_contents = nullptr;

    // Occasions card.
    Card* occasion_card = nullptr;
    QLabel* occasion_title = nullptr;
    QComboBox* occasion_selector = nullptr;
    QPushButton* new_occasion_button = nullptr;
    QLabel* occasion_note = nullptr;
    QLabel* occasion_name_label = nullptr;
    QComboBox* occasion_name_combo = nullptr;
    QLabel* occasion_start_label = nullptr;
    QDateEdit* occasion_start_edit = nullptr;
    QLabel* occasion_end_label = nullptr;
    QDateEdit* occasion_end_edit = nullptr;
    QLabel* occasion_folders_label = nullptr;
    QListWidget* occasion_folder_list = nullptr;
    QPushButton* add_occasion_folder_button = nullptr;
    QPushButton* remove_occasion_folder_button = nullptr;
    QPushButton* save_occasion_button = nullptr;
    QPushButton* delete_occasion_button = nullptr;
    QLabel* occasion_status_label = nullptr;

    // Generation mode card.
    QLabel* generation_mode_title = nullptr;
    QRadioButton* automatic_generation_radio = nullptr;
    QRadioButton* manual_generation_radio = nullptr;
    QButtonGroup* generation_mode_group = nullptr;
    QLabel* generation_mode_note = nullptr;
    QPushButton* regenerate_daily_button = nullptr;

    // Playing-now page: playlist, timeline planning and timeline table cards.
    QLabel* playlist_title = nullptr;
    QLabel* playlist_hint = nullptr;
    QLabel* expected_track_status = nullptr;
    QLabel* content_notice_playlist = nullptr;
    QLabel* friday_content_note = nullptr;  // on the General page
    QCheckBox* auto_sync_check = nullptr;
    QPushButton* sync_now_button = nullptr;
    PlaylistView* playlist_list = nullptr;
    PlaylistRows* playlist_rows = nullptr;  // the rows playlist_list shows
    QPushButton* add_audio_button = nullptr;
    QPushButton* add_folder_button = nullptr;
    QPushButton* remove_track_button = nullptr;
    QPushButton* clear_playlist_button = nullptr;
    QLabel* manual_playback_note = nullptr;
    QLabel* timeline_title = nullptr;
    QLabel* start_anchor_label = nullptr;
    QComboBox* start_anchor_combo = nullptr;
    QListWidget* segment_summary_list = nullptr;
    QLabel* timeline_table_title = nullptr;
    TimelineView* timeline_tree = nullptr;
    TimelineRows* timeline_rows = nullptr;
    QLabel* timeline_warning = nullptr;

    // General broadcast card and the note below it.
    Card* scheduled_editor = nullptr;
    QLabel* fixed_clips_title = nullptr;
    QLabel* broadcast_folder_label = nullptr;
    QLineEdit* broadcast_folder_input = nullptr;
    QPushButton* choose_broadcast_folder_button = nullptr;
    QPushButton* reset_sequence_button = nullptr;
    QLabel* sequence_status_label = nullptr;
    QLabel* fixed_group_name_label = nullptr;
    QLineEdit* fixed_group_name_input = nullptr;
    QLabel* fixed_group_count_label = nullptr;
    QLabel* fixed_schedule_mode_label = nullptr;
    QComboBox* fixed_schedule_mode_combo = nullptr;
    QLabel* fixed_prayer_label = nullptr;
    QComboBox* fixed_prayer_combo = nullptr;
    QLabel* fixed_offset_label = nullptr;
    QSpinBox* fixed_offset_spin = nullptr;
    QTimeEdit* fixed_time_edit = nullptr;
    QComboBox* fixed_source_combo = nullptr;
    QLineEdit* fixed_file_input = nullptr;
    QPushButton* browse_fixed_button = nullptr;
    QPushButton* add_fixed_button = nullptr;
    QLabel* fixed_before_label = nullptr;
    QComboBox* fixed_before_mode_combo = nullptr;
    QLineEdit* fixed_before_source_input = nullptr;
    QPushButton* browse_fixed_before_button = nullptr;
    QLabel* fixed_after_label = nullptr;
    QComboBox* fixed_after_mode_combo = nullptr;
    QLineEdit* fixed_after_source_input = nullptr;
    QPushButton* browse_fixed_after_button = nullptr;
    QLabel* fixed_safety_gap_label = nullptr;
    QSpinBox* fixed_safety_gap_spin = nullptr;
    QListWidget* fixed_clips_list = nullptr;
    QPushButton* remove_fixed_button = nullptr;
    QLabel* resume_note = nullptr;

    // Installed on the application object; a child of the window.
    ComboWheelGuard* _combo_wheel_guard = nullptr;

    // ---- Reference pages, city search and the month dialog (main_window_reference.cpp) ---
    QWidget* _build_guide_page();
    QWidget* _build_contact_page();
    // Both documents afresh, in the window's language and the theme's guide colours; a page still
    // held back gets its document as it joins the window.
    void _fill_reference_documents(const QString& theme);
    void _fill_reference_document(QTextBrowser* browser, const QString& theme);
    void _apply_reference_pages_language();
    // Runs the month print dialog modally on these inputs; the dialog writes nothing.
    void _open_print_dialog(const PrintDialogInputs& inputs);

    QTextBrowser* guide_browser = nullptr;
    QTextBrowser* contact_browser = nullptr;
    QPushButton* copy_contact_button = nullptr;

    // Search of the world city index on the cities page (main_window_city_search.cpp): each
    // key runs it; choosing a result moves the three pickers to that city, changing nothing
    // else until the page's own button applies it.
    void _add_city_search(QVBoxLayout* picker_box);
    void _connect_city_search_signals();
    void _translate_city_search();
    void _run_city_search();
    void _show_city_search_result(int row);

    QLineEdit* city_search_input = nullptr;
    QLabel* city_search_status = nullptr;
    QListWidget* city_search_results = nullptr;
    std::vector<Location> _city_search_hits;  // the rows of city_search_results

    // ---- Tray --------------------------------------------------------------------------
    QSystemTrayIcon* tray = nullptr;
    QAction* tray_show_action = nullptr;
    QAction* tray_quit_action = nullptr;

    // ---- Window timers -----------------------------------------------------------------
    // The one-second ticks of the clock, the live mode and the power schedule are the
    // scheduler's (its `ticked`), not timers of their own.
    QTimer* live_pulse_timer = nullptr;
    QTimer* live_fade_timer = nullptr;
    QTimer* mixer_meter_timer = nullptr;
    QElapsedTimer _meters_pushed;  // since the meters last took levels; invalid before

    // ---- Scheduled programmes (main_window_programmes.cpp) and the timeline (main_window_timeline.cpp)
    // The occasion editor and the scheduled-programme form and list, ahead of the Adhan page.
    void _connect_scheduled_signals();
    // The form shows the inputs of its schedule mode and the source kind it names.
    void _fixed_source_changed();
    void _fixed_schedule_mode_changed();
    // Adds the form's programme to the selected section, or refuses it with the first failed
    // check and changes nothing.
    void _add_fixed_clip();
    void _browse_fixed_clip();
    void _choose_broadcast_folder();
    // "HH:MM", or the relation, prayer, offset and unit of a prayer-relative programme.
    QString _scheduled_clip_time_label(const ScheduledClip& clip) const;
    void _remove_fixed_clip();
    void _fixed_clip_enabled_changed(QListWidgetItem* item);
    void _reset_broadcast_sequence();
    // The programmes the timeline shows, by today's moment; folder programmes as the file they
    // would play next, previewed on copies.
    std::vector<ScheduledClip> _timeline_scheduled_clips() const;
    // Runs `steps` with the timeline laid out once after them, however many of them ask for it:
    // a day's rows are worth laying out once a pass.
    void _with_one_timeline_refresh(const std::function<void()>& steps);
    int _timeline_holds = 0;
    bool _timeline_wanted = false;
    // A day is made this many played items per turn of the event loop: a day of one-second
    // tracks holds tens of thousands. One that a turn holds shows within its refresh.
    static constexpr std::size_t TIMELINE_SLICE_ITEMS = 5000;
    // The next slice of the day being made, and the day shown once it is complete.
    void _make_timeline_slice();
    void _show_timeline(std::unique_ptr<const TimelinePlan> plan);
    // The texts of the day shown in the interface language: its rows, segments and warning.
    // The day itself stays; one still being made takes the language when it shows.
    void _translate_timeline();
    void _show_timeline_texts();
    // The day still being made while the last one shows; a newer refresh drops it.
    std::unique_ptr<TimelineBuilder> _timeline_builder;
    QTimer* _timeline_slices = nullptr;

    // ---- Daily programme generation and reminders (main_window_generation.cpp) ----------
    // Requests: each runs on the GUI thread and hands at most one worker to the pool.
    bool _generate_daily_playlist(const QDate& day, bool force = false);
    void _ensure_daily_playlist();
    void _regenerate_daily_playlist();
    void _on_daily_rotation_due(const QDate& day);
    void _run_queued_generation();
    // The clock's share of the generation: a failed one is tried again when its time has come.
    void _retry_due_generation();
    // The worker's result, applied on the GUI thread with one save for all its steps.
    void _on_rundown_generated(RundownResult result);
    void _take_rundown_result(RundownResult result);
    // The files of a build's folders that it found no length in (unreadable, empty, not audio):
    // refused for the plans to come and journalled, each once; their names, for the status line.
    QStringList _refuse_unplannable_files(const QStringList& unmeasured);
    // The files measured since the last build whose header claimed more audio than they hold,
    // each journalled once in a run with the length the plans now use; their names.
    QStringList _journal_refused_headers();
    // Adds the names of both to the status line's message of the build.
    void _tell_unplannable_files(const QStringList& names, const QStringList& refused_headers);
    // Journals each prayer window that the rundown's planner cut before the next prayer's (its
    // "window-cut:" warnings) and adds it to the status line's message of the build.
    void _tell_cut_windows(const QStringList& warnings);
    // Durations and the files the daily content must leave alone.
    std::int64_t _daily_duration(const QString& path);
    // Decoding found the length of `path`: the events planned with it, and the rundown on the
    // air, are planned again when it differs from the one they had.
    void _decoded_length_landed(const QString& path);
    QStringList _daily_excluded_files() const;
    // Protected events of a span, and the choices of their clips.
    std::vector<ProtectedEvent> _build_protected_events(const DateTime& starts_at, const DateTime& ends_at);
    QString _resolve_event_policy(EventAudioPolicy& policy, const QDate& day, const QString& event_id,
                                  const QString& phase, const QString& builtin = {});
    QString _planned_special_path(const QString& kind, const QDate& day);
    // A before or after clip of a planned event ("adhan" or "scheduled", its id) has started
    // to play: its folder policy moves past it. Planning only previews.
    void _record_event_policy_clip(const QString& kind, const QString& event_id, const QString& phase,
                                   const QString& played);
    // The events of the coming 30 hours, and the scheduler's transition leads.
    void _prepare_runtime_events();
    std::optional<ProtectedEvent> _runtime_event(const QString& kind, const QString& event_id,
                                                 const DateTime& when) const;
    void _apply_active_transition_plan();
    // A daily rotation held back until the waiting clips have played; nothing defers one yet.
    void _run_pending_daily_rotation();
    // Remembrance reminders, handed to the runtime as fixed clips.
    void _on_morning_reminder_due(const DateTime& when);
    void _on_evening_reminder_due(const DateTime& when);
    void _on_night_reminder_due(const DateTime& when);
    // The enabled occasion that covers the day; none on a Friday.
    std::optional<OccasionProgram> _active_occasion(const QDate& day) const;

    QThreadPool* rundown_thread_pool = nullptr;  // at most one thread
    bool _generation_in_progress = false;
    std::optional<QDate> _queued_generation_day;
    std::unique_ptr<RundownWorker> _rundown_worker;  // the worker started last
    // The waiting rundown's files as its worker looked at them; its activation takes them over.
    FileLooks _standby_file_looks;

    // ---- Settings handlers: Adhan page, calculator, cities, power and chime, settings page
    // (main_window_adhan_handlers.cpp, main_window_calculator_handlers.cpp,
    // main_window_city_handlers.cpp, main_window_power_handlers.cpp,
    // main_window_settings_handlers.cpp)
    void _choose_adhan_folder(const QString& prayer);
    void _clear_adhan_folder(const QString& prayer);
    void _adhan_assignment_changed(const QString& prayer);
    void _refresh_adhan_folder_controls();
    void _resume_mode_changed();
    void _refresh_adhan_choices();
    void _refresh_adhan_folder_contents();
    void _refresh_adhan_transition_controls();
    void _adhan_transition_changed(const QString& prayer, const QString& phase);
    void _browse_adhan_transition(const QString& prayer, const QString& phase);
    // Fills the source field of an event-audio row from the dialog its mode asks for; stores
    // nothing.
    void _browse_event_source(QComboBox* mode_combo, QLineEdit* source_input);
    void _translate_event_source_combo(QComboBox* combo);
    void _connect_occasion_programme_adhan_signals();
    void _calculate_difference();
    void _show_prayer_print_dialog();
    void _load_manual_times_controls();
    void _update_manual_times_status();
    void _clear_manual_times();
    void _country_choice_changed(int index);
    void _region_choice_changed(int index);
    void _use_selected_city();
    void _add_custom_city();
    // Local time: the next clock time of the form, or now plus the countdown (none below a
    // minute).
    std::optional<DateTime> _selected_power_target(const DateTime& now) const;
    void _schedule_power_action();
    void _cancel_power_action();
    void _power_automation_tick();
    void _hourly_chime_enabled_changed(bool enabled);
    void _hourly_chime_volume_changed(int volume);
    void _save_calculation_settings();
    // Saves the settings, showing a refusal, and on success hands the scheduler a calculator of
    // the location and calculation now stored; false when the save was refused.
    bool _save_and_recalculate();
    void _theme_changed();
    void _console_visibility_changed();
    void _volume_mode_changed();
    void _update_volume_mode_controls();
    void _audio_recovery_changed();
    void _copy_contact_email();
    void _hijri_mode_visibility();
    void _hijri_mode_changed();
    void _hijri_values_changed();
    void _reset_hijri_display();

    // ---- Settings pages: Adhan, calculator, cities, commands, settings (main_window_settings_pages.cpp)
    QWidget* _build_adhan_page();
    QWidget* _build_calculator_page();
    QWidget* _build_cities_page();
    void _fill_timezone_choices();
    QWidget* _build_commands_page();
    QWidget* _build_settings_page();
    QComboBox* _command_combo(bool include_power = false);
    void _apply_settings_pages_language();
    void _load_settings_pages();
    void _load_settings_controls();

    OrderedMap<QComboBox*> adhan_combos;
    OrderedMap<QLabel*> adhan_prayer_titles;
    OrderedMap<QLabel*> adhan_folder_labels;
    OrderedMap<QLineEdit*> adhan_folder_inputs;
    OrderedMap<QPushButton*> choose_adhan_folder_buttons;
    OrderedMap<QPushButton*> clear_adhan_folder_buttons;
    OrderedMap<QLabel*> adhan_assignment_mode_labels;
    OrderedMap<QLabel*> adhan_before_labels;
    OrderedMap<QComboBox*> adhan_before_mode_combos;
    OrderedMap<QLineEdit*> adhan_before_source_inputs;
    OrderedMap<QPushButton*> adhan_before_browse_buttons;
    OrderedMap<QLabel*> adhan_safety_gap_labels;
    OrderedMap<QSpinBox*> adhan_safety_gap_spins;
    OrderedMap<QLabel*> adhan_after_labels;
    OrderedMap<QComboBox*> adhan_after_mode_combos;
    OrderedMap<QLineEdit*> adhan_after_source_inputs;
    OrderedMap<QPushButton*> adhan_after_browse_buttons;
    OrderedMap<QLabel*> adhan_folder_content_labels;
    OrderedMap<QListWidget*> adhan_folder_lists;
    QLabel* adhan_folders_title = nullptr;
    QLabel* adhan_folders_note = nullptr;
    QLabel* adhan_preview_note = nullptr;
    QPushButton* stop_adhan_button = nullptr;
    QLabel* after_adhan_label = nullptr;
    QComboBox* resume_mode_combo = nullptr;
    QLabel* adhan_volume_label = nullptr;
    StudioVolumeSlider* adhan_volume_slider = nullptr;

    QLabel* from_label = nullptr;
    QComboBox* from_combo = nullptr;
    QLabel* to_label = nullptr;
    QComboBox* to_combo = nullptr;
    QLabel* difference_label = nullptr;
    QLabel* difference_result = nullptr;
    QLabel* manual_times_title = nullptr;
    QLabel* manual_times_note = nullptr;
    QLabel* manual_city_label = nullptr;
    QLineEdit* manual_city_input = nullptr;
    QPlainTextEdit* manual_times_input = nullptr;
    QPushButton* apply_manual_times_button = nullptr;
    QPushButton* clear_manual_times_button = nullptr;
    QLabel* manual_times_status = nullptr;

    QLabel* cities_title = nullptr;
    QLabel* city_count_label = nullptr;
    QLabel* country_choice_label = nullptr;
    QComboBox* country_choice_combo = nullptr;
    QLabel* region_choice_label = nullptr;
    QComboBox* region_choice_combo = nullptr;
    QLabel* city_choice_label = nullptr;
    QComboBox* city_choice_combo = nullptr;
    QPushButton* use_city_button = nullptr;
    QLineEdit* city_ar_input = nullptr;
    QLineEdit* city_en_input = nullptr;
    QLineEdit* country_ar_input = nullptr;
    QLineEdit* country_en_input = nullptr;
    QDoubleSpinBox* latitude_input = nullptr;
    QDoubleSpinBox* longitude_input = nullptr;
    QComboBox* timezone_input = nullptr;
    QDoubleSpinBox* elevation_input = nullptr;
    QList<QLabel*> city_form_labels;
    QPushButton* add_city_button = nullptr;

    QLabel* media_commands_title = nullptr;
    QLabel* media_commands_note = nullptr;
    QLineEdit* custom_command_input = nullptr;
    QPushButton* run_command_button = nullptr;
    QLabel* automation_title = nullptr;
    QLabel* before_action_label = nullptr;
    QComboBox* before_action_combo = nullptr;
    QLabel* before_command_label = nullptr;
    QLineEdit* before_command_input = nullptr;
    QLabel* after_action_label = nullptr;
    QComboBox* after_action_combo = nullptr;
    QLabel* after_command_label = nullptr;
    QLineEdit* after_command_input = nullptr;
    QLabel* after_delay_label = nullptr;
    QSpinBox* after_delay_spin = nullptr;
    QPushButton* save_commands_button = nullptr;
    QLabel* power_warning = nullptr;
    QLabel* power_scheduler_title = nullptr;
    QLabel* power_scheduler_note = nullptr;
    QLabel* power_action_label = nullptr;
    QComboBox* power_action_combo = nullptr;
    QLabel* power_schedule_mode_label = nullptr;
    QComboBox* power_schedule_mode_combo = nullptr;
    QLabel* power_fixed_time_label = nullptr;
    QTimeEdit* power_fixed_time_edit = nullptr;
    QLabel* power_countdown_label = nullptr;
    QSpinBox* power_countdown_hours_spin = nullptr;
    QLabel* power_countdown_hours_caption = nullptr;
    QSpinBox* power_countdown_minutes_spin = nullptr;
    QLabel* power_countdown_minutes_caption = nullptr;
    QPushButton* power_schedule_button = nullptr;
    QPushButton* power_cancel_button = nullptr;
    QLabel* power_status_label = nullptr;
    QLabel* hourly_chime_title = nullptr;
    QLabel* hourly_chime_note = nullptr;
    QCheckBox* hourly_chime_enabled_check = nullptr;
    QLabel* hourly_chime_volume_label = nullptr;
    StudioVolumeSlider* hourly_chime_volume_slider = nullptr;
    QLabel* hourly_chime_volume_value = nullptr;
    QPushButton* hourly_chime_test_short_button = nullptr;
    QPushButton* hourly_chime_test_long_button = nullptr;

    QLabel* method_label = nullptr;
    QComboBox* method_combo = nullptr;
    QLabel* madhab_label = nullptr;
    QComboBox* madhab_combo = nullptr;
    QLabel* high_lat_label = nullptr;
    QComboBox* high_lat_combo = nullptr;
    QLabel* daylight_saving_label = nullptr;
    QComboBox* daylight_saving_combo = nullptr;
    QLabel* custom_fajr_label = nullptr;
    QDoubleSpinBox* custom_fajr_input = nullptr;
    QLabel* custom_isha_label = nullptr;
    QDoubleSpinBox* custom_isha_input = nullptr;
    QLabel* theme_label = nullptr;
    QComboBox* theme_combo = nullptr;
    QLabel* console_visibility_label = nullptr;
    QComboBox* console_visibility_combo = nullptr;
    QCheckBox* startup_check = nullptr;
    QLabel* volume_management_title = nullptr;
    QLabel* volume_management_note = nullptr;
    QLabel* volume_mode_label = nullptr;
    QComboBox* volume_mode_combo = nullptr;
    QLabel* automatic_volume_target_label = nullptr;
    StudioVolumeSlider* automatic_volume_target_slider = nullptr;
    QLabel* automatic_volume_target_value = nullptr;
    QLabel* audio_recovery_title = nullptr;
    QLabel* audio_recovery_note = nullptr;
    QLabel* audio_fault_action_label = nullptr;
    QComboBox* audio_fault_action_combo = nullptr;
    QCheckBox* audio_compensation_check = nullptr;
    QLabel* audio_quarantine_path = nullptr;
    QLabel* hijri_settings_title = nullptr;
    QLabel* hijri_settings_note = nullptr;
    QLabel* hijri_mode_label = nullptr;
    QComboBox* hijri_mode_combo = nullptr;
    QLabel* hijri_adjustment_label = nullptr;
    QSpinBox* hijri_adjustment_spin = nullptr;
    QLabel* hijri_manual_label = nullptr;
    QSpinBox* hijri_manual_day_spin = nullptr;
    QComboBox* hijri_manual_month_combo = nullptr;
    QSpinBox* hijri_manual_year_spin = nullptr;
    QLabel* hijri_preview_label = nullptr;
    QPushButton* reset_hijri_button = nullptr;
    QLabel* adjustments_title = nullptr;
    OrderedMap<QSpinBox*> adjustment_spins;
    QList<QLabel*> adjustment_labels;
    QPushButton* save_settings_button = nullptr;
    QLabel* factory_reset_title = nullptr;
    QLabel* factory_reset_note = nullptr;
    QPushButton* factory_reset_button = nullptr;

private:
    RundownWorkerPayload _generation_payload(const QDate& day);
    void _record_generation_failure(const QString& reason);
    void _on_reminder_due(const QString& kind, const DateTime& when);
    EventAudioPolicy* _event_policy(const QString& kind, const QString& event_id, const QString& phase);
    // At quit: waits a bounded time for a running build before the players go.
    void _stop_generation();

    // The cache holds the playlist's files and the scheduled clips' files. Those without a known
    // length are measured at once while that is short; the rest on a thread of their own, their
    // lengths landing in batches meanwhile, shown on the rows at most once a second, and in the
    // timeline and the events once all have landed.
    void _refresh_duration_cache();
    void _lengths_landed(const LengthSurvey::Lengths& lengths, bool last);
    void _show_landed_lengths();
    std::unique_ptr<LengthSurvey> _length_survey;
    QTimer* _landed_lengths_shown = nullptr;
    bool _lengths_surveyed = false;
    bool _timeline_behind_lengths = false;
    // Puts `page` at `index` in place of the page there, which it hands back.
    QWidget* _swap_page(int index, QWidget* page);
};

}  // namespace raravu_rarive
