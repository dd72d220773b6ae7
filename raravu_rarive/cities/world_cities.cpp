#include "raravu_rarive/cities/world_cities.h"

#include "raravu_rarive/cities/cities.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <string_view>
#include <unordered_map>

namespace raravu_rarive {

namespace {

const QString kIncomplete = QStringLiteral("Incomplete city database: reinstall from the official package");
const char* const kGazetteerHeader =
    "countrycode\tname\talternatenames\tlatitude\tlongitude\ttimezone\tadmin1code\tpopulation";
constexpr std::size_t kMinimumCities = 30000;

// ---- Character classes -------------------------------------------------------------------

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    if (u_charType(UChar32(c)) == U_SPACE_SEPARATOR) return true;
    const UCharDirection direction = u_charDirection(UChar32(c));
    return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
           direction == U_SEGMENT_SEPARATOR;
}

bool in_arabic_block(char32_t c) { return c >= 0x0600 && c <= 0x06FF; }

bool is_decimal_digit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_ascii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) return false;
    }
    return true;
}

// A-Z to a-z in the characters of `text` from `from` on: the whole case folding of ASCII.
void fold_ascii_from(QString& text, qsizetype from) {
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = from; i < text.size(); ++i) {
        if (units[i] >= u'A' && units[i] <= u'Z') units[i] = char16_t(units[i] + 32);
    }
}

// NFKD without the characters of a non-zero canonical combining class, with full case folding
// either before the marks are removed (the search form) or after (the transliteration).
// ASCII needs neither decomposition nor mark removal, and folds by mapping A-Z alone.
QString decomposed_without_marks(const QString& value, bool fold_before_marks, bool fold_after_marks) {
    if (is_ascii(value)) {
        QString text = value;
        if (fold_before_marks || fold_after_marks) fold_ascii_from(text, 0);
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(value.utf16()), int32_t(value.size()));
    icu::UnicodeString text = nfkd ? nfkd->normalize(source, status) : source;
    if (U_FAILURE(status)) text = source;
    if (fold_before_marks) text.foldCase(U_FOLD_CASE_DEFAULT);
    QString kept;
    kept.reserve(text.length());
    const char16_t* units = text.getBuffer();
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(units, i, length, c);
        if (u_getCombiningClass(c) == 0) kept.append(reinterpret_cast<const QChar*>(units + start), i - start);
    }
    return fold_after_marks ? case_fold(kept) : kept;
}

// The forms of the code points below U+0800, one after another in one buffer: the form of `c`
// is units[start[c]] up to units[start[c + 1]].
struct SmallForms {
    std::vector<char16_t> units;
    std::array<std::uint32_t, 0x801> start{};
    qsizetype longest = 0;

    explicit SmallForms(bool fold_before_marks) {
        for (char16_t c = 0; c < 0x800; ++c) {
            const QString form = decomposed_without_marks(QString(QChar(c)), fold_before_marks, !fold_before_marks);
            start[c] = std::uint32_t(units.size());
            units.insert(units.end(), form.utf16(), form.utf16() + form.size());
            longest = std::max(longest, form.size());
        }
        start[0x800] = std::uint32_t(units.size());
    }
};

// Decomposition, case folding and mark removal each map one code point at a time, and the
// canonical reordering of NFKD moves only characters that are removed: the search form (folded
// before the marks go) or the transliteration base (folded after) of a text is that of its code
// points one after another. Those of the code points below U+0800 (Latin, Greek, Cyrillic,
// Hebrew, Arabic: nearly every name of the city data) are made once, which keeps the normaliser
// out of the loading of every city, and are copied into room made for the longest of them, which
// keeps the growth of the text out of every character. The form is appended to `form`, so that a
// search text of several parts is made in one buffer.
void append_decomposed(QString& form, const QString& value, bool fold_before_marks) {
    const qsizetype start = form.size();
    if (is_ascii(value)) {
        form += value;
        fold_ascii_from(form, start);
        return;
    }
    static const SmallForms search_forms(true);
    static const SmallForms transliteration_bases(false);
    const SmallForms& small = fold_before_marks ? search_forms : transliteration_bases;
    const auto* units = reinterpret_cast<const char16_t*>(value.utf16());
    const int32_t length = int32_t(value.size());
    qsizetype written = start;
    form.resize(written + length * small.longest);
    char16_t* out = reinterpret_cast<char16_t*>(form.data()) + written;
    for (int32_t i = 0; i < length;) {
        if (units[i] < 0x800) {
            out = std::copy(small.units.data() + small.start[units[i]], small.units.data() + small.start[units[i] + 1], out);
            ++i;
            continue;
        }
        const int32_t begin = i;
        U16_FWD_1(units, i, length);
        form.truncate(out - reinterpret_cast<const char16_t*>(form.constData()));
        form += decomposed_without_marks(QString(reinterpret_cast<const QChar*>(units + begin), i - begin),
                                         fold_before_marks, !fold_before_marks);
        written = form.size();
        form.resize(written + (length - i) * small.longest);
        out = reinterpret_cast<char16_t*>(form.data()) + written;
    }
    written = out - reinterpret_cast<const char16_t*>(form.constData());
    form.truncate(written);
}

void append_search_form(QString& form, const QString& value) { append_decomposed(form, value, true); }

QString untrimmed_search_form(const QString& value) {
    QString form;
    append_search_form(form, value);
    return form;
}

// Every white space character lies in the BMP, so trimming may look at UTF-16 units.
QStringView trimmed_view(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white_space(text[begin].unicode())) ++begin;
    while (end > begin && is_white_space(text[end - 1].unicode())) --end;
    return text.sliced(begin, end - begin);
}

QString trimmed_text(const QString& text) {
    const QStringView trimmed = trimmed_view(text);
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

// The letters a-z that a text holds, one bit each.
std::uint32_t latin_letters(QStringView text) {
    std::uint32_t letters = 0;
    const char16_t* const end = text.utf16() + text.size();
    for (const char16_t* c = text.utf16(); c != end; ++c) {
        if (*c >= u'a' && *c <= u'z') letters |= 1u << (*c - u'a');
    }
    return letters;
}

std::string fold_key(const QString& text) {
    if (!is_ascii(text)) return case_fold(text).toStdString();
    std::string key(std::size_t(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = char(text[i].unicode());
        key[std::size_t(i)] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    return key;
}

// Buffers that a loading reuses from one name to the next, so that the transliteration of a
// name allocates its result alone.
struct NameBuffers {
    QString decomposed;
    QString kept;
};

QString latin_to_arabic(const QString& value, NameBuffers& buffers);
QString arabic_name(const QStringList& names, const QString& fallback, NameBuffers& buffers);

// ---- Files ---------------------------------------------------------------------------------

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return data;
}

QString strict_utf8(const QByteArray& data, const QString& what) {
    if (data.startsWith("\xEF\xBB\xBF")) throw ValueError(QStringLiteral("%1 starts with a byte-order mark").arg(what));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(data);
    if (decoder.hasError()) throw ValueError(QStringLiteral("%1 is not valid UTF-8").arg(what));
    return text;
}

// Whole zlib (window_bits 15) or gzip (16 + 15) stream; gzip members may follow each other.
// The output grows in place from `expected` bytes, so that a file of known size is inflated
// without a copy.
QByteArray inflate_all(const QByteArray& data, int window_bits, qsizetype expected, const QString& what) {
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) throw ValueError(QStringLiteral("%1: %2").arg(what, "no decoder"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out(std::max<qsizetype>(expected, 1 << 16), Qt::Uninitialized);
    qsizetype written = 0;
    int result = Z_OK;
    while (true) {
        if (written == out.size()) out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = uInt(std::min<qsizetype>(out.size() - written, 1 << 30));
        const uInt room = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        written += qsizetype(room - stream.avail_out);
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0 || window_bits < 16) break;
            inflateReset(&stream);  // a further gzip member
            continue;
        }
        if (result != Z_OK) break;
        if (stream.avail_in == 0 && stream.avail_out != 0) break;  // input ended inside the stream
    }
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete) throw ValueError(QStringLiteral("%1 is not a complete compressed stream").arg(what));
    out.truncate(written);
    return out;
}

// The size a gzip file gives in its trailer for its (last) member, believed only up to a
// ratio that deflate reaches on real text, so that a damaged trailer asks for no huge buffer.
qsizetype gzip_size_hint(const QByteArray& data) {
    if (data.size() < 18) return 0;
    const auto* tail = reinterpret_cast<const unsigned char*>(data.constData() + data.size() - 4);
    const qsizetype size = qsizetype(tail[0] | tail[1] << 8 | tail[2] << 16 | std::uint32_t(tail[3]) << 24);
    return size <= data.size() * 32 ? size : 0;
}

// The values of a JSON array of objects, in a text known to be UTF-8.
Json parse_array_file(const QByteArray& data, const QString& what) {
    Json parsed;
    try {
        parsed = parse_json(std::string_view(data.constData(), std::size_t(data.size())));
    } catch (const ValueError& error) {
        throw ValueError(QStringLiteral("%1 is not valid JSON: %2").arg(what, error.message()));
    }
    if (!parsed.is_array()) throw TypeError(QStringLiteral("%1 is not a JSON array").arg(what));
    for (const auto& item : parsed) {
        if (!item.is_object()) throw TypeError(QStringLiteral("%1 holds an element that is not an object").arg(what));
    }
    return parsed;
}

QString required_text(const Json& object, const char* key, const QString& what) {
    const auto found = object.find(key);
    if (found == object.end()) throw LookupError(QStringLiteral("%1 without \"%2\"").arg(what, QLatin1String(key)));
    return to_text(*found);
}

// Reads the members named by its keys of the objects of a JSON array, without a JSON value
// each, while every member is a text: the shape of the countries and regions files. Any other
// value or shape stops it, and the caller reads the file as JSON values instead.
class TextTableReader {
public:
    explicit TextTableReader(const std::vector<const char*>& keys) : keys_(keys) {}

    std::vector<std::vector<std::optional<std::string>>> rows;  // a text for each key, or none

    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(Json::number_integer_t) { return false; }
    bool number_unsigned(Json::number_unsigned_t) { return false; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return false; }
    bool binary(Json::binary_t&) { return false; }
    bool string(Json::string_t& value) {
        if (depth_ != 2) return false;
        if (slot_ < keys_.size()) rows.back()[slot_] = std::move(value);  // a repeated key: the later text
        return true;
    }
    bool key(Json::string_t& value) {
        slot_ = std::size_t(std::find(keys_.begin(), keys_.end(), std::string_view(value)) - keys_.begin());
        return true;
    }
    bool start_object(std::size_t) {
        if (depth_ != 1) return false;
        rows.emplace_back(keys_.size());
        depth_ = 2;
        return true;
    }
    bool start_array(std::size_t) {
        if (depth_ != 0) return false;
        depth_ = 1;
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool close() {
        --depth_;
        return true;
    }

    const std::vector<const char*>& keys_;
    int depth_ = 0;            // 1 inside the array, 2 inside one of its objects
    std::size_t slot_ = 0;     // the key's place in keys_, or keys_.size() for another key
};

// The texts of `keys` of each object of the array file `name` in `folder`, in file order. A file
// of texts alone is read without a JSON value for each; any other is read as JSON values, where
// a missing key is a LookupError naming `record` and the key, and a value that is no text is
// taken as its text.
std::vector<std::vector<QString>> text_table(const QString& folder, const QString& name, const QString& record,
                                             const std::vector<const char*>& keys) {
    const QByteArray data = read_bytes(folder + QLatin1Char('/') + name);
    (void)strict_utf8(data, name);
    std::vector<std::vector<QString>> table;
    TextTableReader reader(keys);
    if (sax_parse_json<Json>(std::string_view(data.constData(), std::size_t(data.size())), reader) &&
        std::all_of(reader.rows.begin(), reader.rows.end(), [](const auto& row) {
            return std::all_of(row.begin(), row.end(), [](const auto& text) { return text.has_value(); });
        })) {
        table.reserve(reader.rows.size());
        for (const auto& row : reader.rows) {
            std::vector<QString>& texts = table.emplace_back();
            for (const auto& text : row) texts.push_back(qstr(*text));
        }
        return table;
    }
    for (const auto& item : parse_array_file(data, name)) {
        std::vector<QString>& texts = table.emplace_back();
        for (const char* key : keys) texts.push_back(required_text(item, key, record));
    }
    return table;
}

// Reads the top-level object of the city data straight into one record per member, in member
// order, keeping only the values of the keys a city record has; a repeated member name keeps its
// first place and takes the later value, and a repeated key inside a record the later one.
class CityMapReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit CityMapReader(std::size_t expected) {
        records_.reserve(expected);
        members_.reserve(expected);
    }

    bool top_is_object = false;

    // The records once the parse has ended. Every member was read into a record of its own; a
    // repeated name is settled here, by sorting the names' hashes, which costs less than
    // looking each name up as it comes.
    std::vector<CityRecord> take_records() {
        std::vector<std::pair<std::size_t, std::size_t>> hashed;  // (hash of the name, place)
        hashed.reserve(members_.size());
        for (std::size_t i = 0; i < members_.size(); ++i) hashed.emplace_back(std::hash<std::string>{}(members_[i]), i);
        std::sort(hashed.begin(), hashed.end());
        std::vector<bool> dropped(records_.size(), false);
        bool repeated = false;
        for (std::size_t run = 0; run < hashed.size();) {
            std::size_t run_end = run + 1;
            while (run_end < hashed.size() && hashed[run_end].first == hashed[run].first) ++run_end;
            // Within a run, in file order: the first place of each name takes its last record.
            for (std::size_t a = run; a < run_end; ++a) {
                const std::size_t first = hashed[a].second;
                if (dropped[first]) continue;
                std::size_t last = first;
                for (std::size_t b = a + 1; b < run_end; ++b) {
                    const std::size_t later = hashed[b].second;
                    if (!dropped[later] && members_[later] == members_[first]) {
                        dropped[later] = true;
                        last = later;
                    }
                }
                if (last != first) {
                    records_[first] = std::move(records_[last]);
                    repeated = true;
                }
            }
            run = run_end;
        }
        if (repeated) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                if (dropped[i]) continue;
                if (kept != i) records_[kept] = std::move(records_[i]);
                ++kept;
            }
            records_.resize(kept);
        }
        return std::move(records_);
    }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return scalar(Json(value)); }
    bool string(string_t& value) {
        // Texts, nearly every value of the data, go into their fields without a JSON value.
        if (skip_ == 0 && stack_.empty() && depth_ == 2) {
            if (field_) field_->set_text(value);
            if (names_) records_[current_].alternatenames.clear();  // a text is no list of names
            return true;
        }
        if (skip_ == 0 && stack_.empty() && depth_ == 3) {
            records_[current_].alternatenames.push_back(value);
            return true;
        }
        return scalar(Json(std::move(value)));
    }
    bool binary(binary_t&) { return false; }
    bool key(string_t& value) {
        if (skip_ > 0) return true;
        if (!stack_.empty()) {
            key_ = std::move(value);
        } else if (depth_ == 1) {
            member_ = std::move(value);
        } else {
            field_ = records_[current_].field(value);
            names_ = value == "alternatenames";
        }
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    void begin_record() {
        members_.push_back(std::move(member_));
        records_.emplace_back();
        current_ = records_.size() - 1;
        field_ = nullptr;
        names_ = false;
    }
    Json* nested_slot() {
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(nullptr);
            return &parent.back();
        }
        return &parent[key_];
    }
    bool scalar(Json value) {
        if (skip_ > 0 || depth_ == 3) return true;  // nothing but texts is a name
        if (!stack_.empty()) {
            *nested_slot() = std::move(value);
            return true;
        }
        switch (depth_) {
        case 0:
            return false;  // a bare value is no city object
        case 1:
            begin_record();
            records_[current_].is_object = false;
            return true;
        default:
            if (field_) field_->set(std::move(value));
            if (names_) records_[current_].alternatenames.clear();
            return true;
        }
    }
    bool open(bool object) {
        if (skip_ > 0 || depth_ == 3) {
            ++skip_;  // a container inside the names holds none of them
            return true;
        }
        if (!stack_.empty()) {
            Json* target = nested_slot();
            *target = object ? Json::object() : Json::array();
            stack_.push_back(target);
            return true;
        }
        switch (depth_) {
        case 0:
            if (!object) return false;
            top_is_object = true;
            depth_ = 1;
            return true;
        case 1:
            begin_record();
            if (object) {
                depth_ = 2;
            } else {
                records_[current_].is_object = false;
                skip_ = 1;
            }
            return true;
        default:
            if (names_) {
                records_[current_].alternatenames.clear();
                if (object) {
                    skip_ = 1;
                } else {
                    depth_ = 3;  // inside the list of names
                }
            } else if (field_) {
                field_->set(object ? Json::object() : Json::array());
                stack_.push_back(&*field_->other);
            } else {
                skip_ = 1;
            }
            return true;
        }
    }
    bool close() {
        if (skip_ > 0) {
            --skip_;
        } else if (!stack_.empty()) {
            stack_.pop_back();
        } else {
            --depth_;
        }
        return true;
    }

    int depth_ = 0;       // 1 inside the top object, 2 inside a record, 3 inside its list of names
    int skip_ = 0;        // open containers of a value that no field takes
    std::vector<Json*> stack_;
    std::size_t current_ = 0;
    CityRecord::Value* field_ = nullptr;
    bool names_ = false;  // the key is "alternatenames"
    std::string member_;
    std::string key_;
    std::vector<CityRecord> records_;
    std::vector<std::string> members_;  // the member name of each record
};

// The records of an inflated and parsed gzip city file.
std::vector<CityRecord> parse_city_file(const QByteArray& packed) {
    const QByteArray text =
        inflate_all(packed, 16 + MAX_WBITS, gzip_size_hint(packed), QStringLiteral("world_cities.json.gz"));
    if (text.startsWith("\xEF\xBB\xBF")) throw ValueError(QStringLiteral("City data starts with a byte-order mark"));
    CityMapReader reader(std::size_t(text.size() / 160));  // about the size of one record
    const bool parsed = sax_parse_json<Json>(std::string_view(text.constData(), std::size_t(text.size())), reader);
    if (!parsed || !reader.top_is_object) throw ValueError(QStringLiteral("City data is not a JSON object"));
    return reader.take_records();
}

// The records of the city file, or of the gazetteer when the city file cannot be used. The file
// inflates and parses on a worker from construction on, while the caller loads the countries
// and regions; its digest is taken when the records are asked for, on the caller's thread,
// which would otherwise only wait: a third thread would cost more than it saves.
class CityRecordReading {
public:
    explicit CityRecordReading(const QString& folder) : folder_(folder) {
        try {
            packed_ = read_bytes(folder + QStringLiteral("/world_cities.json.gz"));
        } catch (const Error&) {
            return;  // the gazetteer's turn
        }
        parsed_ = std::async(std::launch::async, [packed = packed_] { return parse_city_file(packed); });
    }

    // A damaged or missing city file, or one whose digest differs, is replaced by the gazetteer
    // without a word; the gazetteer's own failure is not caught. A mismatch outweighs any failure
    // of the parse and discards what it made.
    std::vector<CityRecord> records() {
        if (!parsed_.valid()) return offline_gazetteer_cities(folder_);
        bool usable = true;
        try {
            const QByteArray digest_file = read_bytes(folder_ + QStringLiteral("/world_cities.sha256"));
            const QString expected = strict_utf8(digest_file, QStringLiteral("world_cities.sha256")).trimmed();
            usable = expected == QString::fromLatin1(QCryptographicHash::hash(packed_, QCryptographicHash::Sha256).toHex());
        } catch (const Error&) {
            usable = false;
        }
        if (!usable) return offline_gazetteer_cities(folder_);
        try {
            return parsed_.get();
        } catch (const Error&) {
            return offline_gazetteer_cities(folder_);
        }
    }

private:
    QString folder_;
    QByteArray packed_;
    std::future<std::vector<CityRecord>> parsed_;  // waits for the worker when dropped
};

// ---- City record fields ------------------------------------------------------------------

const CityRecord::Value& required_field(const CityRecord& record, const CityRecord::Value& value, const char* key) {
    if (!record.is_object) throw TypeError(QStringLiteral("City record is not an object"));
    if (!value.present) throw LookupError(QStringLiteral("City record without \"%1\"").arg(QLatin1String(key)));
    return value;
}

QString text_of(const CityRecord::Value& value) { return value.other ? to_text(*value.other) : qstr(value.text); }

QString required_text(const CityRecord& record, const CityRecord::Value& value, const char* key) {
    return text_of(required_field(record, value, key));
}

double coordinate(const CityRecord& record, const CityRecord::Value& field, const char* key) {
    const CityRecord::Value& value = required_field(record, field, key);
    if (!value.other) {
        bool ok = false;
        const double number = qstr(value.text).trimmed().toDouble(&ok);
        if (ok) return number;
        throw ValueError(QStringLiteral("City record %1 is not a number: %2").arg(QLatin1String(key), text_of(value)));
    }
    if (value.other->is_number()) return value.other->get<double>();
    throw TypeError(QStringLiteral("City record %1 is not a number: %2").arg(QLatin1String(key), text_of(value)));
}

QStringList alternate_names(const CityRecord& record) {
    QStringList names;
    if (record.alternatenames.empty()) return names;
    names.reserve(qsizetype(record.alternatenames.size()));
    for (const std::string& name : record.alternatenames) names.append(qstr(name));
    return names;
}

QString joined(std::initializer_list<QString> parts) {
    QString text;
    bool first = true;
    for (const QString& part : parts) {
        if (!first) text += QLatin1Char(' ');
        text += part;
        first = false;
    }
    return text;
}

}  // namespace

// ---- Bilingual names -------------------------------------------------------------------------

QString _normalized(const QString& value) { return trimmed_text(untrimmed_search_form(value)); }

bool _contains_arabic(const QString& value) {
    for (QChar c : value) {
        if (in_arabic_block(c.unicode())) return true;  // the block lies in the BMP
    }
    return false;
}

namespace {

QString latin_to_arabic(const QString& value, NameBuffers& buffers) {
    struct Replacement {
        QString latin;
        QString arabic;
        std::uint32_t letters;  // those of `latin`
    };
    static const std::vector<Replacement> replacements = [] {
        std::vector<Replacement> table;
        for (const auto& [latin, arabic] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"sch", "ش"}, {"tch", "تش"}, {"sh", "ش"}, {"ch", "تش"}, {"th", "ث"}, {"kh", "خ"},
                 {"gh", "غ"}, {"ph", "ف"}, {"qu", "ك"}, {"ck", "ك"}, {"zh", "ج"}}) {
            const QString text = QString::fromLatin1(latin);
            table.push_back({text, QString::fromUtf8(arabic), latin_letters(text)});
        }
        return table;
    }();
    static constexpr QStringView letters[26]{
        u"\u0627", u"\u0628", u"\u0643", u"\u062F", u"\u064A", u"\u0641", u"\u063A", u"\u0647", u"\u064A",
        u"\u062C", u"\u0643", u"\u0644", u"\u0645", u"\u0646", u"\u0648", u"\u0628", u"\u0642", u"\u0631",
        u"\u0633", u"\u062A", u"\u0648", u"\u0641", u"\u0648", u"\u0643\u0633", u"\u064A", u"\u0632",
    };
    QString& text = buffers.decomposed;
    text.truncate(0);
    append_decomposed(text, value, false);
    // A replacement can change only a text that holds all of its letters, and most names lack one
    // of them. Replacing takes letters away only, so the letters found first never miss one.
    const std::uint32_t present = latin_letters(text);
    for (const Replacement& replacement : replacements) {
        if ((replacement.letters & ~present) == 0 && text.contains(replacement.latin)) {
            text.replace(replacement.latin, replacement.arabic);
        }
    }

    // Each kept character takes at most two units (a letter's Arabic letters, or its own), so the
    // result is written into a buffer of that size.
    QString& kept = buffers.kept;
    kept.resize(text.size() * 2);
    char16_t* out = reinterpret_cast<char16_t*>(kept.data());
    const auto put = [&out](QStringView part) {
        for (const QChar c : part) *out++ = c.unicode();  // one or two units: no call to a copy
    };
    bool in_space = false;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const int32_t length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(units, i, length, c);
        if (c >= 'a' && c <= 'z') {
            put(letters[c - 'a']);
            in_space = false;
        } else if (is_white_space(char32_t(c))) {
            if (!in_space) *out++ = u' ';
            in_space = true;
        } else if (in_arabic_block(char32_t(c)) || is_decimal_digit(char32_t(c)) || c == '-' || c == '\'' || c == '.') {
            put(QStringView(units + start, i - start));
            in_space = false;
        }
    }
    const QStringView result = trimmed_view(QStringView(kept.constData(), out - reinterpret_cast<const char16_t*>(kept.constData())));
    return result.isEmpty() ? value : result.toString();
}

QString arabic_name(const QStringList& names, const QString& fallback, NameBuffers& buffers) {
    // Ranking key: characters of the Arabic block outside the basic letters, then length.
    using Score = std::pair<std::size_t, std::size_t>;
    const auto score = [](const QString& name) -> std::optional<Score> {
        std::size_t non_standard = 0;
        std::size_t points = 0;
        const auto* units = reinterpret_cast<const char16_t*>(name.utf16());
        const int32_t length = int32_t(name.size());
        for (int32_t i = 0; i < length; ++points) {
            UChar32 c;
            U16_NEXT(units, i, length, c);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return std::nullopt;
            if (in_arabic_block(char32_t(c)) && (c < 0x0621 || c > 0x064A)) ++non_standard;
        }
        if (points < 2 || points > 45) return std::nullopt;
        return Score(non_standard, points);
    };
    const QString* best = nullptr;
    Score best_score;
    for (const QString& name : names) {
        if (!_contains_arabic(name)) continue;
        const std::optional<Score> candidate = score(name);
        if (candidate && (best == nullptr || *candidate < best_score)) {
            best = &name;
            best_score = *candidate;
        }
    }
    return best ? *best : latin_to_arabic(fallback, buffers);
}

}  // namespace

QString _latin_to_arabic(const QString& value) {
    NameBuffers buffers;
    return latin_to_arabic(value, buffers);
}

QString _arabic_name(const QStringList& names, const QString& fallback) {
    NameBuffers buffers;
    return arabic_name(names, fallback, buffers);
}

QString BilingualPlace::label() const { return name_en + QStringLiteral(" \u2014 ") + name_ar; }

QString world_city_data_folder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/raravu_rarive/data"); }

void CityRecord::Value::set_text(std::string_view value) {
    present = true;
    text.assign(value);
    other.reset();
}

void CityRecord::Value::set(Json value) {
    present = true;
    text.clear();
    other = std::move(value);
}

Json CityRecord::Value::json() const { return other ? *other : Json(text); }

CityRecord::Value* CityRecord::field(std::string_view key) {
    // Every key of every record comes here: the length picks the one or two candidates.
    switch (key.size()) {
    case 4: return key == "name" ? &name : nullptr;
    case 8: return key == "latitude" ? &latitude : key == "timezone" ? &timezone : nullptr;
    case 9: return key == "longitude" ? &longitude : nullptr;
    case 10: return key == "admin1code" ? &admin1code : key == "population" ? &population : nullptr;
    case 11: return key == "countrycode" ? &countrycode : nullptr;
    default: return nullptr;
    }
}

std::vector<CityRecord> offline_gazetteer_cities(const QString& data_folder) {
    const QString path = data_folder + QStringLiteral("/gazetteer.tsv.zlib");
    QByteArray text;
    try {
        const QByteArray packed = read_bytes(path);
        text = inflate_all(packed, MAX_WBITS, packed.size() * 4, path);
    } catch (const ValueError& error) {
        throw OSError(QStringLiteral("Offline gazetteer is damaged: %1").arg(error.message()));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder(text);
    if (decoder.hasError()) throw OSError(QStringLiteral("Offline gazetteer is damaged: %1 is not UTF-8").arg(path));
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != kGazetteerHeader) {
        throw OSError(QStringLiteral("Offline gazetteer is damaged: %1 has no header").arg(path));
    }
    std::vector<CityRecord> records;
    records.reserve(std::size_t(lines.size()));
    for (qsizetype row = 1; row < lines.size(); ++row) {
        const QByteArray& line = lines[row];
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 8) throw OSError(QStringLiteral("Offline gazetteer is damaged at line %1").arg(row + 1));
        CityRecord& record = records.emplace_back();
        for (const QByteArray& name : fields[2].split(',')) {
            if (!name.isEmpty()) record.alternatenames.push_back(name.toStdString());
        }
        const auto view = [&](int field) { return std::string_view(fields[field].constData(), std::size_t(fields[field].size())); };
        record.countrycode.set_text(view(0));
        record.name.set_text(view(1));
        record.latitude.set_text(view(3));
        record.longitude.set_text(view(4));
        record.timezone.set_text(view(5));
        record.admin1code.set_text(view(6));
        record.population.set_text(view(7));
    }
    return records;
}

// ---- The index ---------------------------------------------------------------------------------

WorldCityIndex::WorldCityIndex() : WorldCityIndex(world_city_data_folder()) {}

WorldCityIndex::WorldCityIndex(const QString& data_folder) {
    // A failure of the countries or regions comes first, as it would one after the other: the
    // reading waits for its worker and drops its result.
    CityRecordReading cities(data_folder);
    load_countries(data_folder);
    load_regions(data_folder);
    std::vector<CityRecord> records = cities.records();
    if (records.size() < kMinimumCities) throw ValueError(kIncomplete);
    index_cities(std::move(records));
}

WorldCityIndex::WorldCityIndex(const std::vector<BilingualPlace>& countries, std::vector<CityRecord> cities) {
    for (const BilingualPlace& country : countries) _countries[country.code] = country;
    index_cities(std::move(cities));
}

void WorldCityIndex::index_cities(std::vector<CityRecord> records) {
    load_cities(records);
    records = {};  // no longer needed while the rest is built
    merge_builtin_cities();
    file_by_region();
    rank_for_search();
}

void WorldCityIndex::load_countries(const QString& folder) {
    for (std::vector<QString>& row : text_table(folder, QStringLiteral("countries.json"), QStringLiteral("Country record"),
                                                {"code", "name_en", "name_ar"})) {
        _countries[row[0]] = BilingualPlace{row[0], std::move(row[1]), std::move(row[2])};
    }
}

void WorldCityIndex::load_regions(const QString& folder) {
    NameBuffers buffers;
    for (const std::vector<QString>& row : text_table(folder, QStringLiteral("admin1.json"), QStringLiteral("Region record"),
                                                      {"country_code", "admin_code", "name_en", "name_ar"})) {
        const QString& name_en = row[2];
        const QString& name_ar = row[3];
        _regions[{row[0], row[1]}] =
            BilingualPlace{row[1], name_en, _contains_arabic(name_ar) ? name_ar : latin_to_arabic(name_en, buffers)};
    }
}

void WorldCityIndex::load_cities(const std::vector<CityRecord>& records) {
    static const QString iraq = QStringLiteral("IQ");
    _entries.reserve(records.size() + BUILTIN_CITIES.size());
    // Zones and codes: one text each, shared by the cities that have it.
    std::unordered_map<std::string, QString> shared;
    const auto shared_text = [&shared](const CityRecord::Value& value) {
        if (value.other) return to_text(*value.other);
        const auto [found, inserted] = shared.try_emplace(value.text);
        if (inserted) found->second = qstr(value.text);
        return found->second;
    };
    // What the cities of one country share: the country, and the search form of its part of the
    // search text (the form of a text is that of its code points one after another).
    struct CountryPart {
        BilingualPlace place;
        QString form;
    };
    QHash<QString, CountryPart> parts;
    QString searchable;  // each city's search text is made here, then copied at its own size
    NameBuffers buffers;
    for (const CityRecord& record : records) {
        const QString code = shared_text(required_field(record, record.countrycode, "countrycode"));
        auto part = parts.constFind(code);
        if (part == parts.constEnd()) {
            // A code without a country record stands for itself, with its Arabic name
            // transliterated; it is not added to the countries.
            const auto known = _countries.find(code);
            BilingualPlace place =
                known != _countries.end() ? known->second : BilingualPlace{code, code, _latin_to_arabic(code)};
            QString form = untrimmed_search_form(joined({place.name_ar, place.name_en, code}));
            part = parts.insert(code, CountryPart{std::move(place), std::move(form)});
        }
        const BilingualPlace& country = part->place;
        QString name_en = required_text(record, record.name, "name");
        if (code == iraq) {
            const QString folded = _normalized(name_en);
            if (folded == QLatin1String("heet") || folded == QLatin1String("hit")) name_en = QStringLiteral("Heet");
        }
        WorldCity city;
        Location& location = city.location;
        location.name_ar = arabic_name(alternate_names(record), name_en, buffers);
        location.name_en = name_en;
        location.country_ar = country.name_ar;
        location.country_en = country.name_en;
        location.latitude = coordinate(record, record.latitude, "latitude");
        location.longitude = coordinate(record, record.longitude, "longitude");
        location.timezone = shared_text(required_field(record, record.timezone, "timezone"));
        city.country_code = part.key();
        city.admin_code = record.admin1code.present ? shared_text(record.admin1code) : QString();
        city.population = record.population.present ? to_int(record.population.json()) : 0;
        searchable.truncate(0);
        append_search_form(searchable, location.name_ar);
        searchable += QLatin1Char(' ');
        append_search_form(searchable, name_en);
        searchable += QLatin1Char(' ');
        searchable += part->form;
        city.searchable = trimmed_view(searchable).toString();
        city.name_key = fold_key(name_en);
        _entries.push_back(std::move(city));
    }
}

void WorldCityIndex::merge_builtin_cities() {
    // The entries of each built-in country, in list order, gathered in one pass; their normalised
    // English names are made when first compared.
    QHash<QString, std::vector<std::size_t>> by_country;
    for (const auto& pair : COUNTRY_CODES_BY_NAME) by_country[QString::fromLatin1(pair.second)];
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const auto found = by_country.find(_entries[i].country_code);
        if (found != by_country.end()) found->push_back(i);
    }
    std::vector<std::optional<QString>> names(_entries.size());
    const auto normalized_name = [&](std::size_t position) -> const QString& {
        if (!names[position]) names[position] = _normalized(_entries[position].location.name_en);
        return *names[position];
    };
    for (const Location& row : BUILTIN_CITIES) {
        const auto code_row = std::find_if(COUNTRY_CODES_BY_NAME.begin(), COUNTRY_CODES_BY_NAME.end(),
                                           [&](const auto& pair) { return QString::fromUtf8(pair.first) == row.country_en; });
        if (code_row == COUNTRY_CODES_BY_NAME.end()) continue;
        const QString code = QString::fromLatin1(code_row->second);
        const QString wanted = _normalized(row.name_en);

        WorldCity city;
        city.location = row;
        city.country_code = code;
        city.searchable = _normalized(joined({row.name_ar, row.name_en, row.country_ar, row.country_en}));
        city.name_key = fold_key(row.name_en);

        std::vector<std::size_t>& candidates = by_country[code];
        std::optional<std::size_t> match;
        std::optional<std::size_t> nearest;
        double nearest_distance = 0.0;
        for (std::size_t i : candidates) {
            const WorldCity& entry = _entries[i];
            if (normalized_name(i) == wanted) {
                match = i;
                break;
            }
            const double dlat = entry.location.latitude - row.latitude;
            const double dlon = entry.location.longitude - row.longitude;
            const double distance = dlat * dlat + dlon * dlon;
            if (!nearest || distance < nearest_distance) {
                nearest = i;
                nearest_distance = distance;
            }
        }
        if (match) {
            city.admin_code = _entries[*match].admin_code;
            city.population = _entries[*match].population;
            _entries[*match] = std::move(city);
            names[*match] = wanted;
            continue;
        }
        // The scan stopped early only on a match, so `nearest` has seen every candidate.
        if (nearest) city.admin_code = _entries[*nearest].admin_code;
        _entries.push_back(std::move(city));
        names.push_back(wanted);
        candidates.push_back(_entries.size() - 1);  // later rows of the country see it
    }
}

void WorldCityIndex::file_by_region() {
    _by_region.reserve(qsizetype(_regions.size()) + 16);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        _by_region[{_entries[i].country_code, _entries[i].admin_code}].push_back(i);
    }
    // Equal names keep their load order, as a stable sort would keep them, without its buffer.
    for (auto& list : _by_region) {
        std::sort(list.begin(), list.end(), [this](std::size_t a, std::size_t b) {
            const int names = _entries[a].name_key.compare(_entries[b].name_key);
            return names != 0 ? names < 0 : a < b;
        });
    }
}

void WorldCityIndex::rank_for_search() {
    // Population descending, then the folded English name, then load order: a total order, so
    // the first matches in it are those a stable sort of all matches would put first.
    // The populations sort beside the positions, so that only equal populations look at the
    // entries themselves, scattered as they are in memory.
    struct Key {
        std::int64_t population;
        std::size_t position;
    };
    std::vector<Key> order;
    order.reserve(_entries.size());
    for (std::size_t i = 0; i < _entries.size(); ++i) order.push_back({_entries[i].population, i});
    std::sort(order.begin(), order.end(), [this](const Key& x, const Key& y) {
        if (x.population != y.population) return x.population > y.population;
        const int names = _entries[x.position].name_key.compare(_entries[y.position].name_key);
        return names != 0 ? names < 0 : x.position < y.position;
    });
    // The search texts lie one after another in that order, so a search reads them in one sweep.
    qsizetype total = 0;
    for (const WorldCity& city : _entries) total += city.searchable.size();
    _ranked_texts.reserve(total);
    _by_rank.reserve(order.size());
    for (const Key& key : order) {
        const QString& text = _entries[key.position].searchable;
        _by_rank.push_back({key.position, _ranked_texts.size(), text.size()});
        _ranked_texts += text;
    }
}

// ---- Queries -----------------------------------------------------------------------------------

namespace {

std::vector<BilingualPlace> sorted_by_english_name(std::vector<BilingualPlace> places) {
    std::vector<std::pair<std::string, BilingualPlace>> keyed;
    keyed.reserve(places.size());
    for (BilingualPlace& place : places) keyed.emplace_back(fold_key(place.name_en), std::move(place));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    places.clear();
    for (auto& [key, place] : keyed) places.push_back(std::move(place));
    return places;
}

}  // namespace

// Every city is filed under its country and region: the few thousand regions name the countries
// and their regions that hold cities, where reading every city took milliseconds of the pass
// that filled the pickers, and again at each choice of a country.
std::vector<BilingualPlace> WorldCityIndex::countries() const {
    std::set<QString> codes;
    for (auto key = _by_region.keyBegin(); key != _by_region.keyEnd(); ++key) codes.insert(key->first);
    std::vector<BilingualPlace> places;
    for (const QString& code : codes) {
        const auto found = _countries.find(code);
        if (found != _countries.end()) places.push_back(found->second);
    }
    return sorted_by_english_name(std::move(places));
}

std::vector<BilingualPlace> WorldCityIndex::regions(const QString& country_code) const {
    std::set<QString> admin_codes;
    for (auto key = _by_region.keyBegin(); key != _by_region.keyEnd(); ++key) {
        if (key->first == country_code) admin_codes.insert(key->second);
    }
    std::vector<BilingualPlace> places;
    for (const QString& admin : admin_codes) {
        const auto found = _regions.find({country_code, admin});
        if (found != _regions.end()) {
            places.push_back(found->second);
        } else {
            places.push_back(BilingualPlace{admin, QStringLiteral("Other"), QString::fromUtf8("أخرى")});
        }
    }
    return sorted_by_english_name(std::move(places));
}

std::vector<Location> WorldCityIndex::cities(const QString& country_code, const QString& admin_code) const {
    std::vector<Location> list;
    const auto found = _by_region.constFind({country_code, admin_code});
    if (found == _by_region.constEnd()) return list;
    list.reserve(found->size());
    for (std::size_t position : *found) list.push_back(_entries[position].location);
    return list;
}

std::optional<std::pair<QString, QString>> WorldCityIndex::codes_for_location(const Location& location) const {
    for (const WorldCity& city : _entries) {
        if (std::abs(city.location.latitude - location.latitude) < 0.0001 &&
            std::abs(city.location.longitude - location.longitude) < 0.0001) {
            return std::pair{city.country_code, city.admin_code};
        }
    }
    return std::nullopt;
}

std::vector<Location> WorldCityIndex::search(const QString& query, qsizetype limit) const {
    std::vector<Location> results;
    if (limit <= 0) return results;
    // Every white space character lies in the BMP, so the words may be cut at UTF-16 units.
    const QString needle = _normalized(query);
    std::vector<QString> words;
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= needle.size(); ++i) {
        if (i == needle.size() || is_white_space(needle[i].unicode())) {
            if (i > begin) words.push_back(needle.mid(begin, i - begin));
            begin = i + 1;
        }
    }

    // The entries are walked in result order, so the first `limit` matches are the answer.
    for (const Ranked& ranked : _by_rank) {
        const QStringView text(_ranked_texts.constData() + ranked.start, ranked.length);
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return text.contains(w); })) {
            results.push_back(_entries[ranked.position].location);
            if (qsizetype(results.size()) == limit) break;
        }
    }
    return results;
}

}  // namespace raravu_rarive
