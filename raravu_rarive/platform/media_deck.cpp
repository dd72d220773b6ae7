#include "raravu_rarive/platform/media_deck.h"

#include <QAudioOutput>
#include <QTimer>

namespace raravu_rarive {

namespace {
constexpr int REATTACH_DELAY_MS = 100;
}

void MediaDeck::set_volume(double volume) {
    if (auto* output = audio_output()) output->setVolume(static_cast<float>(volume));
}

double MediaDeck::volume() const {
    auto* output = audio_output();
    return output ? output->volume() : 0.0;
}

QtMediaDeck::QtMediaDeck(QObject* parent)
    : MediaDeck(parent), player_(new QMediaPlayer(this)), output_(new QAudioOutput(this)) {
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 value) {
        if (!loading_) emit position_changed(value);
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 value) {
        if (!loading_) emit duration_changed(value);
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { emit playback_state_changed(state); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QtMediaDeck::on_media_status);
    connect(player_, &QMediaPlayer::errorOccurred, this, &QtMediaDeck::on_error);
}

void QtMediaDeck::set_source(const QUrl& url) {
    ++generation_;
    error_reported_ = false;
    played_since_load_ = false;
    queued_seek_ = -1;
    // While the player switches it reports on the old media (a stopped state is real, a
    // LoadedMedia is not); the status of the new media is reported once it is set.
    loading_ = true;
    if (!url.isEmpty() && player_->source() == url) player_->setSource(QUrl());
    player_->setSource(url);
    loading_ = false;
    emit media_status_changed(player_->mediaStatus());
}

QUrl QtMediaDeck::source() const { return player_->source(); }

void QtMediaDeck::play() {
    played_since_load_ = true;
    player_->play();
}

void QtMediaDeck::pause() { player_->pause(); }

void QtMediaDeck::stop() {
    // A pipeline in error can block stop() for about a second; it plays nothing anyway.
    if (player_->error() != QMediaPlayer::NoError) return;
    queued_seek_ = -1;
    player_->stop();
}

void QtMediaDeck::set_position(qint64 position_ms) {
    position_ms = std::max<qint64>(0, position_ms);
    auto status = player_->mediaStatus();
    bool ready = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                 status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
    if (ready && !in_loaded_report_) {
        queued_seek_ = -1;
        player_->setPosition(position_ms);
        return;
    }
    queued_seek_ = position_ms;
    if (ready) {
        auto generation = generation_;
        QTimer::singleShot(0, this, [this, generation] { apply_queued_seek(generation); });
    }
}

qint64 QtMediaDeck::position() const { return queued_seek_ >= 0 ? queued_seek_ : player_->position(); }

qint64 QtMediaDeck::duration() const { return player_->duration(); }

QMediaPlayer::PlaybackState QtMediaDeck::playback_state() const { return player_->playbackState(); }

QMediaPlayer::MediaStatus QtMediaDeck::media_status() const { return player_->mediaStatus(); }

void QtMediaDeck::reconnect_output() {
    player_->setAudioOutput(nullptr);
    player_->setAudioOutput(output_);
}

void QtMediaDeck::on_media_status(QMediaPlayer::MediaStatus status) {
    if (loading_) return;
    if (status == QMediaPlayer::LoadedMedia && queued_seek_ >= 0) {
        auto generation = generation_;
        QTimer::singleShot(0, this, [this, generation] { apply_queued_seek(generation); });
    }
    if (status == QMediaPlayer::LoadedMedia && !played_since_load_) {
        // Media that loaded without playing (a preloaded next track, a saved track) plays a
        // few hundred milliseconds on its first play and then stalls silently; re-attaching
        // the output once it has loaded builds a sink that plays on. Re-attached at once, the
        // pipeline is often still prerolling and fails with an internal data stream error
        // (about one load in eight), which leaves the next track unplayable at the seam; a
        // short wait lets it settle first.
        auto generation = generation_;
        QTimer::singleShot(REATTACH_DELAY_MS, this, [this, generation] {
            if (generation == generation_ && !played_since_load_ && player_->mediaStatus() == QMediaPlayer::LoadedMedia)
                reconnect_output();
        });
    }
    in_loaded_report_ = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
    emit media_status_changed(status);
    in_loaded_report_ = false;
}

void QtMediaDeck::on_error(QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError || error_reported_) return;
    error_reported_ = true;
    emit error_occurred(error, text);
}

void QtMediaDeck::apply_queued_seek(quint64 generation) {
    if (generation != generation_ || queued_seek_ < 0) return;
    auto position = queued_seek_;
    queued_seek_ = -1;
    player_->setPosition(position);
}

DeckFactory qt_deck_factory() {
    return [](QObject* parent) -> MediaDeck* { return new QtMediaDeck(parent); };
}

}  // namespace raravu_rarive
