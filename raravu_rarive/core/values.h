#pragma once

#include "raravu_rarive/core/errors.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raravu_rarive {

// Every stored record's map form: a JSON object that keeps its keys in insertion order.
using Json = nlohmann::ordered_json;

QString qstr(const std::string& utf8);
std::string ustr(const QString& text);

// ---- Reading JSON text ----------------------------------------------------------------------

// The deepest nesting of lists and maps in any JSON text the program reads. Copying, comparing
// and writing a value recurse once per level, so a hand-made file thousands of levels deep
// would overflow the stack wherever it is used; such a text is unreadable instead. The
// program's own files nest a few levels.
inline constexpr std::size_t JSON_NESTING_LIMIT = 256;

// Hands a parser's events on to `Handler`, stopping the parse at a list or map that would lie
// deeper than JSON_NESTING_LIMIT. `J` is the JSON type whose parser runs.
template <typename J, typename Handler>
class NestingLimitedSax {
public:
    explicit NestingLimitedSax(Handler& handler) : handler_(handler) {}

    bool null() { return handler_.null(); }
    bool boolean(bool value) { return handler_.boolean(value); }
    bool number_integer(typename J::number_integer_t value) { return handler_.number_integer(value); }
    bool number_unsigned(typename J::number_unsigned_t value) { return handler_.number_unsigned(value); }
    bool number_float(typename J::number_float_t value, const typename J::string_t& text) {
        return handler_.number_float(value, text);
    }
    bool string(typename J::string_t& value) { return handler_.string(value); }
    bool binary(typename J::binary_t& value) { return handler_.binary(value); }
    bool key(typename J::string_t& value) { return handler_.key(value); }
    bool start_object(std::size_t elements) { return enter() && handler_.start_object(elements); }
    bool end_object() { --depth_; return handler_.end_object(); }
    bool start_array(std::size_t elements) { return enter() && handler_.start_array(elements); }
    bool end_array() { --depth_; return handler_.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        error_ = error.what();
        return handler_.parse_error(position, token, error);
    }

    // Why the parse stopped, when the text was at fault; empty when the handler stopped it.
    const std::string& error() const { return error_; }

private:
    bool enter() {
        if (depth_ == JSON_NESTING_LIMIT) {
            error_ = "JSON text nested deeper than " + std::to_string(JSON_NESTING_LIMIT) + " levels";
            return false;
        }
        ++depth_;
        return true;
    }

    Handler& handler_;
    std::size_t depth_ = 0;
    std::string error_;
};

// Parses `text` into `handler`'s events within the nesting limit. False when the text is no
// JSON, nests too deep or the handler stopped the parse.
template <typename J, typename Handler>
bool sax_parse_json(std::string_view text, Handler& handler) {
    NestingLimitedSax<J, Handler> limited(handler);
    return J::sax_parse(text.data(), text.data() + text.size(), &limited);
}

// The value of a JSON text. Text that is no JSON, or nests deeper than the limit, is a
// ValueError naming the fault. A map that names a key twice keeps the key where it first
// stands, with the value it is given last.
template <typename J = Json>
J parse_json(std::string_view text) {
    J value;
    nlohmann::detail::json_sax_dom_parser<J> builder(value, false);
    NestingLimitedSax<J, decltype(builder)> limited(builder);
    if (!J::sax_parse(text.data(), text.data() + text.size(), &limited)) {
        throw ValueError(QString::fromStdString(limited.error()));
    }
    return value;
}

// The program's own documents are read in time linear in their size (values.cpp): the
// library's builder searches an ordered map's members so far for every key it inserts, and the
// settings document holds maps of one member per playlist row.
template <>
Json parse_json<Json>(std::string_view text);
// Compiled once, in values.cpp.
extern template nlohmann::json parse_json<nlohmann::json>(std::string_view text);

// Value conversions shared by the record readers.
// Flag: null, false, zero, "" and empty containers are false; everything else is true.
bool to_flag(const Json& value);
// Integer: integers as they are, reals truncated toward zero, flags as 0/1, texts holding a
// decimal integer (sign and surrounding blanks allowed). Infinite/NaN reals and other texts
// are a ValueError; null, lists and maps a TypeError.
std::int64_t to_int(const Json& value);
// Integer limited to low..high, where a stored integer beyond any machine range (a real
// 1e300, a 30-digit text) is clamped like any other: only values without an integer form fail.
std::int64_t to_int_within(const Json& value, std::int64_t low, std::int64_t high);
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

// A JSON object that holds room for `entries` members. An ordered map lives in a vector whose
// growth copies every member (its keys cannot be moved), long lists and all, so the writers of
// records with many fields make their room first.
Json object_with_room(std::size_t entries);

// Shared stored values that readers hand out for a missing entry, by reference.
const Json& null_json();
const Json& empty_json_list();
const Json& empty_json_map();

// The stored entry under `key`, or `fallback` when the map has none (a stored null is an entry).
// A temporary fallback lasts to the end of the caller's full expression only.
const Json& stored_entry(const Json& map, const char* key, const Json& fallback = null_json());

// Reads a stored map field by field in the keyword-reading style: each take_* marks the entry it
// reads as taken; finish() fails on any entry that names no field of the record. The stored map
// is read in place, never copied, and must outlive the reader.
class KeywordReader {
public:
    // A null input reads as an empty map only when null_is_empty is set; any other
    // non-map input is a TypeError.
    KeywordReader(const Json& data, const char* record, bool null_is_empty = false);
    KeywordReader(Json&&, const char*, bool = false) = delete;

    // The map holds `key` and it is not taken yet.
    bool has(const char* key) const;
    // The stored entry (now taken), or the fallback when missing. The result refers into the
    // stored map or is `fallback` itself: a temporary fallback lasts to the end of the call's
    // full expression only.
    const Json& take(const char* key, const Json& fallback = null_json());
    // A required field: missing is a TypeError.
    const Json& take_required(const char* key);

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
    // The position of `key` in the map while it is not taken.
    std::optional<std::size_t> untaken(const char* key) const;

    const Json::object_t& map_;
    std::vector<bool> taken_;
    const char* record_;
};

// Kind checks for stored values taken without conversion.
QString expect_text(const Json& value, const char* what);
bool expect_bool(const Json& value, const char* what);
std::int64_t expect_integer(const Json& value, const char* what);

}  // namespace raravu_rarive
