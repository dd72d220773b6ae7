#include "support/window_fixtures.h"

#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/platform/media_keys.h"

#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/settings/settings.h"
#include "support/wav_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace raravu_rarive::test_support {

namespace {

// Writes into a list it does not own, so what was pressed can still be read once the window and
// this object are gone. The list must outlive the object.
class Keys : public MediaKeys {
public:
    explicit Keys(std::vector<int>& pressed) : pressed_(pressed) {}
    void press(int key) override { pressed_.push_back(key); }

private:
    std::vector<int>& pressed_;
};

// Keeps every call in order, repeated values included, so a test sees each change and not just the
// last state.
class Awake : public KeepAwake {
public:
    explicit Awake(std::vector<bool>& held) : held_(held) {}
    void set_held(bool held) override { held_.push_back(held); }

private:
    std::vector<bool>& held_;
};

// All chimes write to one log under their file names, so the order of calls across different
// sounds can be checked.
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

// Tuesday 10 March 2026, 13:30 in the default city (UTC+3): over an hour after Dhuhr and before
// Asr, no reminder, rotation or Friday programme near.
class QuietHourClock : public Clock {
public:
    QuietHourClock() { running_.start(); }
    DateTime now() const override {
        // Real elapsed time is added to the fixed start, nanoseconds turned into microseconds. The
        // timer is monotonic, so a change of the computer's clock does not disturb it.
        return DateTime::from_instant_us(START.instant_us() + running_.nsecsElapsed() / 1000, local_zone());
    }
    QTimeZone local_zone() const override { return QTimeZone::utc(); }

private:
    const DateTime START = DateTime::from_wall(QDate(2026, 3, 10), QTime(10, 30), QTimeZone::utc());
    QElapsedTimer running_;
};

}  // namespace

// One clock serves the whole process: it starts at the first call and runs on, so later tests see
// a later time than 10:30.
Clock& quiet_hour_clock() {
    static QuietHourClock clock;
    return clock;
}

// The makers below hold a pointer to this object, so it must stay in place and outlive the window
// that uses them.
WindowLayers TestComputer::layers() {
    WindowLayers out;
    out.decks = decks.factory();
    // Paths in a folder that is not meant to exist, so a test that gets as far as a shutdown
    // starts no real program.
    const QString nowhere = QStringLiteral("/nonexistent/dazaro-test/");
    out.programs = SystemPrograms{nowhere + "shutdown", nowhere + "systemctl", nowhere + "systemd-run",
                                  nowhere + "pactl"};
    out.media_keys = [this] { return std::make_unique<Keys>(pressed); };
    out.keep_awake = [this] { return std::make_unique<Awake>(held); };
    // Read when the window asks, so a test can change the answer after the window is open.
    out.audio_system = [this] { return audio; };
    out.chime_sounds = [this](const QString& path, QObject*) { return std::make_unique<Sound>(path, sounds); };
    out.start_copy = [this](const QStringList& command) { copies.push_back(command); };
    // The twenty built-in cities alone: no window test needs the 40,000 cities of the data.
    out.world_city_index = [] {
        return std::make_unique<WorldCityIndex>(std::vector<BilingualPlace>{}, std::vector<CityRecord>{});
    };
    return out;
}

void ScriptedDialogs::warning(QWidget*, const QString&, const QString& text) { warnings.append(text); }

// Notes the text in the same list as warning() and gives back no box, as none is opened.
QMessageBox* ScriptedDialogs::open_warning(QWidget* parent, const QString& title, const QString& text) {
    warning(parent, title, text);
    return nullptr;
}

// Answers are used up in the order they were queued; with none left the result is empty, as when
// the user cancels.
QStringList ScriptedDialogs::open_file_names(QWidget*, const QString&, const QString&, const QString&) {
    if (files.empty()) return {};
    QStringList answer = files.front();
    files.pop_front();
    return answer;
}

QString ScriptedDialogs::existing_directory(QWidget*, const QString&, const QString&) {
    if (folders.empty()) return {};
    QString answer = folders.front();
    folders.pop_front();
    return answer;
}

// The window owns the dialogs, so the reference ends with it: call this again after opening
// another window.
ScriptedDialogs& WindowTest::script_dialogs() {
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& held = *dialogs;
    window->dialogs = std::move(dialogs);
    return held;
}

QString WindowTest::settings_path() const { return data_directory() + QStringLiteral("/settings.json"); }

MainWindow& WindowTest::open_with(const std::function<void(AppSettings&)>& change, Clock& clock) {
    // The window before goes first: its last saves, still on their way, would land on the
    // document written here, or write over it as it closes.
    window.reset();
    AppSettings stored;
    change(stored);
    // The document must be on the disk before open() builds the window.
    SettingsStore(settings_path()).save(stored);
    return open(nullptr, clock);
}

MainWindow& WindowTest::open(std::unique_ptr<SettingsStore> given, Clock& clock) {
    // Without this the old window would live until the new one is fully built, and both would work
    // on one data folder.
    window.reset();
    window = std::make_unique<MainWindow>(std::move(given), clock, computer.layers());
    // A window that has painted completes its start and puts its pages in place on its own; a
    // test's window never paints.
    if (complete_start) window->complete_start();
    if (attach_pages) window->_attach_all_pages();
    return *window;
}

// Loads the file afresh through a store of its own, so the answer is what reached the disk and not
// what the window holds in memory. Without a window there is nothing to wait for.
AppSettings WindowTest::stored_settings() const {
    // What the window has handed to its store's thread counts as saved.
    if (window) window->store->wait_for_background();
    return SettingsStore(settings_path()).load();
}

void WindowTest::settle_saves() const {
    window->store->wait_for_background();
    // Delivers what the store's thread may have queued for this thread while it was waited for.
    QCoreApplication::processEvents();
}

// Reads the files in name order and their lines from top to bottom, one record a line. The newline
// at a file's end leaves an empty last piece, which is skipped.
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

// Null when the deck is of another type or is itself null.
FakeDeck* fake(MediaDeck* deck) { return qobject_cast<FakeDeck*>(deck); }

// Runs the event loop in short turns until no generation is going on, none is queued and the pool
// is idle, since results come back as events on this thread. Gives false when the time runs out
// first.
bool settle_generation(MainWindow& w, int timeout_ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeout_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!w._generation_in_progress && !w._queued_generation_day && w.rundown_thread_pool->activeThreadCount() == 0) {
            QCoreApplication::processEvents();  // a queued request posted by the last result
            // Asked again because the events just handled may have started the next generation;
            // the loop then goes on waiting.
            if (!w._generation_in_progress) return true;
        }
        QThread::msleep(2);
    }
    return false;
}

// Each file gets one minute: three files from 09:00 start at 09:00, 09:01 and 09:02, and the
// rundown ends at 09:03. Without files it ends where it starts.
RundownManifest rundown_of(const QStringList& files, const DateTime& first_start, const QString& day) {
    RundownManifest manifest;
    manifest.day = day;
    manifest.status = "ready";
    manifest.starts_at = first_start.iso();
    manifest.ends_at = first_start.add_seconds(60 * files.size()).iso();
    for (int i = 0; i < files.size(); ++i) {
        RundownItem item;
        item.path = files[i];
        item.kind = "content";
        item.planned_start = first_start.add_seconds(60 * i).iso();
        item.duration_ms = 60000;
        item.interruptible = true;
        manifest.items.push_back(item);
    }
    return manifest;
}

DateTime PlayoutWindowTest::start_time() { return DateTime::from_wall(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()); }

// A file already there is used again, so a name keeps the length it was first made with. The
// canonical path exists only for a file on the disk, which is why the writing comes first.
QString PlayoutWindowTest::audio(const QString& name, double seconds) {
    const QString path = folder.filePath(name);
    if (!QFileInfo::exists(path)) write_sine_wav(path, seconds, 440.0, -6.0, 8000, 1);
    return QFileInfo(path).canonicalFilePath();
}

MainWindow& PlayoutWindowTest::start(const std::function<void(AppSettings&)>& change) {
    window.reset();
    // The data folder is kept from one start to the next, so older journal entries and files set
    // aside would be counted again. The window is closed before its folders are removed.
    for (const char* kept : {"logs", "quarantine-audio"}) QDir(data_directory() + "/" + kept).removeRecursively();
    MainWindow& w = open_with(
        [&](AppSettings& s) {
            s.language = "en";
            s.audio.fade_ms = 0;
            s.audio.resume_mode = ResumeMode::SAME_POSITION;
            s.playlist.files = {audio("a.wav"), audio("b.wav"), audio("c.wav")};
            s.daily_broadcast.auto_sync = false;
            s.daily_broadcast.auto_start = false;
            // The test's own changes come last, so they can replace any of the values above.
            change(s);
        },
        clock);
    // The manual clock stands still between steps: the watchdog would read that as a stall.
    w.playlist_controller->health_timer->stop();
    w.playlist_controller->preload_timer->stop();
    QTest::qWait(1);  // the construction's queued synchronisation
    return w;
}

FakeDeck* PlayoutWindowTest::playlist_deck() const { return fake(window->playlist_controller->player); }
FakeDeck* PlayoutWindowTest::adhan_deck() const { return fake(window->adhan_coordinator->player); }
FakeDeck* PlayoutWindowTest::scheduled_deck() const { return fake(window->scheduled_coordinator->player); }

// The order matters: the item is chosen, its loading is completed as 60 seconds long, and only
// then does the position move. The deck is looked up after play_index(), so it is the player the
// controller holds by then.
void PlayoutWindowTest::play_playlist(int index, qint64 position_ms) {
    window->playlist_controller->play_index(index);
    playlist_deck()->finish_loading(60000);
    playlist_deck()->advance(position_ms);
}

}  // namespace raravu_rarive::test_support
