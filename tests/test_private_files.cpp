/*
 * Checks that the program's files and folders end up readable and writable by their owner alone,
 * whatever already lies under their name. Creating, appending and replacing are run through one
 * table of writers, so all three are held to the same rules for planted links and for modes. A
 * listener collects the reports made while it is in scope, and the tests count them to separate
 * what must be announced from what is put right silently. Cases that need special rights, giving a
 * file to another user or mounting a small disk, skip themselves where that is refused.
 */
#include "raravu_rarive/platform/private_files.h"

#include "support/small_file_system.h"
#include "support/test_env.h"
#include "support/unsafe_file_reports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace raravu_rarive;
using test_support::read_file;
using test_support::write_file;

namespace {

std::string native_of(const QString& path) { return QFile::encodeName(path).toStdString(); }

// lstat examines the name itself, so a link gives its own mode and not its target's. The mask
// keeps the permission, setuid, setgid and sticky bits and drops the file type. A failure gives 0,
// which equals none of the expected modes.
unsigned mode_of(const QString& path) {
    struct stat info {};
    if (::lstat(native_of(path).c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

bool is_link(const QString& path) {
    struct stat info {};
    return ::lstat(native_of(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}


// The umask belongs to the whole process, so the previous value is put back in the destructor,
// even when a failed ASSERT leaves the test early.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

bool write_through(int fd, const char* text) {
    if (fd < 0) return false;
    const bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
    // close stands first so that it also runs after a short write; with ok in front, the
    // descriptor would stay open.
    return ::close(fd) == 0 && ok;
}

struct Writer {
    const char* name;
    std::function<bool(const std::string& path)> write;  // writes "new"
};

// All three leave the same three bytes in a new file, so one expected content serves them all.
const std::vector<Writer> WRITERS = {
    {"create", [](const std::string& path) { return write_through(create_private_file(path), "new"); }},
    {"append", [](const std::string& path) { return append_private(path, "new", 3); }},
    {"replace", [](const std::string& path) { return replace_private_file(path, "new", 3); }},
};

TEST(PrivateFilesTest, ALinkPlantedUnderAnyNameIsReplacedReportedAndNeverWrittenThrough) {
    for (const Writer& writer : WRITERS) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir ours, elsewhere;
        const QString victim = elsewhere.filePath("root-owned.conf");
        ASSERT_TRUE(write_file(victim, "precious"));
        const QString name = ours.filePath("settings.tmp");
        // The existing target shows whether old content is overwritten, the missing one whether a
        // file is created at the far end of the link. Three writers and two targets make six
        // rounds.
        for (const QString& target : {victim, elsewhere.filePath("not-there-yet")}) {
            ASSERT_EQ(::symlink(native_of(target).c_str(), native_of(name).c_str()), 0);
            test_support::UnsafeFileReports reports;
            EXPECT_TRUE(writer.write(native_of(name)));
            EXPECT_FALSE(is_link(name));
            EXPECT_EQ(read_file(name), "new");
            EXPECT_EQ(mode_of(name), 0600u);
            EXPECT_EQ(read_file(victim), "precious");
            EXPECT_FALSE(QFile::exists(elsewhere.filePath("not-there-yet")));
            ASSERT_EQ(reports.heard.size(), 1) << reports.heard.join('\n').toStdString();
            EXPECT_TRUE(reports.heard[0].contains(name)) << reports.heard[0].toStdString();
            // The name has to be free again, or the next symlink call would fail because it
            // already exists.
            ASSERT_TRUE(QFile::remove(name));
        }
    }
}

TEST(PrivateFilesTest, UnderAnUmaskOfNothingFoldersAre0700AndFiles0600) {
    QTemporaryDir root;
    // With a umask of 0 nothing is filtered out, so 0700 and 0600 have to be asked for by the code
    // itself; a file opened with 0666 would stay 0666.
    const ScopedUmask open_to_all(0);
    const QString folder = root.filePath("DAZARO/ZizareVurud/logs");
    ASSERT_TRUE(make_private_folders(native_of(folder)));
    for (const QString& made : {root.filePath("DAZARO"), root.filePath("DAZARO/ZizareVurud"), folder})
        EXPECT_EQ(mode_of(made), 0700u) << made.toStdString();
    for (const Writer& writer : WRITERS) {
        const QString name = QDir(folder).filePath(QString::fromLatin1(writer.name));
        EXPECT_TRUE(writer.write(native_of(name)));
        EXPECT_EQ(mode_of(name), 0600u) << writer.name;
    }
    // Nothing of a replacement's own temporary file stays behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST(PrivateFilesTest, WhatOthersCouldWriteIsReportedAndMadePrivateWhatOthersCouldReadSilently) {
    QTemporaryDir root;
    struct Case {
        const char* name;
        bool folder;
        mode_t mode;
        bool reported;
        unsigned after;
    };
    // The write bits for group and others, 022, decide about the report: 0666 & 022 is 022, so it
    // is announced, while 0644 & 022 is 0 and the mode is tightened silently.
    const Case cases[] = {
        {"settings.json", false, 0666, true, 0600},  {"settings.backup.json", false, 0644, false, 0600},
        {"logs", true, 0777, true, 0700},            {"system-audio", true, 0755, false, 0700},
        {"quiet.json", false, 0600, false, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath(c.name);
        ASSERT_TRUE(c.folder ? QDir().mkdir(path) : write_file(path, "{}"));
        // chmod is not filtered by the umask, so the starting mode is exactly the one in the
        // table.
        ASSERT_EQ(::chmod(native_of(path).c_str(), c.mode), 0);
        test_support::UnsafeFileReports reports;
        EXPECT_TRUE(make_private(native_of(path)));
        EXPECT_EQ(mode_of(path), c.after);
        EXPECT_EQ(reports.heard.size(), c.reported ? 1 : 0) << reports.heard.join('\n').toStdString();
    }

    // Another user's document under the program's name: reported, and the journal's append
    // replaces such a file rather than writing into it.
    const QString foreign = root.filePath("foreign.json");
    ASSERT_TRUE(write_file(foreign, "{}"));
    // Giving a file away normally needs root. The cases above have already run by now, so a skip
    // loses just this last part.
    if (::chown(native_of(foreign).c_str(), 4242, 4242) != 0) GTEST_SKIP() << "cannot give a file to another user here";
    test_support::UnsafeFileReports reports;
    EXPECT_FALSE(make_private(native_of(foreign)));
    ASSERT_EQ(reports.heard.size(), 1);
    EXPECT_TRUE(reports.heard[0].contains("another user")) << reports.heard[0].toStdString();
    EXPECT_TRUE(append_private(native_of(foreign), "line\n", 5));
    EXPECT_EQ(read_file(foreign), "line\n");
    // One listener spans both calls: the first report comes from make_private, the second from
    // append_private.
    EXPECT_EQ(reports.heard.size(), 2);
}

TEST(PrivateFilesTest, ALinkInPlaceOfAFolderIsReplacedUnlessItIsTheDataFolderItself) {
    QTemporaryDir root, elsewhere;
    const QString logs = root.filePath("logs");
    ASSERT_EQ(::symlink(native_of(elsewhere.path()).c_str(), native_of(logs).c_str()), 0);
    // With false the final link is accepted as it is; the default call further down replaces it.
    // The listener is created between the two, so its single report belongs to the second call.
    ASSERT_TRUE(make_private_folders(native_of(logs), false));
    EXPECT_TRUE(is_link(logs));  // the operator's data folder on another disk
    test_support::UnsafeFileReports reports;
    ASSERT_TRUE(make_private_folders(native_of(logs)));
    EXPECT_FALSE(is_link(logs));
    EXPECT_EQ(mode_of(logs), 0700u);
    EXPECT_EQ(reports.heard.size(), 1);
    EXPECT_TRUE(QFileInfo(elsewhere.path()).isDir());
}

TEST(PrivateFilesTest, ForeignThingsUnderAJournalNameAreReplacedAndAFullDiskLeavesNoCutLine) {
    QTemporaryDir root;
    const QString pipe = root.filePath("broadcast-2026-03.jsonl");
    ASSERT_EQ(::mkfifo(native_of(pipe).c_str(), 0666), 0);
    {
        test_support::UnsafeFileReports reports;
        EXPECT_TRUE(append_private(native_of(pipe), "line\n", 5));  // no reader: it would block
        EXPECT_EQ(read_file(pipe), "line\n");
        EXPECT_EQ(reports.heard.size(), 1);
    }

    // mount answers with an empty text on success and otherwise with the reason, which becomes the
    // skip message. The pipe check has already run.
    test_support::SmallFileSystem disk;
    if (const QString refused = disk.mount("size=16k"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    const QString journal = disk.filePath("broadcast-2026-03.jsonl");
    ASSERT_TRUE(append_private(native_of(journal), "first\n", 6));
    // 64 KiB cannot fit on a 16 KiB disk, so the append must fail, and whatever part of it was
    // written must be gone from the journal again.
    const std::string large(64 * 1024, 'x');
    EXPECT_FALSE(append_private(native_of(journal), large.data(), large.size()));
    EXPECT_EQ(read_file(journal), "first\n");
    ASSERT_TRUE(disk.make_read_only().isEmpty());
    EXPECT_FALSE(append_private(native_of(journal), "second\n", 7));
    EXPECT_FALSE(replace_private_file(native_of(disk.filePath("tone.wav")), "x", 1));
    EXPECT_EQ(read_file(journal), "first\n");
}

}  // namespace
