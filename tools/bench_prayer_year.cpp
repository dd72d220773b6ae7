// Times the calculation of a whole year of prayer times for 1,000 places.
//
// The places form a 40 x 25 grid from latitude -58.5 to 58.5 and longitude -180 to 165.6; each
// takes the zone of the nearest zone centre listed in the system's zone1970.tab, so the zone
// offsets and their daylight-saving rules are real ones. The digest of every time's reading and
// offset shows whether a change to the calculation changed any result.
//
// The floor is the least the same work can cost: the same formulas written out plainly, one sun
// position per time, and each place's zone changes of the year read before any timing, so every
// offset is a search in a short list and the floor's timed work calls no zone code. It must give
// the same digest. It begins each place with the upper halves of the vector registers cleared,
// so whatever ran before (Qt's hashing leaves them in use, which makes all scalar arithmetic
// slower) cannot slow it; both sides count the places after which those halves were in use.
// Floor and calculator take turns place by place, so a busy machine slows both alike; CPU time
// stands beside wall time.
//
//   bench_prayer_year [year] [path of zone1970.tab]

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/platform/vector_state.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace raravu_rarive;

namespace {

struct ZoneCentre {
    double latitude;
    double longitude;
    QString name;
};

// ISO 6709 "+DDMM[SS]" / "+DDDMM[SS]" in degrees.
double iso6709_degrees(const QString& text, int degree_digits) {
    const double sign = text.startsWith(u'-') ? -1.0 : 1.0;
    const QString digits = text.mid(1);
    double value = digits.left(degree_digits).toDouble() + digits.mid(degree_digits, 2).toDouble() / 60.0;
    if (digits.size() > degree_digits + 2) value += digits.mid(degree_digits + 2, 2).toDouble() / 3600.0;
    return sign * value;
}

std::vector<ZoneCentre> read_zone_centres(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    static const QRegularExpression coordinates(QStringLiteral("^([+-]\\d{4,6})([+-]\\d{5,7})$"));
    std::vector<ZoneCentre> centres;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.startsWith(u'#')) continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3) continue;
        const auto match = coordinates.match(fields[1]);
        if (!match.hasMatch()) continue;
        centres.push_back({iso6709_degrees(match.captured(1), 2), iso6709_degrees(match.captured(2), 3), fields[2]});
    }
    return centres;
}

double great_circle(double lat1, double lon1, double lat2, double lon2) {
    const double r = 3.14159265358979323846 / 180.0;
    const double c = std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon1 - lon2) * r);
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}


// ---- The floor --------------------------------------------------------------------------

constexpr double PI = 3.14159265358979323846;
constexpr std::int64_t US_PER_MIN = 60'000'000;
constexpr std::int64_t US_PER_H = 60 * US_PER_MIN;

double dsin(double d) { return std::sin(d * PI / 180.0); }
double dcos(double d) { return std::cos(d * PI / 180.0); }
double dtan(double d) { return std::tan(d * PI / 180.0); }
double deg(double r) { return r * 180.0 / PI; }
double floored(double value, double modulus) {
    const double r = std::fmod(value, modulus);
    if (r == 0.0) return 0.0;
    return r < 0.0 ? r + modulus : r;
}

double julian(QDate day) {
    double y = day.year();
    double m = day.month();
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    const double a = std::floor(y / 100.0);
    const double b = (2.0 - a) + std::floor(a / 4.0);
    return std::floor(365.25 * (y + 4716.0)) + std::floor(30.6001 * (m + 1.0)) + day.day() + b - 1524.5;
}

struct SunAt {
    double declination;
    double noon;
};

SunAt sun(double jd) {
    const double d = jd - 2451545.0;
    const double g = floored(357.529 + 0.98560028 * d, 360.0);
    const double q = floored(280.459 + 0.98564736 * d, 360.0);
    const double l = floored((q + 1.915 * dsin(g)) + 0.02 * dsin(2 * g), 360.0);
    const double e = 23.439 - 0.00000036 * d;
    const double ra = floored(deg(std::atan2(dcos(e) * dsin(l), dcos(l))) / 15.0, 24.0);
    double s = dsin(e) * dsin(l);
    s = s < 1.0 ? s : 1.0;
    s = s > -1.0 ? s : -1.0;
    return {deg(std::asin(s)), floored(12.0 - (q / 15.0 - ra), 24.0)};
}

double angle_hour(double latitude, double angle, const SunAt& at, bool after_noon) {
    const double denominator = dcos(at.declination) * dcos(latitude);
    if (std::fabs(denominator) < 1e-12) return NAN;
    const double ratio = (-dsin(angle) - dsin(at.declination) * dsin(latitude)) / denominator;
    if (ratio < -1.0 || ratio > 1.0) return NAN;
    const double delta = deg(std::acos(ratio)) / 15.0;
    return after_noon ? at.noon + delta : at.noon - delta;
}

// MWL (Fajr 18 degrees, Isha 17), the standard Asr, elevation 0: two passes from the usual start.
std::array<double, 6> passes(double jd, double latitude) {
    std::array<double, 6> hours{5.0, 6.0, 12.0, 13.0, 18.0, 18.0};
    for (int pass = 0; pass < 2; ++pass) {
        const double rise = 0.833 + 0.0347 * std::sqrt(0.0);
        const SunAt fajr = sun(jd + hours[0] / 24.0);
        const SunAt sunrise = sun(jd + hours[1] / 24.0);
        const SunAt dhuhr = sun(jd + hours[2] / 24.0);
        const SunAt asr = sun(jd + hours[3] / 24.0);
        const SunAt maghrib = sun(jd + hours[4] / 24.0);
        const SunAt isha = sun(jd + hours[5] / 24.0);
        const double asr_angle = -deg(std::atan2(1.0, 1.0 + dtan(std::fabs(latitude - asr.declination))));
        hours = {angle_hour(latitude, 18.0, fajr, false), angle_hour(latitude, rise, sunrise, false), dhuhr.noon,
                 angle_hour(latitude, asr_angle, asr, true),   angle_hour(latitude, rise, maghrib, true),
                 angle_hour(latitude, 17.0, isha, true)};
    }
    return hours;
}

// A place's offsets around one year: the offset before the first change and every change.
struct ZoneTable {
    std::int64_t first_change_us = 0;
    int first_offset = 0;
    std::vector<std::pair<std::int64_t, int>> changes;  // instant, offset from then on

    ZoneTable(const QTimeZone& zone, int year) {
        const QDateTime from(QDate(year - 1, 12, 25), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(year + 1, 1, 8), QTime(0, 0), QTimeZone::utc());
        first_offset = zone.offsetFromUtc(from);
        for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
            changes.emplace_back(change.atUtc.toMSecsSinceEpoch() * 1000, change.offsetFromUtc);
        }
    }
    int at_instant(std::int64_t us) const {
        const auto after = std::upper_bound(changes.begin(), changes.end(), std::make_pair(us, INT32_MAX));
        return after == changes.begin() ? first_offset : std::prev(after)->second;
    }
    // First occurrence of a repeated reading; a skipped one keeps the offset before the change.
    int at_wall(std::int64_t wall_us) const {
        const int before = at_instant(wall_us - 14 * US_PER_H);
        const int after = at_instant(wall_us + 14 * US_PER_H);
        const bool before_valid = at_instant(wall_us - before * 1'000'000ll) == before;
        const bool after_valid = at_instant(wall_us - after * 1'000'000ll) == after;
        if (before_valid && after_valid) return std::max(before, after);
        return after_valid ? after : before;
    }
};

// One place-year; false for a day with a time that cannot be placed.
template <typename Mix>
void floor_year(const Location& place, const ZoneTable& zone, QDate first, int days, long long& calculated,
                long long& failed, Mix&& mix) {
    for (int i = 0; i < days; ++i) {
        const QDate day = first.addDays(i);
        const double jd = julian(day) - place.longitude / 360.0;
        std::array<double, 6> hours = passes(jd, place.latitude);
        if (std::any_of(hours.begin(), hours.end(), [](double h) { return std::isnan(h); })) {
            const std::array<double, 6> fallback = passes(jd, std::signbit(place.latitude) ? -48.5 : 48.5);
            for (std::size_t k = 0; k < 6; ++k) {
                if (std::isnan(hours[k])) hours[k] = fallback[k];
            }
        }
        const std::int64_t midnight = (day.toJulianDay() - 2440588) * 24 * US_PER_H;
        const double shift = zone.at_wall(midnight + 12 * US_PER_H) / 3600.0 - place.longitude / 15.0;
        for (double& h : hours) h += shift;
        const double night = floored(hours[1] - hours[4], 24.0);
        const double fajr_limit = 18.0 / 60.0 * night;
        if (std::isnan(hours[0]) || floored(hours[1] - hours[0], 24.0) > fajr_limit) hours[0] = hours[1] - fajr_limit;
        const double isha_limit = 17.0 / 60.0 * night;
        if (std::isnan(hours[5]) || floored(hours[5] - hours[4], 24.0) > isha_limit) hours[5] = hours[4] + isha_limit;
        std::array<std::int64_t, 6> walls{};
        bool placed = true;
        for (std::size_t k = 0; k < 6; ++k) {
            const double h = floored(hours[k], 24.0);
            placed = placed && !std::isnan(h);
            walls[k] = midnight + std::int64_t(std::floor(h * 60.0 + 0.5)) * US_PER_MIN;
        }
        if (!placed) {
            ++failed;
            continue;
        }
        for (const std::size_t k : {3, 2, 0, 5, 4, 1}) {  // asr, dhuhr, fajr, isha, maghrib, sunrise
            mix(walls[k]);
            mix(zone.at_wall(walls[k]));
        }
        ++calculated;
    }
}

// ---- Measuring ----------------------------------------------------------------------------

struct Cost {
    double wall_s = 0.0;
    double cpu_s = 0.0;
    int left_in_use = 0;  // places after which the vector registers' upper halves were in use
};

double clock_s(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void measure(Cost& cost, const std::function<void()>& work) {
    const double wall = clock_s(CLOCK_MONOTONIC);
    const double cpu = clock_s(CLOCK_THREAD_CPUTIME_ID);
    work();
    cost.wall_s += clock_s(CLOCK_MONOTONIC) - wall;
    cost.cpu_s += clock_s(CLOCK_THREAD_CPUTIME_ID) - cpu;
    if (vector_upper_halves_in_use()) ++cost.left_in_use;
}

// FNV-1a over the bytes of each reading and offset.
struct Digest {
    std::uint64_t value = 14695981039346656037ull;
    void operator()(std::int64_t number) {
        for (int byte = 0; byte < 8; ++byte) {
            value ^= std::uint64_t(number >> (8 * byte)) & 0xff;
            value *= 1099511628211ull;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int year = argc > 1 ? std::atoi(argv[1]) : 2026;
    const QString tab = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/usr/share/zoneinfo/zone1970.tab");
    const std::vector<ZoneCentre> centres = read_zone_centres(tab);
    if (centres.empty()) {
        std::fprintf(stderr, "no zone centres in %s\n", qPrintable(tab));
        return 1;
    }

    std::vector<Location> places;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 25; ++column) {
            Location location;
            location.latitude = -58.5 + row * 3.0;
            location.longitude = -180.0 + column * 14.4;
            const ZoneCentre* nearest = &centres.front();
            double best = 10.0;
            for (const ZoneCentre& centre : centres) {
                const double distance = great_circle(location.latitude, location.longitude, centre.latitude, centre.longitude);
                if (distance < best) {
                    best = distance;
                    nearest = &centre;
                }
            }
            location.timezone = nearest->name;
            places.push_back(location);
        }
    }

    const CalculationConfig config;  // MWL, angle-based high-latitude rule
    const QDate first(year, 1, 1);
    const int days = first.daysInYear();
    long long calculated = 0;
    long long failed = 0;
    long long floor_calculated = 0;
    long long floor_failed = 0;
    Digest digest;
    Digest floor_digest;
    Cost cost;
    Cost floor_cost;
    std::vector<ZoneTable> zones;
    for (const Location& location : places) zones.emplace_back(QTimeZone(location.timezone.toUtf8()), year);
    for (std::size_t p = 0; p < places.size(); ++p) {
        const Location& location = places[p];
        measure(floor_cost, [&] {
            clear_vector_upper_halves();
            floor_year(location, zones[p], first, days, floor_calculated, floor_failed, floor_digest);
        });
        measure(cost, [&] {
            PrayerCalculator calculator(location, config);
            for (int i = 0; i < days; ++i) {
                try {
                    const ZizareVurud times = calculator.calculate(first.addDays(i));
                    for (const auto& [key, when] : times.times) {
                        digest(when.wall_us());
                        digest(when.offset_seconds());
                    }
                    ++calculated;
                } catch (const Error&) {
                    ++failed;
                }
            }
        });
    }
    const double day_count = double(calculated + failed);
    std::printf("%zu places x %d days of %d: %lld days calculated, %lld failed\n", places.size(), days, year,
                calculated, failed);
    std::printf("digest %016llx (floor %016llx, %s)\n", static_cast<unsigned long long>(digest.value),
                static_cast<unsigned long long>(floor_digest.value),
                digest.value == floor_digest.value && floor_failed == failed ? "the same" : "DIFFERENT");
    std::printf("calculator %.3f s wall, %.3f s CPU, %.1f us CPU per day\n", cost.wall_s, cost.cpu_s,
                cost.cpu_s * 1e6 / day_count);
    std::printf("floor      %.3f s wall, %.3f s CPU, %.1f us CPU per day\n", floor_cost.wall_s, floor_cost.cpu_s,
                floor_cost.cpu_s * 1e6 / day_count);
    std::printf("ratio      %.2f x the floor's CPU time (%.2f x its wall time); target within 1.5 x\n",
                cost.cpu_s / floor_cost.cpu_s, cost.wall_s / floor_cost.wall_s);
    std::printf("vector upper halves in use after %d of the calculator's places, %d of the floor's\n",
                cost.left_in_use, floor_cost.left_in_use);
    return digest.value == floor_digest.value ? 0 : 2;
}
