#include "raravu_rarive/platform/media_deck.h"

#include <QAudioDecoder>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <vector>

namespace raravu_rarive {

namespace {

// A probe that has not failed after this long counts as decodable: a long file decodes in
// far less, and a probe must never keep a good file under suspicion.
constexpr int PROBE_LIMIT_MS = 20000;
constexpr int SERVER_ANSWER_LIMIT_MS = 3000;
// Re-attached at once, a pipeline still prerolling sometimes fails with a stream error.
constexpr int REATTACH_DELAY_MS = 100;

// The one answer of `worker` (deleted after it) to `done`, or `on_timeout` once `limit_ms`
// have passed; none once `context` is gone.
std::function<void(bool)> answer_once(QObject* worker, QObject* context, int limit_ms, bool on_timeout,
                                      std::function<void(bool)> done) {
    QPointer<QObject> receiver(context);
    auto answered = std::make_shared<bool>(false);
    std::function<void(bool)> answer = [worker, receiver, answered, done = std::move(done)](bool value) {
        if (*answered) return;
        *answered = true;
        worker->deleteLater();
        if (receiver) done(value);
    };
    QTimer::singleShot(limit_ms, worker, [answer, on_timeout] { answer(on_timeout); });
    return answer;
}

// Every real deck of the process, which all give up their players when the output is lost.
std::vector<QtMediaDeck*>& live_decks() {
    static std::vector<QtMediaDeck*> decks;
    return decks;
}

}  // namespace

void MediaDeck::set_volume(double volume) {
    if (auto* output = audio_output()) output->setVolume(static_cast<float>(volume));
}

double MediaDeck::volume() const {
    auto* output = audio_output();
    return output ? output->volume() : 0.0;
}

QtMediaDeck::QtMediaDeck(QObject* parent) : MediaDeck(parent) { live_decks().push_back(this); }

QtMediaDeck::~QtMediaDeck() { std::erase(live_decks(), this); }

void QtMediaDeck::make_player(double volume) {
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    output_->setVolume(static_cast<float>(volume));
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

void QtMediaDeck::make_first_player() {
    if (player_) return;
    make_player(volume_);
    emit media_player_replaced();
}

// The old player goes with its output, whose volume the new one takes over. It may be
// reporting at this moment, so it is deleted from the event loop; until then it is cut off.
void QtMediaDeck::replace_player() {
    QMediaPlayer* old_player = player_;
    QAudioOutput* old_output = output_;
    const bool was_playing = old_player->playbackState() != QMediaPlayer::StoppedState;
    disconnect(old_player, nullptr, this, nullptr);
    old_output->setParent(old_player);
    old_player->deleteLater();
    make_player(old_output->volume());
    ++generation_;
    error_reported_ = false;
    queued_seek_ = -1;
    emit media_player_replaced();
    if (was_playing) emit playback_state_changed(QMediaPlayer::StoppedState);
    emit media_status_changed(QMediaPlayer::NoMedia);
}

void QtMediaDeck::give_up_output(const QString& text) {
    if (!player_) return;
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    if (!playing && player_->source().isEmpty()) return;
    replace_player();
    if (playing) emit output_lost(text);
}

void QtMediaDeck::set_source(const QUrl& url) {
    if (player_ && player_->error() != QMediaPlayer::NoError) {
        replace_player();
        if (url.isEmpty()) return;
    }
    if (!url.isEmpty()) make_first_player();
    ++generation_;
    error_reported_ = false;
    played_since_load_ = false;
    queued_seek_ = -1;
    if (!player_) {
        emit media_status_changed(QMediaPlayer::NoMedia);
        return;
    }
    // While the player switches it reports on the old media (a stopped state is real, a
    // LoadedMedia is not); the status of the new media is reported once it is set.
    loading_ = true;
    if (!url.isEmpty() && player_->source() == url) player_->setSource(QUrl());
    player_->setSource(url);
    loading_ = false;
    emit media_status_changed(player_->mediaStatus());
}

QUrl QtMediaDeck::source() const { return player_ ? player_->source() : QUrl(); }

void QtMediaDeck::play() {
    played_since_load_ = true;
    if (player_) player_->play();
}

void QtMediaDeck::pause() {
    if (player_) player_->pause();
}

void QtMediaDeck::stop() {
    // A pipeline in error can block stop() for about a second; it plays nothing anyway.
    if (!player_ || player_->error() != QMediaPlayer::NoError) return;
    queued_seek_ = -1;
    player_->stop();
}

void QtMediaDeck::set_position(qint64 position_ms) {
    position_ms = std::max<qint64>(0, position_ms);
    auto status = media_status();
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

qint64 QtMediaDeck::position() const {
    if (queued_seek_ >= 0) return queued_seek_;
    return player_ ? player_->position() : 0;
}

qint64 QtMediaDeck::duration() const { return player_ ? player_->duration() : 0; }

QMediaPlayer::PlaybackState QtMediaDeck::playback_state() const {
    return player_ ? player_->playbackState() : QMediaPlayer::StoppedState;
}

QMediaPlayer::MediaStatus QtMediaDeck::media_status() const {
    return player_ ? player_->mediaStatus() : QMediaPlayer::NoMedia;
}

void QtMediaDeck::set_volume(double volume) {
    volume_ = volume;
    MediaDeck::set_volume(volume);
}

double QtMediaDeck::volume() const { return output_ ? MediaDeck::volume() : volume_; }

void QtMediaDeck::reconnect_output() {
    if (!player_) return;
    player_->setAudioOutput(nullptr);
    player_->setAudioOutput(output_);
}

bool QtMediaDeck::starts_late_once_loaded(const QUrl& url) const {
    const QString name = url.fileName().toLower();
    return name.endsWith(QLatin1String(".mp3")) || name.endsWith(QLatin1String(".aac"));
}

void QtMediaDeck::probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) {
    auto* decoder = new QAudioDecoder(this);
    auto answer = answer_once(decoder, context, PROBE_LIMIT_MS, false, std::move(done));
    // The decoder pauses while its buffers are not taken, so every buffer is read and dropped.
    connect(decoder, &QAudioDecoder::bufferReady, decoder, [decoder] {
        while (decoder->bufferAvailable()) decoder->read();
    });
    connect(decoder, &QAudioDecoder::finished, decoder, [answer] { answer(false); });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), decoder,
            [answer](QAudioDecoder::Error) { answer(true); });
    // Without a format of its own the 6.4 decoder fails every MP3 and AAC stream ("Internal
    // data stream error"); a small one also keeps the probe cheap. It fails on relative URLs.
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(1);
    format.setSampleRate(8000);
    decoder->setAudioFormat(format);
    decoder->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    decoder->start();
}

void QtMediaDeck::probe_output(QObject* context, std::function<void(bool answers)> done) {
    auto* pactl = new QProcess(this);
    auto answer = answer_once(pactl, context, SERVER_ANSWER_LIMIT_MS, false, std::move(done));
    connect(pactl, &QProcess::finished, pactl, [answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
    });
    connect(pactl, &QProcess::errorOccurred, pactl, [answer](QProcess::ProcessError) { answer(false); });
    pactl->start(QStringLiteral("pactl"), {QStringLiteral("info")});
}

bool QtMediaDeck::is_output_failure(const QString& text) {
    // The texts of GStreamer's PulseAudio sink when its server dies, is gone or refuses it.
    static const char* const MARKERS[] = {"Connection terminated", "Connection refused", "Failed to connect",
                                          "Disconnected:", "pa_context", "pa_stream"};
    for (const char* marker : MARKERS) {
        if (text.contains(QLatin1String(marker))) return true;
    }
    return false;
}

void QtMediaDeck::on_media_status(QMediaPlayer::MediaStatus status) {
    if (loading_) return;
    if (status == QMediaPlayer::LoadedMedia && queued_seek_ >= 0) {
        auto generation = generation_;
        QTimer::singleShot(0, this, [this, generation] { apply_queued_seek(generation); });
    }
    if (status == QMediaPlayer::LoadedMedia && !played_since_load_ && !starts_late_once_loaded(player_->source())) {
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
    if (is_output_failure(text)) {
        // A player that holds the lost server's connection keeps every new one from
        // connecting: they all go at once, whatever their owners do next.
        const std::vector<QtMediaDeck*> decks = live_decks();
        for (QtMediaDeck* deck : decks) deck->give_up_output(text);
        return;
    }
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
