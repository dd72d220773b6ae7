#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/programme/profiled_rundown.h"

#include <QDate>
#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

using DurationCache = std::map<QString, std::int64_t>;

// Everything one generation reads, made on the GUI thread from copies of the settings: the
// builder's input, the day the generation is named after and the seed of the duration cache.
// Nothing in it is shared with the window.
struct RundownWorkerPayload {
    QDate day;
    RundownPayload rundown;
    // The window's duration cache, in its order, flat: one block to copy on the GUI thread
    // instead of a node per file; the worker makes its own map from it.
    std::vector<std::pair<QString, std::int64_t>> durations;
};

// What one run hands back. A default-made result is a failure without a reason, so a result
// that lacks its parts reads as a failed generation.
struct RundownResult {
    bool ok = false;
    QString reason;          // failures only
    // The lengths the worker measured, as far as it got: the window's cache takes them over,
    // and what it knew already stays as it is there.
    DurationCache durations;
    // Of those, the files it found no length in, in path order: picked out here, the window
    // need not walk every length a first generation over a large library learned.
    QStringList unmeasured;
    QDate day;
    std::optional<DailyPlaylistPlan> plan;
    std::optional<RundownManifest> manifest;  // at least one item
    // The manifest's files looked at here, as the worker has just walked them: its activation
    // looks again only where they may have changed.
    FileLooks file_looks;
};

// Carries the result back to the thread that made the worker.
class RundownWorkerSignals : public QObject {
    Q_OBJECT

signals:
    // Shared rather than copied: a first generation over a large library hands back tens of
    // thousands of lengths, which the window takes over without copying.
    void finished(std::shared_ptr<raravu_rarive::RundownResult> result);
};

// One generation of the daily programme, run on the window's one-thread pool. It reads only its
// payload and its own duration cache, writes no file, and emits exactly one result.
class RundownWorker : public QRunnable {
public:
    using Builder = std::function<std::pair<DailyPlaylistPlan, RundownManifest>(const RundownPayload&,
                                                                                 const DurationFor&)>;
    using Measure = std::function<std::int64_t(const QString&)>;

    // `builder` and `measure` default to the real rundown build and the audio length reader;
    // tests put their own in.
    explicit RundownWorker(RundownWorkerPayload payload, Builder builder = {}, Measure measure = {});

    void run() override;

    const RundownWorkerPayload payload;
    // Made on the thread that makes the worker, so `finished` is delivered there. ("signals"
    // is a word Qt reserves.)
    RundownWorkerSignals worker_signals;

private:
    RundownResult build();

    Builder builder_;
    Measure measure_;
};

}  // namespace raravu_rarive

Q_DECLARE_METATYPE(std::shared_ptr<raravu_rarive::RundownResult>)
