// The station side of tools/on_air, the listening test of the whole program:
//   on_air_station prepare DIR short|long [MINUTES [MIDNIGHT_IN]]
//                                           tone files, a fresh data folder with its settings
//                                           document, and DIR/scenario.json for the analyser;
//                                           prints the computer's zone and when the run ends
//   on_air_station record DIR DEVICE        records DEVICE (the sink's monitor) until stopped
//   on_air_station watch DIR                keeps every rundown the settings document holds
// Every audio file of the station is a sine of its own frequency, so that the recording tells
// which file sounded when (on_air_analyse).

#include "on_air_common.h"

#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>

using namespace raravu_rarive;
using namespace on_air;

namespace {

volatile std::sig_atomic_t stopping = 0;

void stop_on_signal() {
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
}

// ---- prepare --------------------------------------------------------------------------------

struct ToneRecipe {
    QString role;    // content, separator, before, adhan, after, clock, night
    QString format;  // a format of tools/encode_tone.sh
    double seconds;
};

const char* suffix_of(const QString& format) {
    if (format == QLatin1String("wav")) return ".wav";
    if (format.startsWith(QLatin1String("mp3"))) return ".mp3";
    if (format == QLatin1String("ogg")) return ".ogg";
    if (format == QLatin1String("flac")) return ".flac";
    if (format == QLatin1String("m4a")) return ".m4a";
    return ".aac";
}

// Short tracks in the formats a station meets, as the review used them (5-12 s).
std::vector<ToneRecipe> station_tones(bool long_run) {
    static const char* const FORMATS[] = {"wav", "mp3-cbr", "ogg", "flac"};
    std::vector<ToneRecipe> tones;
    const int content = long_run ? 24 : 8;
    for (int i = 0; i < content; ++i)
        tones.push_back({QStringLiteral("content"), QLatin1String(FORMATS[i % 4]), 5.0 + (i * 7) % 8});
    for (int i = 0; i < (long_run ? 4 : 2); ++i)
        tones.push_back({QStringLiteral("separator"), QLatin1String(FORMATS[(i + 1) % 4]), 3.0 + i % 3});
    tones.push_back({QStringLiteral("before"), QStringLiteral("wav"), 6.0});
    tones.push_back({QStringLiteral("adhan"), QStringLiteral("mp3-cbr"), long_run ? 15.0 : 12.0});
    tones.push_back({QStringLiteral("after"), QStringLiteral("wav"), 5.0});
    if (long_run) {
        tones.push_back({QStringLiteral("clock"), QStringLiteral("ogg"), 8.0});
        tones.push_back({QStringLiteral("night"), QStringLiteral("mp3-cbr"), 8.0});
    }
    return tones;
}

QString folder_of(const QString& role) {
    if (role == QLatin1String("content")) return QStringLiteral("content");
    if (role == QLatin1String("separator")) return QStringLiteral("separators");
    return role;
}

bool encode(const ToneRecipe& tone, double frequency, const QString& path) {
    QProcess encoder;
    encoder.start(QStringLiteral("bash"), {QStringLiteral(DAZARO_SOURCE_DIR "/tools/encode_tone.sh"), tone.format,
                                           QStringLiteral("44100"), QStringLiteral("1"), QString::number(tone.seconds),
                                           QString::number(frequency), path});
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0) {
        std::fprintf(stderr, "encode_tone.sh %s: %s\n", qPrintable(tone.format),
                     encoder.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The whole minute at or after `instant`.
DateTime next_whole_minute(const DateTime& instant) {
    const DateTime floor = instant.with_time(QTime(instant.hour(), instant.minute()));
    return floor < instant ? floor.add_minutes(1) : floor;
}

// A custom city on the equator whose Dhuhr falls on the minute `dhuhr`, in a fixed zone where
// that is near noon, so that no other prayer of its day comes near the run.
Location city_with_dhuhr_at(const DateTime& dhuhr) {
    const DateTime utc = dhuhr.to_zone(QTimeZone::utc());
    const double hours = utc.hour() + utc.minute() / 60.0;
    int offset = int(std::lround(12.0 - hours));
    offset = std::clamp(offset, -12, 14);
    Location city;
    city.name_en = QStringLiteral("On Air");
    city.name_ar = QStringLiteral("على الهواء");
    city.country_en = QStringLiteral("Test");
    city.country_ar = QStringLiteral("اختبار");
    city.latitude = 0.0;
    // Etc/GMT names count the other way round.
    city.timezone = offset == 0 ? QStringLiteral("Etc/UTC") : QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? "-" : "+").arg(std::abs(offset));
    city.custom = true;
    CalculationConfig config;
    const QTimeZone zone(city.timezone.toUtf8());
    const QDate day = dhuhr.to_zone(zone).date();
    auto dhuhr_at = [&](double longitude) {
        city.longitude = longitude;
        PrayerCalculator calculator(city, config);
        return calculator.calculate(day).times.at(QStringLiteral("dhuhr"));
    };
    // A later longitude brings noon earlier; the middle of the longitudes that round to the
    // minute keeps it there whatever the calculator's rounding.
    auto first_longitude = [&](auto earlier_than_or_at) {
        double low = -180.0, high = 180.0;
        for (int i = 0; i < 60; ++i) {
            const double middle = (low + high) / 2;
            (earlier_than_or_at(dhuhr_at(middle)) ? high : low) = middle;
        }
        return high;
    };
    const double at_or_before = first_longitude([&](const DateTime& time) { return time <= dhuhr; });
    const double before = first_longitude([&](const DateTime& time) { return time < dhuhr; });
    city.longitude = (at_or_before + before) / 2;
    return city;
}

// The computer's zone for a long run: a fixed offset (a POSIX zone, "<+0537>-05:37") whose
// midnight is the whole minute `midnight`.
QString zone_with_midnight_at(const DateTime& midnight) {
    const DateTime utc = midnight.to_zone(QTimeZone::utc());
    int offset = (24 * 60 - (utc.hour() * 60 + utc.minute())) % (24 * 60);  // local = utc + offset
    if (offset > 12 * 60) offset -= 24 * 60;
    const QString hours = QStringLiteral("%1%2").arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0')).arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    const QChar east = offset >= 0 ? QLatin1Char('+') : QLatin1Char('-');
    const QChar posix = offset >= 0 ? QLatin1Char('-') : QLatin1Char('+');
    return QStringLiteral("<%1%2>%3%4:%5").arg(east).arg(hours).arg(posix).arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0')).arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

int prepare(const QString& dir, bool long_run, int minutes, int midnight_in) {
    QDir root(dir);
    const QString appdata = root.filePath(QStringLiteral("appdata"));
    const QString data = QDir(appdata).filePath(QStringLiteral("DAZARO/ZizareVurud"));
    if (!QDir().mkpath(data)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(data));
        return 2;
    }
    Scenario scenario;
    scenario.long_run = long_run;
    std::map<QString, QString> first_of_role;
    int index = 0;
    for (const ToneRecipe& recipe : station_tones(long_run)) {
        const QString folder = root.filePath(QStringLiteral("audio/") + folder_of(recipe.role));
        QDir().mkpath(folder);
        Tone tone;
        tone.role = recipe.role;
        tone.frequency = FIRST_FREQUENCY + FREQUENCY_STEP * index;
        tone.path = QDir(folder).filePath(QStringLiteral("%1-%2-%3hz%4").arg(recipe.role).arg(index, 2, 10, QLatin1Char('0'))
                                              .arg(int(tone.frequency)).arg(QLatin1String(suffix_of(recipe.format))));
        tone.duration_ms = std::int64_t(std::llround(recipe.seconds * 1000));
        if (!encode(recipe, tone.frequency, tone.path)) return 2;
        first_of_role.emplace(recipe.role, tone.path);
        scenario.tones.push_back(tone);
        ++index;
    }

    // The computer's clock: UTC for a short run, a zone whose midnight falls inside a long one.
    // The before-clip plays some 20 s ahead of the prayer: a minute of playlist comes first. A
    // long run keeps its prayer and its clock clip clear of midnight and of each other.
    const DateTime start = system_clock().now().to_zone(QTimeZone::utc());
    const DateTime midnight = next_whole_minute(start.add_seconds(60 * midnight_in));
    scenario.computer_zone = long_run ? zone_with_midnight_at(midnight) : QStringLiteral("Etc/UTC");
    const QTimeZone computer_zone(scenario.computer_zone.toUtf8());
    auto clear_of = [](const DateTime& a, const DateTime& b, int minutes_apart) {
        return std::llabs(a.us_since(b)) >= minutes_apart * US_PER_MINUTE;
    };
    DateTime dhuhr = next_whole_minute(start.add_seconds(long_run ? 300 : 80));
    if (long_run && !clear_of(dhuhr, midnight, 4)) dhuhr = midnight.add_minutes(5);
    AppSettings settings;
    settings.language = QStringLiteral("en");
    settings.location = city_with_dhuhr_at(dhuhr);
    settings.custom_cities = {settings.location};
    scenario.dhuhr = dhuhr.iso();
    scenario.city_zone = settings.location.timezone;

    AudioConfig& audio = settings.audio;
    audio.assignments[QStringLiteral("dhuhr")] = first_of_role[QStringLiteral("adhan")];
    EventAudioPolicy before;
    before.mode = QStringLiteral("file");
    before.source = first_of_role[QStringLiteral("before")];
    audio.adhan_before[QStringLiteral("dhuhr")] = before;
    EventAudioPolicy after = before;
    after.source = first_of_role[QStringLiteral("after")];
    audio.adhan_after[QStringLiteral("dhuhr")] = after;

    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.enabled = true;
    const QString content = root.filePath(QStringLiteral("audio/content"));
    const QString separators = root.filePath(QStringLiteral("audio/separators"));
    daily.content_folders = {content};
    daily.friday_folders = {content};
    daily.separator_sources = {separators};
    daily.friday_separator_sources = {separators};
    daily.morning_folder.clear();
    daily.evening_folder.clear();
    daily.night_folder.clear();
    if (long_run) {
        daily.night_folder = root.filePath(QStringLiteral("audio/night"));
        daily.night_time = QStringLiteral("00:00");
        scenario.night = midnight.to_zone(computer_zone).iso();
        // A clock clip apart from the prayer and from midnight.
        DateTime clock = next_whole_minute(start.add_seconds(180));
        while (!clear_of(clock, dhuhr, 3) || !clear_of(clock, midnight, 3)) clock = clock.add_minutes(1);
        const DateTime local_clock = clock.to_zone(computer_zone);
        ScheduledClip clip;
        clip.id = QStringLiteral("on-air-clock");
        clip.time = local_clock.time().toString(QStringLiteral("HH:mm"));
        clip.name = QStringLiteral("On air clock clip");
        clip.file = first_of_role[QStringLiteral("clock")];
        settings.scheduled_clips.push_back(clip);
        scenario.clock = local_clock.iso();
    }
    // A short run ends a minute after the window; a long one after its minutes, and not before
    // three minutes have passed since the last of its events.
    DateTime until = dhuhr.add_seconds(75);
    if (long_run) {
        const DateTime last = std::max({midnight, dhuhr, DateTime::parse_iso(scenario.clock).value_or(dhuhr)});
        until = std::max(start.add_seconds(minutes * 60), last.add_minutes(3));
    }
    scenario.run_until = until.epoch_seconds();
    const QString document = QDir(data).filePath(QStringLiteral("settings.json"));
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(document));
        return 2;
    }
    file.write(QByteArray::fromStdString(settings_document_text(settings.to_dict())));
    file.close();
    scenario.save(root.filePath(QStringLiteral("scenario.json")));
    std::printf("%s %lld\n", qPrintable(scenario.computer_zone), static_cast<long long>(scenario.run_until));
    return 0;
}

// ---- record ---------------------------------------------------------------------------------

// Raw samples, and beside them when each block of them sounded: the end of a block read was
// captured its latency before the read returned.
int record(const QString& dir, const QString& device) {
    stop_on_signal();
    pa_sample_spec sample_format{PA_SAMPLE_S16LE, RECORD_RATE, 1};
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = RECORD_RATE / 50 * 2;  // 20 ms
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "on_air_station", PA_STREAM_RECORD, device.toUtf8().constData(),
                                      "monitor", &sample_format, nullptr, &attributes, &error);
    if (!stream) {
        std::fprintf(stderr, "cannot record %s: %s\n", qPrintable(device), pa_strerror(error));
        return 2;
    }
    std::ofstream samples(QDir(dir).filePath(QStringLiteral("monitor.raw")).toStdString(), std::ios::binary);
    std::ofstream times(QDir(dir).filePath(QStringLiteral("monitor.times")).toStdString());
    std::vector<char> block(RECORD_RATE / 50 * 2);
    std::int64_t frames = 0;
    std::int64_t last_noted = -RECORD_RATE;
    while (!stopping) {
        if (pa_simple_read(stream, block.data(), block.size(), &error) < 0) {
            std::fprintf(stderr, "recording failed: %s\n", pa_strerror(error));
            break;
        }
        const std::int64_t now_us = system_clock().now().instant_us();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        samples.write(block.data(), std::streamsize(block.size()));
        frames += std::int64_t(block.size() / 2);
        if (frames - last_noted >= RECORD_RATE / 4) {
            times << frames << ' ' << now_us - std::int64_t(latency) << '\n';
            last_noted = frames;
        }
    }
    samples.flush();
    times.flush();
    pa_simple_free(stream);
    return 0;
}

// ---- watch ----------------------------------------------------------------------------------

// Every rundown that goes on the air, kept once each as it stood there (a rundown joined onto
// the one before it keeps its generation time), and when it was first seen on the air; polled,
// as an operator's script would.
int watch(const QString& dir) {
    stop_on_signal();
    const QString document = QDir(dir).filePath(QStringLiteral("appdata/DAZARO/ZizareVurud/settings.json"));
    const QString folder = QDir(dir).filePath(QStringLiteral("manifests"));
    QDir().mkpath(folder);
    std::ofstream seen(QDir(folder).filePath(QStringLiteral("seen.tsv")).toStdString(), std::ios::app);
    std::map<std::size_t, int> kept;  // the manifest's text, hashed -> its file's number
    int active = 0;
    QDateTime last_change;
    qint64 last_size = -1;
    while (!stopping) {
        QThread::msleep(200);
        const QFileInfo info(document);
        if (!info.exists() || (info.lastModified() == last_change && info.size() == last_size)) continue;
        last_change = info.lastModified();
        last_size = info.size();
        QFile file(document);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!doc.is_object() || !doc.contains("daily_broadcast")) continue;
        const Json& manifest = doc["daily_broadcast"].value("active_manifest", Json::object());
        if (manifest.value("generated_at", std::string()).empty()) continue;
        const std::string text = manifest.dump();
        const auto [entry, added] = kept.try_emplace(std::hash<std::string>{}(text), int(kept.size()) + 1);
        if (added) {
            std::ofstream out(QDir(folder).filePath(QStringLiteral("manifest-%1.json").arg(entry->second)).toStdString());
            out << text;
        }
        if (entry->second != active) {
            active = entry->second;
            seen << "active\t" << active << '\t' << system_clock().now().instant_us() << '\n';
            seen.flush();
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args.size() <= 5 && args[0] == QLatin1String("prepare") &&
        (args[2] == QLatin1String("short") || args[2] == QLatin1String("long")))
    {
        const int minutes = args.size() >= 4 ? args[3].toInt() : 60;
        return prepare(args[1], args[2] == QLatin1String("long"), minutes, args.size() == 5 ? args[4].toInt() : minutes / 2);
    }
    if (args.size() == 3 && args[0] == QLatin1String("record")) return record(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("watch")) return watch(args[1]);
    std::fprintf(stderr, "usage: on_air_station prepare DIR short|long [MINUTES [MIDNIGHT_IN]] | record DIR DEVICE | watch DIR\n");
    return 2;
}
