#include "raravu_rarive/platform/media_probes.h"

#include <QAudioDecoder>
#include <QFile>
#include <QAudioFormat>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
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

// The paths whose look still hangs, on a thread of its own that may never return. Never freed:
// such a thread may outlive everything else.
struct HangingLooks {
    std::mutex lock;
    std::set<QByteArray> names;
};

HangingLooks& hanging_looks() {
    static auto* looks = new HangingLooks;
    return *looks;
}

}  // namespace

OpenCheck check_before_open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    HangingLooks& hanging = hanging_looks();
    {
        const std::lock_guard hold(hanging.lock);
        if (!hanging.names.insert(name).second) return OpenCheck::UNANSWERED;
    }
    auto answer = std::make_shared<std::promise<OpenCheck>>();
    std::future<OpenCheck> answered = answer->get_future();
    std::thread([name, answer, &hanging] {
        const OpenCheck check = look_at(name);
        {
            const std::lock_guard hold(hanging.lock);
            hanging.names.erase(name);
        }
        answer->set_value(check);
    }).detach();
    if (answered.wait_for(std::chrono::milliseconds(OPEN_CHECK_LIMIT_MS)) != std::future_status::ready)
        return OpenCheck::UNANSWERED;
    return answered.get();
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

void probe_sound_server(QObject* owner, QObject* context, std::function<void(bool answers)> done) {
    auto* pactl = new QProcess(owner);
    auto answer = answer_once(pactl, context, SERVER_ANSWER_LIMIT_MS, false, std::move(done));
    QObject::connect(pactl, &QProcess::finished, pactl, [answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(pactl, &QProcess::errorOccurred, pactl, [answer](QProcess::ProcessError) { answer(false); });
    pactl->start(QStringLiteral("pactl"), {QStringLiteral("info")});
}

}  // namespace raravu_rarive
