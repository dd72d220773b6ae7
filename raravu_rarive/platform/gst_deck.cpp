// GStreamer first: its headers use names that Qt's keywords would take.
#include <gst/gst.h>

#include "raravu_rarive/platform/gst_deck.h"

#include "raravu_rarive/platform/audio_levels.h"
#include "raravu_rarive/platform/media_probes.h"
#include "raravu_rarive/platform/thread_priority.h"

#include <QTimer>

#include <chrono>
#include <future>
#include <vector>

namespace raravu_rarive {

namespace {

// How often a playing deck reports its position, and how often at most it hands on its audio,
// which it does with a report: the meters and the automatic gain read the levels of no more
// than one piece every 50 ms.
constexpr int POSITION_REPORT_MS = 50;
constexpr std::int64_t TAP_INTERVAL_NS = 50'000'000;
// A local file prerolls in tens of milliseconds, but took over a second on a machine that
// started several programs at once, and good files failed at a fixed limit. One that has not
// prerolled by PREROLL_LIMIT_MS is decoded apart: a file that cannot be decoded fails, one that
// can waits again; after LONGEST_PREROLL_NS (a stalled share, a stream that never yields a
// buffer) it counts as failed, so that the air moves on.
constexpr int PREROLL_LIMIT_MS = 1200;
constexpr std::int64_t LONGEST_PREROLL_NS = 20'000'000'000;
// A seek to within this of where the media stands would only interrupt it.
constexpr qint64 SEEK_TOLERANCE_MS = 10;
// An answer to where the pipeline stands holds for this long: the sink's own answers move in
// steps of several milliseconds.
constexpr std::int64_t POSITION_ANSWER_LIFE_NS = 2'000'000;
// Media that plays on moves with the clock: once two answers a while apart have moved as much as
// the clock did, the last one is carried forward by the clock for this long before the sink is
// asked again. Each answer is a round of locks through the sink and its sound server's
// connection, and the report, the preload and the fades ask some sixty times a second.
constexpr std::int64_t CARRIED_ANSWER_LIFE_NS = 250'000'000;
// How far apart two answers are to tell that the media moves with the clock, and by how much
// their step may differ from the clock's.
constexpr std::int64_t RUNNING_PROOF_SPAN_NS = 20'000'000;
constexpr qint64 RUNNING_PROOF_TOLERANCE_MS = 3;
// playbin's flags: audio only, no video or subtitles. (Its native-audio flag, which drops its own
// converters, leaves GStreamer 1.22's play sink setting a volume on an element it never made, a
// critical warning at every start.)
constexpr unsigned PLAY_FLAG_AUDIO = 0x2;
// The sample formats the meters read as they come, so that the decoded audio reaches the sink
// unconverted; any other is converted to one of them by the play sink's own converters, which
// every buffer passes: converters of the sink bin's own would only pass it on once more.
constexpr const char* TAPPED_CAPS = "audio/x-raw,format={F32LE,S16LE,S32LE,U8},layout=interleaved";

// The meters' name of a GStreamer sample format of TAPPED_CAPS.
QAudioFormat::SampleFormat tapped_format(const char* name) {
    if (g_strcmp0(name, "F32LE") == 0) return QAudioFormat::Float;
    if (g_strcmp0(name, "S16LE") == 0) return QAudioFormat::Int16;
    if (g_strcmp0(name, "S32LE") == 0) return QAudioFormat::Int32;
    if (g_strcmp0(name, "U8") == 0) return QAudioFormat::UInt8;
    return QAudioFormat::Unknown;
}

// Every deck of the process, which all unload when one loses the output.
std::vector<GstDeck*>& live_decks() {
    static std::vector<GstDeck*> decks;
    return decks;
}

// Qt's media layer, once a decoder of its own is made (the seam probe, the decoding probe),
// starts a device monitor, and with it GStreamer's PulseAudio device provider. That provider
// (GStreamer 1.22) asks the server for its state at every event the server sends (each stream
// made, corked, given a volume or ended, the sink's every change of state) and never lets the
// request go: some 88 bytes each, thousands of them a day of short rows. Nothing here uses
// those devices (the decks name no device, the chime's sound goes through Qt's own PulseAudio
// output), so no monitor of the process may start the provider. Every decoder of Qt's is made
// after the first deck, which starts GStreamer here.
void keep_device_provider_off() {
    GstDeviceProviderFactory* provider = gst_device_provider_factory_find("pulsedeviceprovider");
    if (!provider) return;
    gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(provider), GST_RANK_NONE);
    gst_object_unref(provider);
}

void ensure_gstreamer() {
    static const bool started = [] {
        gst_init(nullptr, nullptr);
        keep_device_provider_off();
        return true;
    }();
    (void)started;
}

// The elements of every deck's pipeline, made once and dropped: the plugins they come from are
// loaded for good.
void load_deck_plugins() {
    ensure_gstreamer();
    for (const char* name : {"playbin", "audioconvert", "audioresample", "capsfilter", "pulsesink"}) {
        if (GstElement* element = gst_element_factory_make(name, nullptr)) gst_object_unref(gst_object_ref_sink(element));
    }
}

std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Owns one reference of a message on its way to the GUI thread.
using MessageRef = std::shared_ptr<GstMessage>;
MessageRef hold(GstMessage* message) { return MessageRef(gst_message_ref(message), gst_message_unref); }

// True when the element that failed is, or lies inside, the deck's audio sink.
bool from_audio_sink(GstMessage* message) {
    for (GstObject* object = GST_MESSAGE_SRC(message); object; object = GST_OBJECT_PARENT(object)) {
        if (GST_IS_ELEMENT(object)) {
            GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(object));
            if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") == 0) return true;
        }
    }
    return false;
}

// How long a sink that has played once takes from PLAYING to its first sound at the server: a
// start due at an instant is set going this much earlier.
constexpr std::int64_t START_LATENCY_NS = 20'000'000;
// How long media to start at an instant plays unheard before it waits for it (see prime).
constexpr int PRIME_MS = 30;

}  // namespace

// A start due at an instant (play_at), set going on the system clock's own thread: the GUI
// thread may be busy then. Shared with the clock's callback; the token tells the callback
// whether its start still stands, and the lock keeps a call-off from crossing it.
struct GstDeck::DueStart {
    std::mutex lock;
    quint64 token = 0;              // counts up at every start scheduled and every call-off
    GstElement* pipeline = nullptr; // none once the deck is going
    GstDeck* deck = nullptr;
    GstClockID id = nullptr;

    struct Call {
        std::shared_ptr<DueStart> start;
        quint64 token;
    };

    static gboolean on_time(GstClock*, GstClockTime, GstClockID, gpointer data) {
        const auto* call = static_cast<const Call*>(data);
        DueStart& start = *call->start;
        std::lock_guard hold(start.lock);
        if (call->token != start.token || !start.pipeline) return TRUE;
        gst_element_set_state(start.pipeline, GST_STATE_PLAYING);
        GstDeck* deck = start.deck;
        const quint64 token = call->token;
        QMetaObject::invokeMethod(deck, [deck, token] { deck->on_due_start(token); }, Qt::QueuedConnection);
        return TRUE;
    }

    // Ends the wait on the clock; the callback, should it run all the same, finds its token stale.
    void call_off() {
        GstClockID waiting = nullptr;
        {
            std::lock_guard hold(lock);
            ++token;
            waiting = std::exchange(id, nullptr);
        }
        if (!waiting) return;
        gst_clock_id_unschedule(waiting);
        gst_clock_id_unref(waiting);
    }
};

// A load that is to play, carried from its preroll to its sound on the pipeline's own threads:
// the seek to the place it is to start at, and the change to PLAYING once it holds the media
// there, are made as it prerolls, however busy the GUI thread is then. Waiting for that thread,
// a row started part-way in sounded as much later as it was busy with the change of track, and
// as much again: a stream that waits paused before it first plays sounds late by that wait. The
// GUI thread follows what was done; the lock keeps its calls from crossing a step. The bus's
// handler takes no lock (a step holds it while it changes the pipeline's state).
struct GstDeck::Onward {
    std::mutex lock;
    std::atomic<GstElement*> pipeline{nullptr};  // none once the deck is going
    std::atomic<quint64> generation{0};          // the load carried on; 0: none
    std::atomic<quint64> token{0};               // counts up at every change: a step queued before it is dropped
    qint64 seek_ms = -1;                         // the place to seek once prerolled; -1: none left
    quint64 sought_load = 0;                     // the load of the last seek made here, and its place
    qint64 sought_ms = -1;

    struct Step {
        std::shared_ptr<Onward> onward;
        quint64 token;
    };

    // On the streaming thread that tells of the preroll of load `prerolled`: the next step is made
    // on a thread of the pipeline's own (a flushing seek waits for the streaming threads).
    void on_prerolled(quint64 prerolled, const std::shared_ptr<Onward>& self) {
        const quint64 now = token.load();
        GstElement* element = pipeline.load();
        if (!element || generation.load() == 0 || generation.load() != prerolled) return;
        gst_element_call_async(element, &Onward::step, new Step{self, now},
                               [](gpointer step) { delete static_cast<Step*>(step); });
    }

    static void step(GstElement*, gpointer data) {
        const auto* step = static_cast<const Step*>(data);
        Onward& onward = *step->onward;
        qint64 place = -1;
        GstElement* pipeline = nullptr;
        {
            std::lock_guard hold(onward.lock);
            pipeline = onward.pipeline.load();
            if (step->token != onward.token.load() || !pipeline || onward.generation.load() == 0) return;
            if (onward.seek_ms < 0) {
                // At its place: it plays (a prerolled pipeline goes to PLAYING without waiting).
                gst_element_set_state(pipeline, GST_STATE_PLAYING);
                onward.generation = 0;
                return;
            }
            place = std::exchange(onward.seek_ms, -1);
            onward.sought_load = onward.generation.load();
            onward.sought_ms = place;
            gst_object_ref(pipeline);
        }
        // Not under the lock: the seek flushes, and the streaming thread that tells of its preroll
        // takes the lock.
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                place * GST_MSECOND);
        gst_object_unref(pipeline);
    }

    // Load `load` is to play from `place` (none: from where it stands) once it has prerolled.
    void carry(quint64 load, qint64 place) {
        std::lock_guard hold(lock);
        ++token;
        generation = load;
        seek_ms = place;
    }

    // The GUI thread takes over: nothing more is done for the load.
    void call_off() {
        std::lock_guard hold(lock);
        ++token;
        generation = 0;
        seek_ms = -1;
    }

    // True when the seek to `place` was made here for load `load`; otherwise no seek is made here
    // from now on, the GUI thread making it.
    bool sought(quint64 load, qint64 place) {
        std::lock_guard hold(lock);
        if (sought_load == load && sought_ms == place) return true;
        seek_ms = -1;
        return false;
    }
};

// The audio the sink receives, measured on the streaming thread as it passes (the newest
// AudioLevelGathering::LONGEST_US of it) and taken by the deck with its position reports. Posted
// to the GUI thread a buffer at a time, it woke that thread a dozen to twenty times a second
// beyond its timers. Shared with the pad probe, which is removed before the deck goes. While the
// deck's audio is not wanted (no meter is seen and nothing on the air measures it), nothing is
// measured: the streaming thread read every buffer for nobody.
struct GstDeck::Tap {
    AudioLevelGathering levels;
    std::atomic<bool> wanted{false};

    static GstPadProbeReturn on_buffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* tap = static_cast<Tap*>(data);
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) tap->take_caps(event);
            return GST_PAD_PROBE_OK;
        }
        if (!tap->wanted.load(std::memory_order_relaxed)) return GST_PAD_PROBE_OK;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
        tap->levels.add(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
        return GST_PAD_PROBE_OK;
    }

    // What is measured from now on is what is heard from now on.
    void want(bool wanted_now) {
        if (wanted.exchange(wanted_now) != wanted_now) levels.clear();
    }

    void take_caps(GstEvent* event) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int rate = 0, channels = 0;
        if (!structure || !gst_structure_get_int(structure, "rate", &rate) ||
            !gst_structure_get_int(structure, "channels", &channels))
            return;
        QAudioFormat taken;
        taken.setSampleRate(rate);
        taken.setChannelCount(channels);
        taken.setSampleFormat(tapped_format(gst_structure_get_string(structure, "format")));
        levels.set_format(taken);
    }
};

GstDeck::GstDeck(QObject* parent)
    : MediaDeck(parent), due_start_(std::make_shared<DueStart>()), onward_(std::make_shared<Onward>()) {
    due_start_->deck = this;
    live_decks().push_back(this);
    position_timer_ = new QTimer(this);
    position_timer_->setInterval(POSITION_REPORT_MS);
    connect(position_timer_, &QTimer::timeout, this, [this] {
        report_position();
        hand_on_audio();
    });
    preroll_timer_ = new QTimer(this);
    preroll_timer_->setSingleShot(true);
    preroll_timer_->setInterval(PREROLL_LIMIT_MS);
    connect(preroll_timer_, &QTimer::timeout, this, &GstDeck::on_preroll_overdue);
}

GstDeck::~GstDeck() {
    std::erase(live_decks(), this);
    {
        std::lock_guard hold(due_start_->lock);
        due_start_->pipeline = nullptr;
    }
    due_start_->call_off();
    {
        std::lock_guard hold(onward_->lock);
        onward_->pipeline = nullptr;
    }
    if (!pipeline_) return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

void GstDeck::make_pipeline() {
    if (pipeline_) return;
    ensure_gstreamer();
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    GstElement* sink_bin = gst_bin_new(nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    // The volume is the stream's on the sound server, applied as its samples are played: a
    // volume element would apply it as they enter the sink's buffer, as much earlier, so that
    // a take fading in from silence opened with that buffer's length of silence.
    sink_ = gst_element_factory_make("pulsesink", nullptr);
    GstCaps* formats = gst_caps_from_string(TAPPED_CAPS);
    g_object_set(format, "caps", formats, nullptr);
    gst_caps_unref(formats);
    g_object_set(sink_, "volume", volume_, nullptr);
    GstStructure* properties = gst_structure_new("props", "media.role", G_TYPE_STRING, "music", nullptr);
    g_object_set(sink_, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    gst_bin_add_many(GST_BIN(sink_bin), format, sink_, nullptr);
    gst_element_link(format, sink_);
    GstPad* target = gst_element_get_static_pad(format, "sink");
    gst_element_add_pad(sink_bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
    g_object_set(pipeline_, "audio-sink", sink_bin, "flags", PLAY_FLAG_AUDIO, nullptr);
    {
        std::lock_guard hold(due_start_->lock);
        due_start_->pipeline = pipeline_;
    }
    {
        std::lock_guard hold(onward_->lock);
        onward_->pipeline = pipeline_;
    }

    tap_ = std::make_unique<Tap>();
    tap_->want(audio_wanted_);
    GstPad* tapped = gst_element_get_static_pad(sink_, "sink");
    gst_pad_add_probe(tapped, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), &Tap::on_buffer,
                      tap_.get(), nullptr);
    gst_object_unref(tapped);

    // The bus speaks on streaming threads; what it says is handled on the GUI thread, tagged
    // with the load it belongs to.
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            auto* deck = static_cast<GstDeck*>(data);
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_STREAM_STATUS: {
                // Told by each streaming thread of the pipeline as it begins, on that thread.
                GstStreamStatusType type;
                gst_message_parse_stream_status(message, &type, nullptr);
                if (type == GST_STREAM_STATUS_TYPE_ENTER) favour_sound_thread();
                break;
            }
            case GST_MESSAGE_ASYNC_DONE:
                deck->onward_->on_prerolled(deck->bus_generation_.load(), deck->onward_);
                [[fallthrough]];
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_DURATION_CHANGED: {
                const quint64 generation = deck->bus_generation_.load();
                MessageRef held = hold(message);
                QMetaObject::invokeMethod(
                    deck, [deck, held, generation] { deck->on_message(held.get(), generation); }, Qt::QueuedConnection);
                break;
            }
            default: break;
            }
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);
}

void GstDeck::set_pipeline_state(int state) {
    forget_position();
    // Every way up to PAUSED or PLAYING that has not prerolled waits for it; every other change
    // ends such a wait.
    if ((state == GST_STATE_PAUSED || state == GST_STATE_PLAYING) && !prerolled_) {
        // On the way up the source opens the file, on this thread.
        if (refuse_unopenable()) return;
        // On the way up the sink makes a new stream.
        push_volume();
        preroll_timer_->start();
    } else if (state != GST_STATE_PLAYING) {
        preroll_timer_->stop();
    }
    gst_element_set_state(pipeline_, GstState(state));
}

// A source that is no regular file, or whose open hangs, fails its load as a missing file does,
// told from the event loop as the pipeline tells its errors; the pipeline is not taken up.
bool GstDeck::refuse_unopenable() {
    if (refused_) return true;
    if (!source_.isLocalFile()) return false;
    const OpenCheck check = check_before_open(source_.toLocalFile());
    if (check == OpenCheck::READY) return false;
    refused_ = true;
    const QString text = check == OpenCheck::NOT_A_FILE ? QStringLiteral("Not a regular file.")
                                                         : QStringLiteral("The file did not open in time.");
    const quint64 load = generation_;
    QMetaObject::invokeMethod(
        this, [this, load, text] { if (load == generation_) on_error(text, false); }, Qt::QueuedConnection);
    return true;
}

void GstDeck::set_state(QMediaPlayer::PlaybackState state) {
    if (state_ == state) return;
    state_ = state;
    if (state == QMediaPlayer::PlayingState) {
        // What was measured before (a preroll, a start played unheard) is not what is heard now.
        if (tap_) tap_->levels.clear();
        position_timer_->start();
    } else {
        position_timer_->stop();
    }
    emit playback_state_changed(state);
}

void GstDeck::set_status(QMediaPlayer::MediaStatus status) {
    if (status_ == status) return;
    status_ = status;
    emit media_status_changed(status);
}

void GstDeck::unload() {
    call_off_due_start();
    onward_->call_off();
    primed_ = false;
    priming_ = false;
    // Down first: once the state change returns, nothing of the old load reaches the bus.
    if (pipeline_) set_pipeline_state(GST_STATE_NULL);
    next_generation();
    prerolled_ = false;
    started_ = false;
    at_rest_ = false;
    rest_position_ = 0;
    seeking_ = false;
    seek_target_ = -1;
    pending_seek_ = -1;
    error_reported_ = false;
    refused_ = false;
    reported_position_ = -1;
    duration_ = 0;
}

void GstDeck::next_generation() {
    forget_position();
    overdue_since_ns_ = -1;
    ++generation_;
    bus_generation_.store(generation_);
}

// The pipeline gives up its stream and waits at READY; it prerolls again when it is to play.
void GstDeck::rest(qint64 position_ms) {
    call_off_due_start();
    onward_->call_off();
    primed_ = false;
    priming_ = false;
    set_pipeline_state(GST_STATE_READY);
    next_generation();
    prerolled_ = false;
    started_ = false;
    at_rest_ = true;
    rest_position_ = position_ms;
    seeking_ = false;
    seek_target_ = -1;
    pending_seek_ = -1;
}

// From rest to paused at the resting place; playing follows when it is asked for. Media that is
// to play from its start goes on to play by itself: waiting for the GUI thread to hear that it
// had prerolled, each change of track sounded as much later as that thread was busy with it.
void GstDeck::wake() {
    at_rest_ = false;
    if (rest_position_ == 0 && state_ == QMediaPlayer::PlayingState) {
        set_pipeline_state(GST_STATE_PLAYING);
        return;
    }
    pending_seek_ = rest_position_;
    set_pipeline_state(GST_STATE_PAUSED);
    carry_on();
}

void GstDeck::set_source(const QUrl& url) {
    set_state(QMediaPlayer::StoppedState);
    const bool had_length = duration_ != 0;
    unload();
    if (had_length) emit duration_changed(0);
    source_ = url;
    if (url.isEmpty()) {
        set_status(QMediaPlayer::NoMedia);
        return;
    }
    make_pipeline();
    g_object_set(pipeline_, "uri", url.toEncoded().constData(), nullptr);
    // A reload of the same source still counts as a new load.
    status_ = QMediaPlayer::NoMedia;
    set_status(QMediaPlayer::LoadingMedia);
    set_pipeline_state(GST_STATE_PAUSED);
}

void GstDeck::play() {
    if (source_.isEmpty() || status_ == QMediaPlayer::InvalidMedia) return;
    call_off_due_start();
    if (status_ == QMediaPlayer::EndOfMedia) set_status(QMediaPlayer::LoadedMedia);  // plays again from its start
    set_state(QMediaPlayer::PlayingState);
    if (at_rest_) {
        wake();
    } else if (prerolled_ && !seeking_) {
        start_playing();
    } else {
        carry_on();
    }
}

void GstDeck::play_at(std::int64_t due_ns) {
    if (source_.isEmpty() || status_ == QMediaPlayer::InvalidMedia || state_ == QMediaPlayer::PlayingState) return;
    if (status_ == QMediaPlayer::EndOfMedia) set_status(QMediaPlayer::LoadedMedia);
    onward_->call_off();
    due_ns_ = due_ns;
    if (at_rest_) {
        // It prerolls, making its stream now, and waits paused for its instant (on_prerolled).
        at_rest_ = false;
        pending_seek_ = rest_position_;
        set_pipeline_state(GST_STATE_PAUSED);
    } else if (prerolled_ && !seeking_ && !priming_) {
        schedule_due_start();
    }
}

// The prerolled media waits paused, its stream made, for the clock to set it going.
void GstDeck::schedule_due_start() {
    due_start_->call_off();
    const std::int64_t at = due_ns_ - START_LATENCY_NS;
    if (at <= monotonic_ns()) {
        due_ns_ = -1;
        set_state(QMediaPlayer::PlayingState);
        start_playing();
        return;
    }
    GstClock* clock = gst_system_clock_obtain();
    GstClockID id = gst_clock_new_single_shot_id(clock, GstClockTime(at));
    gst_object_unref(clock);
    quint64 token = 0;
    {
        std::lock_guard hold(due_start_->lock);
        token = ++due_start_->token;
        due_start_->id = gst_clock_id_ref(id);
    }
    gst_clock_id_wait_async(id, &DueStart::on_time, new DueStart::Call{due_start_, token},
                            [](gpointer call) { delete static_cast<DueStart::Call*>(call); });
    gst_clock_id_unref(id);
}

// The clock set the pipeline going: the deck plays.
void GstDeck::on_due_start(quint64 token) {
    {
        std::lock_guard hold(due_start_->lock);
        if (token != due_start_->token) return;
    }
    call_off_due_start();
    set_state(QMediaPlayer::PlayingState);
    started_ = true;
    set_status(QMediaPlayer::BufferedMedia);
}

void GstDeck::call_off_due_start() {
    if (due_ns_ < 0) return;
    due_ns_ = -1;
    due_start_->call_off();
    if (!priming_) return;
    // It holds where it is, and is heard again at its volume when it plays.
    priming_ = false;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    push_volume();
}

// A stream that has not played yet is heard late by as long as it waited paused (told a second
// ahead, the next track came 0.9 s late; the clock it is placed by runs while it waits), and one
// that has played once is heard on time. So the media to start at an instant plays for a moment
// at no volume and goes back to its start, where it waits paused (on_prerolled).
void GstDeck::prime() {
    primed_ = true;
    priming_ = true;
    push_volume();
    const qint64 place = position();
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    const quint64 load = generation_;
    QTimer::singleShot(PRIME_MS, this, [this, load, place] {
        if (load != generation_ || !priming_) return;
        priming_ = false;
        seek_now(place);
    });
}

void GstDeck::start_playing() {
    set_pipeline_state(GST_STATE_PLAYING);
    started_ = true;
    set_status(QMediaPlayer::BufferedMedia);
}

void GstDeck::pause() {
    call_off_due_start();
    onward_->call_off();
    if (source_.isEmpty() || status_ == QMediaPlayer::InvalidMedia || status_ == QMediaPlayer::EndOfMedia) return;
    if (status_ == QMediaPlayer::LoadingMedia && state_ == QMediaPlayer::StoppedState) return;
    set_state(QMediaPlayer::PausedState);
    // Media woken to play from its start is on its way to playing before it has prerolled.
    if (prerolled_ || GST_STATE_TARGET(pipeline_) == GST_STATE_PLAYING) set_pipeline_state(GST_STATE_PAUSED);
}

// Stopped media stays loaded at its start, as with a media player.
void GstDeck::stop() {
    if (source_.isEmpty()) return;
    onward_->call_off();
    set_state(QMediaPlayer::StoppedState);
    if (status_ == QMediaPlayer::InvalidMedia) return;
    if (status_ == QMediaPlayer::LoadingMedia) {
        // It rests at its start once loaded.
        pending_seek_ = -1;
        return;
    }
    rest(0);
    set_status(QMediaPlayer::LoadedMedia);
    report_position();
}

void GstDeck::set_position(qint64 position_ms) {
    call_off_due_start();
    position_ms = std::max<qint64>(0, position_ms);
    if (source_.isEmpty() || status_ == QMediaPlayer::InvalidMedia) return;
    if (status_ == QMediaPlayer::EndOfMedia) set_status(QMediaPlayer::LoadedMedia);
    if (at_rest_) {
        rest_position_ = position_ms;
    } else if (!prerolled_) {
        pending_seek_ = position_ms;
        carry_on();
    } else if (std::llabs(position() - position_ms) > SEEK_TOLERANCE_MS) {
        seek_now(position_ms);
    }
    report_position();
}

void GstDeck::seek_now(qint64 position_ms) {
    forget_position();
    seeking_ = true;
    seek_target_ = position_ms;
    // Paused while seeking: the sound resumes from the new place once it is there.
    set_pipeline_state(GST_STATE_PAUSED);
    preroll_timer_->start();
    carry_on();
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 position_ms * GST_MSECOND))
        end_seek();  // refused: the media goes on from where it stands
}

// A seek that was refused or never arrives is given up; what was playing plays on.
void GstDeck::end_seek() {
    preroll_timer_->stop();
    seeking_ = false;
    seek_target_ = -1;
    if (state_ == QMediaPlayer::PlayingState) start_playing();
}

// The seek that the pipeline made as it prerolled (Onward) is on its way.
void GstDeck::follow_seek(qint64 position_ms) {
    forget_position();
    seeking_ = true;
    seek_target_ = position_ms;
    preroll_timer_->start();
}

// Media that is to play and has not prerolled yet (loading, woken, seeking) is carried on to its
// sound by the pipeline, from where it was last asked to start.
void GstDeck::carry_on() {
    if (state_ == QMediaPlayer::PlayingState && due_ns_ < 0 && !at_rest_) {
        onward_->carry(generation_, pending_seek_ > 0 ? pending_seek_ : -1);
    } else {
        onward_->call_off();
    }
}

void GstDeck::on_preroll_overdue() {
    if (seeking_ && prerolled_) {
        end_seek();
        return;
    }
    const std::int64_t now = monotonic_ns();
    if (overdue_since_ns_ < 0) overdue_since_ns_ = now;
    const QString path = source_.toLocalFile();
    if (path.isEmpty() || now - overdue_since_ns_ >= LONGEST_PREROLL_NS) return fail_to_start();
    const quint64 load = generation_;
    probe_decoding(path, this, [this, load](bool damaged) {
        if (load != generation_ || prerolled_ || error_reported_) return;
        if (damaged) return fail_to_start();
        preroll_timer_->start();
    });
}

void GstDeck::fail_to_start() {
    const qint64 waited = PREROLL_LIMIT_MS + (overdue_since_ns_ < 0 ? 0 : (monotonic_ns() - overdue_since_ns_) / 1'000'000);
    on_error(QStringLiteral("The media did not start within %1 ms").arg(waited), false);
}

qint64 GstDeck::position() const {
    if (status_ == QMediaPlayer::EndOfMedia) return duration_;
    if (seek_target_ >= 0) return seek_target_;
    if (at_rest_) return rest_position_;
    if (pending_seek_ >= 0) return pending_seek_;
    if (!prerolled_) return std::max<qint64>(0, reported_position_);
    const std::int64_t now = monotonic_ns();
    if (answered_position_ >= 0) {
        const std::int64_t age = now - answered_at_ns_;
        if (age < POSITION_ANSWER_LIFE_NS) return answered_position_;
        if (answers_running_ && state_ == QMediaPlayer::PlayingState && age < CARRIED_ANSWER_LIFE_NS) {
            const qint64 carried = answered_position_ + age / 1'000'000;
            // The end is where the sink stops; past a known length it is asked.
            if (duration_ <= 0 || carried < duration_) return carried;
        }
    }
    // Asked of the sink, which is what the pipeline would ask in the end: asked of the pipeline,
    // the question walks the nested bins of the player down to it, twenty times a second.
    gint64 position = 0;
    if (!gst_element_query_position(sink_, GST_FORMAT_TIME, &position)) return std::max<qint64>(0, reported_position_);
    take_answer(position / GST_MSECOND, now);
    return answered_position_;
}

// A start, a stall or a pause shows in the step from the answer before: only media whose answers
// move with the clock is carried forward by it.
void GstDeck::take_answer(qint64 position_ms, std::int64_t at_ns) const {
    const std::int64_t span = at_ns - answered_at_ns_;
    if (answered_position_ >= 0 && span >= RUNNING_PROOF_SPAN_NS) {
        answers_running_ = std::llabs(position_ms - answered_position_ - span / 1'000'000) <= RUNNING_PROOF_TOLERANCE_MS;
    } else if (answered_position_ < 0) {
        answers_running_ = false;
    }
    answered_position_ = position_ms;
    answered_at_ns_ = at_ns;
}

void GstDeck::report_position() {
    // Some streams (MP3 without a header that tells) know their length only once they play.
    if (duration_ == 0 && prerolled_) query_duration();
    const qint64 now = position();
    if (now == reported_position_) return;
    reported_position_ = now;
    emit position_changed(now);
}

void GstDeck::set_audio_wanted(bool wanted) {
    audio_wanted_ = wanted;
    if (tap_) tap_->want(wanted);
}

void GstDeck::hand_on_audio() {
    const std::int64_t now = monotonic_ns();
    if (!tap_ || !tap_->wanted || now - handed_at_ns_ < TAP_INTERVAL_NS) return;
    const std::optional<AudioLevels> levels = tap_->levels.take();
    if (!levels) return;
    handed_at_ns_ = now;
    emit audio_measured(*levels);
}

void GstDeck::query_duration() {
    gint64 length = 0;
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) || length <= 0) return;
    const qint64 ms = length / GST_MSECOND;
    if (ms == duration_) return;
    duration_ = ms;
    emit duration_changed(ms);
}

void GstDeck::on_message(GstMessage* message, quint64 generation) {
    if (generation != generation_ || !pipeline_) return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE: on_prerolled(); break;
    case GST_MESSAGE_EOS: on_end(); break;
    case GST_MESSAGE_DURATION_CHANGED: query_duration(); break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        on_error(text, from_audio_sink(message));
        break;
    }
    default: break;
    }
}

// The pipeline holds the media, paused: at a load, after waking from rest, or after a seek.
// A sink that prerolled but has not played since it took its stream sounds late by as long as
// it waits paused (loaded 0.3, 1, 2 and 4 s before it was to play, a track was heard 0.08,
// 0.9, 1.7 and over 3 s late): media that is not to play now goes to rest instead of waiting.
void GstDeck::on_prerolled() {
    preroll_timer_->stop();
    prerolled_ = true;
    // The sink has its stream now, and with it the connection's threads.
    favour_other_sound_threads();
    // A volume set while the sink was making its stream may not have reached it.
    push_volume();
    query_duration();
    seeking_ = false;
    seek_target_ = -1;
    const qint64 wanted = std::exchange(pending_seek_, -1);
    if (wanted > 0) {
        if (onward_->sought(generation_, wanted)) return follow_seek(wanted);
        seek_now(wanted);
        return;
    }
    // The owner may seek, play or stop as it hears that the media has loaded.
    const quint64 load = generation_;
    if (status_ == QMediaPlayer::LoadingMedia) set_status(QMediaPlayer::LoadedMedia);
    if (load != generation_ || seeking_ || !prerolled_) return;
    if (due_ns_ >= 0 && state_ != QMediaPlayer::PlayingState) {
        if (!started_ && !primed_) return prime();
        schedule_due_start();
    } else if (state_ == QMediaPlayer::PlayingState) {
        start_playing();
    } else if (!started_) {
        rest(position());
    } else if (status_ == QMediaPlayer::BufferedMedia) {
        set_status(QMediaPlayer::LoadedMedia);
    }
    report_position();
}

void GstDeck::on_end() {
    rest(0);
    set_state(QMediaPlayer::StoppedState);
    set_status(QMediaPlayer::EndOfMedia);
    report_position();
}

void GstDeck::on_error(const QString& text, bool from_sink) {
    if (error_reported_) return;
    error_reported_ = true;
    call_off_due_start();
    onward_->call_off();
    if (from_sink || is_output_failure(text)) {
        // A sink that holds the lost server's connection keeps every new one from connecting:
        // they all go at once, whatever their owners do next.
        const std::vector<GstDeck*> decks = live_decks();
        for (GstDeck* deck : decks) deck->give_up_output(text);
        return;
    }
    set_pipeline_state(GST_STATE_NULL);
    next_generation();
    prerolled_ = false;
    seeking_ = false;
    seek_target_ = -1;
    set_state(QMediaPlayer::StoppedState);
    set_status(QMediaPlayer::InvalidMedia);
    emit error_occurred(QMediaPlayer::ResourceError, text);
}

// Its owner learns of the loss before anything else of the unloaded media, also of media that
// waits paused or at rest: the place it stood is where it waits for the server. (Told only of
// playing media, a playlist paused for an Adhan lost its track unheard, and never played again.)
void GstDeck::give_up_output(const QString& text) {
    if (!pipeline_ || source_.isEmpty()) return;
    const bool held = status_ != QMediaPlayer::InvalidMedia;
    const bool playing = state_ == QMediaPlayer::PlayingState;
    // The pipeline that lost its sink may tell any position: the last one reported holds.
    const qint64 place = !held ? 0 : prerolled_ ? std::max<qint64>(0, reported_position_) : position();
    unload();
    source_.clear();
    state_ = QMediaPlayer::StoppedState;
    position_timer_->stop();
    status_ = QMediaPlayer::NoMedia;
    if (held) emit output_lost(text, place, playing);
    emit playback_state_changed(QMediaPlayer::StoppedState);
    emit media_status_changed(QMediaPlayer::NoMedia);
    emit duration_changed(0);
}

void GstDeck::reconnect_output() {
    if (!pipeline_ || !prerolled_) return;
    // At rest the sink gives up its stream; the media prerolls again where it was.
    rest(position());
    if (state_ == QMediaPlayer::PlayingState) wake();
}

// A volume given to the sink costs a round trip to the sound server on this thread, the
// pipeline reading it back, and fades and standby decks often ask again for the volume they
// hold: such a repeat is not given. Every stream the sink makes gets the volume from
// push_volume whatever was asked since.
void GstDeck::set_volume(double volume) {
    const double wanted = std::clamp(volume, 0.0, 1.0);
    if (wanted == volume_) return;
    volume_ = wanted;
    push_volume();
}

// pulsesink gives a stream it makes the volume set since it made the last one, and none when
// the volume was set on that one: the new stream then starts at the server's default (full, or
// what the server remembers for the role), while this deck, and every meter and skipped change
// above it, hold the volume set before. A muted bus sounded at full after a rest, a stop or a
// change of track. So each new stream is given the volume as it is made and once more when it
// holds the media, since a volume set while the sink is making it can miss it.
void GstDeck::push_volume() {
    if (sink_) g_object_set(sink_, "volume", priming_ ? 0.0 : volume_, nullptr);
}

void GstDeck::probe_decoding(const QString& path, QObject* context, std::function<void(bool damaged)> done) {
    probe_file_decoding(this, path, context, std::move(done));
}

void GstDeck::probe_output(QObject* context, std::function<void(bool answers)> done) {
    probe_sound_server(this, context, std::move(done));
}

void warm_up_decks() {
    // Held until the program ends, whose exit waits for it rather than ending GStreamer under it.
    static std::future<void> warming = std::async(std::launch::async, load_deck_plugins);
}

DeckFactory gst_deck_factory() {
    return [](QObject* parent) -> MediaDeck* { return new GstDeck(parent); };
}

}  // namespace raravu_rarive
