#include "raravu_rarive/time/scheduler.h"

#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/schedule_rules.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>

namespace raravu_rarive {

namespace {

constexpr std::int64_t EVENT_WINDOW_US = 60 * US_PER_SECOND;
constexpr std::int64_t QUIET_GUARD_US = 900 * US_PER_SECOND;
// A lead longer than a week already opens the transition window before any moment a day's
// tick looks at; holding it there keeps the arithmetic far from overflow.
constexpr std::int64_t LONGEST_LEAD_SECONDS = 7 * 24 * 3600;

QString iso_date(const QDate& day) { return day.toString(Qt::ISODate); }

bool in_window(std::int64_t elapsed_us, std::int64_t length_us) { return elapsed_us >= 0 && elapsed_us < length_us; }

std::int64_t transition_window_us(std::int64_t lead_seconds) {
    return std::max<std::int64_t>(60, lead_seconds + 60) * US_PER_SECOND;
}

// A due time whose wall reading a spring-forward gap skips stands for the instant its placement
// gives it, read after the change; measured on the skipped reading it would never fall inside
// its window, and the event would be lost for the day. Any other reading is unchanged.
DateTime as_occurring(const DateTime& when) { return when.to_zone(when.zone()); }

// Real time from `when` to `now`: in the hour an autumn change repeats, the wall readings of
// the two passes are equal, and a prayer on the second would come due an hour early.
std::int64_t real_us_since(const DateTime& now, const DateTime& when) { return now.instant_us() - when.instant_us(); }

const ZizareVurud* pointer(const std::optional<ZizareVurud>& times) { return times ? &*times : nullptr; }

std::optional<DateTime> time_of(const std::optional<ZizareVurud>& times, const QString& key) {
    return times ? times->time_of(key) : std::nullopt;
}

void add_once(std::vector<DateTime>& list, const DateTime& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void require(const std::unique_ptr<PrayerCalculator>& calculator) {
    if (!calculator) throw TypeError(QStringLiteral("the scheduler needs a prayer calculator"));
}

}  // namespace

PrayerScheduler::PrayerScheduler(std::unique_ptr<PrayerCalculator> calculator_, QObject* parent, Clock& clock)
    : QObject(parent), calculator(std::move(calculator_)), clock_(clock) {
    require(calculator);
    timer = new QTimer(this);
    // Precise, so the period keeps the phase that start gives it (a coarse timer may slide by
    // up to 5 % each time).
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &PrayerScheduler::_on_timeout);
}

PrayerScheduler::~PrayerScheduler() = default;

// ---- Lifecycle and setters ----------------------------------------------------------------

void PrayerScheduler::start() {
    started_at_ = now();
    refresh();
    tick();
    timer->start(1000);
    aligning_ = false;
    _keep_tick_phase();
}

// Every event falls due on a whole second: the timer ticks just after each whole second of the
// clock, so a prayer is announced within milliseconds of its minute instead of up to a second
// late. A tick that finds itself off that phase (the start, a clock set or resumed from sleep)
// runs one shorter period to regain it.
void PrayerScheduler::_keep_tick_phase() {
    const std::int64_t into_second_ms = DateTime::floor_mod(clock_.instant_us(), US_PER_SECOND) / 1000;
    const int late_ms = static_cast<int>(DateTime::floor_mod(into_second_ms - TICK_PHASE_MS, 1000));
    if (late_ms <= TICK_PHASE_SLACK_MS) {
        if (aligning_) timer->setInterval(1000);
        aligning_ = false;
        return;
    }
    aligning_ = true;
    timer->setInterval(1000 - late_ms);
}

void PrayerScheduler::stop() { timer->stop(); }

void PrayerScheduler::set_calculator(std::unique_ptr<PrayerCalculator> calculator_) {
    require(calculator_);
    calculator = std::move(calculator_);
    refresh();
    tick();
}

void PrayerScheduler::set_fixed_clips(std::vector<ScheduledClip>& clips) { fixed_clips_ = &clips; }

void PrayerScheduler::set_daily_broadcast(DailyBroadcastConfig& config) { daily_broadcast_ = &config; }

void PrayerScheduler::set_transition(bool enabled, const Json& lead_minutes) {
    transition_enabled = enabled;
    transition_lead_minutes = int(clamp_value<std::int64_t>(to_int(lead_minutes), 1, 30));
}

void PrayerScheduler::set_transition_plan(const Json& lead_seconds) {
    if (!lead_seconds.is_object()) throw TypeError(QStringLiteral("a transition plan must be a map"));
    std::map<QString, std::int64_t> plan;
    for (const auto& [key, value] : lead_seconds.items()) {
        plan[qstr(key)] = std::max<std::int64_t>(0, to_int(value));
    }
    transition_lead_seconds = std::move(plan);
}

void PrayerScheduler::set_manual_schedule(const ManualPrayerSchedule& schedule) {
    manual_schedule = schedule;
    refresh();
    tick();
}

// The city's zone is the calculator's, made again only for another name: asked several times a
// second, each look-up by name read the zone's rules anew.
DateTime PrayerScheduler::now() const { return clock_.now().to_zone(calculator->zone_of_location()); }

DateTime PrayerScheduler::computer_now() const {
    const DateTime local = clock_.now();
    return local.to_zone(QTimeZone(local.offset_seconds()));
}

// ---- Day refresh, next prayer, quiet-period guard -----------------------------------------

std::optional<ZizareVurud> PrayerScheduler::manual_times(const QDate& day) const {
    if (!manual_schedule.enabled || manual_schedule.day != iso_date(day)) return std::nullopt;
    const QTimeZone zone = zone_by_name(calculator->location.timezone);
    std::map<QString, DateTime> times;
    for (const auto& [key, value] : manual_schedule.times) {
        const auto time = clock_time_of(value);
        if (!time) return std::nullopt;
        times[key] = DateTime::from_wall(day, *time, zone, 0);
    }
    if (times.size() != std::size_t(PRAYER_KEYS.size())) return std::nullopt;
    for (const QString& key : PRAYER_KEYS) {
        if (!times.count(key)) return std::nullopt;
    }
    return ZizareVurud{day, calculator->location, std::move(times)};
}

std::optional<ZizareVurud> PrayerScheduler::times_for(const QDate& day, bool with_manual, QStringList* failures) {
    if (with_manual) {
        if (auto manual = manual_times(day)) return manual;
    }
    try {
        QStringList not_calculable;
        ZizareVurud times = calculator->calculate_what_exists(day, not_calculable);
        for (const QString& key : not_calculable) {
            if (failures) failures->append(PrayerCalculator::not_calculable_message(key, day));
        }
        return times;
    } catch (const Error& error) {
        if (failures) failures->append(error.message());
        return std::nullopt;
    }
}

ZizareVurud PrayerScheduler::firing_times(const QDate& day) const {
    if (auto manual = manual_times(day)) return std::move(*manual);
    QStringList not_calculable;
    return calculator->calculate_what_exists(day, not_calculable);
}

void PrayerScheduler::refresh() {
    const QDate current_day = now().date();
    QStringList today_failures;
    QStringList tomorrow_failures;
    today = times_for(current_day, true, &today_failures);
    tomorrow = times_for(current_day.addDays(1), false, &tomorrow_failures);
    yesterday_ = times_for(current_day.addDays(-1), true, nullptr);

    const QDate cutoff = current_day.addDays(-1);
    const auto old_pair = [&](const std::pair<QDate, QString>& key) { return key.first < cutoff; };
    const auto old_day = [&](const QDate& day) { return day < cutoff; };
    std::erase_if(_fired, old_pair);
    std::erase_if(_fixed_fired, old_pair);
    std::erase_if(_daily_fired, old_day);
    std::erase_if(_evening_fired, old_day);
    std::erase_if(_morning_fired, old_day);
    std::erase_if(_night_fired, old_day);
    std::erase_if(_transition_fired, old_pair);
    city_day_ = current_day;

    for (const QString& failure : today_failures) emit calculation_failed(current_day, failure);
    for (const QString& failure : tomorrow_failures) emit calculation_failed(current_day.addDays(1), failure);
    if (today) emit times_changed(*today);
}

std::optional<std::pair<QString, DateTime>> PrayerScheduler::_next(const DateTime& now_) const {
    // The earliest still to come, not the first in the day's order: far north an Isha past
    // midnight comes before the day's Fajr, a Fajr before midnight after its Isha, and the day
    // before or after may hold the next one. Instants, so a prayer in the repeated hour of an
    // autumn change is placed where it fires.
    std::optional<std::pair<QString, DateTime>> next;
    for (const auto* times : {&yesterday_, &today, &tomorrow}) {
        for (const QString& key : OBLIGATORY_PRAYERS) {
            const auto when = time_of(*times, key);
            if (!when || when->instant_us() <= now_.instant_us()) continue;
            if (!next || when->instant_us() < next->second.instant_us()) next = std::pair{key, *when};
        }
    }
    return next;
}

bool PrayerScheduler::_smart_generation_safe(const DateTime& now_, const DateTime& computer_now_) const {
    if (today) {
        for (const auto& [key, when] : today->times) {
            if (std::llabs(when.us_since(now_)) < QUIET_GUARD_US) return false;
        }
    }
    for (const ScheduledClip& clip : *fixed_clips_) {
        if (!clip.enabled) continue;
        const DateTime& reference = clip.schedule_mode == QLatin1String("clock") ? computer_now_ : now_;
        for (const DateTime& when : clip_due_times(clip, computer_now_)) {
            if (std::llabs(when.us_since(reference)) < QUIET_GUARD_US) return false;
        }
    }
    return true;
}

// ---- Due times around midnight ------------------------------------------------------------

std::vector<DateTime> PrayerScheduler::clip_due_times(const ScheduledClip& clip, const DateTime& computer_now_) const {
    std::vector<DateTime> times;
    if (const auto when = scheduled_clip_when(clip, pointer(today), computer_now_)) times.push_back(*when);
    if (clip.schedule_mode == QLatin1String("clock")) return times;
    // A clip counted from a prayer may fall on the city day from the day before (after a late
    // Isha) or from the day after (before an early Fajr): by the time its moment comes the
    // scheduler holds the next or is still on the previous day, so only these find it.
    for (const auto* neighbour : {&yesterday_, &tomorrow}) {
        const auto when = scheduled_clip_when(clip, pointer(*neighbour), computer_now_);
        if (when && when->date() == city_day_) add_once(times, *when);
    }
    return times;
}

std::optional<DateTime> PrayerScheduler::next_day_due_time(const ScheduledClip& clip,
                                                           const DateTime& computer_now_) const {
    if (clip.schedule_mode == QLatin1String("clock")) return scheduled_clip_when(clip, nullptr, computer_now_.add_days(1));
    const auto when = scheduled_clip_when(clip, pointer(tomorrow), computer_now_);
    if (when && when->date() > city_day_) return when;
    return std::nullopt;
}

std::optional<DateTime> PrayerScheduler::rotation_time(const DateTime& computer_now_) const {
    const DailyBroadcastConfig& config = *daily_broadcast_;
    if (!rotation_follows_prayer(config)) return daily_rotation_when(config, pointer(today), computer_now_);
    // Counted from a prayer: the first moment that falls on the city day, from that day's
    // prayers or, across midnight, from a neighbouring day's.
    std::optional<DateTime> first;
    for (const auto* times : {&today, &yesterday_, &tomorrow}) {
        const auto when = daily_rotation_when(config, pointer(*times), computer_now_);
        if (when && when->date() == city_day_ && (!first || *when < *first)) first = when;
    }
    return first;
}

std::vector<DateTime> PrayerScheduler::night_times(const DateTime& computer_now_) const {
    const DailyBroadcastConfig& config = *daily_broadcast_;
    std::vector<DateTime> times;
    if (config.night_schedule_mode == QLatin1String("after_isha")) {
        const std::int64_t offset = config.night_offset_minutes;
        if (const auto isha = time_of(today, QStringLiteral("isha"))) times.push_back(isha->add_minutes(offset));
        // An Isha late enough that the reminder falls after midnight: it comes due on this day.
        if (const auto isha = time_of(yesterday_, QStringLiteral("isha"))) {
            const DateTime when = isha->add_minutes(offset);
            if (when.date() == city_day_) add_once(times, when);
        }
        return times;
    }
    const QTime time = clock_time_of(config.night_time).value_or(QTime(0, 0));
    times.push_back(computer_now_.with_time(time, 0));
    return times;
}

// ---- Tick ---------------------------------------------------------------------------------

std::int64_t PrayerScheduler::lead_seconds_for(const QString& token) const {
    const auto it = transition_lead_seconds.find(token);
    const std::int64_t lead = it != transition_lead_seconds.end() ? it->second : std::int64_t(transition_lead_minutes) * 60;
    return std::min(lead, LONGEST_LEAD_SECONDS);
}

void PrayerScheduler::tick() {
    const DateTime city_now = now();
    const DateTime local_now_ = computer_now();
    if (!city_day_.isValid() || city_day_ != city_now.date()) refresh();
    tick_prayers(city_now);
    tick_fixed_clips(city_now, local_now_);
    tick_rotation(city_now, local_now_);
    tick_reminders(city_now, local_now_);
    tick_countdown(city_now);
}

void PrayerScheduler::tick_prayers(const DateTime& now_) {
    // The city day's prayers first; then those of the neighbouring days whose time falls on
    // this day (an Isha rounded to 24:00, a time an adjustment moves across midnight), each
    // announced under its own day. The next day's transitions are looked at in any case: they
    // may open before midnight. The sets are read afresh for every prayer: a handler may have
    // refreshed the day meanwhile.
    for (const QString& key : OBLIGATORY_PRAYERS) tick_prayer(today, key, now_, true);
    for (const auto* neighbour : {&yesterday_, &tomorrow}) {
        for (const QString& key : OBLIGATORY_PRAYERS) {
            const auto when = time_of(*neighbour, key);
            const bool on_this_day = when && when->date() == city_day_;
            if (on_this_day || neighbour == &tomorrow) tick_prayer(*neighbour, key, now_, on_this_day);
        }
    }
}

void PrayerScheduler::tick_prayer(const std::optional<ZizareVurud>& times, const QString& key, const DateTime& now_,
                                  bool announce) {
    const auto when = time_of(times, key);
    if (!when) return;
    const QDate day = times->day;
    if (transition_enabled) {
        const QString token_text = QStringLiteral("prayer:") + key;
        const std::int64_t lead = lead_seconds_for(token_text);
        const std::pair token{day, token_text};
        if (in_window(now_.us_since(as_occurring(when->add_seconds(-lead))), transition_window_us(lead)) &&
            now_ < as_occurring(*when) && !_transition_fired.count(token)) {
            _transition_fired.insert(token);
            emit transition_due(QStringLiteral("prayer"), QVariant(key), *when);
        }
    }
    if (!announce) return;
    const std::pair token{day, key};
    if (in_window(real_us_since(now_, *when), EVENT_WINDOW_US) && !_fired.count(token)) {
        _fired.insert(token);
        if (!announced_at(key, *when, day)) emit prayer_due(key, *when);
    }
}

// Whether the same prayer of another of the days around has already been announced at that
// very moment (an Isha rounded to 24:00 and the next day's at 00:00): one Adhan serves both.
bool PrayerScheduler::announced_at(const QString& key, const DateTime& when, const QDate& day) const {
    for (const auto* times : {&yesterday_, &today, &tomorrow}) {
        if (!*times || (*times)->day == day) continue;
        const auto other = time_of(*times, key);
        if (other && other->instant_us() == when.instant_us() && _fired.count({(*times)->day, key})) return true;
    }
    return false;
}

void PrayerScheduler::tick_fixed_clips(const DateTime& now_, const DateTime& computer_now_) {
    // By index and with a copy of each clip: a handler may edit or replace the list while the
    // loop runs.
    for (std::size_t index = 0; index < fixed_clips_->size(); ++index) {
        const ScheduledClip clip = (*fixed_clips_)[index];
        if (!clip.enabled) continue;
        for (const DateTime& when : clip_due_times(clip, computer_now_)) {
            if (!clip_allowed(clip, *daily_broadcast_, when, clock_.local_zone())) continue;
            tick_clip(index, clip.id, when, now_, computer_now_, true);
        }
        // The next day's due time: its transition may open before midnight.
        const auto next = next_day_due_time(clip, computer_now_);
        if (next && clip_allowed(clip, *daily_broadcast_, *next, clock_.local_zone())) {
            tick_clip(index, clip.id, *next, now_, computer_now_, false);
        }
    }
}

void PrayerScheduler::tick_clip(std::size_t index, const QString& id, const DateTime& when, const DateTime& now_,
                                const DateTime& computer_now_, bool announce) {
    // An earlier handler may have changed the list: go on only while the slot holds this clip.
    if (index >= fixed_clips_->size() || (*fixed_clips_)[index].id != id) return;
    ScheduledClip clip = (*fixed_clips_)[index];
    const DateTime& event_now = clip.schedule_mode == QLatin1String("clock") ? computer_now_ : now_;
    const QDate day = when.date();
    if (transition_enabled) {
        const QString token_text = QStringLiteral("fixed:") + clip.id;
        const std::int64_t lead = lead_seconds_for(token_text);
        const std::pair token{day, token_text};
        if (in_window(event_now.us_since(as_occurring(when.add_seconds(-lead))), transition_window_us(lead)) &&
            event_now < as_occurring(when) &&
            !_transition_fired.count(token)) {
            _transition_fired.insert(token);
            emit transition_due(QStringLiteral("fixed"), QVariant::fromValue(clip), when);
        }
    }
    if (!announce) return;
    const std::pair token{day, clip.id};
    if (!in_window(event_now.us_since(as_occurring(when)), EVENT_WINDOW_US) || _fixed_fired.count(token)) return;
    // The stamp goes on the record in the list; the transition's handlers may have moved it.
    if (index >= fixed_clips_->size() || (*fixed_clips_)[index].id != clip.id) return;
    ScheduledClip& record = (*fixed_clips_)[index];
    const QString stamp = iso_date(day);
    if (record.last_fired_on == stamp) return;
    _fixed_fired.insert(token);
    record.last_fired_on = stamp;
    clip = record;
    emit fixed_clip_due(clip, when);
}

void PrayerScheduler::tick_rotation(const DateTime& now_, const DateTime& computer_now_) {
    const DailyBroadcastConfig& config = *daily_broadcast_;
    if (!config.enabled || config.generation_mode != QLatin1String("automatic")) return;
    const auto rotation = rotation_time(computer_now_);
    if (!rotation) return;
    const QString& mode = config.refresh_mode;
    const bool on_computer_clock = mode == QLatin1String("clock") || mode == QLatin1String("smart") ||
                                   (mode == QLatin1String("night_remembrance") &&
                                    config.night_schedule_mode == QLatin1String("clock"));
    const DateTime& event_now = on_computer_clock ? computer_now_ : now_;
    const QDate rotation_day = rotation->date();
    if (event_now.us_since(*rotation) < 0) return;
    if (mode == QLatin1String("smart") && !_smart_generation_safe(now_, computer_now_)) return;
    if (_daily_fired.count(rotation_day) || config.last_generated_on == iso_date(rotation_day)) return;
    _daily_fired.insert(rotation_day);
    emit daily_rotation_due(rotation_day);
}

void PrayerScheduler::tick_reminders(const DateTime& now_, const DateTime& computer_now_) {
    const DailyBroadcastConfig& config = *daily_broadcast_;
    if (!config.evening_folder.isEmpty()) {
        // The next day's too: far north its Maghrib may fall just after midnight, and the lead
        // before it opens on this day.
        for (const auto* times : {&today, &tomorrow}) {
            const auto maghrib = time_of(*times, QStringLiteral("maghrib"));
            if (!maghrib) continue;
            const std::int64_t lead = config.evening_lead_minutes;
            const DateTime evening = maghrib->add_minutes(-lead);
            if (times == &tomorrow && evening.date() != city_day_) continue;
            const QDate day = (*times)->day;
            if (in_window(now_.us_since(as_occurring(evening)), lead * US_PER_MINUTE) && !_evening_fired.count(day) &&
                config.last_evening_on != iso_date(day)) {
                _evening_fired.insert(day);
                emit evening_reminder_due(evening);
            }
        }
    }
    if (!config.morning_folder.isEmpty() && today) {
        const QDate day = today->day;
        if (const auto sunrise = time_of(today, QStringLiteral("sunrise"))) {
            if (in_window(now_.us_since(as_occurring(*sunrise)), EVENT_WINDOW_US) && !_morning_fired.count(day) &&
                config.last_morning_on != iso_date(day)) {
                _morning_fired.insert(day);
                emit morning_reminder_due(*sunrise);
            }
        }
    }
    if (!config.night_folder.isEmpty()) {
        const bool after_isha = config.night_schedule_mode == QLatin1String("after_isha");
        const DateTime& reference = after_isha ? now_ : computer_now_;
        for (const DateTime& night : night_times(computer_now_)) {
            const QDate night_day = night.date();
            if (in_window(reference.us_since(as_occurring(night)), EVENT_WINDOW_US) && !_night_fired.count(night_day) &&
                config.last_night_on != iso_date(night_day)) {
                _night_fired.insert(night_day);
                emit night_reminder_due(night);
            }
        }
    }
}

std::optional<PrayerScheduler::Countdown> PrayerScheduler::countdown(const DateTime& now_) const {
    const auto next = _next(now_);
    if (!next) return std::nullopt;
    return Countdown{next->first, next->second, real_us_since(next->second, now_) / US_PER_SECOND};
}

void PrayerScheduler::tick_countdown(const DateTime& now_) {
    if (const auto next = countdown(now_)) emit countdown_changed(next->key, next->when, next->remaining_seconds);
}

void PrayerScheduler::_on_timeout() {
    // A period that someone else set is theirs to keep.
    if (aligning_ || timer->interval() == 1000) _keep_tick_phase();
    _run_tick();
    emit ticked();
}

void PrayerScheduler::_run_tick() {
    QString failure;
    try {
        tick();
        last_tick_failure_.clear();
        return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    if (failure == last_tick_failure_) return;
    last_tick_failure_ = failure;
    qWarning().noquote() << "scheduler tick failed:" << failure;
    try {
        emit tick_failed(failure);
    } catch (...) {
        // A failing report must not end the timer's callback either.
    }
}

}  // namespace raravu_rarive
