#pragma once

#include "raravu_rarive/platform/media_deck.h"

#include <QAudioFormat>

#include <atomic>
#include <memory>
#include <mutex>

class QTimer;

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace raravu_rarive {

// A deck on a GStreamer pipeline of its own: playbin for the file, and for the sound a bin of a
// format filter and the PulseAudio sink, whose stream carries the volume. Every step is told by the pipeline
// itself: a load prerolls (so that its length and its failure are known), a start position is
// sought while paused and the sound begins only at the place asked for; an end, an error and a
// lost server come from its bus. Media that waits rests at READY (see on_prerolled); media told
// to start at an instant (play_at) waits prerolled instead, having played once unheard (see
// prime), and the system clock's thread sets it going.
// The decoded audio that the sink receives (before its gain) is measured as it passes, and its
// levels are handed on with the position reports, a few times a second, for the meters and the
// automatic gain.
//
// What a deck on GStreamer still has to take care of:
// - the PulseAudio sinks of one process share one connection to a server, and a new sink
//   cannot connect while any sink still holds the connection of a server that went away (it
//   plays on in silence instead): once one deck's output is lost, every deck unloads at once,
//   so that the next ones connect afresh;
// - GStreamer starts at the first load, not before the window's first paint.
class GstDeck : public MediaDeck {
    Q_OBJECT
public:
    explicit GstDeck(QObject* parent = nullptr);
    ~GstDeck() override;

    void set_source(const QUrl& url) override;
    QUrl source() const override { return source_; }
    void play() override;
    void play_at(std::int64_t due_ns) override;
    void pause() override;
    void stop() override;
    void set_position(qint64 position_ms) override;
    qint64 position() const override;
    qint64 duration() const override { return duration_; }
    QMediaPlayer::PlaybackState playback_state() const override { return state_; }
    QMediaPlayer::MediaStatus media_status() const override { return status_; }
    void reconnect_output() override;
    void probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) override;
    void probe_output(QObject* context, std::function<void(bool answers)> done) override;
    void set_volume(double volume) override;
    double volume() const override { return volume_; }

    void set_audio_wanted(bool wanted) override;

private:
    struct Tap;
    struct DueStart;
    struct Onward;

    void make_pipeline();
    void unload();
    void next_generation();
    void rest(qint64 position_ms);
    void wake();
    void start_playing();
    void schedule_due_start();
    void on_due_start(quint64 token);
    void call_off_due_start();
    void prime();
    void give_up_output(const QString& text);
    void on_message(GstMessage* message, quint64 generation);
    void on_prerolled();
    void on_end();
    void on_error(const QString& text, bool from_sink);
    void seek_now(qint64 position_ms);
    void end_seek();
    void follow_seek(qint64 position_ms);
    void carry_on();
    void on_preroll_overdue();
    void fail_to_start();
    void set_pipeline_state(int state);
    bool refuse_unopenable();
    void push_volume();
    void set_state(QMediaPlayer::PlaybackState state);
    void set_status(QMediaPlayer::MediaStatus status);
    void report_position();
    void hand_on_audio();
    void forget_position() {
        answered_position_ = -1;
        answers_running_ = false;
    }
    void take_answer(qint64 position_ms, std::int64_t at_ns) const;
    void query_duration();

    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    std::unique_ptr<Tap> tap_;
    std::shared_ptr<DueStart> due_start_;
    std::shared_ptr<Onward> onward_;
    QTimer* position_timer_ = nullptr;
    QTimer* preroll_timer_ = nullptr;
    QUrl source_;
    double volume_ = 1.0;
    // Each load counts up; what the bus says of an earlier load is dropped.
    quint64 generation_ = 0;
    std::atomic<quint64> bus_generation_{0};  // read by the bus on its streaming threads
    QMediaPlayer::PlaybackState state_ = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus status_ = QMediaPlayer::NoMedia;
    bool prerolled_ = false;   // the pipeline holds the media, paused or playing
    bool started_ = false;     // it has played since it prerolled: it may wait paused
    bool at_rest_ = false;     // loaded, down to READY: it prerolls again to play
    qint64 rest_position_ = 0; // where it starts when it wakes
    bool primed_ = false;      // its stream has played, unheard, to start at an instant
    bool priming_ = false;     // playing unheard for that now
    std::int64_t due_ns_ = -1; // told to play by itself at this instant (see play_at); -1: not
    bool seeking_ = false;     // a flushing seek is on its way; the pipeline prerolls again
    qint64 seek_target_ = -1;  // where the last seek goes, until it has arrived
    qint64 pending_seek_ = -1; // asked before the media was ready
    qint64 duration_ = 0;
    qint64 reported_position_ = -1;
    // The pipeline's last answer to where it stands, and when it was given: the report and its
    // listeners, the fades and the preload ask many times a second, and each answer walks the sink
    // and its server connection's locks.
    mutable qint64 answered_position_ = -1;
    mutable std::int64_t answered_at_ns_ = 0;
    mutable bool answers_running_ = false;  // the last answers moved with the clock (see position)
    std::int64_t handed_at_ns_ = 0;  // when audio was last handed on
    bool audio_wanted_ = true;
    bool error_reported_ = false;
    bool refused_ = false;  // this load's file may not be opened (refuse_unopenable)
    // When this load first overran the preroll limit (see on_preroll_overdue); -1: it has not.
    std::int64_t overdue_since_ns_ = -1;
};

DeckFactory gst_deck_factory();

// Starts GStreamer and loads the plugins of a deck's pipeline on a thread of its own: on the GUI
// thread the first load held it up some 40-50 ms. A deck that loads meanwhile waits for the start.
void warm_up_decks();

}  // namespace raravu_rarive
