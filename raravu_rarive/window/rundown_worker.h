#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/programme/profiled_rundown.h"

#include <QDate>
#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace raravu_rarive {

using DurationCache = std::map<QString, std::int64_t>;

// Everything one generation reads, made on the GUI thread from copies of the settings: the
// builder's input, the day the generation is named after and the seed of the duration cache.
// Nothing in it is shared with the window.
struct RundownWorkerPayload {
    QDate day;
    RundownPayload rundown;
    DurationCache durations;
};

// What one run hands back. A default-made result is a failure without a reason, so a result
// that lacks its parts reads as a failed generation.
struct RundownResult {
    bool ok = false;
    QString reason;          // failures only
    DurationCache durations;  // the worker's cache, as far as it got
    QDate day;
    std::optional<DailyPlaylistPlan> plan;
    std::optional<RundownManifest> manifest;  // at least one item
};

// Carries the result back to the thread that made the worker.
class RundownWorkerSignals : public QObject {
    Q_OBJECT

signals:
    void finished(const raravu_rarive::RundownResult& result);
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

Q_DECLARE_METATYPE(raravu_rarive::RundownResult)
