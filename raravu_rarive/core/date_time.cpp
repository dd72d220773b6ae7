#include "raravu_rarive/core/date_time.h"

#include "raravu_rarive/core/errors.h"

#include <QRegularExpression>

#include <array>
#include <chrono>
#include <limits>
#include <map>

namespace raravu_rarive {

namespace {

constexpr std::int64_t JULIAN_DAY_OF_EPOCH = 2440588;  // 1970-01-01

// A span of seconds over which a zone keeps one offset: between two of its transitions.
struct OffsetSpan {
    QTimeZone zone;
    qint64 from = 0, until = 0;  // [from, until), seconds since the epoch
    int offset = 0;
    std::chrono::steady_clock::time_point found{};
};

// How long a span found is taken as it stands: zone rules that the system updates meanwhile
// are seen within this.
constexpr auto OFFSET_SPAN_LIFE = std::chrono::minutes(1);

// The span of `zone` that holds `seconds`, looked up in the zone's rules.
OffsetSpan offset_span(const QTimeZone& zone, qint64 seconds) {
    // Qt::UTC, not a UTC zone object: Qt 6.4 builds that zone anew at every call.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    OffsetSpan span{zone, seconds, seconds + 1, zone.offsetFromUtc(at), std::chrono::steady_clock::now()};
    const QTimeZone::OffsetData next = zone.nextTransition(at);
    const QTimeZone::OffsetData previous = zone.previousTransition(at.addSecs(1));
    const qint64 until = next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    const qint64 from = previous.atUtc.isValid() ? previous.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    // Rules that do not bracket the instant (or disagree with themselves) give no span beyond it.
    if (from <= seconds && seconds < until) {
        span.from = from;
        span.until = until;
    }
    return span;
}

// The offset of `zone` at an instant. Each look-up in a zone's rules costs several
// microseconds, and the studio's timers ask for the local time many times a second, nearly
// always within the same span between two changes of the clocks: the last spans found are
// kept, one set per thread.
int offset_at_instant(const QTimeZone& zone, std::int64_t instant_us) {
    const qint64 seconds = DateTime::floor_div(instant_us, US_PER_SECOND);
    thread_local std::array<OffsetSpan, 8> spans;
    thread_local std::size_t next_slot = 0;
    const auto now = std::chrono::steady_clock::now();
    for (const OffsetSpan& span : spans) {
        if (span.from <= seconds && seconds < span.until && now - span.found < OFFSET_SPAN_LIFE && span.zone == zone)
            return span.offset;
    }
    OffsetSpan& slot = spans[next_slot];
    next_slot = (next_slot + 1) % spans.size();
    slot = offset_span(zone, seconds);
    return slot.offset;
}

std::int64_t wall_us_of(QDate date, QTime time, int microsecond) {
    // A given microsecond replaces the time's milliseconds.
    const std::int64_t fraction = microsecond >= 0 ? microsecond : std::int64_t(time.msec()) * 1000;
    return (date.toJulianDay() - JULIAN_DAY_OF_EPOCH) * US_PER_DAY +
           std::int64_t(time.msecsSinceStartOfDay() / 1000) * US_PER_SECOND + fraction;
}

QString offset_text(int offset) {
    const QChar sign = offset < 0 ? u'-' : u'+';
    const int magnitude = offset < 0 ? -offset : offset;
    QString text = QStringLiteral("%1%2:%3")
                       .arg(sign)
                       .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                       .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'));
    if (magnitude % 60) text += QStringLiteral(":%1").arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

std::int64_t DateTime::floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t DateTime::floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

int offset_for_wall(const QTimeZone& zone, std::int64_t wall_us) {
    // Any offset valid for this reading is one in force at an instant within 14 hours of it.
    // With at most one change in that span the offsets before and after it are the candidates.
    const int before = offset_at_instant(zone, wall_us - 14 * US_PER_HOUR);
    const int after = offset_at_instant(zone, wall_us + 14 * US_PER_HOUR);
    // No change in the span (nearly every reading): whatever the tests below say, the answer is
    // that offset, so they are not paid for.
    if (before == after) return before;
    const bool before_valid = offset_at_instant(zone, wall_us - before * US_PER_SECOND) == before;
    const bool after_valid = offset_at_instant(zone, wall_us - after * US_PER_SECOND) == after;
    if (before_valid && after_valid) return std::max(before, after);  // the earlier instant first
    if (after_valid) return after;
    return before;  // valid, or a reading skipped by a gap
}

DateTime DateTime::from_wall_us(std::int64_t wall_us, const QTimeZone& zone) {
    DateTime value;
    value.valid_ = true;
    value.wall_us_ = wall_us;
    value.zone_ = zone;
    value.offset_ = zone.isValid() ? offset_for_wall(zone, wall_us) : 0;
    return value;
}

DateTime DateTime::from_wall_us_at_offset(std::int64_t wall_us, int offset_seconds, const QTimeZone& zone) {
    DateTime value;
    value.valid_ = true;
    value.wall_us_ = wall_us;
    value.zone_ = zone;
    value.offset_ = offset_seconds;
    return value;
}

DateTime DateTime::from_wall(QDate date, QTime time, const QTimeZone& zone, int microsecond) {
    if (!date.isValid() || !time.isValid()) return {};
    return from_wall_us(wall_us_of(date, time, microsecond), zone);
}

DateTime DateTime::naive(QDate date, QTime time, int microsecond) {
    return from_wall(date, time, QTimeZone(), microsecond);
}

DateTime DateTime::from_instant_us(std::int64_t instant_us, const QTimeZone& zone) {
    DateTime value;
    value.valid_ = true;
    value.zone_ = zone;
    value.offset_ = zone.isValid() ? offset_at_instant(zone, instant_us) : 0;
    value.wall_us_ = instant_us + value.offset_ * US_PER_SECOND;
    return value;
}

DateTime DateTime::from_qdatetime(const QDateTime& value) {
    if (!value.isValid()) return {};
    const QTimeZone zone = value.timeZone().isValid() ? value.timeZone() : QTimeZone::systemTimeZone();
    return from_instant_us(value.toMSecsSinceEpoch() * 1000, zone);
}

namespace {

bool is_ascii_digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The ASCII digits at [from, from + count) of `text` as a number, or -1 when any is not one.
int digits_at(const QString& text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!is_ascii_digit(text[i])) return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// A zone of a fixed offset, made once per offset and thread: making one names it, which costs
// more than reading a whole stamp.
QTimeZone offset_zone(int offset) {
    thread_local std::map<int, QTimeZone> made;
    const auto found = made.find(offset);
    if (found != made.end()) return found->second;
    return made.emplace(offset, QTimeZone(offset)).first->second;
}

// A stamp's wall-clock reading and the offset written in it.
struct WrittenStamp {
    std::int64_t wall_us;
    int offset;
};

// The form this program writes, "YYYY-MM-DDTHH:MM:SS[.f…](Z|±HH:MM)", read without the pattern:
// documents hold thousands of them. Any other text (or none) is left to the pattern.
std::optional<WrittenStamp> read_written_iso(const QString& text) {
    const qsizetype size = text.size();
    if (size < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
    const int hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    qsizetype at = 19;
    int microsecond = 0;
    if (text[at] == u'.') {
        qsizetype end = at + 1;
        while (end < size && end - at <= 6 && is_ascii_digit(text[end])) ++end;
        const qsizetype count = end - at - 1;
        if (count == 0 || (end < size && is_ascii_digit(text[end]))) return std::nullopt;
        microsecond = digits_at(text, at + 1, count);
        for (qsizetype i = count; i < 6; ++i) microsecond *= 10;
        at = end;
    }
    int offset = 0;
    if (at == size - 1 && text[at] == u'Z') {
    } else if (at == size - 6 && (text[at] == u'+' || text[at] == u'-') && text[at + 3] == u':') {
        const int hours = digits_at(text, at + 1, 2), minutes = digits_at(text, at + 4, 2);
        if (hours < 0 || minutes < 0) return std::nullopt;
        offset = hours * 3600 + minutes * 60;
        if (text[at] == u'-') offset = -offset;
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid() || offset >= 24 * 3600 || offset <= -24 * 3600) return std::nullopt;
    return WrittenStamp{wall_us_of(date, time, microsecond), offset};
}

}  // namespace

std::optional<std::int64_t> DateTime::aware_instant_us(const QString& text) {
    // The written form without a zone made for it: a day's rundown holds tens of thousands.
    if (const std::optional<WrittenStamp> stamp = read_written_iso(text))
        return stamp->wall_us - std::int64_t(stamp->offset) * US_PER_SECOND;
    const std::optional<DateTime> parsed = parse_iso(text);
    if (!parsed || parsed->is_naive()) return std::nullopt;
    return parsed->instant_us();
}

std::optional<DateTime> DateTime::parse_iso(const QString& text) {
    if (const std::optional<WrittenStamp> stamp = read_written_iso(text))
        return from_wall_us_at_offset(stamp->wall_us, stamp->offset, offset_zone(stamp->offset));
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6})\d*)?)?)"
        R"((Z|[+-]\d{2}:?\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const int microsecond = match.captured(7).leftJustified(6, u'0').toInt();
    const QString zone_text = match.captured(8);
    if (zone_text.isEmpty()) return naive(date, time, microsecond);
    int offset = 0;
    if (zone_text != QLatin1String("Z")) {
        const QString digits = QString(zone_text.mid(1)).remove(u':');
        offset = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60 + digits.mid(4, 2).toInt();
        if (offset >= 24 * 3600) return std::nullopt;
        if (zone_text[0] == u'-') offset = -offset;
    }
    DateTime value = naive(date, time, microsecond);
    value.zone_ = offset_zone(offset);
    value.offset_ = offset;
    return value;
}

QDate DateTime::date() const {
    if (!valid_) return {};
    return QDate::fromJulianDay(floor_div(wall_us_, US_PER_DAY) + JULIAN_DAY_OF_EPOCH);
}

QTime DateTime::time() const {
    if (!valid_) return {};
    return QTime::fromMSecsSinceStartOfDay(int(floor_mod(wall_us_, US_PER_DAY) / 1000));
}

int DateTime::hour() const { return int(floor_mod(wall_us_, US_PER_DAY) / US_PER_HOUR); }
int DateTime::minute() const { return int(floor_mod(wall_us_, US_PER_HOUR) / US_PER_MINUTE); }
int DateTime::second() const { return int(floor_mod(wall_us_, US_PER_MINUTE) / US_PER_SECOND); }
int DateTime::microsecond() const { return int(floor_mod(wall_us_, US_PER_SECOND)); }
int DateTime::weekday() const { return date().dayOfWeek() - 1; }

std::int64_t DateTime::instant_us() const { return wall_us_ - std::int64_t(offset_) * US_PER_SECOND; }

QDateTime DateTime::to_qdatetime() const {
    if (!valid_) return {};
    const qint64 ms = floor_div(instant_us(), 1000);
    if (is_naive()) return QDateTime(date(), time());
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(offset_));
}

DateTime DateTime::add_us(std::int64_t us) const {
    if (!valid_) return {};
    return from_wall_us(wall_us_ + us, zone_);
}

DateTime DateTime::with_date(QDate date) const {
    if (!valid_) return {};
    return from_wall(date, time(), zone_, microsecond());
}

DateTime DateTime::with_time(QTime time, int microsecond) const {
    if (!valid_) return {};
    return from_wall(date(), time, zone_, microsecond);
}

DateTime DateTime::to_zone(const QTimeZone& zone) const {
    if (!valid_) return {};
    return from_instant_us(instant_us(), zone);
}

DateTime DateTime::without_fraction() const {
    if (!valid_) return {};
    DateTime value = *this;
    value.wall_us_ -= microsecond();
    return value;
}

QString DateTime::iso() const {
    if (!valid_) return {};
    QString text = QStringLiteral("%1T%2").arg(date().toString(Qt::ISODate),
                                               time().toString(QStringLiteral("HH:mm:ss")));
    if (microsecond() != 0) text += QStringLiteral(".%1").arg(microsecond(), 6, 10, QLatin1Char('0'));
    if (!is_naive()) text += offset_text(offset_);
    return text;
}

bool DateTime::same_zone(const DateTime& other) const {
    if (is_naive() || other.is_naive()) {
        if (is_naive() != other.is_naive()) {
            throw TypeError(QStringLiteral("cannot compare naive and zone-aware date-times"));
        }
        return true;
    }
    return zone_ == other.zone_;
}

std::int64_t DateTime::us_since(const DateTime& other) const {
    return same_zone(other) ? wall_us_ - other.wall_us_ : instant_us() - other.instant_us();
}

int DateTime::compare(const DateTime& other) const {
    if (!valid_ || !other.valid_) return int(valid_) - int(other.valid_);
    const std::int64_t difference = us_since(other);
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

QString hh_mm(const DateTime& value) {
    return QStringLiteral("%1:%2").arg(value.hour(), 2, 10, QLatin1Char('0')).arg(value.minute(), 2, 10, QLatin1Char('0'));
}

DateTime later_by_real_ms(const DateTime& value, std::int64_t ms) {
    return DateTime::from_instant_us(value.instant_us() + ms * 1000, value.zone());
}

std::int64_t real_ms_between(const DateTime& later, const DateTime& earlier) {
    return (later.instant_us() - earlier.instant_us()) / 1000;
}

bool earlier_instant(const DateTime& a, const DateTime& b) { return a.instant_us() < b.instant_us(); }

}  // namespace raravu_rarive
