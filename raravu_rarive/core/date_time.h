#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace raravu_rarive {

constexpr std::int64_t US_PER_SECOND = 1000000;
constexpr std::int64_t US_PER_MINUTE = 60 * US_PER_SECOND;
constexpr std::int64_t US_PER_HOUR = 60 * US_PER_MINUTE;
constexpr std::int64_t US_PER_DAY = 24 * US_PER_HOUR;

// A wall-clock reading in a time zone, with the UTC offset in force for it, to the microsecond.
//
// Within one zone, arithmetic and comparison work on the wall-clock reading (adding 70 minutes
// to 01:55 before a spring-forward gives 03:05); across zones they work on the instant. A
// reading placed on a date takes its first occurrence, and a reading that a gap skips keeps
// the offset in force before the change. A value without a zone is a naive reading.
class DateTime {
public:
    DateTime() = default;

    // The wall-clock reading in `zone` (first occurrence; skipped readings keep the old offset).
    // A microsecond of 0..999999 replaces the time's milliseconds.
    static DateTime from_wall(QDate date, QTime time, const QTimeZone& zone, int microsecond = -1);
    static DateTime from_wall_us(std::int64_t wall_us, const QTimeZone& zone);
    // The reading in `zone` of a caller that knows the offset in force for it already (a span
    // the zone does not change in), so the zone is not looked up again.
    static DateTime from_wall_us_at_offset(std::int64_t wall_us, int offset_seconds, const QTimeZone& zone);
    // The reading of an instant (microseconds since 1970-01-01T00:00Z) in `zone`.
    static DateTime from_instant_us(std::int64_t instant_us, const QTimeZone& zone);
    static DateTime from_qdatetime(const QDateTime& value);
    static DateTime naive(QDate date, QTime time, int microsecond = -1);
    // ISO-8601 "YYYY-MM-DD[T ]HH:MM[:SS[.f…]][±HH:MM[:SS]|Z]"; a text without an offset gives
    // a naive reading. Returns nothing for any other text.
    static std::optional<DateTime> parse_iso(const QString& text);
    // The instant of an ISO-8601 text with an offset (`parse_iso`); nothing for a naive or
    // unreadable one.
    static std::optional<std::int64_t> aware_instant_us(const QString& text);

    bool is_valid() const { return valid_; }
    bool is_naive() const { return valid_ && !zone_.isValid(); }
    QTimeZone zone() const { return zone_; }
    int offset_seconds() const { return offset_; }

    QDate date() const;
    QTime time() const;  // to the millisecond
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;
    int weekday() const;  // 0 = Monday … 6 = Sunday

    std::int64_t wall_us() const { return wall_us_; }
    std::int64_t instant_us() const;  // the wall reading for naive values
    std::int64_t epoch_seconds() const { return floor_div(instant_us(), US_PER_SECOND); }
    QDateTime to_qdatetime() const;

    // Wall-clock arithmetic within the zone.
    DateTime add_us(std::int64_t us) const;
    DateTime add_seconds(std::int64_t s) const { return add_us(s * US_PER_SECOND); }
    DateTime add_minutes(std::int64_t m) const { return add_us(m * US_PER_MINUTE); }
    DateTime add_days(std::int64_t d) const { return add_us(d * US_PER_DAY); }
    // The same zone, another wall reading.
    DateTime with_date(QDate date) const;
    DateTime with_time(QTime time, int microsecond = -1) const;
    // The same instant in another zone.
    DateTime to_zone(const QTimeZone& zone) const;
    DateTime without_fraction() const;

    // "YYYY-MM-DDTHH:MM:SS[.ffffff]±HH:MM" (the fraction only when it is not zero; naive
    // readings have no offset).
    QString iso() const;

    // Microseconds from `other` to this value.
    std::int64_t us_since(const DateTime& other) const;

    friend bool operator==(const DateTime& a, const DateTime& b) { return a.compare(b) == 0; }
    friend bool operator!=(const DateTime& a, const DateTime& b) { return a.compare(b) != 0; }
    friend bool operator<(const DateTime& a, const DateTime& b) { return a.compare(b) < 0; }
    friend bool operator<=(const DateTime& a, const DateTime& b) { return a.compare(b) <= 0; }
    friend bool operator>(const DateTime& a, const DateTime& b) { return a.compare(b) > 0; }
    friend bool operator>=(const DateTime& a, const DateTime& b) { return a.compare(b) >= 0; }

    static std::int64_t floor_div(std::int64_t a, std::int64_t b);
    static std::int64_t floor_mod(std::int64_t a, std::int64_t b);

private:
    bool same_zone(const DateTime& other) const;
    int compare(const DateTime& other) const;

    std::int64_t wall_us_ = 0;
    int offset_ = 0;
    QTimeZone zone_;
    bool valid_ = false;
};

// The UTC offset that a wall-clock reading takes in a zone: its first occurrence, or the offset
// in force before a gap that skips it.
int offset_for_wall(const QTimeZone& zone, std::int64_t wall_us);

// Two-digit "HH:MM" of a reading.
QString hh_mm(const DateTime& value);

// Arithmetic on real time rather than the wall reading: a track that plays across a
// daylight-saving change ends when the clock says it does, and in the repeated hour of a
// fall-back change a bound placed on the first of two equal readings comes first.
DateTime later_by_real_ms(const DateTime& value, std::int64_t ms);
// Whole real milliseconds from `earlier` to `later`, the fraction dropped.
std::int64_t real_ms_between(const DateTime& later, const DateTime& earlier);
bool earlier_instant(const DateTime& a, const DateTime& b);

}  // namespace raravu_rarive
