/*
 * Turns JSON text into ordered values and turns stored values into the program's own kinds, either
 * by lenient conversion or by strict checks that throw. Parsing runs the library's events through
 * a nesting guard into a builder that appends members without searching, then settles repeated
 * keys as each map closes. Record readers go through KeywordReader, which marks each entry it
 * hands out and lets a final call reject whatever was left over. A wrong kind is generally
 * reported as TypeError and an unusable value of an accepted kind as ValueError, so callers can
 * tell the two apart.
 */
#include "raravu_rarive/core/values.h"

#include "raravu_rarive/core/errors.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace raravu_rarive {

// The header declares this instantiation extern, so callers emit no code for it and link against
// the one produced here.
template nlohmann::json parse_json<nlohmann::json>(std::string_view text);

namespace {

using Members = Json::object_t::Container;

// Reaches the vector beneath the ordered map, so that members can be appended without the key
// search the map's own insertion makes. Whoever appends this way can create repeated keys and must
// merge them before the map is used.
Members& members_of(Json& object) { return static_cast<Members&>(object.get_ref<Json::object_t&>()); }

// Below this many members a map's keys are compared pairwise; above it they are hashed.
constexpr std::size_t PAIRWISE_MEMBERS = 16;

bool has_repeated_key(const Members& members) {
    // At 16 members this is at most 120 comparisons and needs no allocation, which suits the many
    // small maps of a document.
    if (members.size() <= PAIRWISE_MEMBERS) {
        for (std::size_t i = 1; i < members.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members[i].first == members[j].first) return true;
            }
        }
        return false;
    }
    // The views point into the members' own keys, so the members must not change while the set is
    // in use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(members.size());
    for (const auto& member : members) {
        if (!seen.insert(member.first).second) return true;
    }
    return false;
}

// A key named again keeps its first place and takes the later value, as a map that is written
// to key by key would hold them.
void merge_repeated_keys(Json& object) {
    Members& members = members_of(object);
    // Most of the cost is avoided here: a map without repeats keeps its vector untouched.
    if (!has_repeated_key(members)) return;
    Members merged;
    merged.reserve(members.size());
    std::unordered_map<std::string_view, std::size_t> place;
    for (auto& [key, value] : members) {
        const auto [at, first] = place.try_emplace(key, merged.size());
        if (first) {
            // The key is copied, not moved: it is const inside the member, and the views in
            // `place` still refer to the old member's text. With a:1, b:2, a:3 the third member
            // finds place 0 and overwrites the 1, giving a:3, b:2.
            merged.emplace_back(key, std::move(value));
        } else {
            merged[at->second].second = std::move(value);
        }
    }
    members.swap(merged);
}

// Builds the value of a JSON text from the parser's events, appending each member to its map
// as it comes; the repeated keys of a map are looked for once, when the map is complete.
class OrderedJsonBuilder {
public:
    explicit OrderedJsonBuilder(Json& root) : root_(root) {}

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)); }
    bool string(std::string& value) { return place(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }
    bool key(std::string& name) {
        // The null is a placeholder: the event that follows a key is its value, and slot() finds
        // this last member and overwrites it.
        members_of(*open_.back()).emplace_back(std::move(name), nullptr);
        return true;
    }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool end_object() {
        // Merging has to wait until the map is complete, when no open child is pointed to inside
        // it. It swaps the vector within the same Json, so the parent's member stays where it is.
        merge_repeated_keys(*open_.back());
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    // Returning false ends the parse; the message has already been kept by the nesting guard that
    // forwards this event.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Where the next value goes. A list or map being filled never moves: its parent grows only
    // after it is complete.
    Json& slot() {
        // Nothing is open only for the outermost value, which goes straight into the root.
        if (open_.empty()) return root_;
        Json& parent = *open_.back();
        if (parent.is_array()) {
            Json::array_t& items = parent.get_ref<Json::array_t&>();
            items.emplace_back();
            return items.back();
        }
        return members_of(parent).back().second;
    }
    bool place(Json&& value) {
        slot() = std::move(value);
        return true;
    }
    bool open(Json&& container) {
        // The container is put in its final place before its address is kept, so later events fill
        // it there. For {"a":[1]} the map lands in the root, the list in the null left by key "a",
        // and the 1 is appended to that list.
        Json& at = slot();
        at = std::move(container);
        open_.push_back(&at);
        return true;
    }

    Json& root_;
    // The containers being filled, outermost first. The pointers are not owned; they lead into the
    // tree under root_.
    std::vector<Json*> open_;
};

}  // namespace

template <>
Json parse_json<Json>(std::string_view text) {
    Json value;
    OrderedJsonBuilder builder(value);
    NestingLimitedSax<Json, OrderedJsonBuilder> limited(builder);
    // The parser also rejects anything but blanks after the value, so a text holding two documents
    // fails as a whole.
    if (!Json::sax_parse(text.data(), text.data() + text.size(), &limited)) {
        throw ValueError(QString::fromStdString(limited.error()));
    }
    return value;
}

// The length is passed along, so a zero byte inside the text does not end it; bytes that are not
// valid UTF-8 become replacement characters.
QString qstr(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::string ustr(const QString& text) {
    // Most texts (paths, keys, choices) are ASCII: those are narrowed in place, without the
    // detour through an encoded byte array; the 50,000 paths of a save add up.
    const qsizetype size = text.size();
    std::string narrow(std::size_t(size), '\0');
    const QChar* const units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        // One unit outside ASCII drops the narrowed part and encodes the whole text as UTF-8 from
        // the start.
        if (unit >= 0x80) return text.toStdString();
        narrow[std::size_t(i)] = char(unit);
    }
    return narrow;
}

// Texts are judged by length alone, so "0" and "false" both count as true. NaN differs from zero
// and is true as well.
bool to_flag(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return true;
    }
}

namespace {

constexpr std::int64_t INT64_HIGH = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_LOW = std::numeric_limits<std::int64_t>::min();

// A decimal integer text. Beyond the 64-bit range it is a ValueError, or the nearer end of the
// range when `saturate` is set.
std::int64_t int_from_text(const QString& raw, bool saturate) {
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Reached by an empty text, blanks alone, or a sign with no digits. The messages quote the
    // text as it was before trimming.
    if (i >= text.size()) {
        throw ValueError(QStringLiteral("invalid literal for int(): '%1'").arg(raw));
    }
    std::int64_t result = 0;
    bool beyond = false;
    for (; i < text.size(); ++i) {
        const int digit = text[i].digitValue();  // any script's decimal digits
        if (digit < 0 || text[i].category() != QChar::Number_DecimalDigit) {
            throw ValueError(QStringLiteral("invalid literal for int(): '%1'").arg(raw));
        }
        // The value is settled, but the remaining characters are still checked: a long run of
        // digits ending in a letter is an invalid literal even when saturating.
        if (beyond) continue;
        // Tested before the multiplication, since signed overflow is undefined. With
        // 922337203685477580 read so far and a 7 to come, the limit is exactly that number, so the
        // digit is accepted and gives the largest 64-bit integer.
        if (result > (INT64_HIGH - digit) / 10) {
            if (!saturate) throw ValueError(QStringLiteral("integer out of range: '%1'").arg(raw));
            beyond = true;
            continue;
        }
        result = result * 10 + digit;
    }
    if (beyond) return negative ? INT64_LOW : INT64_HIGH;
    return negative ? -result : result;
}

std::int64_t integer_of(const Json& value, bool saturate) {
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    // The parser stores integers without a minus sign as unsigned, so ordinary positive numbers
    // from a file arrive here.
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u <= std::uint64_t(INT64_HIGH)) return std::int64_t(u);
        if (!saturate) throw ValueError(QStringLiteral("integer out of range"));
        return INT64_HIGH;
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // NaN and infinities fail even when saturating, and must be stopped before the cast below.
        if (!std::isfinite(d)) throw ValueError(QStringLiteral("cannot convert %1 to integer").arg(real_text(d)));
        const double t = std::trunc(d);
        // The largest 64-bit integer has no exact double and would round up to 2^63, which the
        // cast cannot hold, so the bound is set a little lower. A stored -2.7 passes and becomes
        // -2.
        if (t >= 9.2e18 || t <= -9.2e18) {
            if (!saturate) throw ValueError(QStringLiteral("integer out of range"));
            return t > 0 ? INT64_HIGH : INT64_LOW;
        }
        return std::int64_t(t);
    }
    case Json::value_t::string: return int_from_text(qstr(value.get_ref<const std::string&>()), saturate);
    case Json::value_t::null: throw TypeError(QStringLiteral("int() argument must be a number or text, not null"));
    case Json::value_t::array: throw TypeError(QStringLiteral("int() argument must be a number or text, not a list"));
    default: throw TypeError(QStringLiteral("int() argument must be a number or text, not a map"));
    }
}

}  // namespace

std::int64_t to_int(const Json& value) { return integer_of(value, false); }

std::int64_t to_int_within(const Json& value, std::int64_t low, std::int64_t high) {
    // Saturating first loses nothing, because the end of the 64-bit range lies at or beyond the
    // wanted limit. For 1 to 10, a stored 1e300 becomes the largest integer and then 10, while
    // "abc" still throws.
    return clamp_value(integer_of(value, true), low, high);
}

QString real_text(double value) {
    // These are named first because they have neither a point nor an "e" and would otherwise gain
    // a ".0".
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from its end pointer.
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole number such as 3 prints as "3" and gains ".0"; 1e+20 already shows by its exponent
    // that it is a real.
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

QString to_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return qstr(value.get_ref<const std::string&>());
    case Json::value_t::number_integer: return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float: return real_text(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::null: return QStringLiteral("None");
    // Lists and maps become compact JSON on one line. The replace handler keeps invalid UTF-8 in a
    // stored text from throwing.
    default: return qstr(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

double to_real(const Json& value, const char* what) {
    // Flags are not numbers to the library, so a stored true fails here although to_int would
    // accept it.
    if (value.is_number()) return value.get<double>();
    throw TypeError(QStringLiteral("%1 must be a number").arg(QLatin1String(what)));
}

Json json_list(const QStringList& items) {
    Json list = Json::array();
    auto& array = list.get_ref<Json::array_t&>();
    array.reserve(std::size_t(items.size()));  // the selection history alone holds 50,000 paths
    for (const QString& item : items) array.emplace_back(ustr(item));
    return list;
}

QString expect_text(const Json& value, const char* what) {
    // A stored null stands for "no text"; every other kind is the wrong shape.
    if (value.is_null()) return QString(QLatin1String(""));
    if (!value.is_string()) throw TypeError(QStringLiteral("%1 must be a text").arg(QLatin1String(what)));
    return qstr(value.get_ref<const std::string&>());
}

// Integers pass as flags, any non-zero one being true; reals, texts and null are refused, unlike
// in to_flag.
bool expect_bool(const Json& value, const char* what) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() || value.is_number_unsigned()) return to_flag(value);
    throw TypeError(QStringLiteral("%1 must be a flag").arg(QLatin1String(what)));
}

std::int64_t expect_integer(const Json& value, const char* what) {
    // Reals and texts are refused even where to_int could convert them, so 3.0 is a TypeError. An
    // unsigned value above the signed range passes this check and then fails in to_int with a
    // ValueError.
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_boolean()) return to_int(value);
    throw TypeError(QStringLiteral("%1 must be an integer").arg(QLatin1String(what)));
}

QStringList text_list(const Json& value, const char* what) {
    if (!value.is_array()) throw TypeError(QStringLiteral("%1 must be a list of texts").arg(QLatin1String(what)));
    QStringList items;
    // A null item becomes an empty text, while a null in place of the list is refused above.
    // Errors about an item carry the name of the list.
    for (const Json& item : value) items << expect_text(item, what);
    return items;
}

Json object_with_room(std::size_t entries) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(entries);
    return object;
}

// The shared values are built on first use and last until the program ends, so references to them
// can be kept.
const Json& null_json() {
    static const Json null;
    return null;
}

const Json& empty_json_list() {
    static const Json list = Json::array();
    return list;
}

const Json& empty_json_map() {
    static const Json map = Json::object();
    return map;
}

const Json& stored_entry(const Json& map, const char* key, const Json& fallback) {
    // On a value that is not a map, find returns the end, so a null or a list yields the fallback
    // and does not throw.
    const auto it = map.find(key);
    return it == map.end() ? fallback : *it;
}

namespace {

const Json::object_t& stored_object(const Json& data, const char* record, bool null_is_empty) {
    // Static because the reader keeps a reference to the map it is given, which a local one would
    // leave dangling.
    static const Json::object_t empty;
    if (data.is_null() && null_is_empty) return empty;
    if (!data.is_object()) {
        throw TypeError(QStringLiteral("%1 must be read from a map").arg(QLatin1String(record)));
    }
    return data.get_ref<const Json::object_t&>();
}

}  // namespace

KeywordReader::KeywordReader(const Json& data, const char* record, bool null_is_empty)
    : map_(stored_object(data, record, null_is_empty)), taken_(map_.size(), false), record_(record) {}

std::optional<std::size_t> KeywordReader::untaken(const char* key) const {
    const auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    // Position in the map doubles as index into taken_, so the stored map must not gain, lose or
    // reorder members while the reader is in use.
    const auto index = std::size_t(it - map_.begin());
    if (taken_[index]) return std::nullopt;
    return index;
}

bool KeywordReader::has(const char* key) const { return untaken(key).has_value(); }

// An entry is given out once: a second take of the same key returns the fallback, and a second
// take_required reports the field as missing.
const Json& KeywordReader::take(const char* key, const Json& fallback) {
    const std::optional<std::size_t> index = untaken(key);
    if (!index) return fallback;
    taken_[*index] = true;
    return (map_.begin() + std::ptrdiff_t(*index))->second;
}

const Json& KeywordReader::take_required(const char* key) {
    if (!has(key)) {
        throw TypeError(QStringLiteral("%1 is missing the required field '%2'")
                            .arg(QLatin1String(record_), QLatin1String(key)));
    }
    return take(key);
}

QString KeywordReader::take_text(const char* key, const QString& fallback) {
    // The fallback covers a missing field only. A stored null is an entry and is read as an empty
    // text.
    return has(key) ? expect_text(take(key), key) : fallback;
}

QString KeywordReader::take_required_text(const char* key) { return expect_text(take_required(key), key); }

double KeywordReader::take_real(const char* key, double fallback) {
    // Here a stored null is a TypeError and does not select the fallback; the flag, integer and
    // list readers below behave the same way.
    return has(key) ? to_real(take(key), key) : fallback;
}

double KeywordReader::take_required_real(const char* key) { return to_real(take_required(key), key); }

bool KeywordReader::take_bool(const char* key, bool fallback) {
    return has(key) ? expect_bool(take(key), key) : fallback;
}

std::int64_t KeywordReader::take_integer(const char* key, std::int64_t fallback) {
    return has(key) ? expect_integer(take(key), key) : fallback;
}

QStringList KeywordReader::take_text_list(const char* key) {
    return has(key) ? text_list(take(key), key) : QStringList();
}

// Call it after the last take, since an entry not yet read counts as unknown. The first such entry
// in stored order is the one named, whatever its value, null included.
void KeywordReader::finish() const {
    std::size_t index = 0;
    for (const auto& [key, value] : map_) {
        if (!taken_[index++]) throw TypeError(QStringLiteral("%1 has no field '%2'").arg(QLatin1String(record_), qstr(key)));
    }
}

}  // namespace raravu_rarive
