/*
 * Checks how audio files are sorted, listed from folders, picked for scheduled clips and
 * sequences, and looked up on media that may stop answering, and lastly how the sound server is
 * asked whether it is there. The cases build on each other: sort keys order the natural listing,
 * and the pickers index into that listing, so a change in how names are split also shows in the
 * clip and sequence cases. Many of the later cases depend on real time: they run threads, let
 * folders age for seconds, or turn the Qt event loop until a callback arrives.
 */
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/platform/media_probes.h"
#include "support/audio_fixtures.h"
#include "support/fake_programs.h"
#include "support/held_medium.h"
#include "support/wav_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <optional>

#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>


using namespace raravu_rarive;

namespace {

using Tree = test_support::AudioTree;

// Turns the code points of each piece back into text, so a whole key can be compared with a list
// literal. Empty pieces are kept, because the position of a piece says whether it is text or a
// number.
QStringList key_texts(const NaturalSortKey& key) {
    QStringList out;
    for (const auto& piece : key.pieces) out << QString::fromUcs4(piece.data(), qsizetype(piece.size()));
    return out;
}

}  // namespace

// Text and digit runs alternate and text comes first, so numbers stand at odd positions and two
// keys compare number with number. A name that starts with a digit therefore opens with an empty
// text piece, and the 3 of ".mp3" is a number like any other.
TEST(NaturalOrder, KeysSplitDigitRunsOfAnyScript) {
    EXPECT_EQ(key_texts(natural_sort_key("/music/Track 10.mp3")), (QStringList{"track ", "10", ".mp", "3", ""}));
    // A superscript is no decimal digit: it stays text.
    EXPECT_EQ(key_texts(natural_sort_key(QString::fromUtf8("1²2.mp3"))),
              (QStringList{"", "1", QString::fromUtf8("²"), "2", ".mp", "3", ""}));
    // Digits of another script count by their value: an Arabic-Indic two gives the key of a plain
    // 2, and the Persian 0012 below gives that of 12.
    EXPECT_EQ(natural_sort_key(QString::fromUtf8("سورة ٢.mp3")), natural_sort_key(QString::fromUtf8("سورة 2.mp3")));
    EXPECT_EQ(natural_sort_key(QString::fromUtf8("۰۰۱۲.mp3")), natural_sort_key("12.mp3"));
    // Leading zeros do not count, so these two names tie and a listing needs a second criterion to
    // order them.
    EXPECT_EQ(natural_sort_key("01.mp3"), natural_sort_key("1.mp3"));
    // Full case folding turns ß into "ss", which lower-casing would leave alone. The first piece
    // runs on to ".mp", since no digit comes before the 3.
    EXPECT_EQ(key_texts(natural_sort_key(QString::fromUtf8("Straße.mp3"))).first(), "strasse.mp");
    // Folders above the name never count.
    EXPECT_EQ(natural_sort_key("/z/a.mp3"), natural_sort_key("/a/a.mp3"));
}

TEST(NaturalOrder, ComparesNumbersByValueAndTextsByCodePoint) {
    // The two long numbers do not fit a 64-bit integer, and a double could not tell them apart, so
    // digit runs must be compared without converting them to a built-in number.
    const std::vector<std::pair<QString, QString>> ordered{
        {"track 2.mp3", "track 10.mp3"},
        {"a1.mp3", "a.mp3"},  // "a" is shorter than "a.mp"
        {"x99999999999999999999998.mp3", "x99999999999999999999999.mp3"},
        {"b.mp3", QString::fromUtf8("\U0001F600.mp3")},
        {QString::fromUtf8("\uFFFD.mp3"), QString::fromUtf8("\U0001F600.mp3")},  // U+FFFD below U+1F600
    };
    // Each pair is compared both ways: a comparison that called both names equal would fail the
    // first check, and one that held in both directions would fail the second.
    for (const auto& [first, second] : ordered) {
        EXPECT_TRUE(natural_sort_key(first) < natural_sort_key(second)) << first.toStdString();
        EXPECT_FALSE(natural_sort_key(second) < natural_sort_key(first)) << first.toStdString();
    }
    // In UTF-16 the second character begins with the surrogate 0xD83D, which is below 0xFFFD, so
    // comparing code units would give the opposite order.
    EXPECT_LT(compare_code_points(QString::fromUtf8("\uFFFD"), QString::fromUtf8("\U0001F600")), 0);
}

TEST(AudioSuffix, FinalSuffixCaseFolded) {
    // "ﬂ" folds to "fl"; a full-width "ｍ" folds to itself.
    for (const char* name : {"Song.MP3", "mix.tar.ogg", "a.Flac", "b.wma", "c.m4a", "d.aac", "e.wav", "f.\uFB02ac"}) {
        EXPECT_TRUE(has_audio_suffix(QString::fromUtf8(name))) << name;
    }
    // Only the part after the last dot counts and it has to match as a whole: "song.mp3.txt" ends
    // in "txt", and "mp3mp3mp3" merely begins like a known suffix. A name whose one dot leads it,
    // such as ".mp3", has no suffix at all.
    for (const char* name : {".mp3", "song.mp4", "song.", "mp3", "song.mp3.txt", "g.\uFF4Dp3", "h.mp3mp3mp3"})
        EXPECT_FALSE(has_audio_suffix(QString::fromUtf8(name))) << name;
}

TEST(SequenceFiles, NaturalOrderAcrossSubFoldersWithHiddenEntries) {
    Tree tree;
    tree.add("b.mp3");
    tree.add("sub/a.mp3");
    tree.add("track 10.mp3");
    tree.add("track 2.MP3");
    tree.add(".hidden/c.ogg");
    tree.add(".d.wav");
    tree.add("notes.txt");
    // A name that is nothing but a suffix, and below it a folder that carries one: neither may be
    // listed as an audio file.
    tree.add(".mp3");
    tree.mkdir("x.mp3");
    // Only the file name is weighed here, not its folder: "a.mp3" in "sub" comes before "b.mp3" at
    // the top, and "c.ogg" in the hidden folder follows it. The 2 of "track 2" is less than 10,
    // whatever the case of the suffix.
    EXPECT_EQ(tree.relative(sequence_files(tree.path())),
              (QStringList{".d.wav", "sub/a.mp3", "b.mp3", ".hidden/c.ogg", "track 2.MP3", "track 10.mp3"}));
    // Case-folded path order: "b" before "sub", and "track 10" before "track 2".
    EXPECT_EQ(tree.relative(folder_audio_files(tree.path())),
              (QStringList{".d.wav", ".hidden/c.ogg", "b.mp3", "sub/a.mp3", "track 10.mp3", "track 2.MP3"}));
}

// The names "1" and "01" have equal keys, so the path decides and folder "a" comes first although
// its file was added last. Without that second step the order would hang on how the file system
// happens to enumerate entries.
TEST(SequenceFiles, EqualKeysFollowTheWholePath) {
    Tree tree;
    tree.add("b/1.mp3");
    tree.add("a/01.mp3");
    EXPECT_EQ(tree.relative(sequence_files(tree.path())), (QStringList{"a/01.mp3", "b/1.mp3"}));
}

TEST(SequenceFiles, LinksResolvedAndNotEntered) {
    Tree tree;
    const QString real = tree.add("real/song.mp3");
    tree.add("outside/other.mp3");
    tree.link(real, "alias.mp3");                // a second way to one file: listed once
    tree.link(tree.path("outside"), "linked");   // a linked folder is not entered
    tree.link(tree.path("gone.mp3"), "dangling.mp3");
    tree.link(tree.path("loop.mp3"), "loop.mp3");  // a link to itself cannot be tested
    const QString top = tree.path("real");
    // Results are resolved paths in order of their names, "other" before "song". The alias adds no
    // second entry, "other.mp3" is reached through its real folder only, and the two links that
    // lead nowhere do not keep the rest from being listed.
    EXPECT_EQ(sequence_files(tree.path()), (QStringList{tree.path("outside/other.mp3"), real}));
    // The starting folder may itself be a link.
    tree.link(top, "top");
    EXPECT_EQ(sequence_files(tree.path("top")), QStringList{real});
    EXPECT_EQ(folder_audio_files(tree.path("top")), QStringList{real});
    // A starting path may also be a link to a single file, and the answer is then the file it
    // points to.
    EXPECT_EQ(folder_audio_files(tree.path("alias.mp3")), QStringList{real});
}

// The two listings differ on a path that names a file: sequence_files wants a folder and gives
// nothing, while folder_audio_files answers with that one file, provided its suffix is an audio
// one.
TEST(SequenceFiles, NothingForMissingEmptyOrFileArguments) {
    Tree tree;
    const QString file = tree.add("one.mp3");
    tree.mkdir("empty");
    EXPECT_TRUE(sequence_files("").isEmpty());
    EXPECT_TRUE(sequence_files(tree.path("missing")).isEmpty());
    EXPECT_TRUE(sequence_files(tree.path("empty")).isEmpty());
    EXPECT_TRUE(sequence_files(file).isEmpty());
    EXPECT_TRUE(folder_audio_files("").isEmpty());
    EXPECT_TRUE(folder_audio_files(tree.path("missing")).isEmpty());
    EXPECT_TRUE(folder_audio_files(tree.path("empty")).isEmpty());
    EXPECT_EQ(folder_audio_files(file), QStringList{file});
    EXPECT_TRUE(folder_audio_files(tree.add("readme.txt")).isEmpty());
    // A file named directly still passes through both filters: here it is blocked itself, and in
    // the next check it lies in an excluded folder.
    EXPECT_TRUE(folder_audio_files(file, {}, {file}).isEmpty());
    EXPECT_TRUE(folder_audio_files(file, {tree.path()}).isEmpty());
}

namespace {

// Others get read and execute rights because the listing runs as a different user: read gives the
// names in a folder, execute lets the entries below be reached. It also serves to reopen the
// folders a test has closed.
constexpr QFileDevice::Permissions OPEN_FOLDER = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther;

// Both listings of the tree's root, made by a user whom folder permissions bind.
std::pair<std::optional<QStringList>, std::optional<QStringList>> listed_unprivileged(const Tree& tree) {
    // The root has to be open to that other user first. Were it closed, both listings would fail
    // there and say nothing about the folder the test has closed further down.
    QFile::setPermissions(tree.path(), OPEN_FOLDER);
    // A privileged user passes over permission bits, so run as root the closed folders would look
    // open. Each listing is empty of a value when it could not be made without privileges, which
    // callers must rule out before reading it.
    return {test_support::run_unprivileged([&] { return sequence_files(tree.path()); }),
            test_support::run_unprivileged([&] { return folder_audio_files(tree.path()); })};
}

}  // namespace

TEST(SequenceFiles, UnreadableSubFolderIsSkipped) {
    Tree tree;
    const QString kept = tree.add("a.mp3");
    tree.add("locked/b.mp3");
    QFile::setPermissions(tree.path("locked"), QFileDevice::Permissions());
    const auto [natural, by_path] = listed_unprivileged(tree);
    // Permissions are restored before the first assertion, since a failing ASSERT leaves the test
    // at once and the folder would stay closed.
    QFile::setPermissions(tree.path("locked"), OPEN_FOLDER);
    ASSERT_TRUE(natural && by_path) << "the listings could not be made without privileges";
    // A folder whose names cannot be read costs only its own files; both walks go on and keep
    // "a.mp3".
    EXPECT_EQ(*natural, QStringList{kept});
    EXPECT_EQ(*by_path, QStringList{kept});
}

TEST(SequenceFiles, EntriesThatCannotBeTestedEndTheWalk) {
    Tree tree;
    const QString first = tree.add("a.mp3");
    tree.add("sealed/b.mp3");
    // Listable, not searchable.
    QFile::setPermissions(tree.path("sealed"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const auto [natural, by_path] = listed_unprivileged(tree);
    QFile::setPermissions(tree.path("sealed"), OPEN_FOLDER);
    ASSERT_TRUE(natural && by_path) << "the listings could not be made without privileges";
    // Names that can be read but not tested are treated more strictly than a folder that cannot be
    // read. The natural listing gives up everything, even "a.mp3", while the listing by path keeps
    // the files it had reached.
    EXPECT_TRUE(natural->isEmpty());
    EXPECT_EQ(*by_path, QStringList{first});  // what was found before
}

TEST(FolderAudioFiles, ExcludedFoldersAndBlockedFiles) {
    Tree tree;
    const QString music = tree.add("Music/a.mp3");
    const QString music2 = tree.add("Music2/b.mp3");
    const QString inner = tree.add("Music/inner/c.mp3");
    const QString upper = tree.add("Music2/Upper.MP3");
    // A link whose target lies in an excluded folder is excluded by its target.
    tree.link(inner, "Music2/via-link.mp3");

    // Each row pairs excluded folders with the files that must remain, in case-folded order of
    // their resolved paths. "Music/inner/c.mp3" is expected once although the link in "Music2"
    // leads to it as well, and an excluded folder that does not exist takes nothing away.
    const std::vector<std::pair<QStringList, QStringList>> folder_cases{
        {{tree.path("Music")}, {music2, upper}},  // Music2 is no part of Music
        {{tree.path()}, {}},                      // the listed folder itself
        {{tree.path("nowhere"), ""}, {music, inner, music2, upper}},
        {{tree.path("Music/inner")}, {music, music2, upper}},
    };
    for (const auto& [excluded, expected] : folder_cases) {
        EXPECT_EQ(folder_audio_files(tree.path(), excluded), expected) << excluded.join(',').toStdString();
    }
    // Only "Music2" is walked here, so the link is the one way to "inner/c.mp3", and excluding
    // "Music" removes it. The check after this one excludes nothing and lists it first, because it
    // sorts by its resolved path and "/" comes before "2".
    EXPECT_EQ(folder_audio_files(tree.path("Music2"), {tree.path("Music")}), (QStringList{music2, upper}));
    // A blocked file that does not exist blocks nothing.
    EXPECT_EQ(folder_audio_files(tree.path("Music2"), {}, {tree.path("Music2/missing.mp3"), upper}),
              (QStringList{inner, music2}));
}

TEST(FolderAudioFiles, ListingsOfOneBuildWalkEachFolderOnceAndFilterAsAFreshWalk) {
    Tree tree;
    const QString a = tree.add("Music/a.mp3");
    const QString b = tree.add("Music/B.mp3");
    const QString inner = tree.add("Music/inner/c.mp3");
    tree.link(a, "Music/again.mp3");  // one file reached twice
    // One object serves all the cases on purpose. The second case excludes "inner" and the third
    // does not, so if a filtered list were kept instead of the whole one, "c.mp3" would be lacking
    // in the third.
    FolderListings listings;
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{}, {}}, {{tree.path("Music/inner")}, {}}, {{}, {b}}, {{tree.path("Music/inner")}, {a}}};
    for (const auto& [excluded, blocked] : cases) {
        const QStringList fresh = folder_audio_files(tree.path("Music"), excluded, blocked);
        EXPECT_EQ(folder_audio_files(tree.path("Music"), excluded, blocked, &listings), fresh);
        // A starting path that names one file must agree with a fresh call too, down to the last
        // case, where that very file is blocked and nothing remains.
        EXPECT_EQ(folder_audio_files(tree.path("Music/a.mp3"), excluded, blocked, &listings),
                  folder_audio_files(tree.path("Music/a.mp3"), excluded, blocked));
    }
    EXPECT_EQ(folder_audio_files(tree.path("Music"), {}, {}, &listings), (QStringList{a, b, inner}));
    // The folder was listed once: a file added later is seen by a fresh walk only.
    const QString later = tree.add("Music/d.mp3");
    // The kept list does not learn of "d.mp3", so a FolderListings object must be dropped once
    // changes on disk have to be seen.
    EXPECT_EQ(folder_audio_files(tree.path("Music"), {}, {}, &listings), (QStringList{a, b, inner}));
    // Case folding places "B.mp3" between "a" and "d", and "inner/c.mp3" comes last because the
    // path is compared from the folder's name on.
    EXPECT_EQ(folder_audio_files(tree.path("Music")), (QStringList{a, b, later, inner}));
}

TEST(FolderAudioFiles, BlockedFilesCompareCaseFolded) {
    Tree tree;
    const QString upper = tree.add("Upper.MP3");
    const QString lower = tree.add("upper.mp3");
    const QString other = tree.add("other.mp3");
    // Blocking one spelling takes out both files, which can stand side by side only where the file
    // system tells upper from lower case.
    EXPECT_EQ(folder_audio_files(tree.path(), {}, {upper}), QStringList{other});
    // This spelling folds to the same text but no such file exists, and a blocked path must exist
    // to count, so all three files remain.
    EXPECT_EQ(folder_audio_files(tree.path(), {}, {tree.path("UPPER.mp3")}), (QStringList{other, upper, lower}));
}

TEST(FolderContainment, WholeComponentsAndResolvedPaths) {
    Tree tree;
    tree.add("Music/a.mp3");
    tree.add("Music2/b.mp3");
    tree.link(tree.path("Music"), "alias");
    // The path comes first and the folder second. A folder counts as within itself, but not within
    // a file below it.
    EXPECT_TRUE(_is_within(tree.path("Music/a.mp3"), tree.path("Music")));
    EXPECT_TRUE(_is_within(tree.path("Music"), tree.path("Music")));
    EXPECT_TRUE(_is_within(tree.path("alias/a.mp3"), tree.path("Music")));
    // Dots and a trailing slash make no difference, and "sub" need not exist for the step back out
    // of it to work.
    EXPECT_TRUE(_is_within(tree.path("Music/./sub/../a.mp3"), tree.path("Music/")));
    // A plain text prefix would accept this one, since "Music2" begins with "Music"; only whole
    // path components may match.
    EXPECT_FALSE(_is_within(tree.path("Music2/b.mp3"), tree.path("Music")));
    EXPECT_FALSE(_is_within(tree.path("Music"), tree.path("Music/a.mp3")));
    // The root already ends in a slash, so a check that appended another before comparing would
    // find nothing below "/".
    EXPECT_TRUE(_is_within(tree.path("Music/a.mp3"), "/"));
}

// The reference values come from the Mersenne Twister's array seeding as the common
// scripting libraries implement it.
TEST(RepeatableChoice, MatchesTheReferenceArraySeeding) {
    // The seed goes in as an array of 32-bit words. Handing the integer straight to std::mt19937
    // would start a different sequence, and picks would no longer match the reference.
    std::mt19937 zero = seeded_generator(std::uint64_t(0));
    EXPECT_EQ(zero(), 3626764237u);
    EXPECT_EQ(zero(), 1654615998u);
    // This seed needs two words, 5 for the low half and 256 for the high one (2^40 / 2^32). Cut to
    // 32 bits it would start the same sequence as a plain 5.
    std::mt19937 wide = seeded_generator((std::uint64_t(1) << 40) + 5);
    EXPECT_EQ(wide(), 2166296868u);
    EXPECT_EQ(wide(), 2220160828u);
    // A text seed is the text followed by its own SHA-512 digest: 10 bytes and 64 make 74. The
    // digest is computed from the text before anything is appended.
    QByteArray text("clip|key|0");
    text += QCryptographicHash::hash(text, QCryptographicHash::Sha512);
    std::mt19937 seeded_text = seeded_generator(text);
    EXPECT_EQ(seeded_text(), 3407491230u);
    EXPECT_EQ(seeded_text(), 2804953062u);

    // The value lies above 2^63, so it has to stay unsigned all the way into the generator.
    const std::uint64_t seed = sha256_seed("2026-03-14|fajr|before");
    EXPECT_EQ(seed, 14695557936245028470ull);
    std::mt19937 pick = seeded_generator(seed);
    // The bounded draw is pinned as well, because std::uniform_int_distribution leaves its method
    // to each standard library and the same seed could give different picks on different
    // platforms.
    EXPECT_EQ(random_below(pick, 1000), 47u);
}

namespace {

// A folder of `count` files named 1.mp3 .. <count>.mp3, listed in natural order.
QStringList numbered(Tree& tree, const QString& folder, int count) {
    // files[i] is the file named i + 1, so an index into this list can stand for the index a clip
    // or sequence keeps.
    QStringList files;
    for (int i = 1; i <= count; ++i) files << tree.add(QStringLiteral("%1/%2.mp3").arg(folder).arg(i));
    return files;
}

// The id is the same for each clip made here, so picks can be compared while only the occurrence
// key or the offset changes. No last file is set, which leaves the first random pick free.
ScheduledClip folder_clip(const QString& source, const QString& folder, int next_index = 0) {
    ScheduledClip clip;
    clip.id = "clip-1";
    clip.source = source;
    clip.folder = folder;
    clip.next_index = next_index;
    return clip;
}

}  // namespace

TEST(ScheduledClipChoice, SequenceWrapsAndTakesMoveTheCursor) {
    Tree tree;
    const QStringList files = numbered(tree, "seq", 5);
    // The stored index may be past the end: 7 among 5 files means 7 % 5 = 2, the third file.
    // Taking it stores 3, not 8, so the index is brought back into range on the way.
    ScheduledClip clip = folder_clip("sequence", tree.path("seq"), 7);
    EXPECT_EQ(preview_scheduled_file(clip), files[2]);
    EXPECT_EQ(take_next_scheduled_file(clip, "2026-03-14T06:00:00+03:00"), files[2]);
    EXPECT_EQ(clip.next_index, 3);
    EXPECT_TRUE(clip.last_selected_file.isEmpty());

    clip.next_index = 0;
    // An offset looks ahead from the stored index without moving it: from 0, offset 1 gives the
    // second file and offset 2, asked next, still gives the third.
    EXPECT_EQ(preview_scheduled_file(clip, "k", 1), files[1]);
    EXPECT_EQ(preview_scheduled_file(clip, "k", 2), files[2]);
    // A negative offset counts as 0. It does not wrap backwards, which would give index 2 for -3
    // among 5 files.
    EXPECT_EQ(preview_scheduled_file(clip, "k", -3), files[0]);

    // The new index comes from where the played file stands in the listing, not from the old
    // index: place 4 gives (4 + 1) % 5 = 0, and place 3 gives 4. A file that is not in the folder
    // leaves the index alone.
    consume_scheduled_file(clip, files[4]);
    EXPECT_EQ(clip.next_index, 0);  // the file after the last is the first
    consume_scheduled_file(clip, files[3]);
    EXPECT_EQ(clip.next_index, 4);
    consume_scheduled_file(clip, tree.path("elsewhere.mp3"));
    EXPECT_EQ(clip.next_index, 4);

    // Some other source previews like a sequence but never advances.
    ScheduledClip odd = folder_clip("legacy", tree.path("seq"), 1);
    EXPECT_EQ(take_next_scheduled_file(odd), files[1]);
    EXPECT_EQ(take_next_scheduled_file(odd), files[1]);
    EXPECT_EQ(odd.next_index, 1);
}

TEST(ScheduledClipChoice, RandomIsFixedPerOccurrenceAndAvoidsTheLastFile) {
    Tree tree;
    const QStringList files = numbered(tree, "rnd", 6);
    ScheduledClip clip = folder_clip("random", tree.path("rnd"));
    // The pick follows from the clip and the occurrence key, not from a generator that runs on, so
    // what is previewed for an occurrence is what a later take of it plays.
    const auto preview = preview_scheduled_file(clip, "2026-03-14T06:00:00+03:00");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview_scheduled_file(clip, "2026-03-14T06:00:00+03:00"), preview);
    QSet<QString> seen;
    // The offset has to enter the pick too: if it were ignored, all twenty previews would show one
    // file out of the six.
    for (int offset = 0; offset < 20; ++offset) seen.insert(*preview_scheduled_file(clip, "k", offset));
    EXPECT_GT(seen.size(), 1);

    // A take moves last_selected_file and leaves next_index alone, the reverse of what a sequence
    // clip does.
    EXPECT_EQ(take_next_scheduled_file(clip, "2026-03-14T06:00:00+03:00"), preview);
    EXPECT_EQ(clip.last_selected_file, *preview);
    EXPECT_EQ(clip.next_index, 0);
    // From here on there is a last file to avoid, so each take is compared with the one just
    // before it. A file may come back later, only not twice running.
    for (int i = 0; i < 10; ++i) {
        const QString last = clip.last_selected_file;
        const auto next = take_next_scheduled_file(clip, QStringLiteral("occurrence %1").arg(i));
        ASSERT_TRUE(next);
        EXPECT_NE(*next, last);
    }

    Tree single;
    const QString only = single.add("one/only.mp3");
    // With a single file, leaving out the last one would leave nothing to play, so the repeat is
    // allowed.
    ScheduledClip lone = folder_clip("random", single.path("one"));
    lone.last_selected_file = only;
    EXPECT_EQ(take_next_scheduled_file(lone), only);
}

TEST(ScheduledClipChoice, FileClipsAndEmptyFolders) {
    Tree tree;
    ScheduledClip clip;
    clip.source = "file";
    clip.file = tree.add("fixed.mp3");
    // The folder is set although the clip plays a fixed file. Once that file is missing below, the
    // audio file still lying in this folder must not be taken in its place.
    clip.folder = tree.path();
    EXPECT_EQ(preview_scheduled_file(clip), clip.file);
    EXPECT_EQ(take_next_scheduled_file(clip), clip.file);
    EXPECT_EQ(clip.next_index, 0);
    EXPECT_TRUE(clip.last_selected_file.isEmpty());
    clip.file = tree.path("missing.mp3");
    EXPECT_EQ(take_next_scheduled_file(clip), std::nullopt);
    for (const char* source : {"sequence", "random"}) {
        // An empty folder has to be caught before the index is reduced, as 3 % 0 is undefined. The
        // index stays at 3, ready for when files appear.
        ScheduledClip empty = folder_clip(source, tree.mkdir("empty"), 3);
        EXPECT_EQ(take_next_scheduled_file(empty), std::nullopt);
        EXPECT_EQ(empty.next_index, 3);
    }
}

TEST(SequenceCursor, CyclingAndStopping) {
    Tree tree;
    const QStringList files = numbered(tree, "cur", 3);
    // The fields are the folder, the next index and whether to cycle. From index 2 of 3 files,
    // five previews run 2, 0, 1, 2, 0; without cycling the list ends after the first of them.
    BroadcastSequence cursor{tree.path("cur"), 2, true};
    EXPECT_EQ(preview_sequence(cursor, 5), (QStringList{files[2], files[0], files[1], files[2], files[0]}));
    EXPECT_TRUE(preview_sequence(cursor, 0).isEmpty());
    cursor.cycle = false;
    EXPECT_EQ(preview_sequence(cursor, 5), QStringList{files[2]});

    // Without cycling, an index equal to the number of files means the sequence is finished.
    // Taking the last file below therefore stores 3 and does not go back to 0, or the sequence
    // would start over.
    cursor.next_index = 3;
    EXPECT_EQ(take_next_sequence_file(cursor), std::nullopt);
    EXPECT_EQ(cursor.next_index, 3);
    cursor.next_index = 2;
    EXPECT_EQ(take_next_sequence_file(cursor), files[2]);
    EXPECT_EQ(cursor.next_index, 3);

    // The same stored 3 is read as 3 % 3 = 0 once cycling is on, so a finished sequence goes on
    // with its first file and then stores 1.
    cursor = {tree.path("cur"), 3, true};
    EXPECT_EQ(take_next_sequence_file(cursor), files[0]);
    EXPECT_EQ(cursor.next_index, 1);
    BroadcastSequence nowhere{tree.path("missing"), 0, true};
    EXPECT_EQ(take_next_sequence_file(nowhere), std::nullopt);
    EXPECT_TRUE(preview_sequence(nowhere, 3).isEmpty());
}

// ---- Files on a medium that stops answering

TEST(HeldMedium, TheWindowsThreadIsNeverHeldAndTheMediumIsAskedOnce) {
    test_support::HeldMedium medium;
    if (!medium.usable()) GTEST_SKIP() << "no memory file system apart from the temporary folder";
    const QString held = medium.filePath(QStringLiteral("held.wav"));
    const QString beside = medium.filePath(QStringLiteral("beside.wav"));
    test_support::write_sine_wav(held, 1.0);
    test_support::write_sine_wav(beside, 1.0);
    // Both files are complete and playable before the hold, so each refusal that follows comes
    // from the silence of the medium and not from the files.
    medium.hold(held);
    // Each call would wait for the held answer for good; given up, its file counts as unplayable,
    // and every other file of that medium is answered at once.
    EXPECT_FALSE(is_regular_file(held));
    for (const QString& path : {held, beside}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(check_before_open(path), OpenCheck::UNANSWERED);
        EXPECT_EQ(entry_kind(path), EntryKind::UNANSWERED);
        // Gone here includes a file that gives no answer. The file is still on the medium, and the
        // same question turns false again after the release.
        EXPECT_TRUE(entry_gone(path));
        EXPECT_EQ(audio_duration_ms(path), 0);
        EXPECT_THROW(resolved_path(path), OSError);
    }
    // The walk reports failure instead of passing off an empty list, so a caller can tell a silent
    // medium from a folder without files.
    EXPECT_TRUE(walk_audio_files(medium.path()).failed);
    // Of all the calls above only the first reached the held file, so the calling thread pays for
    // the wait once and not once per file or per question.
    EXPECT_EQ(medium.held_looks(), 1);
    // Another medium answers meanwhile.
    QTemporaryDir elsewhere;
    const QString local = elsewhere.filePath(QStringLiteral("local.wav"));
    test_support::write_sine_wav(local, 1.0);
    EXPECT_TRUE(is_regular_file(local));
    EXPECT_EQ(audio_duration_ms(local), 1000);

    // Nothing learned during the silence may outlast it: the duration given as 0 before must now
    // be read as 1000 ms, and the walk must find both files.
    medium.release();
    EXPECT_TRUE(is_regular_file(beside));
    EXPECT_FALSE(entry_gone(beside));
    EXPECT_EQ(audio_duration_ms(held), 1000);
    EXPECT_EQ(walk_audio_files(medium.path()).files.size(), 2);
}

// The threads that looks run on serve one look after another: callers on several threads at
// once must each have their own look run, off their own thread, and answered.
TEST(BoundedLooks, CallersOnSeveralThreadsAtOnceHaveEachLookRunOffTheirThread) {
    constexpr int CALLERS = 6, LOOKS = 40;
    // Looks and callers count from different threads, hence the atomics. Runs and answers are
    // counted apart, since a look could be run without its caller being told, or the other way
    // round; each count must reach 6 * 40 = 240.
    std::atomic<int> ran{0}, answered{0}, on_caller{0};
    std::vector<std::thread> callers;
    for (int caller = 0; caller < CALLERS; ++caller) {
        callers.emplace_back([&] {
            const std::thread::id own = std::this_thread::get_id();
            for (int look = 0; look < LOOKS; ++look) {
                // The bound of a minute is far more than such a look needs, so a false result
                // points to a look that was lost, not to a slow machine.
                const bool done = run_within_bound(QDir::tempPath(), [&](const Alive&) {
                    ++ran;
                    if (std::this_thread::get_id() == own) ++on_caller;
                }, 60000);
                if (done) ++answered;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(ran, CALLERS * LOOKS);
    EXPECT_EQ(answered, CALLERS * LOOKS);
    EXPECT_EQ(on_caller, 0);
}

// A list looked at folder by folder answers for each path what a look at that path alone
// answers: the resolved file, or nothing for what is not a regular file.
TEST(ResolvedFiles, AListIsAnsweredAsEachPathAlone) {
    QTemporaryDir root;
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("music/sub"));
    const QString track = QFileInfo(root.filePath("music/a.wav")).absoluteFilePath();
    test_support::write_sine_wav(track, 0.1);
    const QString link = root.filePath("music/sub/link.wav");
    ASSERT_TRUE(QFile::link(track, link));
    ASSERT_TRUE(QFile::link(root.filePath("music"), root.filePath("linked")));
    // Expected paths start from the resolved root, because the temporary folder may itself lie
    // behind a link and the answers come back resolved.
    const QString real_root = QFileInfo(root.path()).canonicalFilePath();
    struct Case {
        const char* name;
        QString path;
        std::optional<QString> expected;
    };
    // Paths are followed as the file system follows them and not tidied as text first. That is why
    // "gone/../music/a.wav" has no answer although tidying would lead to a real file, and why a
    // slash after a file name asks for a folder. The path with a NUL guards against C calls that
    // stop reading there and would find the track.
    const std::vector<Case> cases{
        {"a file", track, real_root + "/music/a.wav"},
        {"a link to it", link, real_root + "/music/a.wav"},
        {"the same file through a dot-dot", root.filePath("music/sub/../a.wav"), real_root + "/music/a.wav"},
        {"the same file in a linked folder", root.filePath("linked/a.wav"), real_root + "/music/a.wav"},
        {"a relative path", QDir::current().relativeFilePath(track), real_root + "/music/a.wav"},
        {"a file named with a slash after it", track + "/", std::nullopt},
        {"a folder named by its dot", root.filePath("music/."), std::nullopt},
        {"a missing file", root.filePath("music/gone.wav"), std::nullopt},
        {"a file of a missing folder", root.filePath("gone/a.wav"), std::nullopt},
        {"a file out of a missing folder by a dot-dot", root.filePath("gone/../music/a.wav"), std::nullopt},
        {"a file under a file", track + "/a.wav", std::nullopt},
        {"a folder", root.filePath("music/sub"), std::nullopt},
        {"a path holding a NUL", track + QChar(0) + "x", std::nullopt},
        {"nothing", QString(), std::nullopt},
    };
    QStringList paths;
    for (const Case& c : cases) paths << c.path;
    // Every row twice, apart: a folder's rows need not stand together.
    const std::vector<std::optional<QString>> answers = resolved_regular_files(paths + paths);
    // The 14 rows are asked twice, so 28 answers are due and number i belongs to row i % 14:
    // answer 15 is the link again. Answers must keep the order asked even if rows are grouped by
    // folder.
    ASSERT_EQ(answers.size(), 2 * cases.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const Case& c = cases[i % cases.size()];
        EXPECT_EQ(answers[i], c.expected) << c.name;
        EXPECT_EQ(answers[i].has_value(), is_regular_file(c.path)) << c.name;
    }
}

// The first file that is there and accepted is found wherever it stands among rows whose folder
// has gone, before and after that folder is known to be missing, and whatever the rows of a
// folder that is there but lacks their files.
TEST(ResolvedFiles, TheFirstFileThereIsFoundAmongTheRowsOfAMissingFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("music"));
    const QString track = root.filePath("music/a.wav");
    test_support::write_sine_wav(track, 0.1);
    constexpr qsizetype ROWS = 700;
    // "there" holds the rows that name a real file and "refused" the rows the caller turns down;
    // "expected" is the first of the former that is not among the latter.
    struct Case {
        const char* name;
        std::vector<qsizetype> there;
        std::vector<qsizetype> refused;
        std::optional<qsizetype> expected;
    };
    const std::vector<Case> cases{
        {"no file there", {}, {}, std::nullopt},
        {"the first row", {0}, {}, 0},
        {"a row of the second run", {5}, {}, 5},
        {"a row long after the folder is known missing", {301}, {}, 301},
        {"the first refused, the next taken", {100, 401}, {100}, 401},
        {"every one refused", {3, 650}, {3, 650}, std::nullopt},
        {"the last row", {ROWS - 1}, {}, ROWS - 1},
    };
    for (const Case& c : cases) {
        // Rows of a folder that is not there, each between two rows of one that is.
        QStringList rows;
        for (qsizetype row = 0; row < ROWS; ++row) {
            rows << root.filePath(row % 2 == 0 ? QStringLiteral("gone/%1.wav").arg(row)
                                               : QStringLiteral("music/%1.wav").arg(row));
        }
        // The real path replaces whatever stood in that row, so 0, 100 and 650 interrupt the rows
        // of the missing folder, while 5, 301, 401 and 699 stand among those of the existing one.
        for (const qsizetype row : c.there) rows[row] = track;
        // Refusal goes by row number and not by path: rows 100 and 401 hold the same file, and
        // turning down the first must leave the second to be taken.
        const auto accepted = [&](qsizetype at) {
            return std::find(c.refused.begin(), c.refused.end(), at) == c.refused.end();
        };
        EXPECT_EQ(first_regular_file(
                      ROWS, [&](qsizetype at) -> const QString& { return rows[at]; }, accepted),
                  c.expected)
            << c.name;
    }
}

// The files of a medium that stops answering count as absent, the medium asked once, and the
// files of another medium in the same list are answered.
TEST(ResolvedFiles, AHeldMediumLeavesItsFilesOutAndTheRestAnswered) {
    test_support::HeldMedium medium;
    if (!medium.usable()) GTEST_SKIP() << "no memory file system apart from the temporary folder";
    const QString held = medium.filePath(QStringLiteral("held.wav"));
    const QString beside = medium.filePath(QStringLiteral("beside.wav"));
    test_support::write_sine_wav(held, 0.1);
    test_support::write_sine_wav(beside, 0.1);
    QTemporaryDir elsewhere;
    const QString local = elsewhere.filePath(QStringLiteral("local.wav"));
    test_support::write_sine_wav(local, 0.1);
    medium.hold(held);
    // The local file stands between the two on the held medium, so the silence met in the first
    // row must neither spill over to the next nor be forgotten by the third.
    const std::vector<std::optional<QString>> answers = resolved_regular_files({held, local, beside});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(answers[1], QFileInfo(local).canonicalFilePath());
    EXPECT_FALSE(answers[2]);
    EXPECT_EQ(medium.held_looks(), 1);
    medium.release();
}

// Answers taken ahead on a worker are what a look now answers, whatever has changed in their
// folders since: a file removed, or put back as a link, or a folder gone or put in its place.
TEST(ResolvedFiles, AnswersTakenAheadHoldOnlyWhileTheirFolderIsAsItWas) {
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char* folder : {"kept", "edited", "gone", "replaced", "other"}) ASSERT_TRUE(dir.mkpath(folder));
    const QString real_root = QFileInfo(root.path()).canonicalFilePath();
    const auto file = [&](const QString& name) {
        const QString path = root.filePath(name);
        test_support::write_sine_wav(path, 0.05);
        return path;
    };
    const QString kept = file("kept/a.wav");
    const QString removed = file("edited/removed.wav");
    const QString relinked = file("edited/relinked.wav");
    const QString beside = file("edited/beside.wav");
    const QString in_gone = file("gone/a.wav");
    const QString in_replaced = file("replaced/a.wav");
    const QString elsewhere = file("other/b.wav");
    const QString unknown = file("other/not-looked-at.wav");
    // A folder changed within the last seconds is looked at again in any case.
    QThread::sleep(3);
    const QStringList looked{kept, removed, relinked, beside, in_gone, in_replaced, kept};
    FileLooks looks;
    // The looks are taken on another thread and joined at once, so the result is completely
    // written before the folders are changed below.
    std::thread([&] { looks = FileLooks::taken(looked); }).join();

    ASSERT_TRUE(QFile::remove(removed));
    ASSERT_TRUE(QFile::remove(relinked));
    ASSERT_TRUE(QFile::link(elsewhere, relinked));
    ASSERT_TRUE(QDir(root.filePath("gone")).removeRecursively());
    // The folder now at this path has the old name but is a different, empty one, so an answer
    // kept by path alone would still report the file that moved away.
    ASSERT_TRUE(dir.rename("replaced", "moved"));
    ASSERT_TRUE(dir.mkpath("replaced"));
    // Two rows that were not looked at beforehand are added, one there and one missing; both have
    // to be looked up at the time of asking.
    const QStringList asked = looked + QStringList{unknown, root.filePath("other/missing.wav")};
    // found_now is called on a moved object, which spends the looks: they serve one question and
    // are not to be asked again.
    const QStringList found = std::move(looks).found_now(asked);
    EXPECT_EQ(found, found_audio_files(asked));
    // Nine rows are asked and five remain. The relinked file resolves to "other/b.wav", the file
    // asked for twice is given twice, and the removed, moved and missing ones drop out without
    // leaving a gap.
    const QStringList expected{real_root + "/kept/a.wav", real_root + "/other/b.wav", real_root + "/edited/beside.wav",
                               real_root + "/kept/a.wav", real_root + "/other/not-looked-at.wav"};
    EXPECT_EQ(found, expected);
}

// The rows that end a list as they ended the one looked at take what was found then; whatever
// comes before them, or a list that matches in none of its rows, finds what a look now finds.
TEST(ResolvedFiles, AnswersTakenAheadServeTheRowsThatEndTheListLookedAt) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("day"));
    const QString real_root = QFileInfo(root.path()).canonicalFilePath();
    QStringList day;
    for (const char* name : {"a.mp3", "b.wav", "c.mp3", "d.flac"}) {
        day << real_root + "/day/" + name;
        test_support::write_sine_wav(day.back(), 0.05);
    }
    const QString notes = real_root + "/day/notes.txt";
    const QString before = real_root + "/day/before.mp3";
    for (const QString& path : {notes, before}) test_support::write_sine_wav(path, 0.05);
    const QString missing = real_root + "/day/missing.mp3";
    // Building each text from its characters gives it storage of its own, so matching rows cannot
    // depend on two lists sharing the same strings.
    const auto copied = [](const QStringList& paths) {
        QStringList texts;
        for (const QString& path : paths) texts << QString(path.constData(), path.size());
        return texts;
    };
    // The folder was only just written, and a fresh folder is looked at again in any case. Without
    // this pause the answers taken ahead would go unused and the comparison would prove little.
    QThread::sleep(3);
    struct Case {
        const char* what;
        QStringList looked;
        QStringList asked;
    };
    // Lists are matched from their ends. The joined rundown ends in "c" and "d" like the list
    // looked at, so those two rows can use the earlier answers and the four before them need a new
    // look; the list cut to three rows ends in "c" where the other ends in "d", so none match.
    const std::vector<Case> cases{
        {"the list looked at", day, day},
        {"its texts written again", day, copied(day)},
        {"a joined rundown: rows taken from the one on the air before most of it", day,
         QStringList{before, notes, missing, day[0]} + day.mid(2)},
        {"its last rows alone", day, day.mid(3)},
        {"a list that ends otherwise", day, day.mid(0, 3)},
        {"rows repeated", day, day + day},
        {"a list looked at with a file that is no audio file", day + QStringList{notes}, day + QStringList{notes}},
        {"a list looked at with a file that is not there", day + QStringList{missing}, day + QStringList{missing}},
        {"nothing asked", day, {}},
    };
    for (const Case& c : cases) {
        // Each case takes its own looks, as found_now uses them up.
        FileLooks looks;
        std::thread([&] { looks = FileLooks::taken(c.looked); }).join();
        EXPECT_EQ(std::move(looks).found_now(c.asked), found_audio_files(c.asked)) << c.what;
    }
}

// ---- The sound server's question

namespace {

// A `pactl` of the given body first in the search path while it lives; without a body, a
// search path where no `pactl` is.
class FakePactl {
public:
    explicit FakePactl(const QString& body) : path_(qgetenv("PATH")) {
        if (body.isEmpty()) {
            // The fake folder becomes the whole search path, so a `pactl` installed on the machine
            // cannot be found either.
            qputenv("PATH", fakes_.path(QString()).toLocal8Bit());
            return;
        }
        fakes_.script(QStringLiteral("pactl"), body);
        // The fake folder goes in front and the old search path stays behind it, because the
        // script bodies still need programs such as `sleep`.
        qputenv("PATH", (fakes_.path(QString()) + QLatin1Char(':')).toLocal8Bit() + path_);
    }
    // The search path belongs to the whole process, so it is put back here, before the members go
    // and the folder of the fake programs with them. Objects that overlap must end in reverse
    // order, or a changed path would be restored.
    ~FakePactl() { qputenv("PATH", path_); }
    // Gives the place of a file beside the script. A body that writes to "$0.pid" or waits for
    // "$0.go" meets the test at "pactl.pid" and "pactl.go".
    QString file(const QString& name) const { return fakes_.path(name); }

private:
    test_support::FakePrograms fakes_;
    QByteArray path_;
};

}  // namespace

// The server's answer is the exit status of `pactl info`, given from the event loop once the
// program has ended, which it may do only after the call has returned; one that is still
// silent when the bound has passed counts as no answer and is ended.
TEST(SoundServerProbe, AnswersByTheExitOfTheProgramOnceTheCallHasReturned) {
    struct Case {
        const char* name;
        QString body;  // none: no such program
        bool answers;
    };
    // The script that waits for "pactl.go" cannot end before the call returns, since the test
    // creates that file only afterwards. The silent one notes its process id and then uses `exec`,
    // so that id stays valid for the `sleep`; its 60 seconds outlast the 10 the test waits, so the
    // answer has to come from the probe's own bound.
    const Case cases[] = {
        {"answers", QStringLiteral("[ \"$1\" = info ] || exit 3\nexit 0\n"), true},
        {"refused", QStringLiteral("exit 1\n"), false},
        {"missing", QString(), false},
        {"after the call", QStringLiteral("while [ ! -e \"$0.go\" ]; do sleep 0.01; done\nexit 0\n"), true},
        {"silent", QStringLiteral("echo $$ > \"$0.pid\"\nexec sleep 60\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakePactl pactl(c.body);
        QObject owner, context;
        std::optional<bool> answer;
        probe_sound_server(&owner, &context, [&answer](bool answers) { answer = answers; });
        // Even a program that cannot be started must be reported later from the event loop, so
        // callers never have their callback run in the middle of the call.
        EXPECT_FALSE(answer.has_value()) << "answered within the call";
        QFile(pactl.file(QStringLiteral("pactl.go"))).open(QIODevice::WriteOnly);
        // The wait turns the event loop, without which no answer could be delivered. Its 10
        // seconds must stay longer than the bound within which the probe gives up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_EQ(*answer, c.answers);
        QFile pid_file(pactl.file(QStringLiteral("pactl.pid")));
        // Only the silent script leaves a process id. Signal 0 sends nothing and merely asks
        // whether the process exists; one that was killed but not yet reaped still exists, so the
        // probe must have collected it before answering.
        if (pid_file.open(QIODevice::ReadOnly)) {
            const pid_t pid = pid_t(pid_file.readAll().trimmed().toInt());
            EXPECT_NE(::kill(pid, 0), 0) << "the silent program was left running";
        }
    }
}

// A question whose owner or context went while it was asked answers nobody; the others answer.
TEST(SoundServerProbe, AnswersNobodyOnceItsOwnerOrContextIsGone) {
    const FakePactl pactl(QStringLiteral("while [ ! -e \"$0.go\" ]; do sleep 0.01; done\nexit 0\n"));
    QObject owner;
    auto* gone_owner = new QObject;
    auto* gone_context = new QObject;
    QObject context;
    int from_gone = 0;
    int answered = 0;
    // Both questions hang on the script's wait for "pactl.go", so the owner of one and the context
    // of the other are certainly deleted before an answer can come.
    probe_sound_server(gone_owner, &context, [&](bool) { ++from_gone; });
    probe_sound_server(&owner, gone_context, [&](bool) { ++from_gone; });
    delete gone_owner;
    delete gone_context;
    QFile(pactl.file(QStringLiteral("pactl.go"))).open(QIODevice::WriteOnly);
    // Asked after the file was created, this script ends at once and shows that a question with
    // both objects alive is still answered.
    probe_sound_server(&owner, &context, [&](bool) { ++answered; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 1; }, 10000));
    // The third answer says nothing about the first two, so the loop is turned a little longer to
    // let a late callback of theirs show itself.
    QTest::qWait(100);
    EXPECT_EQ(from_gone, 0);
}
