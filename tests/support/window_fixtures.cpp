#include "support/window_fixtures.h"

#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/platform/media_keys.h"

#include "raravu_rarive/programme/broadcast_log.h"

#include <QDir>
#include <QFileInfo>

namespace raravu_rarive::test_support {

namespace {

class Keys : public MediaKeys {
public:
    explicit Keys(std::vector<int>& pressed) : pressed_(pressed) {}
    void press(int key) override { pressed_.push_back(key); }

private:
    std::vector<int>& pressed_;
};

class Awake : public KeepAwake {
public:
    explicit Awake(std::vector<bool>& held) : held_(held) {}
    void set_held(bool held) override { held_.push_back(held); }

private:
    std::vector<bool>& held_;
};

class Sound : public ChimeSound {
public:
    Sound(const QString& path, QStringList& log) : name_(QFileInfo(path).fileName()), log_(log) {}
    void set_volume(double level) override { log_.append(name_ + QStringLiteral(" volume %1").arg(level)); }
    void stop() override { log_.append(name_ + QStringLiteral(" stop")); }
    void play() override { log_.append(name_ + QStringLiteral(" play")); }

private:
    QString name_;
    QStringList& log_;
};

}  // namespace

WindowLayers TestComputer::layers() {
    WindowLayers out;
    out.decks = decks.factory();
    const QString nowhere = QStringLiteral("/nonexistent/dazaro-test/");
    out.programs = SystemPrograms{nowhere + "shutdown", nowhere + "systemctl", nowhere + "systemd-run",
                                  nowhere + "pactl"};
    out.media_keys = [this] { return std::make_unique<Keys>(pressed); };
    out.keep_awake = [this] { return std::make_unique<Awake>(held); };
    out.audio_system = [this] { return audio; };
    out.chime_sounds = [this](const QString& path, QObject*) { return std::make_unique<Sound>(path, sounds); };
    // The twenty built-in cities alone: no window test needs the 40,000 cities of the data.
    out.world_city_index = [] {
        return std::make_unique<WorldCityIndex>(std::vector<BilingualPlace>{}, std::vector<CityRecord>{});
    };
    return out;
}

QString WindowTest::settings_path() const { return data_directory() + QStringLiteral("/settings.json"); }

MainWindow& WindowTest::open_with(const std::function<void(AppSettings&)>& change, Clock& clock) {
    AppSettings stored;
    change(stored);
    SettingsStore(settings_path()).save(stored);
    return open(nullptr, clock);
}

MainWindow& WindowTest::open(std::unique_ptr<SettingsStore> given, Clock& clock) {
    window.reset();
    window = std::make_unique<MainWindow>(std::move(given), clock, computer.layers());
    return *window;
}

AppSettings WindowTest::stored_settings() const { return SettingsStore(settings_path()).load(); }

std::vector<Json> WindowTest::journal() const {
    std::vector<Json> records;
    const QDir logs(window->broadcast_log->folder());
    for (const QString& name : logs.entryList({QStringLiteral("broadcast-*.jsonl")}, QDir::Files, QDir::Name)) {
        for (const QByteArray& line : read_file(logs.filePath(name)).split('\n')) {
            if (!line.isEmpty()) records.push_back(Json::parse(line.toStdString()));
        }
    }
    return records;
}

QStringList WindowTest::journal_events() const {
    QStringList events;
    for (const Json& record : journal()) events << QString::fromStdString(record["event"].get<std::string>());
    return events;
}

}  // namespace raravu_rarive::test_support
