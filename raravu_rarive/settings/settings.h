#pragma once

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/mixer.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/values.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QTimer;

namespace raravu_rarive {

// The revision every written document carries in "schema".
inline constexpr int SETTINGS_SCHEMA = 23;

// The whole persistent state: one object per process, stored as "settings.json".
struct AppSettings {
    Json computer_control = Json::object();  // "keep_awake", "sleep_rows", "wake_rows", as stored
    QString language = QStringLiteral("ar");
    Location location = default_location();
    std::vector<Location> custom_cities;
    CalculationConfig calculation;
    AudioConfig audio;
    PlaylistState playlist;
    std::vector<ScheduledClip> scheduled_clips;
    BroadcastSequence broadcast_sequence;
    DailyBroadcastConfig daily_broadcast;
    ManualPrayerSchedule manual_prayer_schedule;
    bool minimize_to_tray = true;
    bool start_with_windows = false;
    QString theme = QStringLiteral("emerald");
    QString studio_skin = QStringLiteral("broadcast_gold");
    QString console_visibility_mode = QStringLiteral("compact_elsewhere");
    bool sidebar_collapsed = false;
    int hijri_adjustment_days = 0;
    HijriDisplayConfig hijri_display;
    ClockDisplayConfig clock_display;
    PrayerCardDisplayConfig prayer_card_display;
    MixerConfig mixer;
    PowerAutomationConfig power_automation;
    HourlyChimeConfig hourly_chime;
    QStringList rejected_audio_files;
    QString audio_fault_action = QStringLiteral("quarantine");
    bool audio_compensation_enabled = true;
    Json automation = default_automation();  // {"before": rule, "after": rule}, as stored

    // The first built-in city.
    static Location default_location();
    // Both rules doing nothing: {"action": "none", "delay_seconds": 0, "command": ""}.
    static Json default_automation();

    // "schema" first, then one entry per field in field order.
    Json to_dict() const;
    // Reads a decoded document leniently and brings older revisions up to date.
    static AppSettings from_dict(const Json& data);
    bool operator==(const AppSettings&) const = default;
};

extern const QStringList STUDIO_SKINS;               // "classic_console", "night_studio", "broadcast_gold"
extern const QStringList CONSOLE_VISIBILITY_MODES;   // "full_everywhere", "compact_elsewhere", "hidden_elsewhere"
extern const QStringList AUDIO_FAULT_ACTIONS;        // "quarantine", "skip_only", "delete"

// True when the audio settings show no sign that the Adhan was ever set up.
bool _adhan_was_never_configured(const AudioConfig& audio);

// The document text: two-space indentation, keys in map order, non-ASCII as itself, reals
// always with a fraction, no final line break.
std::string settings_document_text(const Json& map);

// The per-user data folder ($APPDATA, else the home folder, joined with DAZARO/ZizareVurud),
// created with its parents when missing. An OSError when it cannot be created.
QString data_directory();
// The same folder's path, formed without touching the disk.
QString data_folder_path();
// At start: makes the data folder (when missing) and what lies in it and in its folders the
// operator's alone (folders 0700, files 0600); what others could write is reported, and what
// the program cannot make private too.
void make_data_folder_private();

// Owns the settings document on disk: load once, save whole after every change, factory reset.
// Saves made here and in the background are written one at a time, and the document always
// ends as the last save asked for.
class SettingsStore {
public:
    // A background save asked for within this long of the last save written waits for the end of
    // that span, in place of any save that waits with it: a burst of changes (rows rejected one
    // after another, a quarantine) writes the document at most once a span, and its last change
    // is on the disk by the span's end. Only a kill within the span loses that change; a clean
    // exit saves at once, and the store's end writes what waits.
    static constexpr int SAVE_INTERVAL_MS = 5000;
    // A background save copies at most this many entries of the duration cache in one turn of
    // the caller's event loop (a few milliseconds).
    static constexpr std::size_t DURATIONS_PER_TURN = 20000;

    // An empty path means "settings.json" in the data folder, which is then created when it can
    // be: a folder that cannot be made fails the saves, not the construction.
    explicit SettingsStore(const QString& path = QString(), const Clock& clock = system_clock());
    // Waits for the background save.
    ~SettingsStore();

    const QString& path() const { return path_; }
    QString temporary_path() const;
    QString backup_path() const;
    QString invalid_path() const;
    QString factory_reset_temporary_path() const;
    QString archive_folder() const;

    // Never fails for unreadable documents: an unreadable document is set aside, then the
    // backup is tried (and written back as the document), else the defaults are returned.
    AppSettings load() const;
    // Writes the whole document atomically and durably, keeping the previous one as the
    // backup. An OSError leaves the old document in place. After a factory reset it writes
    // nothing: the defaults on disk are the next process's, and the settings this process
    // still holds are the ones the operator asked to clear.
    // A background save that has not begun is dropped (this one is newer) and one being
    // written is waited for.
    void save(const AppSettings& settings) const;
    // The same save of a copy, written on the store's own thread so that a large document does
    // not hold up the caller, at once or at the end of the span (SAVE_INTERVAL_MS). Only the
    // copy is made here; `settings` is left as it was. A duration cache of more than
    // DURATIONS_PER_TURN entries is copied from `settings` over the next turns of the event loop
    // once the span is over, so `settings` must stay until the save is handed over
    // (`write_waiting`, `wait_for_background`) or replaced (`save`, a save of other settings,
    // `factory_reset`); a duration learned or changed among the entries already copied reaches
    // the next save's document. A later background save takes the place of this one while it
    // has not begun. Once written, `finished` gets the failure's text, or empty text, on the
    // thread of `receiver`, which must outlive the background work (`wait_for_background`).
    void save_in_background(AppSettings& settings, QObject* receiver, std::function<void(const QString&)> finished) const;
    // Runs out at the end of the span, on the thread that made the store, and hands the save
    // that waits for it to the store's thread, its duration cache copied first.
    QTimer* span_timer() const;
    // Hands the background save that waits for the span's end, or for the rest of its duration
    // cache, to the store's thread now.
    void write_waiting() const;
    // Why a save could not write now (the folder cannot be made, or takes no file), or none.
    // Tries the folder for real, on the store's own thread after the saves handed to it, so that
    // neither the try's flush to the disk nor a save being written holds up the caller; leaves
    // nothing behind. `finished` gets the answer on the thread of `receiver`, which must outlive
    // the background work (`wait_for_background`).
    void cannot_save(QObject* receiver, std::function<void(const std::optional<QString>&)> finished) const;
    // Writes a save that waits for the span's end now, and returns once no background save
    // waits or is being written.
    void wait_for_background() const;
    // Archives the document (when there is one) and replaces document and backup by the
    // default document; returns the archived document's path. A background save that has not
    // begun is dropped, one being written is waited for.
    std::optional<QString> factory_reset() const;

private:
    struct Background;

    QString companion(const QString& extension) const;
    void write(AppSettings settings) const;
    void write_in_background() const;
    // Copies the next part of the waiting save's duration cache, and hands the save over once
    // the copy is whole.
    void copy_next_durations() const;
    std::optional<QString> try_folder() const;

    QString path_;
    const Clock& clock_;
    mutable bool reset_ = false;
    // Declared last, so that it goes first: its thread may still be writing.
    std::unique_ptr<Background> background_;
};

}  // namespace raravu_rarive
