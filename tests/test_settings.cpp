/*
 * Tests the settings record from three sides: its conversion to and from JSON text, the migration
 * of documents from older revisions, and a store that keeps the document in a data folder with a
 * backup. Most disk checks compare whole files with the text that document_of gives, and that text
 * is itself held against a golden file and the JSON library's own dump. A store's background work
 * reports through a receiver's event loop, so a test first waits for the store's thread and then
 * processes events. Failures are produced with real obstacles, such as folders under a file's
 * name, full or read-only file systems and killed processes.
 */
#include "raravu_rarive/cities/cities.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/private_files.h"
#include "raravu_rarive/settings/settings.h"
#include "support/small_file_system.h"
#include "support/test_env.h"
#include "support/unsafe_file_reports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace raravu_rarive;
using test_support::read_file;
using test_support::ScopedVariable;
using test_support::write_file;

namespace {

// Gives the byte-exact text that a file must hold for these settings. It writes the plain map, so
// a playlist equal to the active rundown stands in it twice, while the store writes that list
// once. For such settings the file has to be checked in another way.
QByteArray document_of(const AppSettings& settings) {
    return QByteArray::fromStdString(settings_document_text(settings.to_dict()));
}

// The store's try of its folder, answered from its own thread through the caller's event loop.
std::optional<QString> folder_problem(const SettingsStore& store) {
    QObject receiver;
    // The outer optional tells whether an answer came at all, the inner one whether there is a
    // problem. An answer that holds nullopt therefore means that the folder can be written.
    std::optional<std::optional<QString>> answer;
    store.cannot_save(&receiver, [&answer](const std::optional<QString>& problem) { answer = problem; });
    // The order matters: after this wait the try is over but its answer is only queued for the
    // receiver, which lives on this thread. Processing events before the wait could find nothing
    // to deliver.
    store.wait_for_background();
    EXPECT_FALSE(answer.has_value());  // not on the store's thread
    QCoreApplication::processEvents();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
}

// Every entry of `expected` (recursively for maps) is present in `actual` with that value.
::testing::AssertionResult contains(const Json& actual, const Json& expected, const std::string& at = "") {
    // Objects are compared as a subset: keys that only `actual` has are ignored. The path grows
    // with each level, so a failure names a place such as "/audio/assignments/fajr".
    if (expected.is_object() && actual.is_object()) {
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key)) return ::testing::AssertionFailure() << "missing " << at << "/" << key;
            auto inner = contains(actual[key], value, at + "/" + key);
            if (!inner) return inner;
        }
        return ::testing::AssertionSuccess();
    }
    // Lists must have the same length, but their elements are again compared as subsets, so an
    // expected clip may name just one of its fields. Lists of unequal length fall through to the
    // plain comparison below and fail there with both texts.
    if (expected.is_array() && actual.is_array() && expected.size() == actual.size()) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto inner = contains(actual[i], expected[i], at + "/" + std::to_string(i));
            if (!inner) return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << at << ": " << actual.dump() << " != " << expected.dump();
}

// Puts values into many sections of the record at once, with non-ASCII text, negative numbers,
// lists and raw JSON among them. A field lost in writing or reading then shows as an inequality
// with this record.
AppSettings varied_settings() {
    AppSettings settings;
    settings.language = "en";
    settings.custom_cities.push_back(Location{"مدينة", "Town", "بلد", "Land", 10.5, -20.25, "Etc/UTC", 3.0, true});
    settings.calculation.method = CalculationMethod::EGYPT;
    settings.audio.assignments["isha"] = "/adhan/isha.mp3";
    settings.playlist.files = {"/music/ä.mp3"};
    settings.playlist.durations_ms["/music/ä.mp3"] = 1234;
    ScheduledClip clip;
    clip.id = "0123456789abcdef0123456789abcdef";
    clip.time = "07:30";
    clip.name = "News";
    settings.scheduled_clips.push_back(clip);
    settings.daily_broadcast.selection_history = {"/c/1.mp3", "/c/2.mp3"};
    settings.daily_broadcast.weekly_slots = Json::array({{{"day", 0}, {"start", "06:00"}, {"end", "09:00"}}});
    settings.computer_control = Json{{"keep_awake", true}, {"sleep_rows", Json::array()}, {"wake_rows", Json::array()}};
    settings.theme = "midnight";
    // The three hijri values have to agree. The reader derives the display's days and mode from
    // hijri_adjustment_days when a document has only that, as TopLevelValues shows.
    settings.hijri_adjustment_days = -2;
    settings.hijri_display.adjustment_days = -2;
    settings.hijri_display.mode = "adjustment";
    settings.mixer.buses["daily"].gain_db = -4.5;
    settings.power_automation.enabled = true;
    settings.hourly_chime.volume = 80;
    settings.rejected_audio_files = {"/bad.mp3"};
    settings.audio_fault_action = "skip_only";
    settings.automation["before"]["action"] = "media_pause";
    return settings;
}

}  // namespace

// ---- The document -------------------------------------------------------------------------

TEST(SettingsDocument, DefaultTextMatchesTheGoldenFile) {
    const QByteArray golden = read_file(QStringLiteral(DAZARO_SOURCE_DIR "/tests/data/settings_default.json"));
    // An empty golden text ends the test here instead of giving a long, misleading difference
    // below. A change to a default value, to the key order or to the layout needs the golden file
    // changed with it.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(document_of(AppSettings()).toStdString(), golden.toStdString());
}

TEST(SettingsDocument, DefaultMapShapeAndIndependentDefaults) {
    const Json map = AppSettings().to_dict();
    // The count includes "schema", so a new top-level key changes this number. The order counts as
    // well: keys come in the order they are written, not sorted, or "computer_control" would come
    // before "schema".
    EXPECT_EQ(map.size(), 29u);
    EXPECT_EQ(map.begin().key(), "schema");
    EXPECT_EQ(map["schema"], 23);
    EXPECT_EQ(std::next(map.begin()).key(), "computer_control");
    EXPECT_EQ(AppSettings().location, BUILTIN_CITIES.front());

    // Changes reach into nested maps, lists and raw JSON of one record. If a default container
    // were shared between records, the fresh record compared at the end would no longer give the
    // map taken at the start.
    AppSettings changed;
    changed.automation["before"]["action"] = "shutdown";
    changed.computer_control["keep_awake"] = true;
    changed.custom_cities.push_back(BUILTIN_CITIES[1]);
    changed.rejected_audio_files << "/x.mp3";
    changed.mixer.buses["daily"].muted = true;
    EXPECT_EQ(AppSettings().to_dict(), map);
}

TEST(SettingsDocument, RoundTripOfAWrittenRecord) {
    const AppSettings settings = varied_settings();
    EXPECT_EQ(AppSettings::from_dict(settings.to_dict()), settings);
    EXPECT_EQ(AppSettings::from_dict(AppSettings().to_dict()), AppSettings());
    // Non-ASCII text is written as itself.
    EXPECT_TRUE(document_of(settings).contains("\"/music/ä.mp3\""));
}

TEST(SettingsDocument, TextIsJsonIndentedByTwoSpaces) {
    // Gathers values on which two JSON writers easily differ: empty containers, the largest
    // unsigned 64-bit number, a zero with a fraction, exponents, control characters and text
    // outside ASCII. Two of the texts have their first escape directly after eight plain
    // characters, and one ends in a control character after multi-byte letters.
    const Json odd{{"empty", Json::object()},
                   {"none", Json::array()},
                   {"numbers", {0, -2, std::numeric_limits<std::uint64_t>::max(), 0.0, -4.25, 1e20, 1.5e-7}},
                   {"flags", {true, false, nullptr}},
                   {"texts",
                    {"q\"b\\s/", "\n\t\r\b\f\x01\x1f\x7f", "هيت é \U0001F534", "/srv/audio/\"quoted\" name.mp3",
                     "01234567\\89abcdef", "eight ch\n", "هيت هيت هيت\x1f"}},
                   {"nested", {{"a", {{"b", Json::array({Json::array(), Json::object()})}}}}}};
    // The false turns off the escaping of non-ASCII characters in the library's dump, so both
    // sides write such text as UTF-8.
    EXPECT_EQ(settings_document_text(odd), odd.dump(2, ' ', false));
    const Json document = varied_settings().to_dict();
    EXPECT_EQ(settings_document_text(document), document.dump(2, ' ', false));
}

namespace {

// Settings as a generation leaves them: the playlist lists the active rundown's items.
AppSettings on_air_settings(int items) {
    AppSettings settings = varied_settings();
    RundownManifest& active = settings.daily_broadcast.active_manifest;
    active.status = "ready";
    // The varied settings bring one track of their own. Left in, it would make the list differ
    // from the rundown's items, and the store would have no reason to write the list only once.
    settings.playlist.files.clear();
    for (int i = 0; i < items; ++i) {
        RundownItem item;
        item.path = QStringLiteral("/srv/content/track-%1.mp3").arg(i);
        item.kind = "content";
        item.planned_start = "2026-03-10T09:00:00+00:00";
        item.duration_ms = item.planned_play_ms = 60000;
        active.items.push_back(item);
        settings.playlist.files << item.path;
    }
    return settings;
}

}  // namespace

TEST(SettingsDocument, APlaylistThatIsTheActiveRundownIsKeptOnceAndReadBackWhole) {
    QTemporaryDir folder;
    const SettingsStore store(folder.filePath("settings.json"));
    const AppSettings on_air = on_air_settings(3);
    AppSettings with_filler = on_air;
    // With the filler at index 1 the playlist has four files against the rundown's three items.
    // The list can't be rebuilt from the items and has to be written out.
    with_filler.playlist.files.insert(1, "/srv/separators/filler.mp3");
    AppSettings empty_rundown;  // an empty playlist of an empty rundown: written as it is
    const struct {
        const char* name;
        AppSettings settings;
        bool shared;
    } cases[] = {{"the rundown's list", on_air, true}, {"a filler between", with_filler, false},
                 {"defaults", empty_rundown, false}};
    for (const auto& c : cases) {
        store.save(c.settings);
        const QByteArray text = read_file(store.path());
        const Json document = Json::parse(text.toStdString());
        EXPECT_EQ(document["playlist"].contains("files"), !c.shared) << c.name;
        EXPECT_EQ(document.contains("playlist_files"), c.shared) << c.name;
        if (c.shared) {
            EXPECT_EQ(document["playlist_files"], "active_manifest");
            EXPECT_EQ(std::next(document.find("playlist")).key(), "playlist_files");
            // One occurrence is the rundown item's own path. A second would mean that the playlist
            // had been written as well.
            EXPECT_EQ(text.count("/srv/content/track-1.mp3"), 1);
        }
        EXPECT_EQ(store.load(), c.settings) << c.name;
    }

    // A document that holds both copies, as earlier saves wrote it, reads as it was.
    ASSERT_TRUE(write_file(store.path(), document_of(on_air)));
    EXPECT_EQ(store.load(), on_air);
    // The playlist's own list, where there is one, counts over the mark.
    Json marked = with_filler.to_dict();
    marked["playlist_files"] = "active_manifest";
    // Taking the mark at its word would give the three rundown paths and lose the filler, so
    // equality shows that the written list won.
    EXPECT_EQ(AppSettings::from_dict(marked), with_filler);
}

// ---- Migration: before -> after pairs -----------------------------------------------------

TEST(SettingsMigration, BeforeAfterPairs) {
    // Pairs a document as an older revision may have left it with the entries expected after
    // reading and writing it again. `after` needs only the entries of interest, since the
    // comparison ignores all others.
    struct Case {
        const char* name;
        Json before;
        Json after;  // entries the read record must write
    };
    // Silence for all five prayers is what revision 10 takes as never configured, and it turns
    // into the built-in sound. A per-prayer folder, a library or a fajr_folder in the same
    // document shows a deliberate choice, and then the silence is kept.
    const Json silent{{"fajr", "__SILENT__"}, {"dhuhr", "__SILENT__"}, {"asr", "__SILENT__"},
                      {"maghrib", "__SILENT__"}, {"isha", "__SILENT__"}};
    const Json builtin{{"fajr", "__BUILTIN__"}, {"dhuhr", "__BUILTIN__"}, {"asr", "__BUILTIN__"},
                       {"maghrib", "__BUILTIN__"}, {"isha", "__BUILTIN__"}};
    // The pairs fix where each migration ends: resume_mode is rewritten for schema 2 and kept for
    // 3, silent assignments change at 10 and stay at 11, an empty transition_folder is filled at
    // 12 and stays empty at 13. A schema of 12.9 counts as 12 and is still migrated, where
    // rounding to 13 would skip it. A document with no schema gets every migration.
    const std::vector<Case> cases{
        {"revision 2 resumes with the next track",
         {{"schema", 2}, {"audio", {{"resume_mode", "same_position"}}}},
         {{"audio", {{"resume_mode", "next_track"}}}}},
        {"revision 3 keeps its resume mode",
         {{"schema", 3}, {"audio", {{"resume_mode", "same_position"}}}},
         {{"audio", {{"resume_mode", "same_position"}}}}},
        {"schema as a text", {{"schema", "2"}, {"audio", {{"resume_mode", "stay_paused"}}}},
         {{"audio", {{"resume_mode", "next_track"}}}}},
        {"never-configured Adhan becomes built-in",
         {{"schema", 10}, {"audio", {{"assignments", silent}}}},
         {{"audio", {{"assignments", builtin}}}}},
        {"a per-prayer folder keeps it silent",
         {{"schema", 10}, {"audio", {{"assignments", silent}, {"adhan_folders", {{"asr", "/a"}}}}}},
         {{"audio", {{"assignments", silent}}}}},
        {"revision 11 stays silent", {{"schema", 11}, {"audio", {{"assignments", silent}}}},
         {{"audio", {{"assignments", silent}}}}},
        {"empty transition folder takes the built-in clip",
         {{"schema", 12}, {"audio", {{"transition_folder", ""}, {"transition_lead_minutes", 9}}}},
         {{"audio",
           {{"transition_folder", "__BUILTIN_BEFORE_ADHAN__"},
            {"transition_lead_minutes", 3},
            {"adhan_before", {{"fajr", {{"mode", "none"}, {"source", ""}}}}}}}}},
        {"a set transition folder keeps its lead",
         {{"schema", 12}, {"audio", {{"transition_folder", "/t"}, {"transition_lead_minutes", 9}}}},
         {{"audio", {{"transition_folder", "/t"}, {"transition_lead_minutes", 9}}}}},
        {"empty remembrance folders take the built-in clips",
         {{"schema", 12}, {"daily_broadcast", {{"morning_folder", ""}, {"evening_folder", ""}}}},
         {{"daily_broadcast", {{"morning_folder", "__BUILTIN_SPECIAL__"}, {"evening_folder", "__BUILTIN_SPECIAL__"}}}}},
        {"empty night folder resets the night schedule",
         {{"schema", 13},
          {"daily_broadcast", {{"night_folder", ""}, {"night_schedule_mode", "after_isha"}, {"night_time", "01:30"}}}},
         {{"daily_broadcast",
           {{"night_folder", "__BUILTIN_SPECIAL__"}, {"night_schedule_mode", "clock"}, {"night_time", "00:00"}}}}},
        {"a set night folder is left alone",
         {{"schema", 13}, {"daily_broadcast", {{"night_folder", "/n"}, {"night_schedule_mode", "after_isha"}}}},
         {{"daily_broadcast", {{"night_folder", "/n"}, {"night_schedule_mode", "after_isha"}}}}},
        {"the old eight o'clock refresh",
         {{"schema", 14},
          {"daily_broadcast",
           {{"refresh_mode", "clock"}, {"refresh_time", "08:00"}, {"auto_start", false}, {"auto_sync", false}}}},
         {{"daily_broadcast",
           {{"refresh_mode", "night_remembrance"}, {"refresh_time", "00:00"}, {"auto_start", true}, {"auto_sync", true}}}}},
        {"another refresh time stays",
         {{"schema", 14}, {"daily_broadcast", {{"refresh_mode", "clock"}, {"refresh_time", "09:00"}}}},
         {{"daily_broadcast", {{"refresh_mode", "clock"}, {"refresh_time", "09:00"}}}}},
        {"revision 15 clips get names and the sequence folder",
         {{"schema", 15},
          {"broadcast_sequence", {{"folder", "/seq"}, {"next_index", 4}, {"cycle", true}}},
          {"scheduled_clips",
           {{{"id", "a"}, {"time", "01:00"}, {"name", "First"}},
            {{"id", "b"}, {"time", "02:00"}, {"source", "folder_sequence"}},
            {{"id", "c"}, {"time", "03:00"}, {"name", "Third"}, {"source", "sequence"}, {"folder", "/own"}}}}},
         {{"scheduled_clips",
           {{{"name", "First"}},
            {{"name", "Scheduled group 2"}, {"source", "sequence"}, {"folder", "/seq"}, {"next_index", 4}},
            {{"name", "Third"}, {"folder", "/own"}, {"next_index", 0}}}}}},
        {"a document without a revision receives every migration",
         {{"audio", {{"resume_mode", "stay_paused"}, {"transition_folder", ""}}},
          {"daily_broadcast", {{"night_folder", ""}, {"refresh_time", "08:00"}}}},
         {{"audio", {{"resume_mode", "next_track"}, {"transition_folder", "__BUILTIN_BEFORE_ADHAN__"}}},
          {"daily_broadcast", {{"night_folder", "__BUILTIN_SPECIAL__"}, {"refresh_mode", "night_remembrance"}}}}},
        {"a fractional revision is cut, not rounded",
         {{"schema", 12.9}, {"audio", {{"transition_folder", ""}}}},
         {{"audio", {{"transition_folder", "__BUILTIN_BEFORE_ADHAN__"}}}}},
        {"revision 13 keeps an empty transition folder",
         {{"schema", 13}, {"audio", {{"transition_folder", ""}}}},
         {{"audio", {{"transition_folder", ""}}}}},
        {"an Adhan library keeps it silent",
         {{"schema", 10}, {"audio", {{"assignments", silent}, {"library", {"/adhan/one.mp3"}}}}},
         {{"audio", {{"assignments", silent}}}}},
        {"an older Fajr folder keeps it silent",
         {{"schema", 10}, {"audio", {{"assignments", silent}, {"fajr_folder", "/adhan/fajr"}}}},
         {{"audio", {{"assignments", silent}}}}},
        {"another refresh mode at eight o'clock stays",
         {{"schema", 14}, {"daily_broadcast", {{"refresh_mode", "smart"}, {"refresh_time", "08:00"}}}},
         {{"daily_broadcast", {{"refresh_mode", "smart"}, {"refresh_time", "08:00"}}}}},
        {"a missing refresh mode reads as clock and then migrates",
         {{"schema", 14}, {"daily_broadcast", {{"refresh_time", "08:00"}}}},
         {{"daily_broadcast", {{"refresh_mode", "night_remembrance"}, {"refresh_time", "00:00"}}}}},
        {"revision 23 receives no migration",
         {{"schema", 23},
          {"audio", {{"resume_mode", "same_position"}, {"transition_folder", ""}}},
          {"daily_broadcast", {{"night_folder", ""}}}},
         {{"audio", {{"resume_mode", "same_position"}, {"transition_folder", ""}}},
          {"daily_broadcast", {{"night_folder", ""}}}}},
    };
    // In the revision 15 pair the second clip has no name and is called "Scheduled group 2" after
    // its position. Its source folder_sequence becomes sequence, with the folder "/seq" and
    // next_index 4 taken from broadcast_sequence. The third clip has a folder of its own and so
    // starts at index 0.
    for (const Case& c : cases) {
        const Json written = AppSettings::from_dict(c.before).to_dict();
        // Whatever revision was read, the current one is written. Otherwise the next read would
        // migrate again and overwrite choices made since, such as a folder emptied on purpose.
        EXPECT_EQ(written["schema"], 23) << c.name;
        EXPECT_TRUE(contains(written, c.after)) << c.name;
    }
}

TEST(SettingsMigration, EmptyDocumentDiffersOnlyWhereTheReadersSay) {
    // Some fields read differently when their key is absent than a new record has them. The
    // expected record starts from the defaults and changes just those fields, so another
    // difference between reader and defaults fails the comparison.
    AppSettings expected;
    // An absent lead reads as 7, not as the 3 that the migration sets together with an empty
    // transition_folder.
    expected.audio.transition_lead_minutes = 7;
    for (auto& [prayer, policy] : expected.audio.adhan_before) policy = EventAudioPolicy();
    // An absent refresh mode reads as "clock". It stays so here because the migration to
    // night_remembrance also needs a refresh_time of "08:00", which this document does not have.
    expected.daily_broadcast.refresh_mode = "clock";
    EXPECT_EQ(AppSettings::from_dict(Json::object()), expected);
}

TEST(SettingsMigration, TopLevelValues) {
    // Builds a document of the current revision with one further key, so that no migration touches
    // the value under test.
    const auto read = [](const char* key, const Json& value) { return AppSettings::from_dict(Json{{"schema", 23}, {key, value}}); };
    // An unknown name, a name with a different capital and a number all end as the same default
    // skin instead of failing the read.
    for (const Json& skin : {Json("sunset"), Json("Night_studio"), Json(3)}) {
        EXPECT_EQ(read("studio_skin", skin).studio_skin, "broadcast_gold");
    }
    EXPECT_EQ(read("studio_skin", "night_studio").studio_skin, "night_studio");
    EXPECT_EQ(read("console_visibility_mode", "hidden").console_visibility_mode, "compact_elsewhere");
    EXPECT_EQ(read("audio_fault_action", "delete").audio_fault_action, "delete");
    EXPECT_EQ(read("audio_fault_action", "erase").audio_fault_action, "quarantine");
    // A value beyond the range is brought to its nearest end, 45 to 30 and -31 to -30. The display
    // settings receive the limited value, not the one in the document.
    const AppSettings hijri = read("hijri_adjustment_days", 45);
    EXPECT_EQ(hijri.hijri_adjustment_days, 30);
    EXPECT_EQ(hijri.hijri_display.adjustment_days, 30);
    EXPECT_EQ(hijri.hijri_display.mode, "adjustment");
    EXPECT_EQ(read("hijri_adjustment_days", -31).hijri_adjustment_days, -30);
    EXPECT_TRUE(AppSettings::from_dict(Json::object()).minimize_to_tray);
    // The truth of a value counts, not its wording: the text "false" is not empty and so reads as
    // true, while the number 0 reads as false.
    EXPECT_TRUE(read("minimize_to_tray", "false").minimize_to_tray);
    EXPECT_FALSE(read("minimize_to_tray", 0).minimize_to_tray);
    // A list of key and value pairs is accepted as a map, so [["keep_awake", true]] reads like
    // {"keep_awake": true}.
    EXPECT_EQ(read("computer_control", Json::array({{"keep_awake", true}})).computer_control, Json({{"keep_awake", true}}));
    EXPECT_EQ(read("rejected_audio_files", {"/a.mp3", 7}).rejected_audio_files, QStringList({"/a.mp3", "7"}));
    // An unknown key at the top level is dropped in silence. Inside a section it fails the read,
    // as "shuffle" in broadcast_sequence does below.
    EXPECT_FALSE(read("unknown_key", 1).to_dict().contains("unknown_key"));
    EXPECT_EQ(read("schema", 12.9).to_dict()["schema"], 23);

    // These values must make the read throw instead of falling back to a default. The store
    // depends on that: a failed read is what makes it set the document aside and turn to the
    // backup, where a silent default would lose the setting.
    for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
             {"schema", "twelve"}, {"schema", nullptr}, {"hijri_adjustment_days", Json::array()},
             {"broadcast_sequence", {{"folder", "/s"}, {"shuffle", true}}}, {"playlist", nullptr},
             {"custom_cities", nullptr}, {"scheduled_clips", 3}, {"rejected_audio_files", true},
             {"computer_control", "on"}, {"location", {{"name_en", "x"}}}, {"mixer", {{"buses", nullptr}}}}) {
        EXPECT_ANY_THROW(AppSettings::from_dict(Json{{key, value}})) << key << " " << value.dump();
    }
    EXPECT_THROW(AppSettings::from_dict(Json::array()), TypeError);
}

// ---- The data folder ----------------------------------------------------------------------

TEST(DataDirectory, AppdataOrHome) {
    QTemporaryDir root;
    {
        const ScopedVariable appdata("APPDATA", root.filePath("roaming").toUtf8());
        EXPECT_EQ(data_directory(), root.filePath("roaming/DAZARO/ZizareVurud"));
        EXPECT_TRUE(QFileInfo(root.filePath("roaming/DAZARO/ZizareVurud")).isDir());
    }
    {
        const ScopedVariable appdata("APPDATA", std::nullopt);
        const ScopedVariable home("HOME", root.filePath("home").toUtf8());
        EXPECT_EQ(data_directory(), root.filePath("home/DAZARO/ZizareVurud"));
        // The second call finds the folder already there, which must not count as a failure, and
        // the listing after it shows that nothing was made beside it.
        EXPECT_EQ(data_directory(), root.filePath("home/DAZARO/ZizareVurud"));
        EXPECT_EQ(QDir(root.filePath("home/DAZARO")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList({"ZizareVurud"}));
        EXPECT_EQ(SettingsStore().path(), root.filePath("home/DAZARO/ZizareVurud/settings.json"));
    }
    // A plain file where a folder is needed stops every user, root included. Taking away
    // permissions would not stop root, and the test would then depend on who runs it.
    ASSERT_TRUE(write_file(root.filePath("blocked"), "x"));
    const ScopedVariable blocked("APPDATA", root.filePath("blocked").toUtf8());
    EXPECT_THROW(data_directory(), OSError);
}

TEST(DataDirectory, AFolderThatCannotBeMadeFailsTheSavesNotTheStore) {
    QTemporaryDir root;
    const QString folder = root.filePath("writable/DAZARO/ZizareVurud");
    {
        const ScopedVariable appdata("APPDATA", root.filePath("writable").toUtf8());
        const SettingsStore store;
        EXPECT_EQ(folder_problem(store), std::nullopt);
        // The probe leaves nothing behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    }
    // A file stands where the data folder must be: no write of any kind can succeed there.
    ASSERT_TRUE(write_file(root.filePath("blocked"), "x"));
    const ScopedVariable appdata("APPDATA", root.filePath("blocked").toUtf8());
    // The optional lets the store be built inside the no-throw check and still be used after it.
    // Construction must succeed even when the data folder can't be made, so that the program can
    // start and report the problem.
    std::optional<SettingsStore> store;
    ASSERT_NO_THROW(store.emplace());
    EXPECT_EQ(store->path(), root.filePath("blocked/DAZARO/ZizareVurud/settings.json"));
    EXPECT_EQ(store->load(), AppSettings());
    const std::optional<QString> problem = folder_problem(*store);
    ASSERT_TRUE(problem);
    // The message has to name the resolved folder, which the operator can look up, and not the
    // variable it was built from.
    EXPECT_TRUE(problem->contains(root.filePath("blocked/DAZARO/ZizareVurud"))) << problem->toStdString();
    EXPECT_FALSE(problem->contains("%APPDATA%"));
    EXPECT_THROW(store->save(AppSettings()), OSError);
    EXPECT_EQ(read_file(root.filePath("blocked")), "x");
}

// ---- The store ----------------------------------------------------------------------------

class SettingsStoreTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and with it a new, empty folder, which is removed
    // together with the fixture.
    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.json"); }
    // Every call builds a new store, so calls that follow one another share nothing but the files
    // on disk. Tests of background saves, of the span between writes and of the clock keep one
    // named store instead.
    SettingsStore store() const { return SettingsStore(path()); }
    // Folders are listed too, so a leftover temporary file or an archive folder that should not
    // exist shows up.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
};

// The companion names are derived from the document's base name and lie in its folder. Other tests
// plant files, folders and links under these names to make single steps of the store fail.
TEST_F(SettingsStoreTest, CompanionNames) {
    const SettingsStore s = store();
    EXPECT_EQ(s.temporary_path(), dir.filePath("settings.tmp"));
    EXPECT_EQ(s.backup_path(), dir.filePath("settings.backup.json"));
    EXPECT_EQ(s.invalid_path(), dir.filePath("settings.invalid.json"));
    EXPECT_EQ(s.factory_reset_temporary_path(), dir.filePath("settings.factory-reset.tmp"));
    EXPECT_EQ(s.archive_folder(), dir.filePath("factory-reset-backups"));
}

TEST_F(SettingsStoreTest, NoDocumentGivesDefaultsWithoutLookingAtTheBackup) {
    ASSERT_TRUE(write_file(store().backup_path(), document_of(varied_settings())));
    // An absent document counts as a first start, not as damage, so the backup is neither read nor
    // copied back. The listing that follows shows that loading wrote nothing either.
    EXPECT_EQ(store().load(), AppSettings());
    EXPECT_EQ(entries(), QStringList({"settings.backup.json"}));
}

TEST_F(SettingsStoreTest, SavesKeepThePreviousDocumentAsBackup) {
    AppSettings first;
    store().save(first);
    // The first save has no earlier document to keep, so no backup appears until the second one.
    EXPECT_EQ(entries(), QStringList({"settings.json"}));
    AppSettings second = varied_settings();
    store().save(second);
    EXPECT_EQ(read_file(path()), document_of(second));
    EXPECT_EQ(read_file(store().backup_path()), document_of(first));
    EXPECT_EQ(store().load(), second);
    // The selection history is written apart from the rest of the map, escapes and UTF-8 alike.
    AppSettings third = second;
    third.daily_broadcast.selection_history << QStringLiteral("/c/\"ä\"\\\t.mp3");
    store().save(third);
    EXPECT_EQ(read_file(path()), document_of(third));
}

TEST_F(SettingsStoreTest, UnreadableDocumentsAreSetAsideAndTheBackupRestored) {
    // The backup holds the varied settings while the broken documents are made from the defaults.
    // The loaded record therefore tells which of the two files it came from.
    const QByteArray good = document_of(varied_settings());
    const QByteArray valid = document_of(AppSettings());
    // The edited cases replace pieces of the default text. Should a default change so that the
    // piece is no longer found, the document stays valid and the case fails, because the defaults
    // are loaded instead of the backup. In the last case 256 brackets and the outer object make
    // 257 levels, one more than is accepted.
    const std::vector<std::pair<const char*, QByteArray>> bad{
        {"truncated", valid.left(valid.size() / 2)},
        {"not UTF-8", QByteArray(valid).replace("\"emerald\"", "\"em\xff\xfe\"")},
        {"byte-order mark", "\xEF\xBB\xBF" + valid},
        {"top level is a list", "[1, 2]"},
        {"hand-edited unknown field", QByteArray(valid).replace("\"cycle\": true", "\"cycle\": true, \"loop\": 1")},
        {"hand-edited number", QByteArray(valid).replace("\"retry_minutes\": 10", "\"retry_minutes\": \"ten\"")},
        {"empty file", QByteArray()},
        // 120 KB nested 60,000 levels deep: reading must refuse it, not recurse into it.
        {"nested too deep", "{\"automation\": " + QByteArray(60000, '[') + QByteArray(60000, ']') + "}"},
        {"nested one level too deep", "{\"automation\": " + QByteArray(256, '[') + QByteArray(256, ']') + "}"},
    };
    for (const auto& [name, bytes] : bad) {
        ASSERT_TRUE(write_file(path(), bytes));
        ASSERT_TRUE(write_file(store().backup_path(), good));
        EXPECT_EQ(store().load(), varied_settings()) << name;
        // The set-aside file must hold the exact bytes, so that an operator can still recover hand
        // edits from it. Each round replaces the copy of the round before.
        EXPECT_EQ(read_file(store().invalid_path()), bytes) << name;
        // The backup is written back as the document at once.
        EXPECT_EQ(read_file(path()), good) << name;
        EXPECT_EQ(read_file(store().backup_path()), good) << name;
        EXPECT_FALSE(QFileInfo::exists(store().temporary_path())) << name;
    }
}

TEST_F(SettingsStoreTest, DocumentThatCannotBeSetAsideStaysInPlace) {
    const QByteArray good = document_of(varied_settings());
    const QByteArray hand_edited = "{\"schema\": 23, \"language\": \"en\",";
    ASSERT_TRUE(write_file(path(), hand_edited));
    ASSERT_TRUE(write_file(store().backup_path(), good));
    // A folder that is not empty under the set-aside name refuses the move.
    ASSERT_TRUE(QDir().mkpath(store().invalid_path() + "/kept"));
    EXPECT_EQ(store().load(), varied_settings());
    // The backup's settings are loaded but not written over the document. With no copy set aside,
    // that write would destroy the only trace of the hand edits.
    EXPECT_EQ(read_file(path()), hand_edited);
    EXPECT_EQ(read_file(store().backup_path()), good);
    EXPECT_FALSE(QFileInfo::exists(store().temporary_path()));
}

TEST_F(SettingsStoreTest, BothUnreadableGiveDefaults) {
    ASSERT_TRUE(write_file(path(), "{\"schema\": "));
    ASSERT_TRUE(write_file(store().backup_path(), "[]"));
    EXPECT_EQ(store().load(), AppSettings());
    // With the backup unreadable as well, the defaults exist only in memory. The document has been
    // moved away and loading puts nothing in its place; the next save does that.
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(read_file(store().invalid_path()), "{\"schema\": ");
    EXPECT_EQ(read_file(store().backup_path()), "[]");

    ASSERT_TRUE(write_file(path(), "second"));
    EXPECT_EQ(store().load(), AppSettings());
    // There is one set-aside file, and the newest unreadable document takes the place of the
    // earlier one.
    EXPECT_EQ(read_file(store().invalid_path()), "second");

    // No backup at all is no failure either.
    QFile::remove(store().backup_path());
    ASSERT_TRUE(write_file(path(), "third"));
    EXPECT_EQ(store().load(), AppSettings());
}

TEST_F(SettingsStoreTest, FailingSaveIsReportedAndLeavesTheDocumentWhole) {
    const AppSettings first = varied_settings();
    store().save(first);
    const QByteArray before = read_file(path());
    // A folder where the temporary file would go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(store().temporary_path()));
    EXPECT_THROW(store().save(AppSettings()), OSError);
    EXPECT_EQ(read_file(path()), before);
    // No backup exists after the failed save, so the store touches the backup only once the new
    // text is fully written. In the other order a failing save could cost an older backup for
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(store().backup_path()));
    EXPECT_EQ(store().load(), first);

    // A document folder that cannot be created fails before anything is written.
    ASSERT_TRUE(write_file(dir.filePath("file"), "x"));
    EXPECT_THROW(SettingsStore(dir.filePath("file/sub/settings.json")).save(AppSettings()), OSError);
}

TEST_F(SettingsStoreTest, BackgroundSavesEndAsTheLastSaveAskedForAndReportFailures) {
    const SettingsStore s(path());
    QObject receiver;
    QStringList failures;
    int finished = 0;
    // Runs once for each finished save, written or not. Empty text stands for success, so the two
    // counters tell a save that failed from one that has not reported yet.
    const auto report = [&failures, &finished](const QString& message) {
        ++finished;
        if (!message.isEmpty()) failures << message;
    };
    AppSettings older = varied_settings();
    // The duration cache is what tells the older settings from the newer ones in the bytes on
    // disk.
    older.playlist.durations_ms = {{"/a.mp3", 1000}, {"/b.mp3", 2000}};
    const AppSettings asked = older;
    AppSettings newer = varied_settings();
    newer.language = "en";

    s.save_in_background(older, &receiver, report);
    EXPECT_EQ(older, asked);  // the copy leaves the settings as they were
    s.wait_for_background();
    EXPECT_EQ(read_file(path()), document_of(asked));  // the duration cache with the rest
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);  // a written save is reported too, with empty text
    EXPECT_TRUE(failures.isEmpty());
    // Whichever is being written when a save is made here, the later one is the document.
    for (int round = 0; round < 20; ++round) {
        s.save_in_background(older, &receiver, report);
        // The direct save must wait out or discard the background one before it. The file is read
        // at once, with no wait between, and an older text landing late would fail the round.
        // Twenty rounds let the two threads meet at different points.
        s.save(newer);
        ASSERT_EQ(read_file(path()), document_of(newer)) << "round " << round;
    }
    s.save_in_background(older, &receiver, report);
    s.save_in_background(newer, &receiver, report);
    // No event loop runs between the saves and this wait, so the span timer can't fire. The wait
    // itself has to bring a held save to disk, or the older settings could remain.
    s.wait_for_background();
    EXPECT_EQ(read_file(path()), document_of(newer));
    EXPECT_EQ(s.load(), newer);

    // A failure reaches the receiver through its event loop and leaves the document whole.
    ASSERT_TRUE(QDir().mkpath(s.temporary_path()));
    s.save_in_background(older, &receiver, report);
    s.wait_for_background();
    EXPECT_TRUE(failures.isEmpty());
    QCoreApplication::processEvents();
    // Reports of the earlier saves are delivered by the same processing of events. They carry
    // empty text and add nothing to the list, so exactly one failure is left.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("Cannot write")) << failures[0].toStdString();
    EXPECT_EQ(read_file(path()), document_of(newer));
    ASSERT_TRUE(QDir().rmdir(s.temporary_path()));

    // After a factory reset nothing writes the old settings again.
    s.save_in_background(older, &receiver, report);
    s.factory_reset();
    // A save asked for after the reset is dropped as well as the one before it. The caller may
    // still hold the old settings in memory and must not bring them back over the defaults.
    s.save_in_background(older, &receiver, report);
    s.wait_for_background();
    EXPECT_EQ(read_file(path()), document_of(AppSettings()));
}

TEST_F(SettingsStoreTest, ABackgroundSaveWritesTheRundownsAsTheyWereWhenItWasAsked) {
    const SettingsStore s(path());
    QObject receiver;
    AppSettings settings = varied_settings();
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.active_manifest.status = "ready";
    // Three thousand items make the document long enough that the store's thread may still be busy
    // with it while the caller changes the rundowns below.
    for (int i = 0; i < 3000; ++i) {
        RundownItem item;
        item.path = QStringLiteral("/audio/%1.mp3").arg(i);
        item.kind = "content";
        item.duration_ms = 1000 + i;
        daily.active_manifest.items.push_back(item);
    }
    daily.standby_manifest = daily.previous_manifest = daily.active_manifest;
    // Taken before the changes, as the reference for the first save. The playlist here is not the
    // rundown's list, so the store writes the plain map and the bytes can be compared.
    const QByteArray asked = document_of(settings);

    s.save_in_background(settings, &receiver, [](const QString&) {});
    // Changed at once, while the store's thread may be writing its copy.
    daily.active_manifest.items[0].path = "/audio/changed.mp3";
    // Each manifest is changed in a way of its own: one has an item rewritten and another erased,
    // one grows and one is cleared. A copy that still shared its items with the caller's record
    // would show one of these in the file.
    daily.active_manifest.items.erase(daily.active_manifest.items.begin() + 1);
    daily.standby_manifest.items.push_back(RundownItem());
    daily.previous_manifest.items.clear();
    s.wait_for_background();
    EXPECT_EQ(read_file(path()), asked);

    // The second save must carry the changes, so nothing kept from the first one may be written
    // again in their place.
    s.save_in_background(settings, &receiver, [](const QString&) {});
    s.wait_for_background();
    EXPECT_EQ(read_file(path()), document_of(settings));
    EXPECT_EQ(s.load(), settings);
}

TEST_F(SettingsStoreTest, AFolderTriedAfterABackgroundSaveIsTriedOnceItIsWritten) {
    const SettingsStore s(path());
    QObject receiver;
    QStringList answers;
    const AppSettings asked = varied_settings();
    AppSettings settings = asked;
    s.save_in_background(settings, &receiver, [&answers](const QString& failure) { answers << "saved" + failure; });
    // The try is queued behind the save asked for just before. Both go through the same temporary
    // file, so they must run one after the other, and the order of the answers shows that they
    // did.
    s.cannot_save(&receiver, [&answers](const std::optional<QString>& problem) {
        answers << problem.value_or(QStringLiteral("writable"));
    });
    s.wait_for_background();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, QStringList({"saved", "writable"}));
    // The try went through the saves' own temporary file and took nothing of theirs.
    EXPECT_EQ(read_file(path()), document_of(asked));
    EXPECT_EQ(entries(), QStringList({"settings.json"}));

    // A temporary file that cannot be written is the answer's reason.
    ASSERT_TRUE(QDir().mkpath(s.temporary_path()));
    const std::optional<QString> problem = folder_problem(s);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith("Cannot write")) << problem->toStdString();
}

TEST_F(SettingsStoreTest, ABurstOfBackgroundSavesWritesOnceASpanAndItsLastSaveAtTheEnd) {
    // Time moves only where the test moves it, so whether a save falls within the span doesn't
    // depend on the speed of the machine.
    ManualClock clock(DateTime::from_wall(QDate(2026, 5, 4), QTime(10, 0), QTimeZone::utc()));
    QObject receiver;
    int written = 0;
    const auto report = [&written](const QString&) { ++written; };
    // The number of rows tells in the stored bytes which save was written. The rows come on top of
    // the one that the varied settings already hold.
    const auto rejected = [](int rows) {
        AppSettings settings = varied_settings();
        for (int row = 0; row < rows; ++row) settings.rejected_audio_files << QStringLiteral("/gone/%1.mp3").arg(row);
        return settings;
    };
    // Emits the timer's signal by hand, because the real timer would not follow the manual clock.
    // Emitting it does not stop a QTimer, so the inactive timer afterwards is the store's own
    // doing.
    const auto timer_fires = [](const SettingsStore& store) {
        ASSERT_TRUE(store.span_timer()->isActive());
        ASSERT_TRUE(QMetaObject::invokeMethod(store.span_timer(), "timeout"));
        EXPECT_FALSE(store.span_timer()->isActive());  // the save that waited was handed over
    };
    {
        const SettingsStore s(path(), clock);
        // The first save of a quiet store is written at once.
        AppSettings settings = rejected(1);
        s.save_in_background(settings, &receiver, report);
        s.wait_for_background();
        EXPECT_EQ(read_file(path()), document_of(rejected(1)));
        EXPECT_FALSE(s.span_timer()->isActive());

        // Forty rows rejected one after another within the span: nothing more is written until
        // the span's end, and then the last of them alone.
        for (int rows = 2; rows <= 41; ++rows) {
            settings = rejected(rows);
            s.save_in_background(settings, &receiver, report);
            // Forty saves, each followed by a tenth of a second, cover four seconds. That is still
            // within the span, so the timer just keeps the latest settings. The further second
            // below makes five since the first write, and then the span is over.
            clock.advance_us(100'000);
        }
        EXPECT_LE(s.span_timer()->interval(), SettingsStore::SAVE_INTERVAL_MS);
        QCoreApplication::processEvents();
        // One report is that of the first save. The settings replaced while they waited are never
        // written.
        EXPECT_EQ(written, 1);
        EXPECT_EQ(read_file(path()), document_of(rejected(1)));
        clock.advance_seconds(1);
        timer_fires(s);
        s.wait_for_background();
        EXPECT_EQ(read_file(path()), document_of(rejected(41)));
        QCoreApplication::processEvents();
        EXPECT_EQ(written, 2);

        // A save made at once (a quit, a city chosen) takes the place of the one that waits.
        settings = rejected(42);
        s.save_in_background(settings, &receiver, report);
        s.save(rejected(43));
        // The direct save has to stop the timer too. Left running, it would later write the 42
        // rows over the 43.
        EXPECT_FALSE(s.span_timer()->isActive());
        s.wait_for_background();
        EXPECT_EQ(read_file(path()), document_of(rejected(43)));

        // A clock set back an hour holds a save for one span at most.
        clock.advance_seconds(-3600);
        settings = rejected(44);
        s.save_in_background(settings, &receiver, report);
        // Reckoned plainly from the last write, the time left would have grown by the hour that
        // the clock went back. The interval must therefore be limited to the span itself.
        EXPECT_LE(s.span_timer()->interval(), SettingsStore::SAVE_INTERVAL_MS);
        // The store's end writes the save that waits.
    }
    // The store's scope has ended without a wait and without an event loop, so its destructor must
    // hand over the held save and finish the write before it returns.
    EXPECT_EQ(read_file(path()), document_of(rejected(44)));
}

namespace {

// The length of the history sets the size of the document. A path with a five-digit number takes
// 26 bytes on its line: six of indentation, sixteen of path, two quotes, a comma and the line
// break. Fifty thousand such lines come to about 1.3 MB.
AppSettings with_history(int paths) {
    AppSettings settings;
    for (int i = 0; i < paths; ++i) settings.daily_broadcast.selection_history << QStringLiteral("/audio/%1.mp3").arg(i);
    return settings;
}

using test_support::SmallFileSystem;

}  // namespace

TEST(SettingsStoreFailures, FullDiskReportsTheFailureAndKeepsThePreviousDocument) {
    SmallFileSystem disk;
    // An empty text means that the mount succeeded; otherwise it holds the reason. Mounting needs
    // rights that not every machine grants, so a refusal skips the test instead of failing it.
    const QString refused = disk.mount("size=1m");
    if (!refused.isEmpty()) GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    const SettingsStore store(disk.filePath("settings.json"));
    const AppSettings first = varied_settings();
    const AppSettings second = with_history(100);
    store.save(first);
    store.save(second);
    // 50,000 paths make a document of some 1.3 MB, more than the disk holds.
    EXPECT_THROW(store.save(with_history(SELECTION_HISTORY_LIMIT)), OSError);
    // The document and the backup are both as the last good save left them. Had the store replaced
    // the backup before the write failed, it would hold the second settings and the first would be
    // gone.
    EXPECT_EQ(read_file(store.path()), document_of(second));
    EXPECT_EQ(read_file(store.backup_path()), document_of(first));
    EXPECT_EQ(store.load(), second);
    // The partial copy does not keep the disk full.
    EXPECT_FALSE(QFileInfo::exists(store.temporary_path()));
}

TEST(SettingsStoreFailures, ReadOnlyFolderReportsTheFailureAndKeepsThePreviousDocument) {
    SmallFileSystem disk;
    const QString refused = disk.mount("size=4m");
    if (!refused.isEmpty()) GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    const SettingsStore store(disk.filePath("settings.json"));
    const AppSettings first = varied_settings();
    // The document has to be written while the file system still accepts writes; the failing steps
    // after it need something to preserve.
    store.save(first);
    const QString still_writable = disk.make_read_only();
    if (!still_writable.isEmpty()) GTEST_SKIP() << "cannot make the file system read-only: " << still_writable.toStdString();
    EXPECT_THROW(store.save(AppSettings()), OSError);
    EXPECT_EQ(read_file(store.path()), document_of(first));
    EXPECT_EQ(store.load(), first);
    const std::optional<QString> problem = folder_problem(store);
    ASSERT_TRUE(problem);
    // The system's own reason must reach the operator, compared here in the local encoding that
    // strerror uses.
    EXPECT_TRUE(problem->contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << problem->toStdString();
    EXPECT_THROW(store.factory_reset(), OSError);
    EXPECT_EQ(read_file(store.path()), document_of(first));
}

TEST_F(SettingsStoreTest, SaveCreatesMissingFolders) {
    // Neither folder exists yet, and the save creates both levels.
    const SettingsStore nested(dir.filePath("a/b/settings.json"));
    nested.save(AppSettings());
    EXPECT_EQ(nested.load(), AppSettings());
}

TEST_F(SettingsStoreTest, FactoryResetWithoutADocument) {
    // With no document there is nothing to archive, so no archive path is returned and no archive
    // folder is made.
    EXPECT_EQ(store().factory_reset(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(store().archive_folder()));
    EXPECT_EQ(read_file(path()), document_of(AppSettings()));
    // The backup is reset as well. If it kept the old settings, a later unreadable document would
    // bring them back through the restore.
    EXPECT_EQ(read_file(store().backup_path()), document_of(AppSettings()));
    EXPECT_FALSE(QFileInfo::exists(store().factory_reset_temporary_path()));
}

TEST_F(SettingsStoreTest, FactoryResetArchivesTheDocument) {
    const QTimeZone zone("Asia/Baghdad");
    // The fixed moment makes the archive's name predictable: 4 March 2026, 05:06:07 and 8
    // microseconds give "20260304-050607-000008". The time is the zone's wall time.
    ManualClock clock(DateTime::from_wall(QDate(2026, 3, 4), QTime(5, 6, 7), zone, 8), zone);
    const SettingsStore s(path(), clock);
    s.save(AppSettings());
    s.save(varied_settings());  // the backup now holds the first document
    const QByteArray old = read_file(path());
    // Read before the reset, since the archive must keep the document's own modification time and
    // not show the moment of the reset.
    const QDateTime modified = QFileInfo(path()).lastModified();
    const std::optional<QString> first = s.factory_reset();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, QDir(s.archive_folder()).filePath("settings-before-reset-20260304-050607-000008.json"));
    EXPECT_EQ(read_file(*first), old);
    EXPECT_EQ(QFileInfo(*first).lastModified(), modified);
    EXPECT_EQ(read_file(path()), document_of(AppSettings()));
    EXPECT_EQ(read_file(s.backup_path()), document_of(AppSettings()));
    EXPECT_EQ(s.load(), AppSettings());

    // A second reset at the same moment never overwrites the first archive.
    const std::optional<QString> second = s.factory_reset();
    ASSERT_TRUE(second.has_value());
    // The clock has not moved, so the name built from the time is already taken. The store has to
    // choose another one, or the archive of the operator's real settings would be lost to one that
    // holds only defaults.
    EXPECT_NE(*second, *first);
    EXPECT_EQ(read_file(*first), old);
    EXPECT_EQ(QDir(s.archive_folder()).entryList(QDir::Files).size(), 2);
}

// ---- Crash durability ---------------------------------------------------------------------

namespace {

// The number goes into the language, the chime volume and each path, so a file mixed from two
// versions equals neither. The remainder keeps the volume between 0 and 100: version 1005 gives
// 96. The history has its full length to make each save slow enough to be interrupted.
AppSettings numbered_version(int n) {
    AppSettings settings;
    settings.language = QStringLiteral("v%1").arg(n);
    settings.hourly_chime.volume = n % 101;
    for (int i = 0; i < SELECTION_HISTORY_LIMIT; ++i) {
        settings.daily_broadcast.selection_history << QStringLiteral("/audio/%1/%2.mp3").arg(n).arg(i);
    }
    return settings;
}

// The version that a whole stored document holds; a failure when the file is not one.
int stored_version(const QString& path) {
    // Takes the number out of the language, 12 from "v12", then builds that version anew and
    // compares the whole record. Parsing alone would accept a valid document with the wrong
    // contents. All failures are thrown, so the caller needs only one check.
    const AppSettings read = AppSettings::from_dict(parse_json(read_file(path).toStdString()));
    bool ok = false;
    const int n = read.language.mid(1).toInt(&ok);
    if (!ok) throw ValueError(read.language);
    if (read != numbered_version(n)) throw ValueError(QStringLiteral("version %1 is not whole").arg(n));
    return n;
}

}  // namespace

TEST_F(SettingsStoreTest, DocumentSurvivesKillsAtRandomMoments) {
    // A whole document exists before the first child starts, so a kill that comes before any save
    // has finished still leaves something to read.
    store().save(numbered_version(0));
    // The fixed seed gives the same waits in every run, though the point within a save that a kill
    // hits still varies.
    std::mt19937 random(12345);
    // A save of the longest history takes some tens of milliseconds.
    std::uniform_int_distribution<int> wait_us(5000, 150000);
    int next_version = 1;
    for (int round = 0; round < 40; ++round) {
        // Each round has a thousand numbers to itself, starting at 1, 1001, 2001 and so on.
        // Versions thus keep rising from round to round, and a child can't use up its share before
        // it is killed.
        const int start = next_version;
        next_version += 1000;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child builds its own store after the fork, because a fork carries over only the
            // calling thread and none that a store may have started.
            const SettingsStore own(path());
            for (int n = start;; ++n) {
                try {
                    own.save(numbered_version(n));
                } catch (...) {
                    // Leaves without running destructors or exit handlers. A normal exit would let
                    // the child remove the temporary folder that the parent still reads from.
                    _exit(3);
                }
            }
        }
        usleep(useconds_t(wait_us(random)));
        // SIGKILL can't be caught, so the child gets no chance to finish or tidy up. The wait
        // below makes sure that it is gone before the files are read.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that ended through its exit code had a save throw, which would make the round
        // prove nothing about kills.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own";

        int document = 0;
        ASSERT_NO_THROW(document = stored_version(path())) << "round " << round;
        // Once a save has replaced the first document, there is always a whole, older backup.
        if (document == 0) continue;
        int backup = 0;
        ASSERT_NO_THROW(backup = stored_version(store().backup_path())) << "round " << round;
        // Equal numbers are allowed: a kill after the backup is made but before the new document
        // takes its place leaves both at the same version.
        EXPECT_LE(backup, document) << "round " << round;
    }
}

// ---- Files of the operator's alone ----------------------------------------------------------

namespace {

unsigned settings_mode_of(const QString& path) {
    struct stat info {};
    // lstat looks at a link itself and not at its target. The mask drops the file type and keeps
    // the permission and special bits. A path that can't be examined gives 0, which matches no
    // expected mode and so fails the check.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

}  // namespace

TEST_F(SettingsStoreTest, LinksPlantedUnderTheStoresNamesAreReplacedAndTheirTargetsUntouched) {
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    ASSERT_TRUE(write_file(victim, "precious"));
    const SettingsStore s = store();
    s.save(AppSettings());
    const AppSettings changed = varied_settings();
    // The probe of the start, a save, and a save with the document itself a link.
    const auto link_at = [&victim](const QString& name) {
        // The name has to be free first, because symlink refuses one that exists. Removing a link
        // removes the link alone, so planting again leaves the victim in place.
        QFile::remove(name);
        return ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()) == 0;
    };
    test_support::UnsafeFileReports reports;
    ASSERT_TRUE(link_at(s.temporary_path()));
    EXPECT_FALSE(folder_problem(s));
    ASSERT_TRUE(link_at(s.temporary_path()));
    s.save(changed);
    ASSERT_TRUE(link_at(path()));
    s.save(changed);
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    // The document was a link when the last save kept it as the backup. The link itself must not
    // be carried over, or a later write to the backup could reach the victim.
    EXPECT_FALSE(QFileInfo(s.backup_path()).isSymLink());
    EXPECT_EQ(s.load(), changed);
    // One report for each planted link: under the temporary name for the folder try, there again
    // for the save, and in place of the document.
    EXPECT_EQ(reports.heard.size(), 3) << reports.heard.join('\n').toStdString();
}

TEST(SettingsPrivacy, UnderAnUmaskOfNothingTheDataFolderAndItsFilesAreTheOperatorsAlone) {
    QTemporaryDir root;
    const ScopedVariable appdata("APPDATA", root.filePath("roaming").toUtf8());
    // With a mask of 0 the system removes no permission bits, so the modes checked below come from
    // the store alone. The mask belongs to the whole process and has to be put back.
    const mode_t previous = ::umask(0);
    {
        // The block destroys the store before the mask is restored, so everything it writes falls
        // under the mask of 0. Two saves give a document and a backup, and the reset gives the
        // archive folder.
        const SettingsStore s;
        s.save(AppSettings());
        s.save(varied_settings());
        s.factory_reset();
    }
    ::umask(previous);
    const QString folder = data_folder_path();
    for (const QString& made : {root.filePath("roaming/DAZARO"), folder, folder + "/factory-reset-backups"})
        EXPECT_EQ(settings_mode_of(made), 0700u) << made.toStdString();
    for (const char* name : {"settings.json", "settings.backup.json"})
        EXPECT_EQ(settings_mode_of(QDir(folder).filePath(name)), 0600u) << name;
    for (const QString& name : QDir(folder + "/factory-reset-backups").entryList(QDir::Files))
        EXPECT_EQ(settings_mode_of(folder + "/factory-reset-backups/" + name), 0600u);
}

TEST(SettingsPrivacy, AtStartWhatOthersCouldWriteIsReportedAndMadePrivate) {
    QTemporaryDir root;
    const ScopedVariable appdata("APPDATA", root.filePath("roaming").toUtf8());
    const QString folder = data_directory();
    SettingsStore().save(AppSettings());
    ASSERT_TRUE(QDir().mkpath(folder + "/logs"));
    ASSERT_TRUE(write_file(folder + "/logs/startup.log", "x\r\n"));
    // As an umask of 000 or a careless copy leaves them.
    for (const char* name : {"", "/settings.json", "/logs", "/logs/startup.log"}) {
        // The empty name stands for the data folder itself. Folders get 0777 and files 0666, which
        // is open to everyone in each case.
        const bool is_folder = QFileInfo(folder + name).isDir();
        ASSERT_EQ(::chmod(QFile::encodeName(folder + name).constData(), is_folder ? 0777 : 0666), 0);
    }
    // Listening starts only after the preparations, so that just the reports of the call under
    // test are counted.
    test_support::UnsafeFileReports reports;
    make_data_folder_private();
    EXPECT_EQ(settings_mode_of(folder), 0700u);
    EXPECT_EQ(settings_mode_of(folder + "/settings.json"), 0600u);
    EXPECT_EQ(settings_mode_of(folder + "/logs"), 0700u);
    EXPECT_EQ(settings_mode_of(folder + "/logs/startup.log"), 0600u);
    // One report for each of the four entries opened above. It shows that the call also goes into
    // the logs folder and does not correct a mode without saying so.
    ASSERT_EQ(reports.heard.size(), 4) << reports.heard.join('\n').toStdString();
    EXPECT_TRUE(reports.heard.filter("settings.json").size() == 1);
}
