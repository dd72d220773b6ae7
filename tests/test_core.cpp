/*
 * Checks how loose JSON values become flags, integers and text, how JSON text is read under a
 * nesting limit, how zoned times behave around clock changes, and how text is folded, cut and
 * rounded. The tests share no fixture: each builds its own inputs, often as a table whose loop
 * prints the failing input. Two error kinds are kept apart throughout: ValueError for input of a
 * usable type with unusable content, TypeError for input of the wrong type or shape. Small helpers
 * build deep JSON texts and zoned wall times for several tests. The system clock test also changes
 * the TZ variable of the whole process, so it depends on nothing else reading the zone meanwhile.
 */
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/core/values.h"

#include "support/test_env.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace raravu_rarive;

// Truth follows emptiness and zero, not the meaning of words: the texts "false" and "0" are true
// because they are not empty, and a list holding a single 0 is true because it has an element.
TEST(ValueConversions, FlagTruth) {
    const std::vector<std::pair<Json, bool>> cases{
        {nullptr, false},       {false, false},          {0, false},           {0.0, false},
        {"", false},            {Json::array(), false},  {Json::object(), false}, {"false", true},
        {"0", true},            {1, true},               {-0.5, true},         {Json::array({0}), true},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(to_flag(value), expected) << value.dump();
}

// Numbers are cut toward zero, so 7.9 gives 7 and -7.9 gives -7, while text must spell a whole
// integer: "7.5" is refused although the number 7.5 would be cut. Outer spaces, a sign and
// non-ASCII digits are accepted in text.
TEST(ValueConversions, IntegerForms) {
    const std::vector<std::pair<Json, std::int64_t>> cases{
        {7, 7}, {"7", 7}, {" -12 ", -12}, {"+3", 3}, {7.9, 7}, {-7.9, -7}, {true, 1}, {false, 0},
        {QString::fromUtf8("\u0664\u0662").toStdString(), 42},  // Arabic-Indic digits
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(to_int(value), expected) << value.dump();
    for (const Json& bad : {Json("7.5"), Json("seven"), Json(""), Json("-"), Json(1.0 / 0.0)}) {
        EXPECT_THROW(to_int(bad), ValueError) << bad.dump();
    }
    // Null, lists and maps have no integer reading at all, so they raise TypeError, where
    // unreadable text and infinity raise ValueError.
    for (const Json& bad : {Json(nullptr), Json::array({1}), Json::object()}) EXPECT_THROW(to_int(bad), TypeError);
}

TEST(ValueConversions, ClampedIntegersBeyondEveryMachineRange) {
    struct Case {
        Json stored;
        std::int64_t expected;
    };
    // These values sit just past or far past the integer types. 18446744073709551616 is 2^64, one
    // more than an unsigned 64-bit integer holds, so the library stores it as a floating number.
    // The largest unsigned value would turn into -1 if cast to a signed integer and then clamp to
    // 0, so expecting 100 shows that the range is checked before any narrowing.
    const std::vector<Case> cases{
        {1e19, 100},  {-1e19, 0},  {1e300, 100}, {Json::parse("18446744073709551616"), 100},
        {std::numeric_limits<std::uint64_t>::max(), 100}, {"99999999999999999999999", 100},
        {" -99999999999999999999999 ", 0}, {42.9, 42}, {"7", 7}, {true, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(to_int_within(c.stored, 0, 100), c.expected) << c.stored.dump();
    // Only values without an integer form fail.
    for (const Json& bad : {Json("lots"), Json("1e19"), Json(1.0 / 0.0)}) {
        // The number 1e19 is clamped, but the text "1e19" is refused: exponent notation is not an
        // integer form in text, whatever its size.
        EXPECT_THROW(to_int_within(bad, 0, 100), ValueError) << bad.dump();
    }
    EXPECT_THROW(to_int_within(nullptr, 0, 100), TypeError);
    EXPECT_THROW(to_int(1e19), ValueError);  // unclamped, it does not fit
}

// Whole floating numbers keep their ".0" and true becomes "True" with a capital, which differs
// from the "true" that a JSON dump would give.
TEST(ValueConversions, TextForms) {
    EXPECT_EQ(to_text("abc"), "abc");
    EXPECT_EQ(to_text(-42), "-42");
    EXPECT_EQ(to_text(33.6367), "33.6367");
    EXPECT_EQ(to_text(1.0), "1.0");
    EXPECT_EQ(to_text(true), "True");
}

TEST(ValueConversions, KeywordReaderRejectsUnknownAndMissingFields) {
    const Json data{{"a", "x"}, {"extra", 1}};
    KeywordReader reader(data, "Rec");
    EXPECT_EQ(reader.take_required_text("a"), "x");
    EXPECT_THROW(reader.take_required("b"), TypeError);
    // "extra" was not taken by any call, so finish reports it as unknown. The failed request for
    // "b" leaves that unchanged.
    EXPECT_THROW(reader.finish(), TypeError);
    const Json list = Json::array();
    EXPECT_THROW(KeywordReader(list, "Rec"), TypeError);
    // With the third argument true, null is accepted in place of a map, and with no fields left
    // over finish passes.
    EXPECT_NO_THROW(KeywordReader(null_json(), "Rec", true).finish());
}

TEST(ValueConversions, KeywordReaderReadsTheStoredMapInPlace) {
    const Json data{{"history", Json::array({"/a.mp3", "/b.mp3"})}, {"name", "x"}};
    KeywordReader reader(data, "Rec");
    // Comparing addresses proves that take hands out the stored value itself and not a copy, so
    // the map must outlive both the reader and the references taken from it.
    EXPECT_EQ(&reader.take("history"), &data["history"]);
    EXPECT_TRUE(reader.take("history").is_null());  // taken once
    EXPECT_FALSE(reader.has("history"));
    // "name" is still untaken here. A finish that threw does not spoil the reader: once "name" is
    // taken, the second finish passes.
    EXPECT_THROW(reader.finish(), TypeError);
    EXPECT_EQ(reader.take_text("name", "y"), "x");
    EXPECT_NO_THROW(reader.finish());
}

// ---- JSON text ----------------------------------------------------------------------------

namespace {

// Depth 3 gives [[[]]], so the number of brackets opened equals the nesting depth.
std::string nested_lists(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Depth 2 gives {"a":{"a":1}}. The innermost value is a plain number, so it adds no level of its
// own.
std::string nested_maps(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

// Counts what reaches the handler behind the limit.
struct CountingHandler : nlohmann::json_sax<Json> {
    // Counts maps and lists together, since the limit applies to both. The start callbacks return
    // true to let parsing go on, so a stop comes from the limit or from a syntax error and not
    // from this handler.
    int containers = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++containers;
        return true;
    }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override {
        ++containers;
        return true;
    }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

// The limit itself must still be read and one level more must fail. The texts 60000 levels deep
// show that depth is refused early instead of using up the call stack.
TEST(JsonText, NestingIsLimited) {
    EXPECT_EQ(parse_json(nested_lists(JSON_NESTING_LIMIT)).size(), 1u);
    EXPECT_EQ(parse_json(nested_maps(JSON_NESTING_LIMIT))["a"].size(), 1u);
    for (const std::string& deep : {nested_lists(JSON_NESTING_LIMIT + 1), nested_maps(60000), nested_lists(60000)}) {
        // Caught by hand because the message is checked too, which EXPECT_THROW alone cannot do.
        // The failure prints the length and not the text, as 60000 nested maps take 360001 bytes.
        try {
            parse_json(deep);
            ADD_FAILURE() << "a text " << deep.size() << " bytes long was read";
        } catch (const ValueError& error) {
            EXPECT_NE(error.message().indexOf("nested deeper than 256"), -1) << error.what();
        }
    }
    EXPECT_THROW(parse_json("{\"a\": }"), ValueError);
    // A complete value followed by more text is an error, not a successful read of the first part.
    EXPECT_THROW(parse_json("[1] 2"), ValueError);
    // The template argument picks the map type: the library's default json sorts its keys, so "a"
    // comes out before "b" here, while the program's own type keeps the order of the text.
    EXPECT_EQ(parse_json<nlohmann::json>(R"({"b": 1, "a": [true]})").dump(), R"({"a":[true],"b":1})");

    CountingHandler handler;
    EXPECT_TRUE(sax_parse_json<Json>(nested_lists(JSON_NESTING_LIMIT), handler));
    // The parse above already counted its own containers, so the counter must start again for the
    // exact comparison below.
    handler.containers = 0;
    EXPECT_FALSE(sax_parse_json<Json>(nested_maps(60000), handler));
    // Containers up to the limit reach the handler, and the first one beyond it is stopped before
    // being passed on.
    EXPECT_EQ(handler.containers, int(JSON_NESTING_LIMIT));
}

// The program's reader appends members as they come; it must still give what a map written
// key by key holds: the keys in the text's order, a repeated key where it first stands with
// its last value, small maps and large ones alike.
TEST(JsonText, MapsKeepTheirKeyOrderAndARepeatedKeyItsFirstPlace) {
    std::string large = "{";
    // 7919 and 300 share no factor, so the 300 steps name each key from k0 to k299 once, in
    // scattered order: k0, k119, k238, k57 and so on. The "k5" added afterwards is therefore a
    // repeat within a large map, and its value repeats "b" inside itself.
    for (int i = 0; i < 300; ++i) large += "\"k" + std::to_string((i * 7919) % 300) + "\": " + std::to_string(i) + ",";
    large += R"("k5": {"b": [1, {"z": null, "a": 2.5}], "b": "again"}, "last": true})";
    const char* const texts[] = {
        R"({"b": 1, "a": [true, {"y": 1, "x": 2}], "c": "d"})",
        R"({"a": 1, "b": 2, "a": {"c": 3}})",
        R"([{"k": 1, "k": 2, "k": 3}, {}, []])",
        R"("text")",
    };
    std::vector<std::string> cases(std::begin(texts), std::end(texts));
    cases.push_back(large);
    for (const std::string& text : cases) {
        // The library's own builder inserts key by key into the ordered map.
        const Json expected = Json::parse(text);
        const Json read = parse_json(text);
        EXPECT_EQ(read.dump(), expected.dump()) << text.substr(0, 60);
    }
    // The loop compares two readers with each other; this fixed text pins the rule itself. "a"
    // stays first but holds its last value.
    EXPECT_EQ(parse_json(R"({"a": 1, "b": 2, "a": {"c": 3}})").dump(), R"({"a":{"c":3},"b":2})");
}

namespace {
DateTime wall(const char* zone, int y, int mo, int d, int h, int mi, int s = 0) {
    return DateTime::from_wall(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone));
}
}  // namespace

// London skips from 01:00 to 02:00 on 29 March 2026, so 01:30 does not exist that day. It is kept
// as written with +00:00, not moved to 02:30. On 25 October 01:30 occurs twice, and the summer
// offset +01:00 marks the first.
TEST(DateTimeZones, GapAndFoldPlacement) {
    struct Case {
        const char* zone;
        DateTime value;
        const char* iso;
    };
    const std::vector<Case> cases{
        // A reading skipped by spring-forward keeps the offset before the change.
        {"Europe/London", wall("Europe/London", 2026, 3, 29, 1, 30), "2026-03-29T01:30:00+00:00"},
        {"Europe/Stockholm", wall("Europe/Stockholm", 2026, 3, 29, 2, 30), "2026-03-29T02:30:00+01:00"},
        // A repeated reading takes its first occurrence.
        {"Europe/London", wall("Europe/London", 2026, 10, 25, 1, 30), "2026-10-25T01:30:00+01:00"},
        {"Europe/Stockholm", wall("Europe/Stockholm", 2026, 10, 25, 2, 30), "2026-10-25T02:30:00+02:00"},
        {"Europe/London", wall("Europe/London", 2026, 7, 1, 12, 0), "2026-07-01T12:00:00+01:00"},
        {"Etc/UTC", wall("Etc/UTC", 2026, 1, 1, 0, 0), "2026-01-01T00:00:00+00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.iso(), c.iso) << c.zone;
}

TEST(DateTimeZones, WallClockArithmeticWithinOneZone) {
    const DateTime before_gap = wall("Europe/London", 2026, 3, 29, 0, 55);
    // The minutes are added to the wall reading: 00:55 plus 70 gives 02:05, though only 10 real
    // minutes pass because the clocks skip an hour. Within one zone us_since uses the same rule
    // and returns 70.
    const DateTime after = before_gap.add_minutes(70);
    EXPECT_EQ(after.iso(), "2026-03-29T02:05:00+01:00");
    EXPECT_EQ(after.us_since(before_gap), 70 * US_PER_MINUTE);
    // Across zones the real time counts.
    const DateTime utc = after.to_zone(QTimeZone("Etc/UTC"));
    EXPECT_EQ(utc.iso(), "2026-03-29T01:05:00+00:00");
    EXPECT_EQ(utc.us_since(before_gap), 10 * US_PER_MINUTE);
    // Equality between zones compares instants, so different readings of one moment are equal.
    EXPECT_TRUE(utc == after);
    // The instant of the fold's second occurrence keeps its own offset.
    const DateTime second = DateTime::from_instant_us(wall("Etc/UTC", 2026, 10, 25, 1, 30).instant_us(),
                                                      QTimeZone("Europe/London"));
    // London's clocks go back at 01:00 UTC that day, so 01:30 UTC is the second 01:30 there. A
    // wall reading would give the first, at +01:00; starting from the instant reaches the second.
    EXPECT_EQ(second.iso(), "2026-10-25T01:30:00+00:00");
}

TEST(DateTimeZones, IsoTextRoundTrip) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"2026-12-15T08:00:00+03:00", "2026-12-15T08:00:00+03:00"},
        {"2026-12-15T08:00:00.250000+03:00", "2026-12-15T08:00:00.250000+03:00"},
        {"2026-12-15T08:00:00.000000+00:00", "2026-12-15T08:00:00+00:00"},
        {"2026-12-15T08:00:00Z", "2026-12-15T08:00:00+00:00"},
        {"2026-12-15 08:00", "2026-12-15T08:00:00"},
        {"2026-12-15T08:00:00.000007-05:30", "2026-12-15T08:00:00.000007-05:30"},
        // Short and long fractions, a compact offset, spaces and seconds of the offset.
        {"2026-12-15T08:00:00.5+03:00", "2026-12-15T08:00:00.500000+03:00"},
        {"2026-12-15T08:00:00.12345678+03:00", "2026-12-15T08:00:00.123456+03:00"},
        {"2026-12-15T08:00:00+0330", "2026-12-15T08:00:00+03:30"},
        {" 2026-12-15T08:00:00+03:00 ", "2026-12-15T08:00:00+03:00"},
        {"2026-12-15T08:00:00+03:00:30", "2026-12-15T08:00:00+03:00:30"},
        {"2026-12-15T08:00:00-12:00", "2026-12-15T08:00:00-12:00"},
    };
    // Output carries either no fraction or exactly six digits. Extra digits are cut, not rounded:
    // .12345678 becomes .123456. A text without an offset stays naive and has no instant.
    for (const auto& [text, iso] : cases) {
        const auto value = DateTime::parse_iso(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->iso(), iso) << text;
        // The instant alone, read without a reading's zone, is the same one.
        EXPECT_EQ(DateTime::aware_instant_us(text), value->is_naive() ? std::nullopt : std::optional(value->instant_us()))
            << text;
    }
    // Among the refused forms are hour 24, an offset of a full 24 hours either way, a fraction
    // point without digits, and anything left after the offset.
    for (const char* bad : {"", "2026-13-01T00:00:00", "yesterday", "2026-02-30T10:00:00+00:00",
                            "2026-12-15T08:00:00+24:00", "2026-12-15T08:00:00-24:00", "2026-12-15T24:00:00+00:00",
                            "2026-12-15T08:00:00.+00:00", "2026-12-15T08:00:00+03:00x"}) {
        EXPECT_FALSE(DateTime::parse_iso(bad)) << bad;
        EXPECT_FALSE(DateTime::aware_instant_us(bad)) << bad;
    }
    // A naive time has no instant, so ordering it against one with an offset throws instead of
    // guessing a zone.
    EXPECT_THROW((void)(*DateTime::parse_iso("2026-12-15T08:00") < *DateTime::parse_iso("2026-12-15T08:00Z")),
                 TypeError);
}

// Offsets are remembered per span between two changes of a zone's clocks: every instant, in
// whatever order asked and across zones, still gets the offset that the zone's rules give.
TEST(DateTimeZones, OffsetsAroundChangesAgreeWithTheZonesRules) {
    const std::vector<QTimeZone> zones{QTimeZone("Europe/London"), QTimeZone("Australia/Lord_Howe"),
                                       QTimeZone("America/Santiago"), QTimeZone("Asia/Tehran"), QTimeZone("Etc/UTC")};
    const qint64 start = QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    std::vector<qint64> instants;
    for (const QTimeZone& zone : zones) {
        for (const auto& change : zone.transitions(QDateTime::fromSecsSinceEpoch(start, Qt::UTC),
                                                   QDateTime::fromSecsSinceEpoch(end, Qt::UTC))) {
            const qint64 at = change.atUtc.toSecsSinceEpoch();
            // Probes both sides of each change: one second before still has the old offset, and
            // the change's own second has the new one. Lord Howe moves its clocks by half an hour,
            // not a full one.
            for (qint64 step : {-3601, -1, 0, 1, 1799, 3600}) instants.push_back(at + step);
        }
    }
    for (qint64 at = start; at < end; at += 86400 * 17 + 3607) instants.push_back(at);
    // Forwards, then backwards: each zone's spans are met from both sides.
    std::vector<qint64> order = instants;
    order.insert(order.end(), instants.rbegin(), instants.rend());
    for (qint64 at : order) {
        // Asking the zones in turn at each instant makes an offset remembered for one zone show up
        // as a mismatch if it were used for the next.
        for (const QTimeZone& zone : zones) {
            const int expected = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
            ASSERT_EQ(DateTime::from_instant_us(at * US_PER_SECOND, zone).offset_seconds(), expected)
                << zone.id().constData() << " at " << at;
        }
    }
}

TEST(DateTimeZones, ManualClockMovesInRealTime) {
    ManualClock clock(wall("Europe/London", 2026, 3, 29, 0, 30), QTimeZone("Europe/London"));
    // An hour of real time from 00:30 crosses the spring change, so the London reading becomes
    // 02:30. Wall arithmetic would have given 01:30.
    clock.advance_seconds(3600);
    EXPECT_EQ(clock.now().iso(), "2026-03-29T02:30:00+01:00");
    EXPECT_EQ(clock.now_in(QTimeZone("Asia/Baghdad")).iso(), "2026-03-29T04:30:00+03:00");
}

// The computer's zone is looked up at most once a second; a zone the operator changes is seen.
TEST(DateTimeZones, SystemClockFollowsAChangeOfTheComputersZone) {
    const SystemClock clock;
    const auto reaches = [&clock](const char* id) {
        test_support::ScopedVariable zone("TZ", QByteArray(id));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (clock.local_zone().id() != id && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Evaluated while the variable is still set. The offset is worked out for the current
        // moment because New York's changes with the season.
        return clock.local_zone().id() == id && clock.now().offset_seconds() == QTimeZone(id).offsetFromUtc(QDateTime::currentDateTimeUtc());
    };
    EXPECT_TRUE(reaches("Asia/Tokyo"));
    // Two different zones are needed: a clock that kept its first zone could match one of them by
    // chance, but not both.
    EXPECT_TRUE(reaches("America/New_York"));
}

// Folding turns ß into ss, which plain lower-casing does not. Ties go to the even neighbour, so
// 2.5 gives 2 and 3.5 gives 4; 0.25 is exact in binary, a true tie, and gives 0.2.
TEST(TextHelpers, FoldingRoundingAndDecimals) {
    EXPECT_EQ(case_fold(QString::fromUtf8("Straße")), "strasse");
    EXPECT_EQ(case_fold(QString::fromUtf8("H\u012AT")), QString::fromUtf8("h\u012Bt"));
    for (const auto& [value, expected] : std::vector<std::pair<double, double>>{{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.6, 3}}) {
        EXPECT_EQ(round_half_even(value), expected) << value;
    }
    EXPECT_EQ(one_decimal(0.25), "0.2");
    EXPECT_EQ(one_decimal(-1.0), "-1.0");
    // The red circle takes two UTF-16 units in a QString, so the size is 4 where the count is 3.
    // Cutting by code points keeps the pair whole.
    EXPECT_EQ(code_point_count(QString::fromUtf8("a\U0001F534b")), 3);
    EXPECT_EQ(code_point_left(QString::fromUtf8("\U0001F534xyz"), 2), QString::fromUtf8("\U0001F534x"));
}
