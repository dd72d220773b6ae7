/*
 * Checks the hourly chime from the tone files it writes to the moments at which it sounds them.
 * Most tests hand HourlyChime a factory whose sounds make no noise but note their calls in a
 * SoundLog, and then compare that log or the files on disk. Time is passed to tick() as a value,
 * so no test waits for a real hour. The last test leaves the factory out and looks at the Qt sound
 * effects the chime then makes for itself.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/computer/hourly_chime.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace raravu_rarive;
using raravu_rarive::test_support::read_file;

namespace {

// Filled through references held by the factory and its sounds, so a log has to outlive the chime
// that uses it.
struct SoundLog {
    std::vector<QString> events;  // "<file> stop", "<file> play", "<file> volume 0.45"
    std::vector<QString> sources;
};

// Events carry the bare file name, which keeps the expected lists free of the temporary folder;
// the full path goes to the sources once, when the sound is made.
class RecordingSound : public ChimeSound {
public:
    RecordingSound(const QString& path, SoundLog& log) : name_(QFileInfo(path).fileName()), log_(log) {
        log_.sources.push_back(path);
    }
    // arg() prints a double in its short form, so full volume reads "1" and not "1.00".
    void set_volume(double level) override { log_.events.push_back(name_ + QStringLiteral(" volume %1").arg(level)); }
    void stop() override { log_.events.push_back(name_ + QStringLiteral(" stop")); }
    void play() override { log_.events.push_back(name_ + QStringLiteral(" play")); }

private:
    QString name_;
    SoundLog& log_;
};

// The parent object is ignored: the returned pointer alone owns the sound.
ChimeSoundFactory recording(SoundLog& log) {
    return [&log](const QString& path, QObject*) { return std::make_unique<RecordingSound>(path, log); };
}

// Reads the 16-bit little-endian samples after the 44-byte header. The bytes go through quint8 so
// that a high bit does not spread into the other byte, and qint16 then restores the sign: ff ff is
// 65535 and becomes -1. A file no longer than its header gives an empty list.
std::vector<int> samples_of(const QByteArray& wav) {
    std::vector<int> samples;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        samples.push_back(qint16(quint8(wav[at]) | (quint8(wav[at + 1]) << 8)));
    return samples;
}

// Shifts make the byte order the same on any host: 22050 is 0x5622 and becomes 22 56 00 00.
QByteArray le32(quint32 v) {
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    return QByteArray(bytes, 4);
}

// The canonical 44-byte header of a 22050 Hz mono 16-bit PCM file, field by field.
QByteArray expected_header(quint32 data_bytes) {
    // The RIFF size leaves out its own first 8 bytes, hence 36 + data: 5328 for the short tone.
    // 44100 is the bytes per second, 22050 samples of 2 bytes. The two short fields hold zero
    // bytes, so their length of 4 must be given or they would be cut at the first zero.
    return QByteArray("RIFF") + le32(36 + data_bytes) + QByteArray("WAVEfmt ") + le32(16) +
           QByteArray("\x01\x00\x01\x00", 4) + le32(22050) + le32(44100) + QByteArray("\x02\x00\x10\x00", 4) +
           QByteArray("data") + le32(data_bytes);
}

DateTime at(int year, int month, int day, int hour, int minute, int second) {
    return DateTime::naive(QDate(year, month, day), QTime(hour, minute, second));
}

TEST(HourlyChimeTones, FilesMatchTheirFiguresByteForByte) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b/system-audio"));
    SoundLog log;
    HourlyChime chime(folder, nullptr, recording(log));
    ASSERT_TRUE(QFileInfo(folder).isDir());  // made with its missing parents

    // The size is the data plus the 44 header bytes, 5292 + 44 = 5336. At 2 bytes a sample the
    // short tone has 2646 samples, or 0.12 s, and the long one 17199, or 0.78 s.
    struct Tone {
        const char* file;
        qsizetype size;
        quint32 data;
        std::vector<int> first, last;
    };
    const std::vector<Tone> tones = {
        {"hourly-short.wav", 5336, 5292, {0, 15, 59, 124, 203, 283}, {174, 116, 53, 0}},
        {"hourly-long.wav", 34442, 34398, {0, 12, 47, 101, 171, 250}, {34, -1, -13, 0}},
    };
    for (const Tone& tone : tones) {
        const QByteArray wav = read_file(QDir(folder).filePath(tone.file));
        // Has to stop the test on a wrong size: the ranges of six and four samples below would run
        // outside a shorter list.
        ASSERT_EQ(wav.size(), tone.size) << tone.file;
        EXPECT_EQ(wav.left(44), expected_header(tone.data)) << tone.file;
        const std::vector<int> samples = samples_of(wav);
        ASSERT_EQ(samples.size(), tone.data / 2);
        // Both tones rise from 0 and come back to 0, without a jump at either end; their peaks
        // reach 15500 both ways.
        EXPECT_EQ(std::vector<int>(samples.begin(), samples.begin() + 6), tone.first) << tone.file;
        EXPECT_EQ(std::vector<int>(samples.end() - 4, samples.end()), tone.last) << tone.file;
        EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 15500) << tone.file;
        EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -15500) << tone.file;
    }
    EXPECT_EQ(log.sources, (std::vector<QString>{QDir(folder).filePath("hourly-short.wav"),
                                                 QDir(folder).filePath("hourly-long.wav")}));
}

TEST(HourlyChimeTones, AToneThatIsNotExactlyTheProgramsOwnIsWrittenAgain) {
    QTemporaryDir dir, elsewhere;
    const QString short_file = dir.filePath(QStringLiteral("hourly-short.wav"));
    const QString long_file = dir.filePath(QStringLiteral("hourly-long.wav"));
    SoundLog log;
    { HourlyChime chime(dir.path(), nullptr, recording(log)); }
    // The first chime's file is the reference for each repair below; the long tone's time stamp
    // shows later whether that file was touched.
    const QByteArray own = read_file(short_file);
    const QDateTime written = QFileInfo(long_file).lastModified();

    const QString foreign = elsewhere.filePath(QStringLiteral("someone-elses.wav"));
    ASSERT_TRUE(test_support::write_file(foreign, "another user's tone"));
    // Missing, empty (a start on a full disk), damaged, and a link to another user's file.
    const std::vector<std::function<bool()>> spoilt = {
        [&] { return QFile::remove(short_file); },
        [&] { return test_support::write_file(short_file, ""); },
        [&] { return test_support::write_file(short_file, own.left(own.size() - 1) + 'x'); },
        [&] { return QFile::remove(short_file) && QFile::link(foreign, short_file); },
    };
    for (std::size_t i = 0; i < spoilt.size(); ++i) {
        ASSERT_TRUE(spoilt[i]()) << i;
        { HourlyChime chime(dir.path(), nullptr, recording(log)); }
        // The link itself must be replaced by a plain file. Writing through it would change the
        // other user's file, which is read again after the loop.
        EXPECT_FALSE(QFileInfo(short_file).isSymLink()) << i;
        EXPECT_EQ(read_file(short_file), own) << i;
        // Qt reports the owner's rights a second time as those of the current user, so these four
        // flags together mean mode 0600.
        EXPECT_EQ(QFile::permissions(short_file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) << i;
    }
    EXPECT_EQ(read_file(foreign), QByteArray("another user's tone"));
    // The tone that was right all along was left alone.
    EXPECT_EQ(QFileInfo(long_file).lastModified(), written);
}

TEST(HourlyChimeTones, ThePassingFolderIsTheOperatorsAloneAndNeverAFixedSharedName) {
    QTemporaryDir runtime;
    {
        const test_support::ScopedVariable session("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // Mode 0700, the state in which the session's folder is accepted; one added right for
        // others is enough to have it passed over below.
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        EXPECT_EQ(private_tone_folder(), QDir(runtime.path()).filePath("dazaro-system-audio"));
        // A runtime folder others may enter is no private folder.
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::permissions(runtime.path()) | QFile::ExeOther));
        EXPECT_FALSE(private_tone_folder().startsWith(runtime.path()));
    }
    const test_support::ScopedVariable no_session("XDG_RUNTIME_DIR", std::nullopt);
    const QString first = private_tone_folder();
    const QString second = private_tone_folder();
    // With no session folder each call must come up with a new name, so nobody can prepare the
    // folder in advance.
    EXPECT_NE(first, second);
    for (const QString& folder : {first, second}) {
        EXPECT_TRUE(folder.startsWith(QDir::tempPath() + "/dazaro-system-audio-")) << folder.toStdString();
        // QFile's flags use one hex digit per class of user, with group at 0x0070 and others at
        // 0x0007.
        EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0) << folder.toStdString();  // group and others: nothing
        // These folders lie directly in the system's temporary folder, where no QTemporaryDir
        // clears them away.
        QDir(folder).removeRecursively();
    }
}

// The obstacles are of the wrong kind, a folder for a file and a file for a folder, and not
// missing rights, which would not stop a test run as root.
TEST(HourlyChimeTones, UnwritableFilesLeaveTheConstructor) {
    QTemporaryDir dir;
    SoundLog log;
    // A folder where the long tone should be.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("blocked/hourly-long.wav")));
    EXPECT_THROW(HourlyChime(dir.filePath("blocked"), nullptr, recording(log)), OSError);
    // A file where the folder should be.
    QFile file(dir.filePath("plain"));
    file.open(QIODevice::WriteOnly);
    file.close();
    EXPECT_THROW(HourlyChime(dir.filePath("plain/system-audio"), nullptr, recording(log)), OSError);
    // The constructor makes missing folders, but _write_tone does not and reports the failure.
    EXPECT_THROW(_write_tone(dir.filePath("missing-folder/tone.wav"), 120, 920), OSError);
}

// The order of the members matters: the chime is built from dir and log, so it is declared after
// them and destroyed before them. Building it logs two volume events, which are cleared so that
// each test starts with an empty list.
class HourlyChimeTest : public ::testing::Test {
protected:
    HourlyChimeTest() : chime(dir.path(), nullptr, recording(log)) { log.events.clear(); }

    // Which sounds the calls played, in order.
    std::vector<QString> plays() const {
        // Keeps the word before the first blank, so "hourly-short.wav play" gives
        // "hourly-short.wav"; stop and volume events are skipped.
        std::vector<QString> played;
        for (const QString& event : log.events)
            if (event.endsWith(QStringLiteral(" play"))) played.push_back(event.section(u' ', 0, 0));
        return played;
    }

    QTemporaryDir dir;
    SoundLog log;
    HourlyChime chime;
};

TEST_F(HourlyChimeTest, CuesInTheLastFiveSecondsAndOnTheHour) {
    chime.set_enabled(true);
    // Minute 59 alone is not enough: seconds 55 to 59 give the short tone, and 0:00 past the hour
    // gives the long one, across midnight too. An empty text means that no cue fell due.
    const std::vector<std::pair<DateTime, QString>> cases = {
        {at(2026, 5, 4, 12, 59, 54), ""},      {at(2026, 5, 4, 12, 59, 55), "short"},
        {at(2026, 5, 4, 12, 59, 56), "short"}, {at(2026, 5, 4, 12, 59, 57), "short"},
        {at(2026, 5, 4, 12, 59, 58), "short"}, {at(2026, 5, 4, 12, 59, 59), "short"},
        {at(2026, 5, 4, 13, 0, 0), "long"},    {at(2026, 5, 4, 13, 0, 1), ""},
        {at(2026, 5, 4, 13, 59, 0), ""},       {at(2026, 5, 4, 13, 30, 0), ""},
        {at(2026, 5, 4, 23, 59, 55), "short"}, {at(2026, 5, 5, 0, 0, 0), "long"},
    };
    for (const auto& [now, cue] : cases) EXPECT_EQ(chime.tick(now), cue) << now.iso().toStdString();
    EXPECT_EQ(plays(), (std::vector<QString>{"hourly-short.wav", "hourly-short.wav", "hourly-short.wav",
                                             "hourly-short.wav", "hourly-short.wav", "hourly-long.wav",
                                             "hourly-short.wav", "hourly-long.wav"}));
    // The wall reading counts as it is, whatever its zone.
    EXPECT_EQ(chime.tick(DateTime::from_wall(QDate(2026, 5, 5), QTime(1, 0), QTimeZone("Asia/Kathmandu"))), "long");
}

TEST_F(HourlyChimeTest, EachSecondSoundsOnceAndOnlyWhileEnabled) {
    EXPECT_EQ(chime.tick(at(2026, 5, 4, 12, 59, 57)), "");
    EXPECT_EQ(chime.tick(at(2026, 5, 4, 13, 0, 0)), "");
    EXPECT_TRUE(log.events.empty());

    chime.set_enabled(true);
    // Starts at 57.100 so that the next two readings, 57.900 and 57.950, still fall within the
    // same second.
    const DateTime cue = DateTime::naive(QDate(2026, 5, 4), QTime(12, 59, 57, 100));
    EXPECT_EQ(chime.tick(cue), "short");
    EXPECT_EQ(chime.tick(cue.add_us(800000)), "");  // same second
    chime.set_enabled(false);
    chime.set_enabled(true);
    EXPECT_EQ(chime.tick(cue.add_us(850000)), "");  // switching off and on does not replay it
    EXPECT_EQ(chime.tick(cue.add_seconds(1)), "short");
    // A clock set back sounds the same moment again.
    EXPECT_EQ(chime.tick(cue), "short");
    // The same reading on another day is another moment.
    EXPECT_EQ(chime.tick(cue.add_days(1)), "short");
    // The four are 12:59:57, 12:59:58, 12:59:57 again after the clock was set back, and 12:59:57
    // on the next day.
    EXPECT_EQ(plays().size(), 4u);
}

// The fixture's chime was never enabled, yet both buttons sound. Each play follows a stop, so a
// second press starts the tone from its beginning.
TEST_F(HourlyChimeTest, TestButtonsRestartTheirSoundEvenWhenDisabled) {
    chime.play_short();
    chime.play_short();
    chime.play_long();
    EXPECT_EQ(log.events, (std::vector<QString>{"hourly-short.wav stop", "hourly-short.wav play",
                                                "hourly-short.wav stop", "hourly-short.wav play",
                                                "hourly-long.wav stop", "hourly-long.wav play"}));
}

TEST_F(HourlyChimeTest, VolumeIsClampedAndSetOnBothSounds) {
    // Writes to the fixture's log, which was empty until now, so the two events are those of this
    // chime's construction at its initial 45 percent.
    HourlyChime fresh(dir.path(), nullptr, recording(log));
    EXPECT_EQ(log.events, (std::vector<QString>{"hourly-short.wav volume 0.45", "hourly-long.wav volume 0.45"}));
    // Percent becomes a level from 0 to 1: 45 gives 0.45, while 250 is held at 1 and -3 at 0.
    const std::vector<std::pair<int, QString>> cases = {{45, "0.45"}, {100, "1"}, {250, "1"}, {-3, "0"}, {0, "0"}};
    for (const auto& [volume, level] : cases) {
        log.events.clear();
        chime.set_volume(volume);
        EXPECT_EQ(log.events, (std::vector<QString>{"hourly-short.wav volume " + level,
                                                    "hourly-long.wav volume " + level}))
            << volume;
    }
}

TEST(HourlyChimeSound, PlaysItsFilesOnTwoQtSoundEffectsOfItsOwn) {
    QTemporaryDir dir;
    QObject owner;
    // The owner deletes the chime when the test ends. As dir is declared before it, the tone files
    // are still there at that moment.
    auto* chime = new HourlyChime(dir.path(), &owner);
    EXPECT_EQ(chime->parent(), &owner);
    const QList<QSoundEffect*> effects = chime->findChildren<QSoundEffect*>();
    ASSERT_EQ(effects.size(), 2);
    QStringList sources;
    for (const QSoundEffect* effect : effects) {
        sources << effect->source().toLocalFile();
        EXPECT_FLOAT_EQ(effect->volume(), 0.45f);
    }
    // Sorted so that the check does not depend on the order in which the chime made its effects.
    sources.sort();
    EXPECT_EQ(sources, (QStringList{QDir(dir.path()).filePath("hourly-long.wav"),
                                    QDir(dir.path()).filePath("hourly-short.wav")}));
    // Silent, so the test makes no sound on the computer it runs on.
    chime->set_volume(0);
    for (const QSoundEffect* effect : effects) EXPECT_FLOAT_EQ(effect->volume(), 0.0f);
    // Nothing is compared after these calls; they show that playing through Qt's own effects runs
    // without a failure.
    chime->play_short();
    chime->play_long();
}

}  // namespace
