#include "raravu_rarive/window/rundown_worker.h"

#include "raravu_rarive/audio/media_metadata.h"

#include <exception>

namespace raravu_rarive {

RundownWorker::RundownWorker(RundownWorkerPayload payload_, Builder builder, Measure measure)
    : payload(std::move(payload_)),
      builder_(builder ? std::move(builder) : Builder(build_profiled_rundown)),
      measure_(measure ? std::move(measure) : Measure(audio_duration_ms)) {
    // The window keeps the worker until the next one replaces it, so the pool must not delete it.
    setAutoDelete(false);
}

void RundownWorker::run() {
    auto result = std::make_shared<RundownResult>(build());
    for (const auto& [path, length] : result->durations) {
        if (length <= 0) result->unmeasured << path;
    }
    try {
        emit worker_signals.finished(result);
    } catch (const std::exception& error) {
        // Nothing may leave the pool's thread; the window must still hear that the run ended.
        auto failure = std::make_shared<RundownResult>();
        failure->reason = QString::fromUtf8(error.what());
        failure->durations = std::move(result->durations);
        failure->unmeasured = std::move(result->unmeasured);
        emit worker_signals.finished(failure);
    }
}

RundownResult RundownWorker::build() {
    RundownResult result;
    // Sorted and unique already: the map is built in one pass.
    DurationCache cache(payload.durations.begin(), payload.durations.end());
    // A positive cached length is never measured again within the run; anything else is.
    const DurationFor duration_for = [this, &cache, &result](const QString& path) {
        std::int64_t& entry = cache[path];
        if (entry <= 0) {
            entry = measure_(path);
            result.durations.insert_or_assign(path, entry);
        }
        return entry;
    };
    try {
        auto [plan, manifest] = builder_(payload.rundown, duration_for);
        if (manifest.items.empty()) {
            result.reason = QStringLiteral("no-content-in-broadcast-windows");
            return result;
        }
        result.ok = true;
        result.day = payload.day;
        result.plan = std::move(plan);
        QStringList paths;
        paths.reserve(qsizetype(manifest.items.size()));
        for (const RundownItem& item : manifest.items) paths << item.path;
        result.file_looks = FileLooks::taken(paths);
        result.manifest = std::move(manifest);
    } catch (const std::exception& error) {
        result.reason = QString::fromUtf8(error.what());
    } catch (...) {
        result.reason = QStringLiteral("generation-failed");
    }
    return result;
}

}  // namespace raravu_rarive
