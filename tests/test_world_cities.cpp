/*
 * Checks how an index of world cities is read from a data folder, merged with the built-in cities,
 * queried, and built in the background for a window. Tests make Json records, turn them into a
 * JSON object or a tab-separated table, compress that into a temporary folder and construct an
 * index on its path. Filler cities bring a folder up to the 30000 records that loading demands,
 * and the name of the first one tells which of the two city files was read. The query tests share
 * one index and only read it. The last tests paint a real widget, so they need a Qt application
 * with an event loop on the test's thread.
 */
#include "raravu_rarive/cities/cities.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/cities/world_city_index_holder.h"

#include <QCoreApplication>
#include <QWidget>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <set>
#include <memory>

using namespace raravu_rarive;

namespace {

// Reads the literal as UTF-8, so the Arabic and accented names in the tests reach QString as the
// characters written here.
QString u(const char* text) { return QString::fromUtf8(text); }

// ---- Writing data folders ------------------------------------------------------------------

QByteArray deflate_bytes(const QByteArray& data, int window_bits) {
    // The window_bits argument also picks the wrapper: plain MAX_WBITS gives a zlib stream, as the
    // gazetteer uses, and 16 more gives gzip, as the city file uses. Level 1 favours speed, which
    // counts with 30000 records per folder.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest size the result can have, so the single Z_FINISH call below
    // has room to end the stream. The buffer is cut to the bytes really written afterwards;
    // without that cut, zero bytes would trail the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
QByteArray gzip_bytes(const QByteArray& data) { return deflate_bytes(data, 16 + MAX_WBITS); }

// toHex writes lower-case digits, and the loader needs them so: ChecksumFileForms shows that the
// same digest in upper case is not accepted.
QString sha256_hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A failed ASSERT leaves only this function, so a caller carries on with the file unwritten and
// the test marked as failed. The data is flushed when the QFile goes out of scope, before an index
// can read it.
void write_fixture(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

Json city(const char* code, const QString& name, double latitude, double longitude, const char* admin = nullptr,
          std::int64_t population = -1, const QStringList& alternates = {}) {
    // Optional members are left out rather than written empty: a null admin, an empty list of
    // alternates or a negative population adds no member. A population of 0 is still written, so
    // the default of -1 is what stands for "none".
    Json record = Json::object();
    record["countrycode"] = code;
    record["name"] = ustr(name);
    if (!alternates.isEmpty()) record["alternatenames"] = json_list(alternates);
    record["latitude"] = latitude;
    record["longitude"] = longitude;
    record["timezone"] = "Etc/UTC";
    if (admin) record["admin1code"] = admin;
    if (population >= 0) record["population"] = population;
    return record;
}

// Cities of the made-up country ZZ, far from every other test city, without a region code.
std::vector<Json> filler(std::size_t count, const char* prefix = "Town") {
    std::vector<Json> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Spreads the cities on a grid of 0.1 degree steps, 100 to a column, so no two share a
        // place. City 12345 gets latitude -60 + 45 * 0.1 = -55.5 and longitude -170 + 123 * 0.1 =
        // -157.7. With 30000 cities the grid ends at latitude -50.1 and longitude -140.1.
        records.push_back(city("ZZ", QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i), -60.0 + double(i % 100) * 0.1,
                               -170.0 + double(i / 100) * 0.1));
    }
    return records;
}

QByteArray city_object(const std::vector<Json>& records) {
    // Joined by hand as text, so the members stand in the order of the vector whatever order a
    // Json object would give its keys. Two records become {"0":{...},"1":{...}}. Tests rely on
    // that order when they look at entries by position.
    std::string text = "{";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) text += ',';
        text += '"' + std::to_string(i) + "\":" + records[i].dump();
    }
    return QByteArray::fromStdString(text + "}");
}

// Writes the same records as a table with a header line. A missing region becomes an empty field
// and a missing population "0". Nothing is quoted or escaped, so a name must hold no tab or line
// break, and an alternate name no comma.
QByteArray gazetteer_text(const std::vector<Json>& records) {
    QByteArray text = "countrycode\tname\talternatenames\tlatitude\tlongitude\ttimezone\tadmin1code\tpopulation\n";
    for (const Json& r : records) {
        QStringList names;
        if (r.contains("alternatenames")) names = text_list(r["alternatenames"]);
        const QStringList fields{to_text(r["countrycode"]), to_text(r["name"]), names.join(','), to_text(r["latitude"]),
                                 to_text(r["longitude"]), to_text(r["timezone"]),
                                 r.contains("admin1code") ? to_text(r["admin1code"]) : QString(),
                                 r.contains("population") ? to_text(r["population"]) : QStringLiteral("0")};
        text += fields.join('\t').toUtf8() + '\n';
    }
    return text;
}

Json default_countries() {
    return Json::parse(R"([{"code": "ZZ", "name_en": "Zedland", "name_ar": "زدلاند"},
                           {"code": "IQ", "name_en": "Iraq", "name_ar": "العراق"}])");
}

// A data folder in a temporary directory: countries, regions, the gzip city file with its
// checksum and the gazetteer, each replaceable by a test.
class DataFolder {
public:
    // A constructor cannot use ASSERT, which returns from the function it stands in, so a failure
    // here is only recorded.
    DataFolder() { EXPECT_TRUE(dir_.isValid()); }

    QString path() const { return dir_.path(); }
    QString file(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    void countries(const Json& list) { write_fixture(file("countries.json"), QByteArray::fromStdString(list.dump())); }
    void regions(const Json& list) { write_fixture(file("admin1.json"), QByteArray::fromStdString(list.dump())); }
    // Replaces the city file and its checksum together, so the result passes the checksum check
    // however often a test calls it.
    void cities(const std::vector<Json>& records) { packed(gzip_bytes(city_object(records))); }
    // Compressed city bytes with their matching checksum.
    void packed(const QByteArray& bytes) {
        // The checksum is taken over the compressed bytes as given, even when they are damaged. A
        // test can thus get broken content past the checksum check and reach the unpacking and
        // parsing behind it.
        write_fixture(file("world_cities.json.gz"), bytes);
        write_fixture(file("world_cities.sha256"), sha256_hex(bytes).toLatin1() + "\n");
    }
    void gazetteer(const std::vector<Json>& records) {
        // The gazetteer is a zlib stream, not gzip, and has no checksum file beside it.
        write_fixture(file("gazetteer.tsv.zlib"), deflate_bytes(gazetteer_text(records), MAX_WBITS));
    }
    QByteArray read(const char* name) const {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // The usual folder: two countries, no regions, `count` filler cities in the city file
    // and 30000 gazetteer cities named "Gazetteer N".
    static std::unique_ptr<DataFolder> standard(std::size_t count = 30000) {
        // With a count below 30000 the folder does not load as it stands, since a short city file
        // is an error and not a reason to read the gazetteer. Tests that pass 10 do so to save
        // time, and replace the city file or expect a failure.
        auto folder = std::make_unique<DataFolder>();
        folder->countries(default_countries());
        folder->regions(Json::array());
        folder->cities(filler(count));
        // Packed once per run and then copied into each standard folder, because making and
        // compressing 30000 rows for every test case would be slow. The bytes are const, so a test
        // that wants another gazetteer writes over the file in its own folder.
        static const QByteArray gazetteer = deflate_bytes(gazetteer_text(filler(30000, "Gazetteer")), MAX_WBITS);
        write_fixture(folder->file("gazetteer.tsv.zlib"), gazetteer);
        return folder;
    }

private:
    // The directory is deleted with this object, so an index has to be constructed while its
    // DataFolder is still alive.
    QTemporaryDir dir_;
};

// Takes the first word of the first entry's English name: "Town 0" gives "Town" for the city file,
// "Gazetteer 0" gives "Gazetteer". This works because loading keeps the file's order and appends
// built-in cities behind it. The index must not be empty.
QString source_of(const WorldCityIndex& index) { return index.entries().front().location.name_en.section(' ', 0, 0); }

template <typename E>
void expect_failure(const std::function<void()>& action, const QString& text = {}) {
    // Passes when the action throws E or a type derived from it; another exception leaves this
    // function and is reported by the test framework. The message is compared only when a text is
    // given, so an empty text means that the type alone matters.
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const E& error) {
        if (!text.isEmpty()) {
            EXPECT_EQ(error.message(), text);
        }
    }
}

// Compared with the whole message of the error, so a change of wording in the loader has to be
// made here too.
const QString kIncomplete = QStringLiteral("Incomplete city database: reinstall from the official package");

QStringList names_of(const std::vector<Location>& list) {
    QStringList names;
    for (const Location& l : list) names << l.name_en;
    return names;
}

// Puts the code before the label, as in "07|Baghdad — بغداد", so one comparison covers code, both
// names and order. A place without a code starts with the bar, and two places with the same label
// stay distinguishable.
QStringList labels_of(const std::vector<BilingualPlace>& list) {
    QStringList labels;
    for (const BilingualPlace& p : list) labels << p.code + QLatin1Char('|') + p.label();
    return labels;
}

}  // namespace

// ---- Bilingual names -------------------------------------------------------------------------

TEST(BilingualNames, NormalizedSearchForm) {
    // Outer white space goes, including U+00A0 and U+0085, but inner runs stay: "Ho  Chi Minh"
    // keeps both spaces. Compatibility forms turn into plain letters and combining marks are
    // dropped, so أ becomes ا. The order of the steps shows in U+0345, a mark that case folding
    // turns into the letter iota: it survives, while the U+0301 beside it does not.
    const std::vector<std::pair<QString, QString>> cases{
        {u("  Türkiye "), "turkiye"},
        {u("Straße"), "strasse"},
        {u("İstanbul"), "istanbul"},
        {u("Ho  Chi Minh"), "ho  chi minh"},
        {u("أربيل"), u("اربيل")},
        {u("مَكَّة"), u("مكة")},
        {u("São Paulo"), "sao paulo"},
        {u("Ａ"), "a"},
        {QString(QChar(0xFEFB)), u("لا")},
        {QString(), QString()},
        {u(" \t\n\u00A0\u2003\u0085"), QString()},
        // Forms made one code point at a time: a mark that folds to a letter, reordered marks,
        // ligatures, Hangul, a character outside the BMP and one above U+0800.
        {u("\u0390"), u("\u03B9")},
        {u("a\u0345\u0301b"), u("a\u03B9b")},
        {u("\uFB01 \u01C4"), "fi dz"},
        {u("\uD55C"), u("\u1112\u1161\u11AB")},
        {u("\U0001D400x"), "ax"},
        {u("\uFDFA"), u("صلى الله عليه وسلم")},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(_normalized(input), expected) << input.toStdString();
}

// The check looks at the text as it is given. The presentation forms U+FE8D and U+FE8E do not
// count as Arabic here, and one Arabic word among Latin ones is enough for a yes.
TEST(BilingualNames, ContainsArabic) {
    EXPECT_FALSE(_contains_arabic("Baghdad"));
    EXPECT_TRUE(_contains_arabic(u("بغداد")));
    EXPECT_TRUE(_contains_arabic(u("Baghdad بغداد")));
    EXPECT_FALSE(_contains_arabic(QString(QChar(0xFE8D)) + QChar(0xFE8E)));
    EXPECT_FALSE(_contains_arabic(QString()));
}

TEST(BilingualNames, LatinToArabic) {
    // Letter groups are read before single letters: Shanghai is taken as sh-a-n-gh-a-i and gives
    // شانغاي, and the tch of Tchad gives تش. Accents are dropped first, so ü reads as u, while Ł,
    // which has no accent to split off, leaves no letter. The run of spaces in "New   York"
    // shrinks to one, yet a text of spaces only and 東京 come back unchanged.
    const std::vector<std::pair<QString, QString>> cases{
        {"Heet", u("هييت")},
        {"Shanghai", u("شانغاي")},
        {"Schaffhausen", u("شاففهاوسين")},
        {"Tchad", u("تشاد")},
        {u("Zürich"), u("زوريتش")},
        {"Quebec", u("كيبيك")},
        {"Xi'an", u("كسي'ان")},
        {"St. John's", u("ست. جوهن'س")},
        {"10th of Ramadan", u("10ث وف رامادان")},
        {u("Saint-Étienne"), u("ساينت-يتيينني")},
        {u("Łódź"), u("ودز")},
        {"New   York", u("نيو يورك")},
        {u("مَكَّة"), u("مكة")},
        {u("東京"), u("東京")},
        {"  ", "  "},
        {QString(), QString()},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(_latin_to_arabic(input), expected) << input.toStdString();
}

TEST(BilingualNames, ArabicNameChoice) {
    // A single letter, used to probe the shortest and longest names that are accepted.
    const QString ba = u("ب");
    struct Case {
        QStringList names;
        QString fallback;
        QString expected;
    };
    // The shortest fitting name wins, and the earlier one on a tie: مكة beats مكة المكرمة, and حلب
    // beats حمص at three letters each. A name does not fit when it has one character, more than
    // 45, or plain Latin letters in it. If none fits, the fallback is transliterated, so 46
    // letters ب for Baghdad give باغداد, while 45 are kept.
    const std::vector<Case> cases{
        {{"Baghdad", u("بغداد"), u("بەغدا")}, "Baghdad", u("بغداد")},
        {{u("مكة المكرمة"), u("مكة")}, "Mecca", u("مكة")},
        {{u("بَغْدَاد"), u("بغداد")}, "Baghdad", u("بغداد")},
        {{ba, u("Baghdad بغداد")}, "Baghdad", u("باغداد")},
        {{QString(45, ba[0])}, "Baghdad", QString(45, ba[0])},
        {{QString(46, ba[0])}, "Baghdad", u("باغداد")},
        {{u("12 ب")}, "Baghdad", u("12 ب")},
        {{}, "Heet", u("هييت")},
        {{u("حلب"), u("حمص")}, "Aleppo", u("حلب")},
        {{u("é حلب")}, "Aleppo", u("é حلب")},  // an accented Latin letter does not disqualify
    };
    for (const Case& c : cases) EXPECT_EQ(_arabic_name(c.names, c.fallback), c.expected) << c.names.join(',').toStdString();
}

TEST(BilingualNames, AnyTextGivesAResult) {
    // Long runs of combining marks, a lone surrogate and scripts without a transliteration: the
    // point is that the calls return at all, not what they return.
    const QStringList inputs{QString(5000, QChar(0x0301)), u("\U0001F600\U0001D7CE x"), QString(QChar(0xD800)),
                             u("中文 עברית ελληνικά"), QString(20000, QLatin1Char('a'))};
    for (const QString& input : inputs) {
        (void)_normalized(input);
        // Null is tested on its own, because QString's == treats a null and an empty string as
        // equal.
        EXPECT_FALSE(_latin_to_arabic(input).isNull());
        (void)_arabic_name({input}, input);
    }
    EXPECT_EQ(_latin_to_arabic(u("x\U0001D7CE")), u("كس0"));  // NFKD turns the mathematical digit into 0
}

// ---- Loading -------------------------------------------------------------------------------------

TEST(WorldCityLoading, RecordFloor) {
    // One record below the floor. The folder also holds a full gazetteer, so the failure shows
    // that a well-formed but short city file is refused outright instead of being replaced by the
    // gazetteer.
    auto folder = DataFolder::standard(29999);
    expect_failure<ValueError>([&] { WorldCityIndex index(folder->path()); }, kIncomplete);

    folder->cities(filler(30000));
    WorldCityIndex index(folder->path());
    // The twenty built-in cities have no namesakes here and are appended.
    EXPECT_EQ(index.count(), 30000 + 20);
    EXPECT_EQ(source_of(index), "Town");
    EXPECT_EQ(index.entries().back().location, BUILTIN_CITIES.back());
}

TEST(WorldCityLoading, ChecksumFileForms) {
    auto folder = DataFolder::standard();
    // Taken from the stored file, so the cases below differ only in how the digest is written
    // down.
    const QString digest = sha256_hex(folder->read("world_cities.json.gz"));
    struct Case {
        QByteArray text;
        const char* source;
    };
    // White space around the digest is ignored and the rest must equal it exactly. Upper case, a
    // file name behind it, a second digest or an empty file count as a mismatch, and a mismatch
    // leads to the gazetteer, not to an error.
    const std::vector<Case> cases{
        {digest.toLatin1() + "\n", "Town"},
        {"  " + digest.toLatin1() + " \r\n\t", "Town"},
        {digest.toUpper().toLatin1(), "Gazetteer"},
        {digest.toLatin1() + "  world_cities.json.gz\n", "Gazetteer"},
        {digest.toLatin1() + "\n" + digest.toLatin1() + "\n", "Gazetteer"},
        {QByteArray(), "Gazetteer"},
    };
    for (const Case& c : cases) {
        // Only the checksum changes from case to case; the city file stays good, so the source of
        // the first entry depends on the checksum alone.
        write_fixture(folder->file("world_cities.sha256"), c.text);
        WorldCityIndex index(folder->path());
        EXPECT_EQ(source_of(index), c.source) << c.text.toStdString();
    }
}

TEST(WorldCityLoading, UnusableCityFileFallsBackToTheGazetteer) {
    // Built once, as several cases start from it. The lambdas hold it by reference and run in the
    // loop below, so it has to outlive the list of cases.
    const QByteArray good = gzip_bytes(city_object(filler(30000)));
    struct Case {
        const char* what;
        std::function<void(DataFolder&)> damage;
    };
    const std::vector<Case> cases{
        {"missing gzip file", [](DataFolder& f) { QFile::remove(f.file("world_cities.json.gz")); }},
        {"missing checksum", [](DataFolder& f) { QFile::remove(f.file("world_cities.sha256")); }},
        {"truncated gzip with its checksum", [&](DataFolder& f) { f.packed(good.left(good.size() / 2)); }},
        {"a flipped byte inside the stream", [&](DataFolder& f) {
             // XOR with a non-zero value is certain to change the byte. The checksum is then
             // written for the changed bytes, so the damage is left for the steps after the
             // checksum check to notice.
             QByteArray bytes = good;
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
             f.packed(bytes);
         }},
        {"plain JSON, not gzip", [&](DataFolder& f) { f.packed(city_object(filler(30000))); }},
        {"gzip of text that is not JSON", [](DataFolder& f) { f.packed(gzip_bytes("{\"1\": {")); }},
        {"gzip of invalid UTF-8", [](DataFolder& f) { f.packed(gzip_bytes("{\"1\": {\"name\": \"\xff\"}}")); }},
        {"gzip of JSON with a byte-order mark", [](DataFolder& f) { f.packed(gzip_bytes("\xEF\xBB\xBF{}")); }},
        {"gzip of a JSON array", [](DataFolder& f) { f.packed(gzip_bytes("[1, 2]")); }},
        {"gzip with trailing garbage", [&](DataFolder& f) { f.packed(good + "garbage"); }},
        {"gzip of a record nested 60,000 levels deep", [](DataFolder& f) {
             // Inserted at position 1, right behind the opening brace, so the deep record comes
             // before the 30000 good ones. A parser that calls itself once per level could run out
             // of stack here; the loader has to give the file up and turn to the gazetteer.
             QByteArray text = city_object(filler(30000));
             text.insert(1, "\"deep\": {\"name\": " + QByteArray(60000, '[') + QByteArray(60000, ']') + "}, ");
             f.packed(gzip_bytes(text));
         }},
    };
    for (const Case& c : cases) {
        auto folder = DataFolder::standard(10);
        // The good file goes in before the damage, because some cases only delete one of the two
        // files. What is left then matches a full city file, and the damage is the only reason for
        // the fallback.
        folder->packed(good);
        c.damage(*folder);
        WorldCityIndex index(folder->path());
        EXPECT_EQ(source_of(index), "Gazetteer") << c.what;
        EXPECT_EQ(index.count(), 30000 + 20) << c.what;
    }
}

TEST(WorldCityLoading, GazetteerFailuresAreNotCaught) {
    auto folder = DataFolder::standard();
    // "0" can match no digest, so from here on the gazetteer is the only source of cities, and its
    // own failures reach the caller. The record floor holds for it as well: 29999 rows fail with
    // the same message.
    write_fixture(folder->file("world_cities.sha256"), "0");
    folder->gazetteer(filler(29999, "Gazetteer"));
    expect_failure<ValueError>([&] { WorldCityIndex index(folder->path()); }, kIncomplete);

    QFile::remove(folder->file("gazetteer.tsv.zlib"));
    expect_failure<OSError>([&] { WorldCityIndex index(folder->path()); });

    const QByteArray packed = deflate_bytes(gazetteer_text(filler(30000, "Gazetteer")), MAX_WBITS);
    // The last ten bytes include the zlib trailer, so the stream never reaches its end and the
    // loader reports an unreadable file.
    write_fixture(folder->file("gazetteer.tsv.zlib"), packed.left(packed.size() - 10));
    expect_failure<OSError>([&] { WorldCityIndex index(folder->path()); });

    // This stream unpacks without error, but its header lacks most of the columns. That counts as
    // OSError too, not as a missing member of a record.
    write_fixture(folder->file("gazetteer.tsv.zlib"), deflate_bytes("countrycode\tname\nZZ\tx\n", MAX_WBITS));
    expect_failure<OSError>([&] { WorldCityIndex index(folder->path()); });

    // A good city file never needs the gazetteer.
    folder->cities(filler(30000));
    EXPECT_EQ(WorldCityIndex(folder->path()).count(), 30020);
}

TEST(WorldCityLoading, CountryAndRegionFilesHaveNoFallback) {
    struct Case {
        const char* file;
        QByteArray content;  // empty: the file is removed
        std::function<void(const QString&)> check;
    };
    // The argument is used only for its type, which is how a generic lambda gets to know the
    // exception; the empty message is thrown away. The returned function runs later, once per
    // case, on the path of a fresh folder.
    const auto fails = [](auto tag) {
        using E = decltype(tag);
        return [](const QString& path) { expect_failure<E>([&] { WorldCityIndex index(path); }); };
    };
    // The kind of error follows the kind of fault: an absent file is OSError, text that cannot be
    // decoded or parsed is ValueError, a value of the wrong shape is TypeError and an absent
    // member is LookupError. The gazetteer in the folder holds cities only, so it is no help with
    // these two files.
    const std::vector<Case> cases{
        {"countries.json", {}, fails(OSError(""))},
        {"admin1.json", {}, fails(OSError(""))},
        {"countries.json", "\xEF\xBB\xBF[]", fails(ValueError(""))},
        {"countries.json", "[{\"code\": \"ZZ\", \"name_en\": \"\xC3\", \"name_ar\": \"\"}]", fails(ValueError(""))},
        {"admin1.json", "[", fails(ValueError(""))},
        {"admin1.json", QByteArray(60000, '[') + QByteArray(60000, ']'), fails(ValueError(""))},
        {"countries.json", "{}", fails(TypeError(""))},
        {"admin1.json", "[1]", fails(TypeError(""))},
        {"countries.json", "[{\"code\": \"ZZ\", \"name_en\": \"Zedland\"}]", fails(LookupError(""))},
        {"admin1.json", "[{\"country_code\": \"ZZ\", \"admin_code\": \"1\", \"name_en\": \"One\"}]", fails(LookupError(""))},
    };
    for (const Case& c : cases) {
        auto folder = DataFolder::standard(10);
        if (c.content.isEmpty()) {
            QFile::remove(folder->file(c.file));
        } else {
            write_fixture(folder->file(c.file), c.content);
        }
        SCOPED_TRACE(std::string(c.file) + " " + c.content.toStdString());
        c.check(folder->path());
    }
}

TEST(WorldCityLoading, BadCityRecordsFailWithoutFallback) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::function<void(const QString&)> check;
    };
    const auto fails = [](auto tag) {
        using E = decltype(tag);
        return [](const QString& path) { expect_failure<E>([&] { WorldCityIndex index(path); }); };
    };
    // Unlike a damaged file, a file that parses but holds a bad record is an error, even though
    // the folder has a full gazetteer. Text that is not a number gives ValueError, whereas null
    // gives TypeError; text that reads as a number is accepted, as RecordFieldsAndDefaults shows.
    const std::vector<Case> cases{
        {"no countrycode", [](Json& r) { r.erase("countrycode"); }, fails(LookupError(""))},
        {"no name", [](Json& r) { r.erase("name"); }, fails(LookupError(""))},
        {"no latitude", [](Json& r) { r.erase("latitude"); }, fails(LookupError(""))},
        {"no longitude", [](Json& r) { r.erase("longitude"); }, fails(LookupError(""))},
        {"no timezone", [](Json& r) { r.erase("timezone"); }, fails(LookupError(""))},
        {"latitude text", [](Json& r) { r["latitude"] = "north"; }, fails(ValueError(""))},
        {"longitude null", [](Json& r) { r["longitude"] = nullptr; }, fails(TypeError(""))},
        {"population text", [](Json& r) { r["population"] = "many"; }, fails(ValueError(""))},
        {"record not an object", [](Json& r) { r = Json::array({1, 2}); }, fails(TypeError(""))},
    };
    for (const Case& c : cases) {
        auto folder = DataFolder::standard(10);
        std::vector<Json> records = filler(30000);
        // One record among 30000 is changed and none removed, so the count still meets the floor
        // and the failure comes from the record itself.
        c.change(records[123]);
        folder->cities(records);
        SCOPED_TRACE(c.what);
        c.check(folder->path());
    }
}

TEST(WorldCityLoading, GazetteerRecordsAreCheckedLikeTheCityFile) {
    auto folder = DataFolder::standard();
    // Without the city file the loader goes to the gazetteer, where the bad latitude arrives as a
    // text field like any other and still gives ValueError.
    QFile::remove(folder->file("world_cities.json.gz"));
    std::vector<Json> records = filler(30000, "Gazetteer");
    records[5]["latitude"] = "north";
    folder->gazetteer(records);
    expect_failure<ValueError>([&] { WorldCityIndex index(folder->path()); });
}

TEST(WorldCityLoading, RecordFieldsAndDefaults) {
    auto folder = DataFolder::standard(10);
    // Region L has Latin letters in its Arabic name and region A is given twice, so the test sees
    // both the transliteration and the rule for repeated pairs.
    Json regions = Json::parse(R"([
        {"country_code": "ZZ", "admin_code": "L", "name_en": "Lakeside", "name_ar": "Lakeside"},
        {"country_code": "ZZ", "admin_code": "A", "name_en": "Arabic", "name_ar": "عربي"},
        {"country_code": "ZZ", "admin_code": "A", "name_en": "Later", "name_ar": "لاحق"}])");
    folder->regions(regions);
    Json countries = default_countries();
    countries.push_back(Json::parse(R"({"code": "ZZ", "name_en": "Zed Republic", "name_ar": "زد"})"));
    folder->countries(countries);

    // Five special cities join these, which gives exactly the 30000 records needed.
    std::vector<Json> records = filler(29995);
    // Coordinates may be text with spaces around the number, and a fractional population loses its
    // fraction: 99.9 is read as 99, not rounded to 100.
    Json text_coordinates = city("ZZ", "Textville", 0, 0, "L", 12);
    text_coordinates["latitude"] = "33.5";
    text_coordinates["longitude"] = " -7.25 ";
    text_coordinates["population"] = 99.9;
    // Has only the five required members, plus one the loader does not know and has to skip
    // together with what is nested in it.
    Json bare = Json::object();
    bare["countrycode"] = "ZZ";
    bare["name"] = "Bareton";
    bare["latitude"] = 1;
    bare["longitude"] = 2;
    bare["timezone"] = "Etc/UTC";
    bare["extra"] = Json::object({{"nested", Json::array({1, 2})}});
    // Country YY has no country record, so this city shows what stands in for the missing country
    // names.
    Json stand_by = city("YY", u("Lonely"), 3, 4, "9", 5, {u("وحيد")});
    // Numbers where text is usual, and text where a number is usual: the name and region become
    // "12345" and "7", and the population "  42 " becomes 42.
    Json numeric = city("ZZ", "x", 5, 6);
    numeric["name"] = 12345;
    numeric["admin1code"] = 7;
    numeric["population"] = "  42 ";
    // Put at the front so the checks below can use positions 0 to 3. None of the filler or special
    // names matches a built-in city, so no position is taken over.
    records.insert(records.begin(), {text_coordinates, bare, stand_by, numeric, city("ZZ", "Arabton", 7, 7, "A")});
    folder->cities(records);

    WorldCityIndex index(folder->path());
    const WorldCity& a = index.entries()[0];
    EXPECT_EQ(a.location.latitude, 33.5);
    EXPECT_EQ(a.location.longitude, -7.25);
    EXPECT_EQ(a.population, 99);
    EXPECT_EQ(a.location.name_ar, u("تيكستفيللي"));
    EXPECT_EQ(a.location.country_en, "Zed Republic");  // the later country record wins
    EXPECT_EQ(a.location.elevation, 0.0);
    EXPECT_FALSE(a.location.custom);
    // Search text is built from Arabic name, English name, both country names and the country
    // code, in this order, and normalised as a whole. The country names come from the later ZZ
    // record, like country_en above.
    EXPECT_EQ(a.searchable, _normalized(u("تيكستفيللي Textville زد Zed Republic ZZ")));

    const WorldCity& b = index.entries()[1];
    EXPECT_EQ(b.admin_code, QString());
    EXPECT_EQ(b.population, 0);
    EXPECT_EQ(b.location.name_ar, u("باريتون"));
    EXPECT_EQ(b.searchable.right(3), " zz");  // ends with the case-folded country code

    const WorldCity& c = index.entries()[2];
    // Without a country record the code itself serves as the English name, and its transliteration
    // as the Arabic one.
    EXPECT_EQ(c.location.country_en, "YY");
    EXPECT_EQ(c.location.country_ar, u("يي"));
    // Comes from the alternate name, not from a transliteration of "Lonely".
    EXPECT_EQ(c.location.name_ar, u("وحيد"));

    const WorldCity& d = index.entries()[3];
    EXPECT_EQ(d.location.name_en, "12345");
    EXPECT_EQ(d.admin_code, "7");
    EXPECT_EQ(d.population, 42);

    // Regions: Latin Arabic names are transliterated, a repeated pair keeps the later object.
    const auto regions_of = labels_of(index.regions("ZZ"));
    EXPECT_TRUE(regions_of.contains(u("L|Lakeside — لاكيسيدي"))) << regions_of.join(", ").toStdString();
    EXPECT_TRUE(regions_of.contains(u("A|Later — لاحق")));  // a repeated pair keeps the later object
    // A stand-by country is not added to the country list.
    for (const BilingualPlace& place : index.countries()) EXPECT_NE(place.code, "YY");
}

TEST(WorldCityLoading, RegionFilesOfTextsAndOfOtherValuesReadAlike) {
    // A repeated key keeps the later value and another member is ignored, whether every value is
    // a text or some are not; a number stands for its text.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"texts", R"([{"country_code": "ZZ", "admin_code": "7", "name_en": "Old", "name_ar": "سبعة",
                       "name_en": "Seven", "note": "x"}])"},
        {"other values", R"([{"country_code": "ZZ", "admin_code": 7, "name_en": "Old", "name_ar": "سبعة",
                              "name_en": "Seven", "note": {"a": [1, null]}}])"},
    };
    for (const auto& [what, regions] : cases) {
        SCOPED_TRACE(what);
        auto folder = DataFolder::standard(10);
        write_fixture(folder->file("admin1.json"), regions);
        std::vector<Json> records = filler(29999);
        // Brings the count to 30000 and gives region 7 a city.
        records.push_back(city("ZZ", "Seventown", 1, 1, "7"));
        folder->cities(records);
        // The labels are copies, so the temporary index may end with this statement.
        const QStringList labels = labels_of(WorldCityIndex(folder->path()).regions("ZZ"));
        EXPECT_TRUE(labels.contains(u("7|Seven — سبعة"))) << labels.join(", ").toStdString();
    }
}

TEST(WorldCityLoading, RepeatedMemberNamesKeepTheirFirstPlace) {
    auto folder = DataFolder::standard(10);
    std::vector<Json> records = filler(30000);
    QByteArray text = city_object(records);
    // The first member "0" appears again at the end with a new value.
    text.chop(1);
    // The key is repeated by adding text before the closing brace, since a Json object cannot hold
    // one key twice. The reader has to put the new value in the first one's place: the count stays
    // 30020 and "Renamed" comes first.
    text += ",\"0\":" + QByteArray::fromStdString(city("ZZ", "Renamed", 1, 1).dump()) + "}";
    folder->packed(gzip_bytes(text));
    WorldCityIndex index(folder->path());
    EXPECT_EQ(index.count(), 30020);
    EXPECT_EQ(index.entries().front().location.name_en, "Renamed");
}

TEST(WorldCityLoading, AlternateNamesAreTheTextsOfAList) {
    auto folder = DataFolder::standard(10);
    std::vector<Json> records = filler(30000);
    // Cuts the closing brace and appends raw text, so a case can hold what a Json object cannot:
    // the strings for records 3 and 4 carry a second "alternatenames" member inside them. Filler
    // cities have no such member of their own.
    const auto with_names = [&](std::size_t at, const char* names) {
        QByteArray text = QByteArray::fromStdString(records[at].dump());
        text.chop(1);
        return text + ",\"alternatenames\":" + names + "}";
    };
    // Texts nested deeper, numbers and maps name nothing; a later key replaces an earlier one.
    const std::vector<QByteArray> changed{
        with_names(0, R"(["x", ["بغداد"], {"a": "بغداد"}, 5, null, "وحيد"])"),
        with_names(1, R"("بغداد")"),
        with_names(2, R"({"a": "بغداد"})"),
        with_names(3, R"(["بغداد"], "alternatenames": 5)"),
        with_names(4, R"(7, "alternatenames": ["وحيد"])"),
    };
    QByteArray text = "{";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) text += ',';
        text += '"' + QByteArray::number(qulonglong(i)) + "\":" +
                (i < changed.size() ? changed[i] : QByteArray::fromStdString(records[i].dump()));
    }
    folder->packed(gzip_bytes(text + "}"));
    WorldCityIndex index(folder->path());
    const auto& entries = index.entries();
    EXPECT_EQ(entries[0].location.name_ar, u("وحيد"));
    // No usable alternate name is left for these three, so the Arabic name is the transliterated
    // English one.
    for (std::size_t i : {1, 2, 3}) EXPECT_EQ(entries[i].location.name_ar, _latin_to_arabic(entries[i].location.name_en)) << i;
    EXPECT_EQ(entries[4].location.name_ar, u("وحيد"));
}

// ---- Built-in merge and queries on one made-up index ----------------------------------------

class WorldCityQueries : public ::testing::Test {
protected:
    // Runs once for the whole suite, because loading 30000 records for each test would be slow.
    // The tests share the result and must leave it unchanged, or the outcome would depend on the
    // order in which they run.
    static void SetUpTestSuite() {
        folder_ = new DataFolder();
        // QQ's name starts with a small letter to show how sorting treats case, XX has a record
        // but no city, and YY has cities below but is left out here.
        folder_->countries(Json::parse(R"([
            {"code": "ZZ", "name_en": "Zedland", "name_ar": "زدلاند"},
            {"code": "IQ", "name_en": "Iraq", "name_ar": "العراق"},
            {"code": "SA", "name_en": "Saudi Arabia", "name_ar": "السعودية"},
            {"code": "QQ", "name_en": "qland", "name_ar": "كيو"},
            {"code": "BR", "name_en": "Brazil", "name_ar": "البرازيل"},
            {"code": "XX", "name_en": "Emptyland", "name_ar": "فارغ"}])"));
        // Zakho's empty Arabic name has to be filled by transliteration. Codes 01 and 99 are used
        // by Iraqi cities but have no region record.
        folder_->regions(Json::parse(R"([
            {"country_code": "IQ", "admin_code": "07", "name_en": "Baghdad", "name_ar": "بغداد"},
            {"country_code": "IQ", "admin_code": "02", "name_en": "Basra", "name_ar": "البصرة"},
            {"country_code": "IQ", "admin_code": "08", "name_en": "Zakho", "name_ar": ""}])"));
        // The order matters: tests look at positions 0, 1, 2, 5 and 6, and earlier cities win
        // ties, so a new record belongs further down. East Point and West Point differ from Riyadh
        // by one degree of latitude each, at the same longitude.
        std::vector<Json> records{
            city("IQ", u("Hīt"), 33.64, 42.83, "01", 5000),
            city("IQ", "Baghdad", 33.34, 44.4, "07", 7000000, {u("بغداد")}),
            city("IQ", "Basra", 30.5, 47.8, "02", 2000000),
            city("IQ", "Zakho", 37.1, 42.7, "08", 100000),
            city("IQ", "Unnamed Place", 35.0, 45.0, "99", 10),
            city("IQ", "BASRA", 30.6, 47.7, "02", 3),  // a second namesake of a built-in row
            city("SA", "Mecca", 21.42, 39.83, "14", 1500000, {u("مكة")}),
            city("SA", "Jeddah", 21.54, 39.17, "02", 3000000),
            city("SA", "East Point", 24.7136 + 1, 46.6753, "E", 1),  // equally far from Riyadh
            city("SA", "West Point", 24.7136 - 1, 46.6753, "W", 1),
            city("BR", u("São Paulo"), -23.5, -46.6, "27", 12000000),
            city("BR", u("Sao Tome Farm"), -20.0, -45.0, "27", 20),
            city("QQ", "Qb", 1, 1),
            city("QQ", "Qa", 1.5, 1.5),
            city("YY", "Orphan", 2, 2, "1", 1),
            city("ZZ", "Probe", 10.0, 10.0, "P1", 1),
            city("ZZ", "Twin One", 20.0, 20.0, "Q1", 1),
            city("ZZ", "Twin Two", 20.00005, 20.0, "Q2", 1),
            city("ZZ", "Tie Beta", 30.0, 30.0, "T", 10),
            city("ZZ", "Tie alpha", 30.1, 30.0, "T", 10),
            city("ZZ", "Tie ALPHA", 30.2, 30.0, "T", 10),
        };
        // Makes 401 cities, one more than the default search limit, with populations from 1 for
        // "Many 0" to 401 for "Many 400".
        for (int i = 0; i <= 400; ++i) records.push_back(city("ZZ", QStringLiteral("Many %1").arg(i), 40, 40, "M", i + 1));
        // Read before the loop makes the vector grow. The 21 cities above and 401 numbered ones
        // make 422, so 29578 fillers follow and the total is exactly 30000, which the tests on
        // appended cities count on.
        const std::size_t special = records.size();
        for (Json& r : filler(30000 - special)) records.push_back(std::move(r));
        folder_->cities(records);
        index_ = new WorldCityIndex(folder_->path());
    }
    static void TearDownTestSuite() {
        delete index_;
        delete folder_;
    }

    // Returns the first entry whose English name matches exactly, case included, or null. The
    // pointer leads into the shared index and is valid as long as that lives.
    static const WorldCity* entry_named(const QString& name) {
        for (const WorldCity& e : index_->entries()) {
            if (e.location.name_en == name) return &e;
        }
        return nullptr;
    }

    static DataFolder* folder_;
    static WorldCityIndex* index_;
};

DataFolder* WorldCityQueries::folder_ = nullptr;
WorldCityIndex* WorldCityQueries::index_ = nullptr;

TEST_F(WorldCityQueries, BuiltinCitiesReplaceTheirNamesakes) {
    const auto& entries = index_->entries();
    // Hīt is read as Heet, which built-in row 0 then replaces at the same place.
    EXPECT_EQ(entries[0].location, BUILTIN_CITIES[0]);
    // The built-in row supplies names and coordinates, while country code, region and population
    // stay those of the data city it replaces.
    EXPECT_EQ(entries[0].country_code, "IQ");
    EXPECT_EQ(entries[0].admin_code, "01");
    EXPECT_EQ(entries[0].population, 5000);
    EXPECT_EQ(entries[0].searchable, _normalized(u("هيت Heet العراق Iraq")));  // no country code

    EXPECT_EQ(entries[1].location, BUILTIN_CITIES[1]);
    EXPECT_EQ(entries[1].population, 7000000);
    // Only the first of two namesakes is replaced.
    EXPECT_EQ(entries[2].location, BUILTIN_CITIES[2]);
    EXPECT_EQ(entries[5].location.name_en, "BASRA");
}

TEST_F(WorldCityQueries, BuiltinCitiesWithoutNamesakeAreAppended) {
    const auto& entries = index_->entries();
    // Makkah: the data says Mecca, which stays; the row takes the nearest city's region.
    EXPECT_EQ(entries[6].location.name_en, "Mecca");
    // No data city is called Makkah, so the built-in row is added beside Mecca. Its population of
    // 0 puts it behind Mecca when a search finds both.
    const WorldCity* makkah = entry_named("Makkah");
    ASSERT_NE(makkah, nullptr);
    EXPECT_EQ(makkah->admin_code, "14");
    EXPECT_EQ(makkah->population, 0);
    // Entries lie side by side in memory, so the difference of the pointers is the position: 30000
    // or more means behind all the data cities.
    EXPECT_GE(makkah - entries.data(), 30000);
    // Riyadh lies as far from East Point as from West Point: the earlier one wins.
    EXPECT_EQ(entry_named("Riyadh")->admin_code, "E");
    // Madinah is nearest to Jeddah of the Saudi cities.
    EXPECT_EQ(entry_named("Madinah")->admin_code, "02");
    // A country without data cities: appended with no region.
    EXPECT_EQ(entry_named("Sydney")->admin_code, QString());
    EXPECT_EQ(entry_named("Sydney")->country_code, "AU");
    // Heet, Baghdad and Basra replaced data cities; the other seventeen rows were appended.
    EXPECT_EQ(index_->count(), 30000 + 17);
    // Appended rows are in catalogue order at the end.
    EXPECT_EQ(entries.back().location, BUILTIN_CITIES.back());
}

// A country is listed when it has both a record and a city. Names are sorted without regard to
// case: qland stands between Iraq and Saudi Arabia, whereas plain character order would put it
// last.
TEST_F(WorldCityQueries, Countries) {
    // AE, AU, CA, EG, GB, MY, PK, TR, US and YY have cities but no record; XX has no city.
    EXPECT_EQ(labels_of(index_->countries()),
              QStringList({u("BR|Brazil — البرازيل"), u("IQ|Iraq — العراق"), u("QQ|qland — كيو"),
                           u("SA|Saudi Arabia — السعودية"), u("ZZ|Zedland — زدلاند")}));
}

TEST_F(WorldCityQueries, RegionsWithMadeUpOtherPlaces) {
    // Sorted by English name, not by code, so 07 comes before 02. Codes without a region record
    // are labelled "Other" and still keep one row per code, so their cities can be reached.
    EXPECT_EQ(labels_of(index_->regions("IQ")),
              QStringList({u("07|Baghdad — بغداد"), u("02|Basra — البصرة"), u("01|Other — أخرى"), u("99|Other — أخرى"),
                           u("08|Zakho — زاخو")}));
    // Both cities of QQ lack a region code, which gives a single region with an empty code.
    EXPECT_EQ(labels_of(index_->regions("QQ")), QStringList({u("|Other — أخرى")}));
    // Codes are matched with their case: "iq" finds nothing, and gives an empty list rather than
    // an error.
    EXPECT_TRUE(index_->regions("iq").empty());
    EXPECT_TRUE(index_->regions("XX").empty());
    EXPECT_EQ(BilingualPlace({"", "Other", u("أخرى")}).label(), u("Other — أخرى"));
    EXPECT_EQ(BilingualPlace({"Z", "Zed", ""}).label(), u("Zed — "));
}

TEST_F(WorldCityQueries, CitiesOfARegion) {
    // Sorted by name, although Qb was loaded first. The empty region code is a valid key here.
    EXPECT_EQ(names_of(index_->cities("QQ", "")), QStringList({"Qa", "Qb"}));
    // Names equal after case folding keep load order.
    EXPECT_EQ(names_of(index_->cities("ZZ", "T")), QStringList({"Tie alpha", "Tie ALPHA", "Tie Beta"}));
    EXPECT_EQ(names_of(index_->cities("IQ", "02")), QStringList({"Basra", "BASRA"}));
    EXPECT_EQ(names_of(index_->cities("IQ", "99")), QStringList({"Unnamed Place"}));
    EXPECT_TRUE(index_->cities("IQ", "55").empty());
    EXPECT_TRUE(index_->cities("qq", "").empty());
    // Every entry is filed under exactly one region.
    std::size_t filed = 0;
    // Asks for each region of each country once, the set having removed repeated codes, and adds
    // up the answers. A sum below the count would mean an entry that no query reaches, a sum above
    // it an entry filed twice.
    for (const auto& country : {"ZZ", "IQ", "SA", "BR", "QQ", "YY", "AE", "AU", "CA", "EG", "GB", "MY", "PK", "TR", "US"}) {
        std::set<QString> admins;
        for (const WorldCity& e : index_->entries()) {
            if (e.country_code == country) admins.insert(e.admin_code);
        }
        for (const QString& admin : admins) filed += index_->cities(country, admin).size();
    }
    EXPECT_EQ(filed, std::size_t(index_->count()));
}

TEST_F(WorldCityQueries, CodesForLocation) {
    Location place;
    // Sets only the coordinates, so a match cannot depend on the names in the location.
    const auto codes_at = [&](double latitude, double longitude) {
        place.latitude = latitude;
        place.longitude = longitude;
        return index_->codes_for_location(place);
    };
    using Codes = std::optional<std::pair<QString, QString>>;
    // The tolerance is 0.0001 degrees on each axis: offsets of 0.00009 on both still match, while
    // 0.00011 on either one does not.
    EXPECT_EQ(codes_at(10.00009, 9.99991), Codes({"ZZ", "P1"}));
    EXPECT_EQ(codes_at(10.00011, 10.0), std::nullopt);
    EXPECT_EQ(codes_at(10.0, 9.99989), std::nullopt);
    // The place is 0.00003 from Twin One and only 0.00002 from Twin Two, yet Twin One's codes are
    // returned: the first match in load order counts, not the nearest.
    EXPECT_EQ(codes_at(20.00003, 20.0), Codes({"ZZ", "Q1"}));  // both twins qualify: the earlier wins
    EXPECT_EQ(codes_at(BUILTIN_CITIES[7].latitude, BUILTIN_CITIES[7].longitude), Codes({"SA", "14"}));
    EXPECT_EQ(codes_at(-89.0, 0.0), std::nullopt);
}

TEST_F(WorldCityQueries, SearchFoldsCaseAccentsAndDiacritics) {
    const QStringList expected{u("São Paulo"), u("Sao Tome Farm")};
    // All four spellings normalise to "sao", so they have to give the same cities in the same
    // order, the more populous one first.
    for (const QString& query : {u("São"), u("SAO"), u("sao"), u("  sÃo ")}) {
        EXPECT_EQ(names_of(index_->search(query)), expected) << query.toStdString();
    }
    // Each word is looked for on its own, in whatever order it was typed, and all must be present:
    // Sao Tome Farm has no "paulo" and drops out.
    EXPECT_EQ(names_of(index_->search(u("paulo   sao"))), QStringList({u("São Paulo")}));
    EXPECT_EQ(names_of(index_->search(u("بغداد"))), QStringList({"Baghdad"}));
    // Vowel marks in the query are dropped, and the second word matches the country name in the
    // search text.
    EXPECT_EQ(names_of(index_->search(u("بَغْدَاد العراق"))), QStringList({"Baghdad"}));
    EXPECT_EQ(names_of(index_->search(u("مكة"))), QStringList({"Mecca", "Makkah"}));
    EXPECT_EQ(names_of(index_->search("makkah")), QStringList({"Makkah"}));
    EXPECT_EQ(names_of(index_->search("brazil")).size(), 2);  // country names are part of the search text
}

TEST_F(WorldCityQueries, SearchOrderAndLimit) {
    // Populations are equal here, so the name decides, without regard to case; alpha and ALPHA are
    // then equal as well and keep their load order.
    EXPECT_EQ(names_of(index_->search("tie")), QStringList({"Tie alpha", "Tie ALPHA", "Tie Beta"}));
    const std::vector<Location> many = index_->search("many");
    // The default limit is 400. Sorting has to come before the cut, or the city dropped would not
    // be the one with the smallest population.
    ASSERT_EQ(many.size(), 400u);
    EXPECT_EQ(many.front().name_en, "Many 400");
    EXPECT_EQ(many.back().name_en, "Many 1");  // the least populous of 401 is dropped
    EXPECT_EQ(index_->search("many", 1000).size(), 401u);
    // A limit of zero or less gives an empty list, not an unlimited one.
    EXPECT_TRUE(index_->search("many", 0).empty());
    EXPECT_TRUE(index_->search("many", -3).empty());
    // A query without words matches every city, so the limit picks the most populous: 12, 7 and 3
    // million.
    EXPECT_EQ(names_of(index_->search("", 3)), QStringList({u("São Paulo"), "Baghdad", "Jeddah"}));
    EXPECT_EQ(names_of(index_->search(" \t ", 2)), QStringList({u("São Paulo"), "Baghdad"}));
}

TEST_F(WorldCityQueries, SearchTakesAnyText) {
    const QStringList queries{u("東京"), u("\U0001F600"), QString(QChar(0xDC00)), QString(100000, QLatin1Char('a')),
                              u("zz zz zz zz zz zz zz zz"), u("\u0301\u0301"), u("'\"%_*?[](){}\\"),
                              // Direction marks and overrides, joined emoji, a lone high surrogate, NUL,
                              // and a very long vowelled Arabic text.
                              u("\u200F\u202E\u0628\u063A\u062F\u0627\u062F\u202C\u200E"),
                              u("\U0001F468\u200D\U0001F469\u200D\U0001F467 zz"), QString(QChar(0xD83D)),
                              QString(QChar(0)), QString(60000, QChar(0x0628)).replace(u'\u0628', u("\u0628\u064E"))};
    for (const QString& query : queries) {
        // For most of these queries the test asks only that the search returns and respects its
        // limit.
        const auto results = index_->search(query);
        EXPECT_LE(results.size(), 400u);
    }
    EXPECT_TRUE(index_->search(u("東京")).empty());
    // A repeated word need not occur twice in the search text. Far more than 400 cities belong to
    // ZZ, so the limit is reached.
    EXPECT_EQ(index_->search(u("zz zz")).size(), 400u);
}

// ---- The shipped data ---------------------------------------------------------------------------

TEST(ShippedWorldCities, FindsMajorCitiesInBothScripts) {
    // The source folder is a macro fixed at compile time, so the test reads the data from the
    // source tree and not from an installed copy.
    const QString folder = QStringLiteral(DAZARO_SOURCE_DIR "/raravu_rarive/data");
    const WorldCityIndex index(folder);
    EXPECT_GE(index.count(), 30000);
    struct Case {
        QString query;
        const char* english;
        const char* country;
    };
    const std::vector<Case> cases{
        // The spellings users type; the data keeps Mecca and Medina beside the built-in rows.
        {u("Mecca"), "Mecca", "SA"},       {u("مكة"), "Mecca", "SA"},          {u("Makkah"), "Makkah", "SA"},
        {u("Medina"), "Medina", "SA"},     {u("Madinah"), "Madinah", "SA"},    {u("بغداد"), "Baghdad", "IQ"},
        {u("baghdad"), "Baghdad", "IQ"},   {u("القاهرة"), "Cairo", "EG"},     {u("Cairo"), "Cairo", "EG"},
        {u("جاكرتا"), "Jakarta", "ID"},     {u("JAKARTA"), "Jakarta", "ID"},    {u("نيودلهي"), "New Delhi", "IN"},
        {u("Samarkand"), "Samarkand", "UZ"}, {u("Fez"), "Fez", "MA"},          {u("Ngerulmud"), "Ngerulmud", "PW"},
        // Names the sources also give without the article, which is then part of the search text.
        {u("الخرطوم"), "Khartoum", "SD"},   {u("الرباط"), "Rabat", "MA"},      {u("رباط"), "Rabat", "MA"},
        // Cities whose Arabic-script alternate names include shorter Persian or Urdu spellings.
        {u("الدوحة"), "Doha", "QA"},      {u("الإسكندرية"), "Alexandria", "EG"}, {u("طرابلس"), "Tripoli", "LY"},
    };
    for (const Case& c : cases) {
        const auto results = index.search(c.query, 5);
        ASSERT_FALSE(results.empty()) << c.query.toStdString();
        // Only the first hit is compared, so the test is about ranking: the expected city has to
        // come before the others that contain the same letters.
        EXPECT_EQ(results.front().name_en, c.english) << c.query.toStdString();
        EXPECT_TRUE(_contains_arabic(results.front().name_ar));
        // Goes back from the found location to its codes by coordinates alone, which checks that
        // the hit lies in the expected country and not merely has the right name.
        const auto codes = index.codes_for_location(results.front());
        ASSERT_TRUE(codes.has_value());
        EXPECT_EQ(codes->first, c.country);
    }
    // Every built-in country has its record, and every listed country its Arabic name.
    const auto countries = index.countries();
    for (const auto& [name, code] : COUNTRY_CODES_BY_NAME) {
        EXPECT_TRUE(std::any_of(countries.begin(), countries.end(), [&](const BilingualPlace& p) {
            return p.code == QLatin1String(code) && p.name_en == QString::fromUtf8(name);
        })) << name;
    }
    for (const BilingualPlace& country : countries) EXPECT_TRUE(_contains_arabic(country.name_ar)) << country.code.toStdString();
    EXPECT_FALSE(index.regions("IQ").empty());
    // Every region of every country has an English name and an Arabic one, from the data or
    // transliterated at load.
    for (const BilingualPlace& country : countries) {
        // Regions are asked for by the code taken from the country list, so this walks the same
        // way a user picks a country and then a region.
        for (const BilingualPlace& region : index.regions(country.code)) {
            const std::string where = (country.code + u'.' + region.code).toStdString();
            EXPECT_FALSE(region.name_en.trimmed().isEmpty()) << where;
            EXPECT_TRUE(_contains_arabic(region.name_ar)) << where << " " << region.name_ar.toStdString();
        }
    }
    EXPECT_EQ(index.codes_for_location(BUILTIN_CITIES[0])->first, "IQ");
}

TEST(ShippedWorldCities, GazetteerHoldsTheSameCities) {
    const QDir source(QStringLiteral(DAZARO_SOURCE_DIR "/raravu_rarive/data"));
    QTemporaryDir copy;
    // The city file and its checksum are left out on purpose; their absence is what makes the
    // loader read the gazetteer.
    for (const char* name : {"countries.json", "admin1.json", "gazetteer.tsv.zlib"}) {
        ASSERT_TRUE(QFile::copy(source.filePath(QLatin1String(name)), copy.filePath(QLatin1String(name))));
    }
    const WorldCityIndex from_gazetteer(copy.path());
    const WorldCityIndex from_file(source.path());
    // Has to stop the test on a mismatch, because the loop uses positions of one index to read the
    // other.
    ASSERT_EQ(from_gazetteer.count(), from_file.count());
    // Samples positions 0, 997, 1994 and so on, about 30 per 30000 cities. Entries are compared by
    // position, so both files have to list the cities in the same order as well.
    for (qsizetype i = 0; i < from_file.count(); i += 997) {
        const WorldCity& a = from_file.entries()[std::size_t(i)];
        const WorldCity& b = from_gazetteer.entries()[std::size_t(i)];
        EXPECT_EQ(a.location, b.location);
        EXPECT_EQ(a.admin_code, b.admin_code);
        EXPECT_EQ(a.population, b.population);
    }
}

// ---- The index built after the first paint ------------------------------------------------

namespace {

// Constructed from records instead of a folder. The floor of 30000 does not apply on this way in,
// so the index holds just the built-in cities and is quick to make.
std::unique_ptr<WorldCityIndex> builtin_only_index() {
    return std::make_unique<WorldCityIndex>(std::vector<BilingualPlace>{}, std::vector<CityRecord>{});
}

bool wait_until(const std::function<bool()>& condition) {
    // Runs the event loop between checks, since painting and the announcement reach this thread as
    // events and plain sleeping would never let them in. The rounds sleep at least five seconds in
    // all before it gives up, and the result is the state at the end.
    for (int round = 0; round < 1000 && !condition(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace

TEST(WorldCityIndexHolder, BuiltOnAWorkerAfterTheFirstPaint) {
    // The window and the variables that the callbacks refer to are declared before the holder, so
    // they are destroyed after it.
    QWidget window;
    std::atomic<int> builds{0};
    std::promise<void> go;
    // A shared future can be copied, so the build function can hold its own copy and be copied
    // itself.
    const std::shared_future<void> released = go.get_future().share();
    int announced = 0;
    WorldCityIndexHolder holder;
    holder.build_after_first_paint(&window, [&builds, released] {
        // Counts first and then blocks, which lets the test see that a build has started while it
        // is certain that it has not finished.
        ++builds;
        released.wait();
        return builtin_only_index();
    }, [&] { ++announced; });
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 0);  // nothing before the window has painted
    window.show();
    ASSERT_TRUE(wait_until([&] { return builds == 1; }));
    EXPECT_FALSE(holder.ready());
    // Must come before the read below: that read blocks this thread until the build ends, and the
    // build ends only after this call.
    go.set_value();
    EXPECT_EQ(holder->count(), qsizetype(BUILTIN_CITIES.size()));  // a reader waits for the build
    EXPECT_TRUE(holder.ready());
    EXPECT_EQ(announced, 0);  // announced on the window's thread, from its event loop
    // Delivers just the calls queued for the window. No events have been run since the build was
    // released, so the count of 0 before and 1 after ties the announcement to the event loop.
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
    EXPECT_EQ(announced, 1);

    // A new index replaces it for every later reader.
    std::vector<CityRecord> one(1);
    // Fills only the fields a city record requires; region, population and alternate names stay
    // unset.
    one[0].countrycode.set_text("ZZ");
    one[0].name.set_text("Lone");
    one[0].latitude.set(1.0);
    one[0].longitude.set(2.0);
    one[0].timezone.set_text("Etc/UTC");
    // Assigning a finished index drops the built one, without another build or announcement.
    holder = std::make_unique<WorldCityIndex>(std::vector<BilingualPlace>{}, std::move(one));
    EXPECT_EQ(holder->entries().front().location.name_en, "Lone");
}

TEST(WorldCityIndexHolder, AReadBeforeThePaintBuildsAtOnce) {
    QWidget window;
    int builds = 0;
    WorldCityIndexHolder holder;
    holder.build_after_first_paint(&window, [&builds] {
        ++builds;
        return builtin_only_index();
    }, [] {});
    // The read comes before the window is shown, so it cannot wait for a paint that may never
    // happen: the holder has to build right here.
    EXPECT_EQ(holder->count(), qsizetype(BUILTIN_CITIES.size()));
    window.show();
    // Gives a build started by the paint the chance to show itself before the count is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 1);  // the paint starts no second build
}

TEST(WorldCityIndexHolder, AFailedBuildFailsEveryRead) {
    QWidget window;
    bool announced = false;
    WorldCityIndexHolder holder;
    // The return type is spelled out, because a lambda that only throws would otherwise be taken
    // to return void and would not fit.
    holder.build_after_first_paint(&window, []() -> std::unique_ptr<WorldCityIndex> { throw ValueError(kIncomplete); },
                                   [&] { announced = true; });
    window.show();
    // Ready means that the build has ended, whether it worked or not; whoever reads afterwards
    // must still expect the error.
    ASSERT_TRUE(wait_until([&] { return holder.ready(); }));
    // Read twice, because the error has to be kept and thrown again: a first read must not use it
    // up and leave the second with nothing.
    for (int read = 0; read < 2; ++read) expect_failure<ValueError>([&] { (void)holder.get(); }, kIncomplete);
    // The wait above may have delivered the announcement already; this covers the case where it is
    // still queued. It is made after a failed build too, so a window is not left waiting.
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
    EXPECT_TRUE(announced);
}
