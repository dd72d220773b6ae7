#pragma once

// A station's settings whose playlist holds `rows` tracks, each with its stored length: the
// document grows with the library through the file list and the duration cache.

#include "raravu_rarive/settings/settings.h"

inline raravu_rarive::AppSettings playlist_settings(int rows) {
    raravu_rarive::AppSettings settings;
    for (int i = 0; i < rows; ++i) {
        const QString path = QStringLiteral("/srv/audio/content/folder-%1/track-%2 - recitation.mp3")
                                 .arg(i % 250, 3, 10, QLatin1Char('0'))
                                 .arg(i, 6, 10, QLatin1Char('0'));
        settings.playlist.files << path;
        settings.playlist.durations_ms[path] = 120000 + (i * 7919) % 300000;
    }
    settings.playlist.current_index = rows / 2;
    return settings;
}
