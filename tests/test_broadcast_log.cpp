/*
 * Checks a journal that appends one JSON object per line to a file for each month of local time. A
 * ManualClock supplies the time and zone, so the tests can compare whole files byte for byte after
 * writing through BroadcastLog. Write failures never reach the caller: lost records are counted,
 * and the count is written ahead of the next record that gets through.
 */
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/errors.h"
#include "support/small_file_system.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace raravu_rarive;
using test_support::read_file;

namespace {

// Builds an instant from wall time in the given zone; microseconds come last because few tests
// need them.
DateTime at(int y, int m, int d, int hh, int mm, int ss, const QTimeZone& zone, int us = 0) {
    return DateTime::from_wall(QDate(y, m, d), QTime(hh, mm, ss), zone, us);
}

}  // namespace

TEST(BroadcastLog, RecordsGoToTheLocalMonthWithTheirOffset) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("data/logs");
    const QTimeZone west(-5 * 3600);
    ManualClock clock(at(2026, 3, 31, 23, 30, 0, west), west);
    BroadcastLog log(folder, clock);
    EXPECT_TRUE(QDir(folder).exists());  // created with its parents

    log.write("adhan-due", {{"prayer", "dhuhr"}, {"when", "2026-03-31T12:05:00-05:00"}});
    const QTimeZone east(3 * 3600);
    clock.set_zone(east);
    // Half past midnight on 1 April at +03:00 is 21:30 on 31 March in UTC. Once the zone is set to
    // UTC below, the next record therefore returns to the March file although the instant has not
    // moved. The 512344 microseconds appear as a fraction, while a whole second is written without
    // one.
    clock.set(at(2026, 4, 1, 0, 30, 0, east, 512344));
    log.write("rundown-activated", {{"day", "2026-04-01"}, {"count", 42}});
    clock.set_zone(QTimeZone::utc());
    log.write("application-exit", {{"reason", "user"}});

    // The machine's zone may be UTC: the offset is still written out.
    EXPECT_EQ(read_file(folder + "/broadcast-2026-03.jsonl"),
              "{\"at\": \"2026-03-31T23:30:00-05:00\", \"event\": \"adhan-due\", \"prayer\": \"dhuhr\", "
              "\"when\": \"2026-03-31T12:05:00-05:00\"}\n"
              "{\"at\": \"2026-03-31T21:30:00.512344+00:00\", \"event\": \"application-exit\", \"reason\": \"user\"}\n");
    EXPECT_EQ(read_file(folder + "/broadcast-2026-04.jsonl"),
              "{\"at\": \"2026-04-01T00:30:00.512344+03:00\", \"event\": \"rundown-activated\", \"day\": \"2026-04-01\", "
              "\"count\": 42}\n");
}

TEST(BroadcastLog, TextsAreWrittenAsTheyAreWithStandardEscapes) {
    QTemporaryDir dir;
    ManualClock clock(at(2026, 3, 14, 12, 4, 0, QTimeZone::utc()));
    BroadcastLog log(dir.path(), clock);
    log.write("audio-error", {{"message", QString::fromUtf8("تعذّر تشغيل الملف")},
                              {"path", "C:\\Audio\\\"quoted\".mp3"},
                              {"control", QString("tab\tline\nbell\x07")}});
    log.write("application-exit");
    // Fields named like the two standard ones replace their values in place, so the line keeps its
    // key order and has no key twice.
    log.write("odd", {{"at", "replaced"}, {"event", "renamed"}, {"remaining_ms", std::size_t(0)}, {"position_ms", -5}});
    const QByteArray expected = QString::fromUtf8(
        "{\"at\": \"2026-03-14T12:04:00+00:00\", \"event\": \"audio-error\", \"message\": \"تعذّر تشغيل الملف\", "
        "\"path\": \"C:\\\\Audio\\\\\\\"quoted\\\".mp3\", \"control\": \"tab\\tline\\nbell\\u0007\"}\n"
        "{\"at\": \"2026-03-14T12:04:00+00:00\", \"event\": \"application-exit\"}\n"
        "{\"at\": \"replaced\", \"event\": \"renamed\", \"remaining_ms\": 0, \"position_ms\": -5}\n").toUtf8();
    EXPECT_EQ(read_file(dir.filePath("broadcast-2026-03.jsonl")), expected);
}

TEST(BroadcastLog, AppendsAndNeverFailsTheCaller) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("logs");
    // One second before the end of February, so the one-second advance below moves the journal on
    // to March.
    ManualClock clock(at(2026, 2, 28, 23, 59, 59, QTimeZone::utc()));
    BroadcastLog log(folder, clock);
    log.write("live-started", {{"when", "a"}});
    log.write("live-ended", {{"when", "b"}, {"duration_seconds", 0}});
    const QByteArray february = read_file(folder + "/broadcast-2026-02.jsonl");
    EXPECT_EQ(february.count('\n'), 2);
    EXPECT_LT(february.indexOf("live-started"), february.indexOf("live-ended"));

    clock.advance_seconds(1);
    log.write("factory-reset", {{"archived_settings", ""}});
    EXPECT_EQ(read_file(folder + "/broadcast-2026-02.jsonl"), february);
    EXPECT_TRUE(QFile::exists(folder + "/broadcast-2026-03.jsonl"));

    // A month's file that cannot be opened, then a vanished folder: the record is lost quietly.
    QDir().mkpath(folder + "/broadcast-2026-03.jsonl.d");
    QFile::remove(folder + "/broadcast-2026-03.jsonl");
    // A folder under the journal's name makes the open fail whatever the permissions of the
    // account running the test.
    QDir().rename(folder + "/broadcast-2026-03.jsonl.d", folder + "/broadcast-2026-03.jsonl");
    EXPECT_NO_THROW(log.write("audio-error", {{"message", "x"}}));
    QDir(folder).removeRecursively();
    EXPECT_NO_THROW(log.write("audio-error", {{"message", "x"}}));
    // Writing does not bring a vanished folder back; it is created at construction only.
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(BroadcastLog, FolderThatCannotBeCreatedLosesItsRecordsAndFailsNothing) {
    QTemporaryDir dir;
    // An ordinary file stands where a parent folder is needed, so "taken/logs" cannot be created.
    QFile blocker(dir.filePath("taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A data folder that cannot be written keeps no station off the air.
    std::optional<BroadcastLog> log;
    ASSERT_NO_THROW(log.emplace(dir.filePath("taken/logs")));
    EXPECT_NO_THROW(log->write("adhan-due", {{"prayer", "fajr"}}));
    EXPECT_EQ(test_support::read_file(dir.filePath("taken")), QByteArray());
}

TEST(BroadcastLog, RecordsLostOnAFullDiskAreCountedInTheJournalOnceItTakesThemAgain) {
    test_support::SmallFileSystem disk;
    // mount() returns an empty text on success and the reason otherwise; where mounting is refused
    // the test is skipped, not failed.
    if (const QString refused = disk.mount("size=16k"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    ManualClock clock(at(2026, 3, 14, 12, 4, 0, QTimeZone::utc()));
    BroadcastLog log(disk.filePath("logs"), clock);
    const QString journal = disk.filePath("logs/broadcast-2026-03.jsonl");
    log.write("adhan-due", {{"prayer", "dhuhr"}});
    // Fill the disk to its last block.
    {
        QFile filler(disk.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        // Flushing after every block makes a full disk show up at once instead of staying hidden
        // in QFile's buffer.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QByteArray before = read_file(journal);
    // Long enough that the journal's last block may still take the beginning of a record but not
    // all of it, which is how a half-written line would arise.
    const QString long_message(8000, u'm');
    for (int i = 0; i < 3; ++i) log.write("audio-error", {{"message", long_message}});
    EXPECT_EQ(log.lost_records(), 3);
    EXPECT_EQ(read_file(journal), before);  // no record cut in half

    ASSERT_TRUE(QFile::remove(disk.filePath("filler")));
    log.write("adhan-started", {{"prayer", "dhuhr"}});
    // The counter returns to zero once the count itself is in the journal, so the same losses are
    // not reported twice.
    EXPECT_EQ(log.lost_records(), 0);
    const QList<QByteArray> lines = read_file(journal).split('\n');
    // The four parts are the first adhan-due, the count record, adhan-started, and the empty piece
    // after the final newline.
    ASSERT_EQ(lines.size(), 4);  // and the empty text after the last line end
    EXPECT_EQ(lines[1], R"({"at": "2026-03-14T12:04:00+00:00", "event": "journal-records-lost", "count": 3})");
    EXPECT_TRUE(lines[2].contains(R"("event": "adhan-started")"));
}

TEST(BroadcastLog, ALinkInPlaceOfTheMonthsFileIsReplacedNotAppendedTo) {
    QTemporaryDir dir, elsewhere;
    const QString victim = elsewhere.filePath("bashrc");
    ASSERT_TRUE(test_support::write_file(victim, "precious\n"));
    ManualClock clock(at(2026, 3, 14, 12, 4, 0, QTimeZone::utc()));
    BroadcastLog log(dir.path(), clock);
    const QString journal = dir.filePath("broadcast-2026-03.jsonl");
    // The journal's name becomes a symbolic link to the file outside; following it would append
    // records to that file.
    ASSERT_TRUE(QFile::link(victim, journal));
    log.write("adhan-due", {{"prayer", "dhuhr"}});
    EXPECT_EQ(read_file(victim), "precious\n");
    EXPECT_FALSE(QFileInfo(journal).isSymLink());
    EXPECT_TRUE(read_file(journal).contains("adhan-due"));
    // The mask covers the group and other bits of QFile's permissions, so the new journal is open
    // to its owner only.
    EXPECT_EQ(QFile::permissions(journal) & 0x0077, 0);
}
