/*
 * Reads six prayer times out of free text. Arabic-Indic and Persian digits become ASCII and
 * letters are case-folded first, so that text and label words can meet. A search by label counts
 * only when it finds every entry of ALIASES; otherwise times go to the prayers by position. The
 * label patterns are built from ALIASES and TIME_PATTERN on the first call, so parsing must not
 * run before those constants are initialised.
 */
#include "raravu_rarive/time/manual_times.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/text.h"

#include <QRegularExpression>

namespace raravu_rarive {

namespace {

// Shares its places with ARABIC_DIGITS, so the two must keep the same order and length: the
// Persian five stands at place 15, and so does 5 here.
const QString ASCII_DIGITS = QStringLiteral("01234567890123456789");

QString translate_digits(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        const qsizetype place = ARABIC_DIGITS.indexOf(c);
        if (place >= 0) c = ASCII_DIGITS[place];
    }
    return result;
}

// \d and \s in the Unicode sense; PCRE counts code points, not UTF-16 units, in {0,30}.
QRegularExpression unicode_pattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// One pattern for each ALIASES entry, in the same order; parse_prayer_times pairs them by index.
const std::vector<QRegularExpression>& label_patterns() {
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> list;
        for (const auto& [key, labels] : ALIASES) {
            QStringList escaped;
            for (const QString& label : labels) escaped << QRegularExpression::escape(case_fold(label));
            // The label group does not capture, which keeps hour and minute as captures 1 and 2,
            // as in the bare TIME_PATTERN. The gap holds no digit, so the first digit after the
            // label must begin the time.
            list.push_back(unicode_pattern(QStringLiteral("(?:%1)[^\\d]{0,30}").arg(escaped.join(u'|')) + TIME_PATTERN));
        }
        return list;
    }();
    return patterns;
}

// By code point: a digit outside the Basic Multilingual Plane is two UTF-16 units, neither of
// which is a digit on its own.
int digits_value(const QString& digits) {
    int value = 0;
    // Only digits may come in, since digitValue gives -1 for other characters.
    for (const char32_t c : digits.toUcs4()) value = value * 10 + QChar::digitValue(c);
    return value;
}

}  // namespace

const QString ARABIC_DIGITS = QStringLiteral("٠١٢٣٤٥٦٧٨٩۰۱۲۳۴۵۶۷۸۹");

const std::vector<std::pair<QString, QStringList>> ALIASES{
    {QStringLiteral("fajr"), {QStringLiteral("fajr"), QStringLiteral("الفجر"), QStringLiteral("فجر")}},
    {QStringLiteral("sunrise"), {QStringLiteral("sunrise"), QStringLiteral("الشروق"), QStringLiteral("شروق")}},
    {QStringLiteral("dhuhr"),
     {QStringLiteral("dhuhr"), QStringLiteral("zuhr"), QStringLiteral("الظهر"), QStringLiteral("ظهر")}},
    {QStringLiteral("asr"), {QStringLiteral("asr"), QStringLiteral("العصر"), QStringLiteral("عصر")}},
    {QStringLiteral("maghrib"), {QStringLiteral("maghrib"), QStringLiteral("المغرب"), QStringLiteral("مغرب")}},
    {QStringLiteral("isha"),
     {QStringLiteral("isha"), QStringLiteral("ishaa"), QStringLiteral("العشاء"), QStringLiteral("عشاء")}},
};

const QString TIME_PATTERN = QStringLiteral("([01]?\\d|2[0-3])\\s*[:٫.]\\s*([0-5]\\d)");

QString _format_time(const QString& hour, const QString& minute) {
    return QStringLiteral("%1:%2")
        .arg(digits_value(hour), 2, 10, QLatin1Char('0'))
        .arg(digits_value(minute), 2, 10, QLatin1Char('0'));
}

std::vector<std::pair<QString, QString>> parse_prayer_times(const QString& text) {
    const QString normalised = case_fold(translate_digits(text));

    std::vector<std::pair<QString, QString>> labelled;
    const auto& patterns = label_patterns();
    for (std::size_t i = 0; i < ALIASES.size(); ++i) {
        const QRegularExpressionMatch match = patterns[i].match(normalised);
        if (match.hasMatch()) labelled.emplace_back(ALIASES[i].first, _format_time(match.captured(1), match.captured(2)));
    }
    // Five labelled times are dropped as a whole, not topped up: the text is then read again by
    // position alone.
    if (labelled.size() == ALIASES.size()) return labelled;

    static const QRegularExpression time_pattern = unicode_pattern(TIME_PATTERN);
    std::vector<std::pair<QString, QString>> ordered;
    auto matches = time_pattern.globalMatch(normalised);
    // The count so far is the index of the next key; times after the sixth are ignored.
    while (matches.hasNext() && ordered.size() < std::size_t(PRAYER_KEYS.size())) {
        const QRegularExpressionMatch match = matches.next();
        ordered.emplace_back(PRAYER_KEYS[qsizetype(ordered.size())], _format_time(match.captured(1), match.captured(2)));
    }
    if (ordered.size() < std::size_t(PRAYER_KEYS.size())) throw ValueError(QStringLiteral("Six prayer times are required"));
    return ordered;
}

}  // namespace raravu_rarive
