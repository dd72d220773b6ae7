#include "raravu_rarive/platform/buffer_tap.h"

#include <QAudioDecoder>
#include <QAudioFormat>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>

namespace raravu_rarive {

namespace {

constexpr qint64 LOOKAHEAD_US = 500'000;   // decoded ahead of the player
constexpr qint64 STALE_US = 200'000;       // a buffer this far behind is dropped, not handed on
constexpr qint64 SEEK_BACK_US = 500'000;   // the player went back: decode again from the start
constexpr int PUMP_INTERVAL_MS = 20;

qint64 end_of(const QAudioBuffer& buffer) { return buffer.startTime() + buffer.format().durationForFrames(buffer.frameCount()); }

// Without a format of its own the 6.4 decoder fails every stream that GStreamer's libav
// decoders read (MP3, AAC, M4A, WMA: "Internal data stream error"), so the meters would be
// blind on them. Float keeps the decoders' own samples; two channels carry the stereo
// meters (a mono file sounds on both); 48 kHz holds every band of the spectrum.
QAudioFormat tap_format() {
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(2);
    format.setSampleRate(48000);
    return format;
}

}  // namespace

BufferTap::BufferTap(QMediaPlayer* player, QObject* parent)
    : QObject(parent), player_(player), decoder_(new QAudioDecoder(this)), timer_(new QTimer(this)) {
    decoder_->setAudioFormat(tap_format());
    timer_->setInterval(PUMP_INTERVAL_MS);
    connect(timer_, &QTimer::timeout, this, &BufferTap::pump);
    connect(decoder_, &QAudioDecoder::bufferReady, this, &BufferTap::pump);
    connect(player_, &QMediaPlayer::sourceChanged, this, &BufferTap::on_source_changed);
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { on_playback_state(int(state)); });
    on_source_changed(player_->source());
    on_playback_state(int(player_->playbackState()));
}

BufferTap::~BufferTap() { decoder_->stop(); }

void BufferTap::on_source_changed(const QUrl& source) {
    file_ = QUrl();
    if (source.isLocalFile() || (source.isRelative() && !source.path().isEmpty())) {
        // The 6.4 GStreamer decoder fails on relative paths.
        const QString path = source.isLocalFile() ? source.toLocalFile() : source.path();
        file_ = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    restart();
}

void BufferTap::on_playback_state(int state) {
    if (state == QMediaPlayer::PlayingState) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

void BufferTap::restart() {
    decoder_->stop();
    ahead_.clear();
    last_handed_us_ = -1;
    if (file_.isEmpty()) return;
    decoder_->setSource(file_);
    decoder_->start();
}

void BufferTap::pump() {
    if (!player_) {
        timer_->stop();
        decoder_->stop();
        return;
    }
    if (file_.isEmpty()) return;
    const qint64 position_us = player_->position() * 1000;
    if (last_handed_us_ >= 0 && position_us + SEEK_BACK_US < last_handed_us_) {
        restart();
        return;
    }
    while (decoder_->bufferAvailable() && (ahead_.empty() || ahead_.back().startTime() < position_us + LOOKAHEAD_US)) {
        QAudioBuffer buffer = decoder_->read();
        if (!buffer.isValid() || end_of(buffer) < position_us - STALE_US) continue;
        ahead_.push_back(std::move(buffer));
    }
    while (!ahead_.empty() && ahead_.front().startTime() <= position_us) {
        QAudioBuffer buffer = std::move(ahead_.front());
        ahead_.pop_front();
        last_handed_us_ = buffer.startTime();
        if (end_of(buffer) >= position_us - STALE_US) emit audioBufferReceived(buffer);
    }
}

}  // namespace raravu_rarive
