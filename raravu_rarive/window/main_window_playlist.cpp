#include "raravu_rarive/window/main_window.h"

#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace raravu_rarive {

// What the decks of the console show of their players. The playlist page's rows join these
// handlers when that page exists.

void MainWindow::_playback_changed(bool playing) {
    play_button->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
}

void MainWindow::_scheduled_playback_changed(bool playing) {
    scheduled_play_button->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
}

void MainWindow::_show_deck_position(QSlider* seek, ProgressTrackDisplay* track, QLabel* remaining, QLabel* total,
                                     qint64 position, qint64 duration) {
    {
        // A position report is no seek of the operator's.
        const QSignalBlocker blocker(seek);
        seek->setRange(0, int(std::max<qint64>(0, duration)));
        seek->setValue(int(std::max<qint64>(0, position)));
    }
    track->set_progress(position, duration);
    remaining->setText(QStringLiteral("−") + format_duration(std::max<qint64>(0, duration - position)));
    total->setText(format_duration(duration));
}

void MainWindow::_scheduled_position_changed(qint64 position, qint64 duration) {
    _show_deck_position(scheduled_seek_slider.get(), scheduled_track, scheduled_current_time.get(),
                        scheduled_total_time.get(), position, duration);
}

void MainWindow::_update_playlist_policy_visuals() {
    const bool active = settings.daily_broadcast.enabled;
    auto_mode_led->set_active(active);
    manual_mode_led->set_active(!active);
}

}  // namespace raravu_rarive
