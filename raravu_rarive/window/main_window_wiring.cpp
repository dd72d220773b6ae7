#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/audio.h"
#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/time/scheduler.h"

#include <QComboBox>
#include <QPushButton>

namespace raravu_rarive {

// Every control and controller signal meets its handler here, once, before any timer runs.
// The groups follow one another in a fixed order; within a group the order of the connections
// is the order in which Qt calls several receivers of one signal.
void MainWindow::_connect_signals() {
    // ---- Frame of the window.
    connect(sidebar_toggle_button, &QPushButton::clicked, this, [this] { _toggle_sidebar(); });
    connect(language_combo, &QComboBox::currentIndexChanged, this, [this] { _language_changed(); });

    // ---- Scheduler events, the three players and the command engine. Each runtime handler
    // runs inside the emitting call; a failure stops at the handler, never at the player.
    PrayerScheduler* prayers = scheduler.get();
    connect(prayers, &PrayerScheduler::times_changed, this,
            [this](const ZizareVurud& times) { _guarded([&] { _update_times(times); }); });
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
    connect(daily, &PlaylistController::track_changed, this,
            [this](int index, const QString& path) { _guarded([&] { _track_changed(index, path); }); });
    connect(daily, &PlaylistController::position_changed, this,
            [this](qint64 position, qint64 duration) { _position_changed(position, duration); });
    auto audio_error = [this](const QString& message) { _guarded([&] { _on_audio_error(message); }); };
    connect(daily, &PlaylistController::error_occurred, this, audio_error);
    connect(daily, &PlaylistController::self_healed, this, [this](const QString& action, const QString& path) {
        _guarded([&] { _on_audio_self_healed(action, path); });
    });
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
    connect(clips, &ScheduledClipCoordinator::error_occurred, this, audio_error);
    connect(clips, &ScheduledClipCoordinator::clip_rejected, this, clip_rejected);

    connect(command_engine.get(), &CommandEngine::failed, this, [this](const QString& message) { _show_error(message); });
}

}  // namespace raravu_rarive
