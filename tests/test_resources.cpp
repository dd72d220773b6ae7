/*
 * Checks how built-in sound clips and icons are located under an application folder, and that the
 * shipped clips can be played. Some tests use the real files, through the folder beside the test
 * program or the source tree, and read them with TagLib, QAudioDecoder and QMediaPlayer. The
 * others build a throwaway folder tree with FakeInstall and point the lookups at it with a
 * ScopedApplicationFolder. That redirection is shared state lasting as long as the scoped object,
 * so each such test creates the install first and the scope second. Lookups that find nothing are
 * expected to return an empty string.
 */
#include "raravu_rarive/settings/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QAudioDecoder>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

using namespace raravu_rarive;

namespace {

// Order matters: the list test drops the first entry with mid(1) and then expects "dhuhr" first
// and "isha" last in the result.
const QStringList ADHAN_KEYS{"fajr", "dhuhr", "asr", "maghrib", "isha"};
const QStringList SPECIAL_KINDS{"morning", "evening", "night", "before_adhan"};

// An application folder of our own, holding whichever built-in clips a case asks for.
class FakeInstall {
public:
    // Uses dir_ to initialise root_, which works because dir_ is declared first and so constructed
    // first. The root is a subfolder, leaving room beside it in the temporary folder for the
    // symbolic link test.
    FakeInstall() : root_(dir_.path() + "/app") { QDir().mkpath(root_); }

    QString root() const { return root_; }
    // canonicalFilePath() gives an empty string for a path that does not exist, so call this only
    // after the file or folder has been created. Otherwise an expected value becomes empty and
    // would match a failed lookup.
    QString canonical(const QString& relative) const {
        return QFileInfo(root_ + "/" + relative).canonicalFilePath();
    }
    // Creates parent folders as needed. The three bytes written make a regular file for the
    // lookups to find, not a playable clip. A failed ASSERT_TRUE returns from this helper only;
    // the calling test is marked failed but carries on.
    void add(const QString& relative) {
        const QString path = root_ + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    // The adhan map holds bare file names, which need the folder prefix, while the special map
    // already holds paths relative to the root.
    void add_all() {
        for (const auto& [key, name] : BUILTIN_ADHAN_FILENAMES) add("assets/builtin_audio/adhans/" + name);
        for (const auto& [kind, relative] : BUILTIN_SPECIAL_PATHS) add(relative);
    }
    QString temp_path() const { return dir_.path(); }

private:
    // Deletes the whole tree when destroyed, so it must outlive any scope that points at it.
    QTemporaryDir dir_;
    QString root_;
};

QString adhan_relative(const QString& prayer) { return "assets/builtin_audio/adhans/" + prayer + ".mp3"; }

}  // namespace

TEST(Resources, ApplicationFolderIsTheResolvedExecutableFolder) {
    const QString expected = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    EXPECT_EQ(application_folder(), expected);
    EXPECT_EQ(resource_path("assets/dazaro.svg"), expected + "/assets/dazaro.svg");
    // Not tested for existence.
    EXPECT_EQ(resource_path("assets/none/such.mp3"), expected + "/assets/none/such.mp3");
}

// The counts come first for a reason: a missing clip would give an empty string on both sides of
// the path comparison below, and only the size check would then notice.
TEST(Resources, ShippedClipsAndIconsLieBesideTheProgramAndAreFound) {
    // The build copies assets/ beside every program, the test programs included.
    EXPECT_EQ(builtin_adhan_files().size(), 5);
    EXPECT_EQ(builtin_special_files().size(), 4);
    for (const QString& prayer : ADHAN_KEYS) {
        EXPECT_EQ(builtin_adhan_file(prayer), QFileInfo(resource_path(adhan_relative(prayer))).canonicalFilePath());
    }
    EXPECT_TRUE(QFileInfo(resource_path("assets/dazaro.svg")).isFile());
    EXPECT_TRUE(QFileInfo(resource_path("assets/chevron_down.svg")).isFile());
}

TEST(Resources, ShippedClipsAreRealMp3FilesWithADuration) {
    // Reads from the source tree instead of the copy beside the program, so the result does not
    // depend on the build's copying step.
    const QString assets = QStringLiteral(DAZARO_SOURCE_DIR) + "/";
    QStringList relatives;
    for (const QString& prayer : ADHAN_KEYS) relatives << adhan_relative(prayer);
    for (const auto& [kind, relative] : BUILTIN_SPECIAL_PATHS) relatives << relative;
    for (const QString& relative : relatives) {
        SCOPED_TRACE(relative.toStdString());
        // Kept in a named variable because constData() points into it and must stay valid while
        // TagLib opens the file.
        const QByteArray path = QFile::encodeName(assets + relative);
        TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Accurate);
        // These two are assertions because the lines after them dereference the result. A failure
        // ends the whole test, leaving later clips unchecked.
        ASSERT_FALSE(ref.isNull());
        ASSERT_NE(ref.audioProperties(), nullptr);
        // Milliseconds, with both bounds excluded: a clip of 1000 or 15000 fails, one of 1001
        // passes.
        EXPECT_GT(ref.audioProperties()->lengthInMilliseconds(), 1000);
        EXPECT_LT(ref.audioProperties()->lengthInMilliseconds(), 15000);
    }
    for (const char* icon : {"assets/dazaro.svg", "assets/chevron_down.svg"}) {
        EXPECT_TRUE(QFileInfo(assets + icon).isFile()) << icon;
    }
}

TEST(Resources, ShippedClipsDecodeThroughTheMediaBackend) {
    for (const QString& path : builtin_adhan_files() + builtin_special_files()) {
        SCOPED_TRACE(path.toStdString());
        QAudioDecoder decoder;
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(22050);
        format.setChannelCount(1);
        decoder.setAudioFormat(format);
        decoder.setSource(QUrl::fromLocalFile(path));
        qint64 decoded_us = 0;
        bool failed = false;
        QEventLoop loop;
        // QAudioBuffer::duration() is in microseconds, so the sum is the length of audio actually
        // decoded, not a length claimed by the file's header.
        QObject::connect(&decoder, &QAudioDecoder::bufferReady, [&] { decoded_us += decoder.read().duration(); });
        QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
        // qOverload selects the error signal, since QAudioDecoder also has a getter named error.
        QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), [&] {
            failed = true;
            loop.quit();
        });
        // Keeps a stalled decoder from hanging the test. A timeout does not set failed, so a stall
        // shows up through the decoded length below. With loop as the context object, a pending
        // timer is dropped when loop goes out of scope and cannot disturb the next clip.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        decoder.start();
        loop.exec();
        EXPECT_FALSE(failed) << decoder.errorString().toStdString();
        // One second in microseconds, the same lower limit the other clip tests express as 1000
        // milliseconds.
        EXPECT_GT(decoded_us, 1000000);
    }
}

TEST(Resources, ShippedClipsReportTheirDurationToThePlayerOnLoading) {
    // The player needs a sound server to build its pipeline; the test command starts one.
    if (qEnvironmentVariableIsEmpty("PULSE_RUNTIME_PATH")) GTEST_SKIP() << "no test sound server";
    for (const QString& path : builtin_adhan_files() + builtin_special_files()) {
        SCOPED_TRACE(path.toStdString());
        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);
        QEventLoop loop;
        // A duration of zero or less is ignored, so a reset to "unknown" during loading does not
        // end the wait early.
        QObject::connect(&player, &QMediaPlayer::durationChanged, &loop, [&](qint64 ms) {
            if (ms > 0) loop.quit();
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        player.setSource(QUrl::fromLocalFile(path));
        // The duration may already be known when setSource() returns. The quit() it triggered
        // would have come before exec() and been lost, so waiting then would last until the
        // timeout.
        if (player.duration() <= 0) loop.exec();
        EXPECT_EQ(player.error(), QMediaPlayer::NoError) << player.errorString().toStdString();
        EXPECT_GT(player.duration(), 1000);
    }
}

TEST(Resources, AdhanLookupUsesOnlyTheFiveExactKeys) {
    FakeInstall install;
    install.add_all();
    // A real file for a name outside the five keys: the empty result for "sunrise" below therefore
    // proves that the key is refused, not that the clip is missing.
    install.add("assets/builtin_audio/adhans/sunrise.mp3");
    const ScopedApplicationFolder folder(install.root());

    for (const QString& prayer : ADHAN_KEYS) {
        EXPECT_EQ(builtin_adhan_file(prayer), install.canonical(adhan_relative(prayer))) << prayer.toStdString();
    }
    for (const char* other : {"sunrise", "Fajr", "FAJR", "", "fajr ", "preview"}) {
        EXPECT_EQ(builtin_adhan_file(other), QString()) << other;
    }
}

TEST(Resources, ListsLeaveOutMissingClipsInMapOrder) {
    FakeInstall install;
    // Leaves out "fajr" only, so four adhan clips remain.
    for (const QString& prayer : ADHAN_KEYS.mid(1)) install.add(adhan_relative(prayer));
    install.add("assets/builtin_audio/remembrances/evening/default.mp3");
    install.add("assets/builtin_audio/before_adhan/default.mp3");
    const ScopedApplicationFolder folder(install.root());

    const QStringList adhans = builtin_adhan_files();
    ASSERT_EQ(adhans.size(), 4);
    EXPECT_EQ(adhans.first(), install.canonical(adhan_relative("dhuhr")));
    EXPECT_EQ(adhans.last(), install.canonical(adhan_relative("isha")));
    EXPECT_EQ(builtin_special_files(),
              QStringList({install.canonical("assets/builtin_audio/remembrances/evening/default.mp3"),
                           install.canonical("assets/builtin_audio/before_adhan/default.mp3")}));
}

TEST(Resources, AFolderOrAnEmptyFolderIsNoClip) {
    FakeInstall install;
    // mkpath() turns the last path component into a folder too, so the clip's name exists but is
    // not a regular file.
    QDir().mkpath(install.root() + "/" + adhan_relative("fajr"));  // a folder named fajr.mp3
    QDir().mkpath(install.root() + "/assets/builtin_audio/remembrances/night");
    QDir().mkpath(install.root() + "/assets/builtin_audio/remembrances/morning/default.mp3");
    const ScopedApplicationFolder folder(install.root());

    EXPECT_EQ(builtin_adhan_file("fajr"), QString());
    EXPECT_EQ(builtin_special_file("morning"), QString());
    // The folder exists here, yet the lookup is empty: a folder counts only when its default clip
    // is a regular file.
    EXPECT_EQ(builtin_special_folder("morning"), QString());
    EXPECT_EQ(builtin_special_folder("night"), QString());
    EXPECT_TRUE(builtin_adhan_files().isEmpty());
    EXPECT_TRUE(builtin_special_files().isEmpty());
}

TEST(Resources, ClipsAddedOrRemovedWhileRunningAreSeenAtTheNextCall) {
    FakeInstall install;
    // The scope is set once, before the clip exists, so the changing answers below come from
    // looking at the disk on each call.
    const ScopedApplicationFolder folder(install.root());
    EXPECT_EQ(builtin_special_file("night"), QString());
    install.add("assets/builtin_audio/remembrances/night/default.mp3");
    EXPECT_EQ(builtin_special_file("night"), install.canonical("assets/builtin_audio/remembrances/night/default.mp3"));
    QFile::remove(install.root() + "/assets/builtin_audio/remembrances/night/default.mp3");
    EXPECT_EQ(builtin_special_file("night"), QString());
}

TEST(Resources, SpecialFilesAndFoldersPerKind) {
    FakeInstall install;
    install.add_all();
    const ScopedApplicationFolder folder(install.root());

    for (const auto& [kind, relative] : BUILTIN_SPECIAL_PATHS) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_EQ(builtin_special_file(kind), install.canonical(relative));
        EXPECT_EQ(builtin_special_folder(kind), QFileInfo(install.canonical(relative)).absolutePath());
    }
    // The loop takes its expectations from the map itself; this line pins one folder to a path
    // written out by hand.
    EXPECT_EQ(builtin_special_folder("before_adhan"), install.canonical("assets/builtin_audio/before_adhan"));
    for (const char* other : {"Morning", "fajr", "", "friday"}) {
        EXPECT_EQ(builtin_special_file(other), QString()) << other;
        EXPECT_EQ(builtin_special_folder(other), QString()) << other;
    }
}

TEST(Resources, MarkersResolveToFoldersOnlyForTheirKinds) {
    FakeInstall install;
    install.add_all();
    const ScopedApplicationFolder folder(install.root());
    const QString before = install.canonical("assets/builtin_audio/before_adhan");
    const QString night = install.canonical("assets/builtin_audio/remembrances/night");

    struct Case {
        QString source;
        QString kind;
        QString expected;
    };
    // The two markers differ on a kind they do not serve: the special marker gives an empty string
    // for "friday", while the before-adhan marker comes back unchanged for "morning". Text that is
    // not a marker, including an empty source or the lookalike in the last row, passes through
    // untouched, and the folder it names need not exist.
    const std::vector<Case> cases{
        {BUILTIN_SPECIAL_SOURCE, "night", night},
        {BUILTIN_SPECIAL_SOURCE, "before_adhan", before},
        {BUILTIN_SPECIAL_SOURCE, "friday", ""},
        {BUILTIN_BEFORE_ADHAN_SOURCE, "before_adhan", before},
        {BUILTIN_BEFORE_ADHAN_SOURCE, "morning", BUILTIN_BEFORE_ADHAN_SOURCE},
        {"/srv/audio/morning", "morning", "/srv/audio/morning"},
        {"", "evening", ""},
        {"__builtin_special__", "night", "__builtin_special__"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_special_folder(c.source, c.kind), c.expected)
            << c.source.toStdString() << " / " << c.kind.toStdString();
    }
}

TEST(Resources, TransitionClipOnlyBeforeAPrayerAndOnlyForTheMarker) {
    FakeInstall install;
    install.add_all();
    const ScopedApplicationFolder folder(install.root());
    // Taken before the removal at the end of the test, since a canonical path can no longer be
    // obtained once the file is gone.
    const QString clip = install.canonical("assets/builtin_audio/before_adhan/default.mp3");

    EXPECT_EQ(builtin_transition_file(BUILTIN_BEFORE_ADHAN_SOURCE, "before", "prayer"), clip);
    EXPECT_EQ(builtin_transition_file(BUILTIN_BEFORE_ADHAN_SOURCE, "after", "prayer"), QString());
    EXPECT_EQ(builtin_transition_file(BUILTIN_BEFORE_ADHAN_SOURCE, "before", "friday"), QString());
    EXPECT_EQ(builtin_transition_file(BUILTIN_BEFORE_ADHAN_SOURCE, "Before", "prayer"), QString());
    EXPECT_EQ(builtin_transition_file(BUILTIN_SPECIAL_SOURCE, "before", "prayer"), QString());
    // Even the folder that really holds the clip is refused, because the source is compared with
    // the marker, not resolved.
    EXPECT_EQ(builtin_transition_file(install.canonical("assets/builtin_audio/before_adhan"), "before", "prayer"),
              QString());

    QFile::remove(clip);
    EXPECT_EQ(builtin_transition_file(BUILTIN_BEFORE_ADHAN_SOURCE, "before", "prayer"), QString());
}

TEST(Resources, PathsThroughASymbolicLinkComeBackResolved) {
    FakeInstall install;
    install.add_all();
    const QString link = install.temp_path() + "/linked";
    ASSERT_TRUE(QFile::link(install.root(), link));
    const ScopedApplicationFolder folder(link);

    // resource_path does not resolve; the lookups do, and agree from call to call.
    EXPECT_EQ(resource_path(adhan_relative("asr")), link + "/" + adhan_relative("asr"));
    const QString first = builtin_adhan_file("asr");
    EXPECT_EQ(first, install.canonical(adhan_relative("asr")));
    // Guards against an answer that still runs through the link, which would make the same clip
    // appear under two different paths.
    EXPECT_FALSE(first.startsWith(link));
    EXPECT_EQ(builtin_adhan_file("asr"), first);
    EXPECT_EQ(builtin_special_folder("evening"), install.canonical("assets/builtin_audio/remembrances/evening"));
}

TEST(Resources, ScopedFolderRestoresThePreviousFolder) {
    const QString original = application_folder();
    {
        FakeInstall outer_install;
        const ScopedApplicationFolder outer(outer_install.root());
        {
            FakeInstall inner_install;
            const ScopedApplicationFolder inner(inner_install.root());
            // An overriding folder is returned exactly as given, whereas the default one is the
            // resolved executable folder.
            EXPECT_EQ(application_folder(), inner_install.root());
        }
        // Ending the inner scope must bring back the outer override, not the default folder, so
        // nested scopes have to end in reverse order of creation.
        EXPECT_EQ(application_folder(), outer_install.root());
    }
    EXPECT_EQ(application_folder(), original);
}
