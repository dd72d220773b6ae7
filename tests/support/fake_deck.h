#pragma once

#include "raravu_rarive/platform/media_deck.h"

#include <QAudioBuffer>
#include <QStringList>

#include <optional>
#include <vector>

namespace raravu_rarive {

// A deck that plays nothing: it keeps the state a player would have and lets the test drive
// loading, progress, the end of media and errors; a leveler sets its volume as on a real deck.
class FakeDeck : public MediaDeck {
    Q_OBJECT
public:
    explicit FakeDeck(QObject* parent = nullptr);

    void set_source(const QUrl& url) override;
    QUrl source() const override { return source_; }
    // Hands on the levels of `audio` as a real deck measures them; an invalid buffer hands on
    // nothing.
    void hand_on_audio(const QAudioBuffer& audio);
    void play() override;
    void play_at(std::int64_t due_ns) override;
    void pause() override;
    void stop() override;
    void set_position(qint64 position_ms) override;
    qint64 position() const override { return position_; }
    qint64 duration() const override { return duration_; }
    QMediaPlayer::PlaybackState playback_state() const override { return state_; }
    QMediaPlayer::MediaStatus media_status() const override { return status_; }
    void reconnect_output() override { ++reconnects; calls << QStringLiteral("reconnect"); }
    // Answers at once, or once `answer_probes` is called while `probe_later` is set, as a check
    // that decodes the file on a thread of its own does: a file is damaged unless it holds a WAV
    // header the RIFF reader accepts.
    void probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) override;
    // Answers at once with `output_answers`, or keeps the question in `output_questions` while
    // `answer_later` is set, as a server slow to answer does.
    void probe_output(QObject* context, std::function<void(bool answers)> done) override;
    void set_volume(double volume) override { volume_ = volume; }
    double volume() const override { return volume_; }

    // What a real player would report.
    void finish_loading(qint64 duration_ms, QMediaPlayer::MediaStatus status = QMediaPlayer::LoadedMedia);
    void advance(qint64 position_ms);   // playback moved on to this position
    void reach_end();                   // end of media: stopped, EndOfMedia
    void start_as_due();                // a start told by play_at begins: playing
    void fail(const QString& text = QStringLiteral("decoder failed"));
    // The sound server went away: like the real deck, the media is unloaded first.
    void lose_output(const QString& text = QStringLiteral("Connection terminated"));

    QString local_file() const { return source_.toLocalFile(); }

    QStringList calls;          // "source <file>", "play", "play at", "pause", "stop", "seek <ms>", "reconnect"
    std::vector<qint64> seeks;
    std::optional<std::int64_t> due_ns;  // the start told by play_at, until it begins or is called off
    int sources_set = 0;
    int reconnects = 0;
    QStringList probes;         // the files whose decoding was probed
    bool probe_later = false;
    void answer_probes();
    bool output_answers = true;
    bool answer_later = false;
    std::vector<std::function<void(bool answers)>> output_questions;

private:
    void set_state(QMediaPlayer::PlaybackState state);
    void set_status(QMediaPlayer::MediaStatus status);

    std::vector<std::function<void()>> decoding_answers_;
    double volume_ = 1.0;
    QUrl source_;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    QMediaPlayer::PlaybackState state_ = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus status_ = QMediaPlayer::NoMedia;
};

// Makes fake decks and keeps them in creation order.
struct FakeDeckFactory {
    std::vector<FakeDeck*> decks;
    DeckFactory factory();
};

}  // namespace raravu_rarive
