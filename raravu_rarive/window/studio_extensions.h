#pragma once

#include "raravu_rarive/window/workflow_ui.h"

#include "raravu_rarive/audio/computer_audio.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/values.h"
#include "raravu_rarive/cities/world_city_index_holder.h"
#include "raravu_rarive/time/broadcast_windows.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace raravu_rarive {

class ProgressTrackDisplay;

// The brand word as embossed gold lettering. Whatever text it is given (which only sets the
// size hint), it paints the fixed word "DAZARO".
class MetallicBrand : public QLabel {
    Q_OBJECT

public:
    explicit MetallicBrand(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MainWindow;
class StudioVolumeSlider;

// The weekday names of the studio tables, (Arabic, English), index = weekday, 0 = Monday.
extern const std::array<std::pair<QString, QString>, 7> DAYS;

// The studio parts of the window (computer volume, sleep and wake, weekly on-air windows,
// the studio tick). Its operations run on the one window: they reach the players, the
// settings and the other parts through it. The state below is the window's studio state,
// created by `_init_studio_state` right after the settings are loaded.
class StudioExtensions : public WorkflowUI {
    Q_OBJECT

public:
    using WorkflowUI::WorkflowUI;

    // A registered text: the widget (guarded, it belongs to its Qt parent) and its two texts.
    struct StudioText {
        QPointer<QWidget> widget;
        QString ar;
        QString en;
    };
    // One computer-volume bar: slider, percent label, mute check box.
    struct SystemControls {
        StudioVolumeSlider* slider;
        QLabel* percent;
        QCheckBox* mute;
    };
    // What the event deck shows as the next event: (id, event_time, main_path).
    using UpcomingKey = std::tuple<QString, QString, QString>;

    static QString _studio_group_style();
    void _init_studio_state();
    // Registers the widget (a label, button or check box) with its texts and shows the text of
    // the interface language.
    template <typename W>
    W* _label(W* widget, const QString& ar, const QString& en) {
        _studio_labels.push_back({widget, ar, en});
        _set_studio_text(widget, ar, en);
        return widget;
    }
    QPushButton* _button(const QString& ar, const QString& en, const std::function<void()>& callback);
    QWidget* _system_audio_bar();
    // The computer-volume bar under the pages, part of the first screen.
    void _build_studio_frame(QVBoxLayout* content_layout);
    // Everything else, into the held pages.
    void _build_studio_pages();
    // The studio's tick and the stored power settings, once the window's start completes.
    void _start_studio_timers();
    // A tick now, the timer's next a whole interval after it.
    void _take_studio_tick();

    // Day-and-time tables: power tables (day, time) and window tables (day, start, end).
    QTableWidget* _time_table(bool power = false);
    void _add_time_row(QTableWidget* table, const Json& row_map = Json());
    void _remove_time_rows(QTableWidget* table);
    Json _read_time_table(QTableWidget* table) const;

    void _build_weekly_editor();
    void _copy_weekday();
    void _save_windows();

    // Section sources editor, section choice and day separators (section_sources_editor.cpp).
    // A section is "general", "friday" or an occasion's id.
    void _build_profile_editor();
    void _fade_settings();
    QString _selected_profile() const;
    void _refresh_profile_choices();
    // The stored list holding the current section's separators (or main content); none when
    // no occasion carries the section's id. May fold the older single separator folder in.
    QStringList* _source_owner(bool separators);
    void _load_profile_sources();
    void _add_profile_sources(bool separators, bool folder);
    void _remove_profile_sources(bool separators);
    // The separator sources of the section on air on `day`, a copy.
    QStringList _separator_sources(const QDate& day) const;

    void _restore_city_data();
    void _apply_computer_settings();
    void _translate_studio_extensions();
    void _translate_studio_labels();

    void _studio_tick();
    std::vector<ProtectedEvent> _eligible_events() const;
    void _prepare_next_audio(const DateTime& now);
    // The clips of an event already on the air: the Adhan after its before clip, and the after
    // clip while the Adhan plays, loaded on their players ahead of their turn.
    void _prepare_following_audio(const DateTime& now);
    void _start_programme_on_time(const QString& path, const DateTime& start, double seconds, bool alone);
    void _show_upcoming_event(const DateTime& now);
    void _close_studio();

    // ---- Studio state ------------------------------------------------------------------
    std::vector<StudioText> _studio_labels;
    std::vector<SystemControls> _system_controls;
    std::unique_ptr<ComputerAudio> _computer_audio;
    std::optional<bool> _weekly_previous;
    std::optional<DateTime> _next_sleep;
    std::optional<DateTime> _last_power_wake;
    std::optional<QStringList> _profile_ids;
    std::optional<UpcomingKey> _upcoming_key;
    // The event deck's progress display as last found in `scheduled_player_bar`.
    QPointer<QWidget> _upcoming_deck_bar;
    QPointer<ProgressTrackDisplay> _upcoming_deck;
    std::optional<DateTime> _audio_poll_at;
    // Commands sent to the system-audio worker whose answer has not come yet.
    int _audio_answers_due = 0;
    // What the tick reported already (a malformed stored value is reported once).
    std::set<QString> _reported_faults;
    // The sound system the system-audio worker talks to; set before the interface is built.
    std::shared_ptr<AudioSystem> _audio_system;
    // Makes the index of the shipped city data (empty: the data folder beside the program).
    WorldCityIndexHolder::Factory _world_city_factory;

    // ---- Widgets and timers --------------------------------------------------------------
    QCheckBox* keep_awake = nullptr;
    QTableWidget* sleep_table = nullptr;
    QTableWidget* wake_table = nullptr;
    QLabel* computer_status = nullptr;
    QGroupBox* weekly_group = nullptr;
    QCheckBox* weekly_enabled = nullptr;
    QTableWidget* weekly_table = nullptr;
    QGroupBox* profile_sources_group = nullptr;
    QComboBox* profile_combo = nullptr;
    QListWidget* profile_sources = nullptr;
    QListWidget* profile_separators = nullptr;
    QLabel* schedule_profile_label = nullptr;
    QSpinBox* fade_seconds = nullptr;
    QComboBox* fade_mode = nullptr;
    QTimer* _runtime_refresh_timer = nullptr;
    QTimer* studio_timer = nullptr;

private:
    // A planned event that may sound, with its moments read once: `start` is when its first
    // sound begins (the before clip's start, else the event), `when` the event itself.
    struct TimedEvent {
        ProtectedEvent event;
        std::optional<DateTime> start;
        std::optional<DateTime> when;
    };
    // The tick runs four times a second for weeks, while what it reads changes a few times a
    // day: the eligible events and the on-air intervals are worked out again only when their
    // inputs differ from those they were worked out from.
    struct EventCache {
        std::vector<ProtectedEvent> manifest_events;
        std::vector<ProtectedEvent> runtime_events;
        std::vector<std::tuple<QString, bool, QString>> programmes;  // id, enabled, profile
        std::vector<OccasionProgram> occasions;
        QByteArray zone;
        std::vector<TimedEvent> eligible;
    };
    struct WeeklyCache {
        Json stored_slots;
        DateTime from;
        DateTime to;
        std::vector<Interval> intervals;
    };

    static constexpr int SETTINGS_PAGE = 12;
    static QBoxLayout* _page_layout(QWidget* page);
    MainWindow& _main();
    const MainWindow& _main() const;
    void _apply_system_audio(const DateTime& now);
    void _ask_computer_audio(const QString& command, AudioCommandValue value = {});
    void _follow_occasions();
    void _gate_weekly(const DateTime& now);
    const std::vector<TimedEvent>& _timed_events();
    // Texts found equal by their characters are shared with the cache from then on.
    bool _event_cache_current();
    // The merged on-air intervals of a span that covers `now` to two days later.
    const std::vector<Interval>& _weekly_intervals(const DateTime& now);
    void _add_source_row(QVBoxLayout* column, const QString& caption, QListWidget* list, bool separators);
    QHBoxLayout* _build_fade_row();
    void _set_studio_text(QWidget* widget, const QString& ar, const QString& en) const;
    // The event's moment, or nothing (reported once) when its stored text cannot be read.
    std::optional<DateTime> _event_instant(const ProtectedEvent& event, const QString& text) const;

    std::optional<EventCache> _event_cache;
    // Inside one studio tick the cache, once found current, is taken as it stands until the
    // tick calls on a player: its three readings of the events needed one comparison.
    bool _in_studio_tick = false;
    bool _event_cache_checked = false;
    std::optional<WeeklyCache> _weekly_cache;
};

}  // namespace raravu_rarive
