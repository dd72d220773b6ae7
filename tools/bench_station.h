#pragma once

// What the benchmarks that play a station on the real program share: music-like files in the
// formats it plays, a data folder that puts a folder of them on the air, whether the program
// sounds and shows a window, and its CPU time and wakeups over a span.

#include "bench_load.h"
#include "bench_process.h"
#include "station_city.h"
#include "tone_bench.h"

#include "raravu_rarive/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace bench_station {

using namespace raravu_rarive;
using namespace bench_process;

constexpr int RATE = 44100;

// A stereo 16-bit WAV of a chord under a beat and a slow swell, with a little noise: levels
// that rise and fall several times a second in each channel differently, as music does, so
// that the meters keep moving.
inline void write_music(const QString& path, int seconds) {
    const qint64 frames = qint64(seconds) * RATE;
    QByteArray data(frames * 4, '\0');
    QRandomGenerator noise(7);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / RATE;
        const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                             0.5 * std::sin(2 * M_PI * 329.6 * t);
        const double beat = std::pow(1.0 - std::fmod(t * 2.1, 1.0), 3.0);
        const double swell = 0.55 + 0.45 * std::sin(2 * M_PI * 0.13 * t);
        for (int channel = 0; channel < 2; ++channel) {
            const double pan = channel == 0 ? 1.0 : 0.6 + 0.4 * std::sin(2 * M_PI * 0.31 * t);
            const double value = 0.3 * swell * pan * (0.35 * chord * (0.4 + 0.6 * beat) + 0.25 * (noise.generateDouble() - 0.5));
            const auto sample = qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
            data[4 * i + 2 * channel] = char(sample & 0xff);
            data[4 * i + 2 * channel + 1] = char((sample >> 8) & 0xff);
        }
    }
    write_wav(path, data, RATE, 2);
}

// A data folder whose settings put the content folder on the air: a daily broadcast of it in a
// city whose Dhuhr lies two hours ahead, so that no prayer comes near the run.
inline bool write_station(const QString& appdata, const QString& content) {
    const QString data = QDir(appdata).filePath(QStringLiteral("DAZARO/ZizareVurud"));
    if (!QDir().mkpath(data)) return false;
    AppSettings settings;
    settings.language = QStringLiteral("en");
    settings.location = city_with_dhuhr_at(next_whole_minute(system_clock().now().add_seconds(2 * 3600)));
    settings.custom_cities = {settings.location};
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.enabled = true;
    daily.content_folders = {content};
    daily.friday_folders = {content};
    daily.separator_sources.clear();
    daily.friday_separator_sources.clear();
    daily.morning_folder.clear();
    daily.evening_folder.clear();
    daily.night_folder.clear();
    QFile file(QDir(data).filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray::fromStdString(settings_document_text(settings.to_dict())));
    return true;
}

inline QString output_of(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Whether the process `pid` has a stream on the sound server that is not paused.
inline bool sounding(qint64 pid, const QProcessEnvironment& environment) {
    const QString streams = output_of(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}, environment);
    for (const QString& stream : streams.split(QStringLiteral("Sink Input #"))) {
        if (stream.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)) &&
            stream.contains(QStringLiteral("Corked: no")))
            return true;
    }
    return false;
}

// The mapped windows of the process `pid`.
inline QStringList shown_windows(qint64 pid, const QProcessEnvironment& environment) {
    return output_of(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                 QString::number(pid)},
                     environment)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The WAV file `wav` encoded as MP3 at 128 kbit/s by GStreamer's own encoder; false when it fails.
inline bool encode_mp3(const QString& wav, const QString& mp3) {
    QProcess encoder;
    encoder.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + wav, QStringLiteral("!"),
                   QStringLiteral("wavparse"), QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
                   QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"), QStringLiteral("bitrate=128"),
                   QStringLiteral("cbr=true"), QStringLiteral("!"), QStringLiteral("filesink"),
                   QStringLiteral("location=") + mp3});
    return encoder.waitForFinished(600000) && encoder.exitStatus() == QProcess::NormalExit && encoder.exitCode() == 0 &&
           QFile(mp3).size() > 0;
}

// Why the station cannot be played here, or nothing: a program of `needed` is missing, or no
// sound server answers.
inline QString unready(std::initializer_list<const char*> needed, const QProcessEnvironment& environment) {
    for (const char* program : needed) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            return QStringLiteral("%1 is missing: tools/install_deps.sh installs it").arg(QLatin1String(program));
    }
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")) ||
        output_of(QStringLiteral("pactl"), {QStringLiteral("info")}, environment).isEmpty())
        return QStringLiteral("no sound server answers: run under one (source tools/null_sink.sh; start_null_sink)");
    return {};
}

// Starts the program with `arguments` on the station of `appdata`, on the display of `environment`.
inline bool start_station(QProcess& dazaro, const QString& program, const QStringList& arguments, const QString& appdata,
                          const QProcessEnvironment& environment) {
    QProcessEnvironment station = environment;
    station.insert(QStringLiteral("APPDATA"), appdata);
    station.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    dazaro.setProcessEnvironment(station);
    dazaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dazaro.setStandardOutputFile(QProcess::nullDevice());
    dazaro.start(program, arguments);
    return dazaro.waitForStarted(10000);
}

}  // namespace bench_station
