/*
 * Holds the built-in cities with their Arabic and English names, coordinates and time zones, and
 * joins them with custom ones. rows() hands every caller the same table by reference, while
 * all_cities returns a separate list that the caller may change.
 */
#include "raravu_rarive/cities/cities.h"

namespace raravu_rarive {

namespace {

// Arguments go by position, Arabic before English and latitude before longitude; a swapped pair
// would still compile. Degrees are signed, with south and west negative, as in New York's 40.7128,
// -74.006.
Location city(const char* name_ar, const char* name_en, const char* country_ar, const char* country_en,
              double latitude, double longitude, const char* timezone) {
    Location row;
    row.name_ar = QString::fromUtf8(name_ar);
    row.name_en = QString::fromUtf8(name_en);
    row.country_ar = QString::fromUtf8(country_ar);
    row.country_en = QString::fromUtf8(country_en);
    row.latitude = latitude;
    row.longitude = longitude;
    row.timezone = QString::fromUtf8(timezone);
    return row;
}

}  // namespace

const std::vector<Location>& BuiltinCities::rows() const {
    // A local static is built by the first caller, even when several threads arrive together. The
    // English country name of a row must match COUNTRY_CODES_BY_NAME exactly, or
    // merge_builtin_cities skips that row.
    static const std::vector<Location> table{
        city("هيت", "Heet", "العراق", "Iraq", 33.6367, 42.8277, "Asia/Baghdad"),
        city("بغداد", "Baghdad", "العراق", "Iraq", 33.3152, 44.3661, "Asia/Baghdad"),
        city("البصرة", "Basra", "العراق", "Iraq", 30.5085, 47.7804, "Asia/Baghdad"),
        city("الموصل", "Mosul", "العراق", "Iraq", 36.34, 43.13, "Asia/Baghdad"),
        city("أربيل", "Erbil", "العراق", "Iraq", 36.1911, 44.0092, "Asia/Baghdad"),
        city("النجف", "Najaf", "العراق", "Iraq", 32.0, 44.33, "Asia/Baghdad"),
        city("كربلاء", "Karbala", "العراق", "Iraq", 32.616, 44.0249, "Asia/Baghdad"),
        city("مكة المكرمة", "Makkah", "السعودية", "Saudi Arabia", 21.4225, 39.8262, "Asia/Riyadh"),
        city("المدينة المنورة", "Madinah", "السعودية", "Saudi Arabia", 24.4672, 39.6024, "Asia/Riyadh"),
        city("الرياض", "Riyadh", "السعودية", "Saudi Arabia", 24.7136, 46.6753, "Asia/Riyadh"),
        city("دبي", "Dubai", "الإمارات", "United Arab Emirates", 25.2048, 55.2708, "Asia/Dubai"),
        city("القاهرة", "Cairo", "مصر", "Egypt", 30.0444, 31.2357, "Africa/Cairo"),
        city("إسطنبول", "Istanbul", "تركيا", "Türkiye", 41.0082, 28.9784, "Europe/Istanbul"),
        city("لندن", "London", "المملكة المتحدة", "United Kingdom", 51.5074, -0.1278, "Europe/London"),
        city("بريستول", "Bristol", "المملكة المتحدة", "United Kingdom", 51.4545, -2.5879, "Europe/London"),
        city("تورونتو", "Toronto", "كندا", "Canada", 43.6532, -79.3832, "America/Toronto"),
        city("نيويورك", "New York", "الولايات المتحدة", "United States", 40.7128, -74.006, "America/New_York"),
        city("كراتشي", "Karachi", "باكستان", "Pakistan", 24.8607, 67.0011, "Asia/Karachi"),
        city("كوالالمبور", "Kuala Lumpur", "ماليزيا", "Malaysia", 3.139, 101.6869, "Asia/Kuala_Lumpur"),
        city("سيدني", "Sydney", "أستراليا", "Australia", -33.8688, 151.2093, "Australia/Sydney"),
    };
    return table;
}

std::vector<Location> all_cities(const std::vector<Location>& custom) {
    // Copies the table, so the insertion below leaves the shared rows untouched.
    std::vector<Location> list = BUILTIN_CITIES.rows();
    // Appending keeps the built-in positions, so the first custom city gets index 20. Duplicates
    // are not removed.
    list.insert(list.end(), custom.begin(), custom.end());
    return list;
}

}  // namespace raravu_rarive
