// Times the calculation of a whole year of prayer times for 1,000 places.
//
// The places form a 40 x 25 grid from latitude -58.5 to 58.5 and longitude -180 to 165.6; each
// takes the zone of the nearest zone centre listed in the system's zone1970.tab, so the zone
// offsets and their daylight-saving rules are real ones. The digest of every time's reading and
// offset shows whether a change to the calculation changed any result.
//
//   bench_prayer_year [year] [path of zone1970.tab]

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <cstdint>
#include <cstdio>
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
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over readings and offsets
    const auto mix = [&digest](std::int64_t value) {
        for (int byte = 0; byte < 8; ++byte) {
            digest ^= std::uint64_t(value >> (8 * byte)) & 0xff;
            digest *= 1099511628211ull;
        }
    };
    QElapsedTimer timer;
    timer.start();
    for (const Location& location : places) {
        PrayerCalculator calculator(location, config);
        for (int i = 0; i < days; ++i) {
            try {
                const ZizareVurud times = calculator.calculate(first.addDays(i));
                for (const auto& [key, when] : times.times) {
                    mix(when.wall_us());
                    mix(when.offset_seconds());
                }
                ++calculated;
            } catch (const Error&) {
                ++failed;
            }
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%zu places x %d days of %d: %lld days calculated, %lld failed\n", places.size(), days, year,
                calculated, failed);
    std::printf("digest %016llx\n", static_cast<unsigned long long>(digest));
    std::printf("%.3f s in all, %.1f us per day, %.1f ms per place-year\n", seconds,
                seconds * 1e6 / double(calculated + failed), seconds * 1e3 / double(places.size()));
    return 0;
}
