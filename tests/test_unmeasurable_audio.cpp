#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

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

// Decodings of these files wait until released, as a long file's would.
class HeldDecoding {
public:
    explicit HeldDecoding(const QStringList& paths) {
        hold_decoding_for_tests([state = state_, paths](const QString& decoded) {
            if (!paths.contains(decoded)) return;
            std::unique_lock lock(state->mutex);
            state->released_or_gone.wait(lock, [&] { return state->released; });
        });
    }
    ~HeldDecoding() {
        release();
        hold_decoding_for_tests({});
    }
    HeldDecoding(const HeldDecoding&) = delete;
    HeldDecoding& operator=(const HeldDecoding&) = delete;

    void release() {
        {
            const std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->released_or_gone.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released_or_gone;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Two files whose header is not believed, so that only decoding them tells their length.
QStringList flacs_to_decode(const QString& folder) {
    return {test_support::write_flac_claiming_18_days(folder, "first.flac", 2.0),
            test_support::write_flac_claiming_18_days(folder, "second.flac", 3.0)};
}

// How long after its prayer the protected window of `prayer`'s Adhan ends.
std::int64_t window_after_prayer_ms(const std::vector<ProtectedEvent>& events, const QString& prayer) {
    for (const ProtectedEvent& event : events) {
        if (event.kind == "adhan" && event.id == prayer)
            return _as_datetime(event.event_time).us_since(_as_datetime(event.protected_end)) / -1000;
    }
    return -1;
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

// The window's thread waits for a decoding no longer than a short file takes: an Adhan whose
// header is not believed and whose decoding took longer was planned with no protected window,
// and kept none once its length was known.
TEST_F(UnmeasurableAudioTest, AnAdhanMeasuredAfterThePlanWasMadeIsPlannedAgainWithItsLength) {
    const QString content = folder.filePath("content");
    QDir().mkpath(content);
    test_support::write_wav(content + "/track.wav", std::vector<qint16>(15000, 0), 10, 1);
    const QString adhan = test_support::write_flac_claiming_18_days(folder.path(), "dhuhr.flac", 20.0);
    ASSERT_FALSE(adhan.isEmpty());
    HeldDecoding decoding({adhan});
    MainWindow& w = start([&](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";
        s.daily_broadcast.refresh_time = "23:00";
        s.daily_broadcast.content_folders = {QFileInfo(content).canonicalFilePath()};
        s.audio.assignments["dhuhr"] = adhan;
    });
    w._regenerate_daily_playlist();
    ASSERT_TRUE(test_support::settle_generation(w, 60000));
    const RundownManifest& active = w.settings.daily_broadcast.active_manifest;
    ASSERT_EQ(active.status, "ready") << w.settings.daily_broadcast.last_generation_error.toStdString();
    ASSERT_EQ(window_after_prayer_ms(active.events, "dhuhr"), 0);

    decoding.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_after_prayer_ms(w._runtime_events, "dhuhr") > 0; }, 60000));
    ASSERT_TRUE(test_support::settle_generation(w, 60000));
    EXPECT_NEAR(double(window_after_prayer_ms(w._runtime_events, "dhuhr")), 20000.0, 100.0);
    // The rundown planned again joins the one on the air, and the window is the new one.
    EXPECT_EQ(journal_events().filter("rundown-activated").size(), 2);
    EXPECT_NEAR(double(window_after_prayer_ms(active.events, "dhuhr")), 20000.0, 100.0);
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

// A library of unknown lengths is measured after the window is built: the first file's short
// decoding wait spends the start's share, and the survey of the rest then waits for a decoding
// that is held. What the survey measures lands, and shows on its rows without disturbing them,
// except for a file that left the playlist meanwhile.
TEST_F(UnmeasurableAudioTest, LengthsUnknownAtTheStartLandLaterForTheFilesStillInThePlaylist) {
    const QStringList decoded = flacs_to_decode(folder.path());
    ASSERT_FALSE(decoded.contains(QString()));
    const QString& first = decoded[0];
    const QString& leaving = decoded[1];
    HeldDecoding decoding(decoded);
    const QStringList later{audio("later-1.wav", 1.0), audio("later-2.wav", 2.0)};
    MainWindow& w = start([&](AppSettings& s) { s.playlist.files = QStringList{first, leaving} + later; });
    const std::map<QString, std::int64_t>& durations = w.settings.playlist.durations_ms;
    for (const QString& file : later) EXPECT_EQ(durations.at(file), 0) << file.toStdString();

    w.playlist_controller->remove_indices({1});
    ASSERT_FALSE(durations.contains(leaving));
    // The operator's choice of rows stays while the lengths show.
    w.playlist_list->selectionModel()->select(w.playlist_rows->index(1), QItemSelectionModel::Select);
    decoding.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return durations.at(later[1]) > 0; }, 60000));
    EXPECT_EQ(durations.at(later[0]), 1000);
    EXPECT_EQ(durations.at(later[1]), 2000);
    EXPECT_FALSE(durations.contains(leaving));
    const auto row_text = [&w](int row) { return w.playlist_rows->index(row).data(Qt::DisplayRole).toString(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return row_text(2).contains(format_duration(2000)); }, 60000))
        << row_text(2).toStdString();
    EXPECT_TRUE(w.playlist_list->selectionModel()->isSelected(w.playlist_rows->index(1)));
}

// A survey waits up to a minute for a decoding; the window's end does not wait for it.
TEST_F(UnmeasurableAudioTest, AWindowClosedWhileLengthsAreMeasuredDoesNotWaitForThem) {
    const QStringList decoded = flacs_to_decode(folder.path());
    ASSERT_FALSE(decoded.contains(QString()));
    HeldDecoding decoding(decoded);
    start([&](AppSettings& s) { s.playlist.files = decoded + QStringList{audio("after.wav")}; });
    QElapsedTimer closing;
    closing.start();
    window.reset();
    // Waiting for the survey would take the decoding's full minute.
    EXPECT_LT(closing.elapsed(), 30000);
}

}  // namespace
