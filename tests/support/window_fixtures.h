#pragma once

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/values.h"
#include "raravu_rarive/window/main_window.h"
#include "support/fake_deck.h"
#include "support/test_env.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace raravu_rarive::test_support {

// The computer as the window's controllers see it in a test: decks that play nothing, media
// keys, keep-awake and chime sounds that only record, and system programs that do not exist.
struct TestComputer {
    WindowLayers layers();

    FakeDeckFactory decks;
    // One output device at full volume and no other program playing.
    std::shared_ptr<FakeAudioSystem> audio = [] {
        auto system = std::make_shared<FakeAudioSystem>();
        system->add_device(QStringLiteral("speakers"), 1.0);
        system->set_default(QStringLiteral("speakers"));
        return system;
    }();
    std::vector<int> pressed;
    std::vector<bool> held;
    QStringList sounds;
    // The command lines of the program's new copies that a factory reset would have started.
    std::vector<QStringList> copies;
};

// Answers the window's dialogs from queues instead of opening them, and records what was shown.
// An empty queue answers as a cancelled dialog.
class ScriptedDialogs : public WindowDialogs {
public:
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    // Recorded like a warning; nothing stays open.
    QMessageBox* open_warning(QWidget* parent, const QString& title, const QString& text) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& near) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& near) override;

    std::deque<QStringList> files;
    std::deque<QString> folders;
    QStringList warnings;
};

// Real time from an hour when the default city has nothing due: a window on the system clock
// would play the evening remembrance, an Adhan or a reminder whenever the suite happens to run
// near one. Every call gives the same clock, which starts on its first use.
Clock& quiet_hour_clock();

// Every window of a test gets a fresh data folder through APPDATA, set before construction.
// Public, so that the cases of a table (lambdas given the fixture) reach it too.
class WindowTest : public ::testing::Test {
public:
    QString settings_path() const;
    // Writes a settings document with the given changes to the defaults, then opens the window.
    MainWindow& open_with(const std::function<void(AppSettings&)>& change, Clock& clock = quiet_hour_clock());
    MainWindow& open(std::unique_ptr<SettingsStore> given = nullptr, Clock& clock = quiet_hour_clock());
    AppSettings stored_settings() const;
    // Lets the window's background saves finish and hands their outcome to the window.
    void settle_saves() const;
    // Every record of the window's broadcast journal, in the order written.
    std::vector<Json> journal() const;
    // The journal's event names, in order.
    QStringList journal_events() const;
    // Puts scripted dialogs in the window's place for them.
    ScriptedDialogs& script_dialogs();

    TemporaryFolderVariable folder{"APPDATA"};
    TestComputer computer;
    // Off: the window shows its first screen only, as before its first paint.
    bool complete_start = true;
    // Off: the window keeps the pages it holds back until its first paint.
    bool attach_pages = true;
    std::unique_ptr<MainWindow> window;
};

FakeDeck* fake(MediaDeck* deck);

// Lets the event loop run until no programme generation runs or waits; false after
// `timeout_ms`.
bool settle_generation(MainWindow& w, int timeout_ms = 20000);

// A ready manifest of `files` on `day`, one content item of a minute each, the first beginning
// at `first_start`.
RundownManifest rundown_of(const QStringList& files, const DateTime& first_start, const QString& day = "2026-03-10");

// A window on the manual clock with three short tracks in its playlist, nothing started on its
// own, for tests that drive the players' decks by hand.
class PlayoutWindowTest : public WindowTest {
public:
    // Tuesday 10 March 2026, 09:00 on a computer that keeps UTC.
    static DateTime start_time();

    // A real (short) WAV file under the test folder; `seconds` is what the runtime measures.
    QString audio(const QString& name, double seconds = 1.0);
    // Each case of a table begins with an empty journal and quarantine.
    MainWindow& start(const std::function<void(AppSettings&)>& change = [](AppSettings&) {});

    FakeDeck* playlist_deck() const;
    FakeDeck* adhan_deck() const;
    FakeDeck* scheduled_deck() const;
    // The playlist on row `index`, loaded and `position_ms` into its track.
    void play_playlist(int index, qint64 position_ms);

    ManualClock clock{start_time()};
};

}  // namespace raravu_rarive::test_support
