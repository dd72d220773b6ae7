#pragma once

#include "raravu_rarive/core/models.h"

#include <QDate>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// ---- Angles in degrees, clock hours, Julian dates -----------------------------------------

double _sin(double value);
double _cos(double value);
double _tan(double value);
// Clamps to -1..1 first, so it never fails (not-a-number becomes 90).
double _arcsin(double value);
// Not-a-number outside -1..1, with no tolerance for rounding.
double _arccos(double value);
double _arctan2(double y, double x);
// The angle of the point (value, 1): 90 for 0, between 90 and 180 for negative values.
double _arccot(double value);
// Floored remainders by 360 and by 24 (a value just below a multiple may round up to the modulus).
double _fix_angle(double value);
double _fix_hour(double value);
// Hours from `first` forward to the next `second`, 0..24.
double _time_diff(double first, double second);
// Julian date at 0 h UT of a proleptic Gregorian date.
double _julian_date(QDate day);

// ---- Method parameters ---------------------------------------------------------------------

struct MethodParameters {
    double fajr_angle;
    std::optional<double> isha_angle;  // absent or zero: 18 degrees
    std::optional<int> isha_interval;  // minutes after sunset, replaces the Isha angle
    std::optional<double> maghrib_angle;  // depression after sunset, replaces sunset
};

// One entry per CalculationMethod, in the enumeration's order.
extern const std::vector<std::pair<CalculationMethod, MethodParameters>> METHODS;

// An offset a zone keeps from one instant (microseconds since the epoch) up to its next change.
struct SteadySpan {
    std::int64_t from_us;
    std::int64_t until_us;
    int offset;
};

// Hours of the six times, indexed in PRAYER_KEYS order.
using PrayerHours = std::array<double, 6>;
enum PrayerIndex { FAJR = 0, SUNRISE, DHUHR, ASR, MAGHRIB, ISHA };

// The day's six prayer times of one location by a low-precision solar model.
//
// The location and configuration are kept by reference: the owner edits them in place and the
// next calculation reads them afresh. One calculator serves one calculation at a time.
class PrayerCalculator {
public:
    // Fails with a ValueError when the latitude or the longitude is out of range (or not a number).
    PrayerCalculator(const Location& location, const CalculationConfig& config);
    // The records must outlive the calculator.
    PrayerCalculator(Location&&, const CalculationConfig&) = delete;
    PrayerCalculator(const Location&, CalculationConfig&&) = delete;

    const Location& location;
    const CalculationConfig& config;

    // The six times of `day`. A LookupError for an unknown zone; a ValueError for a day outside
    // the years 1 to 9999, or when a time cannot be placed (no high-latitude rule and the sun
    // never reaches the angle, or an adjustment beyond the calendar). Never a partial day.
    ZizareVurud calculate(QDate day);
    // The times of `day` that can be placed, each time that cannot (the sun never reaches its
    // angle) left out and its key added to `not_calculable`: what a station far north still
    // announces. The other failures are those of calculate.
    ZizareVurud calculate_what_exists(QDate day, QStringList& not_calculable);
    // The text of the failure for a time that cannot be calculated.
    static QString not_calculable_message(const QString& key, QDate day);
    // The zone of the location's name, looked up again only when the name changes; a
    // LookupError for a name the database does not hold.
    const QTimeZone& zone_of_location();

    // Solar geometry around the working Julian date `_jd`, at the location's latitude.
    std::pair<double, double> _sun_position(double jd) const;  // (declination, equation of time)
    double _mid_day(double fraction) const;
    double _sun_angle_time(double angle, double fraction, bool after_noon) const;
    double _asr_time(double factor, double fraction) const;

    MethodParameters _parameters() const;
    double _utc_offset_hours(QDate day) const;
    PrayerHours _compute_once(const PrayerHours& values) const;
    double _night_portion(double angle) const;
    void _adjust_high_latitudes(PrayerHours& values) const;

    // Julian date of local mean midnight of the day being calculated; 0.0 before the first.
    double _jd = 0.0;

private:
    // The sun's declination and the clock hour of its noon at one time of the day.
    struct Sun {
        double declination;
        double noon;
    };
    Sun sun_at(double fraction) const;
    double angle_time(double latitude, double angle, const Sun& sun, bool after_noon) const;
    double sun_angle_time_at(double latitude, double angle, double fraction, bool after_noon) const;
    double asr_time_at(double latitude, double factor, double fraction) const;
    PrayerHours compute_once_at(double latitude, const PrayerHours& values) const;
    PrayerHours refine(double latitude) const;
    ZizareVurud place_day(QDate day, QStringList* not_calculable);
    double utc_offset_hours_in(const QTimeZone& zone, const DateTime& local_noon) const;

    std::optional<std::pair<QString, QTimeZone>> zone_;
    std::optional<SteadySpan> steady_span_;  // of zone_, kept from one day to the next
};

// The zone of an IANA name; a LookupError for a name the database does not hold.
QTimeZone zone_by_name(const QString& name);

}  // namespace raravu_rarive
