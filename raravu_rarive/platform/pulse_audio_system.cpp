#include "raravu_rarive/platform/pulse_audio_system.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/values.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// The loudest channel of get-sink-volume's text ("Volume: front-left: 65536 / 100% / 0.00 dB,
// front-right: ..."), which has no JSON form: the raw values are those of the sink list.
double loudest_of(const QByteArray& output) {
    static const QRegularExpression RAW(QStringLiteral("(\\d+) / +\\d+% / "));
    const QString first_line = QString::fromUtf8(output).section(u'\n', 0, 0);
    double loudest = -1.0;
    for (auto match = RAW.globalMatch(first_line); match.hasNext();) loudest = std::max(loudest, match.next().captured(1).toDouble());
    if (loudest < 0.0) throw OSError(QStringLiteral("the device has no volume"));
    return std::min(1.0, loudest / NORMAL_VOLUME);
}

// Follows `pactl subscribe` on its own thread and reports each new sink-input on the device.
class PulseStreamWatch : public StreamWatch {
public:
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
    void follow() {
        QProcess subscribe;
        subscribe.start(pactl_program(), {"--", "subscribe"});
        if (!subscribe.waitForStarted(PACTL_TIMEOUT_MS)) {
            started_ = -1;
            return;
        }
        started_ = 1;
        static const QRegularExpression NEW_INPUT(QStringLiteral("^Event 'new' on sink-input #(\\d+)"));
        while (!stopping_ && subscribe.state() == QProcess::Running) {
            subscribe.waitForReadyRead(100);
            while (subscribe.canReadLine()) {
                const QString line = QString::fromUtf8(subscribe.readLine()).trimmed();
                const auto match = NEW_INPUT.match(line);
                if (match.hasMatch()) report(match.captured(1));
            }
        }
        subscribe.kill();
        subscribe.waitForFinished(1000);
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

QString PulseAudioSystem::default_output() {
    const QString name = QString::fromUtf8(pactl({"--", "get-default-sink"})).trimmed();
    const nlohmann::json list = sinks();
    if (name.isEmpty() || list.empty()) throw OSError(QStringLiteral("no audio output device"));
    sink_named(list, name);
    return name;
}

double PulseAudioSystem::master_volume(const QString& device) {
    const nlohmann::json list = sinks();
    const nlohmann::json& sink = sink_named(list, device);
    double loudest = 0.0;
    const auto volume = sink.find("volume");
    if (volume == sink.end() || !volume->is_object()) throw OSError(QStringLiteral("the device has no volume"));
    for (const auto& channel : *volume) {
        if (channel.is_object() && channel.contains("value") && channel["value"].is_number())
            loudest = std::max(loudest, channel["value"].get<double>());
    }
    return std::min(1.0, loudest / NORMAL_VOLUME);
}

double PulseAudioSystem::default_master_volume() {
    // One pactl run where default_output and master_volume take three. Its failure words
    // differ from theirs only when the server has no output device; so after any failure the
    // questions are asked their own way until they succeed again, and report as they always did.
    if (!asking_separately_) {
        try {
            return loudest_of(pactl({"--", "get-sink-volume", "@DEFAULT_SINK@"}));
        } catch (const OSError&) {
            asking_separately_ = true;
        }
    }
    const double level = master_volume(default_output());
    asking_separately_ = false;
    return level;
}

void PulseAudioSystem::set_master_volume(const QString& device, double level) {
    const long raw = std::lround(std::max(0.0, std::min(1.0, level)) * NORMAL_VOLUME);
    pactl({"--", "set-sink-volume", device, QString::number(raw)});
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
