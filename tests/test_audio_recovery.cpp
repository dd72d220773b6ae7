#include "raravu_rarive/audio/audio_disposal.h"
#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/platform/private_files.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"

#include <QDir>
#include <QEventLoop>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace raravu_rarive;

namespace {

struct Recovery : ::testing::Test {
    QTemporaryDir dir;
    QString root() const { return dir.path() + QStringLiteral("/quarantine-audio"); }

    QString touch(const QString& name, const QByteArray& content = "data") {
        QString path = QDir(dir.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return QFileInfo(path).canonicalFilePath();
    }
};

TEST_F(Recovery, NormalisedPathIsOneTextPerFile) {
    const QString path = touch(QStringLiteral("Music/Straße.mp3"));
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString relative = normalized_audio_path(QStringLiteral("./Music/../Music/Straße.mp3"));
    QDir::setCurrent(cwd);
    EXPECT_EQ(relative, normalized_audio_path(path));
    EXPECT_EQ(normalized_audio_path(path.toUpper()), case_fold(path.toUpper()));  // unresolvable: absolute form
    EXPECT_TRUE(normalized_audio_path(path).endsWith(QStringLiteral("strasse.mp3")));
}

TEST_F(Recovery, QuarantineNumbersClashesWithinTheDayFolder) {
    ManualClock clock(DateTime::from_wall(QDate(2026, 3, 14), QTime(23, 59, 30), QTimeZone("Asia/Riyadh")),
                      QTimeZone("Asia/Riyadh"));
    QStringList moved;
    for (const char* folder : {"one", "two", "three"}) {
        const QString source = touch(QStringLiteral("%1/a.mp3").arg(folder));
        auto target = quarantine_audio_file(source, root(), clock);
        ASSERT_TRUE(target.has_value());
        EXPECT_FALSE(QFile::exists(source));
        moved << QFileInfo(*target).fileName();
        EXPECT_EQ(QFileInfo(*target).dir().dirName(), QStringLiteral("2026-03-14"));
    }
    EXPECT_EQ(moved, (QStringList{"a.mp3", "a-2.mp3", "a-3.mp3"}));
    clock.advance_seconds(60);  // past local midnight
    auto next_day = quarantine_audio_file(touch(QStringLiteral("album.live.mp3")), root(), clock);
    EXPECT_EQ(*next_day, root() + QStringLiteral("/2026-03-15/album.live.mp3"));
    auto again = quarantine_audio_file(touch(QStringLiteral("x/album.live.mp3")), root(), clock);
    EXPECT_EQ(QFileInfo(*again).fileName(), QStringLiteral("album.live-2.mp3"));
    for (const char* name : {"README", ".mp3"}) {
        touch(QStringLiteral("y/%1").arg(name));
        touch(QStringLiteral("z/%1").arg(name));
        quarantine_audio_file(QDir(dir.path()).filePath(QStringLiteral("y/%1").arg(name)), root(), clock);
        auto second = quarantine_audio_file(QDir(dir.path()).filePath(QStringLiteral("z/%1").arg(name)), root(), clock);
        EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("%1-2").arg(name));
    }
}

TEST_F(Recovery, QuarantineLeavesWhatItMustNotMove) {
    const QString cwd = QDir::currentPath();
    touch(QStringLiteral("rel.mp3"));
    QDir::setCurrent(dir.path());
    // A relative path depends on the working directory: never moved away.
    EXPECT_FALSE(quarantine_audio_file(QStringLiteral("rel.mp3"), root()).has_value());
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/rel.mp3")));
    EXPECT_FALSE(quarantine_audio_file(dir.path(), root()).has_value());
    EXPECT_FALSE(quarantine_audio_file(dir.path() + QStringLiteral("/missing.mp3"), root()).has_value());
    EXPECT_FALSE(QDir(root()).exists());
    // A file where the day folder must go is a failure for the caller.
    ManualClock clock(DateTime::from_wall(QDate(2026, 1, 2), QTime(8, 0), QTimeZone::utc()));
    touch(QStringLiteral("quarantine-audio/2026-01-02"));
    const QString source = touch(QStringLiteral("b.mp3"));
    EXPECT_THROW(quarantine_audio_file(source, root(), clock), OSError);
    EXPECT_TRUE(QFile::exists(source));
    // Tried once: a file that could not be moved is not tried again in this run.
    QFile::remove(root() + QStringLiteral("/2026-01-02"));
    EXPECT_FALSE(quarantine_audio_file(source, root(), clock).has_value());
    EXPECT_TRUE(QFile::exists(source));
}

// A file in a folder this process may not change (read-only media, another user's folder) was
// copied into the quarantine, the copy kept when the original could not go, and copied again at
// every try: gigabytes within seconds.
TEST_F(Recovery, AFileThatCannotBeRemovedIsNotCopied) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may change any folder";
    const QString source = touch(QStringLiteral("shared/big.mp3"), QByteArray(1 << 20, 'x'));
    const QString folder = QFileInfo(source).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_THROW(quarantine_audio_file(source, root()), OSError);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QFile::exists(source));
    QDirIterator copies(root(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(copies.hasNext());
}

// Setting a file aside reads it and may copy it whole (from another file system): that work runs
// on a thread of its own (which reports the link it finds in the day folder's place), and the
// outcome reaches the caller through its event loop. The folders made are the operator's alone,
// whatever the umask.
TEST_F(Recovery, AFileIsSetAsideOffTheCallingThread) {
    const ManualClock clock(DateTime::from_wall(QDate(2026, 1, 2), QTime(8, 0), QTimeZone::utc()));
    const QString source = touch(QStringLiteral("music/bad.mp3"));
    const QString day = root() + QStringLiteral("/2026-01-02");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/elsewhere")));
    ASSERT_TRUE(QDir().mkpath(root()));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/elsewhere"), day));
    std::mutex lock;
    std::vector<QThread*> reporters;
    set_unsafe_file_listener([&](const QString&) {
        const std::lock_guard hold(lock);
        reporters.push_back(QThread::currentThread());
    });
    reporters.clear();  // those of earlier tests, handed over at once
    AudioDisposal disposal(clock);
    QEventLoop loop;
    std::optional<QString> outcome;
    const mode_t umask_before = ::umask(0);
    disposal.dispose(source, QStringLiteral("quarantine"), root(), [&](const QString& disposition) {
        outcome = disposition;
        loop.quit();
    });
    EXPECT_FALSE(outcome.has_value());
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ::umask(umask_before);
    set_unsafe_file_listener({});
    EXPECT_EQ(outcome, QStringLiteral("quarantined:") + day + QStringLiteral("/bad.mp3"));
    ASSERT_EQ(reporters.size(), 1u);
    EXPECT_NE(reporters.front(), QThread::currentThread());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(day).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(Recovery, CompensationPicksTheLongestFittingFiller) {
    const QString a = touch(QStringLiteral("fill/a.mp3"));
    const QString b = touch(QStringLiteral("fill/b.mp3"));
    const QString c = touch(QStringLiteral("fill/c.mp3"));
    const QString gone = dir.path() + QStringLiteral("/fill/gone.mp3");
    struct Case {
        std::int64_t gap;
        std::map<QString, std::int64_t> durations;
        QStringList rejected;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {4999, {{a, 2000}}, {}, std::nullopt},
        {5000, {{a, 10000}, {b, 10001}}, {}, a},
        {5000, {{a, 999}, {b, -4}}, {}, std::nullopt},
        {60000, {{a, 30000}, {b, 30000}, {c, 1000}}, {}, b},  // tie: greater path text
        {60000, {{a, 30000}, {b, 30000}}, {b.toUpper()}, a},
        {60000, {{a, 20000}, {gone, 50000}}, {}, a},
        {60000, {}, {}, std::nullopt},
    };
    for (const auto& c_ : cases) {
        EXPECT_EQ(choose_compensation({gone, c, b, a}, c_.durations, c_.gap, c_.rejected), c_.expected) << c_.gap;
        EXPECT_EQ(choose_compensation({a, b, c, gone}, c_.durations, c_.gap, c_.rejected), c_.expected) << c_.gap;
    }
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path() + QStringLiteral("/fill"));
    EXPECT_EQ(choose_compensation({a, b}, {{a, 3000}, {b, 4000}}, 9000, {QStringLiteral("../fill/./b.mp3")}), a);
    QDir::setCurrent(cwd);
}

TEST_F(Recovery, OnlyAReadableAudioFileIsProbedForDamage) {
    const QString damaged = touch(QStringLiteral("damaged.mp3"), "garbage");
    // Raw AAC: TagLib reads no length from it, yet it is a good file.
    const QString good = test_support::write_encoded_tone(dir.path(), QStringLiteral("good.aac"), QStringLiteral("aac"), 44100, 1, 0.5);
    const QString other = touch(QStringLiteral("notes.txt"), "garbage");
    const QString locked = touch(QStringLiteral("locked.mp3"), "garbage");
    EXPECT_TRUE(damage_can_be_confirmed(damaged));
    EXPECT_TRUE(damage_can_be_confirmed(good));  // the decoding probe decides
    EXPECT_FALSE(damage_can_be_confirmed(other));                              // not an audio suffix
    EXPECT_FALSE(damage_can_be_confirmed(QStringLiteral("damaged.mp3")));      // relative
    EXPECT_FALSE(damage_can_be_confirmed(dir.path() + QStringLiteral("/no.mp3")));  // missing
    // Set aside only when the metadata reader cannot measure it either.
    EXPECT_TRUE(decoding_failure_confirmed(damaged));
    EXPECT_FALSE(decoding_failure_confirmed(good));
    // A file the program may not read fails for the permission, not for damage.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther);
    QFile::setPermissions(locked, QFile::WriteOwner);
    const auto verdicts = test_support::run_unprivileged([&] {
        return QStringList{damage_can_be_confirmed(locked) || decoding_failure_confirmed(locked) ? "locked" : "",
                           decoding_failure_confirmed(damaged) ? "damaged" : ""};
    });
    ASSERT_TRUE(verdicts.has_value());
    EXPECT_EQ(*verdicts, (QStringList{"", "damaged"}));
}

}  // namespace

// A server that restarts answers within seconds: it is asked at a quick pace then, so that the
// air is back within a second of its answer, and less and less often once the outage lasts.
TEST(OutputRetryPace, QuickWhileARestartIsLikelyThenSlowerAndQuickAgainAfterEachLoss) {
    FakeDeck deck;
    deck.output_answers = false;
    int resumed = 0;
    OutputRetry retry([&deck] { return static_cast<MediaDeck*>(&deck); }, [&resumed] { ++resumed; }, nullptr);
    const auto pace_after_loss = [&] {
        retry.lost(true);
        std::vector<int> intervals{retry.timer->interval()};
        for (int i = 0; i < OutputRetry::QUICK_TRIES + 4; ++i) {
            retry.try_now();
            intervals.push_back(retry.timer->interval());
        }
        return intervals;
    };
    for (int loss = 0; loss < 2; ++loss) {
        const std::vector<int> intervals = pace_after_loss();
        for (int i = 0; i < OutputRetry::QUICK_TRIES; ++i) EXPECT_EQ(intervals[std::size_t(i)], OutputRetry::FIRST_DELAY_MS) << i;
        EXPECT_EQ(intervals[OutputRetry::QUICK_TRIES], 2 * OutputRetry::FIRST_DELAY_MS);
        EXPECT_EQ(intervals.back(), OutputRetry::LONGEST_DELAY_MS);
        // The server answers: the media is loaded again and given time to move.
        deck.output_answers = true;
        retry.try_now();
        EXPECT_EQ(resumed, loss + 1);
        EXPECT_EQ(retry.timer->interval(), OutputRetry::RESUMED_PATIENCE_MS);
        retry.end();
        deck.output_answers = false;
    }
}
