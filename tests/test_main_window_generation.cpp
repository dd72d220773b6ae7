#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/window/rundown_worker.h"

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// ---- The worker alone ----------------------------------------------------------------------

RundownManifest manifest_of(int items) {
    RundownManifest manifest;
    manifest.status = "ready";
    for (int i = 0; i < items; ++i) {
        RundownItem item;
        item.path = QString("item-%1").arg(i);
        manifest.items.push_back(item);
    }
    return manifest;
}

RundownResult run_worker(const DurationCache& seed, const RundownWorker::Builder& builder, QStringList& measured) {
    RundownWorkerPayload payload;
    payload.day = QDate(2026, 3, 19);
    payload.durations = seed;
    RundownWorker worker(std::move(payload), builder, [&measured](const QString& path) {
        measured << path;
        return path == "fresh.mp3" ? std::int64_t(5000) : std::int64_t(0);
    });
    RundownResult result;
    QObject::connect(&worker.worker_signals, &RundownWorkerSignals::finished,
                     [&result](const RundownResult& given) { result = given; });
    worker.run();
    return result;
}

TEST(RundownWorker, MeasuresOnlyWhatTheCacheLacksAndReportsEveryOutcome) {
    const DurationCache seed{{"known.mp3", 7000}, {"unmeasured.mp3", 0}, {"silent.mp3", 0}};
    // Asks for every file twice: a positive length is measured at most once in a run.
    const auto asks_all = [](int items, bool fail) {
        return [items, fail](const RundownPayload&, const DurationFor& duration_for) {
            for (int round = 0; round < 2; ++round) {
                for (const char* path : {"known.mp3", "unmeasured.mp3", "fresh.mp3", "silent.mp3"}) duration_for(path);
            }
            if (fail) throw ValueError("The folder vanished");
            return std::pair{DailyPlaylistPlan(), manifest_of(items)};
        };
    };
    struct Case {
        const char* name;
        RundownWorker::Builder builder;
        bool ok;
        const char* reason;
    };
    const Case cases[]{
        {"built", asks_all(3, false), true, ""},
        {"no items", asks_all(0, false), false, "no-content-in-broadcast-windows"},
        {"builder fails", asks_all(3, true), false, "The folder vanished"},
    };
    for (const Case& c : cases) {
        QStringList measured;
        const RundownResult result = run_worker(seed, c.builder, measured);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(result.plan.has_value(), c.ok) << c.name;
        EXPECT_EQ(result.manifest.has_value(), c.ok) << c.name;
        EXPECT_EQ(result.day, c.ok ? QDate(2026, 3, 19) : QDate()) << c.name;
        // Zero-length entries are measured at every ask; a found length only once.
        EXPECT_EQ(measured, QStringList({"unmeasured.mp3", "fresh.mp3", "silent.mp3", "unmeasured.mp3",
                                         "silent.mp3"}))
            << c.name;
        EXPECT_EQ(result.durations,
                  (DurationCache{{"fresh.mp3", 5000}, {"known.mp3", 7000}, {"silent.mp3", 0}, {"unmeasured.mp3", 0}}))
            << c.name;
    }
}

}  // namespace
