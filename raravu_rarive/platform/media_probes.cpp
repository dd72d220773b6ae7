#include "raravu_rarive/platform/media_probes.h"

#include <QAudioDecoder>
#include <QAudioFormat>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>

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

}  // namespace

void probe_file_decoding(QObject* owner, const QString& path, QObject* context, std::function<void(bool damaged)> done) {
    auto* decoder = new QAudioDecoder(owner);
    auto answer = answer_once(decoder, context, PROBE_LIMIT_MS, false, std::move(done));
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
