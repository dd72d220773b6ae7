// Measures one settings save with the largest selection history the daily programme keeps.
#include "raravu_rarive/settings/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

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

    const int rounds = 20;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        store.save(settings);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    QElapsedTimer text_timer;
    text_timer.start();
    const std::string text = settings_document_text(settings.to_dict());
    const double text_ms = double(text_timer.nsecsElapsed()) / 1e6;
    std::printf("settings save, %d history paths, %.1f MB document: median %.1f ms, min %.1f ms, max %.1f ms "
                "(document text alone %.1f ms); target under 50 ms\n",
                SELECTION_HISTORY_LIMIT, double(text.size()) / 1e6, ms[rounds / 2], ms.front(), ms.back(), text_ms);
    return 0;
}
