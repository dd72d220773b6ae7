#include "raravu_rarive/platform/pulse_audio_system.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/values.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace raravu_rarive {

namespace {

constexpr int PACTL_TIMEOUT_MS = 5000;
constexpr double NORMAL_VOLUME = 65536.0;  // PulseAudio's 100 %

QString pactl_program() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    return found.isEmpty() ? QStringLiteral("pactl") : found;
}

nlohmann::json parse_list(const QByteArray& output, const char* what) {
    nlohmann::json list;
    try {
        list = parse_json<nlohmann::json>(output.toStdString());
    } catch (const ValueError&) {
    }
    if (!list.is_array()) throw OSError(QStringLiteral("the sound server gave an unreadable list of %1").arg(QLatin1String(what)));
    return list;
}

nlohmann::json sinks() { return parse_list(PulseAudioSystem::pactl({"-f", "json", "--", "list", "sinks"}), "devices"); }

const nlohmann::json& sink_named(const nlohmann::json& list, const QString& device) {
    for (const auto& sink : list) {
        if (sink.is_object() && sink.value("name", std::string()) == device.toStdString()) return sink;
    }
    throw OSError(QStringLiteral("the audio output device %1 is gone").arg(device));
}

qint64 process_of(const nlohmann::json& input) {
    const auto properties = input.find("properties");
    if (properties == input.end() || !properties->is_object()) return 0;
    const auto pid = properties->find("application.process.id");
    if (pid == properties->end()) return 0;
    if (pid->is_number_integer()) return pid->get<qint64>();
    if (pid->is_string()) return QString::fromStdString(pid->get<std::string>()).toLongLong();
    return 0;
}

// Follows `pactl subscribe` on its own thread and reports each new sink-input on the device.
class PulseStreamWatch : public StreamWatch {
public:
    static constexpr int RESUBSCRIBE_MS = 500;

    PulseStreamWatch(PulseAudioSystem& system, QString device, std::function<void(const AudioStream&)> on_new)
        : system_(system), device_(std::move(device)), on_new_(std::move(on_new)) {
        thread_ = std::thread([this] { follow(); });
        // Streams that start once the watch is made must be seen: wait until pactl listens.
        for (int i = 0; i < 300 && started_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (started_ < 0) {
            thread_.join();
            throw OSError(QStringLiteral("the sound server's notifications could not be followed"));
        }
    }
    ~PulseStreamWatch() override { stop(); }

    void stop() override {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    // pactl ends with its connection: a sound server that restarts would leave every stream
    // that starts after it unseen. It is followed again as soon as the server answers, and the
    // streams that began meanwhile are reported then.
    void follow() {
        bool first = true;
        while (!stopping_) {
            QProcess subscribe;
            subscribe.start(pactl_program(), {"--", "subscribe"});
            if (!subscribe.waitForStarted(PACTL_TIMEOUT_MS)) {
                if (first) {
                    started_ = -1;
                    return;
                }
            } else {
                if (first) started_ = 1;
                if (!first) report_all();
                first = false;
                read_events(subscribe);
                subscribe.kill();
                subscribe.waitForFinished(1000);
            }
            for (int i = 0; i < RESUBSCRIBE_MS / 100 && !stopping_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void read_events(QProcess& subscribe) {
        static const QRegularExpression NEW_INPUT(QStringLiteral("^Event 'new' on sink-input #(\\d+)"));
        while (!stopping_ && subscribe.state() == QProcess::Running) {
            subscribe.waitForReadyRead(100);
            while (subscribe.canReadLine()) {
                const QString line = QString::fromUtf8(subscribe.readLine()).trimmed();
                const auto match = NEW_INPUT.match(line);
                if (match.hasMatch()) report(match.captured(1));
            }
        }
    }

    void report_all() {
        try {
            for (const AudioStream& stream : system_.streams(device_)) on_new_(stream);
        } catch (const std::exception&) {
            // Not back yet: the next subscription reports them.
        }
    }

    void report(const QString& id) {
        try {
            for (const AudioStream& stream : system_.streams(device_)) {
                if (stream.id == id) on_new_(stream);
            }
        } catch (const std::exception&) {
            // The stream ended or the server went away; the next pass looks again.
        }
    }

    PulseAudioSystem& system_;
    QString device_;
    std::function<void(const AudioStream&)> on_new_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> started_{0};  // 1 once pactl listens, -1 when it could not start
    std::thread thread_;
};

}  // namespace

// A client connection to the sound server, driven on the asking thread: each question runs
// the connection's loop until the answer is in or its time is up. A connection that failed or
// timed out is dropped, and the next question connects afresh.
//
// The connection follows the server's notifications of its devices and of its default device,
// and the outputs it last read stand until one of them comes: the once-a-second poll of an idle
// program found the same answer for weeks, two round trips to the server each time. A change
// this program makes itself (through pactl) is read afresh at the next question, without
// waiting for its notification.
class PulseAudioSystem::Connection {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    Connection() : loop_(pa_mainloop_new()) {}
    ~Connection() {
        drop();
        if (loop_) pa_mainloop_free(loop_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Outputs outputs() {
        const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PACTL_TIMEOUT_MS);
        // A hang-up or a change that arrived since the last question shows now, so a restarted
        // server is asked over a new connection rather than reported as gone.
        if (context_) take_arrivals();
        if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) connect(deadline);
        if (read_ && !stale_) return *read_;
        // Cleared before the questions: a change notified while they run asks again next time.
        // Without notifications every question asks the server.
        stale_ = !followed_;
        read_.reset();
        Outputs found;
        await(pa_context_get_server_info(
                  context_,
                  [](pa_context*, const pa_server_info* info, void* data) {
                      if (info && info->default_sink_name)
                          static_cast<Outputs*>(data)->default_name = QString::fromUtf8(info->default_sink_name);
                  },
                  &found),
              deadline);
        await(pa_context_get_sink_info_list(
                  context_,
                  [](pa_context*, const pa_sink_info* sink, int end, void* data) {
                      if (end || !sink) return;
                      const double loudest = double(pa_cvolume_max(&sink->volume)) / double(PA_VOLUME_NORM);
                      static_cast<Outputs*>(data)->sinks.emplace_back(QString::fromUtf8(sink->name),
                                                                       std::min(1.0, loudest));
                  },
                  &found),
              deadline);
        read_ = found;
        return found;
    }

    // What the server says from now on may differ from what was read.
    void forget() { stale_ = true; }

private:
    // Dispatches what the server has sent meanwhile, without waiting: a bounded number of
    // passes, each of which reads what is there.
    void take_arrivals() {
        for (int pass = 0; pass < 64 && context_; ++pass) {
            if (pa_mainloop_iterate(loop_, 0, nullptr) <= 0) break;
        }
    }

    // Asks for the notifications of the devices and of the server's default device; without
    // them (a server that refuses) the connection simply asks at every question.
    void follow_changes(Deadline deadline) {
        pa_context_set_subscribe_callback(
            context_, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
                static_cast<Connection*>(data)->stale_ = true;
            },
            this);
        pa_operation* operation = pa_context_subscribe(
            context_, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
            [](pa_context*, int success, void* data) { *static_cast<bool*>(data) = success != 0; }, &followed_);
        if (!operation) return;
        const bool ended = run_until([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
        if (!ended) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        if (!ended) time_out();
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) fail();
    }

    void connect(Deadline deadline) {
        drop();
        if (!loop_) throw OSError(QStringLiteral("the sound server could not be asked"));
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "DAZARO");
        if (!context_) throw OSError(QStringLiteral("the sound server could not be asked"));
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) fail();
        const bool settled = run_until(
            [this] {
                const pa_context_state_t state = pa_context_get_state(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        if (!settled) time_out();
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) fail();
        follow_changes(deadline);
    }

    // Waits for the operation to end; its callback has stored the answer by then.
    void await(pa_operation* operation, Deadline deadline) {
        if (!operation) fail();
        const bool ended = run_until([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        if (!ended) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        if (!ended) time_out();
        if (!done || pa_context_get_state(context_) != PA_CONTEXT_READY) fail();
    }

    template <typename Done>
    bool run_until(Done done, Deadline deadline) {
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
                pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    // The words pactl reports a lost or refused connection with.
    [[noreturn]] void fail() {
        const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        drop();
        throw OSError(QStringLiteral("Connection failure: %1").arg(reason));
    }

    [[noreturn]] void time_out() {
        drop();
        throw OSError(QStringLiteral("the sound server did not answer"));
    }

    void drop() {
        read_.reset();
        stale_ = true;
        followed_ = false;
        if (!context_) return;
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    pa_mainloop* loop_;
    pa_context* context_ = nullptr;
    bool followed_ = false;       // the server sends its notifications of the devices
    bool stale_ = true;           // a notification, or a change of this program's, came since the read
    std::optional<Outputs> read_;  // the outputs as last read
};

PulseAudioSystem::PulseAudioSystem() = default;
PulseAudioSystem::~PulseAudioSystem() = default;

PulseAudioSystem::Outputs PulseAudioSystem::outputs() {
    std::lock_guard lock(connection_mutex_);
    if (!connection_) connection_ = std::make_unique<Connection>();
    return connection_->outputs();
}

QByteArray PulseAudioSystem::pactl(const QStringList& arguments) {
    QProcess process;
    process.start(pactl_program(), arguments);
    if (!process.waitForStarted(PACTL_TIMEOUT_MS)) throw OSError(QStringLiteral("pactl could not be started"));
    if (!process.waitForFinished(PACTL_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(1000);
        throw OSError(QStringLiteral("the sound server did not answer"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        throw OSError(reason.isEmpty() ? QStringLiteral("pactl failed") : reason);
    }
    return process.readAllStandardOutput();
}

const QString& PulseAudioSystem::Outputs::default_device() const {
    if (default_name.isEmpty() || sinks.empty()) throw OSError(QStringLiteral("no audio output device"));
    volume_of(default_name);
    return default_name;
}

double PulseAudioSystem::Outputs::volume_of(const QString& device) const {
    for (const auto& [name, volume] : sinks) {
        if (name == device) return volume;
    }
    throw OSError(QStringLiteral("the audio output device %1 is gone").arg(device));
}

QString PulseAudioSystem::default_output() { return outputs().default_device(); }

double PulseAudioSystem::master_volume(const QString& device) { return outputs().volume_of(device); }

// One question where default_output and master_volume take one each.
double PulseAudioSystem::default_master_volume() {
    const Outputs found = outputs();
    return found.volume_of(found.default_device());
}

void PulseAudioSystem::set_master_volume(const QString& device, double level) {
    const long raw = std::lround(std::max(0.0, std::min(1.0, level)) * NORMAL_VOLUME);
    pactl({"--", "set-sink-volume", device, QString::number(raw)});
    std::lock_guard lock(connection_mutex_);
    if (connection_) connection_->forget();
}

std::vector<AudioStream> PulseAudioSystem::streams(const QString& device) {
    const nlohmann::json list = sinks();
    const nlohmann::json& sink = sink_named(list, device);
    const auto index = sink.value("index", -1);
    const nlohmann::json inputs = parse_list(pactl({"-f", "json", "--", "list", "sink-inputs"}), "streams");
    std::vector<AudioStream> found;
    for (const auto& input : inputs) {
        if (!input.is_object() || input.value("sink", -2) != index || !input.contains("index")) continue;
        AudioStream stream;
        stream.id = QString::number(input["index"].get<long long>());
        stream.process_id = process_of(input);
        stream.muted = input.value("mute", false);
        found.push_back(stream);
    }
    return found;
}

void PulseAudioSystem::set_stream_muted(const QString& stream_id, bool muted) {
    pactl({"--", "set-sink-input-mute", stream_id, muted ? QStringLiteral("1") : QStringLiteral("0")});
}

std::unique_ptr<StreamWatch> PulseAudioSystem::watch_new_streams(const QString& device,
                                                                 std::function<void(const AudioStream&)> on_new) {
    return std::make_unique<PulseStreamWatch>(*this, device, std::move(on_new));
}

}  // namespace raravu_rarive
