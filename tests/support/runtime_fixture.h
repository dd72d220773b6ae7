#pragma once

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/window/main_window.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QStatusBar>
#include <QStringList>
#include <QTest>

#include <vector>

namespace raravu_rarive::test_support {

inline const DateTime START = PlayoutWindowTest::start_time();

// The window on the manual clock and fake decks, with what the runtime's tests ask of it.
class RuntimeTest : public PlayoutWindowTest {
public:
    // Lets the event loop run until the journal holds `count` rejections: a rejected file is set
    // aside off the GUI thread, and its rejection journalled once that is done.
    bool settle_rejections(int count) {
        return QTest::qWaitFor([&] { return journal_events().count("audio-file-rejected") >= count; }, 20000);
    }
    // An Adhan event of this window's clock with the given clips (empty: none).
    ProtectedEvent adhan_event(const QString& key, const DateTime& at, const QString& main, const QString& before = {},
                               const QString& after = {}, int gap = 10) {
        EventWithAudio wanted;
        wanted.event_id = key;
        wanted.kind = "adhan";
        wanted.event_time = at;
        wanted.main_path = main;
        wanted.before_path = before;
        wanted.after_path = after;
        wanted.safety_gap_seconds = gap;
        wanted.duration_for = [](const QString& path) { return audio_duration_ms(path); };
        return event_with_audio(wanted);
    }

    QString status() const { return window->statusBar()->currentMessage(); }
};

// One row of a timed rundown: a file under the rundown's folder and its seconds on the air.
struct Planned {
    QString file;
    int seconds;
    bool separator = false;
};

// A ready rundown of `items` back to back from `first_start`, each file under `folder`.
inline RundownManifest timed_rundown(const QString& folder, const std::vector<Planned>& items, const DateTime& first_start,
                                      const QString& day) {
    RundownManifest manifest = rundown_of({}, first_start, day);
    DateTime start = first_start;
    for (const Planned& planned : items) {
        RundownItem item;
        item.path = QDir(folder).filePath(planned.file);
        item.kind = planned.separator ? "interstitial" : "content";
        item.planned_start = start.iso();
        item.duration_ms = planned.seconds * 1000;
        item.interruptible = planned.separator;
        manifest.items.push_back(item);
        start = start.add_seconds(planned.seconds);
    }
    manifest.ends_at = start.iso();
    return manifest;
}

}  // namespace raravu_rarive::test_support
