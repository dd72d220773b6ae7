#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/values.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace raravu_rarive {

// ---- Bilingual names and the search form of texts -------------------------------------------

// Search form: compatibility-decomposed, fully case-folded, combining marks removed, trimmed.
QString _normalized(const QString& value);
// True when the text holds a character of the Arabic block U+0600..U+06FF.
bool _contains_arabic(const QString& value);
// A Latin-script name written in Arabic letters; the input itself when nothing survives.
QString _latin_to_arabic(const QString& value);
// The best Arabic-script name among `names`, else the transliteration of `fallback`.
QString _arabic_name(const QStringList& names, const QString& fallback);

// ---- Records ---------------------------------------------------------------------------------

// A country or a first-level region with its names in both languages.
struct BilingualPlace {
    QString code;
    QString name_en;
    QString name_ar;

    QString label() const;
    bool operator==(const BilingualPlace&) const = default;
};

// One indexed city. `name_key` is the full case folding of the English name in UTF-8, whose
// byte order is code point order; it is derived once at load so sorting never folds again.
struct WorldCity {
    Location location;
    QString country_code;
    QString admin_code;
    std::int64_t population = 0;
    QString searchable;
    std::string name_key;
};

// The country code of each built-in city's country (English names in UTF-8).
inline constexpr std::array<std::pair<const char*, const char*>, 11> COUNTRY_CODES_BY_NAME{{
    {"Iraq", "IQ"}, {"Saudi Arabia", "SA"}, {"United Arab Emirates", "AE"}, {"Egypt", "EG"},
    {"T\xC3\xBCrkiye", "TR"}, {"United Kingdom", "GB"}, {"Canada", "CA"}, {"United States", "US"},
    {"Pakistan", "PK"}, {"Malaysia", "MY"}, {"Australia", "AU"},
}};

// One city record of the city data or of the gazetteer, with the values of its keys as they
// are stored; other keys are not kept. Texts, nearly every value of the data, are kept as texts,
// any other value whole. A member of the city object that is no JSON object is kept as a record
// with `is_object` false, which the loading refuses.
struct CityRecord {
    // The value of one key: absent, a text, or any other JSON value.
    struct Value {
        bool present = false;
        std::string text;
        std::optional<Json> other;  // set for a value that is no text

        void set_text(std::string_view value);
        void set(Json value);
        Json json() const;  // a present value as JSON
    };

    bool is_object = true;
    Value countrycode;
    Value name;
    Value latitude;
    Value longitude;
    Value timezone;
    Value admin1code;
    Value population;
    // The texts of "alternatenames" when it is a list (its other elements name nothing);
    // empty for any other value.
    std::vector<std::string> alternatenames;

    // The value slot of a record key other than "alternatenames", or null for a key that no
    // such field keeps.
    Value* field(std::string_view key);
};

// The folder of the world city data files, beside the program.
QString world_city_data_folder();

// The offline gazetteer: the same city table as the gzip file, kept as tab-separated text in
// a zlib stream ("gazetteer.tsv.zlib" in the data folder), so a damaged gzip file or checksum
// still leaves a readable copy. Returns its cities as city records in file order; a missing
// or damaged gazetteer is an OSError.
std::vector<CityRecord> offline_gazetteer_cities(const QString& data_folder);

// ---- The index ---------------------------------------------------------------------------------

// The offline index of countries, regions and cities, built whole by the constructor and never
// changed afterwards. A failed construction throws (OSError, ValueError, TypeError or
// LookupError) with a text the caller may show.
class WorldCityIndex {
public:
    WorldCityIndex();
    explicit WorldCityIndex(const QString& data_folder);
    // An index of the given countries and city records, built as from the data files but
    // without their floor on the number of cities: a small index, such as window tests take.
    WorldCityIndex(const std::vector<BilingualPlace>& countries, std::vector<CityRecord> cities);

    qsizetype count() const { return qsizetype(_entries.size()); }
    std::vector<BilingualPlace> countries() const;
    std::vector<BilingualPlace> regions(const QString& country_code) const;
    std::vector<Location> cities(const QString& country_code, const QString& admin_code) const;
    std::optional<std::pair<QString, QString>> codes_for_location(const Location& location) const;
    std::vector<Location> search(const QString& query, qsizetype limit = 400) const;

    const std::vector<WorldCity>& entries() const { return _entries; }

private:
    using RegionKey = std::pair<QString, QString>;

    void load_countries(const QString& folder);
    void load_regions(const QString& folder);
    void index_cities(std::vector<CityRecord> records);
    void load_cities(const std::vector<CityRecord>& records);
    void merge_builtin_cities();
    void file_by_region();
    void rank_for_search();

    std::map<QString, BilingualPlace> _countries;
    std::map<RegionKey, BilingualPlace> _regions;
    std::vector<WorldCity> _entries;
    QHash<RegionKey, std::vector<std::size_t>> _by_region;  // positions in _entries
    // Each entry's search text in `_ranked_texts`, in search result order.
    struct Ranked {
        std::size_t position;  // in _entries
        qsizetype start;
        qsizetype length;
    };
    std::vector<Ranked> _by_rank;
    QString _ranked_texts;
};

}  // namespace raravu_rarive
