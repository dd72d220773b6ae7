// The listening half of tools/on_air: decodes the recorded monitor into "which tone sounded
// when", sets it beside the rundowns that were on the air and the journal, and reports what a
// listener heard against what was planned:
//   on_air_analyse DIR [--check short|long|station|rows|outages|restart|midnight|badfiles|damaged|away|day] [--timeline]
// With --check it exits 1 when the air fails the run's targets: the events' checks, breaks of the
// air (sound back more than 1 s after the server answers again, a player's output-restored line
// more than 2 s after that), silences no rundown planned, more than 2 s of silence in the 3
// minutes before a protected window, a row heard for a moment and then again from its start,
// sound under its share of wall time (99 %; 99.5 % outside the outages of a day run, 98 % of an
// outage run; 5 s and 92 % in the few minutes of short rows of the short run), for long,
// station, rows, outage, midnight and day runs the share of planned sound heard and skipped rows
// (rows that the journal says were covered aside), for a day run rows cut or joined part-way,
// and an occasion's content heard off its day.

#include "on_air_common.h"

#include "raravu_rarive/core/date_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>

using namespace raravu_rarive;
using namespace on_air;

namespace {

constexpr int HOP = RECORD_RATE / 100;  // frames of 10 ms
constexpr int WINDOW = 3 * HOP;         // each analysed over 30 ms around it
constexpr std::int64_t FRAME_US = 10000;
// Digital silence on a null sink: everything the program plays, fades included, lies above it
// but for the last milliseconds of a fade.
constexpr double SILENT_RMS = 0.000316;  // -70 dBFS
constexpr int SILENT = -1;
constexpr int OTHER = -2;  // sound, but no one tone of the station
// A before-clip starts this long after its window opens, the fade lead of the window's layout
// (less where the clip now reads longer than when the window was made).
constexpr std::int64_t FADE_LEAD_US = 2000000;

QString clock_text(std::int64_t us, const QTimeZone& zone) {
    return DateTime::from_instant_us(us, zone).time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

double seconds(std::int64_t us) { return double(us) / 1e6; }

// ---- the recording ----------------------------------------------------------------------

struct Recording {
    std::vector<int> labels;  // per frame: a tone's index, SILENT or OTHER
    std::int64_t start_us = 0;  // instant of frame 0
    std::int64_t at(std::size_t frame) const { return start_us + std::int64_t(frame) * FRAME_US; }
    std::int64_t end_us() const { return at(labels.size()); }
    std::optional<std::size_t> frame_of(std::int64_t us) const {
        if (us < start_us) return std::nullopt;
        const auto frame = std::size_t((us - start_us) / FRAME_US);
        return frame < labels.size() ? std::optional(frame) : std::nullopt;
    }
};

// When each sample sounded, from the recorder's notes: a note's own delay varies a little and
// the first second's notes are unreliable (the stream's latency is not known yet), so each
// sample takes the median of the notes around it, those of its own stream: where the sound
// server went away, the recorder wrote the time it was away as silence and took a new stream,
// whose notes jump.
struct SampleClock {
    std::vector<std::pair<std::int64_t, std::int64_t>> notes;  // (sample, instant of sample 0 by it)

    static SampleClock read(const QString& path) {
        std::ifstream in(path.toStdString());
        std::vector<std::pair<std::int64_t, std::int64_t>> raw;
        std::int64_t sample = 0, instant = 0;
        while (in >> sample >> instant) {
            if (sample >= RECORD_RATE) raw.emplace_back(sample, instant - sample * 1000000 / RECORD_RATE);
        }
        SampleClock clock;
        constexpr std::size_t AROUND = 20;
        constexpr std::int64_t JUMP_US = 100000;
        std::vector<std::size_t> stream_of(raw.size(), 0);
        for (std::size_t i = 1; i < raw.size(); ++i)
            stream_of[i] = stream_of[i - 1] + (std::llabs(raw[i].second - raw[i - 1].second) > JUMP_US ? 1 : 0);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            std::vector<std::int64_t> near;
            for (std::size_t j = i >= AROUND ? i - AROUND : 0; j < std::min(raw.size(), i + AROUND + 1); ++j)
                if (stream_of[j] == stream_of[i]) near.push_back(raw[j].second);
            std::nth_element(near.begin(), near.begin() + std::ptrdiff_t(near.size() / 2), near.end());
            clock.notes.emplace_back(raw[i].first, near[near.size() / 2]);
        }
        return clock;
    }
    std::int64_t instant_of(std::int64_t sample) const {
        if (notes.empty()) return 0;
        auto after = std::lower_bound(notes.begin(), notes.end(), std::pair{sample, std::int64_t(0)},
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
        std::int64_t zero;
        if (after == notes.begin()) {
            zero = notes.front().second;
        } else if (after == notes.end()) {
            zero = notes.back().second;
        } else {
            const auto before = std::prev(after);
            const double share = double(sample - before->first) / double(after->first - before->first);
            zero = before->second + std::int64_t(std::llround(share * double(after->second - before->second)));
        }
        return zero + sample * 1000000 / RECORD_RATE;
    }
};

int label_of(const std::vector<double>& window, const std::vector<Tone>& tones, const std::vector<double>& hann) {
    double power = 0;
    for (double sample : window) power += sample * sample;
    power /= double(window.size());
    if (std::sqrt(power) < SILENT_RMS) return SILENT;
    int best = OTHER;
    double best_share = 0;
    double norm = 0;
    for (double weight : hann) norm += weight * weight;
    for (std::size_t t = 0; t < tones.size(); ++t) {
        const double w = 2 * M_PI * tones[t].frequency / RECORD_RATE;
        double re = 0, im = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            re += hann[i] * window[i] * std::cos(w * double(i));
            im -= hann[i] * window[i] * std::sin(w * double(i));
        }
        // A pure tone gives a share of about 1: its mean square is amplitude squared over two.
        const double share = 2 * (re * re + im * im) / (norm * double(window.size())) / power;
        if (share > best_share) {
            best_share = share;
            best = int(t);
        }
    }
    return best_share > 0.5 ? best : OTHER;
}

// The labels on a grid of the real clock, from the analysed frames of the recording.
Recording decode(const QString& dir, const std::vector<Tone>& tones) {
    Recording recording;
    const SampleClock clock = SampleClock::read(QDir(dir).filePath(QStringLiteral("monitor.times")));
    QFile file(QDir(dir).filePath(QStringLiteral("monitor.raw")));
    if (!file.open(QIODevice::ReadOnly)) return recording;
    const QByteArray raw = file.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    const std::size_t count = std::size_t(raw.size()) / 2;
    std::vector<double> hann(WINDOW);
    for (int i = 0; i < WINDOW; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (WINDOW - 1));
    std::vector<double> window(WINDOW);
    std::vector<int> labels;
    for (std::size_t frame = 0; (frame + 1) * HOP <= count; ++frame) {
        const std::int64_t first = std::int64_t(frame * HOP) - HOP;
        for (int i = 0; i < WINDOW; ++i) {
            const std::int64_t at = std::clamp<std::int64_t>(first + i, 0, std::int64_t(count) - 1);
            window[i] = samples[at] / 32768.0;
        }
        labels.push_back(label_of(window, tones, hann));
    }
    if (labels.empty() || clock.notes.empty()) return recording;
    // Each tick of the grid takes the frame that sounded then.
    recording.start_us = clock.instant_of(0);
    const std::int64_t end = clock.instant_of(std::int64_t(labels.size()) * HOP);
    std::size_t frame = 0;
    for (std::int64_t at = recording.start_us; at < end; at += FRAME_US) {
        while (frame + 1 < labels.size() && clock.instant_of(std::int64_t(frame + 1) * HOP) <= at) ++frame;
        recording.labels.push_back(labels[frame]);
    }
    return recording;
}

struct Segment {
    int label;
    std::int64_t start_us;
    std::int64_t end_us;
    std::int64_t length() const { return end_us - start_us; }
};

std::vector<Segment> segments_of(const Recording& recording) {
    std::vector<Segment> segments;
    for (std::size_t frame = 0; frame < recording.labels.size(); ++frame) {
        const int label = recording.labels[frame];
        if (segments.empty() || segments.back().label != label)
            segments.push_back({label, recording.at(frame), recording.at(frame)});
        segments.back().end_us = recording.at(frame + 1);
    }
    // A frame or two of a neighbouring label inside a run (the analysis window straddling a
    // seam) belongs to the run.
    std::vector<Segment> merged;
    for (const Segment& segment : segments) {
        if (!merged.empty() && merged.back().label == segment.label) {
            merged.back().end_us = segment.end_us;
            continue;
        }
        if (merged.size() >= 2 && merged.back().length() <= 2 * FRAME_US && merged.back().label != SILENT &&
            merged[merged.size() - 2].label == segment.label) {
            merged.pop_back();
            merged.back().end_us = segment.end_us;
            continue;
        }
        merged.push_back(segment);
    }
    return merged;
}

// ---- the plan ------------------------------------------------------------------------------

struct Slot {
    std::int64_t start_us;
    std::int64_t end_us;
    int tone;       // -1: a file that is not one of the station's
    QString what;   // "row N", "before", "adhan", "after", "clip <id>"
    QString event;  // the event's id for clips
};

struct EventWindow {
    QString id;
    QString kind;
    std::int64_t start_us, event_us, end_us;
    std::int64_t main_end_us;  // where the after-clip begins
    std::int64_t before_us;    // where the before-clip begins
    std::int64_t gap_us;       // where the before-clip ends: the safety gap up to the event
    int main_tone, before_tone, after_tone;
};

struct Plan {
    std::vector<Slot> sounds;      // sound the rundowns planned, in time order
    std::vector<EventWindow> windows;   // protected windows
    std::vector<std::pair<std::int64_t, std::int64_t>> active;  // when each rundown was on the air
    std::int64_t on_air_from = 0;
};

std::int64_t instant_of(const Json& value) {
    if (!value.is_string()) return 0;
    const auto parsed = DateTime::parse_iso(QString::fromStdString(value.get<std::string>()));
    return parsed ? parsed->instant_us() : 0;
}

QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

struct JournalLine {
    std::int64_t at;
    std::string event;
    Json fields;
};

std::vector<JournalLine> read_journal(const QString& dir) {
    std::vector<JournalLine> lines;
    const QDir logs(QDir(dir).filePath(QStringLiteral("appdata/DAZARO/ZizareVurud/logs")));
    for (const QString& name : logs.entryList({QStringLiteral("broadcast-*.jsonl")}, QDir::Files, QDir::Name)) {
        std::ifstream in(logs.filePath(name).toStdString());
        std::string text;
        while (std::getline(in, text)) {
            const Json line = Json::parse(text, nullptr, false);
            if (!line.is_object()) continue;
            lines.push_back({instant_of(line.value("at", Json())), line.value("event", std::string()), line});
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return lines;
}

// A disruption as it happened (the harness's notes): the sound server or the program away from
// `down_us` to `up_us`; the air counts as broken until the first sound after that.
struct Break {
    QString what;  // "server" or "program"
    std::int64_t down_us = 0, up_us = 0, back_us = 0;
};

std::vector<Break> read_breaks(const QString& dir, const Recording& recording) {
    std::vector<Break> breaks;
    std::ifstream in(QDir(dir).filePath(QStringLiteral("disruptions.tsv")).toStdString());
    std::string note;
    std::int64_t at = 0;
    while (in >> note >> at) {
        if (note == "server-down" || note == "program-killed") {
            breaks.push_back({note == "server-down" ? QStringLiteral("server") : QStringLiteral("program"), at, at, 0});
        } else if (!breaks.empty() && (note == "server-up" || note == "program-started")) {
            // A folder taken away is no break of the air: the programme is to go on.
            breaks.back().up_us = at;
        }
    }
    // Sound is back with the first fifth of a second of it: a few frames may still sound (or seem
    // to, where the recorder's notes resume) as the server comes back.
    constexpr std::int64_t STEADY = 20;
    for (Break& b : breaks) {
        b.back_us = recording.end_us();
        std::int64_t sounding = 0;
        for (std::int64_t t = b.up_us; t < recording.end_us(); t += FRAME_US) {
            const auto frame = recording.frame_of(t);
            sounding = frame && recording.labels[*frame] != SILENT ? sounding + 1 : 0;
            if (sounding == STEADY) {
                b.back_us = t - (STEADY - 1) * FRAME_US;
                break;
            }
        }
    }
    return breaks;
}

// How much of [from, until) lies inside a break; a break that begins before the air came back
// from the one before it runs on from where that one ended.
std::int64_t broken_us(const std::vector<Break>& breaks, std::int64_t from, std::int64_t until) {
    std::int64_t total = 0;
    std::int64_t reach = from;
    for (const Break& b : breaks) {
        const std::int64_t begin = std::max(reach, b.down_us), end = std::min(until, b.back_us);
        if (end > begin) total += end - begin;
        reach = std::max(reach, end);
    }
    return total;
}

Plan read_plan(const QString& dir, const std::vector<Tone>& tones, const std::vector<JournalLine>& journal,
               std::int64_t recording_end) {
    std::map<QString, int> tone_of;
    for (std::size_t i = 0; i < tones.size(); ++i) tone_of[canonical(tones[i].path)] = int(i);
    auto tone = [&](const Json& path) {
        if (!path.is_string() || path.get<std::string>().empty()) return -1;
        const auto found = tone_of.find(canonical(QString::fromStdString(path.get<std::string>())));
        return found == tone_of.end() ? -1 : found->second;
    };
    const QDir folder(QDir(dir).filePath(QStringLiteral("manifests")));
    auto manifest_of = [&](int number) {
        QFile file(folder.filePath(QStringLiteral("manifest-%1.json").arg(number)));
        return file.open(QIODevice::ReadOnly) ? Json::parse(file.readAll().toStdString(), nullptr, false) : Json();
    };
    // When each rundown went on the air: the journal's activation just before the watcher saw it.
    std::vector<std::pair<std::int64_t, int>> activations;
    std::ifstream seen(folder.filePath(QStringLiteral("seen.tsv")).toStdString());
    std::string kind;
    int key = 0;
    std::int64_t at = 0;
    while (seen >> kind >> key >> at) {
        std::int64_t from = at;
        for (const JournalLine& line : journal) {
            if (line.at > at) break;
            if ((line.event == "rundown-activated" || line.event == "rundown-rollback") && line.at >= at - 3000000 &&
                (activations.empty() || line.at > activations.back().first))
                from = line.at;
        }
        activations.emplace_back(from, key);
    }
    Plan plan;
    for (std::size_t a = 0; a < activations.size(); ++a) {
        const std::int64_t from = activations[a].first;
        const std::int64_t until = a + 1 < activations.size() ? activations[a + 1].first : recording_end;
        plan.active.emplace_back(from, until);
        const Json manifest = manifest_of(activations[a].second);
        if (!manifest.is_object()) continue;
        int row = 0;
        for (const Json& item : manifest.value("items", Json::array())) {
            const std::int64_t start = instant_of(item.value("planned_start", Json()));
            const std::int64_t play = item.value("planned_play_ms", std::int64_t(0));
            const std::int64_t length = (play > 0 ? play : item.value("duration_ms", std::int64_t(0))) * 1000;
            const std::int64_t clipped_start = std::max(start, from), clipped_end = std::min(start + length, until);
            if (clipped_end > clipped_start)
                plan.sounds.push_back({clipped_start, clipped_end, tone(item.value("path", Json())), QStringLiteral("row %1").arg(row), {}});
            ++row;
        }
        for (const Json& event : manifest.value("events", Json::array())) {
            EventWindow window;
            window.id = QString::fromStdString(event.value("id", std::string()));
            window.kind = QString::fromStdString(event.value("kind", std::string()));
            window.start_us = instant_of(event.value("protected_start", Json()));
            window.event_us = instant_of(event.value("event_time", Json()));
            window.end_us = instant_of(event.value("protected_end", Json()));
            window.main_tone = tone(event.value("main_path", Json()));
            window.before_tone = tone(event.value("before_path", Json()));
            window.after_tone = tone(event.value("after_path", Json()));
            const std::int64_t main_ms = window.main_tone >= 0 ? tones[window.main_tone].duration_ms : 0;
            window.main_end_us = window.event_us + main_ms * 1000;
            const std::int64_t before_ms = window.before_tone >= 0 ? tones[window.before_tone].duration_ms : 0;
            window.before_us = window.start_us +
                               std::clamp<std::int64_t>(window.event_us - window.start_us - before_ms * 1000, 0, FADE_LEAD_US);
            window.gap_us = window.before_tone >= 0 ? window.before_us + before_ms * 1000 : window.event_us;
            if (window.end_us <= from || window.start_us >= until) continue;
            // A window that the next rundown plans again is the same window.
            const bool known = std::any_of(plan.windows.begin(), plan.windows.end(), [&](const EventWindow& other) {
                return other.id == window.id && other.event_us == window.event_us;
            });
            if (known) continue;
            plan.windows.push_back(window);
            const QString id = window.id;
            if (window.before_tone >= 0) {
                plan.sounds.push_back({window.before_us, window.before_us + before_ms * 1000, window.before_tone,
                                      QStringLiteral("before"), id});
            }
            // A window cut where the next one opens plans its main audio only up to its end.
            if (window.main_tone >= 0)
                plan.sounds.push_back({window.event_us, std::min(window.main_end_us, window.end_us), window.main_tone,
                                      window.kind == QLatin1String("adhan") ? QStringLiteral("adhan") : QStringLiteral("clip"), id});
            if (window.after_tone >= 0)
                plan.sounds.push_back({window.main_end_us, window.main_end_us + tones[window.after_tone].duration_ms * 1000,
                                      window.after_tone, QStringLiteral("after"), id});
        }
    }
    std::sort(plan.sounds.begin(), plan.sounds.end(), [](const Slot& a, const Slot& b) { return a.start_us < b.start_us; });
    plan.on_air_from = activations.empty() ? recording_end : activations.front().first;
    return plan;
}

// ---- what was heard against the plan ---------------------------------------------------------

struct Findings {
    std::vector<QString> failures;
    void fail(const QString& text) { failures.push_back(text); }
};

// Milliseconds of `tone` heard in [from, until).
std::int64_t heard_ms(const Recording& recording, int tone, std::int64_t from, std::int64_t until) {
    std::int64_t frames = 0;
    for (std::int64_t at = from; at < until; at += FRAME_US) {
        const auto frame = recording.frame_of(at);
        if (frame && recording.labels[*frame] == tone) ++frames;
    }
    return frames * 10;
}

// The runs of `tone` that begin or end in [from, until).
std::vector<Segment> runs_of(const std::vector<Segment>& segments, int tone, std::int64_t from, std::int64_t until) {
    std::vector<Segment> runs;
    for (const Segment& segment : segments) {
        if (segment.label == tone && segment.end_us > from && segment.start_us < until) runs.push_back(segment);
    }
    return runs;
}

// How much of [from, until) the plan leaves silent: outside every slot.
std::int64_t planned_silence(const Plan& plan, std::int64_t from, std::int64_t until) {
    std::int64_t covered = 0;
    std::int64_t reach = from;
    for (const Slot& slot : plan.sounds) {
        if (slot.end_us <= reach || slot.start_us >= until) continue;
        const std::int64_t begin = std::max(slot.start_us, reach), end = std::min(slot.end_us, until);
        if (end > begin) covered += end - begin;
        reach = std::max(reach, end);
    }
    return (until - from) - covered;
}

struct Report {
    const Scenario& scenario;
    const Recording& recording;
    const std::vector<Segment>& segments;
    const Plan& plan;
    const std::vector<JournalLine>& journal;
    const std::vector<Break>& breaks;
    QTimeZone zone;
    Findings findings;

    QString name_of(int label) const {
        if (label == SILENT) return QStringLiteral("silence");
        if (label == OTHER) return QStringLiteral("other sound");
        return QFileInfo(scenario.tones[label].path).fileName();
    }
    QString at(std::int64_t us) const { return clock_text(us, zone); }

    void timeline() const {
        std::printf("\nTimeline (what sounded when):\n");
        for (const Segment& segment : segments)
            std::printf("  %s  %8.2f s  %s\n", qPrintable(at(segment.start_us)), seconds(segment.length()),
                        qPrintable(name_of(segment.label)));
    }

    void events(bool with_remembrance) {
        std::printf("\nEvents (late: first heard after the planned moment):\n");
        for (const EventWindow& window : plan.windows) {
            if (window.event_us >= recording.end_us()) continue;
            std::printf("  %s %s at %s, window %s-%s\n", qPrintable(window.kind), qPrintable(window.id),
                        qPrintable(at(window.event_us)), qPrintable(at(window.start_us)), qPrintable(at(window.end_us)));
            if (window.before_tone >= 0) clip(QStringLiteral("before-clip"), window.before_tone, window.before_us, window.start_us);
            if (window.main_tone >= 0) main_audio(window);
            if (window.after_tone >= 0 && window.main_end_us >= window.end_us)
                std::printf("    after-clip: none, its window was cut before it\n");
            else if (window.after_tone >= 0)
                clip(QStringLiteral("after-clip"), window.after_tone, after_clip_due(window), std::min(window.main_end_us, after_clip_due(window)) - 1000000);
            playlist_back(window);
        }
        if (with_remembrance && !scenario.night.isEmpty()) remembrance();
    }

    void clip(const QString& what, int tone, std::int64_t planned, std::int64_t earliest) {
        const auto runs = runs_of(segments, tone, earliest, planned + 60000000);
        const std::int64_t length_us = scenario.tones[tone].duration_ms * 1000;
        if (runs.empty() && broken_us(breaks, planned, planned + length_us) + 500000 >= length_us) {
            std::printf("    %s: due while the air was broken\n", qPrintable(what));
            return;
        }
        if (runs.empty()) {
            std::printf("    %s: never heard\n", qPrintable(what));
            findings.fail(what + QStringLiteral(" never heard"));
            return;
        }
        const std::int64_t late = runs.front().start_us - planned;
        const std::int64_t heard = heard_ms(recording, tone, earliest, planned + 60000000);
        std::printf("    %s: heard at %s, %+.2f s, %.2f s of %.2f s\n", qPrintable(what), qPrintable(at(runs.front().start_us)),
                    seconds(late), heard / 1000.0, scenario.tones[tone].duration_ms / 1000.0);
        if (late > 1000000) findings.fail(QStringLiteral("%1 %2 s late").arg(what).arg(seconds(late), 0, 'f', 2));
        if (late < -1000000) findings.fail(QStringLiteral("%1 %2 s early").arg(what).arg(seconds(-late), 0, 'f', 2));
        const std::int64_t lost = broken_us(breaks, planned, planned + scenario.tones[tone].duration_ms * 1000) / 1000;
        if (heard + lost < scenario.tones[tone].duration_ms - 500) findings.fail(what + QStringLiteral(" cut"));
    }

    int builtin_adhan_tone() const {
        for (std::size_t i = 0; i < scenario.tones.size(); ++i)
            if (scenario.tones[i].role == QLatin1String("builtin-adhan")) return int(i);
        return -1;
    }

    // The built-in recording that stood in for an Adhan whose file would not play: its opening
    // chime (the tone the scenario gives it) within a few seconds of the minute, then its voice
    // and closing chime, sound of no station tone with pauses under a second, to its end. Empty
    // when it did not sound.
    std::optional<Segment> builtin_adhan_heard(const EventWindow& window) const {
        const int tone = builtin_adhan_tone();
        if (tone < 0 || window.kind != QLatin1String("adhan")) return std::nullopt;
        const auto opening = runs_of(segments, tone, window.event_us - 1000000, window.event_us + 5000000);
        if (opening.empty()) return std::nullopt;
        Segment heard{tone, opening.front().start_us, opening.front().end_us};
        for (const Segment& segment : segments) {
            if (segment.start_us < heard.end_us) continue;
            const bool pause = segment.label == SILENT && segment.length() < 1000000;
            if (segment.label != tone && segment.label != OTHER && !pause) break;
            heard.end_us = segment.end_us;
        }
        while (heard.end_us > heard.start_us && recording.frame_of(heard.end_us - FRAME_US) &&
               recording.labels[*recording.frame_of(heard.end_us - FRAME_US)] == SILENT)
            heard.end_us -= FRAME_US;
        return heard;
    }

    // The built-in Adhan in place of the planned one: on its minute and whole.
    void builtin_adhan(const EventWindow& window, const Segment& heard) {
        const std::int64_t length = scenario.tones[heard.label].duration_ms * 1000;
        const std::int64_t late = heard.start_us - window.event_us;
        std::printf("    Adhan: the built-in recording heard at %s, %+.2f s after its minute, %.2f s of %.2f s\n",
                    qPrintable(at(heard.start_us)), seconds(late), seconds(heard.length()), seconds(length));
        if (late > 1000000) findings.fail(QStringLiteral("built-in Adhan %1 s late").arg(seconds(late), 0, 'f', 2));
        if (heard.length() + 500000 < length) findings.fail(QStringLiteral("built-in Adhan cut"));
    }

    // The Adhan (or the window's clip) whole and once, inside its window; a break of the air
    // may cut it, and it may break off only there.
    void main_audio(const EventWindow& window) {
        const int tone = window.main_tone;
        std::int64_t length = scenario.tones[tone].duration_ms;
        const auto runs = runs_of(segments, tone, window.event_us - 5000000, window.end_us + 60000000);
        const QString what = window.kind == QLatin1String("adhan") ? QStringLiteral("Adhan") : QStringLiteral("clip");
        const std::optional<Segment> builtin = builtin_adhan_heard(window);
        if (runs.empty() && builtin) return builtin_adhan(window, *builtin);
        // A window cut where the next one opens holds only as much of its audio as fits.
        const bool cut = window.end_us < window.main_end_us;
        if (cut) {
            length = (window.end_us - window.event_us) / 1000;
            std::printf("    its window cut at %s: %.2f s of the audio due\n", qPrintable(at(window.end_us)), length / 1000.0);
        }
        if (runs.empty()) {
            std::printf("    %s: never heard\n", qPrintable(what));
            findings.fail(what + QStringLiteral(" never heard"));
            return;
        }
        const std::int64_t late = runs.front().start_us - window.event_us;
        std::int64_t heard = 0;
        for (const Segment& run : runs) heard += run.length();
        const std::int64_t lost = broken_us(breaks, window.event_us, window.end_us);
        std::printf("    %s: heard at %s, %+.2f s after its minute, %.2f s of %.2f s in %zu run(s)%s\n", qPrintable(what),
                    qPrintable(at(runs.front().start_us)), seconds(late), seconds(heard), length / 1000.0, runs.size(),
                    lost ? qPrintable(QStringLiteral(", the air broken for %1 s of its window").arg(seconds(lost), 0, 'f', 2)) : "");
        bool broke_off = false;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            const std::int64_t gap = runs[i].start_us - runs[i - 1].end_us;
            const bool in_break = broken_us(breaks, runs[i - 1].end_us, runs[i].start_us) > 0;
            std::printf("      broke off at %s for %.2f s%s\n", qPrintable(at(runs[i - 1].end_us)), seconds(gap), in_break ? " (a break of the air)" : "");
            broke_off = broke_off || !in_break;
        }
        if (late > 1000000) findings.fail(QStringLiteral("%1 %2 s late").arg(what).arg(seconds(late), 0, 'f', 2));
        if (heard + lost < (length - 500) * 1000) findings.fail(what + QStringLiteral(" cut"));
        if (broke_off) findings.fail(what + QStringLiteral(" broke off"));
        // Gone on after a break from the last place its player reported, it repeats up to a
        // quarter of a second each time.
        std::int64_t breaks_inside = 0;
        for (const Break& b : breaks) breaks_inside += b.down_us >= window.event_us && b.down_us < window.end_us;
        if (heard > (length + 300 + 250 * breaks_inside) * 1000) findings.fail(what + QStringLiteral(" played again"));
        // Gone on where it stopped, it ends as much later as the air was broken.
        if (runs.back().end_us > window.end_us + lost + 500000) findings.fail(what + QStringLiteral(" heard after its window"));
    }

    // The after-clip follows the main audio as it really ended, which a break may have moved, or
    // the built-in Adhan that stood in for it.
    std::int64_t after_clip_due(const EventWindow& window) const {
        const std::optional<Segment> builtin = builtin_adhan_heard(window);
        if (builtin && runs_of(segments, window.main_tone, window.event_us - 5000000, window.end_us).empty()) return builtin->end_us;
        if (window.main_tone < 0 || broken_us(breaks, window.event_us, window.end_us) == 0) return window.main_end_us;
        const auto runs = runs_of(segments, window.main_tone, window.event_us - 5000000, window.end_us);
        return runs.empty() ? window.main_end_us : std::max(window.main_end_us, runs.back().end_us);
    }

    bool is_programme(int label) const {
        if (label < 0) return false;
        const QString& role = scenario.tones[label].role;
        return role == QLatin1String("content") || role == QLatin1String("separator") || role == QLatin1String("occasion");
    }

    // Where the window's own audio was last heard, up to half a minute past its end.
    std::int64_t window_audio_end(const EventWindow& window) const {
        std::int64_t end = 0;
        for (const int tone : {window.before_tone, window.main_tone, window.after_tone}) {
            if (tone < 0) continue;
            for (const Segment& run : runs_of(segments, tone, window.start_us, window.end_us + 30000000)) end = std::max(end, run.end_us);
        }
        if (const std::optional<Segment> builtin = builtin_adhan_heard(window)) end = std::max(end, builtin->end_us);
        return end;
    }

    // The playlist after the window, or after the window's audio where that ended over a second
    // before the window does (a built-in Adhan shorter than the planned file): the air goes on then.
    void playlist_back(const EventWindow& window) {
        if (window.end_us + 2000000 > recording.end_us()) return;
        const bool followed = std::any_of(plan.windows.begin(), plan.windows.end(), [&](const EventWindow& next) {
            return next.start_us >= window.end_us - 1000000 && next.start_us <= window.end_us + 1000000 && &next != &window;
        });
        if (followed) {
            std::printf("    the next window follows at once\n");
            return;
        }
        const std::int64_t audio_end = window_audio_end(window);
        const bool early = audio_end > window.event_us && audio_end + 1000000 < window.end_us;
        const std::int64_t due = early ? audio_end : window.end_us;
        for (const Segment& segment : segments) {
            if (segment.end_us <= due - 1000000 || !is_programme(segment.label)) continue;
            const std::int64_t late = std::max(segment.start_us, due - 1000000) - due;
            const std::int64_t lost = broken_us(breaks, due, due + std::max<std::int64_t>(late, 0));
            // Audio that a break moved later (an Adhan that went on where it stopped) keeps the
            // air past the window: the playlist follows its end.
            const std::int64_t held = std::max<std::int64_t>(0, audio_end - window.end_us);
            std::printf("    playlist again at %s, %+.2f s after the window%s%s%s\n", qPrintable(at(due + late)), seconds(late),
                        early ? qPrintable(QStringLiteral("'s audio, which ended %1 s before the window").arg(seconds(window.end_us - audio_end), 0, 'f', 2)) : "",
                        lost ? qPrintable(QStringLiteral(" (%1 s of it a break of the air)").arg(seconds(lost), 0, 'f', 2)) : "",
                        held ? qPrintable(QStringLiteral(" (its audio ran %1 s past it)").arg(seconds(held), 0, 'f', 2)) : "");
            if (late - lost - held > 1500000) findings.fail(QStringLiteral("playlist back %1 s after the window").arg(seconds(late), 0, 'f', 2));
            return;
        }
        std::printf("    playlist never heard again\n");
        findings.fail(QStringLiteral("playlist never heard again after ") + window.id);
    }

    // The night remembrance at midnight, then the new day's rundown on the air and heard.
    void remembrance() {
        const auto night = DateTime::parse_iso(scenario.night);
        if (!night || night->instant_us() >= recording.end_us()) return;
        int tone = -1;
        for (std::size_t i = 0; i < scenario.tones.size(); ++i)
            if (scenario.tones[i].role == QLatin1String("night")) tone = int(i);
        std::printf("  night remembrance due at %s\n", qPrintable(at(night->instant_us())));
        clip(QStringLiteral("night remembrance"), tone, night->instant_us(), night->instant_us() - 5000000);
        const auto activated = std::find_if(plan.active.begin(), plan.active.end(),
                                            [&](const auto& span) { return span.first >= night->instant_us(); });
        if (activated == plan.active.end()) {
            std::printf("    no rundown went on the air after midnight\n");
            if (night->instant_us() + 180000000 < recording.end_us()) findings.fail(QStringLiteral("no rundown on the air after midnight"));
            return;
        }
        std::printf("    the new day's rundown on the air at %s\n", qPrintable(at(activated->first)));
        for (const Segment& segment : segments) {
            if (segment.start_us < activated->first || !is_programme(segment.label)) continue;
            std::printf("    its playlist heard at %s\n", qPrintable(at(segment.start_us)));
            occasion_heard(night->instant_us(), activated->first);
            return;
        }
        findings.fail(QStringLiteral("the new day's playlist never heard"));
    }

    // An occasion that holds the new day: its content is heard from the new day's rundown on,
    // and none of it before midnight.
    void occasion_heard(std::int64_t midnight_us, std::int64_t new_day_us) {
        std::int64_t before = 0, after = 0;
        bool any = false;
        for (std::size_t i = 0; i < scenario.tones.size(); ++i) {
            if (scenario.tones[i].role != QLatin1String("occasion")) continue;
            any = true;
            before += heard_ms(recording, int(i), recording.start_us, midnight_us);
            after += heard_ms(recording, int(i), new_day_us, recording.end_us());
        }
        if (!any) return;
        std::printf("    the occasion's content: %.2f s heard before midnight, %.2f s after\n", before / 1000.0, after / 1000.0);
        if (before > 500) findings.fail(QStringLiteral("the occasion's content heard before its day"));
        if (after == 0) findings.fail(QStringLiteral("the occasion's content never heard on its day"));
    }

    // Each restart of the sound server or of the program: when sound came back, and whether
    // the program journalled the loss of its output.
    void breaks_heard() {
        if (breaks.empty()) return;
        std::printf("\nBreaks of the air (back: first sound after the server or the program was back):\n");
        std::int64_t worst = 0;
        int unnoticed = 0;
        for (const Break& b : breaks) {
            const std::int64_t back = b.back_us - b.up_us;
            bool journalled = false;
            for (const JournalLine& line : journal) {
                if (line.at < b.down_us - 1000000 || line.at > b.back_us + 2000000) continue;
                const std::string action = line.fields.value("action", std::string());
                journalled = journalled || action.find("output") != std::string::npos || line.event.find("output") != std::string::npos;
            }
            std::printf("  %s %s at %s, away %.2f s, sound back %.2f s later%s\n", qPrintable(b.what),
                        b.what == QLatin1String("server") ? "restarted" : "killed", qPrintable(at(b.down_us)), seconds(b.up_us - b.down_us),
                        seconds(back), b.what == QLatin1String("server") && !journalled ? ", not journalled" : "");
            if (b.what != QLatin1String("server")) continue;
            worst = std::max(worst, back);
            if (back > 1000000) findings.fail(QStringLiteral("sound back only %1 s after the restart at %2").arg(seconds(back), 0, 'f', 2).arg(at(b.down_us)));
            if (!journalled) ++unnoticed;
            restorations_journalled(b);
        }
        std::printf("  longest wait for sound after a restart of the server: %.2f s\n", seconds(worst));
        if (unnoticed) findings.fail(QStringLiteral("%1 restarts of the server never journalled").arg(unnoticed));
    }

    // Each player that lost its output journals it back as its sound is back, not later: the
    // journal's "output-restored" lines up to the next break, against the first sound.
    void restorations_journalled(const Break& b) {
        std::int64_t until = recording.end_us();
        for (const Break& later : breaks)
            if (later.down_us > b.down_us) until = std::min(until, later.down_us);
        for (const JournalLine& line : journal) {
            if (line.at < b.down_us || line.at >= until || line.fields.value("action", std::string()) != "output-restored") continue;
            const std::int64_t after_sound = line.at - b.back_us;
            std::printf("    output-restored %+.2f s after the sound was back: %s\n", seconds(after_sound),
                        qPrintable(QFileInfo(QString::fromStdString(line.fields.value("path", std::string()))).fileName()));
            if (after_sound > 2000000)
                findings.fail(QStringLiteral("output-restored journalled %1 s after the sound was back at %2").arg(seconds(after_sound), 0, 'f', 2).arg(at(b.back_us)));
        }
    }

    // Every silence of half a second or more, and how much of it the rundowns did not plan.
    void silences() {
        std::printf("\nSilences of 0.5 s or more after the first rundown went on the air:\n");
        std::int64_t longest = 0;
        for (const Segment& segment : segments) {
            if (segment.label != SILENT || segment.length() < 500000 || segment.end_us <= plan.on_air_from) continue;
            const std::int64_t from = std::max(segment.start_us, plan.on_air_from);
            const std::int64_t planned = planned_silence(plan, from, segment.end_us);
            const std::int64_t broken = broken_us(breaks, from, segment.end_us);
            const std::int64_t unplanned = std::max<std::int64_t>(0, (segment.end_us - from) - planned - broken);
            longest = std::max(longest, unplanned);
            std::printf("  %s  %6.2f s  (planned %.2f s, a break %.2f s, unplanned %.2f s)%s\n", qPrintable(at(from)),
                        seconds(segment.end_us - from), seconds(planned), seconds(broken), seconds(unplanned),
                        qPrintable(journal_during(from, segment.end_us)));
        }
        std::printf("  longest unplanned silence: %.2f s\n", seconds(longest));
        if (longest > 1500000) findings.fail(QStringLiteral("a silence of %1 s that no rundown planned").arg(seconds(longest), 0, 'f', 2));
    }

    // Where the air is not judged: each outage, from the kill until a second after the sound
    // server answers again (the program: until its sound is back), and the safety gaps that the
    // operator set between a before-clip and its event, which count as sound.
    bool excused(std::int64_t t) const { return in_break(t) || in_safety_gap(t); }

    bool in_break(std::int64_t t) const {
        for (const Break& b : breaks) {
            const std::int64_t until = b.what == QLatin1String("server") ? b.up_us + 1000000 : b.back_us;
            if (t >= b.down_us && t < until) return true;
        }
        return false;
    }

    bool in_safety_gap(std::int64_t t) const {
        for (const EventWindow& window : plan.windows)
            if (t >= window.gap_us && t < window.event_us) return true;
        return false;
    }

    // Seconds of silence a listener heard in [from, until), the excused time aside.
    double silent_seconds(std::int64_t from, std::int64_t until) const {
        std::int64_t frames = 0;
        for (std::int64_t t = from; t < until; t += FRAME_US) {
            const auto frame = recording.frame_of(t);
            if (frame && recording.labels[*frame] == SILENT && !excused(t)) ++frames;
        }
        return double(frames) * double(FRAME_US) / 1e6;
    }

    // The air is judged from the first sound after the first rundown went on the air: what
    // comes before it is the program starting up.
    std::int64_t air_from() const {
        for (const Segment& segment : segments)
            if (segment.end_us > plan.on_air_from && segment.label != SILENT) return std::max(segment.start_us, plan.on_air_from);
        return recording.end_us();
    }

    // Sound as a listener hears it: a share of wall time, planned silence included. The safety
    // gaps are silence too and are told apart; the target holds for the air outside them.
    void wall_time(double target_percent) {
        const std::int64_t from = air_from(), until = recording.end_us();
        std::int64_t judged = 0, silent = 0, planned = 0, gaps = 0, gaps_silent = 0;
        for (std::int64_t t = from; t < until; t += FRAME_US) {
            if (in_break(t)) continue;
            ++judged;
            const bool gap = in_safety_gap(t);
            gaps += gap;
            const auto frame = recording.frame_of(t);
            if (!frame || recording.labels[*frame] != SILENT) continue;
            ++silent;
            gaps_silent += gap;
            planned += !gap && planned_silence(plan, t, t + FRAME_US) > 0;
        }
        const auto share_of = [](std::int64_t all, std::int64_t quiet) { return all ? 100.0 * double(all - quiet) / double(all) : 100.0; };
        const double share = share_of(judged - gaps, silent - gaps_silent);
        std::printf("\nSound: %.2f %% of %.1f s of wall time (%.2f s silent: %.2f s in the safety gaps before events, %.2f s more planned by "
                    "the rundowns)\n",
                    share_of(judged, silent), double(judged) / 100.0, double(silent) / 100.0, double(gaps_silent) / 100.0,
                    double(planned) / 100.0);
        std::printf("Sound outside the safety gaps: %.2f %% of %.1f s\n", share, double(judged - gaps) / 100.0);
        if (share < target_percent)
            findings.fail(QStringLiteral("sound only %1 % of wall time outside the safety gaps (target %2 %)")
                              .arg(share, 0, 'f', 2)
                              .arg(target_percent, 0, 'f', 1));
    }

    // No dead air leads up to an event: at most `limit_s` of silence in the three minutes
    // before each protected window.
    void before_events(double limit_s) {
        std::printf("\nSilence in the 3 minutes before each protected window:\n");
        const std::int64_t from = air_from();
        for (const EventWindow& window : plan.windows) {
            if (window.start_us > recording.end_us() || window.start_us <= from) continue;
            const double silent = silent_seconds(std::max(from, window.start_us - 180000000), window.start_us);
            std::printf("  %s at %s: %.2f s\n", qPrintable(window.id), qPrintable(at(window.start_us)), silent);
            if (silent > limit_s)
                findings.fail(QStringLiteral("%1 s of silence in the 3 minutes before %2 at %3").arg(silent, 0, 'f', 2).arg(window.id, at(window.start_us)));
        }
    }

    // Seconds of [from, until) that the plan gives to `tone`.
    double planned_for(int tone, std::int64_t from, std::int64_t until) const {
        std::int64_t total = 0;
        for (const Slot& slot : plan.sounds)
            if (slot.tone == tone) total += std::max<std::int64_t>(0, std::min(until, slot.end_us) - std::max(from, slot.start_us));
        return seconds(total);
    }

    // The row that a run heard before its time belongs to: the tone's next planned row, when no
    // other row is planned before it (only an event's window or planned silence lies between).
    const Slot* row_ahead_of(const Segment& heard) const {
        for (const Slot& slot : plan.sounds) {
            if (slot.start_us <= heard.start_us || !slot.what.startsWith(QLatin1String("row"))) continue;
            return slot.tone == heard.label ? &slot : nullptr;
        }
        return nullptr;
    }

    // True when the air went on from `segments[i]` straight into another row of the programme,
    // past the short blend of the seam.
    bool went_on_into_a_row(std::size_t i) const {
        for (std::size_t next = i + 1; next < segments.size(); ++next) {
            const Segment& later = segments[next];
            if (later.label == OTHER && later.length() < 100000) continue;
            return is_programme(later.label) && later.label != segments[i].label;
        }
        return false;
    }

    // A row heard for a moment before its planned start, and again from its start there: the
    // player started it as the row before it ended, and the plan stopped it. A row that the air
    // went on from into the next row was not stopped: a player running ahead of its plan heard it
    // whole, and the same file again a few rows on is another slot of the plan.
    void false_starts() {
        std::printf("\nFalse starts (a row heard for under 3 s, then again from its start):\n");
        int found = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& early = segments[i];
            if (!is_programme(early.label) || early.length() >= 3000000 || early.start_us < plan.on_air_from) continue;
            if (planned_for(early.label, early.start_us, early.end_us) > seconds(early.length()) / 2) continue;
            if (went_on_into_a_row(i)) continue;
            const Slot* row = row_ahead_of(early);
            if (!row || broken_us(breaks, early.start_us, row->start_us) > 0) continue;
            const auto again = std::find_if(segments.begin() + std::ptrdiff_t(i) + 1, segments.end(), [&](const Segment& later) {
                return later.label == early.label && std::llabs(later.start_us - row->start_us) < 2000000;
            });
            if (again == segments.end()) continue;
            std::printf("  %s heard for %.2f s at %s, then again from its start at %s\n", qPrintable(name_of(early.label)),
                        seconds(early.length()), qPrintable(at(early.start_us)), qPrintable(at(again->start_us)));
            ++found;
        }
        std::printf("  %d found\n", found);
        if (found) findings.fail(QStringLiteral("%1 false starts").arg(found));
    }

    QString journal_during(std::int64_t from, std::int64_t until) const {
        QStringList events;
        for (const JournalLine& line : journal) {
            if (line.at < from - 1000000 || line.at > until) continue;
            QString text = QString::fromStdString(line.event);
            if (line.fields.contains("action")) text += QLatin1Char(' ') + QString::fromStdString(line.fields["action"].dump());
            events << text;
        }
        return events.isEmpty() ? QString() : QStringLiteral("  journal: ") + events.join(QStringLiteral(", "));
    }

    // Rows that the journal says were covered: their file was gone as they came due.
    bool covered(const Slot& slot) const {
        for (const JournalLine& line : journal)
            if (line.event == "rundown-content-covered" && instant_of(line.fields.value("planned_start", Json())) == slot.start_us)
                return true;
        return false;
    }

    // The planned sound that was heard, and the rows that were not heard from their place.
    // `strict`: the share of planned sound heard and skipped rows are targets; `no_skips`: only
    // skipped rows are (where breaks of the air cut rows by design); `no_cuts`: rows cut or joined
    // part-way away from the breaks are faults too.
    void coverage(bool strict, bool no_skips, bool no_cuts) {
        std::int64_t planned = 0, sounded = 0, right = 0;
        QStringList missed;
        int skipped = 0, cut = 0;
        std::vector<std::int64_t> offsets;  // how far behind its plan each row began, ms
        for (const Slot& slot : plan.sounds) {
            if (slot.start_us >= recording.end_us() || slot.end_us <= plan.on_air_from) continue;
            const std::int64_t from = std::max(slot.start_us, recording.start_us), until = std::min(slot.end_us, recording.end_us());
            for (std::int64_t t = from; t < until; t += FRAME_US) {
                const auto frame = recording.frame_of(t);
                if (!frame || broken_us(breaks, t, t + FRAME_US) > 0) continue;
                ++planned;
                if (recording.labels[*frame] != SILENT) ++sounded;
                if (recording.labels[*frame] == slot.tone) ++right;
            }
            if (!slot.what.startsWith(QLatin1String("row")) || slot.tone < 0 || until - from < 1000000) continue;
            if (broken_us(breaks, from - 1500000, until + 1500000) > 0) continue;
            const auto runs = runs_of(segments, slot.tone, from - 3000000, from + 3000000);
            if (!runs.empty() && slot.start_us >= recording.start_us)
                offsets.push_back((runs.front().start_us - slot.start_us) / 1000);
            const std::int64_t heard = heard_ms(recording, slot.tone, from - 1500000, until + 1500000);
            const std::int64_t wanted = (until - from) / 1000;
            if (heard + 1500 < wanted && covered(slot)) {
                missed << QStringLiteral("  %1 covered (%2 at %3): its file was gone").arg(slot.what, name_of(slot.tone), at(slot.start_us));
            } else if (heard + 1500 < wanted) {
                ++(heard < 500 ? skipped : cut);
                missed << QStringLiteral("  %1 %2 (%3 at %4): %5 s of %6 s heard").arg(slot.what, heard < 500 ? QStringLiteral("skipped") : QStringLiteral("cut"),
                                                                                      name_of(slot.tone), at(slot.start_us))
                              .arg(heard / 1000.0, 0, 'f', 2).arg(wanted / 1000.0, 0, 'f', 2);
            }
        }
        const double share = planned ? 100.0 * double(sounded) / double(planned) : 100.0;
        std::printf("\nPlanned sound: %.1f s; heard %.2f %% of it, the planned file %.2f %%\n", planned / 100.0, share,
                    planned ? 100.0 * double(right) / double(planned) : 100.0);
        if (!offsets.empty()) {
            std::vector<std::int64_t> sorted = offsets;
            std::sort(sorted.begin(), sorted.end());
            std::printf("Rows began behind their plan by %lld ms (median), %lld to %lld ms\n",
                        static_cast<long long>(sorted[sorted.size() / 2]), static_cast<long long>(sorted.front()),
                        static_cast<long long>(sorted.back()));
        }
        std::printf("Rows not heard from their planned place (%lld, %d skipped):\n", static_cast<long long>(missed.size()), skipped);
        for (qsizetype i = 0; i < missed.size() && i < 40; ++i) std::printf("%s\n", qPrintable(missed[i]));
        if (strict && share < 99.5) findings.fail(QStringLiteral("sound only %1 % of the planned time").arg(share, 0, 'f', 2));
        if ((strict || no_skips) && skipped > 0) findings.fail(QStringLiteral("%1 rows skipped").arg(skipped));
        if (no_cuts && cut > 0) findings.fail(QStringLiteral("%1 rows cut or joined part-way").arg(cut));
    }

    // The journal's lines a minute from the first rundown on the air, over the run and in its
    // busiest minute: a damaged file may cost a line or two, never a line per try.
    void journal_rate(std::optional<double> limit_per_minute) {
        std::vector<std::int64_t> times;
        for (const JournalLine& line : journal)
            if (line.at >= plan.on_air_from && line.at < recording.end_us()) times.push_back(line.at);
        const double minutes = seconds(recording.end_us() - plan.on_air_from) / 60.0;
        std::size_t busiest = 0;
        for (std::size_t i = 0, j = 0; i < times.size(); ++i) {
            while (times[i] - times[j] >= 60000000) ++j;
            busiest = std::max(busiest, i - j + 1);
        }
        const double rate = minutes > 0 ? double(times.size()) / minutes : 0.0;
        std::printf("\nJournal: %zu lines in %.1f min (%.1f a minute, %zu in the busiest minute)\n", times.size(), minutes, rate, busiest);
        if (limit_per_minute && rate > *limit_per_minute)
            findings.fail(QStringLiteral("the journal grew by %1 lines a minute").arg(rate, 0, 'f', 1));
    }

    // The GUI thread's share of a core, from the harness's samples of its CPU time: over the air
    // and in its busiest ten seconds.
    void gui_thread(const QString& dir, std::optional<double> limit_percent) {
        std::ifstream in(QDir(dir).filePath(QStringLiteral("gui_thread.tsv")).toStdString());
        std::string word;
        double ticks_per_second = 0;
        if (!(in >> word >> ticks_per_second) || ticks_per_second <= 0) return;
        std::vector<std::pair<std::int64_t, double>> samples;  // (instant, CPU seconds)
        std::int64_t at = 0;
        double user = 0, system = 0;
        while (in >> at >> user >> system)
            if (at >= plan.on_air_from) samples.emplace_back(at, (user + system) / ticks_per_second);
        if (samples.size() < 2) return;
        auto share = [&](std::size_t from, std::size_t to) {
            const double cpu = samples[to].second - samples[from].second;
            return 100.0 * cpu / seconds(samples[to].first - samples[from].first);
        };
        double busiest = 0;
        for (std::size_t i = 1, j = 0; i < samples.size(); ++i) {
            while (j + 1 < i && samples[i].first - samples[j + 1].first >= 10000000) ++j;
            if (samples[i].first - samples[j].first >= 10000000) busiest = std::max(busiest, share(j, i));
        }
        const double mean = share(0, samples.size() - 1);
        std::printf("GUI thread: %.1f %% of a core over the air, %.1f %% in its busiest 10 s\n", mean, busiest);
        if (limit_percent && busiest > *limit_percent)
            findings.fail(QStringLiteral("the GUI thread took %1 % of a core").arg(busiest, 0, 'f', 1));
    }

    void journal_summary() const {
        std::map<QString, int> counts;
        for (const JournalLine& line : journal) {
            QString key = QString::fromStdString(line.event);
            if (line.fields.contains("action")) key += QLatin1Char(' ') + QString::fromStdString(line.fields["action"].dump());
            ++counts[key];
        }
        std::printf("\nJournal:");
        for (const auto& [key, count] : counts) std::printf(" %s x%d;", qPrintable(key), count);
        std::printf("\nRundowns on the air:");
        for (const auto& [from, until] : plan.active) std::printf(" %s-%s", qPrintable(at(from)), qPrintable(at(until)));
        std::printf("\n");
    }
};

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: on_air_analyse DIR [--check short|long|station|rows|outages|restart|midnight|badfiles|damaged|away|day] [--timeline]\n");
        return 2;
    }
    const QString dir = args.takeFirst();
    const int check_at = int(args.indexOf(QStringLiteral("--check")));
    const QString check = check_at >= 0 && check_at + 1 < args.size() ? args[check_at + 1] : QString();
    const Scenario scenario = Scenario::load(QDir(dir).filePath(QStringLiteral("scenario.json")));
    if (scenario.tones.empty()) {
        std::fprintf(stderr, "no scenario in %s\n", qPrintable(dir));
        return 2;
    }
    const Recording recording = decode(dir, scenario.tones);
    if (recording.labels.empty()) {
        std::fprintf(stderr, "no recording in %s\n", qPrintable(dir));
        return 2;
    }
    const std::vector<Segment> segments = segments_of(recording);
    const std::vector<JournalLine> journal = read_journal(dir);
    const Plan plan = read_plan(dir, scenario.tones, journal, recording.end_us());
    const std::vector<Break> breaks = read_breaks(dir, recording);
    Report report{scenario, recording, segments, plan, journal, breaks, QTimeZone(scenario.computer_zone.toUtf8()), {}};
    std::printf("Recorded %s-%s (%.1f s, %s); first rundown on the air at %s\n", qPrintable(report.at(recording.start_us)),
                qPrintable(report.at(recording.end_us())), seconds(recording.end_us() - recording.start_us),
                qPrintable(scenario.computer_zone), qPrintable(report.at(plan.on_air_from)));
    if (args.contains(QStringLiteral("--timeline"))) report.timeline();
    report.journal_summary();
    report.events(scenario.long_run);
    report.breaks_heard();
    report.silences();
    // The short run, the test, lasts a few minutes of tones of a few seconds: each of its dozen
    // seams weighs, the more on a busy two-core machine, and so does a window's fade lead. An
    // outage run is judged outside its outages, whose recovery costs more.
    const QString& kind = scenario.kind;
    const bool short_run = kind == QLatin1String("short");
    report.before_events(short_run ? 5.0 : 2.0);
    report.false_starts();
    // Among damaged files the air is to have sound 95 % of the time, a journal of at most ten
    // lines a minute and a GUI thread under a fifth of a core.
    const bool damaged = kind == QLatin1String("damaged");
    report.wall_time(short_run ? 92.0 : kind == QLatin1String("outages") ? 98.0 : damaged ? 95.0 : kind == QLatin1String("day") ? 99.5 : 99.0);
    report.journal_rate(damaged ? std::optional(10.0) : std::nullopt);
    report.gui_thread(dir, damaged ? std::optional(20.0) : std::nullopt);
    // Breaks of the air cut rows by design: a run with breaks holds skipped rows as its target,
    // not the share of sound.
    static const QStringList STRICT{QStringLiteral("long"), QStringLiteral("midnight"), QStringLiteral("station"), QStringLiteral("rows")};
    const bool strict = STRICT.contains(check);
    const bool broken = strict || check == QLatin1String("outages") || check == QLatin1String("day");
    report.coverage(strict && breaks.empty(), broken && !breaks.empty(), check == QLatin1String("day"));
    if (plan.active.empty()) report.findings.fail(QStringLiteral("no rundown went on the air"));
    std::printf("\n%s\n", report.findings.failures.empty() ? "On the air as planned." : "Faults heard:");
    for (const QString& failure : report.findings.failures) std::printf("  %s\n", qPrintable(failure));
    return !check.isEmpty() && !report.findings.failures.empty() ? 1 : 0;
}
