// Measures one settings save with the largest selection history the daily programme keeps,
// against its floor: the same bytes written to a new file with write, fsync and rename. The
// two run in turns, so a busy machine slows both alike; CPU time stands beside wall time.
#include "raravu_rarive/settings/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace raravu_rarive;

namespace {

struct Cost {
    double wall_ms;
    double cpu_ms;
};

double clock_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Cost measure(const std::function<void()>& work) {
    const double wall = clock_ms(CLOCK_MONOTONIC);
    const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {clock_ms(CLOCK_MONOTONIC) - wall, clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const Cost& cost) {
        wall.push_back(cost.wall_ms);
        cpu.push_back(cost.cpu_ms);
    }
};

// The least a durable replacement of the document costs: one new file, flushed, renamed.
bool write_fsync_rename(const QByteArray& temporary, const QByteArray& target, const std::string& bytes) {
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && ::rename(temporary.constData(), target.constData()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    AppSettings settings;
    for (int i = 0; i < SELECTION_HISTORY_LIMIT; ++i) {
        settings.daily_broadcast.selection_history
            << QStringLiteral("/srv/audio/content/folder-%1/track-%2 - recitation.mp3").arg(i % 250, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
    }
    const SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    store.save(settings);  // the first save has no backup to copy
    const std::string text = settings_document_text(settings.to_dict());
    const QByteArray floor_temporary = QFile::encodeName(dir.filePath(QStringLiteral("floor.tmp")));
    const QByteArray floor_target = QFile::encodeName(dir.filePath(QStringLiteral("floor.json")));

    const int rounds = 21;
    Series saves;
    Series floors;
    Series maps;
    Series texts;
    for (int i = 0; i < rounds; ++i) {
        bool written = true;
        floors.add(measure([&] { written = write_fsync_rename(floor_temporary, floor_target, text); }));
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", floor_target.constData());
            return 1;
        }
        saves.add(measure([&] { store.save(settings); }));
        Json map;
        maps.add(measure([&] { map = settings.to_dict(); }));
        texts.add(measure([&] { (void)settings_document_text(map); }));
    }

    const double save_wall = median(saves.wall);
    const double floor_wall = median(floors.wall);
    std::printf("settings save, %d history paths, %.1f MB document, median of %d rounds:\n", SELECTION_HISTORY_LIMIT,
                double(text.size()) / 1e6, rounds);
    std::printf("  save             %7.1f ms wall, %7.1f ms CPU\n", save_wall, median(saves.cpu));
    std::printf("    map form       %7.1f ms wall, %7.1f ms CPU\n", median(maps.wall), median(maps.cpu));
    std::printf("    document text  %7.1f ms wall, %7.1f ms CPU\n", median(texts.wall), median(texts.cpu));
    std::printf("  floor            %7.1f ms wall, %7.1f ms CPU (write, fsync and rename of the same bytes)\n",
                floor_wall, median(floors.cpu));
    std::printf("  ratio            %7.2f x the floor's wall time; target within 3 x\n", save_wall / floor_wall);
    return 0;
}
