/*
 * Folds, rounds, prints and measures values for the rest of the program through independent
 * functions that share no state. Case folding tries a plain ASCII pass first and hands other text
 * to ICU; the code point functions step over surrogate pairs as one character.
 */
#include "raravu_rarive/core/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace raravu_rarive {

QString case_fold(const QString& text) {
    if (text.isEmpty()) return text;
    // ASCII folds A-Z to a-z and nothing else: paths and suffixes, folded by the thousand when
    // a folder is listed, mostly are ASCII.
    QString ascii = text;
    bool changed = false;
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        const char16_t unit = ascii.at(i).unicode();
        if (unit >= 0x80) {
            ascii.clear();
            break;
        }
        if (unit >= u'A' && unit <= u'Z') {
            // Until the first capital the copy shares its characters with the argument, so a text
            // already in lower case costs no allocation.
            if (!changed) ascii.detach();
            changed = true;
            ascii.data()[i] = QChar(char16_t(unit + (u'a' - u'A')));
        }
    }
    // Null here means only that a unit of 0x80 or above was met, since an empty text has already
    // returned.
    if (!ascii.isNull()) return ascii;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    std::vector<UChar> buffer(std::size_t(text.size()) * 3 + 4);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(buffer.data(), int32_t(buffer.size()), source, int32_t(text.size()),
                                   U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(std::size_t(length) + 1);
        status = U_ZERO_ERROR;
        length = u_strFoldCase(buffer.data(), int32_t(buffer.size()), source, int32_t(text.size()),
                               U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status)) return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

double round_half_even(double value) { return std::nearbyint(value); }

// The rounded value must fit 64 bits: the cast is undefined for NaN, infinities and larger reals.
std::int64_t round_half_even_int(double value) { return std::int64_t(std::nearbyint(value)); }

QString one_decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

qsizetype code_point_count(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate without its partner counts as one code point by itself.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

// With "a", a surrogate pair and "b", a count of 2 stops at unit 3, after the whole pair. A count
// past the end returns the whole text, zero or less an empty one.
QString code_point_left(const QString& text, qsizetype count) {
    qsizetype i = 0;
    for (qsizetype taken = 0; i < text.size() && taken < count; ++i, ++taken) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    }
    return text.left(i);
}

}  // namespace raravu_rarive
