/*
 * Builds a city whose Dhuhr falls at a chosen instant and writes it into a program's settings.
 * own_moment takes the instant from the clock or from the environment; apply_to sets the city and,
 * for a tried moment alone, adds clips and a night remembrance around that same Dhuhr.
 */
#include "support/own_moment.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "tools/station_city.h"

namespace raravu_rarive::test_support {

OwnMoment own_moment() {
    const DateTime now = system_clock().now();
    OwnMoment moment;
    bool tried = false;
    // `tried` becomes true only when the variable holds a whole number; unset or other text falls
    // back to the clock.
    const qint64 tried_at = qEnvironmentVariableIntValue("DAZARO_TRY_MOMENT_AT", &tried);
    moment.tried = tried;
    // Dhuhr near noon: three hours ahead leaves the run in the middle of the morning.
    const DateTime dhuhr = tried ? next_whole_minute(DateTime::from_instant_us(tried_at * US_PER_SECOND, QTimeZone::utc()))
                                 : now.add_seconds(3 * 3600);
    moment.city = city_with_dhuhr_at(dhuhr);
    moment.zone = moment.city.timezone.toUtf8();
    return moment;
}

void OwnMoment::apply_to(AppSettings& settings) const {
    settings.location = city;
    settings.custom_cities = {city};
    if (!tried) return;
    AudioConfig& audio = settings.audio;
    audio.transition_folder = BUILTIN_BEFORE_ADHAN_SOURCE;
    EventAudioPolicy clip;
    clip.mode = QStringLiteral("builtin");
    clip.source = BUILTIN_BEFORE_ADHAN_SOURCE;
    audio.adhan_before[QStringLiteral("dhuhr")] = clip;
    audio.adhan_after[QStringLiteral("dhuhr")] = clip;
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.night_folder = BUILTIN_SPECIAL_SOURCE;
    daily.night_schedule_mode = QStringLiteral("clock");
    // Uses the calculation settings as they are now, so a caller that changes them must do so
    // before apply_to, or the night time may no longer meet Dhuhr.
    PrayerCalculator calculator(city, settings.calculation);
    const QTimeZone city_zone(city.timezone.toUtf8());
    const DateTime dhuhr = calculator.calculate(system_clock().now_in(city_zone).date()).times.at(QStringLiteral("dhuhr"));
    // The format drops the seconds: 12:00:40 would become 12:00.
    daily.night_time = dhuhr.to_zone(city_zone).time().toString(QStringLiteral("HH:mm"));
}

}  // namespace raravu_rarive::test_support
