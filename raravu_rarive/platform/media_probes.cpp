#include "raravu_rarive/platform/media_probes.h"

#include <QAudioDecoder>
#include <QCoreApplication>
#include <QFile>
#include <QAudioFormat>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <gst/gst.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace raravu_rarive {

namespace {

// A probe that has not failed after this long counts as decodable: a long file decodes in
// far less, and a probe must never keep a good file under suspicion.
constexpr int PROBE_LIMIT_MS = 20000;
constexpr int SERVER_ANSWER_LIMIT_MS = 3000;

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

// What `name` is, asked of the file system the way no FIFO or device can hold: its status
// first, then an open that does not wait for a writer, and the status of what opened.
OpenCheck look_at(const QByteArray& name) {
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) return OpenCheck::READY;
    if (!S_ISREG(info.st_mode)) return OpenCheck::NOT_A_FILE;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OpenCheck::READY;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? OpenCheck::READY : OpenCheck::NOT_A_FILE;
}

// The media (mount points) whose bounded work still hangs, once for each piece of work given
// up, and what tests hold the work with. Never freed: a thread that hangs may outlive
// everything else.
struct HangingMedia {
    std::mutex lock;
    std::multiset<QByteArray> media;
    std::function<void(const QByteArray&)> hold;
};

HangingMedia& hanging_media() {
    static auto* hanging = new HangingMedia;
    return *hanging;
}

// A mount point as the kernel's table writes it: space, tab, newline and backslash as octal.
QByteArray unescaped(const QByteArray& field) {
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                text += char(code);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The mount point that holds `name` (absolute), read from the kernel's table of this process's
// mounts, which never asks the medium itself.
QByteArray medium_of(const QByteArray& name) {
    QByteArray table;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, chunk, sizeof chunk)) > 0) table.append(chunk, got);
        ::close(fd);
    }
    QByteArray best("/");
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) continue;
        const QByteArray point = unescaped(fields[4]);
        if (point.size() > best.size() && (name == point || name.startsWith(point + '/'))) best = point;
    }
    return best;
}

bool medium_hangs(HangingMedia& hanging, const QByteArray& medium) {
    const std::lock_guard hold(hanging.lock);
    return hanging.media.count(medium) > 0;
}

// The threads that bounded work runs on. One that ended its work waits a while for the next
// before it ends: the window looks at a few files every second, and starting and ending a thread
// for each look cost more than the looks. Work is never queued behind other work: it goes to a
// thread that waits, or to a new one, so a thread held by a medium that hangs holds nothing else.
// Never freed, as a thread that hangs may outlive everything else.
class LookThreads {
public:
    static LookThreads& shared() {
        static const bool watched = [] {
            current_ = new LookThreads;
            return pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
        }();
        (void)watched;
        return *current_;
    }

    void run(std::function<void()> work) {
        {
            const std::lock_guard keep(lock_);
            if (waiting_ > qsizetype(handed_.size())) {
                handed_.push_back(std::move(work));
                handed_on_.notify_one();
                return;
            }
        }
        std::thread([this, work = std::move(work)]() mutable { serve(std::move(work)); }).detach();
    }

private:
    static constexpr std::chrono::seconds LINGER{3};

    void serve(std::function<void()> work) {
        for (;;) {
            work();
            work = nullptr;  // what it captured goes before the wait
            std::unique_lock keep(lock_);
            ++waiting_;
            const bool handed = handed_on_.wait_for(keep, LINGER, [this] { return !handed_.empty(); });
            --waiting_;
            if (!handed) return;
            work = std::move(handed_.front());
            handed_.pop_front();
        }
    }

    // A child of fork has none of the threads that waited: it starts with threads of its own,
    // and the parent's lock, held across the fork, stays with the parent's threads.
    static void before_fork() { current_->lock_.lock(); }
    static void after_fork_in_parent() { current_->lock_.unlock(); }
    static void after_fork_in_child() { current_ = new LookThreads; }

    static inline LookThreads* current_ = nullptr;
    std::mutex lock_;
    std::condition_variable handed_on_;
    std::deque<std::function<void()>> handed_;  // at most one for each thread that waits
    qsizetype waiting_ = 0;
};

// One piece of bounded work as its thread and its caller share it.
struct BoundedRun {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool given_up = false;
    std::chrono::steady_clock::time_point last_sign = std::chrono::steady_clock::now();
    QByteArray medium;
};

// Links the decoder's first audio stream to the sink; other streams (a cover picture) stay
// unlinked, which a decoder allows.
void link_audio_stream(GstElement*, GstPad* pad, gpointer sink_element) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* kind = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const bool audio = kind && g_str_has_prefix(gst_structure_get_name(kind), "audio/");
    if (caps) gst_caps_unref(caps);
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(sink_element), "sink");
    if (audio && !gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

// The end of the latest decoded audio, by its time stamps: a header's claim plays no part.
GstPadProbeReturn note_decoded_end(GstPad*, GstPadProbeInfo* info, gpointer decoded_end) {
    const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime end = GST_BUFFER_PTS(buffer) + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        auto& latest = *static_cast<std::atomic<GstClockTime>*>(decoded_end);
        if (end > latest) latest = end;
    }
    return GST_PAD_PROBE_OK;
}

// `pactl info` run to its end, or killed once `limit_ms` have passed: whether it said the server
// answers. Spawned rather than forked: a fork copies the page tables of the whole program (a
// long playlist's rows among them), and the pages the other threads touch meanwhile wait for it.
bool sound_server_answers(int limit_ms) {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "pactl";
    char question[] = "info";
    char* arguments[] = {program, question, nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program, &quiet, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed != 0) return false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= limit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return false;
}

}  // namespace

bool run_within_bound(const QString& path, const std::function<void(const Alive& alive)>& work, int limit_ms) {
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    HangingMedia& hanging = hanging_media();
    std::function<void(const QByteArray&)> hold;
    bool any_hangs = false;
    {
        const std::lock_guard keep(hanging.lock);
        hold = hanging.hold;
        any_hangs = !hanging.media.empty();
    }
    if (any_hangs && medium_hangs(hanging, medium_of(name))) return false;
    auto run = std::make_shared<BoundedRun>();
    LookThreads::shared().run([run, work, hold, name, &hanging] {
        if (hold) hold(name);
        work([run] {
            const std::lock_guard keep(run->lock);
            run->last_sign = std::chrono::steady_clock::now();
        });
        const std::lock_guard keep(run->lock);
        run->done = true;
        if (run->given_up) {
            const std::lock_guard release(hanging.lock);
            const auto entry = hanging.media.find(run->medium);
            if (entry != hanging.media.end()) hanging.media.erase(entry);
        }
        run->ended.notify_all();
    });
    const auto limit = std::chrono::milliseconds(limit_ms);
    std::unique_lock keep(run->lock);
    while (!run->done) {
        if (std::chrono::steady_clock::now() < run->last_sign + limit) {
            run->ended.wait_until(keep, run->last_sign + limit);
            continue;
        }
        run->given_up = true;
        run->medium = medium_of(name);
        const std::lock_guard mark(hanging.lock);
        hanging.media.insert(run->medium);
        return false;
    }
    return true;
}

OpenCheck check_before_open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    auto answer = std::make_shared<OpenCheck>(OpenCheck::READY);
    if (!run_within_bound(path, [name, answer](const Alive&) { *answer = look_at(name); }))
        return OpenCheck::UNANSWERED;
    return *answer;
}

bool on_gui_thread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void hold_file_system_for_tests(std::function<void(const QByteArray& name)> hold) {
    HangingMedia& hanging = hanging_media();
    const std::lock_guard keep(hanging.lock);
    hanging.hold = std::move(hold);
}

void probe_file_decoding(QObject* owner, const QString& path, QObject* context, std::function<void(bool damaged)> done) {
    auto* decoder = new QAudioDecoder(owner);
    auto answer = answer_once(decoder, context, PROBE_LIMIT_MS, false, std::move(done));
    // The decoder opens the file on this thread too; what cannot be opened safely is not damaged.
    if (check_before_open(path) != OpenCheck::READY) {
        QTimer::singleShot(0, decoder, [answer] { answer(false); });
        return;
    }
    // The decoder pauses while its buffers are not taken, so every buffer is read and dropped.
    QObject::connect(decoder, &QAudioDecoder::bufferReady, decoder, [decoder] {
        while (decoder->bufferAvailable()) decoder->read();
    });
    QObject::connect(decoder, &QAudioDecoder::finished, decoder, [answer] { answer(false); });
    QObject::connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), decoder,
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

std::optional<std::int64_t> decoded_length_ms(const QString& path, int limit_ms) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !source || !decoder || !sink) {
        for (GstElement* element : {pipeline, source, decoder, sink})
            if (element) gst_object_unref(element);
        return std::nullopt;
    }
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, decoder, sink, nullptr);
    gst_element_link(source, decoder);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(link_audio_stream), sink);
    std::atomic<GstClockTime> decoded_end{0};
    GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sink_pad, GST_PAD_PROBE_TYPE_BUFFER, note_decoded_end, &decoded_end, nullptr);
    gst_object_unref(sink_pad);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(limit_ms) * GST_MSECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool to_the_end = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // Stopped, no streaming thread is left to touch the decoded end.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!to_the_end || decoded_end == 0) return std::nullopt;
    return std::int64_t((decoded_end + GST_MSECOND / 2) / GST_MSECOND);
}

void probe_sound_server(QObject* owner, QObject* context, std::function<void(bool answers)> done) {
    LookThreads::shared().run([owner = QPointer<QObject>(owner), receiver = QPointer<QObject>(context),
                               done = std::move(done)]() mutable {
        const bool answers = sound_server_answers(SERVER_ANSWER_LIMIT_MS);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [owner, receiver, done = std::move(done), answers] {
                if (owner && receiver) done(answers);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace raravu_rarive
