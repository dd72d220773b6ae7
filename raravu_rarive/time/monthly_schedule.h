#pragma once

#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/prayer_calculator.h"

#include <QDate>
#include <QStringList>

#include <functional>
#include <vector>

namespace raravu_rarive {

// Turns one day of a Hijri month into the Gregorian day it falls on (the caller's Hijri
// display rule: automatic, adjusted or anchored by hand).
using HijriToGregorian = std::function<QDate(const HijriDate&)>;
// The Hijri date shown beside a Gregorian day.
using GregorianToHijri = std::function<HijriDate(QDate)>;

// The days of a Gregorian month, first to last. ValueError for a month outside 1..12 or a
// year the date type cannot hold.
std::vector<QDate> gregorian_month_dates(int year, int month);

// The Gregorian days of a tabular Hijri month, each day converted on its own so that an
// uneven converter decides every entry. ValueError for a month outside 1..12, before the
// converter is called; a failure of the converter passes through.
std::vector<QDate> hijri_month_dates(int year, int month, const HijriToGregorian& converter);

// One printed row per day: weekday name, Gregorian date (YYYY-MM-DD), Hijri date
// (YYYY-MM-DD) and the six times as HH:MM in PRAYER_KEYS order. `weekday_names` holds
// seven names, Monday first. A day the calculator cannot place (far north without a
// high-latitude rule) fails the whole month with its ValueError: no partial table.
std::vector<QStringList> month_table_rows(PrayerCalculator& calculator, const std::vector<QDate>& days,
                                          const GregorianToHijri& hijri_of, const QStringList& weekday_names);

// A clock time as the printed table accepts it: hour 0..23 and minute 0..59, one or two
// digits each, one colon, nothing around them.
bool is_print_time(const QString& text);

// The first column that holds prayer times in a printed row.
inline constexpr int FIRST_TIME_COLUMN = 3;

// True when every prayer-time text of every row (columns from FIRST_TIME_COLUMN on) is a
// print time; dates and weekday are free text.
bool print_times_valid(const std::vector<QStringList>& rows);

}  // namespace raravu_rarive
