// Prints one day's six prayer times of a place, one "key HH:MM" line per prayer.
//
//   prayer_times --lat 21.4225 --lon 39.8262 --tz Asia/Riyadh --date 2026-12-15
//                --method umm_al_qura [--madhab hanafi] [--high-lat angle_based] [--elevation 0]

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include <QDate>
#include <QString>

#include <cstdio>
#include <map>

using namespace raravu_rarive;

namespace {

const char* const USAGE =
    "usage: prayer_times --lat DEG --lon DEG --tz ZONE --date YYYY-MM-DD --method METHOD\n"
    "                    [--madhab standard|hanafi] [--high-lat RULE] [--elevation METRES]\n";

// Parses the whole text or nothing: "21.4" gives 21.4, while "21.4N" or an empty value throws,
// naming both the option and the text.
double number_argument(const QString& option, const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) throw ValueError(QStringLiteral("%1 needs a number, not %2").arg(option, text));
    return value;
}

}  // namespace

// Exit code 2 means the command line is malformed, 1 that an Error was thrown while reading the
// values or calculating, and 0 that the times were printed.
int main(int argc, char** argv) {
    std::map<QString, QString> options;
    for (int i = 1; i < argc; ++i) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        // Only the option needs the leading dashes. Its value is taken as it stands, so "--lat
        // -33.9" works, but an option in last place has no value and ends in the usage text.
        if (!option.startsWith(QLatin1String("--")) || i + 1 >= argc) {
            std::fputs(USAGE, stderr);
            return 2;
        }
        static const QStringList known{"--lat", "--lon", "--tz", "--date", "--method", "--madhab", "--high-lat", "--elevation"};
        if (!known.contains(option)) {
            std::fprintf(stderr, "unknown option %s\n%s", qPrintable(option), USAGE);
            return 2;
        }
        // The extra step over the value keeps the loop on options. A repeated option overwrites
        // the earlier value.
        options[option] = QString::fromLocal8Bit(argv[++i]);
    }
    // Once this passes, the lookups of these five below find a given value; operator[] would
    // otherwise insert an empty one.
    for (const char* required : {"--lat", "--lon", "--tz", "--date", "--method"}) {
        if (!options.count(QLatin1String(required))) {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    try {
        Location location;
        location.latitude = number_argument(QStringLiteral("--lat"), options["--lat"]);
        location.longitude = number_argument(QStringLiteral("--lon"), options["--lon"]);
        location.timezone = options["--tz"];
        // Test with count first: operator[] on a missing key would yield empty text, which
        // number_argument rejects. Without the option, Location keeps its own default.
        if (options.count(QStringLiteral("--elevation"))) {
            location.elevation = number_argument(QStringLiteral("--elevation"), options["--elevation"]);
        }
        CalculationConfig config;
        config.method = enum_from_text<CalculationMethod>(options["--method"]);
        if (options.count(QStringLiteral("--madhab"))) config.madhab = enum_from_text<Madhab>(options["--madhab"]);
        if (options.count(QStringLiteral("--high-lat"))) {
            config.high_latitude_rule = enum_from_text<HighLatitudeRule>(options["--high-lat"]);
        }
        // An impossible day such as 2026-02-30 gives an invalid QDate, not an exception, hence the
        // check.
        const QDate day = QDate::fromString(options["--date"], Qt::ISODate);
        if (!day.isValid()) throw ValueError(QStringLiteral("--date needs YYYY-MM-DD, not %1").arg(options["--date"]));

        PrayerCalculator calculator(location, config);
        // The calculation finishes before the first line is printed, so an Error from it leaves
        // stdout empty.
        const ZizareVurud times = calculator.calculate(day);
        for (const QString& key : PRAYER_KEYS) {
            std::printf("%s %s\n", qPrintable(key), qPrintable(hh_mm(times.times.at(key))));
        }
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
