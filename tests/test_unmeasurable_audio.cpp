#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

constexpr qint64 ONE_GIGABYTE = qint64(1) << 30;

// Files whose length no reader finds before the end of a gigabyte of zeros: one behind MPEG
// frame headers that promise a stream, and one with nothing at all.
QStringList write_unmeasurable(const QString& folder) {
    return {test_support::write_sparse_file(QDir(folder).filePath("frames.mp3"), ONE_GIGABYTE,
                                            test_support::mp3_frame_headers(4)),
            test_support::write_sparse_file(QDir(folder).filePath("zeros.mp3"), ONE_GIGABYTE)};
}

class UnmeasurableAudioTest : public test_support::PlayoutWindowTest {};

TEST_F(UnmeasurableAudioTest, TheDailyProgrammeIsMadeOfTheFilesThatCanBeMeasured) {
    const QString content = folder.filePath("content");
    QDir().mkpath(content);
    QStringList playable;
    for (int i = 0; i < 3; ++i) {
        playable << content + QString("/track-%1.wav").arg(i);
        // Ten samples a second: twenty-five minutes in a few kilobytes.
        test_support::write_wav(playable.back(), std::vector<qint16>(15000, 0), 10, 1);
    }
    const QStringList unmeasurable = write_unmeasurable(content);
    ASSERT_FALSE(unmeasurable.contains(QString()));
    MainWindow& w = start([&](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";
        s.daily_broadcast.refresh_time = "23:00";
        s.daily_broadcast.content_folders = {QFileInfo(content).canonicalFilePath()};
    });
    w._regenerate_daily_playlist();
    ASSERT_TRUE(test_support::settle_generation(w, 60000));

    const RundownManifest& active = w.settings.daily_broadcast.active_manifest;
    ASSERT_EQ(active.status, "ready") << w.settings.daily_broadcast.last_generation_error.toStdString();
    ASSERT_FALSE(active.items.empty());
    for (const RundownItem& item : active.items) EXPECT_TRUE(playable.contains(item.path)) << item.path.toStdString();
    for (const QString& file : unmeasurable) EXPECT_EQ(w.settings.playlist.durations_ms.at(file), 0);
}

// A 9 s file said to last 18 days, among the content: left out before, although it plays.
TEST_F(UnmeasurableAudioTest, AFileWhoseHeaderClaimsMoreThanItHoldsIsPlannedWithItsAudiosLengthAndToldOnce) {
    const QString content = folder.filePath("content");
    QDir().mkpath(content);
    test_support::write_wav(content + "/track.wav", std::vector<qint16>(15000, 0), 10, 1);
    const QString flac = test_support::write_flac_claiming_18_days(content, "lying.flac", 2.0);
    const QString wav = test_support::write_wav_claiming_4gb(content + "/lying.wav", 1.0);
    ASSERT_FALSE(flac.isEmpty());
    ASSERT_FALSE(wav.isEmpty());
    MainWindow& w = start([&](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";
        s.daily_broadcast.refresh_time = "23:00";
        s.daily_broadcast.content_folders = {QFileInfo(content).canonicalFilePath()};
    });
    for (int run = 0; run < 2; ++run) {
        w._regenerate_daily_playlist();
        ASSERT_TRUE(test_support::settle_generation(w, 60000));
    }
    EXPECT_NEAR(double(w.settings.playlist.durations_ms.at(flac)), 2000.0, 50.0);
    EXPECT_EQ(w.settings.playlist.durations_ms.at(wav), 1000);
    const RundownManifest& active = w.settings.daily_broadcast.active_manifest;
    ASSERT_EQ(active.status, "ready") << w.settings.daily_broadcast.last_generation_error.toStdString();
    EXPECT_TRUE(std::any_of(active.items.begin(), active.items.end(), [&](const RundownItem& item) { return item.path == flac; }));
    QStringList told;
    for (const Json& record : journal()) {
        if (record["event"] == "audio-header-refused") told << QString::fromStdString(record.value("path", std::string()));
    }
    told.sort();
    EXPECT_EQ(told, (QStringList{flac, wav}));
}

TEST_F(UnmeasurableAudioTest, APrayerWhoseAdhanCannotBeMeasuredIsAnnouncedAndItsAdhanRuns) {
    const QString own = write_unmeasurable(folder.filePath("dhuhr")).front();
    const QStringList folder_files = write_unmeasurable(folder.filePath("asr"));
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(folder_files.contains(QString()));
    MainWindow& w = start([&](AppSettings& s) {
        s.audio.assignments["dhuhr"] = own;
        s.audio.assignments["asr"] = "__FOLDER__";
        s.audio.adhan_folders["asr"] = folder.filePath("asr");
    });
    for (const QString prayer : {"dhuhr", "asr"}) {
        clock.set(w.scheduler->today->times.at(prayer).add_seconds(1));
        w.scheduler->tick();
        const QString started = adhan_deck()->local_file();
        EXPECT_TRUE(prayer == "dhuhr" ? started == own : folder_files.contains(started)) << started.toStdString();
        // The player cannot play it either: the built-in recording takes its place.
        adhan_deck()->fail("Could not determine type of stream");
        EXPECT_EQ(adhan_deck()->local_file(), builtin_adhan_file(prayer)) << prayer.toStdString();
        EXPECT_TRUE(w.adhan_coordinator->is_active());
        adhan_deck()->finish_loading(3000);
        adhan_deck()->reach_end();
        EXPECT_FALSE(w.adhan_coordinator->is_active());
    }
    const QStringList adhan_run{"adhan-due", "adhan-started", "adhan-finished"};
    EXPECT_EQ(journal_events().filter("adhan-"), adhan_run + adhan_run);
}

}  // namespace
