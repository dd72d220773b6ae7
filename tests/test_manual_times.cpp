#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/manual_times.h"

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// The six times joined by blanks, in key order, or the failure message.
QString parsed(const char* text) {
    try {
        QStringList parts;
        QStringList keys;
        for (const auto& [key, time] : parse_prayer_times(QString::fromUtf8(text))) {
            keys << key;
            parts << time;
        }
        EXPECT_EQ(keys.join(u' '), "fajr sunrise dhuhr asr maghrib isha");
        return parts.join(u' ');
    } catch (const ValueError& error) {
        return error.message();
    }
}

const char* const BAGHDAD = "04:12 05:39 12:09 15:47 18:39 20:01";
const char* const REQUIRED = "Six prayer times are required";

}  // namespace

TEST(ManualTimes, LabelledAndOrderedTexts) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"Fajr 04:12\nSunrise 05:39\nDhuhr 12:09\nAsr 15:47\nMaghrib 18:39\nIsha 20:01", BAGHDAD},
        {"Isha 20:01\nMaghrib 18:39\nAsr 15:47\nDhuhr 12:09\nSunrise 05:39\nFajr 04:12", BAGHDAD},
        {"FAJR 4.12 SUNRISE 5.39 ZUHR 12.09 ASR 15.47 MAGHRIB 18.39 ISHAA 20.01", BAGHDAD},
        {"فجر ۰۴٫۱۲ شروق ۰۵٫۳۹ ظهر ۱۲٫۰۹ عصر ۱۵٫۴۷ مغرب ۱۸٫۳۹ عشاء ۲۰٫۰۱", BAGHDAD},
        {"الفجر ٠٤:١٢ الشروق ٠٥:٣٩ الظهر ١٢:٠٩ العصر ٣:٤٧ المغرب ١٨:٣٩ العشاء ٢٠:٠١",
         "04:12 05:39 12:09 03:47 18:39 20:01"},
        // Hours are taken as written: a 12-hour evening comes out in the morning.
        {"Fajr 4:12 am, Sunrise 5:39 am, Dhuhr 12:09 pm, Asr 3:47 pm, Maghrib 6:39 pm, Isha 8:01 pm",
         "04:12 05:39 12:09 03:47 06:39 08:01"},
        // A word containing a label counts as that label.
        {"Aisha 07:00\nFajr 04:12\nSunrise 05:39\nDhuhr 12:09\nAsr 15:47\nMaghrib 18:39\nIsha 20:01",
         "04:12 05:39 12:09 15:47 18:39 07:00"},
        // A header row: 32 characters without a digit after "Fajr", so text order decides.
        {"Fajr Sunrise Dhuhr Asr Maghrib Isha\n04:12 05:39 12:09 15:47 18:39 20:01", BAGHDAD},
        // Two header rows: every label finds the first time of the row below it.
        {"Fajr Sunrise Dhuhr\n04:12 05:39 12:09\nAsr Maghrib Isha\n15:47 18:39 20:01",
         "04:12 04:12 04:12 15:47 15:47 15:47"},
        // A date line and no Isha label: text order, with the date read as a time.
        {"14.04.2024\nFajr 04:12\nSunrise 05:39\nDhuhr 12:09\nAsr 15:47\nMaghrib 18:39",
         "14:04 04:12 05:39 12:09 15:47 18:39"},
        // The time must begin at the first digit after a label.
        {"Fajr (1) 04:12 Sunrise 05:39 Dhuhr 12:09 Asr 15:47 Maghrib 18:39 Isha 20:01 Fajr 04:15",
         "04:15 05:39 12:09 15:47 18:39 20:01"},
        // Surplus times are ignored; blanks around the separator are allowed.
        {"04 : 12 05:39 12:09 15:47 18:39 20:01 21:00", BAGHDAD},
        // Times inside digit runs and the ones the pattern rejects.
        {"123:45 24:00 7:5 19:60 19 : 30 1:2 10:10 11:11 12:12", "23:45 04:00 19:30 10:10 11:11 12:12"},
        // Labels in any letter case; their order in the text does not matter.
        {"iShA 20:01 mAgHrIb 18:39 AsR 15:47 DhUhR 12:09 SuNrIsE 05:39 FaJr 04:12", BAGHDAD},
        // Decimal digits outside the Basic Multilingual Plane (mathematical bold and monospace,
        // Adlam) count as the digits they are where the pattern takes any digit.
        {"Fajr 𝟒:12 Sunrise 0𝟓:3𝟗 Dhuhr 1𝟸:0𝟿 Asr 15:47 Maghrib 1𞥘:3𞥙 Isha 20:01", BAGHDAD},
        {"0𝟒:1𝟐 05:39 12:09 15:47 18:39 20:01", BAGHDAD},
    };
    for (const auto& [text, times] : cases) EXPECT_EQ(parsed(text), QString::fromUtf8(times)) << text;
}

TEST(ManualTimes, TooFewTimes) {
    for (const char* text : {"", "العصر ٣:٤٧", "Fajr 04:12 Sunrise 05:39 Dhuhr 12:09 Asr 15:47 Maghrib 18:39",
                             "no times at all", "7:5 19:60 24:6"}) {
        EXPECT_EQ(parsed(text), REQUIRED) << text;
    }
}

TEST(ManualTimes, FormatTime) {
    EXPECT_EQ(_format_time("4", "05"), "04:05");
    EXPECT_EQ(_format_time("23", "59"), "23:59");
    EXPECT_EQ(_format_time("𝟒", "𝟎𝟓"), "04:05");
}
