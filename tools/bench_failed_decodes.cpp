// What failed decodes leave in memory: M4A files damaged as downloads and failing disks leave
// them (sample tables whose counts or sizes lie, bytes flipped all through, the media data cut
// off) are played on the program's own deck again and again, each play followed by the deck's
// independent decoding check, as a row that fails in its slot is; the process's resident memory
// is read before the first and after the last. Target: 30 failures of one file leave the
// resident memory within 50 MB of where it was. Run it under a sound server (for example after
// `source tools/null_sink.sh; start_null_sink`).
//
// Usage: bench_failed_decodes [--tries N]   (default 30)

#include "bench_load.h"

#include "raravu_rarive/platform/gst_deck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <vector>

using namespace raravu_rarive;

namespace {

// The resident memory of this process, in MB.
double resident_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

// The offset of the first box `type` in `bytes`, or -1.
qsizetype box(const QByteArray& bytes, const char* type) {
    const qsizetype at = bytes.indexOf(type);
    return at < 4 ? -1 : at - 4;
}

void put_u32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

struct Damage {
    const char* name;
    std::function<bool(QByteArray&)> apply;
};

// Ways an M4A goes bad: each of them made the decoder fail here.
std::vector<Damage> damages() {
    return {
        {"sample count of 2^30 in stsz",
         [](QByteArray& b) { const qsizetype at = box(b, "stsz"); return at >= 0 && (put_u32(b, at + 16, 0x3fffffff), true); }},
        {"entry count of 2^30 in stsc",
         [](QByteArray& b) { const qsizetype at = box(b, "stsc"); return at >= 0 && (put_u32(b, at + 12, 0x3fffffff), true); }},
        {"every sample 2 GB in stsz",
         [](QByteArray& b) { const qsizetype at = box(b, "stsz"); return at >= 0 && (put_u32(b, at + 12, 0x7fffffff), true); }},
        {"every 37th byte inverted",
         [](QByteArray& b) {
             for (qsizetype i = 64; i < b.size(); i += 37) b[i] = char(~b[i]);
             return true;
         }},
        {"media data cut to a third, sample tables kept",
         [](QByteArray& b) {
             const qsizetype mdat = box(b, "mdat"), moov = box(b, "moov");
             if (mdat < 0 || moov < mdat) return false;
             b = b.left(mdat + (moov - mdat) / 3) + b.mid(moov);
             return true;
         }},
    };
}

// Plays `path` on `deck` until it fails or ends (at most 10 s), then runs the deck's decoding
// check on it; true when the play failed.
bool fail_once(MediaDeck& deck, const QString& path) {
    QEventLoop loop;
    bool failed = false;
    const auto error = QObject::connect(&deck, &MediaDeck::error_occurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    const auto status = QObject::connect(&deck, &MediaDeck::media_status_changed, &loop, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    deck.set_source(QUrl::fromLocalFile(path));
    deck.play();
    loop.exec();
    QObject::disconnect(error);
    QObject::disconnect(status);
    deck.stop();
    QEventLoop probe;
    deck.probe_decoding(path, &probe, [&](bool) { probe.quit(); });
    QTimer::singleShot(10000, &probe, &QEventLoop::quit);
    probe.exec();
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype tries_at = args.indexOf(QStringLiteral("--tries"));
    const int tries = tries_at > 0 && tries_at + 1 < args.size() ? args[tries_at + 1].toInt() : 30;
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.m4a"));
    QProcess encoder;
    encoder.start(QStringLiteral("bash"), {QStringLiteral(DAZARO_SOURCE_DIR "/tools/encode_tone.sh"), QStringLiteral("m4a"),
                                           QStringLiteral("44100"), QStringLiteral("2"), QStringLiteral("60"),
                                           QStringLiteral("440"), base});
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0) {
        std::fprintf(stderr, "cannot encode the M4A: %s\n", encoder.readAllStandardError().constData());
        return 2;
    }
    QFile file(base);
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray good = file.readAll();
    std::unique_ptr<MediaDeck> deck(gst_deck_factory()(nullptr));
    std::printf("%d failures of each damaged 60 s M4A on the deck, each with its decoding check; load %.2f\n", tries,
                load_average());
    std::printf("%-48s %8s %10s %10s %8s\n", "damage", "failed", "RSS before", "RSS after", "growth");
    bool within = true;
    for (const Damage& damage : damages()) {
        QByteArray bytes = good;
        if (!damage.apply(bytes)) continue;
        const QString path = dir.filePath(QStringLiteral("damaged.m4a"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) return 2;
        out.close();
        fail_once(*deck, path);  // the first play loads what every play shares
        const double before = resident_mb();
        int failed = 0;
        for (int i = 0; i < tries; ++i) failed += fail_once(*deck, path) ? 1 : 0;
        const double after = resident_mb();
        std::printf("%-48s %5d/%-2d %7.1f MB %7.1f MB %5.1f MB\n", damage.name, failed, tries, before, after, after - before);
        within = within && after - before <= 50.0;
    }
    std::printf("%s\n", within ? "Within 50 MB for every file." : "More than 50 MB kept.");
    return within ? 0 : 1;
}
