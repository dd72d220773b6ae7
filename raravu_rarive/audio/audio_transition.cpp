#include "raravu_rarive/audio/audio_transition.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/platform/media_deck.h"
#include "raravu_rarive/audio/volume_control.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace raravu_rarive {

double clock_seconds(const Clock& clock) { return double(clock.instant_us()) / 1e6; }

TrackEnvelope::TrackEnvelope(MediaDeck* player_, AutomaticVolumeLeveler* leveler_, AudioConfig& config_,
                             const Clock& clock, QObject* parent)
    : QObject(parent), player(player_), leveler(leveler_), config(config_), timer(new QTimer(this)), clock_(clock) {
    timer->setInterval(25);
    connect(timer, &QTimer::timeout, this, &TrackEnvelope::tick);
    timer->start();
    started_at = clock_seconds(clock_);
    follow(player_);
}

void TrackEnvelope::follow(MediaDeck* deck) {
    disconnect(playing_);
    player = deck;
    playing_ = connect(deck, &MediaDeck::playback_state_changed, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState && !timer->isActive()) timer->start();
    });
    if (deck->playback_state() == QMediaPlayer::PlayingState && !timer->isActive()) timer->start();
}

void TrackEnvelope::tick() {
    if (player->playback_state() != QMediaPlayer::PlayingState) {
        timer->stop();
        return;
    }
    qint64 position = player->position();
    QUrl source = player->source();
    if (!last_source || *last_source != source || position < last_position - 1500) {
        last_source = source;
        started_at = clock_seconds(clock_);
        deadline.reset();
    }
    last_position = position;
    qint64 fade = std::max(0, config.fade_ms);
    if (fade == 0) {
        leveler->transition_gain = 1.0;
    } else {
        qint64 duration = player->duration();
        if (duration != 0) fade = std::min<qint64>(fade, std::max<qint64>(100, duration / 3));
        double now = clock_seconds(clock_);
        double into = std::clamp((now - started_at) * 1000.0 / double(fade), 0.0, 1.0);
        double remaining = duration != 0 ? double(duration - position) : double(fade);
        if (deadline) remaining = std::min(remaining, std::max(0.0, (*deadline - now) * 1000.0));
        double out = std::clamp(remaining / double(fade), 0.0, 1.0);
        leveler->transition_gain = std::min(into, out);
    }
    leveler->refresh();
}

void TrackEnvelope::fade_before(double seconds) {
    double target = clock_seconds(clock_) + std::max(0.0, seconds);
    if (!deadline || std::fabs(target - *deadline) > 0.5) deadline = target;
}

bool TrackEnvelope::faded_out() const { return deadline && clock_seconds(clock_) >= *deadline; }

}  // namespace raravu_rarive
