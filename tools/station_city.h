#pragma once

// A station whose prayers keep clear of a run: a custom city whose Dhuhr falls on a chosen
// minute, for the listening test (tools/on_air) and the benchmarks that play on the real clock.

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The whole minute at or after `instant`.
inline raravu_rarive::DateTime next_whole_minute(const raravu_rarive::DateTime& instant) {
    const raravu_rarive::DateTime floor = instant.with_time(QTime(instant.hour(), instant.minute()));
    return floor < instant ? floor.add_minutes(1) : floor;
}

// A custom city on the equator whose Dhuhr falls on the minute `dhuhr`, in a fixed zone where
// that is near noon, so that no other prayer of its day comes near the run.
inline raravu_rarive::Location city_with_dhuhr_at(const raravu_rarive::DateTime& dhuhr) {
    using namespace raravu_rarive;
    const DateTime utc = dhuhr.to_zone(QTimeZone::utc());
    const double hours = utc.hour() + utc.minute() / 60.0;
    int offset = int(std::lround(12.0 - hours));
    offset = std::clamp(offset, -12, 14);
    Location city;
    city.name_en = QStringLiteral("On Air");
    city.name_ar = QStringLiteral("على الهواء");
    city.country_en = QStringLiteral("Test");
    city.country_ar = QStringLiteral("اختبار");
    city.latitude = 0.0;
    // Etc/GMT names count the other way round.
    city.timezone = offset == 0 ? QStringLiteral("Etc/UTC") : QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? "-" : "+").arg(std::abs(offset));
    city.custom = true;
    CalculationConfig config;
    const QTimeZone zone(city.timezone.toUtf8());
    const QDate day = dhuhr.to_zone(zone).date();
    auto dhuhr_at = [&](double longitude) {
        city.longitude = longitude;
        PrayerCalculator calculator(city, config);
        return calculator.calculate(day).times.at(QStringLiteral("dhuhr"));
    };
    // A later longitude brings noon earlier; the middle of the longitudes that round to the
    // minute keeps it there whatever the calculator's rounding.
    auto first_longitude = [&](auto earlier_than_or_at) {
        double low = -180.0, high = 180.0;
        for (int i = 0; i < 60; ++i) {
            const double middle = (low + high) / 2;
            (earlier_than_or_at(dhuhr_at(middle)) ? high : low) = middle;
        }
        return high;
    };
    const double at_or_before = first_longitude([&](const DateTime& time) { return time <= dhuhr; });
    const double before = first_longitude([&](const DateTime& time) { return time < dhuhr; });
    city.longitude = (at_or_before + before) / 2;
    return city;
}
