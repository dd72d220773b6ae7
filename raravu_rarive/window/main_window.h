#pragma once

#include "raravu_rarive/computer/hourly_chime.h"
#include "raravu_rarive/platform/media_deck.h"
#include "raravu_rarive/platform/power_system.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/window/studio_extensions.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace raravu_rarive {

class AdhanCoordinator;
class ComboWheelGuard;
class BroadcastLog;
class BroadcastManager;
class CommandEngine;
class MediaKeys;
class PlaylistController;
class PrayerScheduler;
class ScheduledClipCoordinator;
class SystemPowerController;
class WorldCityIndex;

// Minutes and seconds ("MM:SS", minutes not capped) of a duration; negative counts as zero.
QString format_duration(std::int64_t milliseconds);
// Hours, minutes and seconds ("HH:MM:SS", hours not capped); negative counts as zero.
QString format_span(std::int64_t milliseconds);

// Extra data of an audio list row, read by the row painter.
inline constexpr int AUDIO_STATE_ROLE = Qt::UserRole + 20;     // "current", "paused", "next"
inline constexpr int AUDIO_PROGRESS_ROLE = Qt::UserRole + 21;  // fraction 0..1
inline constexpr int AUDIO_EXPECTED_ROLE = Qt::UserRole + 22;  // the row the rundown expects
inline constexpr int AUDIO_AIRTIME_ROLE = Qt::UserRole + 23;   // planned air-time text

// A label that reports left-button presses.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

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
    void _build_ui();

    // ---- Tray, full refresh, navigation and visibility ---------------------------------
    void _build_tray(const QIcon& icon);
    void _connect_signals();
    void _refresh_all();
    void _show_page(int index);
    void _apply_console_visibility(std::optional<int> page_index = std::nullopt);
    void _toggle_sidebar();
    void _apply_sidebar_visibility();

    // ---- Language and appearance -------------------------------------------------------
    void apply_language();
    QString _location_text() const;
    void _apply_theme_stylesheet();
    void _language_changed();

    // ---- Saving, errors, tray and quitting ---------------------------------------------
    void _autosave();
    void _show_error(const QString& message);
    void _show_from_tray();
    void _quit();
    // Saves first; then hides to the tray while the tray icon shows (the broadcast goes on),
    // or accepts and ends the application.
    void closeEvent(QCloseEvent* event) override;

    // ---- Owned objects, in the order of construction -----------------------------------
    Clock& clock;
    std::unique_ptr<SettingsStore> store;
    AppSettings settings;
    std::unique_ptr<PlaylistController> playlist_controller;
    std::unique_ptr<AdhanCoordinator> adhan_coordinator;
    std::unique_ptr<ScheduledClipCoordinator> scheduled_coordinator;
    std::unique_ptr<BroadcastManager> broadcast_manager;
    std::unique_ptr<BroadcastLog> broadcast_log;
    std::unique_ptr<CommandEngine> command_engine;
    std::unique_ptr<SystemPowerController> power_controller;
    std::unique_ptr<HourlyChime> hourly_chime;
    std::unique_ptr<PrayerScheduler> scheduler;  // owns its calculator
    std::unique_ptr<WorldCityIndex> world_city_index;
    std::unique_ptr<WindowDialogs> dialogs = std::make_unique<WindowDialogs>();

    // ---- Containers the page builders fill ---------------------------------------------
    QList<QPushButton*> nav_buttons;

    // ---- Runtime state -----------------------------------------------------------------
    bool _quitting = false;
    bool _startup_complete = false;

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

    // Members of the persistent player bar that the console presentation switches; they come
    // with the player bar's own builder and stay null until it exists.
    QWidget* now_caption = nullptr;
    QWidget* prev_button = nullptr;
    QWidget* stop_button = nullptr;
    QWidget* next_button = nullptr;
    QWidget* mini_dashboard_button = nullptr;
    QWidget* persistent_bottom_widget = nullptr;

    // Installed on the application object; a child of the window.
    ComboWheelGuard* _combo_wheel_guard = nullptr;

    // ---- Tray --------------------------------------------------------------------------
    QSystemTrayIcon* tray = nullptr;
    QAction* tray_show_action = nullptr;
    QAction* tray_quit_action = nullptr;

    // ---- Window timers -----------------------------------------------------------------
    QTimer* clock_timer = nullptr;
    QTimer* live_timer = nullptr;
    QTimer* live_pulse_timer = nullptr;
    QTimer* power_timer = nullptr;
    QTimer* live_fade_timer = nullptr;
    QTimer* mixer_meter_timer = nullptr;

private:
    void _refresh_duration_cache();
    QWidget* _placeholder_page(const QString& key);
    QWidget* _console_placeholder(bool hero, const char* role, int minimum, int maximum);
};

}  // namespace raravu_rarive
