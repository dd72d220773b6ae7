#include "raravu_rarive/programme/rundown.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/core/errors.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <numeric>

namespace raravu_rarive {

namespace {

constexpr std::int64_t FADE_LEAD_MS = 2000;

// Whole milliseconds from `earlier` to `later`, the fraction dropped.
std::int64_t whole_ms(const DateTime& later, const DateTime& earlier) { return later.us_since(earlier) / 1000; }

// The stronger of two events: the higher priority, then the earlier event time; `a` on a tie.
bool stronger(const ProtectedEvent& b, const ProtectedEvent& a) {
    if (b.priority != a.priority) return b.priority > a.priority;
    return _as_datetime(b.event_time) < _as_datetime(a.event_time);
}

// The event time moved by `ms` of real time, read on its own zone's clock. The clips around an
// event last real time: on the wall clock a bound across a daylight-saving change, in a gap or
// in the repeated hour, would lie an hour from its clips (a window an hour too long or too
// short, or one that opens an hour before an event in the repeated hour).
DateTime shifted(const DateTime& event_time, std::int64_t ms) {
    return DateTime::from_instant_us(event_time.instant_us() + ms * 1000, event_time.zone());
}

std::int64_t clip_duration(const QString& path, const DurationFor& duration_for) {
    if (path.isEmpty()) return 0;
    return std::max<std::int64_t>(0, duration_for(path));
}

// A prayer's window that its clips would carry into the next prayer's window ends where that
// one starts (never before its own event time): an hour-long clip may take its own window, never
// the next Adhan's. Each cut of a window within [starts_at, ends_at) is one "window-cut:" warning
// naming the prayer and the next one.
void bound_prayer_windows(std::vector<ProtectedEvent>& events, const DateTime& starts_at, const DateTime& ends_at,
                          QStringList& warnings) {
    std::vector<ProtectedEvent*> prayers;
    for (ProtectedEvent& event : events) {
        if (event.kind == QLatin1String("adhan")) prayers.push_back(&event);
    }
    std::stable_sort(prayers.begin(), prayers.end(), [](const ProtectedEvent* a, const ProtectedEvent* b) {
        return _as_datetime(a->event_time) < _as_datetime(b->event_time);
    });
    for (std::size_t i = 0; i + 1 < prayers.size(); ++i) {
        ProtectedEvent& prayer = *prayers[i];
        const ProtectedEvent& next = *prayers[i + 1];
        const DateTime event_time = _as_datetime(prayer.event_time);
        const DateTime next_start = _as_datetime(next.protected_start);
        if (_as_datetime(prayer.protected_end) <= next_start || next_start <= event_time) continue;
        prayer.protected_end = next_start.to_zone(event_time.zone()).iso();
        if (next_start > starts_at && _as_datetime(prayer.protected_start) < ends_at)
            warnings.append(QStringLiteral("window-cut:%1:%2").arg(prayer.id, next.id));
    }
}

}  // namespace

DateTime _as_datetime(const QString& value) {
    const std::optional<DateTime> parsed = DateTime::parse_iso(value);
    if (!parsed) throw ValueError(QStringLiteral("Invalid isoformat string: '%1'").arg(value));
    return *parsed;
}

ProtectedEvent event_with_audio(const EventWithAudio& event_spec) {
    const std::int64_t lead = event_spec.before_path.isEmpty() ? 0 : event_spec.duration_for(event_spec.before_path);
    const std::int64_t main = event_spec.main_path.isEmpty() ? 0 : event_spec.duration_for(event_spec.main_path);
    const std::int64_t closing = event_spec.after_path.isEmpty() ? 0 : event_spec.duration_for(event_spec.after_path);
    std::int64_t gap = 0;
    std::int64_t fade = 0;
    if (!event_spec.before_path.isEmpty()) {
        gap = std::int64_t(std::clamp(event_spec.safety_gap_seconds, 5, 15)) * 1000;
        fade = FADE_LEAD_MS;
    }
    ProtectedEvent event;
    event.id = event_spec.event_id;
    event.kind = event_spec.kind;
    event.event_time = event_spec.event_time.iso();
    event.protected_start = shifted(event_spec.event_time, -(fade + lead + gap)).iso();
    event.protected_end = shifted(event_spec.event_time, main + closing).iso();
    event.main_path = event_spec.main_path;
    event.before_path = event_spec.before_path;
    event.after_path = event_spec.after_path;
    event.priority = event_spec.priority;
    return event;
}

EffectiveEvents _effective_events(std::vector<ProtectedEvent>& events, const DateTime& starts_at,
                                  const DateTime& ends_at) {
    std::vector<DateTime> starts;
    starts.reserve(events.size());
    for (const ProtectedEvent& event : events) starts.push_back(_as_datetime(event.protected_start));
    std::vector<std::size_t> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (starts[a] != starts[b]) return starts[a] < starts[b];
        return events[a].priority > events[b].priority;
    });

    EffectiveEvents result;
    bound_prayer_windows(events, starts_at, ends_at, result.warnings);
    for (const std::size_t index : order) {
        ProtectedEvent& event = events[index];
        const DateTime start = _as_datetime(event.protected_start);
        const DateTime end = _as_datetime(event.protected_end);
        if (end <= starts_at || start >= ends_at) continue;

        std::vector<ProtectedEvent*> members{&event};
        for (ProtectedEvent* accepted : result.events) {
            if (start < _as_datetime(accepted->protected_end) && end > _as_datetime(accepted->protected_start)) {
                members.push_back(accepted);
            }
        }
        if (members.size() > 1) {
            ProtectedEvent* strongest = members.front();
            for (ProtectedEvent* member : members) {
                if (stronger(*member, *strongest)) strongest = member;
            }
            result.warnings.append(QStringLiteral("conflict:%1:%2").arg(event.id, strongest->id));
            const DateTime strongest_end = _as_datetime(strongest->protected_end);
            for (ProtectedEvent* member : members) {
                if (member == strongest) continue;
                const std::int64_t service =
                    std::max<std::int64_t>(0, whole_ms(_as_datetime(member->protected_end), _as_datetime(member->event_time)));
                member->protected_end = strongest_end.add_us(service * 1000).iso();
            }
        }
        result.events.push_back(&event);
    }
    std::stable_sort(result.events.begin(), result.events.end(), [](const ProtectedEvent* a, const ProtectedEvent* b) {
        return _as_datetime(a->protected_start) < _as_datetime(b->protected_start);
    });
    return result;
}

std::vector<ProtectedEvent> normalize_protected_events(std::vector<ProtectedEvent>& events, const DateTime& starts_at,
                                                       const DateTime& ends_at) {
    std::vector<ProtectedEvent> accepted;
    for (const ProtectedEvent* event : _effective_events(events, starts_at, ends_at).events) accepted.push_back(*event);
    return accepted;
}

std::optional<ProtectedEvent> active_protected_event_at(const std::vector<ProtectedEvent>& events,
                                                        const DateTime& now) {
    const ProtectedEvent* best = nullptr;
    for (const ProtectedEvent& event : events) {
        if (!(_as_datetime(event.protected_start) <= now && now < _as_datetime(event.protected_end))) continue;
        if (best == nullptr || stronger(event, *best)) best = &event;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

QString resolve_policy_audio(EventAudioPolicy& policy, const PolicyAudioRequest& request) {
    if (policy.mode == QLatin1String("none")) return {};
    if (policy.mode == QLatin1String("builtin")) {
        return !request.builtin_path.isEmpty() && is_regular_file(request.builtin_path) ? request.builtin_path : QString();
    }
    if (policy.mode == QLatin1String("file")) {
        return is_regular_file(policy.source) && request.duration_for(policy.source) > 0 ? policy.source : QString();
    }
    QStringList usable;
    for (const QString& path : folder_audio_files(policy.source, {}, request.excluded_files)) {
        if (request.duration_for(path) > 0) usable.append(path);
    }
    if (usable.isEmpty()) return {};
    const std::int64_t count = usable.size();
    QString chosen;
    if (policy.mode == QLatin1String("folder_sequence")) {
        chosen = usable.at(qsizetype(DateTime::floor_mod(policy.next_index, count)));
        policy.next_index = int(DateTime::floor_mod(std::int64_t(policy.next_index) + 1, count));
    } else {
        QStringList candidates;
        for (const QString& path : std::as_const(usable)) {
            if (path != policy.last_file) candidates.append(path);
        }
        if (candidates.isEmpty()) candidates = usable;
        std::mt19937 generator =
            seeded_generator(sha256_seed(request.day_key + u'|' + request.event_id + u'|' + request.phase));
        chosen = candidates.at(qsizetype(random_below(generator, std::size_t(candidates.size()))));
    }
    policy.last_file = chosen;
    return chosen;
}

DateTime before_clip_start(const ProtectedEvent& event, const DurationFor& duration_for) {
    const DateTime window_start = _as_datetime(event.protected_start);
    const std::int64_t lead = clip_duration(event.before_path, duration_for);
    const std::int64_t reserved = std::max<std::int64_t>(0, whole_ms(_as_datetime(event.event_time), window_start) - lead);
    return window_start.add_us(std::min(FADE_LEAD_MS, reserved) * 1000);
}

DateTime programme_yields_at(const ProtectedEvent& event) {
    const DateTime window_start = _as_datetime(event.protected_start);
    if (event.before_path.isEmpty()) return window_start;
    const std::int64_t reserved = std::max<std::int64_t>(0, whole_ms(_as_datetime(event.event_time), window_start));
    return window_start.add_us(std::min(FADE_LEAD_MS, reserved) * 1000);
}

std::optional<EventPlaybackPlan> event_playback_plan_at(const ProtectedEvent& event, const DateTime& now,
                                                        const DurationFor& duration_for) {
    const DateTime window_start = _as_datetime(event.protected_start);
    const DateTime window_end = _as_datetime(event.protected_end);
    const DateTime event_time = _as_datetime(event.event_time);
    if (now < window_start || now >= window_end) return std::nullopt;
    const std::int64_t lead = clip_duration(event.before_path, duration_for);
    const std::int64_t main = clip_duration(event.main_path, duration_for);
    const std::int64_t closing = clip_duration(event.after_path, duration_for);

    if (now < event_time) {
        if (lead <= 0 || event.before_path.isEmpty()) return std::nullopt;
        const DateTime lead_start = before_clip_start(event, duration_for);
        const DateTime lead_end = lead_start.add_us(lead * 1000);
        if (lead_start <= now && now < lead_end) {
            return EventPlaybackPlan(QStringLiteral("before"), event.before_path,
                                     std::max<std::int64_t>(0, whole_ms(now, lead_start)));
        }
        return std::nullopt;
    }
    std::int64_t elapsed = std::max<std::int64_t>(0, whole_ms(now, event_time));
    if (main > 0 && !event.main_path.isEmpty() && elapsed < main) {
        return EventPlaybackPlan(QStringLiteral("main"), event.main_path, elapsed);
    }
    elapsed -= main;
    if (closing > 0 && !event.after_path.isEmpty() && elapsed >= 0 && elapsed < closing) {
        return EventPlaybackPlan(QStringLiteral("after"), event.after_path, elapsed);
    }
    return std::nullopt;
}

}  // namespace raravu_rarive

// ---- Rundown manifest builder and position queries ------------------------------------------

#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/schedule_rules.h"

#include <QHash>
#include <QSet>

namespace raravu_rarive {

namespace {

// The builder places items on absolute time: a named zone's wall clock jumps at a
// daylight-saving change, and items laid on it would overlap or leave an hour unplanned.
const DateTime& earlier_of(const DateTime& a, const DateTime& b) { return b.instant_us() < a.instant_us() ? b : a; }
const DateTime& later_of(const DateTime& a, const DateTime& b) { return b.instant_us() > a.instant_us() ? b : a; }

void report_unreadable(const QString& text, const char* what) {
    report_settings_problem_once(QStringLiteral("rundown %1 '%2' is not a time with an offset; skipped")
                                     .arg(QLatin1String(what), text));
}

// A stored time that a query can compare with `like`, or nothing (reported once per text).
std::optional<DateTime> stored_time(const QString& text, const DateTime& like, const char* what) {
    std::optional<DateTime> parsed = DateTime::parse_iso(text);
    if (parsed && parsed->is_naive() == like.is_naive()) return parsed;
    report_unreadable(text, what);
    return std::nullopt;
}

// No planned length is longer than a century; a hand-edited one near the 64-bit limit would
// overflow on its way to microseconds.
constexpr std::int64_t LONGEST_PLANNED_MS = 100 * 366 * (US_PER_DAY / 1000);

bool plannable_ms(std::int64_t ms) { return ms >= -LONGEST_PLANNED_MS && ms <= LONGEST_PLANNED_MS; }

// A reading keeps copies of a manifest's texts, which share their data with it until either
// changes: looking at the data first spares comparing every text every second.
bool same_text(const QString& a, const QString& b) { return a.isSharedWith(b) || a == b; }

bool readable_with_offset(const QString& text) { return DateTime::aware_instant_us(text).has_value(); }

const QString CONTENT = QStringLiteral("content");
const QString INTERSTITIAL = QStringLiteral("interstitial");
const QString CONTENT_REUSED = QStringLiteral("content-reused");
const QString INSUFFICIENT = QStringLiteral("insufficient-fitting-content");
const QString UNFILLED = QStringLiteral("unfilled:");

struct ContentPair {
    qsizetype position;  // in the request's content files, which outlive the build: 50,000 path copies are not free
    QString folder;
    std::int64_t duration_ms;
    int canonical;  // index of the first equal (path, folder) pair
};

struct Separator {
    QString path;
    std::int64_t duration_ms;
};

// The state of one build: the cursor, the content pool and the separator bookkeeping. Every
// usable file's duration is asked once and kept, since each step weighs the whole pool.
class ManifestBuild {
public:
    ManifestBuild(const RundownRequest& request, QStringList warnings) : request_(request), warnings_(std::move(warnings)) {}

    bool collect_content() {
        // A path is hashed once, and the table keeps the hashes: a probe compares numbers, not
        // the long common beginnings of one folder's paths. Equal hashes are told apart by the
        // paths; a repeated path (rare) by its folder, and only then by the pair. Content that
        // the caller vouches unique is not hashed at all.
        QHash<std::size_t, int> first_with_hash;  // the first index with the path's hash, plus one
        QHash<QString, int> first_with_path;      // the same for paths whose hash another path has
        QHash<QPair<QString, QString>, int> first_of_pair;
        const QStringList& files = request_.content_files;
        const bool timed = request_.content_durations.size() == std::size_t(files.size());
        if (!request_.content_unique) first_with_hash.reserve(files.size());
        content_.reserve(std::size_t(files.size()));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString& path = files.at(i);
            if (path.isEmpty()) continue;
            const std::int64_t duration =
                timed ? request_.content_durations[std::size_t(i)] : request_.duration_for(path);
            if (duration <= 0) continue;
            const QString folder = i < request_.content_folders.size() ? request_.content_folders.at(i) : QString();
            const int index = int(content_.size());
            // The first earlier index with the path, plus one; 0 for a path met first.
            int earlier = 0;
            if (!request_.content_unique) {
                int& first_hashed = first_with_hash[qHash(path)];
                if (first_hashed == 0) {
                    first_hashed = index + 1;
                } else if (path_of(content_[std::size_t(first_hashed - 1)]) == path) {
                    earlier = first_hashed;
                } else {
                    int& first = first_with_path[path];
                    if (first == 0) first = index + 1;
                    else earlier = first;
                }
            }
            int canonical = index;
            if (earlier > 0 && content_[std::size_t(earlier - 1)].folder == folder) {
                canonical = earlier - 1;
            } else if (earlier > 0) {
                canonical = first_of_pair.value({path, folder}, index);
                first_of_pair.insert({path, folder}, canonical);
            }
            content_.push_back({i, folder, duration, canonical});
            shortest_ms_ = std::min(shortest_ms_, duration);
        }
        for (const QString& path : request_.interstitial_files) {
            if (path.isEmpty()) continue;
            const std::int64_t duration = request_.duration_for(path);
            if (duration > 0) separators_.push_back({path, duration});
        }
        in_pool_.assign(content_.size(), 0);
        placed_.assign(std::size_t(files.size()), 0);
        for (int i = 0; i < int(content_.size()); ++i) push_pool(i);
        return !content_.empty();
    }

    void fill_window(const DateTime& window_start, const DateTime& window_end,
                     const std::vector<std::pair<DateTime, DateTime>>& protected_windows) {
        window_start_ = window_start;
        cursor_ = window_start;
        separator_run_ = 0;
        need_interstitial_ = false;
        for (const auto& [event_start, event_end] : protected_windows) {
            if (event_end.instant_us() <= cursor_.instant_us() || event_start.instant_us() >= window_end.instant_us()) {
                continue;
            }
            fill_until(earlier_of(window_end, later_of(cursor_, event_start)));
            cursor_ = later_of(cursor_, event_end);
            need_interstitial_ = false;
            separator_run_ = 0;
        }
        if (cursor_.instant_us() < window_end.instant_us()) fill_until(window_end);
    }

    std::vector<RundownItem> take_items() { return std::move(items_); }
    const std::vector<char>& placed() const { return placed_; }
    const QStringList& warnings() const { return warnings_; }

private:
    const QString& path_of(const ContentPair& pair) const { return request_.content_files.at(pair.position); }

    void push_pool(int index) {
        pool_.push_back(index);
        ++in_pool_[std::size_t(content_[std::size_t(index)].canonical)];
    }

    void erase_pool(std::size_t position) {
        --in_pool_[std::size_t(content_[std::size_t(pool_[position])].canonical)];
        pool_.erase(pool_.begin() + std::ptrdiff_t(position));
    }

    void note_reuse() {
        if (reused_content_) return;
        warnings_.append(CONTENT_REUSED);
        reused_content_ = true;
    }

    bool recent_holds(const QString& folder, std::size_t depth) const {
        const std::size_t count = std::min(depth, recent_folders_.size());
        for (std::size_t i = recent_folders_.size() - count; i < recent_folders_.size(); ++i) {
            if (recent_folders_[i] == folder) return true;
        }
        return false;
    }

    // The pool position of the content to place: the first that fits and whose folder differs
    // from the last two content items, else from the last one, else the first that fits.
    std::optional<std::size_t> choose_fitting(std::int64_t remaining) const {
        std::optional<std::size_t> any, away_from_last, away_from_two;
        if (remaining < shortest_ms_) return any;
        for (std::size_t position = 0; position < pool_.size() && !away_from_two; ++position) {
            const ContentPair& pair = content_[std::size_t(pool_[position])];
            if (pair.duration_ms > remaining) continue;
            if (!any) any = position;
            if (!away_from_last && !recent_holds(pair.folder, 1)) away_from_last = position;
            if (!recent_holds(pair.folder, 2)) away_from_two = position;
        }
        if (away_from_two) return away_from_two;
        if (away_from_last) return away_from_last;
        return any;
    }

    void add_item(const QString& path, const QString& kind, std::int64_t duration, std::int64_t play_ms,
                  const QString& folder) {
        // A negative overlap would push items past the end of their stretch: it counts as none.
        if (!items_.empty() && request_.overlap_ms > 0) {
            RundownItem& previous = items_.back();
            const DateTime previous_end = later_by_real_ms(last_start_, previous.planned_play_ms);
            if (previous_end.instant_us() == cursor_.instant_us() &&
                cursor_.instant_us() > window_start_.instant_us()) {
                const std::int64_t overlap =
                    std::min({request_.overlap_ms, previous.planned_play_ms / 3, duration / 3});
                previous.planned_play_ms -= overlap;
                cursor_ = later_by_real_ms(cursor_, -overlap);
            }
        }
        const std::int64_t play = std::max<std::int64_t>(1, std::min(duration, play_ms));
        RundownItem item;
        item.path = path;
        item.kind = kind;
        item.planned_start = cursor_.iso();
        item.duration_ms = duration;
        item.source_folder = folder;
        item.interruptible = kind == INTERSTITIAL;
        item.planned_play_ms = play;
        items_.push_back(std::move(item));
        last_start_ = cursor_;
        cursor_ = later_by_real_ms(cursor_, play);
    }

    void fill_until(const DateTime& boundary) {
        while (cursor_.instant_us() < boundary.instant_us()) {
            const std::int64_t remaining = real_ms_between(boundary, cursor_);
            if (remaining <= 0) return;
            if (pool_.empty()) {
                for (int i = 0; i < int(content_.size()); ++i) push_pool(i);
                note_reuse();
            }
            std::optional<std::size_t> chosen = choose_fitting(remaining);
            // Before an event or a window's end no content may fit at all: then neither the
            // pool nor the whole content is searched for one.
            if (!chosen && remaining >= shortest_ms_) {
                bool reusable = false;
                for (int i = 0; i < int(content_.size()); ++i) {
                    const ContentPair& pair = content_[std::size_t(i)];
                    if (pair.duration_ms > remaining) continue;
                    reusable = true;
                    if (in_pool_[std::size_t(pair.canonical)] == 0) push_pool(i);
                }
                if (reusable) {
                    chosen = choose_fitting(remaining);
                    note_reuse();
                }
            }
            if (chosen && !(need_interstitial_ && !separators_.empty())) {
                const ContentPair pair = content_[std::size_t(pool_[*chosen])];
                erase_pool(*chosen);
                add_item(path_of(pair), CONTENT, pair.duration_ms, pair.duration_ms, pair.folder);
                placed_[std::size_t(pair.position)] = 1;
                recent_folders_.push_back(pair.folder);
                separator_run_ = 0;
                need_interstitial_ = true;
                continue;
            }
            // Where no content fits, separators fill the stretch to its end, the last cut to the
            // time left: a broadcast plans no silence that its material could fill. Past the
            // second of them the content is short of the stretch, and the warning says so.
            if (!chosen && separator_run_ == 2) warnings_.append(INSUFFICIENT);
            if (!separators_.empty() && (!chosen || separator_run_ < 1)) {
                place_separator(remaining);
                ++separator_run_;
                need_interstitial_ = false;
                continue;
            }
            // Without any separator the rest stays silent: said with its time and length.
            warnings_.append(INSUFFICIENT);
            warnings_.append(unfilled_warning(cursor_, remaining));
            cursor_ = boundary;
            return;
        }
    }

    // A separator other than the item before it wherever another exists: one that fits the
    // time left when there is one, else one cut to it.
    void place_separator(std::int64_t remaining) {
        const QString last_path = items_.empty() ? QString() : items_.back().path;
        std::vector<const Separator*> fitting_others, others, fitting, all;
        for (const Separator& separator : separators_) {
            const bool fits = separator.duration_ms <= remaining;
            const bool other = separator.path != last_path;
            if (fits && other) fitting_others.push_back(&separator);
            if (other) others.push_back(&separator);
            if (fits) fitting.push_back(&separator);
            all.push_back(&separator);
        }
        const auto& pick_from = !fitting_others.empty() ? fitting_others
                                : !others.empty()       ? others
                                : !fitting.empty()      ? fitting
                                                        : all;
        std::uniform_int_distribution<std::size_t> uniform(0, pick_from.size() - 1);
        const Separator* chosen = pick_from[uniform(rng_)];
        add_item(chosen->path, INTERSTITIAL, chosen->duration_ms, remaining, QString());
    }

    const RundownRequest& request_;
    QStringList warnings_;
    std::vector<ContentPair> content_;
    std::vector<Separator> separators_;
    // Content indices not yet placed in this pass. A pick lies near the front as a rule, and a
    // deque closes that gap by moving the few before it, not the tens of thousands after.
    std::deque<int> pool_;
    std::vector<int> in_pool_;    // per canonical pair: how many equal pairs wait in the pool
    std::vector<QString> recent_folders_;
    std::vector<RundownItem> items_;
    std::vector<char> placed_;  // per content file of the request: whether an item plays it
    DateTime cursor_;
    DateTime window_start_;
    DateTime last_start_;
    bool need_interstitial_ = false;
    int separator_run_ = 0;
    bool reused_content_ = false;
    std::int64_t shortest_ms_ = std::numeric_limits<std::int64_t>::max();  // of all content
    std::mt19937 rng_{std::random_device{}()};
};

QStringList without_repeats(const QStringList& texts) {
    QStringList unique;
    QSet<QString> seen;
    for (const QString& text : texts) {
        if (seen.contains(text)) continue;
        seen.insert(text);
        unique.append(text);
    }
    return unique;
}

}  // namespace

QString unfilled_warning(const DateTime& start, std::int64_t length_ms) {
    return UNFILLED + start.iso() + QLatin1Char('/') + QString::number(length_ms);
}

std::optional<UnfilledStretch> unfilled_stretch(const QString& warning) {
    if (!warning.startsWith(UNFILLED)) return std::nullopt;
    const qsizetype slash = warning.lastIndexOf(QLatin1Char('/'));
    if (slash < UNFILLED.size()) return std::nullopt;
    bool number = false;
    const std::int64_t length_ms = warning.mid(slash + 1).toLongLong(&number);
    const std::optional<DateTime> start = DateTime::parse_iso(warning.mid(UNFILLED.size(), slash - UNFILLED.size()));
    if (!number || length_ms <= 0 || !start || start->is_naive()) return std::nullopt;
    return UnfilledStretch{*start, length_ms};
}

RundownManifest build_rundown_manifest(const RundownRequest& request, std::vector<char>* placed) {
    // The span is reckoned on the wall clock of `starts_at`, so a day piece from midnight to
    // midnight ends at midnight on a daylight-saving day too.
    const DateTime& starts_at = request.starts_at;
    const DateTime ends_at = starts_at.add_us(std::max<std::int64_t>(1, request.target_ms) * 1000);
    std::vector<ProtectedEvent> events = request.events;
    const EffectiveEvents effective = _effective_events(events, starts_at, ends_at);

    RundownManifest manifest;
    manifest.day = request.day;
    manifest.generated_at = (request.generated_at ? *request.generated_at : local_now()).iso();
    manifest.starts_at = starts_at.iso();
    manifest.ends_at = ends_at.iso();
    manifest.source_name = request.source_name;
    std::vector<std::pair<DateTime, DateTime>> protected_windows;
    for (const ProtectedEvent* event : effective.events) {
        manifest.events.push_back(*event);
        // The fade lead is the programme's: its last row plays into it and fades out there.
        protected_windows.emplace_back(programme_yields_at(*event), _as_datetime(event->protected_end));
    }

    ManifestBuild build(request, effective.warnings);
    if (!build.collect_content()) {
        manifest.status = QStringLiteral("invalid");
        manifest.warnings = effective.warnings;
        manifest.warnings.append(QStringLiteral("no-content"));
        if (placed) *placed = build.placed();
        return manifest;
    }
    const RundownWindows windows = request.broadcast_windows ? *request.broadcast_windows
                                                             : RundownWindows{{starts_at, ends_at}};
    for (const auto& [window_start, window_end] : windows) build.fill_window(window_start, window_end, protected_windows);

    manifest.items = build.take_items();
    if (placed) *placed = build.placed();
    manifest.status = manifest.items.empty() ? QStringLiteral("invalid") : QStringLiteral("ready");
    manifest.warnings = without_repeats(build.warnings());
    return manifest;
}

std::optional<ExpectedItem> expected_item_at(const RundownManifest& manifest, const DateTime& now) {
    return ManifestTimes(manifest).item_at(manifest, now);
}

namespace {

// Room for the few items of a rundown on the air that a join puts before a waiting one's.
constexpr std::size_t JOINED_ROOM = 4;

// Whether `window` can be found by its start alone after the one `before` it: it ends no earlier
// than it starts and begins where or after that one ends. A hand-edited document may overlap or
// reorder its items; those are searched one by one.
bool keeps_order(const ManifestTimes::Window* before, const ManifestTimes::Window& window) {
    return window.start_us <= window.end_us && (!before || before->end_us <= window.start_us);
}

}  // namespace

ManifestTimes::ManifestTimes(const RundownManifest& manifest) : items_(manifest.items) {
    texts_.reserve(manifest.items.size() + JOINED_ROOM + 3 * manifest.events.size());
    lengths_.reserve(2 * (manifest.items.size() + JOINED_ROOM));
    windows_.reserve(manifest.items.size() + JOINED_ROOM);
    for (const RundownItem& item : manifest.items) {
        add_item(item.planned_start, item);
        const std::optional<std::int64_t> start_us = DateTime::aware_instant_us(item.planned_start);
        if (!start_us) report_unreadable(item.planned_start, "item start");
        const std::int64_t planned_ms = item.planned_play_ms != 0 ? item.planned_play_ms : item.duration_ms;
        const bool plannable = plannable_ms(item.duration_ms) && plannable_ms(item.planned_play_ms);
        if (!plannable) {
            report_settings_problem_once(QStringLiteral("rundown item '%1' at '%2' plans %3 ms; skipped")
                                             .arg(item.path, item.planned_start)
                                             .arg(planned_ms));
        }
        if (!start_us || !plannable) {
            readable_ = false;
            continue;
        }
        add_window(*start_us, *start_us + planned_ms * 1000);
    }
    for (const ProtectedEvent& event : manifest.events) add_event(event);
}

void ManifestTimes::add_item(QString planned_start, const RundownItem& item) {
    texts_.push_back(std::move(planned_start));
    lengths_.push_back(item.duration_ms);
    lengths_.push_back(item.planned_play_ms);
}

void ManifestTimes::add_window(std::int64_t start_us, std::int64_t end_us) {
    const Window window{lengths_.size() / 2 - 1, start_us, end_us};
    disjoint_in_order_ = disjoint_in_order_ && keeps_order(windows_.empty() ? nullptr : &windows_.back(), window);
    windows_.push_back(window);
}

void ManifestTimes::add_event(const ProtectedEvent& event) {
    for (const QString* text : {&event.event_time, &event.protected_start, &event.protected_end}) {
        texts_.push_back(*text);
        readable_ = readable_ && readable_with_offset(*text);
    }
}

bool ManifestTimes::describes(const RundownManifest& manifest) const {
    if (texts_.size() != manifest.items.size() + 3 * manifest.events.size()) return false;
    if (!items_.shares_with(manifest.items)) {
        if (!same_item_times(manifest)) return false;
        // Items changed elsewhere than in their times, or copied whole: the next question
        // is answered from the block again.
        items_ = manifest.items;
    }
    std::size_t text = manifest.items.size();
    for (const ProtectedEvent& event : manifest.events) {
        for (const QString* stored : {&event.event_time, &event.protected_start, &event.protected_end}) {
            if (!same_text(texts_[text++], *stored)) return false;
        }
    }
    return true;
}

bool ManifestTimes::same_item_times(const RundownManifest& manifest) const {
    std::size_t text = 0;
    std::size_t length = 0;
    for (const RundownItem& item : manifest.items) {
        if (!same_text(texts_[text++], item.planned_start) || lengths_[length++] != item.duration_ms ||
            lengths_[length++] != item.planned_play_ms) {
            return false;
        }
    }
    return true;
}

std::optional<ExpectedItem> ManifestTimes::item_at(const RundownManifest& manifest, const DateTime& now) const {
    if (now.is_naive()) return std::nullopt;
    const std::int64_t now_us = now.instant_us();
    const auto holds = [now_us](const Window& window) { return window.start_us <= now_us && now_us < window.end_us; };
    const Window* found = nullptr;
    if (disjoint_in_order_) {
        // At most one window holds the moment: the last that starts at or before it.
        const auto after = std::upper_bound(windows_.begin(), windows_.end(), now_us,
                                            [](std::int64_t at, const Window& window) { return at < window.start_us; });
        if (after != windows_.begin() && holds(*std::prev(after))) found = &*std::prev(after);
    } else {
        const auto first = std::find_if(windows_.begin(), windows_.end(), holds);
        if (first != windows_.end()) found = &*first;
    }
    if (found == nullptr) return std::nullopt;
    const RundownItem& item = manifest.items[found->index];
    const std::int64_t position = std::clamp<std::int64_t>((now_us - found->start_us) / 1000, 0,
                                                           std::max<std::int64_t>(0, item.duration_ms));
    return ExpectedItem{int(found->index), item, position};
}

const ProtectedEvent* event_for(const RundownManifest& manifest, const QString& kind, const QString& event_id,
                                const DateTime& when) {
    constexpr std::int64_t TOLERANCE_US = 90 * US_PER_SECOND;
    for (const ProtectedEvent& event : manifest.events) {
        const std::optional<DateTime> event_when = stored_time(event.event_time, when, "event time");
        if (!event_when) continue;
        if (event.kind != kind || event.id != event_id) continue;
        const std::int64_t distance = event_when->us_since(when);
        if (distance > -TOLERANCE_US && distance < TOLERANCE_US) return &event;
    }
    return nullptr;
}

bool safe_activation_boundary(const RundownManifest& manifest, int index) {
    if (manifest.items.empty()) return true;
    if (index < 0 || std::size_t(index) >= manifest.items.size()) return true;
    return manifest.items[std::size_t(index)].interruptible;
}

bool manifest_times_readable(const RundownManifest& manifest) { return ManifestTimes(manifest).readable(); }

namespace {

using ItemWindows = std::vector<ManifestTimes::Window>;

// Moves `moment` to the end of the item window under way at it (begun before it and not yet
// ended), if there is one. The windows are in time order; `next` is where the search goes on.
bool past_item_under_way(const ItemWindows& windows, std::size_t& next, std::int64_t& moment) {
    while (next < windows.size() && windows[next].end_us <= moment) ++next;
    if (next == windows.size() || windows[next].start_us >= moment) return false;
    moment = windows[next].end_us;
    return true;
}

std::int64_t last_end_us(const ItemWindows& windows) {
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (const ManifestTimes::Window& window : windows) last = std::max(last, window.end_us);
    return last;
}

}  // namespace

std::optional<DateTime> handover_point(const RundownManifest& manifest, const ManifestTimes& times, const DateTime& now,
                                       std::int64_t lead_us) {
    const std::int64_t now_us = now.instant_us();
    const std::int64_t last_us = last_end_us(times.windows());
    if (last_us <= now_us) return std::nullopt;
    for (const ManifestTimes::Window& window : times.windows()) {
        if (manifest.items[window.index].interruptible && window.end_us >= now_us + lead_us) {
            return DateTime::from_instant_us(window.end_us, now.zone());
        }
    }
    return DateTime::from_instant_us(last_us, now.zone());
}

std::optional<DateTime> join_rundown(const RundownManifest& on_air, const ManifestTimes& on_air_times,
                                     RundownManifest& next, ManifestTimes& next_times, const DateTime& now) {
    const ItemWindows& current = on_air_times.windows();
    const ItemWindows& coming = next_times.windows();
    const std::int64_t now_us = now.instant_us();
    const std::int64_t last_us = last_end_us(current);
    if (last_us <= now_us) return std::nullopt;
    // Before its first item the new rundown plans nothing: joined there, the air would fall
    // silent where the one on the air still plays.
    std::int64_t join_us = coming.empty() ? now_us : std::max(now_us, coming.front().start_us);
    std::size_t in_current = 0;
    std::size_t in_coming = 0;
    for (bool moved = true; moved;) {
        moved = past_item_under_way(current, in_current, join_us);
        moved = past_item_under_way(coming, in_coming, join_us) || moved;
    }
    if (join_us > last_us) return std::nullopt;
    const DateTime joined_at = DateTime::from_instant_us(join_us, now.zone());

    std::vector<ProtectedEvent> events;
    const auto same = [](const ProtectedEvent& event) {
        return [&event](const ProtectedEvent& other) {
            return other.kind == event.kind && other.id == event.id && other.event_time == event.event_time;
        };
    };
    for (const ProtectedEvent& event : on_air.events) {
        if (_as_datetime(event.protected_end) > now && _as_datetime(event.protected_start) < joined_at) {
            // The same event planned again keeps its new window: a clip whose length became known
            // since had none in the old one.
            const auto again = std::find_if(next.events.begin(), next.events.end(), same(event));
            events.push_back(again == next.events.end() ? event : *again);
        }
    }
    for (const ProtectedEvent& event : next.events) {
        if (_as_datetime(event.protected_start) >= joined_at && std::none_of(events.begin(), events.end(), same(event)))
            events.push_back(event);
    }
    // The new rundown's items and their reading stay where they are, moved up over those left
    // out, and the few from the rundown on the air go in before them: a fresh copy of a day's
    // items and times, and freeing the old one, touch each item's own memory, and a day holds
    // tens of thousands.
    std::vector<RundownItem> held;
    std::vector<QString> held_starts;
    std::vector<std::int64_t> held_lengths;
    ItemWindows held_windows;
    for (const ManifestTimes::Window& window : current) {
        if (window.end_us > now_us && window.start_us < join_us) {
            const RundownItem& item = on_air.items[window.index];
            held.push_back(item);
            held_starts.push_back(item.planned_start);
            held_lengths.insert(held_lengths.end(), {item.duration_ms, item.planned_play_ms});
            held_windows.push_back(window);
        }
    }
    if (!held.empty()) next.starts_at = held.front().planned_start;
    ManifestTimes& read = next_times;
    // Changed while the reading still shares them, the items would be copied whole first.
    read.items_.clear();
    std::vector<RundownItem>& items = next.items.edit();
    std::size_t kept = 0;
    for (std::size_t at = 0; at < read.windows_.size(); ++at) {
        const ManifestTimes::Window window = read.windows_[at];
        if (window.start_us < join_us) continue;
        if (kept != window.index) {
            items[kept] = std::move(items[window.index]);
            read.texts_[kept] = std::move(read.texts_[window.index]);
            read.lengths_[2 * kept] = read.lengths_[2 * window.index];
            read.lengths_[2 * kept + 1] = read.lengths_[2 * window.index + 1];
        }
        read.windows_[kept++] = window;
    }
    items.erase(items.begin() + std::ptrdiff_t(kept), items.end());
    items.insert(items.begin(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
    read.texts_.resize(kept);
    read.texts_.insert(read.texts_.begin(), std::make_move_iterator(held_starts.begin()),
                       std::make_move_iterator(held_starts.end()));
    read.lengths_.resize(2 * kept);
    read.lengths_.insert(read.lengths_.begin(), held_lengths.begin(), held_lengths.end());
    read.windows_.resize(kept);
    read.windows_.insert(read.windows_.begin(), held_windows.begin(), held_windows.end());
    // Every item left has a window: each is now at the position it holds.
    read.readable_ = true;
    read.disjoint_in_order_ = true;
    for (std::size_t index = 0; index < read.windows_.size(); ++index) {
        ManifestTimes::Window& window = read.windows_[index];
        window.index = index;
        read.disjoint_in_order_ =
            read.disjoint_in_order_ && keeps_order(index == 0 ? nullptr : &read.windows_[index - 1], window);
    }
    for (const ProtectedEvent& event : events) read.add_event(event);
    next.events = std::move(events);
    read.items_ = next.items;
    return joined_at;
}

}  // namespace raravu_rarive
