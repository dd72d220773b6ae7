// The station side of tools/on_air, the listening test of the whole program:
//   on_air_station prepare DIR KIND [...]   tone files, a fresh data folder with its settings
//                                           document, and DIR/scenario.json for the analyser;
//                                           prints the computer's zone and when the run ends,
//                                           then each disruption: "AT_MS server|program DOWN_MS"
//     KIND: short | long [MINUTES [MIDNIGHT_IN]] | station [...] | rows | outages [COUNT] | restart [DOWN_S] | midnight
//           | badfiles | damaged | longadhan | away [AWAY_S] | day [AWAY_S]
//   on_air_station record DIR DEVICE        records DEVICE (the sink's monitor) until stopped
//   on_air_station watch DIR                keeps every rundown the settings document holds
// Every audio file of the station is a sine of its own frequency, so that the recording tells
// which file sounded when (on_air_analyse).

#include "on_air_common.h"
#include "station_city.h"

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>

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

// Recordings as a station has them: content of two to seven minutes in four formats, separators
// of 5, 8 and 11 s, an Adhan of three minutes and a clock programme of one.
std::vector<ToneRecipe> real_length_tones() {
    static const char* const FORMATS[] = {"mp3-cbr", "flac", "ogg", "m4a"};
    std::vector<ToneRecipe> tones;
    for (int i = 0; i < 12; ++i)
        tones.push_back({QStringLiteral("content"), QLatin1String(FORMATS[i % 4]), 120.0 + (i * 83) % 301});
    for (int i = 0; i < 3; ++i)
        tones.push_back({QStringLiteral("separator"), QLatin1String(FORMATS[(i + 1) % 4]), 5.0 + 3 * i});
    tones.push_back({QStringLiteral("before"), QStringLiteral("mp3-cbr"), 10.0});
    tones.push_back({QStringLiteral("adhan"), QStringLiteral("mp3-cbr"), 180.0});
    tones.push_back({QStringLiteral("after"), QStringLiteral("ogg"), 20.0});
    tones.push_back({QStringLiteral("clock"), QStringLiteral("ogg"), 60.0});
    tones.push_back({QStringLiteral("night"), QStringLiteral("mp3-cbr"), 60.0});
    return tones;
}

// ---- a folder of damaged files ---------------------------------------------------------------

// What becomes of the damaged mix's files, by their place among the content (index % 5) and the
// separators: most of them are spoiled one way or another, a few are left good.
enum class Damage { NONE, TRUNCATED, FLIPPED, LYING_HEADER, EMPTY };

Damage content_damage(int index) {
    static const Damage BY_PLACE[] = {Damage::NONE, Damage::TRUNCATED, Damage::FLIPPED, Damage::LYING_HEADER, Damage::EMPTY};
    return BY_PLACE[index % 5];
}

Damage separator_damage(int index) { return index == 1 ? Damage::TRUNCATED : index == 3 ? Damage::FLIPPED : Damage::NONE; }

// Twenty content files of 5-12 s in five formats, four in five of them to be damaged, and five
// separators of 3-5 s, two of them damaged; the event's clips are good. A header that lies is
// a WAV's or a FLAC's, whose lengths the file states.
std::vector<ToneRecipe> damaged_mix_tones() {
    static const char* const FORMATS[] = {"wav", "mp3-cbr", "ogg", "flac", "m4a"};
    std::vector<ToneRecipe> tones;
    for (int i = 0; i < 20; ++i) {
        QString format = QLatin1String(FORMATS[(i / 5 + i) % 5]);
        if (content_damage(i) == Damage::LYING_HEADER) format = (i / 5) % 2 ? QStringLiteral("flac") : QStringLiteral("wav");
        tones.push_back({QStringLiteral("content"), format, 5.0 + (i * 7) % 8});
    }
    for (int i = 0; i < 5; ++i)
        tones.push_back({QStringLiteral("separator"), QLatin1String(FORMATS[(i + 1) % 5]), 3.0 + i % 3});
    tones.push_back({QStringLiteral("before"), QStringLiteral("wav"), 6.0});
    tones.push_back({QStringLiteral("adhan"), QStringLiteral("mp3-cbr"), 12.0});
    tones.push_back({QStringLiteral("after"), QStringLiteral("wav"), 5.0});
    return tones;
}

// Short tracks in the formats a station meets, as the review used them (5-12 s); for a run of
// many short rows, 2-4 s with separators of 1-2 s. A run that breaks into the Adhan has a longer
// one, so that the break falls well inside it.
std::vector<ToneRecipe> day_tones();

std::vector<ToneRecipe> station_tones(const QString& kind, bool long_run) {
    if (kind == QLatin1String("station")) return real_length_tones();
    if (kind == QLatin1String("damaged")) return damaged_mix_tones();
    if (kind == QLatin1String("day")) return day_tones();
    static const char* const FORMATS[] = {"wav", "mp3-cbr", "ogg", "flac"};
    const bool rows = kind == QLatin1String("rows");
    std::vector<ToneRecipe> tones;
    const int content = rows ? 30 : long_run ? 24 : 8;
    for (int i = 0; i < content; ++i)
        tones.push_back({QStringLiteral("content"), QLatin1String(FORMATS[i % 4]), rows ? 2.0 + (i * 7) % 3 : 5.0 + (i * 7) % 8});
    for (int i = 0; i < (long_run ? 4 : rows ? 3 : 2); ++i)
        tones.push_back({QStringLiteral("separator"), QLatin1String(FORMATS[(i + 1) % 4]), rows ? 1.0 + 0.5 * i : 3.0 + i % 3});
    tones.push_back({QStringLiteral("before"), QStringLiteral("wav"), 6.0});
    if (kind == QLatin1String("longadhan")) {
        // Dhuhr's Adhan of ten minutes, Asr's of 12 s; Asr comes three minutes after Dhuhr.
        tones.push_back({QStringLiteral("adhan"), QStringLiteral("mp3-cbr"), 600.0});
        tones.push_back({QStringLiteral("after"), QStringLiteral("wav"), 5.0});
        tones.push_back({QStringLiteral("asr-adhan"), QStringLiteral("mp3-cbr"), 12.0});
        return tones;
    }
    if (kind == QLatin1String("badfiles")) {
        tones.push_back({QStringLiteral("adhan"), QStringLiteral("wav"), 12.0});
        tones.push_back({QStringLiteral("after"), QStringLiteral("wav"), 5.0});
        return tones;
    }
    const double adhan = kind == QLatin1String("outages") ? 40.0 : kind == QLatin1String("restart") ? 30.0 : long_run ? 15.0 : 12.0;
    tones.push_back({QStringLiteral("adhan"), QStringLiteral("mp3-cbr"), adhan});
    tones.push_back({QStringLiteral("after"), QStringLiteral("wav"), 5.0});
    if (long_run) {
        tones.push_back({QStringLiteral("clock"), QStringLiteral("ogg"), 8.0});
        tones.push_back({QStringLiteral("night"), QStringLiteral("mp3-cbr"), 8.0});
    }
    return tones;
}

// A long-Adhan run's Asr follows its Dhuhr by this many minutes.
constexpr int LONG_ADHAN_ASR_AFTER_MIN = 3;

// Asr takes its own Adhan and Dhuhr's lead-in and closing clips.
void give_asr_its_clips(const Scenario& scenario, AudioConfig& audio) {
    for (const Tone& tone : scenario.tones)
        if (tone.role == QLatin1String("asr-adhan")) audio.assignments[QStringLiteral("asr")] = tone.path;
    audio.adhan_before[QStringLiteral("asr")] = audio.adhan_before[QStringLiteral("dhuhr")];
    audio.adhan_after[QStringLiteral("asr")] = audio.adhan_after[QStringLiteral("dhuhr")];
}

// A long run's tones, and the content of an occasion that holds the day after midnight.
std::vector<ToneRecipe> day_tones() {
    std::vector<ToneRecipe> tones = station_tones(QStringLiteral("long"), true);
    static const char* const FORMATS[] = {"ogg", "flac", "mp3-cbr", "wav"};
    for (int i = 0; i < 4; ++i) tones.push_back({QStringLiteral("occasion"), QLatin1String(FORMATS[i]), 6.0 + 2 * i});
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

// What a run is asked to be, from the command line.
struct RunShape {
    QString kind = QStringLiteral("short");
    int minutes = 60;      // long: how long it runs
    int midnight_in = 30;  // long, midnight: when the computer's midnight falls, in minutes
    int outages = 20;      // outages: how many times the sound server restarts
    int down_s = 7;        // restart: how long the program stays dead
    int away_s = 60;       // away, day: how long the content folder is gone
    bool long_run() const {
        return kind == QLatin1String("long") || kind == QLatin1String("midnight") || kind == QLatin1String("station") ||
               kind == QLatin1String("day");
    }
};

// The sound server's restarts of an outage run: every 24 s from the run's 40th second while
// the playlist plays, then one inside each clip and two inside the Adhan; of a midnight run: one before midnight and
// one inside the night remembrance.
std::vector<Disruption> outages_of(const RunShape& shape, const DateTime& start, const DateTime& dhuhr, const DateTime& midnight) {
    std::vector<Disruption> planned;
    auto restart_at = [&](const DateTime& at) { planned.push_back({at.instant_us(), QStringLiteral("server"), 0}); };
    if (shape.kind == QLatin1String("midnight")) {
        restart_at(midnight.add_seconds(-20));
        restart_at(midnight.add_seconds(3));
    } else if (shape.kind == QLatin1String("outages")) {
        // The before-clip (6 s) ends at the safety gap, 10 s before the Adhan (40 s); the
        // after-clip (5 s) follows the Adhan.
        for (int i = 0; i + 4 < shape.outages; ++i) restart_at(start.add_seconds(40 + 24 * i));
        restart_at(dhuhr.add_seconds(-14));
        restart_at(dhuhr.add_seconds(8));
        restart_at(dhuhr.add_seconds(26));
        restart_at(dhuhr.add_seconds(42));
    } else if (shape.kind == QLatin1String("restart")) {
        planned.push_back({dhuhr.add_seconds(10).instant_us(), QStringLiteral("program"), shape.down_s * 1000});
    } else if (shape.kind == QLatin1String("away")) {
        // The content folder gone from the 30th second, then a restart of the server in the
        // playlist with the folder back, and one inside the Adhan.
        planned.push_back({start.add_seconds(30).instant_us(), QStringLiteral("folder"), shape.away_s * 1000});
        restart_at(start.add_seconds(30 + shape.away_s + 20));
        restart_at(dhuhr.add_seconds(8));
    }
    return planned;
}

// The times of a run's city day as an operator pastes them: its calculated ones, but those of
// `pasted` on the run's minutes (an "away" run's Dhuhr 40 minutes early). The rundown and the
// Adhan are to follow them.
ManualPrayerSchedule pasted_times(const Location& city, const std::map<QString, DateTime>& pasted) {
    const QTimeZone zone(city.timezone.toUtf8());
    const QDate day = pasted.begin()->second.to_zone(zone).date();
    const CalculationConfig config;
    const ZizareVurud calculated = PrayerCalculator(city, config).calculate(day);
    ManualPrayerSchedule schedule;
    schedule.enabled = true;
    schedule.day = day.toString(Qt::ISODate);
    for (const QString& key : PRAYER_KEYS) {
        const auto own = pasted.find(key);
        const DateTime at = own != pasted.end() ? own->second : calculated.times.at(key);
        schedule.times.emplace_back(key, at.to_zone(zone).time().toString(QStringLiteral("HH:mm")));
    }
    return schedule;
}

bool make_tones(const QDir& root, const RunShape& shape, Scenario& scenario, std::map<QString, QString>& first_of_role) {
    int index = 0;
    for (const ToneRecipe& recipe : station_tones(shape.kind, shape.long_run())) {
        const QString folder = root.filePath(QStringLiteral("audio/") + folder_of(recipe.role));
        QDir().mkpath(folder);
        Tone tone;
        tone.role = recipe.role;
        tone.frequency = FIRST_FREQUENCY + FREQUENCY_STEP * index;
        tone.path = QDir(folder).filePath(QStringLiteral("%1-%2-%3hz%4").arg(recipe.role).arg(index, 2, 10, QLatin1Char('0'))
                                              .arg(int(tone.frequency)).arg(QLatin1String(suffix_of(recipe.format))));
        tone.duration_ms = std::int64_t(std::llround(recipe.seconds * 1000));
        if (!encode(recipe, tone.frequency, tone.path)) return false;
        first_of_role.emplace(recipe.role, tone.path);
        scenario.tones.push_back(tone);
        ++index;
    }
    return true;
}

// ---- a run of bad files -----------------------------------------------------------------------

// Says that the RIFF and data chunks of the WAV at `path` hold nearly 4 GB.
bool claim_four_gigabytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (!bytes.startsWith("RIFF") || data < 0) return false;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = bytes[data + 4 + i] = char(0xf0 | i);
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

// The files operators meet among their recordings, in place of some of the run's own: a WAV whose
// header claims 4 GB, an MP3 cut to a third of its bytes, a FIFO under an Ogg name, a FLAC with
// its middle overwritten, and as the Adhan a WAV whose header claims 4 GB (which becomes a FIFO
// half a minute before its prayer).
bool spoil_for_bad_files(Scenario& scenario) {
    int content = 0;
    for (const Tone& tone : scenario.tones) {
        const QByteArray name = QFile::encodeName(tone.path);
        if (tone.role == QLatin1String("adhan") && !claim_four_gigabytes(tone.path)) return false;
        if (tone.role != QLatin1String("content")) continue;
        QFile file(tone.path);
        switch (content++) {
        case 0:
            if (!claim_four_gigabytes(tone.path)) return false;
            break;
        case 1:
            if (!file.resize(file.size() / 3)) return false;
            break;
        case 2:
            if (!file.remove() || ::mkfifo(name.constData(), 0600) != 0) return false;
            break;
        case 3: {
            if (!file.open(QIODevice::ReadWrite)) return false;
            file.seek(file.size() / 3);
            file.write(QByteArray(int(file.size() / 3), char(0x5a)));
            break;
        }
        default: break;
        }
    }
    return true;
}

// Says that the FLAC at `path` holds 2^36 - 1 samples (its STREAMINFO's total, 36 bits from the
// low nibble of byte 21).
bool claim_endless_flac(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.read(26);
    if (bytes.size() < 26 || !bytes.startsWith("fLaC")) return false;
    bytes[21] = char(bytes[21] | 0x0f);
    for (int i = 22; i < 26; ++i) bytes[i] = char(0xff);
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

// Every 37th byte past the first 64 inverted, as a bad download or a failing disk leaves a file:
// frames, pages and boxes that no longer read, a container whose sizes lie.
bool flip_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    for (qsizetype i = 64; i < bytes.size(); i += 37) bytes[i] = char(~bytes[i]);
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

bool spoil(const Tone& tone, Damage damage) {
    QFile file(tone.path);
    switch (damage) {
    case Damage::NONE: return true;
    case Damage::TRUNCATED: return file.resize(file.size() / 3);
    case Damage::FLIPPED: return flip_bytes(tone.path);
    case Damage::LYING_HEADER:
        return tone.path.endsWith(QLatin1String(".flac")) ? claim_endless_flac(tone.path) : claim_four_gigabytes(tone.path);
    case Damage::EMPTY: return file.resize(0);
    }
    return false;
}

bool spoil_damaged_mix(const Scenario& scenario) {
    int content = 0, separator = 0;
    for (const Tone& tone : scenario.tones) {
        if (tone.role == QLatin1String("content") && !spoil(tone, content_damage(content++))) return false;
        if (tone.role == QLatin1String("separator") && !spoil(tone, separator_damage(separator++))) return false;
    }
    return true;
}

// The built-in Dhuhr Adhan, which stands in for an Adhan file that will not play: the analyser
// knows it by the first note of its opening chime.
Tone builtin_adhan_tone() {
    Tone tone;
    tone.role = QStringLiteral("builtin-adhan");
    tone.path = builtin_adhan_file(QStringLiteral("dhuhr"));
    tone.frequency = 587.33;
    tone.duration_ms = audio_duration_ms(tone.path);
    return tone;
}

// A clock programme of `file` on the computer's minute `local_clock`.
void add_clock_clip(const DateTime& local_clock, const QString& file, AppSettings& settings, Scenario& scenario) {
    ScheduledClip clip;
    clip.id = QStringLiteral("on-air-clock");
    clip.time = local_clock.time().toString(QStringLiteral("HH:mm"));
    clip.name = QStringLiteral("On air clock clip");
    clip.file = file;
    settings.scheduled_clips.push_back(clip);
    scenario.clock = local_clock.iso();
}

// ---- a day -------------------------------------------------------------------------------------

// A broadcast day pressed into a quarter of an hour on the real clock: Dhuhr pasted four minutes
// in, a clock programme, the night remembrance at the computer's midnight, an occasion that holds
// the new day from midnight, and Asr pasted four minutes after it (both calculated an hour and
// more away), each prayer with its before- and after-clips.
DateTime asr_of_day(const DateTime& midnight) { return midnight.add_minutes(4); }

void plan_day(const QDir& root, const DateTime& midnight, const QTimeZone& computer_zone,
              std::map<QString, QString>& first_of_role, AppSettings& settings, Scenario& scenario) {
    const DateTime dhuhr = *DateTime::parse_iso(scenario.dhuhr);
    settings.manual_prayer_schedule =
        pasted_times(settings.location, {{QStringLiteral("dhuhr"), dhuhr}, {QStringLiteral("asr"), asr_of_day(midnight)}});
    AudioConfig& audio = settings.audio;
    const QString asr = QStringLiteral("asr"), dhuhr_key = QStringLiteral("dhuhr");
    audio.assignments[asr] = audio.assignments[dhuhr_key];
    audio.adhan_before[asr] = audio.adhan_before[dhuhr_key];
    audio.adhan_after[asr] = audio.adhan_after[dhuhr_key];
    add_clock_clip(midnight.add_minutes(-3).to_zone(computer_zone), first_of_role[QStringLiteral("clock")], settings, scenario);
    OccasionProgram occasion;
    occasion.id = QStringLiteral("on-air-occasion");
    occasion.name = QStringLiteral("On air occasion");
    occasion.start_date = occasion.end_date = midnight.to_zone(computer_zone).date().toString(Qt::ISODate);
    occasion.folders = {root.filePath(QStringLiteral("audio/occasion"))};
    occasion.separator_sources = settings.daily_broadcast.separator_sources;
    settings.daily_broadcast.occasions.push_back(occasion);
}

// The content folder away for minutes from the 40th second; the sound server restarted in the
// fade lead before Dhuhr's before-clip, inside its Adhan, inside the clock programme, in the
// playlist half a minute before midnight and inside Asr's after-clip.
std::vector<Disruption> day_disruptions(const RunShape& shape, const DateTime& start, const DateTime& dhuhr,
                                        const DateTime& midnight, const Scenario& scenario) {
    std::vector<Disruption> planned{{start.add_seconds(40).instant_us(), QStringLiteral("folder"), shape.away_s * 1000}};
    const DateTime clock = *DateTime::parse_iso(scenario.clock);
    for (const DateTime& at : {dhuhr.add_seconds(-17), dhuhr.add_seconds(8), clock.add_seconds(3), midnight.add_seconds(-30),
                               asr_of_day(midnight).add_seconds(17)})
        planned.push_back({at.instant_us(), QStringLiteral("server"), 0});
    return planned;
}

int prepare(const QString& dir, const RunShape& shape) {
    QDir root(dir);
    const QString appdata = root.filePath(QStringLiteral("appdata"));
    const QString data = QDir(appdata).filePath(QStringLiteral("DAZARO/ZizareVurud"));
    if (!QDir().mkpath(data)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(data));
        return 2;
    }
    const bool long_run = shape.long_run();
    const bool day_run = shape.kind == QLatin1String("day");
    Scenario scenario;
    scenario.kind = shape.kind;
    scenario.long_run = long_run;
    std::map<QString, QString> first_of_role;
    if (!make_tones(root, shape, scenario, first_of_role)) return 2;
    if (shape.kind == QLatin1String("badfiles") && !spoil_for_bad_files(scenario)) {
        std::fprintf(stderr, "cannot spoil the bad files' run\n");
        return 2;
    }
    if (shape.kind == QLatin1String("badfiles")) scenario.tones.push_back(builtin_adhan_tone());
    if (shape.kind == QLatin1String("damaged") && !spoil_damaged_mix(scenario)) {
        std::fprintf(stderr, "cannot spoil the damaged mix\n");
        return 2;
    }

    // The computer's clock: a zone whose midnight falls inside a long run, and half a day away
    // from a short one, whose run holds at any hour of the day.
    // The before-clip plays some 20 s ahead of the prayer: a minute of playlist comes first (an
    // outage run has its restarts first). A long run keeps its prayer and its clock clip clear
    // of midnight and of each other; a midnight run has its prayer hours away.
    const DateTime start = system_clock().now().to_zone(QTimeZone::utc());
    const DateTime midnight = next_whole_minute(start.add_seconds(60 * shape.midnight_in));
    scenario.computer_zone = zone_with_midnight_at(long_run ? midnight : next_whole_minute(start.add_seconds(12 * 3600)));
    const QTimeZone computer_zone(scenario.computer_zone.toUtf8());
    auto clear_of = [](const DateTime& a, const DateTime& b, int minutes_apart) {
        return std::llabs(a.us_since(b)) >= minutes_apart * US_PER_MINUTE;
    };
    int dhuhr_in = long_run ? 300 : 80;
    if (shape.kind == QLatin1String("station")) dhuhr_in = 360;
    if (shape.kind == QLatin1String("rows")) dhuhr_in = 240;
    if (shape.kind == QLatin1String("damaged")) dhuhr_in = 300;
    if (shape.kind == QLatin1String("outages")) dhuhr_in = 40 + 24 * std::max(0, shape.outages - 4) + 60;
    if (shape.kind == QLatin1String("midnight")) dhuhr_in = 3 * 3600;
    if (shape.kind == QLatin1String("away")) dhuhr_in = 30 + shape.away_s + 20 + 90;
    if (day_run) dhuhr_in = 240;
    DateTime dhuhr = next_whole_minute(start.add_seconds(dhuhr_in));
    if (long_run && !clear_of(dhuhr, midnight, 4)) dhuhr = midnight.add_minutes(5);
    AppSettings settings;
    settings.language = QStringLiteral("en");
    const bool pasted = shape.kind == QLatin1String("away") || day_run;
    settings.location = city_with_dhuhr_at(pasted ? dhuhr.add_minutes(40) : dhuhr);
    settings.custom_cities = {settings.location};
    if (shape.kind == QLatin1String("away")) settings.manual_prayer_schedule = pasted_times(settings.location, {{QStringLiteral("dhuhr"), dhuhr}});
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
    }
    if (shape.kind == QLatin1String("long") || shape.kind == QLatin1String("station")) {
        // A clock clip apart from the prayer and from midnight; a station's after its Adhan.
        DateTime clock = next_whole_minute(shape.kind == QLatin1String("station") ? dhuhr.add_seconds(420) : start.add_seconds(180));
        while (!clear_of(clock, dhuhr, 3) || !clear_of(clock, midnight, 3)) clock = clock.add_minutes(1);
        add_clock_clip(clock.to_zone(computer_zone), first_of_role[QStringLiteral("clock")], settings, scenario);
    }
    if (shape.kind == QLatin1String("longadhan")) {
        const DateTime asr = dhuhr.add_minutes(LONG_ADHAN_ASR_AFTER_MIN);
        settings.manual_prayer_schedule = pasted_times(settings.location, {{QStringLiteral("dhuhr"), dhuhr}, {QStringLiteral("asr"), asr}});
        give_asr_its_clips(scenario, audio);
    }
    if (day_run) plan_day(root, midnight, computer_zone, first_of_role, settings, scenario);
    scenario.disruptions = day_run ? day_disruptions(shape, start, dhuhr, midnight, scenario)
                                   : outages_of(shape, start, dhuhr, midnight);
    // Half a minute before its prayer, after the day was planned, the Adhan becomes a FIFO.
    if (shape.kind == QLatin1String("badfiles"))
        scenario.disruptions.push_back({dhuhr.add_seconds(-30).instant_us(), QStringLiteral("fifo:") + first_of_role[QStringLiteral("adhan")], 0});
    // A run with a prayer ends a minute after its window (its Adhan and after-clip); a long one after its minutes, and not
    // before three minutes have passed since the last of its events; a midnight run six minutes
    // after midnight.
    DateTime until = dhuhr;
    for (const Tone& tone : scenario.tones)
        if (tone.role == QLatin1String("adhan")) until = dhuhr.add_seconds(63 + int(tone.duration_ms / 1000));
    if (shape.kind == QLatin1String("long") || shape.kind == QLatin1String("station")) {
        const DateTime last = std::max({midnight, dhuhr, DateTime::parse_iso(scenario.clock).value_or(dhuhr)});
        // A station's new day takes the air at its first separator, which recordings of minutes
        // put up to seven minutes past midnight.
        until = std::max(start.add_seconds(shape.minutes * 60), last.add_minutes(shape.kind == QLatin1String("station") ? 9 : 3));
    }
    if (shape.kind == QLatin1String("midnight")) until = midnight.add_minutes(6);
    if (shape.kind == QLatin1String("longadhan")) until = dhuhr.add_minutes(LONG_ADHAN_ASR_AFTER_MIN).add_seconds(75);
    if (day_run) until = asr_of_day(midnight).add_seconds(63 + 15);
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
    for (const Disruption& disruption : scenario.disruptions)
        std::printf("%lld %s %lld\n", static_cast<long long>(disruption.at_us / 1000), qPrintable(disruption.what),
                    static_cast<long long>(disruption.down_ms));
    return 0;
}

// ---- record ---------------------------------------------------------------------------------

// Raw samples, and beside them when each block of them sounded: the end of a block read was
// captured its latency before the read returned. While the sound server is away (the harness
// restarts it) the recording goes on as silence, which is what a listener hears then: the new
// stream's first second is held back until its latency is known, and the silence before it is
// as long as the time between the old stream's last sample and the new one's first.
class Recorder {
public:
    Recorder(const QString& dir, const QString& device)
        : device_(device),
          samples_(QDir(dir).filePath(QStringLiteral("monitor.raw")).toStdString(), std::ios::binary),
          times_(QDir(dir).filePath(QStringLiteral("monitor.times")).toStdString()) {}

    int run() {
        int error = 0;
        stream_ = open_recording(device_, &error);
        if (!stream_) {
            std::fprintf(stderr, "cannot record %s: %s\n", qPrintable(device_), pa_strerror(error));
            return 2;
        }
        std::vector<char> block(RECORD_RATE / 50 * 2);
        while (!stopping) {
            if (pa_simple_read(stream_, block.data(), block.size(), &error) < 0) {
                if (!reconnect()) break;
                continue;
            }
            const std::int64_t now_us = system_clock().now().instant_us();
            const std::int64_t captured_us = now_us - std::int64_t(pa_simple_get_latency(stream_, &error));
            if (held_back_) {
                held_.insert(held_.end(), block.begin(), block.end());
                if (std::int64_t(held_.size() / 2) < RECORD_RATE) continue;
                resume_after_gap(captured_us);
            } else {
                write(block);
            }
            if (frames_ - last_noted_ >= RECORD_RATE / 4) {
                times_ << frames_ << ' ' << captured_us << '\n';
                zero_us_ = captured_us - frames_ * 1000000 / RECORD_RATE;
                last_noted_ = frames_;
            }
        }
        samples_.flush();
        times_.flush();
        if (stream_) pa_simple_free(stream_);
        return 0;
    }

private:
    static pa_simple* open_recording(const QString& device, int* error) {
        pa_sample_spec sample_format{PA_SAMPLE_S16LE, RECORD_RATE, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = RECORD_RATE / 50 * 2;  // 20 ms
        return pa_simple_new(nullptr, "on_air_station", PA_STREAM_RECORD, device.toUtf8().constData(), "monitor",
                             &sample_format, nullptr, &attributes, error);
    }

    void write(const std::vector<char>& bytes) {
        samples_.write(bytes.data(), std::streamsize(bytes.size()));
        frames_ += std::int64_t(bytes.size() / 2);
    }

    bool reconnect() {
        pa_simple_free(stream_);
        stream_ = nullptr;
        int error = 0;
        while (!stopping && !(stream_ = open_recording(device_, &error))) QThread::msleep(50);
        held_back_ = stream_ != nullptr;
        held_.clear();
        return stream_ != nullptr;
    }

    // The held samples end at `captured_us`; silence fills the time since the last stream's end.
    void resume_after_gap(std::int64_t captured_us) {
        const std::int64_t held_frames = std::int64_t(held_.size() / 2);
        const std::int64_t first_us = captured_us - held_frames * 1000000 / RECORD_RATE;
        const std::int64_t gap = std::max<std::int64_t>(0, (first_us - zero_us_) * RECORD_RATE / 1000000 - frames_);
        write(std::vector<char>(std::size_t(gap) * 2, 0));
        write(held_);
        held_.clear();
        held_back_ = false;
    }

    QString device_;
    std::ofstream samples_;
    std::ofstream times_;
    pa_simple* stream_ = nullptr;
    std::int64_t frames_ = 0;
    std::int64_t last_noted_ = -RECORD_RATE;
    std::int64_t zero_us_ = 0;  // when sample 0 was captured, by the last note
    bool held_back_ = false;
    std::vector<char> held_;
};

int record(const QString& dir, const QString& device) {
    stop_on_signal();
    return Recorder(dir, device).run();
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

// prepare DIR short | long [MINUTES [MIDNIGHT_IN]] | station [MINUTES [MIDNIGHT_IN]] | rows | outages [COUNT] | restart [DOWN_S] | midnight
//         | badfiles | damaged | longadhan | away [AWAY_S] | day [AWAY_S]
std::optional<RunShape> shape_of(const QStringList& args) {
    static const QStringList KINDS{"short", "long", "station", "rows", "outages", "restart", "midnight", "badfiles", "damaged", "longadhan", "away", "day"};
    if (args.size() < 3 || args.size() > 5 || !KINDS.contains(args[2])) return std::nullopt;
    RunShape shape;
    shape.kind = args[2];
    const int first = args.size() >= 4 ? args[3].toInt() : -1;
    if (shape.kind == QLatin1String("station")) {
        shape.minutes = 27;
        shape.midnight_in = 18;
    }
    if ((shape.kind == QLatin1String("long") || shape.kind == QLatin1String("station")) && first > 0) {
        shape.minutes = first;
        shape.midnight_in = args.size() == 5 ? args[4].toInt() : first / 2;
    }
    if (shape.kind == QLatin1String("outages") && first > 0) shape.outages = first;
    if (shape.kind == QLatin1String("restart") && first > 0) shape.down_s = first;
    if (shape.kind == QLatin1String("away") && first > 0) shape.away_s = first;
    if (shape.kind == QLatin1String("day")) {
        shape.midnight_in = 10;
        shape.away_s = first > 0 ? first : 120;
    }
    if (shape.kind == QLatin1String("midnight")) shape.midnight_in = 3;
    return shape;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == QLatin1String("prepare")) {
        if (const auto shape = shape_of(args)) return prepare(args[1], *shape);
    }
    if (args.size() == 3 && args[0] == QLatin1String("record")) return record(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("watch")) return watch(args[1]);
    std::fprintf(stderr, "usage: on_air_station prepare DIR short | long [MINUTES [MIDNIGHT_IN]] | station [MINUTES [MIDNIGHT_IN]] | rows | outages [COUNT] | "
                         "restart [DOWN_S] | midnight | badfiles | damaged | longadhan | away [AWAY_S] | day [AWAY_S]\n"
                         "       on_air_station record DIR DEVICE | watch DIR\n");
    return 2;
}
