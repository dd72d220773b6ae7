#pragma once

// What the two halves of tools/on_air share: the station's tones and the scenario it plays.

#include "raravu_rarive/core/values.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

namespace on_air {

using raravu_rarive::Json;

// The monitor is recorded mono at this rate; every tone lies well below half of it.
constexpr int RECORD_RATE = 16000;
// Tones 150 Hz apart stay apart in the analyser's 30 ms windows.
constexpr double FIRST_FREQUENCY = 350.0;
constexpr double FREQUENCY_STEP = 150.0;

struct Tone {
    QString role;  // content, separator, before, adhan, after, clock, night, builtin-adhan
    QString path;
    double frequency = 0;
    std::int64_t duration_ms = 0;
};

// What the harness does to the station while it runs: the sound server restarted, or the
// program killed and started again `down_ms` later.
struct Disruption {
    std::int64_t at_us = 0;
    QString what;  // "server", "program", or "fifo:PATH" (the file becomes a FIFO)
    std::int64_t down_ms = 0;
};

struct Scenario {
    QString kind;  // short, long, outages, restart, midnight
    bool long_run = false;
    QString computer_zone;
    QString city_zone;
    QString dhuhr;  // ISO instants; empty when the run has none
    QString clock;
    QString night;
    std::int64_t run_until = 0;  // seconds since the epoch: the run ends then
    std::vector<Tone> tones;
    std::vector<Disruption> disruptions;

    void save(const QString& path) const {
        Json tones_json = Json::array();
        for (const Tone& tone : tones)
            tones_json.push_back({{"role", tone.role.toStdString()},
                                  {"path", tone.path.toStdString()},
                                  {"frequency", tone.frequency},
                                  {"duration_ms", tone.duration_ms}});
        Json disruptions_json = Json::array();
        for (const Disruption& disruption : disruptions)
            disruptions_json.push_back({{"at_us", disruption.at_us},
                                        {"what", disruption.what.toStdString()},
                                        {"down_ms", disruption.down_ms}});
        const Json document{{"kind", kind.toStdString()},
                            {"long_run", long_run},
                            {"computer_zone", computer_zone.toStdString()},
                            {"city_zone", city_zone.toStdString()},
                            {"dhuhr", dhuhr.toStdString()},
                            {"clock", clock.toStdString()},
                            {"night", night.toStdString()},
                            {"run_until", run_until},
                            {"tones", tones_json},
                            {"disruptions", disruptions_json}};
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(document.dump(2)));
    }

    static Scenario load(const QString& path) {
        QFile file(path);
        Scenario scenario;
        if (!file.open(QIODevice::ReadOnly)) return scenario;
        const Json document = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!document.is_object()) return scenario;
        auto text = [&](const char* key) { return QString::fromStdString(document.value(key, std::string())); };
        scenario.kind = text("kind");
        scenario.long_run = document.value("long_run", false);
        scenario.computer_zone = text("computer_zone");
        scenario.city_zone = text("city_zone");
        scenario.dhuhr = text("dhuhr");
        scenario.clock = text("clock");
        scenario.night = text("night");
        scenario.run_until = document.value("run_until", std::int64_t(0));
        for (const Json& entry : document.value("tones", Json::array())) {
            Tone tone;
            tone.role = QString::fromStdString(entry.value("role", std::string()));
            tone.path = QString::fromStdString(entry.value("path", std::string()));
            tone.frequency = entry.value("frequency", 0.0);
            tone.duration_ms = entry.value("duration_ms", std::int64_t(0));
            scenario.tones.push_back(tone);
        }
        for (const Json& entry : document.value("disruptions", Json::array())) {
            scenario.disruptions.push_back({entry.value("at_us", std::int64_t(0)),
                                            QString::fromStdString(entry.value("what", std::string())),
                                            entry.value("down_ms", std::int64_t(0))});
        }
        return scenario;
    }
};

}  // namespace on_air
