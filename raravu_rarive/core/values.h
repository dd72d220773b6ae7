#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace raravu_rarive {

// Every stored record's map form: a JSON object that keeps its keys in insertion order.
using Json = nlohmann::ordered_json;

QString qstr(const std::string& utf8);
std::string ustr(const QString& text);

// Value conversions shared by the record readers.
// Flag: null, false, zero, "" and empty containers are false; everything else is true.
bool to_flag(const Json& value);
// Integer: integers as they are, reals truncated toward zero, flags as 0/1, texts holding a
// decimal integer (sign and surrounding blanks allowed). Infinite/NaN reals and other texts
// are a ValueError; null, lists and maps a TypeError.
std::int64_t to_int(const Json& value);
// Text: texts as they are, numbers as their decimal text, flags as True/False, null as None.
QString to_text(const Json& value);
// Real: a JSON number (an integer counts), otherwise a TypeError.
double to_real(const Json& value, const char* what = "value");

// Short rendering of a real number as its shortest round-trip text, always with a fraction
// or an exponent ("1.0", "33.6367").
QString real_text(double value);

Json json_list(const QStringList& items);
QStringList text_list(const Json& value, const char* what = "value");

template <typename T>
T clamp_value(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// Reads a stored map field by field in the keyword-reading style: each take_* removes the
// entry it reads; finish() fails on any entry that names no field of the record.
class KeywordReader {
public:
    // A null input reads as an empty map only when null_is_empty is set; any other
    // non-map input is a TypeError.
    KeywordReader(const Json& data, const char* record, bool null_is_empty = false);

    bool has(const char* key) const;
    // The raw stored entry (removed from the map), or the fallback when missing.
    Json take(const char* key, const Json& fallback = nullptr);
    // A required field: missing is a TypeError.
    Json take_required(const char* key);

    QString take_text(const char* key, const QString& fallback);
    QString take_required_text(const char* key);
    double take_real(const char* key, double fallback);
    double take_required_real(const char* key);
    bool take_bool(const char* key, bool fallback);
    std::int64_t take_integer(const char* key, std::int64_t fallback);
    QStringList take_text_list(const char* key);

    void finish() const;
    const char* record() const { return record_; }

private:
    Json map_;
    const char* record_;
};

// Kind checks for stored values taken without conversion.
QString expect_text(const Json& value, const char* what);
bool expect_bool(const Json& value, const char* what);
std::int64_t expect_integer(const Json& value, const char* what);

}  // namespace raravu_rarive
