/*
 * Builds one rundown over a span that may cross local midnights by planning it a day piece at a
 * time and joining the results. For a piece, the day's profile picks the separators and occasion
 * folders, build_daily_playlist orders the usable content, and build_rundown_manifest lays it out
 * around protected events and on-air windows. Pieces must run in time order, because the files
 * placed in one join the history that ranks the next day's content. Listings and durations are
 * shared through a DailyContent that lives for a single build.
 */
#include "raravu_rarive/programme/profiled_rundown.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/rundown.h"

#include <QSet>

#include <limits>
#include <set>

namespace raravu_rarive {

namespace {

const QString FRIDAY_PROFILE = QStringLiteral("friday");
const QString GENERAL_PROFILE = QStringLiteral("general");

// Whole milliseconds of a microsecond span, an exact half going to the even neighbour.
std::int64_t rounded_ms(std::int64_t us) {
    // For example, 2500 us stays at 2 ms because 2 is even, while 3500 us becomes 4 ms.
    std::int64_t ms = us / 1000;
    const std::int64_t rest = us % 1000;
    if (rest > 500 || (rest == 500 && ms % 2 != 0)) ++ms;
    return ms;
}

DateTime next_midnight(const DateTime& cursor) {
    return DateTime::from_wall(cursor.date().addDays(1), QTime(0, 0), cursor.zone(), 0);
}

// The first matching case wins even when its list is empty: a Friday or an occasion without
// separators does not fall back to the general ones.
QStringList day_separators(const DailyBroadcastConfig& config, const QString& profile, const OccasionProgram* occasion) {
    if (profile == FRIDAY_PROFILE) return config.friday_separator_sources;
    if (occasion != nullptr) return occasion->separator_sources;
    if (!config.separator_sources.isEmpty()) return config.separator_sources;
    if (!config.separator_folder.isEmpty()) return {config.separator_folder};
    return {};
}

QStringList day_interstitials(const QStringList& separators, const QStringList& rejected, FolderListings& listings) {
    QStringList files;
    // Sources can overlap, as with a folder and a file inside it. A repeated path would be drawn
    // more often, since the builder picks uniformly among the entries it is given.
    QSet<QString> seen;
    for (const QString& source : separators) {
        for (const QString& path : folder_audio_files(source, {}, rejected, &listings)) {
            if (seen.contains(path)) continue;
            seen.insert(path);
            files.append(path);
        }
    }
    return files;
}

}  // namespace

QString day_without_content_warning(const QDate& day) {
    // The date keeps the warnings of two empty days apart when the manifest's repeats are removed.
    return QStringLiteral("no-content-day:") + day.toString(Qt::ISODate);
}

std::int64_t config_overlap(const RundownPayload& payload) {
    // This is an upper limit: the builder also caps the overlap at a third of either neighbour, so
    // 5000 ms before a 9000 ms item becomes 3000.
    return payload.fade_mode == QLatin1String("crossfade") ? payload.fade_ms : 0;
}

std::pair<DailyPlaylistPlan, RundownManifest> build_profiled_rundown(const RundownPayload& payload,
                                                                    const DurationFor& duration_for) {
    const DailyBroadcastConfig config = DailyBroadcastConfig::from_dict(payload.config);
    const DateTime& start = payload.starts_at;
    // Day pieces follow the local wall clock: midnight to midnight is one whole day piece, also
    // when daylight saving begins or ends within it.
    const DateTime end = start.add_us(payload.target_ms * 1000);
    const std::int64_t overlap = config_overlap(payload);

    RundownManifest manifest;
    manifest.day = start.date().toString(Qt::ISODate);
    manifest.starts_at = start.iso();
    manifest.ends_at = end.iso();
    manifest.generated_at = start.iso();
    manifest.status = QStringLiteral("ready");

    DailyPlaylistPlan combined;
    // An event whose window crosses midnight is accepted by both pieces. Id and event time
    // identify it, and the earlier piece's copy is kept.
    std::set<std::pair<QString, QString>> seen_events;
    QStringList history = config.selection_history.isEmpty() ? config.last_content_files : config.selection_history;
    // Mirrors `history` for quick lookups, while the list keeps the order; a path has to enter
    // both together.
    QSet<QString> history_set(history.cbegin(), history.cend());
    // Every day piece draws on the same folders: each is listed, filtered and timed once a build.
    DailyContent content;

    // A 24-hour span from 18:00 gives two pieces, 18:00 to midnight and midnight to 18:00. A
    // target of 0 gives none, and the manifest ends up invalid.
    for (DateTime cursor = start; cursor < end;) {
        const DateTime midnight = next_midnight(cursor);
        const DateTime boundary = midnight < end ? midnight : end;
        const QDate day = cursor.date();
        const QString profile = active_profile(config, day);
        // Points into `config`, which outlives the loop. It stays null when no occasion has the
        // profile's id.
        const OccasionProgram* occasion = nullptr;
        for (const OccasionProgram& candidate : config.occasions) {
            if (candidate.id == profile) {
                occasion = &candidate;
                break;
            }
        }
        const QStringList separators = day_separators(config, profile, occasion);

        // The day's separators are barred from its content, so a jingle stored inside a content
        // folder is not also planned as a programme item.
        QStringList excluded = payload.system_excluded_folders;
        QStringList blocked = payload.system_excluded_files;
        for (const QString& entry : separators) {
            const EntryKind kind = entry_kind(entry);
            if (kind == EntryKind::FOLDER) excluded.append(entry);
            if (kind == EntryKind::FILE) blocked.append(entry);
        }

        DailyPlaylistRequest request;
        request.day = day;
        request.content_folders = config.content_folders;
        request.friday_folders = config.friday_folders;
        // Presence alone marks an occasion day, so even an empty folder list is passed on.
        if (occasion != nullptr) request.occasion_folders = occasion->folders;
        request.previous_content_files = history;
        request.previous_folder_slots = config.last_folder_slots;
        request.excluded_folders = excluded;
        request.excluded_files = blocked;
        request.duration_for = duration_for;
        // With no practical limit the plan offers the day's whole usable content, and the manifest
        // builder decides what fits between events. No separator folder is set, since the builder
        // inserts the separators itself.
        request.target_ms = std::numeric_limits<std::int64_t>::max();
        request.content = &content;
        const DailyPlaylistPlan plan = build_daily_playlist(request);
        // The day's sources gave nothing to play: the window says so before and during the day.
        if (plan.content_files.isEmpty()) manifest.warnings.append(day_without_content_warning(day));
        // The two lists are read by the same index below, so a shorter slot list would be read
        // past its end.
        if (plan.content_files.size() != plan.folder_slots.size()) {
            throw ValueError(QStringLiteral("the day's plan has %1 content files but %2 folder slots")
                                 .arg(plan.content_files.size())
                                 .arg(plan.folder_slots.size()));
        }

        RundownRequest piece;
        piece.day = day.toString(Qt::ISODate);
        piece.starts_at = cursor;
        piece.target_ms = rounded_ms(boundary.us_since(cursor));
        piece.content_files = plan.content_files;
        piece.content_folders = plan.folder_slots;
        piece.content_durations = plan.content_durations;
        piece.interstitial_files = day_interstitials(separators, payload.rejected_files, content.listings());
        // The full event list goes to each piece; the builder drops those whose windows lie
        // outside its span.
        piece.events = payload.events;
        piece.duration_for = duration_for;
        piece.source_name = profile;
        piece.broadcast_windows = broadcast_intervals(config, cursor, boundary);
        piece.overlap_ms = overlap;
        // A day's plan holds each of its files once.
        piece.content_unique = true;
        // Receives one flag per entry of plan.content_files, also when nothing could be placed, so
        // indexing it by `i` stays in range.
        std::vector<char> placed;
        RundownManifest segment = build_rundown_manifest(piece, &placed);

        for (RundownItem& item : segment.items) manifest.items.push_back(std::move(item));
        manifest.warnings.append(segment.warnings);
        for (ProtectedEvent& event : segment.events) {
            if (seen_events.insert({event.id, event.event_time}).second) manifest.events.push_back(std::move(event));
        }
        // Only the few placed files are looked at: the plan lists every usable file of the day.
        for (qsizetype i = 0; i < plan.content_files.size(); ++i) {
            if (!placed[std::size_t(i)]) continue;
            const QString& path = plan.content_files.at(i);
            combined.content_files.append(path);
            combined.folder_slots.append(plan.folder_slots.at(i));
            // The plan lists a path once, but a later day may place it again. The combined lists
            // then repeat it, while the history does not.
            if (history_set.contains(path)) continue;
            history_set.insert(path);
            history.append(path);
        }
        combined.skipped_files.append(plan.skipped_files);
        cursor = boundary;
    }

    manifest.warnings.removeDuplicates();
    // A piece without items does not spoil the others: its own status is dropped, and the result
    // is invalid only when no piece placed anything.
    if (manifest.items.empty()) manifest.status = QStringLiteral("invalid");
    for (const RundownItem& item : manifest.items) {
        combined.files.append(item.path);
        // Planned play is already shortened by the overlap: two 180000 ms items overlapping by
        // 5000 add up to 355000.
        combined.duration_ms += item.planned_play_ms;
    }
    // Both flags describe the starting day alone, whatever profiles later pieces ran.
    combined.used_friday_sources = start.weekday() == 4;
    const QString first_profile = active_profile(config, start.date());
    combined.used_occasion_sources = first_profile != FRIDAY_PROFILE && first_profile != GENERAL_PROFILE;
    return {combined, manifest};
}

}  // namespace raravu_rarive
