#pragma once

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/core/values.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QTimer;

namespace raravu_rarive {

// Turns the day's prayer times and the broadcast settings into timed events.
//
// One 1000 ms timer polls every rule; an event is caught when a tick lands inside its window,
// and a set of fired keys per event kind (each key carrying its day) makes it go out once. A
// key is recorded before its signal is emitted, so a handler that calls back into the
// scheduler cannot receive the same event twice. The clip list and the daily-broadcast record
// are the caller's own objects, held by reference: in-place edits reach the next tick.
class PrayerScheduler : public QObject {
    Q_OBJECT

public:
    using DatedKeys = std::set<std::pair<QDate, QString>>;
    using Days = std::set<QDate>;

    PrayerScheduler(std::unique_ptr<PrayerCalculator> calculator, QObject* parent = nullptr,
                    Clock& clock = system_clock());
    ~PrayerScheduler() override;

    std::unique_ptr<PrayerCalculator> calculator;
    std::optional<ZizareVurud> today;
    std::optional<ZizareVurud> tomorrow;
    DatedKeys _fired;             // (city day, prayer key)
    DatedKeys _fixed_fired;       // (date of the clip's due time, clip id)
    Days _daily_fired;            // rotation days
    Days _evening_fired;          // city days
    Days _morning_fired;          // city days
    Days _night_fired;            // dates of the night time
    DatedKeys _transition_fired;  // (day, "prayer:<key>") and (date of the clip's due time, "fixed:<id>")
    ManualPrayerSchedule manual_schedule;
    bool transition_enabled = false;
    int transition_lead_minutes = 7;
    std::map<QString, std::int64_t> transition_lead_seconds;
    QTimer* timer = nullptr;
    // How far past each whole second of the clock the timer ticks, and how far off that it
    // may drift before a shorter period brings it back.
    static constexpr int TICK_PHASE_MS = 20;
    static constexpr int TICK_PHASE_SLACK_MS = 40;

    std::vector<ScheduledClip>& fixed_clips() const { return *fixed_clips_; }
    DailyBroadcastConfig& daily_broadcast() const { return *daily_broadcast_; }

    void start();
    void stop();
    // When `start` began to watch the clock: what fell due before it fell due unwatched (in the
    // process before a restart, say). Nothing before the start.
    const std::optional<DateTime>& started_at() const { return started_at_; }
    void set_calculator(std::unique_ptr<PrayerCalculator> calculator);
    // The very list and record are watched; they must outlive the scheduler or be replaced.
    void set_fixed_clips(std::vector<ScheduledClip>& clips);
    void set_daily_broadcast(DailyBroadcastConfig& config);
    // The lead is truncated to a whole number and held to 1..30 minutes.
    void set_transition(bool enabled, const Json& lead_minutes);
    // A map from "prayer:<key>" or "fixed:<id>" to whole seconds (at least 0). Replaces the
    // previous plan only when every entry converts.
    void set_transition_plan(const Json& lead_seconds);
    void set_manual_schedule(const ManualPrayerSchedule& schedule);

    // The present in the city's zone, and on the computer's clock with its offset in force.
    DateTime now() const;
    DateTime computer_now() const;

    // Loads the city day's times (calculated, or the manual times for that very day) and the
    // next day's, forgets fired keys older than the previous day and emits times_changed. A day
    // whose calculation fails is reported through calculation_failed and holds no times; a
    // time that cannot be calculated is reported and left out, the day's others stand.
    // Calculated times stand where the calculation reads them, within their own day: far
    // north an Isha past midnight in the small hours, a Fajr before midnight in the evening.
    void refresh();
    // The times that fire on city day `day`: the manual ones where they are in force for that
    // day, else the calculated ones, a time the sun does not give that day left out. What plans
    // the broadcast around the prayers reads them here, so that it and the Adhan never disagree.
    // A failed calculation throws.
    ZizareVurud firing_times(const QDate& day) const;
    // The obligatory prayer that fires next after `now`, the earliest of the day before, the
    // city day and the next day still to come; nothing when none of them holds one.
    std::optional<std::pair<QString, DateTime>> _next(const DateTime& now) const;
    // That prayer and the whole seconds of real time left until it: what countdown_changed
    // tells at every tick.
    struct Countdown {
        QString key;
        DateTime when;
        qint64 remaining_seconds = 0;
    };
    std::optional<Countdown> countdown(const DateTime& now) const;
    // False while a prayer time of today or an enabled fixed clip's due time is less than 15
    // minutes away from the present.
    bool _smart_generation_safe(const DateTime& now, const DateTime& computer_now) const;
    void tick();

    // The timer's callback: runs the tick and reports a failure instead of letting it escape,
    // so the next second starts afresh.
    void _on_timeout();

signals:
    void times_changed(const raravu_rarive::ZizareVurud& times);
    void countdown_changed(const QString& key, const raravu_rarive::DateTime& when, qint64 remaining_seconds);
    void prayer_due(const QString& key, const raravu_rarive::DateTime& when);
    void fixed_clip_due(const raravu_rarive::ScheduledClip& clip, const raravu_rarive::DateTime& when);
    void daily_rotation_due(const QDate& day);
    void evening_reminder_due(const raravu_rarive::DateTime& when);
    void morning_reminder_due(const raravu_rarive::DateTime& when);
    void night_reminder_due(const raravu_rarive::DateTime& when);
    // kind "prayer" with the prayer key as a QString, or kind "fixed" with the ScheduledClip;
    // `when` is the event's own time, not the start of the transition.
    void transition_due(const QString& kind, const QVariant& subject, const raravu_rarive::DateTime& when);
    // The day's times, or one of them, could not be calculated: once for each time that has
    // none (the day's other prayers still come), or once for the day when it has no times.
    void calculation_failed(const QDate& day, const QString& message);
    // A run of the timer's tick failed; reported once until a run succeeds again.
    void tick_failed(const QString& message);
    // After every run of the timer's tick, failed or not: just after each whole second of the
    // clock, for what else follows the second, in the same pass of the event loop.
    void ticked();

private:
    bool aligning_ = false;  // the timer runs a shorter period to regain its phase
    void _keep_tick_phase();
    void _run_tick();
    std::optional<ZizareVurud> times_for(const QDate& day, bool with_manual, QStringList* failures);
    std::optional<ZizareVurud> manual_times(const QDate& day) const;
    std::int64_t lead_seconds_for(const QString& token) const;
    // The clip's due times that concern the city day: today's, and those counted from the
    // neighbouring days' prayers that fall on the city day (a due time across midnight).
    std::vector<DateTime> clip_due_times(const ScheduledClip& clip, const DateTime& computer_now) const;
    // The clip's due time on the day after (the computer's next date for a clock clip, the next
    // city day's prayer for the others), looked at for its transition only.
    std::optional<DateTime> next_day_due_time(const ScheduledClip& clip, const DateTime& computer_now) const;
    std::optional<DateTime> rotation_time(const DateTime& computer_now) const;
    std::vector<DateTime> night_times(const DateTime& computer_now) const;

    void tick_prayers(const DateTime& now);
    // The prayer `key` of one day's times with its transition; with `announce` false only the
    // transition is looked at.
    void tick_prayer(const std::optional<ZizareVurud>& times, const QString& key, const DateTime& now, bool announce);
    bool announced_at(const QString& key, const DateTime& when, const QDate& day) const;
    void tick_fixed_clips(const DateTime& now, const DateTime& computer_now);
    void tick_clip(std::size_t index, const QString& id, const DateTime& when, const DateTime& now,
                   const DateTime& computer_now, bool announce);
    void tick_rotation(const DateTime& now, const DateTime& computer_now);
    void tick_reminders(const DateTime& now, const DateTime& computer_now);
    void tick_countdown(const DateTime& now);

    Clock& clock_;
    std::vector<ScheduledClip> own_clips_;
    DailyBroadcastConfig own_daily_broadcast_;
    std::vector<ScheduledClip>* fixed_clips_ = &own_clips_;
    DailyBroadcastConfig* daily_broadcast_ = &own_daily_broadcast_;
    // The times of the day before the city day, for due times that cross midnight.
    std::optional<ZizareVurud> yesterday_;
    // The city day the last completed refresh loaded (also when its calculation failed).
    QDate city_day_;
    std::optional<DateTime> started_at_;
    QString last_tick_failure_;
};

}  // namespace raravu_rarive
