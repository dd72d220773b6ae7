/*
 * Computes the six prayer times of a day from a low-precision solar model and places them as wall
 * readings in the location's zone. place_day drives the work: it sets `_jd`, refines the hours in
 * two passes, fills gaps from a fallback latitude, shifts local mean time to zone time, applies
 * the high-latitude rule, and rounds to minutes before it builds the result. The solar helpers
 * read `_jd`, so it must be set before they run. The zone and its span of steady offset are kept
 * between days, and the span is dropped when the zone's name changes.
 */
#include "raravu_rarive/time/prayer_calculator.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/vector_state.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace raravu_rarive {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// First guesses in PRAYER_KEYS order. They only choose the moment at which the sun's position is
// first sampled, so they need not be close: 5.0 means the sun is read 5/24 of the way through the
// day.
constexpr PrayerHours STARTING_HOURS{5.0, 6.0, 12.0, 13.0, 18.0, 18.0};
constexpr double FALLBACK_LATITUDE = 48.5;
constexpr double DEFAULT_ISHA_ANGLE = 18.0;

double radians(double degrees) { return degrees * PI / 180.0; }
double degrees(double radians) { return radians * 180.0 / PI; }

double floored_remainder(double value, double modulus) {
    const double r = std::fmod(value, modulus);
    if (r == 0.0) return 0.0;  // never -0.0
    return r < 0.0 ? r + modulus : r;
}

// Methods that set Isha by an interval have no angle, yet _adjust_high_latitudes still needs one
// to size the permitted part of the night; they get the default there.
double isha_angle_of(const MethodParameters& parameters) {
    return parameters.isha_angle && *parameters.isha_angle != 0.0 ? *parameters.isha_angle : DEFAULT_ISHA_ANGLE;
}

// Whether the reading `minutes` + `adjustment` after midnight of `day` still falls in years
// 1..9999: a hand-edited adjustment could otherwise overflow the reading.
bool within_calendar(QDate day, std::int64_t minutes, std::int64_t adjustment) {
    // 5,270,400,000 minutes, more than the whole calendar holds. Refusing larger adjustments first
    // keeps the sum below from overflowing.
    constexpr std::int64_t longest = std::int64_t(10000) * 366 * 24 * 60;
    if (adjustment < -longest || adjustment > longest) return false;
    // Floored division puts a reading of -10 minutes on the day before; truncation would leave it
    // on `day`.
    const QDate date = day.addDays(DateTime::floor_div(minutes + adjustment, 24 * 60));
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

// The offset a zone keeps from one instant up to (not including) its next change.
SteadySpan steady_span_from(const QTimeZone& zone, std::int64_t from_us) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(DateTime::floor_div(from_us, 1000), QTimeZone::utc());
    // The end stays at the largest value when the zone has no further change, so such a span
    // serves every later day.
    SteadySpan span{from_us, std::numeric_limits<std::int64_t>::max(), zone.offsetFromUtc(start)};
    if (zone.hasTransitions()) {
        const QDateTime change = zone.nextTransition(start).atUtc;
        if (change.isValid()) span.until_us = change.toMSecsSinceEpoch() * 1000;
    }
    return span;
}

// Places the wall readings of one day in a zone. A reading's offset is found by sampling the
// zone around it (DateTime::from_wall_us), which costs four zone look-ups a reading. When the
// zone makes no change within 14 hours of the day, every reading of the day takes the one
// offset in force, which that sampling would find too. The span without a change is kept
// from day to day, so a year of days looks the zone up about once per change.
class DayPlacement {
public:
    // `known` refers to the caller's stored span and is replaced here when it does not cover this
    // day. `first_` and `last_` are wall readings counted as if they were UTC; the true instants
    // differ from them by the zone's offset, which is why the day is widened by a margin on both
    // sides.
    DayPlacement(const QTimeZone& zone, QDate day, std::optional<SteadySpan>& known)
        : zone_(zone), first_(DateTime::from_wall(day, QTime(0, 0), QTimeZone()).wall_us()),
          last_(first_ + US_PER_DAY) {
        constexpr std::int64_t margin = 14 * US_PER_HOUR;
        const std::int64_t from = first_ - margin;
        if (!known || from < known->from_us || from >= known->until_us) known = steady_span_from(zone, from);
        // The margin covers only offsets of up to 14 hours. Past that, or with a change too near
        // the day, `steady_offset_` stays empty and each reading is sampled.
        if (std::abs(std::int64_t(known->offset) * US_PER_SECOND) > margin) return;
        if (known->until_us <= last_ + margin) return;
        steady_offset_ = known->offset;
    }

    // The wall reading `minutes` after the day's midnight.
    DateTime after_midnight(std::int64_t minutes) const {
        const std::int64_t wall_us = first_ + minutes * US_PER_MINUTE;
        // An adjustment can carry a reading out of the day, where the steady offset has not been
        // checked. Exactly 24:00 equals `last_` and still counts as inside.
        if (!steady_offset_ || wall_us < first_ || wall_us > last_) return DateTime::from_wall_us(wall_us, zone_);
        return DateTime::from_wall_us_at_offset(wall_us, *steady_offset_, zone_);
    }

private:
    // A reference, so the zone must outlive the placement.
    const QTimeZone& zone_;
    std::int64_t first_;
    std::int64_t last_;
    std::optional<int> steady_offset_;
};

}  // namespace

double _sin(double value) { return std::sin(radians(value)); }
double _cos(double value) { return std::cos(radians(value)); }
double _tan(double value) { return std::tan(radians(value)); }

double _arcsin(double value) {
    // std::min/max would pass not-a-number through; these comparisons turn it into 1.
    value = value < 1.0 ? value : 1.0;
    value = value > -1.0 ? value : -1.0;
    return degrees(std::asin(value));
}

double _arccos(double value) {
    // Out of range means the sun does not reach the wanted angle that day. Not-a-number passes
    // this test and stays not-a-number through std::acos.
    if (value < -1.0 || value > 1.0) return NOT_A_NUMBER;
    return degrees(std::acos(value));
}

double _arctan2(double y, double x) { return degrees(std::atan2(y, x)); }
double _arccot(double value) { return degrees(std::atan2(1.0, value)); }
double _fix_angle(double value) { return floored_remainder(value, 360.0); }
double _fix_hour(double value) { return floored_remainder(value, 24.0); }
double _time_diff(double first, double second) { return _fix_hour(second - first); }

double _julian_date(QDate day) {
    double year = day.year();
    double month = day.month();
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 2000-01-01 the year is 1999 and the month 13, so a = 19,
    // b = -13, and the sum 2452653 + 428 + 1 - 13 - 1524.5 gives 2451544.5.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const double a = std::floor(year / 100.0);
    const double b = (2.0 - a) + std::floor(a / 4.0);
    return std::floor(365.25 * (year + 4716.0)) + std::floor(30.6001 * (month + 1.0)) + day.day() + b - 1524.5;
}

// Each row holds the Fajr angle, Isha angle, Isha interval in minutes and Maghrib angle.
// _parameters answers CUSTOM from the configuration before it searches this table.
const std::vector<std::pair<CalculationMethod, MethodParameters>> METHODS{
    {CalculationMethod::MWL, {18.0, 17.0, std::nullopt, std::nullopt}},
    {CalculationMethod::ISNA, {15.0, 15.0, std::nullopt, std::nullopt}},
    {CalculationMethod::EGYPT, {19.5, 17.5, std::nullopt, std::nullopt}},
    {CalculationMethod::UMM_AL_QURA, {18.5, std::nullopt, 90, std::nullopt}},
    {CalculationMethod::KARACHI, {18.0, 18.0, std::nullopt, std::nullopt}},
    {CalculationMethod::TEHRAN, {17.7, 14.0, std::nullopt, 4.5}},
    {CalculationMethod::JAFARI, {16.0, 14.0, std::nullopt, 4.0}},
    {CalculationMethod::KUWAIT, {18.0, 17.5, std::nullopt, std::nullopt}},
    {CalculationMethod::QATAR, {18.0, std::nullopt, 90, std::nullopt}},
    {CalculationMethod::SINGAPORE, {20.0, 18.0, std::nullopt, std::nullopt}},
    {CalculationMethod::CUSTOM, {18.0, 17.0, std::nullopt, std::nullopt}},
};

QTimeZone zone_by_name(const QString& name) {
    // An empty name would give the computer's own zone.
    const QTimeZone zone = name.isEmpty() ? QTimeZone() : QTimeZone(name.toUtf8());
    if (!zone.isValid()) throw LookupError(QStringLiteral("No time zone found with key %1").arg(name));
    return zone;
}

PrayerCalculator::PrayerCalculator(const Location& location_, const CalculationConfig& config_)
    : location(location_), config(config_) {
    // Written as negated ranges so that a not-a-number coordinate fails too.
    if (!(location_.latitude >= -90.0 && location_.latitude <= 90.0)) {
        throw ValueError(QStringLiteral("Latitude must be between -90 and 90"));
    }
    if (!(location_.longitude >= -180.0 && location_.longitude <= 180.0)) {
        throw ValueError(QStringLiteral("Longitude must be between -180 and 180"));
    }
}

// ---- Solar geometry ------------------------------------------------------------------------

std::pair<double, double> PrayerCalculator::_sun_position(double jd) const {
    // Days since noon of 1 January 2000. From it come the mean anomaly `g` and mean longitude `q`
    // in degrees, then the sun's ecliptic longitude, which yields both results.
    const double d = jd - 2451545.0;
    const double g = _fix_angle(357.529 + 0.98560028 * d);
    const double q = _fix_angle(280.459 + 0.98564736 * d);
    const double longitude = _fix_angle((q + 1.915 * _sin(g)) + 0.02 * _sin(2 * g));
    const double obliquity = 23.439 - 0.00000036 * d;
    const double right_ascension =
        _fix_hour(_arctan2(_cos(obliquity) * _sin(longitude), _cos(longitude)) / 15.0);
    // Not normalised: near the March equinox this is about +23.88 for a day or two; the
    // noon computation absorbs the jump.
    const double equation = q / 15.0 - right_ascension;
    const double declination = _arcsin(_sin(obliquity) * _sin(longitude));
    return {declination, equation};
}

double PrayerCalculator::_mid_day(double fraction) const {
    return _fix_hour(12.0 - _sun_position(_jd + fraction).second);
}

// Evaluates the solar position once for both values, since angle_time needs the declination and
// the noon of the same moment.
PrayerCalculator::Sun PrayerCalculator::sun_at(double fraction) const {
    const auto [declination, equation] = _sun_position(_jd + fraction);
    return {declination, _fix_hour(12.0 - equation)};
}

double PrayerCalculator::_sun_angle_time(double angle, double fraction, bool after_noon) const {
    return sun_angle_time_at(location.latitude, angle, fraction, after_noon);
}

double PrayerCalculator::_asr_time(double factor, double fraction) const {
    return asr_time_at(location.latitude, factor, fraction);
}

// Takes the latitude as an argument so that place_day can try the fallback latitude without
// touching the location.
double PrayerCalculator::sun_angle_time_at(double latitude, double angle, double fraction, bool after_noon) const {
    return angle_time(latitude, angle, sun_at(fraction), after_noon);
}

double PrayerCalculator::angle_time(double latitude, double angle, const Sun& sun, bool after_noon) const {
    const double denominator = _cos(sun.declination) * _cos(latitude);
    if (std::fabs(denominator) < 1e-12) return NOT_A_NUMBER;  // the poles
    const double ratio = (-_sin(angle) - _sin(sun.declination) * _sin(latitude)) / denominator;
    const double arc = _arccos(ratio);  // not-a-number: polar day or night
    if (std::isnan(arc)) return NOT_A_NUMBER;
    const double delta = arc / 15.0;
    return after_noon ? sun.noon + delta : sun.noon - delta;
}

double PrayerCalculator::asr_time_at(double latitude, double factor, double fraction) const {
    const Sun sun = sun_at(fraction);
    // The shadow sought is `factor` object heights plus the noon shadow. With latitude 45,
    // declination 0 and factor 1 that is 1 + 1 = 2, a sun 26.6 degrees high; the sign is turned
    // because angle_time counts downwards.
    const double angle = -_arccot(factor + _tan(std::fabs(latitude - sun.declination)));
    return angle_time(latitude, angle, sun, true);
}

// ---- Method parameters ---------------------------------------------------------------------

MethodParameters PrayerCalculator::_parameters() const {
    if (config.method == CalculationMethod::CUSTOM) {
        return {config.custom_fajr_angle, config.custom_isha_angle, std::nullopt, std::nullopt};
    }
    for (const auto& [method, parameters] : METHODS) {
        if (method == config.method) return parameters;
    }
    throw LookupError(QStringLiteral("No parameters for calculation method %1").arg(int(config.method)));
}

// ---- Zone offset and high latitudes --------------------------------------------------------

double PrayerCalculator::_utc_offset_hours(QDate day) const {
    // Being const, this method cannot fill the stored zone and looks it up on each call.
    const QTimeZone zone = zone_by_name(location.timezone);
    return utc_offset_hours_in(zone, DateTime::from_wall(day, QTime(12, 0), zone));
}

double PrayerCalculator::utc_offset_hours_in(const QTimeZone& zone, const DateTime& local_noon) const {
    const int automatic = local_noon.offset_seconds();
    if (config.daylight_saving_mode == DaylightSavingMode::AUTOMATIC) return automatic / 3600.0;
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(local_noon.epoch_seconds(), QTimeZone::utc());
    // Removing the daylight part gives the base for both forced modes. A summer offset of 7200
    // seconds with 3600 of daylight time leaves 3600; FORCE_ON makes it 7200 again, and does so in
    // winter too.
    const int standard = automatic - zone.daylightTimeOffset(instant);
    const int effective = config.daylight_saving_mode == DaylightSavingMode::FORCE_ON ? standard + 3600 : standard;
    return effective / 3600.0;
}

// The share of the night allowed between Fajr and sunrise, or Maghrib and Isha. By angle, 18
// degrees allows 18 / 60 = 0.3 of it.
double PrayerCalculator::_night_portion(double angle) const {
    switch (config.high_latitude_rule) {
    case HighLatitudeRule::MIDDLE:
        return 0.5;
    case HighLatitudeRule::ONE_SEVENTH:
        return 1.0 / 7.0;
    case HighLatitudeRule::ANGLE_BASED:
        return angle / 60.0;
    case HighLatitudeRule::NONE:
        break;
    }
    return 1.0;
}

void PrayerCalculator::_adjust_high_latitudes(PrayerHours& values) const {
    if (config.high_latitude_rule == HighLatitudeRule::NONE) return;
    const MethodParameters parameters = _parameters();
    // Wrapped difference, so it spans midnight: Maghrib at 22 and sunrise at 4 give a night of 6
    // hours.
    const double night = _time_diff(values[MAGHRIB], values[SUNRISE]);

    const double fajr_limit = _night_portion(parameters.fajr_angle) * night;
    const double fajr_gap = _time_diff(values[FAJR], values[SUNRISE]);
    // With MIDDLE and that 6-hour night the limit is 3 hours, so a Fajr at 0.5 moves to 1.0.
    // Not-a-number needs its own test because the comparison with the limit is false for it.
    if (std::isnan(values[FAJR]) || fajr_gap > fajr_limit) values[FAJR] = values[SUNRISE] - fajr_limit;

    const double isha_limit = _night_portion(isha_angle_of(parameters)) * night;
    const double isha_gap = _time_diff(values[MAGHRIB], values[ISHA]);
    if (std::isnan(values[ISHA]) || isha_gap > isha_limit) values[ISHA] = values[MAGHRIB] + isha_limit;
}

// ---- The day -------------------------------------------------------------------------------

const QTimeZone& PrayerCalculator::zone_of_location() {
    // The name is the key, so an edit of the location in place is noticed here. The steady span
    // belongs to the old zone and must go with it. The returned reference holds until the name
    // changes.
    if (!zone_ || zone_->first != location.timezone) {
        zone_.emplace(location.timezone, zone_by_name(location.timezone));
        steady_span_.reset();
    }
    return zone_->second;
}

PrayerHours PrayerCalculator::_compute_once(const PrayerHours& values) const {
    return compute_once_at(location.latitude, values);
}

PrayerHours PrayerCalculator::compute_once_at(double latitude, const PrayerHours& values) const {
    PrayerHours fraction;
    // Hours become fractions of a day, so each time is computed with the sun's position near its
    // own moment.
    for (std::size_t i = 0; i < values.size(); ++i) fraction[i] = values[i] / 24.0;
    const MethodParameters parameters = _parameters();
    // Height lowers the visible horizon: 100 m adds 0.347 degrees. Elevations below zero count as
    // zero, which keeps the square root real.
    const double rise_angle = 0.833 + 0.0347 * std::sqrt(std::max(location.elevation, 0.0));
    const double factor = config.madhab == Madhab::HANAFI ? 2.0 : 1.0;
    const double sunset = sun_angle_time_at(latitude, rise_angle, fraction[MAGHRIB], true);

    PrayerHours result;
    result[FAJR] = sun_angle_time_at(latitude, parameters.fajr_angle, fraction[FAJR], false);
    result[SUNRISE] = sun_angle_time_at(latitude, rise_angle, fraction[SUNRISE], false);
    result[DHUHR] = _mid_day(fraction[DHUHR]);
    result[ASR] = asr_time_at(latitude, factor, fraction[ASR]);
    result[MAGHRIB] = sunset;
    result[ISHA] = sun_angle_time_at(latitude, isha_angle_of(parameters), fraction[ISHA], true);
    if (parameters.maghrib_angle) {
        result[MAGHRIB] = sun_angle_time_at(latitude, *parameters.maghrib_angle, fraction[MAGHRIB], true);
    }
    // Counted from sunset even when a Maghrib angle moved Maghrib.
    if (parameters.isha_interval) result[ISHA] = sunset + *parameters.isha_interval / 60.0;
    return result;
}

// The second pass samples the sun at the hours the first one found. A time missing after the first
// pass is not-a-number in the second as well.
PrayerHours PrayerCalculator::refine(double latitude) const {
    PrayerHours values = STARTING_HOURS;
    values = compute_once_at(latitude, values);
    return compute_once_at(latitude, values);
}

ZizareVurud PrayerCalculator::calculate(QDate day) { return place_day(day, nullptr); }

ZizareVurud PrayerCalculator::calculate_what_exists(QDate day, QStringList& not_calculable) {
    return place_day(day, &not_calculable);
}

QString PrayerCalculator::not_calculable_message(const QString& key, QDate day) {
    return QStringLiteral("The %1 time cannot be calculated on %2 at this latitude").arg(key, day.toString(Qt::ISODate));
}

// Without `not_calculable` a time that cannot be calculated fails the whole day.
ZizareVurud PrayerCalculator::place_day(QDate day, QStringList* not_calculable) {
    if (!day.isValid() || day.year() < 1 || day.year() > 9999) {
        throw ValueError(QStringLiteral("The day must be a date of the years 1 to 9999"));
    }
    // The solar formulas are some fifty calls of libm; whatever Qt did before must not slow each.
    clear_vector_upper_halves();
    // Moves 0 h UT to local mean midnight: at 90 degrees east that is a quarter of a day earlier.
    // refine reads this value.
    _jd = _julian_date(day) - location.longitude / 360.0;
    PrayerHours values = refine(location.latitude);

    bool missing = false;
    for (double value : values) missing = missing || std::isnan(value);
    if (missing) {
        // Times the sun never reaches here come from a latitude where it does; the location's
        // own latitude is never changed for this.
        const double fallback_latitude = std::signbit(location.latitude) ? -FALLBACK_LATITUDE : FALLBACK_LATITUDE;
        // Only the missing entries are replaced. The fallback can miss too, as with a 19.5 degree
        // angle at midsummer, and the entry then goes on to the high-latitude rule.
        const PrayerHours fallback = refine(fallback_latitude);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(values[i])) values[i] = fallback[i];
        }
    }

    // Must come before the placement, since a change of zone name clears the span that the
    // placement reads and refills.
    const QTimeZone& zone = zone_of_location();
    const DayPlacement placement(zone, day, steady_span_);
    // Turns local mean time into zone time: at 15 degrees east with an offset of +2 hours, 1 hour
    // is added.
    const double zone_adjustment = utc_offset_hours_in(zone, placement.after_midnight(12 * 60)) - location.longitude / 15.0;
    for (double& value : values) value += zone_adjustment;
    _adjust_high_latitudes(values);

    // Every time is settled before any is placed, so a failure leaves no partial day.
    std::array<std::optional<std::int64_t>, 6> total_minutes{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QString& key = PRAYER_KEYS[qsizetype(i)];
        // An Isha at 24.4 hours becomes 0.4 and so is placed early on `day` itself, not on the
        // next day.
        const double hours = _fix_hour(values[i]);
        if (std::isnan(hours)) {
            if (!not_calculable) throw ValueError(not_calculable_message(key, day));
            not_calculable->append(key);
            continue;
        }
        // Rounds to the nearest minute, halves upwards; 23.995 hours gives 1440, the midnight that
        // ends the day. The adjustment is added after the wrap, so it can move a time onto a
        // neighbouring day.
        const auto minutes = std::int64_t(std::floor(hours * 60.0 + 0.5));
        const std::int64_t adjustment = int_map_value(config.adjustments, key, 0);
        if (!within_calendar(day, minutes, adjustment)) {
            throw ValueError(QStringLiteral("The %1 time falls outside the calendar").arg(key));
        }
        total_minutes[i] = minutes + adjustment;
    }

    // Minutes are added to the wall reading of midnight; each reading takes its own offset.
    ZizareVurud result{day, location, {}};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (total_minutes[i]) result.times.emplace(PRAYER_KEYS[qsizetype(i)], placement.after_midnight(*total_minutes[i]));
    }
    return result;
}

}  // namespace raravu_rarive
