// Measures building the shipped world city index and searching it, each against its floor
// measured in the same run: for the load, reading the same three files, inflating the city file
// and parsing all three as plain JSON; for a search, one plain scan of the same search texts for
// the query's words. CPU time is printed beside wall time, so that a figure taken on a busy
// machine can still be checked. The digest of everything the index answers (its entries, each
// region's cities and the queries' results) shows that a change of the loading kept its results.
// Usage: bench_world_cities [data folder]  (default: the data folder beside the program)

#include "raravu_rarive/cities/world_cities.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace raravu_rarive;

namespace {

double now_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of one run.
struct Time {
    double wall = 0.0;
    double cpu = 0.0;
};

Time timed(const std::function<void()>& work) {
    const double wall = now_ms(CLOCK_MONOTONIC);
    const double cpu = now_ms(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {now_ms(CLOCK_MONOTONIC) - wall, now_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

// The median and the least of the wall times and of the CPU times, each on its own: on a busy
// machine the least is the steadier figure.
struct Summary {
    Time median;
    Time best;
};

Summary summary(const std::vector<Time>& times) {
    const auto field = [&](auto member, bool least) {
        std::vector<double> values;
        for (const Time& t : times) values.push_back(t.*member);
        std::sort(values.begin(), values.end());
        return least ? values.front() : values[values.size() / 2];
    };
    return {{field(&Time::wall, false), field(&Time::cpu, false)}, {field(&Time::wall, true), field(&Time::cpu, true)}};
}

std::vector<Time> repeated(int rounds, const std::function<void()>& work) {
    std::vector<Time> times;
    for (int round = 0; round < rounds; ++round) times.push_back(timed(work));
    return times;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

// Accepts every JSON event and keeps nothing: what parsing costs before any value is made.
struct NullHandler : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

bool plain_parse(const char* begin, const char* end) {
    NullHandler handler;
    return nlohmann::json::sax_parse(begin, end, &handler);
}

// The floor of a load: the same files read, the city file inflated in one call into a buffer of
// the size its gzip trailer gives, and each file parsed without keeping any value.
bool plain_load(const QString& folder) {
    bool parsed = true;
    for (const char* name : {"countries.json", "admin1.json"}) {
        const QByteArray text = read_all(folder + QLatin1Char('/') + QLatin1String(name));
        parsed = plain_parse(text.constData(), text.constData() + text.size()) && parsed;
    }
    const QByteArray packed = read_all(folder + QStringLiteral("/world_cities.json.gz"));
    const auto* tail = reinterpret_cast<const unsigned char*>(packed.constData() + packed.size() - 4);
    std::string text(std::size_t(tail[0] | tail[1] << 8 | tail[2] << 16 | std::uint32_t(tail[3]) << 24), '\0');
    z_stream stream{};
    inflateInit2(&stream, 16 + MAX_WBITS);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    parsed = inflate(&stream, Z_FINISH) == Z_STREAM_END && parsed;
    inflateEnd(&stream);
    return plain_parse(text.data(), text.data() + text.size()) && parsed;
}

// The floor of a search: one pass over the search texts, testing every word of the query.
std::size_t plain_scan(const WorldCityIndex& index, const QString& query) {
    const QStringList words = _normalized(query).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::size_t found = 0;
    for (const WorldCity& city : index.entries()) {
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return city.searchable.contains(w); })) ++found;
    }
    return found;
}

void add_location(QCryptographicHash& hash, const Location& city) {
    hash.addData(city.to_dict().dump().data());
}

// The SHA-256 of the index's entries, of the cities of every region of every country, and of the
// results of `queries`.
QByteArray index_digest(const WorldCityIndex& index, const QStringList& queries) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const WorldCity& city : index.entries()) {
        add_location(hash, city.location);
        hash.addData(QStringList{city.country_code, city.admin_code, QString::number(city.population), city.searchable,
                                 QString::fromStdString(city.name_key)}
                         .join(QLatin1Char('|'))
                         .toUtf8());
    }
    for (const BilingualPlace& country : index.countries()) {
        for (const BilingualPlace& region : index.regions(country.code)) {
            hash.addData((country.label() + region.code + region.label()).toUtf8());
            for (const Location& city : index.cities(country.code, region.code)) add_location(hash, city);
        }
    }
    for (const QString& query : queries) {
        for (const Location& city : index.search(query)) add_location(hash, city);
    }
    return hash.result().toHex();
}

void print_against_floor(const char* what, Summary measured, Summary floor, double target) {
    std::printf("%s: median %.2f ms (CPU %.2f ms), best %.2f ms; floor median %.2f ms (CPU %.2f ms), best %.2f ms\n",
                what, measured.median.wall, measured.median.cpu, measured.best.wall, floor.median.wall, floor.median.cpu,
                floor.best.wall);
    std::printf("%s: ratio of medians %.2f (CPU %.2f), of best runs %.2f (CPU %.2f); target < %.1f\n", what,
                measured.median.wall / floor.median.wall, measured.median.cpu / floor.median.cpu,
                measured.best.wall / floor.best.wall, measured.best.cpu / floor.best.cpu, target);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : world_city_data_folder();

    if (!plain_load(folder)) {
        std::fprintf(stderr, "the data files do not parse\n");
        return 1;
    }
    // Loads and floors take turns, so that a change of the machine's load reaches both alike.
    std::optional<WorldCityIndex> index;
    std::vector<Time> loads;
    std::vector<Time> floors;
    for (int round = 0; round < 7; ++round) {
        index.reset();  // the old index's teardown is not part of a load
        loads.push_back(timed([&] { index.emplace(folder); }));
        floors.push_back(timed([&] { (void)plain_load(folder); }));
    }
    const Summary floor_load = summary(floors);
    std::printf("cities: %lld\n", static_cast<long long>(index->count()));
    std::printf("load: first %.1f ms (CPU %.1f ms); target < 500 ms\n", loads.front().wall, loads.front().cpu);
    print_against_floor("load", summary(loads), floor_load, 2.0);

    const QStringList queries{QString::fromUtf8("بغداد"), QStringLiteral("jakarta"), QStringLiteral("san"),
                              QStringLiteral("new york"), QString::fromUtf8("مكة"), QStringLiteral("a"),
                              QStringLiteral("zzzz"), QString()};
    Summary worst;
    Summary worst_floor;
    for (const QString& query : queries) {
        std::size_t found = 0;
        const Summary search = summary(repeated(20, [&] { found = index->search(query).size(); }));
        const Summary scan = summary(repeated(20, [&] { (void)plain_scan(*index, query); }));
        std::printf("search \"%s\": %zu results, median %.2f ms (CPU %.2f ms), plain scan %.2f ms\n",
                    query.toUtf8().constData(), found, search.median.wall, search.median.cpu, scan.median.wall);
        if (search.median.wall > worst.median.wall) {
            worst = search;
            worst_floor = scan;
        }
    }
    std::printf("digest: %s\n", index_digest(*index, queries).constData());
    std::printf("search: worst median %.2f ms (target < 5 ms)\n", worst.median.wall);
    print_against_floor("worst search against its plain scan", worst, worst_floor, 1.5);
    return 0;
}
