#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QAudioOutput;

namespace raravu_rarive {

// The one way the players reach sound: a media player with its own output. The real deck
// wraps QMediaPlayer and QAudioOutput and absorbs what Qt 6.4 does differently from a
// well-behaved player; tests use a fake with the same interface.
class MediaDeck : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads a new source (an empty URL unloads). A source equal to the present one is
    // loaded again from scratch.
    virtual void set_source(const QUrl& url) = 0;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Seeks now when the media is loaded, otherwise as soon as it is.
    virtual void set_position(qint64 position_ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QMediaPlayer::PlaybackState playback_state() const = 0;
    virtual QMediaPlayer::MediaStatus media_status() const = 0;

    // The output whose volume the leveler sets; it belongs to the deck. None before the deck's
    // first load.
    virtual QAudioOutput* audio_output() const = 0;
    // The media player behind the deck, for the leveler's buffer tap; none for a fake, and
    // none before the deck's first load.
    virtual QMediaPlayer* media_player() const = 0;
    // Takes the output off the player and puts the same output back.
    virtual void reconnect_output() = 0;
    // True for media that starts late once it has waited loaded (by about as long as it
    // waited): such media is loaded only when it is to play.
    virtual bool starts_late_once_loaded(const QUrl& url) const = 0;
    // Decodes `path` on a decoder of its own, apart from any playback and from the sound
    // output, and calls `done` from the event loop with true when it cannot be decoded to its
    // end (none answer within the time limit counts as decodable). `context` ends the wait.
    virtual void probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) = 0;
    // Asks the sound server whether it answers now, and calls `done` from the event loop with
    // the answer (not once `context` is gone). A player cannot tell: without a server it plays
    // on in silence.
    virtual void probe_output(QObject* context, std::function<void(bool answers)> done) = 0;

    // Volume of the deck's output, 0..1.
    virtual void set_volume(double volume);
    virtual double volume() const;

    bool is_loaded() const {
        auto status = media_status();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
    }

signals:
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    void playback_state_changed(QMediaPlayer::PlaybackState state);
    void media_status_changed(QMediaPlayer::MediaStatus status);
    // At most one per load. Failures of the sound output are reported as output_lost instead.
    void error_occurred(QMediaPlayer::Error error, const QString& text);
    // The sound server went away under playing media, or refused it: the media is unloaded
    // (the deck is empty and stopped) and nothing is wrong with the file.
    void output_lost(const QString& text);
    // media_player() and audio_output() are new objects now: the deck's first ones, or new
    // ones in place of the old ones, which are gone.
    void media_player_replaced();
};

// Makes a deck with the given parent; the players make all theirs through one of these.
using DeckFactory = std::function<MediaDeck*(QObject* parent)>;

// QMediaPlayer + QAudioOutput as observed on Debian 12 with the GStreamer backend:
// - a seek made before or inside the LoadedMedia notification is lost, so it is queued and
//   made from the event loop once the media has loaded;
// - setSource stops the player and reports LoadedMedia of the old media, so notifications
//   that belong to an earlier load are dropped by a load generation;
// - setSource with an unchanged URL does not reload, so the source is cleared first;
// - one undecodable file reports several errors, so only the first per load is passed on;
// - media that loaded without playing sounds late after its first play, by about as long as
//   it waited loaded (loaded 0.1, 0.25, 0.4 and 1 s before it was to start, MP3 and ADTS
//   seams were silent for 30-65, 85-150, 175-240 and 800 ms, loaded at the start 0-20 ms);
//   taking the output off and putting it back once it has loaded makes it sound at once, but
//   ends MP3 and ADTS AAC streams there (their parsers cannot take the flushing seek that
//   comes with it; a seek before the play made them later still), so it is done for the
//   other formats only, and those two are loaded only when they are to play;
// - stop() or an unload (setSource with an empty URL) on a pipeline in error blocks for
//   about a second, so a player in error is never stopped, and is replaced by a new player
//   instead of being unloaded (destroying it costs nothing);
// - GStreamer's PulseAudio sinks of one process share one server connection, and a new sink
//   cannot connect while any sink still holds the connection of a server that went away (it
//   plays on in silence instead): once one deck's output is lost, every deck of the process
//   gives up its player at once, so that the next ones connect afresh;
// - the first player of a process starts the media backend and GStreamer, a seventh of the
//   window's work before its first paint, so a deck makes its player at its first load.
class QtMediaDeck : public MediaDeck {
    Q_OBJECT
public:
    explicit QtMediaDeck(QObject* parent = nullptr);

    void set_source(const QUrl& url) override;
    QUrl source() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void set_position(qint64 position_ms) override;
    qint64 position() const override;
    qint64 duration() const override;
    QMediaPlayer::PlaybackState playback_state() const override;
    QMediaPlayer::MediaStatus media_status() const override;
    QAudioOutput* audio_output() const override { return output_; }
    QMediaPlayer* media_player() const override { return player_; }
    void reconnect_output() override;
    bool starts_late_once_loaded(const QUrl& url) const override;
    void probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) override;
    void probe_output(QObject* context, std::function<void(bool answers)> done) override;
    void set_volume(double volume) override;
    double volume() const override;
    ~QtMediaDeck() override;

    // True for the error texts of a sound output that lost or could not reach its server.
    static bool is_output_failure(const QString& text);

private:
    void make_player(double volume);
    void make_first_player();
    void replace_player();
    void give_up_output(const QString& text);
    void on_media_status(QMediaPlayer::MediaStatus status);
    void on_error(QMediaPlayer::Error error, const QString& text);
    void apply_queued_seek(quint64 generation);

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    double volume_ = 1.0;  // for the output, until there is one
    quint64 generation_ = 0;
    bool loading_ = false;          // set_source is running: the player's reports are stale
    bool awaiting_new_media_ = false;  // no report of the new media's loading seen yet
    bool error_reported_ = false;
    bool in_loaded_report_ = false;
    bool played_since_load_ = false;
    qint64 queued_seek_ = -1;
};

DeckFactory qt_deck_factory();

}  // namespace raravu_rarive
