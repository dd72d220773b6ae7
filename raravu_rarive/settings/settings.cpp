#include "raravu_rarive/settings/settings.h"

#include "raravu_rarive/cities/cities.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/private_files.h"
#include "raravu_rarive/settings/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace raravu_rarive {

const QStringList STUDIO_SKINS{"classic_console", "night_studio", "broadcast_gold"};
const QStringList CONSOLE_VISIBILITY_MODES{"full_everywhere", "compact_elsewhere", "hidden_elsewhere"};
const QStringList AUDIO_FAULT_ACTIONS{"quarantine", "skip_only", "delete"};

namespace {

const QString BUILTIN_MARK = QStringLiteral("__BUILTIN__");
const QString SILENT_MARK = QStringLiteral("__SILENT__");
// A stored list of records or texts; a number, a flag, null, a text or a map is refused.
const Json& stored_list(const Json& value, const char* key) {
    if (!value.is_array()) throw TypeError(QStringLiteral("%1 must be a list").arg(QLatin1String(key)));
    return value;
}

// A map, or a list of [key, value] pairs turned into one.
Json stored_mapping(const Json& value, const char* key) {
    if (value.is_object()) return value;
    if (value.is_array()) {
        Json map = Json::object();
        for (const Json& pair : value) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
                throw TypeError(QStringLiteral("%1 must be a map").arg(QLatin1String(key)));
            }
            map[pair[0].get<std::string>()] = pair[1];
        }
        return map;
    }
    throw TypeError(QStringLiteral("%1 must be a map").arg(QLatin1String(key)));
}

// The playlist of a generated programme holds the paths of the active rundown's items, in their
// order. The document keeps them once, in the rundown: the playlist's own list is left out and
// the top-level entry "playlist_files" says where it is. Readers that do not know the entry
// ignore it and find the playlist empty, which starts a new programme rather than failing.
const char* const SHARED_FILES_KEY = "playlist_files";
const char* const SHARED_FILES_SOURCE = "active_manifest";

// The playlist of a document that keeps it in the active rundown (see document_text).
bool shares_playlist_with_rundown(const Json& data) {
    const auto marker = data.find(SHARED_FILES_KEY);
    if (marker == data.end() || *marker != SHARED_FILES_SOURCE) return false;
    const auto playlist = data.find("playlist");
    return playlist != data.end() && playlist->is_object() && !playlist->contains("files");
}

QStringList rundown_paths(const RundownManifest& manifest) {
    QStringList paths;
    paths.reserve(qsizetype(manifest.items.size()));
    for (const RundownItem& item : manifest.items) paths.append(item.path);
    return paths;
}

void migrate(AppSettings& settings, std::int64_t revision) {
    AudioConfig& audio = settings.audio;
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (revision < 3) audio.resume_mode = ResumeMode::NEXT_TRACK;
    if (revision < 11 && _adhan_was_never_configured(audio)) {
        for (auto& [prayer, value] : audio.assignments) value = BUILTIN_MARK;
    }
    if (revision < 13) {
        if (daily.morning_folder.isEmpty()) daily.morning_folder = BUILTIN_SPECIAL_SOURCE;
        if (daily.evening_folder.isEmpty()) daily.evening_folder = BUILTIN_SPECIAL_SOURCE;
        if (audio.transition_folder.isEmpty()) {
            audio.transition_folder = BUILTIN_BEFORE_ADHAN_SOURCE;
            audio.transition_lead_minutes = 3;
        }
    }
    if (revision < 14 && daily.night_folder.isEmpty()) {
        daily.night_folder = BUILTIN_SPECIAL_SOURCE;
        daily.night_schedule_mode = QStringLiteral("clock");
        daily.night_time = QStringLiteral("00:00");
    }
    if (revision < 15 && daily.refresh_mode == QLatin1String("clock") && daily.refresh_time == QLatin1String("08:00")) {
        daily.refresh_mode = QStringLiteral("night_remembrance");
        daily.refresh_time = QStringLiteral("00:00");
        daily.auto_start = true;
        daily.auto_sync = true;
    }
}

void migrate_clips(AppSettings& settings, std::int64_t revision) {
    if (revision >= 16) return;
    int position = 0;
    for (ScheduledClip& clip : settings.scheduled_clips) {
        ++position;
        if (!clip.name || clip.name->isEmpty()) clip.name = QStringLiteral("Scheduled group %1").arg(position);
        if (clip.source == QLatin1String("sequence") && clip.folder.isEmpty()) {
            clip.folder = settings.broadcast_sequence.folder;
            clip.next_index = settings.broadcast_sequence.next_index;
        }
    }
}

}  // namespace

Location AppSettings::default_location() { return BUILTIN_CITIES.front(); }

Json AppSettings::default_automation() {
    const Json rule{{"action", "none"}, {"delay_seconds", 0}, {"command", ""}};
    return Json{{"before", rule}, {"after", rule}};
}

Json AppSettings::to_dict() const {
    Json cities = Json::array();
    for (const Location& city : custom_cities) cities.push_back(city.to_dict());
    Json clips = Json::array();
    for (const ScheduledClip& clip : scheduled_clips) clips.push_back(clip.to_dict());
    Json map = object_with_room(29);
    map["schema"] = SETTINGS_SCHEMA;
    map["computer_control"] = computer_control;
    map["language"] = ustr(language);
    map["location"] = location.to_dict();
    map["custom_cities"] = std::move(cities);
    map["calculation"] = calculation.to_dict();
    map["audio"] = audio.to_dict();
    map["playlist"] = playlist.to_dict();
    map["scheduled_clips"] = std::move(clips);
    map["broadcast_sequence"] = broadcast_sequence.to_dict();
    map["daily_broadcast"] = daily_broadcast.to_dict();
    map["manual_prayer_schedule"] = manual_prayer_schedule.to_dict();
    map["minimize_to_tray"] = minimize_to_tray;
    map["start_with_windows"] = start_with_windows;
    map["theme"] = ustr(theme);
    map["studio_skin"] = ustr(studio_skin);
    map["console_visibility_mode"] = ustr(console_visibility_mode);
    map["sidebar_collapsed"] = sidebar_collapsed;
    map["hijri_adjustment_days"] = hijri_adjustment_days;
    map["hijri_display"] = hijri_display.to_dict();
    map["clock_display"] = clock_display.to_dict();
    map["prayer_card_display"] = prayer_card_display.to_dict();
    map["mixer"] = mixer.to_dict();
    map["power_automation"] = power_automation.to_dict();
    map["hourly_chime"] = hourly_chime.to_dict();
    map["rejected_audio_files"] = json_list(rejected_audio_files);
    map["audio_fault_action"] = ustr(audio_fault_action);
    map["audio_compensation_enabled"] = audio_compensation_enabled;
    map["automation"] = automation;
    return map;
}

AppSettings AppSettings::from_dict(const Json& data) {
    if (!data.is_object()) throw TypeError(QStringLiteral("the settings document must be a map"));
    AppSettings settings;
    const std::int64_t revision = to_int(stored_entry(data, "schema", 1));
    settings.audio = AudioConfig::from_dict(stored_entry(data, "audio", Json::object()));
    settings.daily_broadcast = DailyBroadcastConfig::from_dict(stored_entry(data, "daily_broadcast", Json::object()));
    migrate(settings, revision);

    settings.hijri_adjustment_days = clamped_int(stored_entry(data, "hijri_adjustment_days", 0), -30, 30);
    for (const Json& clip : stored_list(stored_entry(data, "scheduled_clips", empty_json_list()), "scheduled_clips")) {
        settings.scheduled_clips.push_back(ScheduledClip::from_dict(clip));
    }
    settings.broadcast_sequence = BroadcastSequence::from_dict(stored_entry(data, "broadcast_sequence", Json::object()));
    migrate_clips(settings, revision);

    settings.studio_skin = choice_or(stored_entry(data, "studio_skin", "broadcast_gold"), STUDIO_SKINS,
                                     QStringLiteral("broadcast_gold"));
    settings.console_visibility_mode = choice_or(stored_entry(data, "console_visibility_mode", "compact_elsewhere"),
                                                 CONSOLE_VISIBILITY_MODES, QStringLiteral("compact_elsewhere"));
    settings.audio_fault_action = choice_or(stored_entry(data, "audio_fault_action", "quarantine"), AUDIO_FAULT_ACTIONS,
                                            QStringLiteral("quarantine"));

    settings.computer_control = stored_mapping(stored_entry(data, "computer_control", Json::object()), "computer_control");
    settings.language = expect_text(stored_entry(data, "language", "ar"), "language");
    settings.location = Location::from_dict(stored_entry(data, "location", default_location().to_dict()));
    for (const Json& city : stored_list(stored_entry(data, "custom_cities", empty_json_list()), "custom_cities")) {
        settings.custom_cities.push_back(Location::from_dict(city));
    }
    settings.calculation = CalculationConfig::from_dict(stored_entry(data, "calculation", Json::object()));
    settings.playlist = PlaylistState::from_dict(stored_entry(data, "playlist", Json::object()));
    if (shares_playlist_with_rundown(data)) settings.playlist.files = rundown_paths(settings.daily_broadcast.active_manifest);
    settings.manual_prayer_schedule =
        ManualPrayerSchedule::from_dict(stored_entry(data, "manual_prayer_schedule", Json::object()));
    settings.minimize_to_tray = to_flag(stored_entry(data, "minimize_to_tray", true));
    settings.start_with_windows = to_flag(stored_entry(data, "start_with_windows", false));
    settings.theme = expect_text(stored_entry(data, "theme", "emerald"), "theme");
    settings.sidebar_collapsed = to_flag(stored_entry(data, "sidebar_collapsed", false));
    settings.hijri_display =
        HijriDisplayConfig::from_dict(stored_entry(data, "hijri_display", Json::object()), settings.hijri_adjustment_days);
    settings.clock_display = ClockDisplayConfig::from_dict(stored_entry(data, "clock_display", Json::object()));
    settings.prayer_card_display = PrayerCardDisplayConfig::from_dict(stored_entry(data, "prayer_card_display", Json::object()));
    settings.mixer = MixerConfig::from_dict(stored_entry(data, "mixer", Json::object()));
    settings.power_automation = PowerAutomationConfig::from_dict(stored_entry(data, "power_automation"));
    settings.hourly_chime = HourlyChimeConfig::from_dict(stored_entry(data, "hourly_chime"));
    for (const Json& path : stored_list(stored_entry(data, "rejected_audio_files", empty_json_list()), "rejected_audio_files")) {
        settings.rejected_audio_files << text_form(path, "rejected_audio_files");
    }
    settings.audio_compensation_enabled = to_flag(stored_entry(data, "audio_compensation_enabled", true));
    settings.automation = stored_entry(data, "automation", default_automation());
    return settings;
}

bool _adhan_was_never_configured(const AudioConfig& audio) {
    for (const auto& [prayer, value] : audio.assignments) {
        if (value != SILENT_MARK) return false;
    }
    if (!audio.library.isEmpty()) return false;
    if (!audio.fajr_folder.isEmpty()) return false;
    if (!audio.regular_folder.isEmpty()) return false;
    for (const auto& [prayer, folder] : audio.adhan_folders) {
        if (!folder.isEmpty()) return false;
    }
    return true;
}

// ==== Document text ===========================================================================

namespace {

// The text as JSON writes it: quotation mark, reverse solidus and control characters escaped,
// everything else as itself. Runs without any of them are copied whole: the texts of the
// document (50,000 history paths) come from Qt's text or from a parsed document, so they are
// valid UTF-8 already.
// Whether any of eight bytes is below 0x20, a quotation mark or a reverse solidus (bytes of
// multi-byte characters never count).
bool needs_escape(std::uint64_t bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (bytes - ones * 0x20) & ~bytes & highs;
    return (below_space | has_zero(bytes ^ (ones * '"')) | has_zero(bytes ^ (ones * '\\'))) != 0;
}

void append_text(std::string& out, const std::string& text) {
    out += '"';
    const char* run = text.data();
    const char* const end = run + text.size();
    const char* at = run;
    // Eight bytes at a time while none of them needs escaping: the document's texts rarely do.
    for (std::uint64_t bytes = 0; end - at >= 8; at += 8) {
        std::memcpy(&bytes, at, 8);
        if (needs_escape(bytes)) break;
    }
    for (; at != end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, at);
        run = at + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        }
        }
    }
    out.append(run, end);
    out += '"';
}

template <typename Number>
void append_number(std::string& out, Number value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// A list of texts that is written straight from its QStringList, in the place of `node`.
struct TextListInPlace {
    const Json* node = nullptr;
    const QStringList* texts = nullptr;
};

// A list or map of `count` entries, each written by `stored_entry(index)` after its indent.
template <typename Entry>
void append_entries(std::string& out, std::size_t count, bool object, std::size_t indent, const Entry& entry) {
    if (count == 0) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? "{\n" : "[\n";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ",\n";
        out.append(indent + 2, ' ');
        entry(i);
    }
    out += '\n';
    out.append(indent, ' ');
    out += object ? '}' : ']';
}

void append_value(std::string& out, const Json& value, std::size_t indent, const TextListInPlace& in_place = {}) {
    if (&value == in_place.node) {
        const QStringList& texts = *in_place.texts;
        append_entries(out, std::size_t(texts.size()), false, indent,
                       [&](std::size_t i) { append_text(out, ustr(texts.at(qsizetype(i)))); });
        return;
    }
    switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
        const bool object = value.is_object();
        auto it = value.begin();
        append_entries(out, value.size(), object, indent, [&](std::size_t) {
            if (object) {
                append_text(out, it.key());
                out += ": ";
            }
            append_value(out, *it, indent + 2, in_place);
            ++it;
        });
        return;
    }
    case Json::value_t::string: append_text(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::number_integer: append_number(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: append_number(out, value.get<std::uint64_t>()); return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    default: out += value.dump();  // null, and reals in the library's shortest form with a fraction
    }
}

}  // namespace

std::string settings_document_text(const Json& map) {
    std::string text;
    append_value(text, map, 0);
    return text;
}

namespace {

// True when the playlist lists exactly the active rundown's items: a filler row, a file left out
// or an operator's edit keep the playlist's own list in the document.
bool playlist_is_active_rundown(const AppSettings& settings) {
    const std::vector<RundownItem>& items = settings.daily_broadcast.active_manifest.items;
    const QStringList& files = settings.playlist.files;
    if (items.empty() || qsizetype(items.size()) != files.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].path != files[qsizetype(i)]) return false;
    }
    return true;
}

// The map with `key` and `value` placed right after the entry `after`.
Json with_entry_after(Json map, const char* after, const char* key, Json value) {
    Json out = object_with_room(map.size() + 1);
    auto& entries = out.get_ref<Json::object_t&>();
    for (auto& [name, entry] : map.get_ref<Json::object_t&>()) {
        entries.emplace_back(name, std::move(entry));
        if (name == after) entries.emplace_back(key, std::move(value));
    }
    return out;
}

// The document of `settings`: its map form in the text of settings_document_text, with the
// playlist shared with the active rundown when it is that rundown's list, and the selection
// history written straight from its list: its 50,000 paths are most of the map form, and making
// each a JSON text first, only to copy and free it, costs a save more than the writing.
std::string document_text(AppSettings settings) {
    const QStringList history = std::exchange(settings.daily_broadcast.selection_history, {});
    const bool shared = playlist_is_active_rundown(settings);
    if (shared) settings.playlist.files.clear();
    Json map = settings.to_dict();
    if (shared) {
        map["playlist"].erase("files");
        map = with_entry_after(std::move(map), "playlist", SHARED_FILES_KEY, SHARED_FILES_SOURCE);
    }
    const Json& history_node = map.at("daily_broadcast").at("selection_history");
    std::string text;
    append_value(text, map, 0, {&history_node, &history});
    return text;
}

}  // namespace

// ==== Files ===================================================================================

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int error) {
    throw OSError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The document's own folder may be a link the operator made (the data folder on another
// disk); a folder of the store's inside it is replaced when a link stands in its place.
void make_folder(const QString& folder, bool replace_link = false) {
    if (!make_private_folders(native(folder).toStdString(), replace_link))
        fail(QStringLiteral("Cannot create the folder"), folder, errno ? errno : EACCES);
}

// Writes the bytes to a new private file at `path` (taking away what was there, a planted link
// included) and flushes them to the disk before returning.
void write_durably(const QString& path, const char* data, std::size_t size) {
    const int fd = create_private_file(native(path).toStdString());
    if (fd < 0) fail(QStringLiteral("Cannot write"), path, errno);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fail(QStringLiteral("Cannot write"), path, error);
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("Cannot write"), path, error);
    }
    if (::close(fd) != 0) fail(QStringLiteral("Cannot write"), path, errno);
}

// As write_durably, but a failed write takes its partial file away again: on a full disk the
// half-written copy would hold the room that the journal and the next save need.
void write_new_file(const QString& path, const char* data, std::size_t size) {
    try {
        write_durably(path, data, size);
    } catch (const OSError&) {
        ::unlink(native(path).constData());
        throw;
    }
}

// The rename itself must reach the disk, or a crash could bring back the old document.
void sync_folder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void replace_file(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        fail(QStringLiteral("Cannot replace"), to, errno);
    }
    sync_folder(QFileInfo(to).absolutePath());
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return bytes;
}

bool valid_utf8(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Reads one document: UTF-8 without a byte-order mark, JSON, then the settings reader. Every
// way in which such a file can be unreadable ends as one of the store's failure kinds.
AppSettings parse_document(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) throw ValueError(QStringLiteral("Unexpected UTF-8 BOM"));
    if (!valid_utf8(bytes)) throw ValueError(QStringLiteral("The settings document is not UTF-8 text"));
    const Json data = parse_json(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    try {
        return AppSettings::from_dict(data);
    } catch (const Json::exception& error) {
        throw TypeError(QString::fromUtf8(error.what()));
    }
}

// The document is only ever replaced by a rename, never written in place, so a second name
// for its file is a byte-for-byte copy of it that costs no copying. Where links are not
// available the bytes are copied. The new backup takes the old one's place by a rename, so a
// crash leaves the one or the other, never none; the document's own rename, which follows,
// brings the folder to the disk. A failure only costs the backup; the document is intact.
void keep_as_backup(const QString& document, const QString& backup, const QString& staging) {
    const QByteArray next = native(staging);
    ::unlink(next.constData());
    try {
        if (::link(native(document).constData(), next.constData()) != 0) {
            const QByteArray previous = read_file(document);
            write_durably(staging, previous.constData(), std::size_t(previous.size()));
        }
    } catch (const OSError&) {
        ::unlink(next.constData());
        return;
    }
    if (::rename(next.constData(), native(backup).constData()) != 0) ::unlink(next.constData());
}

void copy_file_times(const QString& from, const QString& to) {
    struct stat info {};
    if (::stat(native(from).constData(), &info) != 0) fail(QStringLiteral("Cannot read"), from, errno);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, native(to).constData(), times, 0) != 0) fail(QStringLiteral("Cannot write"), to, errno);
}

}  // namespace

QString data_folder_path() {
    // An APPDATA that is set but empty names the working folder, as the start-up trace does.
    const QString parent = qEnvironmentVariableIsSet("APPDATA") ? qEnvironmentVariable("APPDATA") : QDir::homePath();
    return QDir(QDir(parent).filePath(QStringLiteral("DAZARO"))).filePath(QStringLiteral("ZizareVurud"));
}

QString data_directory() {
    const QString folder = data_folder_path();
    make_folder(folder);
    return folder;
}

void make_data_folder_private() {
    const QString folder = data_folder_path();
    if (!make_private_folders(native(folder).toStdString(), false)) return;
    make_private(native(folder).toStdString());
    // One level below the folder's own entries holds every file the program makes: the logs, the
    // tones, the archives and the quarantined audio.
    const QDir::Filters entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(entries)) {
        make_private(native(entry.filePath()).toStdString());
        if (!entry.isDir() || entry.isSymLink()) continue;
        for (const QFileInfo& inner : QDir(entry.filePath()).entryInfoList(entries))
            make_private(native(inner.filePath()).toStdString());
    }
}

// The one save waiting for the store's thread, and whether that thread has work.
struct SettingsStore::Background {
    struct Job {
        AppSettings snapshot;  // without its duration cache, which travels flat beside it
        std::vector<std::pair<QString, std::int64_t>> durations;
        QObject* receiver;
        std::function<void(const QString&)> finished;
    };
    // A try of the folder (cannot_save), answered in the order asked.
    struct Check {
        QObject* receiver;
        std::function<void(const std::optional<QString>&)> finished;

        void answer(const std::optional<QString>& problem) const {
            QMetaObject::invokeMethod(
                receiver, [finished = finished, problem] { finished(problem); }, Qt::QueuedConnection);
        }
    };

    std::mutex mutex;
    std::condition_variable idle;
    std::optional<Job> waiting;
    std::vector<Check> checks;
    bool busy = false;  // work was handed to the thread and it has not finished
    // The caller's thread alone: the job that waits for the span's end or for the rest of its
    // duration cache, the cache it is still to be copied from (none once its copy is whole),
    // and when the span that began with the last save written ends.
    std::optional<Job> held;
    const std::map<QString, std::int64_t>* unread = nullptr;
    std::int64_t span_end_us = std::numeric_limits<std::int64_t>::min();
    QTimer span;
    QTimer slice;  // copies the next part of the held job's duration cache
    // Declared last, so that it goes first: it waits for its running job.
    QThreadPool thread;

    Background() {
        thread.setMaxThreadCount(1);
        span.setSingleShot(true);
        slice.setSingleShot(true);
    }

    void begin_span(std::int64_t now_us) { span_end_us = now_us + std::int64_t(SAVE_INTERVAL_MS) * 1000; }
    void drop_held() {
        span.stop();
        slice.stop();
        held.reset();
        unread = nullptr;
    }
    // Copies up to `limit` more entries of the cache into the held job, from the one after the
    // last copied: entries put in or taken out meanwhile shift no position, and no key is taken
    // twice. True once the copy is whole.
    bool copy_durations(std::size_t limit) {
        if (!unread) return true;
        std::vector<std::pair<QString, std::int64_t>>& copied = held->durations;
        auto entry = copied.empty() ? unread->begin() : unread->upper_bound(copied.back().first);
        for (std::size_t n = 0; entry != unread->end() && n < limit; ++entry, ++n) copied.emplace_back(*entry);
        if (entry == unread->end()) unread = nullptr;
        return !unread;
    }
    // A busy thread takes the job once it has written the one in hand.
    void hand_over(Job job, const SettingsStore& store, std::int64_t now_us) {
        begin_span(now_us);
        const std::lock_guard lock(mutex);
        waiting = std::move(job);
        wake(store);
    }
    void ask(Check check, const SettingsStore& store) {
        const std::lock_guard lock(mutex);
        checks.push_back(std::move(check));
        wake(store);
    }
    // Under the lock.
    void wake(const SettingsStore& store) {
        if (busy) return;
        busy = true;
        thread.start([&store] { store.write_in_background(); });
    }

    // Holds the lock once the thread is idle, so that no background save begins meanwhile.
    std::unique_lock<std::mutex> idle_lock() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !busy; });
        return lock;
    }
    // The same, after dropping a job still waiting: the caller writes newer settings or none
    // at all.
    std::unique_lock<std::mutex> settle() {
        std::unique_lock lock(mutex);
        waiting.reset();
        idle.wait(lock, [this] { return !busy; });
        return lock;
    }
};

SettingsStore::SettingsStore(const QString& path, const Clock& clock)
    : path_(path.isEmpty() ? QDir(data_folder_path()).filePath(QStringLiteral("settings.json")) : path),
      clock_(clock),
      background_(std::make_unique<Background>()) {
    QObject::connect(&background_->span, &QTimer::timeout, [this] { copy_next_durations(); });
    QObject::connect(&background_->slice, &QTimer::timeout, [this] { copy_next_durations(); });
    // A data folder that cannot be made must not stop the broadcast: the defaults are loaded,
    // and every save reports why it cannot write (see cannot_save).
    if (path.isEmpty()) {
        try {
            make_folder(QFileInfo(path_).absolutePath());
        } catch (const OSError&) {
        }
    }
}

SettingsStore::~SettingsStore() { wait_for_background(); }

QString SettingsStore::companion(const QString& extension) const {
    const QFileInfo info(path_);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;
    return QDir(info.path()).filePath(stem + extension);
}

QString SettingsStore::temporary_path() const { return companion(QStringLiteral(".tmp")); }
QString SettingsStore::backup_path() const { return companion(QStringLiteral(".backup.json")); }
QString SettingsStore::invalid_path() const { return companion(QStringLiteral(".invalid.json")); }
QString SettingsStore::factory_reset_temporary_path() const { return companion(QStringLiteral(".factory-reset.tmp")); }
QString SettingsStore::archive_folder() const {
    return QDir(QFileInfo(path_).path()).filePath(QStringLiteral("factory-reset-backups"));
}

AppSettings SettingsStore::load() const {
    if (!QFileInfo::exists(path_)) return AppSettings();
    try {
        return parse_document(read_file(path_));
    } catch (const Error&) {
    }
    // Set the unreadable document aside. A failed move must not stop the start, but the
    // document then stays where it is, and the backup must not be written over it: it may be
    // the operator's only copy of a hand edit.
    const bool set_aside = ::rename(native(path_).constData(), native(invalid_path()).constData()) == 0;
    QByteArray backup_bytes;
    AppSettings restored;
    try {
        backup_bytes = read_file(backup_path());
        restored = parse_document(backup_bytes);
    } catch (const Error&) {
        return AppSettings();
    }
    // Put the good backup back in place at once, so that the next start does not fall back to
    // the defaults and the next save does not replace the only good copy by the backup step.
    if (!set_aside) return restored;
    try {
        write_new_file(temporary_path(), backup_bytes.constData(), std::size_t(backup_bytes.size()));
        replace_file(temporary_path(), path_);
    } catch (const Error&) {
    }
    return restored;
}

void SettingsStore::save(const AppSettings& settings) const {
    background_->drop_held();
    const std::unique_lock lock = background_->settle();
    background_->begin_span(clock_.instant_us());
    write(settings);
}

void SettingsStore::cannot_save(QObject* receiver,
                                std::function<void(const std::optional<QString>&)> finished) const {
    background_->ask({receiver, std::move(finished)}, *this);
}

// On the store's thread, where no save writes meanwhile: the probe is the saves' own temporary file.
std::optional<QString> SettingsStore::try_folder() const {
    // A few kilobytes, so that a full disk shows too.
    static const std::string probe(4096, ' ');
    try {
        make_folder(QFileInfo(path_).absolutePath());
        write_new_file(temporary_path(), probe.data(), probe.size());
    } catch (const OSError& error) {
        return error.message();
    }
    ::unlink(native(temporary_path()).constData());
    return std::nullopt;
}

void SettingsStore::save_in_background(AppSettings& settings, QObject* receiver,
                                       std::function<void(const QString&)> finished) const {
    // The duration cache, the one map that grows with the audio library (one node per file), is
    // copied as one flat block and rebuilt on the store's thread: the rest is copied without it.
    std::map<QString, std::int64_t>& cache = settings.playlist.durations_ms;
    AppSettings snapshot = [&settings, &cache] {
        std::map<QString, std::int64_t> set_aside;
        set_aside.swap(cache);
        const auto put_back = qScopeGuard([&] { cache.swap(set_aside); });
        return AppSettings(settings);
    }();

    Background& background = *background_;
    // A large cache is copied a part a turn, once the span is over: a newer save of the same
    // settings goes on from the entries already copied.
    std::vector<std::pair<QString, std::int64_t>> durations;
    const bool at_once = cache.size() <= DURATIONS_PER_TURN;
    if (at_once) {
        durations.assign(cache.begin(), cache.end());
    } else if (background.held && background.unread == &cache) {
        durations = std::move(background.held->durations);
    }
    background.held = Background::Job{std::move(snapshot), std::move(durations), receiver, std::move(finished)};
    background.unread = at_once ? nullptr : &cache;
    if (background.slice.isActive() || background.span.isActive()) return;
    const std::int64_t now = clock_.instant_us();
    if (now >= background.span_end_us) {
        copy_next_durations();
        return;
    }
    // A clock set back meanwhile cannot hold the save for longer than one span.
    const std::int64_t left_ms = (background.span_end_us - now + 999) / 1000;
    background.span.start(int(std::min<std::int64_t>(left_ms, SAVE_INTERVAL_MS)));
}

void SettingsStore::copy_next_durations() const {
    Background& background = *background_;
    background.span.stop();
    if (!background.held) return;
    if (!background.copy_durations(DURATIONS_PER_TURN)) {
        background.slice.start(0);
        return;
    }
    background.hand_over(*std::exchange(background.held, std::nullopt), *this, clock_.instant_us());
}

QTimer* SettingsStore::span_timer() const { return &background_->span; }

void SettingsStore::write_waiting() const {
    Background& background = *background_;
    background.span.stop();
    background.slice.stop();
    if (!background.held) return;
    background.copy_durations(std::numeric_limits<std::size_t>::max());
    background.hand_over(*std::exchange(background.held, std::nullopt), *this, clock_.instant_us());
}

void SettingsStore::wait_for_background() const {
    write_waiting();
    (void)background_->idle_lock();
}

void SettingsStore::write_in_background() const {
    Background& background = *background_;
    std::unique_lock lock(background.mutex);
    // The saves first: a try asked for meanwhile answers for the folder as they left it.
    while (background.waiting || !background.checks.empty()) {
        if (!background.waiting) {
            const Background::Check check = std::move(background.checks.front());
            background.checks.erase(background.checks.begin());
            lock.unlock();
            check.answer(try_folder());
            lock.lock();
            continue;
        }
        std::optional<Background::Job> job = std::exchange(background.waiting, std::nullopt);
        // A save asked for meanwhile on the caller's thread waits for this one (`busy`).
        lock.unlock();
        QString failure;
        try {
            // Sorted and unique already: the map is built in one pass.
            job->snapshot.playlist.durations_ms = {job->durations.begin(), job->durations.end()};
            write(std::move(job->snapshot));
        } catch (const Error& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(
            job->receiver, [finished = std::move(job->finished), failure] { finished(failure); }, Qt::QueuedConnection);
        // A large snapshot is freed here too, not under the lock the caller's thread may want.
        job.reset();
        lock.lock();
    }
    background.busy = false;
    background.idle.notify_all();
}

void SettingsStore::write(AppSettings settings) const {
    if (reset_) return;
    make_folder(QFileInfo(path_).absolutePath());
    const std::string text = document_text(std::move(settings));
    write_new_file(temporary_path(), text.data(), text.size());
    const QFileInfo document(path_);
    if (document.isSymLink()) {
        // The rename below puts the document back in the link's place; what it points to is
        // neither written nor kept as the backup.
        report_unsafe_file(QStringLiteral("%1 was a link; the settings took its place, and nothing was written "
                                          "through it")
                               .arg(path_));
    } else if (document.isFile()) {
        keep_as_backup(path_, backup_path(), companion(QStringLiteral(".backup.tmp")));
    }
    replace_file(temporary_path(), path_);
}

std::optional<QString> SettingsStore::factory_reset() const {
    background_->drop_held();
    const std::unique_lock lock = background_->settle();
    make_folder(QFileInfo(path_).absolutePath());
    std::optional<QString> archived;
    if (QFileInfo::exists(path_)) {
        make_folder(archive_folder(), true);
        // Archives are never overwritten: a reset within the same microsecond takes the next one.
        DateTime stamp = clock_.now();
        QString target;
        do {
            target = QDir(archive_folder())
                         .filePath(QStringLiteral("settings-before-reset-%1-%2.json")
                                       .arg(stamp.to_qdatetime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                       .arg(stamp.microsecond(), 6, 10, QLatin1Char('0')));
            stamp = stamp.add_us(1);
        } while (QFileInfo::exists(target));
        const QByteArray previous = read_file(path_);
        write_durably(target, previous.constData(), std::size_t(previous.size()));
        copy_file_times(path_, target);
        archived = target;
    }
    const std::string text = settings_document_text(AppSettings().to_dict());
    write_durably(factory_reset_temporary_path(), text.data(), text.size());
    replace_file(factory_reset_temporary_path(), path_);
    // The backup may be a second name of an earlier document file: replace it, never write into it.
    ::unlink(native(backup_path()).constData());
    write_durably(backup_path(), text.data(), text.size());
    reset_ = true;
    return archived;
}

}  // namespace raravu_rarive
