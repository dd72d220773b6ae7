/*
 * Checks the prayer-time calculator from its smallest parts upwards: angle and hour helpers,
 * Julian dates, the sun formulas, zone offsets, the high-latitude limits, whole days, and at last
 * the prayer_times program run as a process. A calculator reads its Location and CalculationConfig
 * through references, so many tests change these between calls, and both must outlive it. The sun
 * formulas work from _jd, which calculate() sets for its day; the geometry tests set it by hand.
 * Inside the calculation hours are plain doubles in which not-a-number means that an event does
 * not happen, and only a finished day holds zoned times, which readings() turns into text to
 * compare.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/platform/vector_state.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include "support/scheduling_fixtures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace raravu_rarive;
using test_support::failure_of;

namespace {

// Compares unequal to everything, itself included, so the tests look for it with std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Location place(double latitude, double longitude, const char* zone = "UTC", double elevation = 0.0) {
    Location location;
    location.latitude = latitude;
    location.longitude = longitude;
    location.timezone = QString::fromLatin1(zone);
    location.elevation = elevation;
    return location;
}

// A calculator whose working date is local mean midnight of `day` at the place.
struct Geometry {
    // The members are initialised in the order they are declared, so location and config must stay
    // above calculator, which is built from them.
    Geometry(double latitude, double longitude, QDate day) : location(place(latitude, longitude)), calculator(location, config) {
        // A day is a turn of 360 degrees, so a place to the east has its midnight earlier: at
        // 44.3661 degrees the date moves back by 0.12324 days, about 2 hours 57 minutes.
        calculator._jd = _julian_date(day) - longitude / 360.0;
    }
    Location location;
    CalculationConfig config;
    PrayerCalculator calculator;
};

// "HH:MM+HH:MM" of every key, or "YYYY-MM-DD HH:MM+HH:MM" for a time off the day.
std::map<QString, QString> readings(const ZizareVurud& day) {
    std::map<QString, QString> result;
    for (const auto& [key, time] : day.times) {
        const QString iso = time.iso();  // YYYY-MM-DDTHH:MM:SS+HH:MM
        // Takes the clock and the offset and drops the seconds: "2024-05-20T23:56:00+01:00" gives
        // "23:56+01:00".
        const QString clock = iso.mid(11, 5) + iso.mid(19);
        // The date is put in front only when a time lies off its day, so a shift across midnight
        // shows up as a different text.
        result[key] = time.date() == day.day ? clock : time.date().toString(Qt::ISODate) + u' ' + clock;
    }
    return result;
}

std::map<QString, QString> expected(std::initializer_list<const char*> six, const char* offset) {
    std::map<QString, QString> result;
    auto text = six.begin();
    // The texts are matched to the keys by position and the iterator is not checked against the
    // end, so the list must hold one text for each key, in the order of PRAYER_KEYS.
    for (const QString& key : PRAYER_KEYS) result[key] = QString::fromUtf8(*text++) + QLatin1String(offset);
    return result;
}

}  // namespace

// ---- Angles, hours and Julian dates --------------------------------------------------------

TEST(SolarGeometry, AngleHelpers) {
    // The helpers work in degrees. _arccot answers between 0 and 180, so -1 gives 135 and not -45.
    // _arcsin holds its argument to the range -1 to 1, and even not-a-number comes out as 90.
    const std::vector<std::pair<double, double>> cases{
        {_arccot(0), 90},  {_arccot(1), 45},         {_arccot(-1), 135},  {_arccot(2), 26.565051},
        {_arcsin(1.5), 90}, {_arcsin(-2), -90},      {_arcsin(NaN), 90},  {_arccos(1), 0},
        {_arccos(-1), 180}, {_arctan2(1, -1), 135},  {_sin(30), 0.5},     {_tan(45), 1.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_NEAR(cases[i].first, cases[i].second, 1e-6) << i;
    // Unlike _arcsin, _arccos must not clamp: the next double beyond 1 already gives not-a-number.
    // That is how an angle the sun does not reach is told from one it just reaches.
    EXPECT_TRUE(std::isnan(_arccos(1.0000000000000002)));
    EXPECT_TRUE(std::isnan(_arccos(-1.0000000000000002)));
}

TEST(SolarGeometry, Normalisation) {
    EXPECT_EQ(_fix_angle(-30), 330);
    EXPECT_EQ(_fix_angle(725), 5);
    EXPECT_EQ(_fix_hour(-30), 18);
    EXPECT_EQ(_fix_angle(360), 0);
    // A bare fmod of -360 leaves a negative zero, which compares equal to 0, so the sign has to be
    // tested by itself.
    EXPECT_FALSE(std::signbit(_fix_angle(-360)));
    // Doubles near 360 lie about 5.7e-14 apart, so 360 - 1e-14 rounds to 360.0 and the upper end
    // can be returned. Near 24 they are close enough together for the hour below to stay under 24.
    EXPECT_EQ(_fix_angle(-1e-14), 360.0);
    EXPECT_EQ(_fix_hour(-1e-14), 23.99999999999999);
    EXPECT_TRUE(std::isnan(_fix_hour(NaN)));
    // The difference runs forward from the first hour to the second across midnight: from 22 to 5
    // is 5 - 22 + 24 = 7. Equal hours give 0, not 24.
    EXPECT_EQ(_time_diff(22, 5), 7);
    EXPECT_EQ(_time_diff(5, 5), 0);
    EXPECT_EQ(_time_diff(5, 4), 23);
}

TEST(SolarGeometry, JulianDates) {
    // Julian days begin at noon and 2451545.0 is noon of this date, so the midnight that
    // _julian_date returns lies half a day before it.
    EXPECT_EQ(_julian_date(QDate(2000, 1, 1)), 2451545.0 - 0.5);
    // The Gregorian calendar is carried back before its introduction: the 4th to the 15th counts
    // 11 days, where a switch to the Julian calendar would count 1.
    EXPECT_EQ(_julian_date(QDate(1582, 10, 15)) - _julian_date(QDate(1582, 10, 4)), 11.0);
    // Consecutive days across February's end (months 13 and 14) and century turns.
    for (const QDate start : {QDate(2024, 2, 25), QDate(2023, 2, 25), QDate(1900, 2, 25), QDate(2000, 2, 25),
                              QDate(1999, 12, 28), QDate(2099, 12, 28), QDate(1, 1, 1)}) {
        for (int i = 0; i < 8; ++i) {
            const double today = _julian_date(start.addDays(i));
            EXPECT_EQ(std::fmod(today, 1.0), 0.5) << qPrintable(start.addDays(i).toString(Qt::ISODate));
            // Exact equality is fair here, since whole and half days of this size are held by a
            // double without rounding.
            EXPECT_EQ(_julian_date(start.addDays(i + 1)) - today, 1.0)
                << qPrintable(start.addDays(i).toString(Qt::ISODate));
        }
    }
}

TEST(SolarGeometry, SunPositionAtTheEpoch) {
    Geometry geometry(0, 0, QDate(2000, 1, 1));
    // The argument is a full Julian date, not a fraction of the day, so the working date in _jd is
    // not added to it. The equation of time comes back in hours: -0.055053 is about -3.3 minutes.
    const auto [declination, equation] = geometry.calculator._sun_position(2451545.0);
    EXPECT_NEAR(declination, -23.03350, 5e-6);
    EXPECT_NEAR(equation, -0.055053, 1e-6);
}

TEST(SolarGeometry, BaghdadMidsummer) {
    Geometry geometry(33.3152, 44.3661, QDate(2024, 6, 21));
    const PrayerCalculator& c = geometry.calculator;
    // The last fraction given to each method is a first guess of the time as part of the day: 0.5
    // is 12:00, 0.25 is 06:00 and 13.0 / 24 is 13:00. The answers are hours of local mean time,
    // before any zone offset.
    EXPECT_NEAR(c._mid_day(0.5), 12.031674, 1e-6);
    // The flag chooses the side of noon: false gives the moment before it, true the one after.
    // Sunrise and sunset lie almost evenly around noon, but not exactly, because the sun's
    // position is taken at a different hour for each.
    EXPECT_NEAR(c._sun_angle_time(0.833, 0.25, false), 4.851438, 1e-6);
    EXPECT_NEAR(c._sun_angle_time(0.833, 0.75, true), 19.211813, 1e-6);
    EXPECT_NEAR(c._sun_angle_time(18.0, 5.0 / 24, false), 3.132798, 1e-6);
    EXPECT_NEAR(c._asr_time(1.0, 13.0 / 24), 15.757975, 1e-6);
    // A larger factor asks for a longer shadow and so a lower sun, which comes later: 17.03 hours
    // against 15.76.
    EXPECT_NEAR(c._asr_time(2.0, 13.0 / 24), 17.026758, 1e-6);
}

TEST(SolarGeometry, NoonIsSmoothAcrossTheEquationJumpAtTheEquinox) {
    // Noon is 12 less the equation, brought back into the day. On the 19th that is 12 + 0.127559.
    // On the 20th the equation has wrapped by 24 hours, so 12 - 23.877361 = -11.877361, and adding
    // 24 gives 12.122639, close to the day before.
    const std::vector<std::tuple<QDate, double, double>> cases{
        {QDate(2024, 3, 19), -0.127559, 12.127559},
        {QDate(2024, 3, 20), 23.877361, 12.122639},
    };
    for (const auto& [day, equation, noon] : cases) {
        Geometry geometry(33.3152, 44.3661, day);
        const PrayerCalculator& c = geometry.calculator;
        EXPECT_NEAR(c._sun_position(c._jd + 0.5).second, equation, 1e-6);
        EXPECT_NEAR(c._mid_day(0.5), noon, 1e-6);
    }
}

TEST(SolarGeometry, UnreachedAnglesAreNotANumber) {
    {
        // At 70 degrees north the June sun does not set, so there is neither sunrise nor dawn.
        // Noon depends on no angle and stays a number.
        Geometry summer(70, 25, QDate(2024, 6, 21));
        EXPECT_TRUE(std::isnan(summer.calculator._sun_angle_time(0.833, 0.25, false)));
        EXPECT_TRUE(std::isnan(summer.calculator._sun_angle_time(18.0, 5.0 / 24, false)));
        EXPECT_NEAR(summer.calculator._mid_day(0.5), 12.031869, 1e-6);
    }
    {
        // In December the sun stands about 3.4 degrees below the horizon even at noon (90 - 70 -
        // 23.4), so it neither rises nor casts a shadow for Asr.
        Geometry winter(70, 25, QDate(2024, 12, 21));
        EXPECT_TRUE(std::isnan(winter.calculator._sun_angle_time(0.833, 0.25, false)));
        EXPECT_TRUE(std::isnan(winter.calculator._asr_time(1.0, 13.0 / 24)));
    }
    {
        // At 55 degrees the midsummer sun sinks only to about 11.6 degrees below the horizon (90 -
        // 55 - 23.4), so 18 degrees is reached on neither side of the night.
        Geometry white_night(55, 0, QDate(2024, 6, 21));
        EXPECT_TRUE(std::isnan(white_night.calculator._sun_angle_time(18.0, 5.0 / 24, false)));
        EXPECT_TRUE(std::isnan(white_night.calculator._sun_angle_time(18.0, 21.0 / 24, true)));
    }
    {
        Geometry polar_night(-80, 0, QDate(2024, 6, 21));
        EXPECT_TRUE(std::isnan(polar_night.calculator._asr_time(1.0, 13.0 / 24)));
    }
    for (double pole : {90.0, -90.0}) {
        Geometry geometry(pole, 0, QDate(2024, 6, 21));
        // An angle counts downwards from the horizon, so -10 means 10 degrees above it. At a pole
        // the sun keeps nearly one height all day and crosses no such line, on either side of
        // noon.
        EXPECT_TRUE(std::isnan(geometry.calculator._sun_angle_time(-10.0, 0.5, true)));
        EXPECT_TRUE(std::isnan(geometry.calculator._sun_angle_time(0.833, 0.25, false)));
        EXPECT_TRUE(std::isnan(geometry.calculator._asr_time(1.0, 13.0 / 24)));
        EXPECT_NEAR(geometry.calculator._mid_day(0.5), 12.032121, 1e-6);
    }
    // A not-a-number day fraction propagates to every event.
    Geometry geometry(33.3152, 44.3661, QDate(2024, 6, 21));
    // _arcsin turns not-a-number into 90, so the declination alone would look like a real value;
    // the missing input has to show in the times instead.
    EXPECT_EQ(geometry.calculator._sun_position(NaN).first, 90.0);
    EXPECT_TRUE(std::isnan(geometry.calculator._mid_day(NaN)));
    EXPECT_TRUE(std::isnan(geometry.calculator._sun_angle_time(0.833, NaN, true)));
}

// ---- Construction and methods ----------------------------------------------------------------

TEST(PrayerCalculatorConstruction, CoordinateLimits) {
    const CalculationConfig config;
    // The limits themselves are allowed, on both sides.
    for (const auto& [latitude, longitude] : std::vector<std::pair<double, double>>{{90, 180}, {-90, -180}, {0, 0}}) {
        const Location location = place(latitude, longitude);
        EXPECT_NO_THROW(PrayerCalculator(location, config));
    }
    // The first entry breaks both limits and must report the latitude, which fixes the order of
    // the checks. Comparisons with not-a-number are false, so a check has to ask whether the value
    // lies inside the range, not whether it lies outside.
    const std::vector<std::tuple<double, double, const char*>> bad{
        {90.5, 200, "Latitude must be between -90 and 90"},
        {-90.01, 0, "Latitude must be between -90 and 90"},
        {NaN, 0, "Latitude must be between -90 and 90"},
        {10, NaN, "Longitude must be between -180 and 180"},
        {10, -180.5, "Longitude must be between -180 and 180"},
    };
    for (const auto& [latitude, longitude, message] : bad) {
        const Location location = place(latitude, longitude);
        EXPECT_EQ(failure_of([&] { PrayerCalculator(location, config); }), QString::fromLatin1(message));
        // failure_of gives only the text, so the type of the exception is checked separately.
        EXPECT_THROW(PrayerCalculator(location, config), ValueError);
    }
    // The zone is not examined until a day is calculated.
    const Location nowhere = place(10, 10, "Nowhere/Atlantis");
    EXPECT_NO_THROW(PrayerCalculator(nowhere, config));
}

TEST(PrayerCalculatorConstruction, MethodTableAndCustomAngles) {
    ASSERT_EQ(METHODS.size(), enum_members<CalculationMethod>().size());
    // The table must follow the order of the enum, entry by entry. A method added to the enum
    // without a row in the table already fails the size check above.
    for (std::size_t i = 0; i < METHODS.size(); ++i) EXPECT_EQ(METHODS[i].first, enum_members<CalculationMethod>()[i]);

    const Location location = place(21.4, 39.8);
    CalculationConfig config;
    PrayerCalculator calculator(location, config);
    config.method = CalculationMethod::UMM_AL_QURA;  // read afresh through the reference
    MethodParameters parameters = calculator._parameters();
    EXPECT_EQ(parameters.fajr_angle, 18.5);
    // Isha is given here as minutes after Maghrib in place of an angle, so the angle is empty; the
    // custom method below has it the other way round.
    EXPECT_FALSE(parameters.isha_angle);
    EXPECT_EQ(parameters.isha_interval, 90);

    config.method = CalculationMethod::CUSTOM;
    config.custom_fajr_angle = 16.5;
    config.custom_isha_angle = 15.0;
    parameters = calculator._parameters();
    EXPECT_EQ(parameters.fajr_angle, 16.5);
    EXPECT_EQ(parameters.isha_angle, 15.0);
    EXPECT_FALSE(parameters.isha_interval);
    EXPECT_FALSE(parameters.maghrib_angle);
}

TEST(PrayerCalculatorConstruction, ConfigurationChangesReachTheNextCalculation) {
    const Location location = place(33.6367, 42.8277, "Asia/Baghdad");
    CalculationConfig config;
    PrayerCalculator calculator(location, config);
    const QDate day(2024, 4, 14);
    EXPECT_EQ(readings(calculator.calculate(day))["fajr"], "04:12+03:00");
    config.method = CalculationMethod::EGYPT;  // 19.5 degrees: earlier
    // A deeper angle is reached earlier in the morning, so Fajr must fall before the 04:12 read
    // above, without building a new calculator.
    EXPECT_LT(calculator.calculate(day).times.at("fajr"), DateTime::from_wall(day, QTime(4, 12), QTimeZone("Asia/Baghdad")));
}

// ---- Zone offset and high-latitude rules ---------------------------------------------------

TEST(ZoneOffset, DaylightSavingModes) {
    struct Case {
        const char* zone;
        QDate day;
        double automatic, force_off, force_on;
    };
    // FORCE_OFF gives the standard offset and FORCE_ON adds a full hour to it, whatever the zone
    // itself does: Lord Howe has 10.5 and a summer time of 11.0, but forced on it gets 11.5.
    const std::vector<Case> cases{
        {"Asia/Baghdad", QDate(2024, 7, 1), 3.0, 3.0, 4.0},
        {"Europe/London", QDate(2024, 7, 1), 1.0, 0.0, 1.0},
        {"Europe/London", QDate(2024, 1, 15), 0.0, 0.0, 1.0},
        {"Australia/Lord_Howe", QDate(2024, 1, 15), 11.0, 10.5, 11.5},
        {"Asia/Kathmandu", QDate(2024, 7, 1), 5.75, 5.75, 6.75},
        {"America/St_Johns", QDate(2024, 1, 15), -3.5, -3.5, -2.5},
        // The clocks go forward at 01:00; noon already has the summer offset.
        {"Europe/London", QDate(2024, 3, 31), 1.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const Location location = place(0, 0, c.zone);
        CalculationConfig config;
        const PrayerCalculator calculator(location, config);
        const std::vector<std::pair<DaylightSavingMode, double>> modes{
            {DaylightSavingMode::AUTOMATIC, c.automatic},
            {DaylightSavingMode::FORCE_OFF, c.force_off},
            {DaylightSavingMode::FORCE_ON, c.force_on},
        };
        for (const auto& [mode, hours] : modes) {
            config.daylight_saving_mode = mode;
            // Exact comparison works because these offsets are whole quarters of an hour, which a
            // double holds exactly.
            EXPECT_EQ(calculator._utc_offset_hours(c.day), hours) << c.zone << ' ' << qPrintable(enum_text(mode));
        }
    }
}

TEST(ZoneOffset, UnknownZoneFailsTheLookup) {
    const Location location = place(10, 10, "Nowhere/Atlantis");
    const CalculationConfig config;
    PrayerCalculator calculator(location, config);
    // The constructor accepted this name; the failure comes from looking the zone up, so it
    // appears both here and through calculate().
    EXPECT_THROW(calculator._utc_offset_hours(QDate(2024, 1, 1)), LookupError);
    EXPECT_EQ(failure_of([&] { calculator.calculate(QDate(2024, 1, 1)); }), "No time zone found with key Nowhere/Atlantis");
    const Location empty = place(10, 10, "");
    PrayerCalculator unnamed(empty, config);
    EXPECT_THROW(unnamed.calculate(QDate(2024, 1, 1)), LookupError);
}

TEST(HighLatitudeRules, LimitsByRule) {
    // values: fajr, sunrise, dhuhr, asr, maghrib, isha in zone hours.
    struct Case {
        HighLatitudeRule rule;
        CalculationMethod method;
        PrayerHours before;
        // The values expected after the rule has run; not-a-number means that the time stays
        // missing.
        double fajr, isha;
    };
    // A rule allows a part of the night, counted from Maghrib to sunrise, on either side. In the
    // first row that is 4 hours: Fajr at 23.5 lies 4.5 hours before sunrise at 4.0 and moves to
    // 0.0, and Isha at 1.0 lies 5 hours after Maghrib at 20.0 and moves to 24.0.
    const std::vector<Case> cases{
        // An 8-hour night (20:00 -> 04:00): half of it on either side.
        {HighLatitudeRule::MIDDLE, CalculationMethod::MWL, {23.5, 4.0, 12, 15, 20.0, 1.0}, 0.0, 24.0},
        {HighLatitudeRule::MIDDLE, CalculationMethod::MWL, {1.0, 4.0, 12, 15, 20.0, 22.0}, 1.0, 22.0},
        // A 7-hour night gives an hour; a 10-hour night 10/7 hours, so 90 minutes is too long.
        {HighLatitudeRule::ONE_SEVENTH, CalculationMethod::MWL, {2.0, 4.0, 12, 15, 21.0, 23.0}, 3.0, 22.0},
        {HighLatitudeRule::ONE_SEVENTH, CalculationMethod::MWL, {4.5, 6.0, 12, 15, 20.0, 21.0}, 6.0 - 10.0 / 7,
         21.0},
        // 18 degrees over a 6-hour night: 1.8 hours; Isha at 17 degrees: 1.7 hours.
        {HighLatitudeRule::ANGLE_BASED, CalculationMethod::MWL, {0.5, 3.0, 12, 15, 21.0, 23.0}, 3.0 - 1.8, 21.0 + 1.7},
        // Exactly at the limit stays (24.0 is not rewritten as 0.0); a moment earlier moves.
        {HighLatitudeRule::MIDDLE, CalculationMethod::MWL, {24.0, 4.0, 12, 15, 20.0, 22.0}, 24.0, 22.0},
        {HighLatitudeRule::MIDDLE, CalculationMethod::MWL, {23.99999, 4.0, 12, 15, 20.0, 22.0}, 0.0, 22.0},
        // Isha 90 minutes after sunset held to 0.3 of a 4-hour night.
        {HighLatitudeRule::ANGLE_BASED, CalculationMethod::UMM_AL_QURA, {1.0, 2.0, 12, 15, 22.0, 23.5}, 1.0, 23.2},
        {HighLatitudeRule::MIDDLE, CalculationMethod::UMM_AL_QURA, {1.0, 2.0, 12, 15, 22.0, 23.5}, 1.0, 23.5},
        // Missing times take the limit; a limit reaching past midnight is left unnormalised.
        {HighLatitudeRule::ONE_SEVENTH, CalculationMethod::MWL, {NaN, 4.0, 12, 15, 21.0, NaN}, 3.0, 22.0},
        {HighLatitudeRule::MIDDLE, CalculationMethod::MWL, {21.0, 2.5, 12, 15, 20.5, 22.0}, -0.5, 22.0},
        {HighLatitudeRule::NONE, CalculationMethod::MWL, {NaN, 4.0, 12, 15, 21.0, NaN}, NaN, NaN},
        {HighLatitudeRule::NONE, CalculationMethod::MWL, {20.0, 4.0, 12, 15, 21.0, 3.0}, 20.0, 3.0},
    };
    const Location location = place(60, 0);
    CalculationConfig config;
    const PrayerCalculator calculator(location, config);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        config.high_latitude_rule = cases[i].rule;
        config.method = cases[i].method;
        PrayerHours values = cases[i].before;
        calculator._adjust_high_latitudes(values);
        // Two missing times count as the same, which a plain comparison would deny; the small
        // tolerance is for limits such as 10.0 / 7 that a double cannot hold exactly.
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-9; };
        EXPECT_TRUE(same(values[FAJR], cases[i].fajr)) << i << ": fajr " << values[FAJR];
        EXPECT_TRUE(same(values[ISHA], cases[i].isha)) << i << ": isha " << values[ISHA];
        // A rule may move only Fajr and Isha; the four other hours must come back bit for bit.
        for (int key : {SUNRISE, DHUHR, ASR, MAGHRIB}) EXPECT_EQ(values[key], cases[i].before[key]) << i;
    }
}

TEST(HighLatitudeRules, CustomIshaAngleOfZeroCountsAsEighteen) {
    const Location location = place(60, 0);
    CalculationConfig config;
    config.method = CalculationMethod::CUSTOM;
    config.custom_isha_angle = 0.0;
    const PrayerCalculator calculator(location, config);
    PrayerHours values{1.0, 3.0, 12, 15, 21.0, 23.5};  // a 6-hour night
    calculator._adjust_high_latitudes(values);
    // With 18 degrees the limit is 18 / 60 = 0.3 of the 6-hour night, or 1.8 hours, so Isha moves
    // from 23.5 to 22.8. Taking the zero literally would leave no time at all and put Isha at
    // sunset.
    EXPECT_NEAR(values[ISHA], 21.0 + 1.8, 1e-9);
    EXPECT_NEAR(calculator._night_portion(18.0), 0.3, 1e-12);
}

// ---- Days --------------------------------------------------------------------------------

TEST(DailyTimes, WorkedExamples) {
    struct Case {
        const char* name;
        double latitude, longitude;
        const char* zone;
        CalculationMethod method;
        Madhab madhab;
        HighLatitudeRule rule;
        QDate day;
        std::map<QString, QString> times;
    };
    const auto M = CalculationMethod::MWL;
    const auto S = Madhab::STANDARD;
    // Neighbouring rows differ in one setting. Hanafi moves Asr alone, from 15:47 to 16:47. In
    // Stockholm the night lasts 5:23, and 18 / 60 of it is about 1:37, so the angle-based rule
    // moves Fajr from 01:03 to 01:54, that long before sunrise at 03:31.
    const std::vector<Case> cases{
        {"Baghdad", 33.6367, 42.8277, "Asia/Baghdad", M, S, HighLatitudeRule::ANGLE_BASED, QDate(2024, 4, 14),
         expected({"04:12", "05:39", "12:09", "15:47", "18:39", "20:01"}, "+03:00")},
        {"Baghdad Hanafi", 33.6367, 42.8277, "Asia/Baghdad", M, Madhab::HANAFI, HighLatitudeRule::ANGLE_BASED,
         QDate(2024, 4, 14), expected({"04:12", "05:39", "12:09", "16:47", "18:39", "20:01"}, "+03:00")},
        {"Stockholm none", 59.3293, 18.0686, "Europe/Stockholm", M, S, HighLatitudeRule::NONE, QDate(2024, 6, 21),
         expected({"01:03", "03:31", "12:50", "17:30", "22:08", "23:54"}, "+02:00")},
        {"Stockholm angle", 59.3293, 18.0686, "Europe/Stockholm", M, S, HighLatitudeRule::ANGLE_BASED,
         QDate(2024, 6, 21), expected({"01:54", "03:31", "12:50", "17:30", "22:08", "23:40"}, "+02:00")},
        // Isha 0.0105 hours after local midnight stays on the day, before Fajr.
        {"London", 51.5074, -0.1278, "Europe/London", M, S, HighLatitudeRule::NONE, QDate(2024, 5, 21),
         expected({"01:24", "05:00", "12:57", "17:13", "20:55", "00:01"}, "+01:00")},
    };
    for (const Case& c : cases) {
        const Location location = place(c.latitude, c.longitude, c.zone);
        CalculationConfig config;
        config.method = c.method;
        config.madhab = c.madhab;
        config.high_latitude_rule = c.rule;
        PrayerCalculator calculator(location, config);
        const ZizareVurud day = calculator.calculate(c.day);
        EXPECT_EQ(day.day, c.day) << c.name;
        EXPECT_EQ(day.location, location) << c.name;
        EXPECT_EQ(readings(day), c.times) << c.name;
        EXPECT_EQ(location.latitude, c.latitude) << c.name;  // the fallback latitude never shows
        // Neither part can be negative, so a sum of zero means that both are zero: times are whole
        // minutes.
        for (const auto& [key, time] : day.times) EXPECT_EQ(time.second() + time.microsecond(), 0) << c.name;
    }
}

TEST(DailyTimes, BaghdadWorkingDate) {
    const Location location = place(33.6367, 42.8277, "Asia/Baghdad");
    const CalculationConfig config;
    PrayerCalculator calculator(location, config);
    EXPECT_EQ(calculator._jd, 0.0);
    calculator.calculate(QDate(2024, 4, 14));
    // The working date is shifted by the longitude, not by the zone's offset; the offset is
    // applied to the hours later.
    EXPECT_EQ(calculator._jd, _julian_date(QDate(2024, 4, 14)) - 42.8277 / 360.0);
}

TEST(DailyTimes, AdjustmentsMoveTimesAcrossMidnight) {
    const Location location = place(51.5074, -0.1278, "Europe/London");
    CalculationConfig config;
    config.high_latitude_rule = HighLatitudeRule::NONE;
    config.adjustments = {{"isha", -5}, {"fajr", 2}};  // sunrise and the rest have no entry
    PrayerCalculator calculator(location, config);
    const auto times = readings(calculator.calculate(QDate(2024, 5, 21)));
    // Isha reads 00:01 without an adjustment. The minutes are added after the time has been placed
    // on its day, so five fewer give 23:56 of the day before and are not wrapped round to the end
    // of the same day.
    EXPECT_EQ(times.at("isha"), "2024-05-20 23:56+01:00");
    EXPECT_EQ(times.at("fajr"), "01:26+01:00");
    EXPECT_EQ(times.at("sunrise"), "05:00+01:00");

    // An adjustment that leaves the calendar fails the day instead of overflowing the reading.
    for (const std::int64_t minutes : {std::int64_t(9) * 1000 * 366 * 24 * 60, std::numeric_limits<std::int64_t>::min()}) {
        // The first amount is about 9000 years, enough to pass year 9999 from 2024. The second is
        // the lowest 64-bit number, which would overflow if simply converted to microseconds.
        config.adjustments = {{"dhuhr", minutes}};
        EXPECT_EQ(failure_of([&] { calculator.calculate(QDate(2024, 5, 21)); }),
                  "The dhuhr time falls outside the calendar");
    }
    config.adjustments.clear();
    // An invalid date, and one date just outside each end of the years allowed.
    for (const QDate day : {QDate(), QDate(0, 1, 1), QDate(10000, 1, 1)}) {
        EXPECT_EQ(failure_of([&] { calculator.calculate(day); }), "The day must be a date of the years 1 to 9999");
    }
}

TEST(DailyTimes, IshaRoundedToMidnight) {
    // A zone-clock Isha of 23.9969 hours rounds to 1440 minutes, 00:00 of the next day; one of
    // 0.0036 hours (just after midnight) stays on the day itself.
    CalculationConfig config;
    config.high_latitude_rule = HighLatitudeRule::NONE;
    // One degree further west delays the sun by 4 minutes. At -1.20 Isha is at 1439.81 minutes,
    // which rounds to 1440. At -1.30 it comes 0.4 minutes later, past midnight, and wraps to 00:00
    // of the day itself. At -1.12 it comes 0.32 minutes earlier, 1439.49, and rounds down to
    // 23:59.
    const std::vector<std::pair<double, const char*>> cases{
        {-1.20, "2024-05-21 00:00+01:00"},
        {-1.30, "00:00+01:00"},
        {-1.12, "23:59+01:00"},
    };
    for (const auto& [longitude, isha] : cases) {
        const Location location = place(51.5074, longitude, "Europe/London");
        PrayerCalculator calculator(location, config);
        EXPECT_EQ(readings(calculator.calculate(QDate(2024, 5, 20))).at("isha"), isha) << longitude;
    }
}

TEST(DailyTimes, ReadingInsideTheSkippedHourKeepsTheOffsetBefore) {
    // London's clocks go from 01:00 to 02:00 on 2024-03-31; Fajr moved back into that hour keeps
    // its reading with the winter offset, while the other times carry summer time.
    const Location location = place(51.5074, -0.1278, "Europe/London");
    CalculationConfig config;
    PrayerCalculator calculator(location, config);
    const auto plain = calculator.calculate(QDate(2024, 3, 31)).times.at("fajr");
    // Taking away the plain reading in minutes leads back to 00:00, and 90 more give 01:30,
    // whatever Fajr was before.
    config.adjustments = {{"fajr", -(plain.hour() * 60 + plain.minute()) + 90}};  // 01:30
    const auto times = readings(calculator.calculate(QDate(2024, 3, 31)));
    EXPECT_EQ(times.at("fajr"), "01:30+00:00");
    EXPECT_EQ(times.at("dhuhr").right(6), "+01:00");
}

TEST(DailyTimes, TimesArePlacedOnMidnightsWallReadingAroundClockChanges) {
    // Days around the clock changes of zones with whole-hour, half-hour and 45-minute steps, a
    // zone that skipped a whole day, and a change of local mean time; with adjustments that push
    // times onto the neighbouring days. Every time must be midnight's wall reading plus its
    // minutes, with the offset of its own reading.
    struct Case {
        const char* zone;
        double latitude, longitude;
        QDate around;
    };
    const std::vector<Case> cases{
        {"Europe/London", 51.5, -0.13, QDate(2024, 3, 31)},    {"Europe/London", 51.5, -0.13, QDate(2024, 10, 27)},
        {"Australia/Lord_Howe", -31.5, 159.1, QDate(2024, 4, 7)}, {"Pacific/Chatham", -43.9, -176.5, QDate(2024, 9, 29)},
        {"America/Santiago", -33.4, -70.6, QDate(2024, 9, 8)},  {"Pacific/Kiritimati", 1.9, -157.4, QDate(1994, 12, 31)},
        {"Asia/Kolkata", 22.6, 88.4, QDate(1941, 10, 1)},
    };
    CalculationConfig config;
    // The first round has no adjustments. In the second, sunrise goes back by 1500 minutes, which
    // is 25 hours, so it lands on an earlier day wherever it stood.
    for (const auto& adjustments : std::vector<IntMap>{{}, {{"fajr", -200}, {"isha", 240}, {"sunrise", -1500}}}) {
        config.adjustments = adjustments;
        for (const Case& c : cases) {
            const Location location = place(c.latitude, c.longitude, c.zone);
            const QTimeZone zone(c.zone);
            PrayerCalculator calculator(location, config);
            for (QDate day = c.around.addDays(-3); day <= c.around.addDays(3); day = day.addDays(1)) {
                // This call has to come before the steps below: it sets the working date that
                // _compute_once reads.
                const ZizareVurud times = calculator.calculate(day);
                // The zone-clock hours the day's steps give, placed by wall-clock arithmetic.
                PrayerHours hours = calculator._compute_once(calculator._compute_once({5, 6, 12, 13, 18, 18}));
                // Local mean time runs longitude / 15 hours ahead of UTC; taking that off and
                // adding the zone's offset gives the zone's clock. The high-latitude rule comes
                // after this, on zone hours.
                for (double& value : hours) value += calculator._utc_offset_hours(day) - c.longitude / 15.0;
                calculator._adjust_high_latitudes(hours);
                const DateTime midnight = DateTime::from_wall(day, QTime(0, 0), zone);
                for (std::size_t i = 0; i < hours.size(); ++i) {
                    const QString& key = PRAYER_KEYS[qsizetype(i)];
                    // Halves round up, after _fix_hour has brought the hour into the day: -0.5
                    // becomes 23.5 and so 1410 minutes.
                    const auto minutes = std::int64_t(std::floor(_fix_hour(hours[i]) * 60.0 + 0.5));
                    const DateTime expected = midnight.add_minutes(minutes + int_map_value(adjustments, key));
                    EXPECT_EQ(times.times.at(key).iso().toStdString(), expected.iso().toStdString())
                        << c.zone << ' ' << qPrintable(day.toString(Qt::ISODate)) << ' ' << qPrintable(key);
                }
            }
        }
    }
}

TEST(DailyTimes, OneCalculatorAgreesWithFreshOnesInAnyDayOrderAndAfterItsZoneChanges) {
    // The calculator keeps its zone and the zone's quiet spans from day to day.
    Location location = place(52.52, 13.4);
    CalculationConfig config;
    PrayerCalculator reused(location, config);
    // The days are out of order on purpose and mix the clock changes of both zones: 29 March and
    // 25 October for Berlin, 8 March and 1 November for New York. What was kept from one day must
    // not spill into another.
    const std::vector<QDate> days{QDate(2026, 10, 26), QDate(2026, 3, 29), QDate(2026, 3, 28), QDate(2026, 10, 25),
                                  QDate(2027, 1, 1),   QDate(2026, 3, 8),  QDate(2026, 11, 1)};
    // Berlin comes a second time to show that going back to an earlier zone works as well as
    // leaving it.
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Europe/Berlin"}) {
        location.timezone = QString::fromLatin1(zone);
        for (const QDate& day : days) {
            const Location same = location;
            PrayerCalculator fresh(same, config);
            EXPECT_EQ(readings(reused.calculate(day)), readings(fresh.calculate(day)))
                << zone << ' ' << qPrintable(day.toString(Qt::ISODate));
        }
    }
}

// A year of every method and high-latitude rule, from the equator to beyond the polar circles, in
// zones with and without clock changes: the digest of every time's wall reading and offset, so
// that a change of build flags or code paths that moves any time by a minute shows here.
TEST(DailyTimes, YearGridOfEveryMethodAndRuleKeepsItsTimes) {
    struct Variant {
        CalculationMethod method;
        HighLatitudeRule rule;
        Madhab madhab;
        std::uint64_t digest;
    };
    const std::vector<Variant> variants{
        {CalculationMethod::MWL, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x7e187e0a5252e42cull},
        {CalculationMethod::ISNA, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0xd3cb787cdec503f2ull},
        {CalculationMethod::EGYPT, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x4b1fa0c6f8f74789ull},
        {CalculationMethod::UMM_AL_QURA, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x1d9566faffbff4faull},
        {CalculationMethod::KARACHI, HighLatitudeRule::ANGLE_BASED, Madhab::HANAFI, 0xfee84d89dcd0cd23ull},
        {CalculationMethod::TEHRAN, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x4473a4e0f5fcbf13ull},
        {CalculationMethod::JAFARI, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x29acefcd4c0b5a2dull},
        {CalculationMethod::KUWAIT, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x2e01236388004527ull},
        {CalculationMethod::QATAR, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x8e64ef5a5f95c4a1ull},
        {CalculationMethod::SINGAPORE, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x9691f483dc88ed73ull},
        {CalculationMethod::CUSTOM, HighLatitudeRule::ANGLE_BASED, Madhab::STANDARD, 0x85dd78007f95364eull},
        {CalculationMethod::MWL, HighLatitudeRule::NONE, Madhab::STANDARD, 0x3c462390ec8ddbcfull},
        {CalculationMethod::MWL, HighLatitudeRule::MIDDLE, Madhab::STANDARD, 0x4884dece43a94d9aull},
        {CalculationMethod::MWL, HighLatitudeRule::ONE_SEVENTH, Madhab::STANDARD, 0xdbb96b1dc52d2f2dull},
    };
    // The digest runs through the places in this order, so adding, removing or moving one changes
    // the digest of every variant.
    const std::vector<Location> places{
        place(-54.8, -68.3, "America/Argentina/Ushuaia"), place(-33.87, 151.21, "Australia/Sydney"),
        place(-6.2, 106.85, "Asia/Jakarta"),              place(21.4225, 39.8262, "Asia/Riyadh"),
        place(35.69, 51.39, "Asia/Tehran"),               place(40.71, -74.01, "America/New_York"),
        place(51.51, -0.13, "Europe/London"),             place(59.91, 10.75, "Europe/Oslo"),
        place(69.65, 18.96, "Europe/Oslo"),
    };
    for (const Variant& variant : variants) {
        CalculationConfig config;
        config.method = variant.method;
        config.high_latitude_rule = variant.rule;
        config.madhab = variant.madhab;
        // Set for every variant, but the angles concern the custom method alone.
        config.custom_fajr_angle = 17.5;
        config.custom_isha_angle = 16.0;
        std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
        const auto mix = [&digest](std::int64_t number) {
            for (int byte = 0; byte < 8; ++byte) {
                // The number is fed in byte by byte from the lowest, so the digest does not depend
                // on the byte order of the machine.
                digest ^= std::uint64_t(number >> (8 * byte)) & 0xff;
                digest *= 1099511628211ull;
            }
        };
        for (const Location& location : places) {
            PrayerCalculator calculator(location, config);
            for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
                QStringList missing;
                // calculate() would throw on days when a time does not exist, as can happen
                // without a high-latitude rule, so the variant that returns the rest is used. The
                // loop reads a member of the returned value, which keeps the whole value alive
                // until the loop ends.
                for (const auto& [key, time] : calculator.calculate_what_exists(day, missing).times) {
                    mix(time.wall_us());
                    mix(time.offset_seconds());
                }
                // A missing time adds nothing to the loop above, so the count is mixed in to mark
                // the day; it also separates one day from the next.
                mix(missing.size());
            }
        }
        EXPECT_EQ(digest, variant.digest) << "method " << int(variant.method) << ", rule " << int(variant.rule);
    }
}

// Qt's hashing of a long key leaves the upper halves of the vector registers in use where the
// processor has VAES; the calculator clears them before its solar formulas.
TEST(DailyTimes, CalculationRunsWithTheVectorUpperHalvesClear) {
    const Location location = place(51.51, -0.13, "Europe/London");
    const CalculationConfig config;
    PrayerCalculator calculator(location, config);
    calculator.calculate(QDate(2026, 6, 1));  // finds its zone, which hashes the zone's name
    QHash<QByteArray, int> long_keys;
    long_keys.insert(QByteArray(96, 'x'), 1);
    // Without this the last check could pass on a processor where there was nothing to clear.
    if (!vector_upper_halves_in_use()) GTEST_SKIP() << "this processor's hashing leaves the vector state clear";
    // The day is new but the zone is the one already found, so its name need not be hashed again.
    calculator.calculate(QDate(2026, 6, 2));
    EXPECT_FALSE(vector_upper_halves_in_use());
}

TEST(DailyTimes, FallbackLatitudeAndFailure) {
    CalculationConfig config;
    config.high_latitude_rule = HighLatitudeRule::NONE;
    {
        // Fajr at 19.5 degrees is reached neither at Moscow nor at 48.5 degrees: a clean failure.
        config.method = CalculationMethod::EGYPT;
        // At 48.5 degrees, the latitude tried in place of one too far north, the midsummer sun
        // sinks to about 18.06 degrees (90 - 48.5 - 23.44), still short of 19.5.
        const Location moscow = place(55.7558, 37.6173, "Europe/Moscow");
        PrayerCalculator calculator(moscow, config);
        EXPECT_THROW(calculator.calculate(QDate(2024, 6, 21)), ValueError);
        EXPECT_EQ(failure_of([&] { calculator.calculate(QDate(2024, 6, 21)); }),
                  "The fajr time cannot be calculated on 2024-06-21 at this latitude");
        EXPECT_EQ(moscow.latitude, 55.7558);
        // The working date stays at the day that failed; the next calculation sets its own, so
        // nothing has to be reset after the exception.
        EXPECT_EQ(calculator._jd, _julian_date(QDate(2024, 6, 21)) - 37.6173 / 360.0);
        // The same calculator goes on with other days.
        EXPECT_NO_THROW(calculator.calculate(QDate(2024, 12, 21)));
        // The times that exist, without the one that does not.
        QStringList not_calculable;
        const ZizareVurud some = calculator.calculate_what_exists(QDate(2024, 6, 21), not_calculable);
        // A time that does not exist is named in the list and left out of the map, so callers must
        // look a key up before they use it.
        EXPECT_EQ(not_calculable, QStringList{"fajr"});
        EXPECT_FALSE(some.times.count("fajr"));
        EXPECT_EQ(some.times.size(), 5u);
        config.high_latitude_rule = HighLatitudeRule::ANGLE_BASED;
        const ZizareVurud whole = calculator.calculate(QDate(2024, 6, 21));
        // These four do not depend on the high-latitude rule. Isha is not compared, because the
        // rule may move it.
        for (const char* key : {"sunrise", "dhuhr", "asr", "maghrib"}) EXPECT_EQ(some.times.at(key), whole.times.at(key)) << key;
        config.high_latitude_rule = HighLatitudeRule::NONE;
    }
    {
        // At the poles everything but Dhuhr comes from +-48.5 degrees.
        config.method = CalculationMethod::MWL;
        for (double pole : {90.0, -90.0}) {
            const Location at_pole = place(pole, 0, "UTC");
            // The fallback keeps the sign of the latitude, so the south pole is compared with
            // -48.5. Dhuhr depends on the longitude and not the latitude, and agrees as well.
            const Location fallback = place(std::copysign(48.5, pole), 0, "UTC");
            PrayerCalculator polar(at_pole, config);
            PrayerCalculator reference(fallback, config);
            const QDate day(2024, 3, 1);
            EXPECT_EQ(readings(polar.calculate(day)), readings(reference.calculate(day))) << pole;
        }
    }
}

TEST(DailyTimes, MethodVariants) {
    // Makkah in winter: Isha 90 minutes after Maghrib (and within an angle-based limit of a long
    // night); Tehran-style Maghrib after sunset.
    const Location makkah = place(21.4225, 39.8262, "Asia/Riyadh");
    CalculationConfig config;
    PrayerCalculator calculator(makkah, config);
    const QDate day(2026, 12, 15);
    // Under the default method Maghrib is sunset itself, so this time serves as the base for the
    // gaps below.
    const DateTime sunset = calculator.calculate(day).times.at("maghrib");
    for (CalculationMethod method : {CalculationMethod::UMM_AL_QURA, CalculationMethod::QATAR}) {
        config.method = method;
        const auto times = calculator.calculate(day).times;
        EXPECT_EQ(times.at("maghrib"), sunset);
        const auto gap = times.at("isha").us_since(sunset) / US_PER_MINUTE;
        // Both times are whole minutes, so the gap may differ by one from the 90 minutes of the
        // method.
        EXPECT_TRUE(gap == 90 || gap == 89 || gap == 91) << gap;
    }
    config.method = CalculationMethod::TEHRAN;
    const auto tehran = calculator.calculate(day).times.at("maghrib").us_since(sunset) / US_PER_MINUTE;
    config.method = CalculationMethod::JAFARI;
    const auto jafari = calculator.calculate(day).times.at("maghrib").us_since(sunset) / US_PER_MINUTE;
    // Both methods wait for the sun to sink to an angle after sunset, and Tehran's comes later
    // than Jafari's.
    EXPECT_GT(tehran, jafari);
    EXPECT_GT(jafari, 10);
    EXPECT_LT(tehran, 25);

    // A custom Isha angle of 0 computes Isha at 18 degrees, like the 18/18 method.
    config.high_latitude_rule = HighLatitudeRule::NONE;
    config.method = CalculationMethod::KARACHI;
    const DateTime karachi = calculator.calculate(day).times.at("isha");
    config.method = CalculationMethod::CUSTOM;
    config.custom_fajr_angle = 18.0;
    config.custom_isha_angle = 0.0;
    // The rule was switched off above so that no limit can move either Isha and hide a difference
    // between the angles.
    EXPECT_EQ(calculator.calculate(day).times.at("isha"), karachi);
}

TEST(DailyTimes, ElevationWidensTheDay) {
    const QDate day(2024, 4, 14);
    CalculationConfig config;
    const Location sea = place(33.6367, 42.8277, "Asia/Baghdad", 0.0);
    const Location below = place(33.6367, 42.8277, "Asia/Baghdad", -50.0);
    const Location high = place(33.6367, 42.8277, "Asia/Baghdad", 400.0);
    PrayerCalculator at_sea(sea, config), at_below(below, config), at_high(high, config);
    // A place below sea level is treated as one at sea level, not given a shorter day.
    EXPECT_EQ(readings(at_below.calculate(day)), readings(at_sea.calculate(day)));
    const auto low_times = at_sea.calculate(day).times;
    const auto high_times = at_high.calculate(day).times;
    // From a height the horizon lies lower, so the sun is seen earlier and for longer. Noon does
    // not depend on the horizon and stays put.
    EXPECT_LT(high_times.at("sunrise"), low_times.at("sunrise"));
    EXPECT_GT(high_times.at("maghrib"), low_times.at("maghrib"));
    EXPECT_EQ(high_times.at("dhuhr"), low_times.at("dhuhr"));
}

// ---- The command-line tool ---------------------------------------------------------------

TEST(PrayerTimesTool, PrintsOneLinePerKeyOrTheCalculatorsError) {
    // The program is looked for beside the test binary, and the test is skipped when it has not
    // been built there.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/prayer_times");
    if (!QFileInfo(tool).isExecutable()) GTEST_SKIP() << "prayer_times is not built";
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(tool, arguments);
        // This is also false when the program could not be started, so a failed start is not
        // mistaken for empty output.
        EXPECT_TRUE(process.waitForFinished(30000));
        return std::tuple{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError()).trimmed()};
    };
    const QStringList makkah{"--lat", "21.4225", "--lon", "39.8262", "--tz", "Asia/Riyadh", "--date", "2026-12-15",
                             "--method", "umm_al_qura"};
    const Location location = place(21.4225, 39.8262, "Asia/Riyadh");
    CalculationConfig config;
    config.method = CalculationMethod::UMM_AL_QURA;
    PrayerCalculator calculator(location, config);
    // Calculates afresh at each call, so the changes made to config further down are in the lines
    // expected then.
    const auto expected_lines = [&] {
        QString text;
        const ZizareVurud day = calculator.calculate(QDate(2026, 12, 15));
        for (const QString& key : PRAYER_KEYS) text += key + u' ' + hh_mm(day.times.at(key)) + u'\n';
        return text;
    };

    auto [code, out, err] = run(makkah);
    EXPECT_EQ(code, 0) << err.toStdString();
    // The whole output is compared, which also fixes the order of the keys and the line ends.
    EXPECT_EQ(out, expected_lines());

    config.madhab = Madhab::HANAFI;
    config.high_latitude_rule = HighLatitudeRule::MIDDLE;
    std::tie(code, out, err) =
        run(makkah + QStringList{"--madhab", "hanafi", "--high-lat", "middle", "--elevation", "0"});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out, expected_lines());

    QStringList north = makkah;
    // The list alternates names and values, so index 1 is the value of --lat, and index 5 further
    // down that of --tz.
    north[1] = QStringLiteral("90.5");
    std::tie(code, out, err) = run(north);
    EXPECT_NE(code, 0);
    // On an error standard output stays empty, so a script reading it cannot take half a day for a
    // whole one.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(err, QStringLiteral("Latitude must be between -90 and 90"));

    QStringList nowhere = makkah;
    nowhere[5] = QStringLiteral("Nowhere/Atlantis");
    std::tie(code, out, err) = run(nowhere);
    EXPECT_NE(code, 0);
    EXPECT_EQ(err, QStringLiteral("No time zone found with key Nowhere/Atlantis"));
}
