// The threads that carry a playing deck's sound run ahead of ordinary work where the process may
// raise them, and the GUI thread, which paints, does not: on a machine busy with other work the
// air broke off and rows started seconds late while the program's threads had no more of the
// processor than every busy loop beside them.

#include "raravu_rarive/platform/gst_deck.h"
#include "support/audio_fixtures.h"
#include "support/wav_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace raravu_rarive;

namespace {

// The nice value of every thread of this process, by its name.
std::vector<std::pair<QByteArray, int>> thread_priorities() {
    std::vector<std::pair<QByteArray, int>> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(thread + QStringLiteral("/comm")));
        if (!name.open(QIODevice::ReadOnly)) continue;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(thread.toInt()));
        if (errno == 0) threads.emplace_back(name.readAll().trimmed(), nice);
    }
    return threads;
}

// Whether this process may lower a thread's nice value at all (root, or a nice limit that allows).
bool may_raise_threads() {
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur > 20);
}

}  // namespace

TEST(SoundThreadPriority, APlayingDecksThreadsRunAheadAndTheGuiThreadDoesNot) {
    if (!test_support::sound_server_reachable()) GTEST_SKIP() << "no sound server (run through ./test.sh)";
    if (!may_raise_threads()) GTEST_SKIP() << "this process may not raise a thread's priority";
    QTemporaryDir dir;
    const QString tone = QDir(dir.path()).filePath(QStringLiteral("tone.wav"));
    test_support::write_sine_wav(tone, 3.0, 440.0, -12.0);
    const int gui_nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    GstDeck deck;
    deck.set_source(QUrl::fromLocalFile(tone));
    deck.play();
    QElapsedTimer waited;
    waited.start();
    while (deck.position() < 300 && waited.elapsed() < 30000) QTest::qWait(10);
    ASSERT_GE(deck.position(), 300) << "the tone never played";

    const auto threads = thread_priorities();
    const auto favoured = std::count_if(threads.begin(), threads.end(), [gui_nice](const auto& t) { return t.second < gui_nice; });
    const bool server_loop = std::any_of(threads.begin(), threads.end(),
                                         [gui_nice](const auto& t) { return t.first == "threaded-ml" && t.second < gui_nice; });
    EXPECT_GE(favoured, 2) << "no streaming thread runs ahead";
    EXPECT_TRUE(server_loop) << "the sound-server connection's thread runs as ordinary work";
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))), gui_nice) << "the GUI thread must paint after the air";
    deck.stop();
}
