/*
 * Lays out one broadcast day as an ordered list of rows, from a start moment to tomorrow's Fajr.
 * The builder's constructor settles the start, the horizon, the sorted prayer markers and the
 * sorted fixed clips; advance then plays items one step at a time and closes the day, and plan
 * sums the coverage and hands the rows over. Two moments drive the steps: cursor_ is where the
 * playout stands, and gap_cursor_ is how far the rows already cover the day. Rows are only ever
 * appended, so the order in which prayers, gaps and played items are placed is what keeps the list
 * sorted.
 */
#include "raravu_rarive/programme/timeline.h"

#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/schedule_rules.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace raravu_rarive {

namespace {

// A whole number the way the settings reader takes one: blanks around it, one sign, any
// Unicode decimal digits, single underscores between digits.
std::optional<std::int64_t> whole_integer(const QString& text) {
    // Code points rather than UTF-16 units, so that a digit outside the basic plane, which takes
    // two units, is still read as one digit.
    const QList<uint> points = text.trimmed().toUcs4();
    qsizetype i = 0;
    bool negative = false;
    if (i < points.size() && (points[i] == '+' || points[i] == '-')) {
        negative = points[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    bool digit_seen = false;
    bool after_underscore = false;
    for (; i < points.size(); ++i) {
        const uint point = points[i];
        if (point == '_') {
            // An underscore needs a digit right before it, and the check after the loop wants one
            // behind it: "1_0" reads as 10, while "_1", "1__0" and "1_" are refused.
            if (!digit_seen || after_underscore) return std::nullopt;
            after_underscore = true;
            continue;
        }
        const int digit = QChar::digitValue(char32_t(point));
        // The category is asked too because digitValue also gives a value to characters such as a
        // superscript two, which are not decimal digits.
        if (digit < 0 || QChar::category(char32_t(point)) != QChar::Number_DecimalDigit) return std::nullopt;
        // Tested before the multiplication, so value stays at or below 10000009 and cannot
        // overflow however long the text is. Leading zeros keep it at 0 and are accepted in any
        // number.
        if (value > 1000000) return std::nullopt;  // far beyond any clock field
        value = value * 10 + digit;
        digit_seen = true;
        after_underscore = false;
    }
    if (!digit_seen || after_underscore) return std::nullopt;
    return negative ? -value : value;
}

QString last_path_part(const QString& path) {
    // Either kind of slash ends a folder. With neither in the path both searches give -1, so the
    // cut is at 0 and the whole text is returned.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// `paths` with each path once, where it first comes. Found by sorting the paths' hashes: a set
// of a day's paths cost several times as much, in memory the system had to hand out.
QStringList first_occurrences(const QStringList& paths) {
    std::vector<std::pair<size_t, qsizetype>> hashed;
    hashed.reserve(std::size_t(paths.size()));
    // The index rides along as the second half of the pair, so sorting puts equal hashes side by
    // side with the earliest position first.
    for (qsizetype i = 0; i < paths.size(); ++i) hashed.emplace_back(qHash(paths[i]), i);
    std::sort(hashed.begin(), hashed.end());
    std::vector<bool> repeated(std::size_t(paths.size()), false);
    bool any_repeated = false;
    for (std::size_t run = 0; run < hashed.size();) {
        std::size_t end = run + 1;
        while (end < hashed.size() && hashed[end].first == hashed[run].first) ++end;
        // Within one hash by index: a path is repeated where an earlier one has its text.
        for (std::size_t i = run + 1; i < end; ++i) {
            // Equal hashes do not prove equal paths, so the texts are compared as well. For one
            // path listed many times the first comparison already matches, which keeps a long run
            // cheap.
            for (std::size_t j = run; j < i; ++j) {
                if (paths[hashed[j].second] != paths[hashed[i].second]) continue;
                repeated[std::size_t(hashed[i].second)] = any_repeated = true;
                break;
            }
        }
        run = end;
    }
    if (!any_repeated) return paths;
    QStringList once;
    once.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!repeated[std::size_t(i)]) once.append(paths[i]);
    }
    return once;
}

// The reference points into `day` and is good only as long as that is. A missing key throws
// LookupError, so a day without Fajr stops the builder's constructor.
const DateTime& prayer_time(const ZizareVurud& day, const QString& key) {
    const auto it = day.times.find(key);
    if (it == day.times.end()) throw LookupError(QStringLiteral("'%1'").arg(key));
    return it->second;
}

// When a clip would play in the projected day, or nothing when it has no moment there.
std::optional<DateTime> clip_time(const ScheduledClip& clip, const DateTime& start, const ZizareVurud& today,
                                  const ZizareVurud& tomorrow, const std::optional<QTimeZone>& fixed_timezone) {
    if (clip.schedule_mode == QLatin1String("clock")) {
        try {
            DateTime time = _daily_time(start, clip.time, fixed_timezone);
            // Without a fixed zone _daily_time stays on the start's own date: for a day starting
            // at 20:00, a clip at "06:30" comes back as that morning and is moved to the next one.
            // With a zone it is already at or after the start.
            if (!fixed_timezone && earlier_instant(time, start)) time = time.add_days(1);
            return time;
        } catch (const ValueError&) {
            report_settings_problem_once(
                QStringLiteral("fixed clip '%1' has the unreadable time '%2'; left off the timeline").arg(clip.id, clip.time));
            return std::nullopt;
        }
    }
    const bool before_prayer = clip.schedule_mode == QLatin1String("before_prayer");
    if (!before_prayer && clip.schedule_mode != QLatin1String("after_prayer")) return std::nullopt;
    const auto today_time = today.times.find(clip.prayer);
    if (today_time == today.times.end()) return std::nullopt;
    // A negative offset counts as 0, so the clip falls on the prayer itself and never on its other
    // side.
    const std::int64_t offset = std::int64_t(std::max(0, clip.offset_minutes)) * (before_prayer ? -1 : 1);
    DateTime time = today_time->second.add_minutes(offset);
    // For a day that starts at Fajr, 05:00, a clip 10 minutes before Fajr would fall at 04:50,
    // before the start; it takes tomorrow's Fajr less 10 minutes instead. If tomorrow lacks the
    // prayer the early time stands, and the constructor drops the clip.
    if (earlier_instant(time, start)) {
        const auto tomorrow_time = tomorrow.times.find(clip.prayer);
        if (tomorrow_time != tomorrow.times.end()) time = tomorrow_time->second.add_minutes(offset);
    }
    return time;
}

}  // namespace

// Covers the same fields as the defaulted equality. A field added to the struct joins that
// comparison by itself but has to be added here by hand, or entries differing only in it will
// share a hash.
size_t qHash(const TimelineEntry& entry, size_t seed) {
    return qHashMulti(seed, entry.kind, entry.title, qint64(entry.start.instant_us()), qint64(entry.end.instant_us()),
                      qint64(entry.source_duration_ms), qint64(entry.played_duration_ms), entry.path, entry.prayer_key,
                      entry.interrupted);
}

size_t qHash(const SegmentSummary& segment, size_t seed) {
    return qHashMulti(seed, segment.start_key, segment.end_key, qint64(segment.start.instant_us()),
                      qint64(segment.end.instant_us()), qint64(segment.interval_ms), qint64(segment.covered_ms),
                      qint64(segment.remaining_ms));
}

DateTime _daily_time(const DateTime& reference, const QString& value, const std::optional<QTimeZone>& zone) {
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) throw ValueError(QString());
    // The split is at the first colon, so "12:30:00" leaves "30:00" as the minutes, which
    // whole_integer refuses.
    const std::optional<std::int64_t> hour = whole_integer(value.left(colon));
    const std::optional<std::int64_t> minute = whole_integer(value.mid(colon + 1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) throw ValueError(QString());
    const QTime clock{int(*hour), int(*minute)};
    if (!zone) return DateTime::from_wall(reference.date(), clock, reference.zone(), 0);
    // The date has to be the one the zone shows at that moment: 23:30 in UTC is already 02:30 of
    // the next day three hours east. Taking the reference's own date could start the search on the
    // wrong day.
    const DateTime local_reference = reference.to_zone(*zone);
    DateTime local_time = DateTime::from_wall(local_reference.date(), clock, *zone, 0);
    while (local_time < reference) local_time = local_time.add_days(1);
    return local_time.to_zone(reference.zone());
}

std::pair<QString, DateTime> _anchor_time(const QString& anchor, const DateTime& now, const ZizareVurud& today) {
    if (anchor == QLatin1String("now")) return {anchor, now.without_fraction()};
    const auto it = today.times.find(anchor);
    if (it != today.times.end()) return {anchor, it->second};
    return {QStringLiteral("fajr"), prayer_time(today, QStringLiteral("fajr"))};
}

TimelineBuilder::TimelineBuilder(const PlaylistState& playlist, const std::vector<ScheduledClip>& fixed_clips,
                                 const ZizareVurud& today, const ZizareVurud& tomorrow, const DateTime& now,
                                 const std::optional<QTimeZone>& fixed_timezone,
                                 const DailyBroadcastConfig* profile_config)
    : files_(playlist.files), durations_(playlist.durations_ms) {
    std::tie(start_key_, start_) = _anchor_time(playlist.start_anchor, now, today);
    horizon_ = prayer_time(tomorrow, QStringLiteral("fajr"));
    // A start at or past the horizon would leave no day to project, so the day falls back to
    // today's Fajr, and the key changes with it to keep the first segment's label true.
    if (!earlier_instant(start_, horizon_)) {
        start_key_ = QStringLiteral("fajr");
        start_ = prayer_time(today, QStringLiteral("fajr"));
    }
    gap_cursor_ = cursor_ = start_;

    for (const QString& key : OBLIGATORY_PRAYERS) {
        const auto it = today.times.find(key);
        if (it == today.times.end()) continue;
        // A prayer exactly at the start gets no marker, as the start is already the left edge of
        // the first segment; one exactly at the horizon is kept.
        if (earlier_instant(start_, it->second) && !earlier_instant(horizon_, it->second)) markers_.emplace_back(key, it->second);
    }
    // No other marker is later than the horizon, and the stable sort leaves this one behind any at
    // the same instant. It is therefore the last, and the segments in plan reach from the start
    // right up to the horizon.
    markers_.emplace_back(QStringLiteral("fajr"), horizon_);
    std::stable_sort(markers_.begin(), markers_.end(),
                     [](const auto& a, const auto& b) { return earlier_instant(a.second, b.second); });

    for (const ScheduledClip& clip : fixed_clips) {
        if (!clip.enabled) continue;
        const std::optional<DateTime> time = clip_time(clip, start_, today, tomorrow, fixed_timezone);
        // The day is half open: a clip at the very start plays, one at the horizon does not.
        if (!time || earlier_instant(*time, start_) || !earlier_instant(*time, horizon_)) continue;
        if (profile_config != nullptr &&
            !clip_allowed(clip, *profile_config, *time, fixed_timezone ? *fixed_timezone : system_clock().local_zone())) {
            continue;
        }
        fixed_.push_back({clip.file, *time, stored_duration(clip.file)});
    }
    // Stable, so clips set for the same instant play in the order they were given.
    std::stable_sort(fixed_.begin(), fixed_.end(),
                     [](const FixedSlot& a, const FixedSlot& b) { return earlier_instant(a.time, b.time); });

    const std::size_t file_count = std::size_t(files_.size());
    const auto span_seconds = std::size_t(std::max<std::int64_t>(0, real_ms_between(horizon_, start_) / 1000));
    // An estimate, not a limit: a track of unknown length takes one second, so about one track a
    // second is allowed for, plus room for clips, prayers and gaps. Growing later would copy the
    // rows, since their const members cannot be moved from.
    entries_.reserve(std::min(file_count, span_seconds + 1) + (fixed_.size() + 2) * (markers_.size() + 1));
}

std::int64_t TimelineBuilder::stored_duration(const QString& path) const {
    const auto it = durations_.find(path);
    return it == durations_.end() ? 0 : it->second;
}

// The day's rows are each made once and in their place: the played items come in time order,
// and each prayer and gap goes in before the first item that does not start before it (at one
// instant a prayer comes first, then a fixed clip, a track, a gap).

void TimelineBuilder::place_prayers(const DateTime* until) {
    // The prayers due by `until`, or all that are left without it.
    while (next_marker_ < markers_.size() && (!until || !earlier_instant(*until, markers_[next_marker_].second))) {
        // next_marker_ only moves forward, so each prayer gets one row. One that falls inside a
        // track from 11:58 to 12:05 is placed after that track, when the next row comes.
        const auto& [key, time] = markers_[next_marker_++];
        entries_.push_back(TimelineEntry{.kind = QStringLiteral("prayer"), .title = key, .start = time, .end = time,
                                         .prayer_key = key});
    }
}

void TimelineBuilder::place(const TimelineEntry& entry) {
    place_prayers(&entry.start);
    entries_.push_back(entry);
}

void TimelineBuilder::place_gap(const DateTime& left, const DateTime& right) {
    std::vector<DateTime> edges{left};
    for (const auto& marker : markers_) {
        // The markers are sorted, so the edges rise as well. A gap from 11:00 to 16:00 with
        // prayers at 12:10 and 15:20 becomes three gaps, and place puts each prayer's row just
        // before the gap that begins at it.
        if (earlier_instant(left, marker.second) && earlier_instant(marker.second, right)) edges.push_back(marker.second);
    }
    edges.push_back(right);
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const std::int64_t length = real_ms_between(edges[i + 1], edges[i]);
        // Two prayers at one instant give a piece of no length, which gets no row.
        if (length <= 0) continue;
        place(TimelineEntry{.kind = QStringLiteral("gap"),
                            .title = QStringLiteral("gap"),
                            .start = edges[i],
                            .end = edges[i + 1],
                            .source_duration_ms = length,
                            .played_duration_ms = length});
    }
}

void TimelineBuilder::place_played(const TimelineEntry& entry) {
    // The gap must go in before the item: place first appends the prayers due by the item's start,
    // and those inside the gap would then stand ahead of its rows.
    if (earlier_instant(gap_cursor_, entry.start)) place_gap(gap_cursor_, entry.start);
    if (earlier_instant(gap_cursor_, entry.end)) gap_cursor_ = entry.end;
    place(entry);
    // Taken after place, which may have put prayers in front of the item. An index stays valid
    // when entries_ grows, where a pointer would not.
    played_.push_back(entries_.size() - 1);
}

bool TimelineBuilder::day_played() const {
    return !earlier_instant(cursor_, horizon_) ||
           (file_index_ >= std::size_t(files_.size()) && fixed_index_ >= fixed_.size());
}

void TimelineBuilder::play_next() {
    const FixedSlot* next_fixed = fixed_index_ < fixed_.size() ? &fixed_[fixed_index_] : nullptr;
    // A clip that is due starts at the cursor, not at its own time. With a 10 minute clip at 12:00
    // and another set for 12:05, the second begins at 12:10.
    if (next_fixed != nullptr && !earlier_instant(cursor_, next_fixed->time)) {
        std::int64_t duration = next_fixed->duration_ms;
        if (duration <= 0) {
            // A clip without a known length is listed as such and stands in the plan for one
            // second, so that the playout still moves on.
            missing_.append(next_fixed->file);
            duration = 1000;
        }
        const DateTime clip_end = later_by_real_ms(cursor_, duration);
        place_played(TimelineEntry{.kind = QStringLiteral("fixed"),
                                   .title = last_path_part(next_fixed->file),
                                   .start = cursor_,
                                   .end = clip_end,
                                   .source_duration_ms = duration,
                                   .played_duration_ms = duration,
                                   .path = next_fixed->file});
        cursor_ = clip_end;
        ++fixed_index_;
        return;
    }
    // With the files played out, the day waits for its next clip.
    if (file_index_ >= std::size_t(files_.size())) {
        // next_fixed cannot be null here: advance calls this only while day_played is false, which
        // with the files used up means a clip is left. Only the cursor moves; gap_cursor_ stays
        // behind, and the next place_played turns the difference into a gap.
        cursor_ = next_fixed->time;
        return;
    }
    const QString& path = files_.at(qsizetype(file_index_));
    std::int64_t duration = stored_duration(path);
    if (duration <= 0) {
        missing_.append(path);
        duration = 1000;
    }
    const DateTime nominal_end = later_by_real_ms(cursor_, duration);
    // A clip exactly at the track's end does not interrupt it. A 10 minute track from 11:55 with a
    // clip at 12:00 is cut to 5 minutes played, while its source length stays 10.
    const bool interrupted =
        next_fixed != nullptr && earlier_instant(cursor_, next_fixed->time) && earlier_instant(next_fixed->time, nominal_end);
    const DateTime track_end = interrupted ? next_fixed->time : nominal_end;
    place_played(TimelineEntry{.kind = QStringLiteral("track"),
                               .title = last_path_part(path),
                               .start = cursor_,
                               .end = track_end,
                               .source_duration_ms = duration,
                               .played_duration_ms = std::max<std::int64_t>(0, real_ms_between(track_end, cursor_)),
                               .path = path,
                               .interrupted = interrupted});
    cursor_ = track_end;
    // A cut track is not resumed: what is left of it is dropped, and the file after it follows the
    // clip.
    ++file_index_;
}

void TimelineBuilder::close_day() {
    // The closing gap comes before the remaining prayers, because place brings in the prayers
    // between its pieces; placing them all first would put them ahead of gaps that start earlier.
    if (earlier_instant(gap_cursor_, horizon_)) place_gap(gap_cursor_, horizon_);
    place_prayers(nullptr);
    // Room kept for a day of short tracks is given back when the day held far fewer.
    if (entries_.size() * 2 < entries_.capacity()) entries_.shrink_to_fit();
    complete_ = true;
}

bool TimelineBuilder::advance(std::size_t items) {
    // day_played is asked before each step, which is the condition play_next relies on. A wait for
    // the next clip uses up a step too, though it adds no row.
    for (std::size_t step = 0; step < items && !day_played(); ++step) play_next();
    // complete_ keeps the day from being closed twice. A day with nothing to play is closed by the
    // first call, even one with `items` at 0.
    if (!complete_ && day_played()) close_day();
    return complete_;
}

TimelinePlan TimelineBuilder::plan() {
    // The played items follow one another without overlapping: each interval adds up only the
    // items that reach into it, from the first that ends after its start.
    std::vector<SegmentSummary> segments;
    std::pair<QString, DateTime> left{start_key_, start_};
    std::size_t first = 0;
    for (const auto& right : markers_) {
        while (first < played_.size() && !earlier_instant(left.second, entries_[played_[first]].end)) ++first;
        // An item that reaches over a prayer counts in both intervals, each with its own part: a
        // track from 11:50 to 12:20 over a prayer at 12:00 gives 10 minutes to the first and 20 to
        // the second. `first` passes an item only once it ends at or before the left edge.
        const std::int64_t interval = std::max<std::int64_t>(0, real_ms_between(right.second, left.second));
        std::int64_t covered = 0;
        for (std::size_t i = first; i < played_.size() && earlier_instant(entries_[played_[i]].start, right.second); ++i) {
            const TimelineEntry& entry = entries_[played_[i]];
            const DateTime& from = earlier_instant(left.second, entry.start) ? entry.start : left.second;
            // The last item may run past the horizon, since only its start is held inside the day;
            // cutting it at the right edge keeps the overrun out of the coverage.
            const DateTime& to = earlier_instant(entry.end, right.second) ? entry.end : right.second;
            if (earlier_instant(from, to)) covered += real_ms_between(to, from);
        }
        segments.push_back(SegmentSummary{.start_key = left.first,
                                          .end_key = right.first,
                                          .start = left.second,
                                          .end = right.second,
                                          .interval_ms = interval,
                                          .covered_ms = std::min(covered, interval),
                                          .remaining_ms = std::max<std::int64_t>(0, interval - covered)});
        left = right;
    }
    // The rows are moved out, not copied, while played_ still holds indexes into them, so the
    // segments have to be summed before this and a second call would have no rows to read.
    return TimelinePlan{.start = start_, .horizon = horizon_, .entries = std::move(entries_),
                        .segments = std::move(segments), .unknown_duration_files = first_occurrences(missing_)};
}

TimelinePlan build_timeline(const PlaylistState& playlist, const std::vector<ScheduledClip>& fixed_clips,
                            const ZizareVurud& today, const ZizareVurud& tomorrow, const DateTime& now,
                            const std::optional<QTimeZone>& fixed_timezone, const DailyBroadcastConfig* profile_config) {
    TimelineBuilder builder(playlist, fixed_clips, today, tomorrow, now, fixed_timezone, profile_config);
    // With the largest possible step count the one call runs until the day is complete, which plan
    // requires.
    builder.advance(std::numeric_limits<std::size_t>::max());
    return builder.plan();
}

}  // namespace raravu_rarive
