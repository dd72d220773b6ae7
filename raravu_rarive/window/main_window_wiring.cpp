#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/scheduled_clip_coordinator.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

namespace raravu_rarive {

// Every control and controller signal meets its handler here, once, before any timer runs.
// The groups follow one another in a fixed order; within a group the order of the connections
// is the order in which Qt calls several receivers of one signal.
void MainWindow::_connect_signals() {
    // ---- Frame of the window.
    connect(sidebar_toggle_button, &QPushButton::clicked, this, [this] { _toggle_sidebar(); });
    connect(language_combo, &QComboBox::currentIndexChanged, this, [this] { _language_changed(); });
    _connect_appearance_signals();

    // ---- Live mode and the mixer page. The console's LIVE key comes ahead of the page's own
    // key, with the same handler.
    connect(live_quick_button, &QPushButton::clicked, this, [this] { _guarded([this] { _toggle_live(); }); });
    connect(live_toggle_button, &QPushButton::clicked, this, [this] { _guarded([this] { _toggle_live(); }); });
    connect(live_return_combo, &QComboBox::currentIndexChanged, this, [this] { _live_settings_changed(); });
    connect(live_adhan_policy_combo, &QComboBox::currentIndexChanged, this, [this] { _live_settings_changed(); });
    connect(live_fade_spin, &QDoubleSpinBox::valueChanged, this, [this] { _live_settings_changed(); });
    connect(live_safety_spin, &QSpinBox::valueChanged, this, [this] { _live_settings_changed(); });
    connect(mixer_apply_preset_button, &QPushButton::clicked, this, [this] { _apply_selected_mixer_preset(); });
    connect(mixer_save_preset_button, &QPushButton::clicked, this, [this] { _save_mixer_preset(); });
    connect(mixer_delete_preset_button, &QPushButton::clicked, this, [this] { _delete_mixer_preset(); });
    connect(studio_skin_combo, &QComboBox::currentIndexChanged, this, [this] { _studio_skin_changed(); });
    // Each strip's three controls report its bus only; the handler reads all three itself.
    for (const QString& bus : MIXER_BUS_KEYS) {
        auto changed = [this, bus] { _mixer_channel_changed(bus); };
        connect(mixer_sliders.at(bus), &QSlider::valueChanged, this, changed);
        connect(mixer_mute_checks.at(bus), &QPushButton::toggled, this, changed);
        connect(mixer_solo_checks.at(bus), &QPushButton::toggled, this, changed);
    }
    connect(mixer_processor_bus_combo, &QComboBox::currentIndexChanged, this, [this] { _load_mixer_processor_controls(); });
    auto processor_changed = [this] { _mixer_processor_changed(); };
    for (QWidget* control : std::initializer_list<QWidget*>{mixer_compressor_check, mixer_threshold_spin, mixer_ratio_spin,
                                                            mixer_makeup_spin, mixer_limiter_check, mixer_ceiling_spin}) {
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            connect(check, &QCheckBox::toggled, this, processor_changed);
        } else {
            connect(qobject_cast<QDoubleSpinBox*>(control), &QDoubleSpinBox::valueChanged, this, processor_changed);
        }
    }
    connect(mixer_reset_bus_button, &QPushButton::clicked, this, [this] { _reset_mixer_bus(); });
    // The channel meters take the peak of each player's output; the scheduled player's lights
    // the bus it plays on now.
    connect(playlist_controller->volume_leveler, &AutomaticVolumeLeveler::level_changed, this,
            [this](double rms, double peak) { _on_mixer_level(QStringLiteral("daily"), rms, peak); });
    connect(scheduled_coordinator->volume_leveler, &AutomaticVolumeLeveler::level_changed, this,
            [this](double rms, double peak) { _on_mixer_level(QStringLiteral("scheduled"), rms, peak); });
    connect(adhan_coordinator->volume_leveler, &AutomaticVolumeLeveler::level_changed, this,
            [this](double rms, double peak) { _on_mixer_level(QStringLiteral("adhan"), rms, peak); });

    // ---- Scheduler events, the three players and the command engine. Each runtime handler
    // runs inside the emitting call; a failure stops at the handler, never at the player.
    // The output levels of the three players drive the console's and the dashboard's meters.
    for (AutomaticVolumeLeveler* leveler : _player_levelers())
        connect(leveler, &AutomaticVolumeLeveler::stereo_changed, this, &MainWindow::_on_stereo_level);
    _follow_meter_audio();
    PrayerScheduler* prayers = scheduler.get();
    connect(prayers, &PrayerScheduler::times_changed, this,
            [this](const ZizareVurud& times) { _guarded([&] { _update_times(times); }); });
    connect(prayers, &PrayerScheduler::countdown_changed, this, &MainWindow::_update_countdown);
    connect(prayers, &PrayerScheduler::calculation_failed, this, [this](const QDate& day, const QString& message) {
        _guarded([&] { _show_calculation_failure(day, message); });
    });
    connect(prayers, &PrayerScheduler::tick_failed, this, [this](const QString& message) {
        broadcast_log->write(QStringLiteral("scheduler-tick-failed"), {{"reason", message}});
    });
    connect(prayers, &PrayerScheduler::prayer_due, this, [this](const QString& key, const DateTime& when) {
        _guarded([&] { _on_prayer_due(key, when); });
    });
    connect(prayers, &PrayerScheduler::fixed_clip_due, this, [this](const ScheduledClip& clip, const DateTime& when) {
        _guarded([&] { _on_fixed_clip_due(clip, when); });
    });
    connect(prayers, &PrayerScheduler::daily_rotation_due, this,
            [this](const QDate& day) { _guarded([&] { _on_daily_rotation_due(day); }); });
    connect(prayers, &PrayerScheduler::evening_reminder_due, this,
            [this](const DateTime& when) { _guarded([&] { _on_evening_reminder_due(when); }); });
    connect(prayers, &PrayerScheduler::morning_reminder_due, this,
            [this](const DateTime& when) { _guarded([&] { _on_morning_reminder_due(when); }); });
    connect(prayers, &PrayerScheduler::night_reminder_due, this,
            [this](const DateTime& when) { _guarded([&] { _on_night_reminder_due(when); }); });
    connect(prayers, &PrayerScheduler::transition_due, this,
            [this](const QString& kind, const QVariant& event, const DateTime& when) {
                _guarded([&] { _on_transition_due(kind, event, when); });
            });

    AdhanCoordinator* adhan = adhan_coordinator.get();
    connect(adhan, &AdhanCoordinator::adhan_started, this, [this](const QString& prayer, const QString& path) {
        _guarded([&] { _on_adhan_started(prayer, path); });
    });
    connect(adhan, &AdhanCoordinator::adhan_finished, this,
            [this](const QString& prayer) { _guarded([&] { _on_adhan_finished(prayer); }); });

    PlaylistController* daily = playlist_controller.get();
    connect(daily, &PlaylistController::playlist_changed, this, [this] { _guarded([this] { _on_playlist_changed(); }); });
    connect(daily, &PlaylistController::track_changed, this,
            [this](int index, const QString& path) { _guarded([&] { _track_changed(index, path); }); });
    connect(daily, &PlaylistController::position_changed, this,
            [this](qint64 position, qint64 duration) { _position_changed(position, duration); });
    connect(daily, &PlaylistController::playback_changed, this, &MainWindow::_playback_changed);
    auto audio_error = [this](const QString& message) { _guarded([&] { _on_audio_error(message); }); };
    connect(daily, &PlaylistController::error_occurred, this, audio_error);
    // A fade to silence whose moment has passed (a window's end, an event that took the air)
    // must not keep the programme silent once it plays again.
    connect(daily, &PlaylistController::playback_changed, this, [this](bool playing) {
        TrackEnvelope& envelope = *playlist_controller->envelope;
        if (playing && envelope.deadline && *envelope.deadline <= clock_seconds(clock)) envelope.deadline.reset();
    });
    // A row held back for its planned start is started by the synchronisation then.
    connect(daily, &PlaylistController::row_held, this, [this](int row, qint64 wait_ms) {
        broadcast_log->write(QStringLiteral("rundown-hold"), {{"index", row}, {"wait_ms", std::int64_t(wait_ms)}});
        _after(wait_ms, &MainWindow::_sync_to_rundown);
    });
    auto self_healed = [this](const QString& action, const QString& path) {
        _guarded([&] { _on_audio_self_healed(action, path); });
    };
    connect(daily, &PlaylistController::self_healed, this, self_healed);
    connect(adhan, &AdhanCoordinator::self_healed, this, self_healed);
    connect(scheduled_coordinator.get(), &ScheduledClipCoordinator::self_healed, this, self_healed);
    connect(daily, &PlaylistController::track_rejected, this,
            [this](const QString& path, const QString& reason, qint64 remaining_ms, int index) {
                _guarded([&] { _on_track_rejected(path, reason, remaining_ms, index); });
            });

    // A file the Adhan or the scheduled player rejects leaves no gap in the playlist: nothing
    // remains of it to fill, and its row is one past the playlist's last, counted at emission.
    auto clip_rejected = [this](const QString& path, const QString& reason) {
        _guarded([&] { _on_track_rejected(path, reason, 0, int(settings.playlist.files.size())); });
    };
    connect(adhan, &AdhanCoordinator::error_occurred, this, audio_error);
    connect(adhan, &AdhanCoordinator::clip_rejected, this, clip_rejected);

    ScheduledClipCoordinator* clips = scheduled_coordinator.get();
    connect(clips, &ScheduledClipCoordinator::clip_started, this,
            [this](const QString& path) { _guarded([&] { _on_scheduled_clip_started(path); }); });
    connect(clips, &ScheduledClipCoordinator::clip_finished, this,
            [this](const QString& path) { _guarded([&] { _on_scheduled_clip_finished(path); }); });
    connect(clips, &ScheduledClipCoordinator::position_changed, this, &MainWindow::_scheduled_position_changed);
    connect(clips, &ScheduledClipCoordinator::playback_changed, this, &MainWindow::_scheduled_playback_changed);
    connect(clips, &ScheduledClipCoordinator::error_occurred, this, audio_error);
    connect(clips, &ScheduledClipCoordinator::clip_rejected, this, clip_rejected);

    connect(command_engine.get(), &CommandEngine::failed, this, [this](const QString& message) { _show_error(message); });

    _connect_playlist_signals();
    _connect_daily_signals();
    // ---- Scheduled programmes.
    _connect_scheduled_signals();
    _connect_occasion_programme_adhan_signals();
    _connect_settings_signals();
    _connect_city_search_signals();
}

}  // namespace raravu_rarive
