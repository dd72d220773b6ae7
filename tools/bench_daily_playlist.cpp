// Times the folder listings and the daily playlist builder over a generated library of
// 10,000 tiny audio files in 200 folders, with durations taken from a table as the
// generation worker's cache gives them.
//
// Usage: bench_daily_playlist [folders] [files-per-folder]

#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/daily_broadcast.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>
#include <random>

using namespace raravu_rarive;

namespace {

double elapsed_ms(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int folders = args.size() > 1 ? args.at(1).toInt() : 200;
    const int per_folder = args.size() > 2 ? args.at(2).toInt() : 50;
    if (folders <= 0 || per_folder <= 0) {
        std::fprintf(stderr, "usage: bench_daily_playlist [folders] [files-per-folder]\n");
        return 2;
    }

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        return 1;
    }
    const QString root = QFileInfo(scratch.path()).canonicalFilePath();
    const QString content = root + "/content";
    const QString separators = root + "/separators";
    std::mt19937 lengths(20260314);
    std::uniform_int_distribution<std::int64_t> track_ms(60000, 900000);
    QHash<QString, std::int64_t> durations;
    QStringList previous;
    QElapsedTimer timer;
    timer.start();
    for (int f = 0; f < folders; ++f) {
        // Two levels, so sub-folders take part in the rotation as folders of their own.
        const QString folder = QStringLiteral("%1/group %2/reciter %3").arg(content).arg(f % 20).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < per_folder; ++i) {
            const QString path = QStringLiteral("%1/track %2.mp3").arg(folder).arg(i + 1);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            durations.insert(path, i % 97 == 0 ? 0 : track_ms(lengths));
            if (i % 3 == 0) previous.append(path);
        }
    }
    QDir().mkpath(separators);
    for (int i = 0; i < 20; ++i) {
        const QString path = QStringLiteral("%1/jingle %2.mp3").arg(separators).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        durations.insert(path, 8000);
    }
    const double generate_ms = elapsed_ms(timer);
    const DurationFor duration_for = [&durations](const QString& path) { return durations.value(path, 0); };

    timer.restart();
    const QStringList listed = folder_audio_files(content);
    const double listing_ms = elapsed_ms(timer);
    timer.restart();
    const QStringList natural = sequence_files(content);
    const double natural_ms = elapsed_ms(timer);

    DailyPlaylistRequest request;
    request.day = QDate(2026, 3, 14);
    request.content_folders = {content};
    request.separator_folder = separators;
    request.previous_content_files = previous;
    request.duration_for = duration_for;
    request.target_ms = std::numeric_limits<std::int64_t>::max();
    timer.restart();
    const DailyPlaylistPlan plan = build_daily_playlist(request);
    const double build_ms = elapsed_ms(timer);

    std::printf("generated %d files in %d folders in %.1f ms\n", folders * per_folder, folders, generate_ms);
    std::printf("folder_audio_files: %lld files in %.1f ms\n", static_cast<long long>(listed.size()), listing_ms);
    std::printf("sequence_files:     %lld files in %.1f ms\n", static_cast<long long>(natural.size()), natural_ms);
    std::printf("build_daily_playlist: %lld content, %lld entries, %lld skipped, %.1f h, in %.1f ms (target 1000 ms)\n",
                static_cast<long long>(plan.content_files.size()), static_cast<long long>(plan.files.size()),
                static_cast<long long>(plan.skipped_files.size()), double(plan.duration_ms) / 3.6e6, build_ms);
    return build_ms < 1000.0 ? 0 : 1;
}
