/*
 * Pins the built-in city catalogue: its order, its exact coordinates, and the link from its
 * country names to the world index codes. Rows are addressed by position, so inserting a city in
 * the middle breaks these checks. The last test makes sure that a list built from the catalogue
 * can be edited without changing the catalogue itself.
 */
#include "raravu_rarive/cities/cities.h"
#include "raravu_rarive/cities/world_cities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace raravu_rarive;

TEST(BuiltinCities, CatalogueOrderAndDefaults) {
    ASSERT_EQ(BUILTIN_CITIES.size(), 20u);
    const Location& heet = BUILTIN_CITIES[0];
    EXPECT_EQ(heet.name_ar, QString::fromUtf8("هيت"));
    EXPECT_EQ(heet.name_en, "Heet");
    EXPECT_EQ(heet.country_ar, QString::fromUtf8("العراق"));
    EXPECT_EQ(heet.country_en, "Iraq");
    EXPECT_EQ(heet.latitude, 33.6367);
    EXPECT_EQ(heet.longitude, 42.8277);
    EXPECT_EQ(heet.timezone, "Asia/Baghdad");
    EXPECT_EQ(BUILTIN_CITIES.back().name_en, "Sydney");
    for (const Location& row : BUILTIN_CITIES) {
        EXPECT_EQ(row.elevation, 0.0) << row.name_en.toStdString();
        EXPECT_FALSE(row.custom) << row.name_en.toStdString();
    }
}

// The doubles are compared for equality, not within a tolerance, so a coordinate rounded or held
// as a float on its way would fail.
TEST(BuiltinCities, ShortCoordinatesAreKeptExactly) {
    struct Case {
        int row;
        const char* name;
        double latitude;
        double longitude;
    };
    const Case cases[]{{3, "Mosul", 36.34, 43.13},     {5, "Najaf", 32.0, 44.33},
                       {6, "Karbala", 32.616, 44.0249}, {16, "New York", 40.7128, -74.006},
                       {18, "Kuala Lumpur", 3.139, 101.6869}, {19, "Sydney", -33.8688, 151.2093}};
    for (const Case& c : cases) {
        const Location& row = BUILTIN_CITIES[c.row];
        EXPECT_EQ(row.name_en, c.name);
        EXPECT_EQ(row.latitude, c.latitude) << c.name;
        EXPECT_EQ(row.longitude, c.longitude) << c.name;
    }
    EXPECT_EQ(BUILTIN_CITIES[12].country_en, QString::fromUtf8("Türkiye"));
}

TEST(BuiltinCities, EveryCountryHasAWorldIndexCode) {
    std::set<QString> countries;
    for (const Location& row : BUILTIN_CITIES) {
        countries.insert(row.country_en);
        // The search goes by the English name, which must be spelled exactly alike in both tables;
        // Türkiye, for example, needs its umlaut in each.
        const bool known = std::any_of(COUNTRY_CODES_BY_NAME.begin(), COUNTRY_CODES_BY_NAME.end(),
                                       [&](const auto& pair) { return QString::fromUtf8(pair.first) == row.country_en; });
        EXPECT_TRUE(known) << row.country_en.toStdString();
    }
    EXPECT_EQ(countries.size(), 11u);
}

TEST(BuiltinCities, AllCitiesAppendsCustomCitiesWithoutTouchingTheCatalogue) {
    EXPECT_EQ(all_cities().size(), 20u);
    EXPECT_EQ(all_cities({}).front().name_en, "Heet");
    EXPECT_EQ(all_cities({}).back().name_en, "Sydney");

    Location first;
    first.name_en = "First";
    first.custom = true;
    Location second = BUILTIN_CITIES[0];  // a duplicate of a built-in row is listed again
    std::vector<Location> list = all_cities({first, second});
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[20].name_en, "First");
    EXPECT_EQ(list[21], BUILTIN_CITIES[0]);

    // Erasing the first row moves Baghdad to index 0, where it is renamed. If the list shared its
    // rows with the catalogue, index 1 there would read Changed.
    list.erase(list.begin());
    list.push_back(first);
    list[0].name_en = "Changed";
    EXPECT_EQ(BUILTIN_CITIES.size(), 20u);
    EXPECT_EQ(BUILTIN_CITIES[0].name_en, "Heet");
    EXPECT_EQ(BUILTIN_CITIES[1].name_en, "Baghdad");
}
