#pragma once

#include "raravu_rarive/platform/audio_levels.h"

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

namespace raravu_rarive {

// The one way the players reach sound: a media player with its own output, told in the terms of
// QMediaPlayer's states. The real deck is a GStreamer pipeline of its own (gst_deck); tests use
// a fake with the same interface.
class MediaDeck : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads a new source (an empty URL unloads). A source equal to the present one is
    // loaded again from scratch.
    virtual void set_source(const QUrl& url) = 0;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    // Plays from where the media stands so that its first sound comes out at `due_ns` of the
    // monotonic clock (std::chrono::steady_clock), started off the GUI thread, however busy that
    // thread is then; it reports playing once it has started. Any other call on the deck (play,
    // pause, stop, a seek, a new source) calls the start off; a later call moves it.
    virtual void play_at(std::int64_t due_ns) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Seeks now when the media is loaded, otherwise as soon as it is.
    virtual void set_position(qint64 position_ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QMediaPlayer::PlaybackState playback_state() const = 0;
    virtual QMediaPlayer::MediaStatus media_status() const = 0;

    // Gives up the sound output and takes it again; the media stays where it was.
    virtual void reconnect_output() = 0;
    // Decodes `path` on a decoder of its own, apart from any playback and from the sound
    // output, and calls `done` from the event loop with true when it cannot be decoded to its
    // end (none answer within the time limit counts as decodable). `context` ends the wait.
    virtual void probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) = 0;
    // Asks the sound server whether it answers now, and calls `done` from the event loop with
    // the answer (not once `context` is gone). A player cannot tell: without a server it plays
    // on in silence.
    virtual void probe_output(QObject* context, std::function<void(bool answers)> done) = 0;

    // Volume of the deck's sound, 0..1; it holds across loads.
    virtual void set_volume(double volume) = 0;
    virtual double volume() const = 0;
    // Whether anything measures the deck's audio (by default it is wanted); a deck may then
    // leave it alone and hand on none.
    virtual void set_audio_wanted(bool) {}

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
    // The sound server went away under loaded media, playing or not, or refused it: the media
    // is unloaded (the deck is empty and stopped) and nothing is wrong with the file.
    // `position_ms` is where it stood and `was_playing` whether it played.
    void output_lost(const QString& text, qint64 position_ms, bool was_playing);
    // The levels of the decoded audio since the last report, before the deck's volume, a few
    // times a second while it plays and its audio is wanted: what the meters and the automatic
    // gain read. They are measured where the audio passes, not on the thread that receives them.
    void audio_measured(const AudioLevels& levels);
};

// Makes a deck with the given parent; the players make all theirs through one of these.
using DeckFactory = std::function<MediaDeck*(QObject* parent)>;

// True for the error texts of a sound output that lost or could not reach its server.
bool is_output_failure(const QString& text);

}  // namespace raravu_rarive
