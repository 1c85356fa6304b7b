/*
 * Checks the conversion between JSON text and plain structs whose fields are listed once in a
 * macro. Reading starts from the struct's defaults and overwrites a field only when a member of
 * the same name holds a value that fits its type, so one bad member costs only itself, while text
 * that is not a single valid object gives no record. Writing puts out the listed fields in order.
 * The structs here cover each field type used, the shape of a real configuration, and a field list
 * longer than that.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "engine/JsonRecord.hpp"

namespace gq {
namespace {

// One field of each type used here. Apart from flag the defaults are neither zero nor empty, so a
// field left at its default can be told from one that was cleared. The defaulted comparison is
// exact for float and double too, so a round trip may not lose a single bit.
struct Sample {
    bool flag = false;
    int count = -1;
    float scale = 1.5f;
    double ratio = 0.5;
    std::string name = "none";
    friend bool operator==(const Sample&, const Sample&) = default;
};
// The names given here are both the fields and their JSON keys, and their order is the order of
// writing.
GQ_JSON_RECORD(Sample, flag, count, scale, ratio, name)

std::ostream& operator<<(std::ostream& out, const Sample& s) { return out << WriteJsonRecord(s); }

// The shape of the remote ad configuration: two switches and 30 per-level counts.
struct AdsShape {
    bool Ios = false;
    bool Android = false;
    int scene0level0 = 0, scene0level1 = 0, scene0level2 = 0, scene1level0 = 0, scene1level1 = 0,
        scene1level2 = 0, scene2level0 = 0, scene2level1 = 0, scene2level2 = 0, scene3level0 = 0,
        scene3level1 = 0, scene3level2 = 0, scene4level0 = 0, scene4level1 = 0, scene4level2 = 0,
        scene5level0 = 0, scene5level1 = 0, scene5level2 = 0, scene6level0 = 0, scene6level1 = 0,
        scene6level2 = 0, scene7level0 = 0, scene7level1 = 0, scene7level2 = 0, scene8level0 = 0,
        scene8level1 = 0, scene8level2 = 0, scene9level0 = 0, scene9level1 = 0, scene9level2 = 0;
};
GQ_JSON_RECORD(AdsShape, Ios, Android, scene0level0, scene0level1, scene0level2, scene1level0,
    scene1level1, scene1level2, scene2level0, scene2level1, scene2level2, scene3level0, scene3level1,
    scene3level2, scene4level0, scene4level1, scene4level2, scene5level0, scene5level1, scene5level2,
    scene6level0, scene6level1, scene6level2, scene7level0, scene7level1, scene7level2, scene8level0,
    scene8level1, scene8level2, scene9level0, scene9level1, scene9level2)

// More fields than any record of the game, to hold the field list machinery to its promise.
struct Wide {
    // The 41 fields are numbered with two digits, so the round trip test can build their names in
    // a loop.
    int f00 = 0, f01 = 0, f02 = 0, f03 = 0, f04 = 0, f05 = 0, f06 = 0, f07 = 0, f08 = 0, f09 = 0,
        f10 = 0, f11 = 0, f12 = 0, f13 = 0, f14 = 0, f15 = 0, f16 = 0, f17 = 0, f18 = 0, f19 = 0,
        f20 = 0, f21 = 0, f22 = 0, f23 = 0, f24 = 0, f25 = 0, f26 = 0, f27 = 0, f28 = 0, f29 = 0,
        f30 = 0, f31 = 0, f32 = 0, f33 = 0, f34 = 0, f35 = 0, f36 = 0, f37 = 0, f38 = 0, f39 = 0,
        f40 = 0;
};
GQ_JSON_RECORD(Wide, f00, f01, f02, f03, f04, f05, f06, f07, f08, f09, f10, f11, f12, f13, f14, f15,
    f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35,
    f36, f37, f38, f39, f40)

Sample With(void (*change)(Sample&)) {
    // Starts from the defaults, so a case states only the fields its text should change. The
    // change is a plain function pointer, which only lambdas without captures convert to.
    Sample s;
    change(s);
    return s;
}

// An empty expected means the text is refused as a whole. That differs from a Sample equal to the
// defaults, which means the text was read but none of its members was usable.
struct ReadCase {
    const char* what;
    // A std::string because some cases contain NUL characters. They are built with an explicit
    // length, since a plain literal would be cut at the first NUL and look like a valid object.
    std::string text;
    std::optional<Sample> expected;
};

TEST(JsonRecord, ReadsObjectsFieldByField) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const Sample defaults;
    // Numbers out of range are ignored, neither wrapped nor clamped: 2147483648 is one above the
    // largest int, and count stays -1 instead of becoming -2147483648. Each field is held to its
    // own type: 1e39 is too big for the float scale, whose limit is about 3.4e38, while ratio
    // takes 1e300.
    const ReadCase cases[] = {
        {"full object", R"({"flag":true,"count":42,"scale":0.25,"ratio":-2.5,"name":"caf\u00e9"})",
         Sample{true, 42, 0.25f, -2.5, "caf\xc3\xa9"}},
        {"empty object", "{}", defaults},
        {"surrounding blanks", " \n {\"count\":3} \t", With([](Sample& s) { s.count = 3; })},
        {"missing members", R"({"count":7})", With([](Sample& s) { s.count = 7; })},
        {"unknown members and other cases", R"({"Flag":true,"COUNT":9,"extra":{"a":[1,2]},"name":"x"})",
         With([](Sample& s) { s.name = "x"; })},
        {"wrong types", R"({"flag":1,"count":"5","scale":"big","ratio":[1],"name":5})", defaults},
        {"nulls", R"({"flag":null,"count":null,"scale":null,"ratio":null,"name":null})", defaults},
        {"bool only from true/false", R"({"flag":"true","count":true})", defaults},
        {"int only from integers", R"({"count":5.0})", defaults},
        {"int32 edges", R"({"count":2147483647})", With([](Sample& s) { s.count = kMax; })},
        {"int32 low edge", R"({"count":-2147483648})", With([](Sample& s) { s.count = kMin; })},
        {"above int32", R"({"count":2147483648})", defaults},
        {"below int32", R"({"count":-2147483649})", defaults},
        {"largest unsigned", R"({"count":18446744073709551615})", defaults},
        {"beyond any integer", R"({"count":123456789012345678901234567890})", defaults},
        {"integer into float", R"({"scale":2,"ratio":3})", With([](Sample& s) { s.scale = 2.0f; s.ratio = 3.0; })},
        {"beyond float", R"({"scale":1e39,"ratio":1e300})", With([](Sample& s) { s.ratio = 1e300; })},
        {"below float", R"({"scale":-1e39})", defaults},
        // Beyond a double the JSON reader refuses the whole text; such a member alone keeps its
        // default, wherever it stands, and the same digits inside a string stay text.
        {"beyond double", R"({"count":3,"ratio":1e400,"scale":-2E+999})", With([](Sample& s) { s.count = 3; })},
        {"beyond double in an unknown member", R"({"extra":[1,{"x":-1e999}],"name":"1e999 \"2e999\""})",
         With([](Sample& s) { s.name = "1e999 \"2e999\""; })},
        {"tiny numbers are 0", R"({"ratio":1e-400})", With([](Sample& s) { s.ratio = 0.0; })},
        {"not an object: beyond double and broken", R"({"ratio":1e400,)", std::nullopt},
        {"not an object: NUL after the object", std::string("{\"count\":1}\0{\"count\":2}", 24), std::nullopt},
        {"not an object: NUL after blanks", std::string("{\"count\":1} \0", 14), std::nullopt},
        {"not an object: empty", "", std::nullopt},
        {"not an object: blanks", "  \n", std::nullopt},
        {"not an object: error page", "<html><body><h1>404 Not Found</h1></body></html>", std::nullopt},
        {"not an object: array", "[1,2]", std::nullopt},
        {"not an object: array of one object", "[{}]", std::nullopt},
        {"not an object: number", "42", std::nullopt},
        {"not an object: string", "\"{}\"", std::nullopt},
        {"not an object: null", "null", std::nullopt},
        {"not an object: truncated", R"({"flag":true,"count":)", std::nullopt},
        {"not an object: trailing text", R"({"count":1} and more)", std::nullopt},
        {"not an object: bad UTF-8", "{\"name\":\"\xff\"}", std::nullopt},
        {"not an object: NUL inside", std::string("{\"count\":1\0}", 12), std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares optionals, so a refused text and a record full of defaults never count as
        // equal.
        EXPECT_EQ(ReadJsonRecord<Sample>(c.text), c.expected);
    }
}

TEST(JsonRecord, ReadsTheAdConfigurationShape) {
    // The last key is in lower case and must not reach Ios. The two counts given lie in the middle
    // and at the very end of the field list.
    const auto ads = ReadJsonRecord<AdsShape>(R"({"Android":true,"scene2level1":4,"scene9level2":-3,"ios":true})");
    ASSERT_TRUE(ads.has_value());
    EXPECT_FALSE(ads->Ios);  // names match case-sensitively
    EXPECT_TRUE(ads->Android);
    EXPECT_EQ(ads->scene2level1, 4);
    EXPECT_EQ(ads->scene9level2, -3);
    // Fields that were not named stay 0, including scene2level2, the direct neighbour of one that
    // was set.
    EXPECT_EQ(ads->scene0level0, 0);
    EXPECT_EQ(ads->scene2level2, 0);
}

TEST(JsonRecord, WritesEveryFieldByNameInDeclaredOrder) {
    // Both 1.5 and 0.5 are exact in binary, so their text is the same whatever number of digits
    // the writer uses.
    EXPECT_EQ(WriteJsonRecord(Sample{}), R"({"flag":false,"count":-1,"scale":1.5,"ratio":0.5,"name":"none"})");
}

TEST(JsonRecord, RoundTripsThroughText) {
    // Values that are easily damaged: the ends of the int range, 0.1f and a third, which have no
    // exact binary form and need enough digits to come back identical, numbers near the float
    // limit and close to zero, and text that needs escaping.
    const Sample samples[] = {
        Sample{},
        Sample{true, std::numeric_limits<int>::min(), 0.1f, 1.0 / 3.0, "quote \" slash \\ line\n tab\t \xc3\xbc"},
        Sample{false, std::numeric_limits<int>::max(), -3.4e38f, -1e-300, ""},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(WriteJsonRecord(s));
        EXPECT_EQ(ReadJsonRecord<Sample>(WriteJsonRecord(s)), s);
    }

    std::string wideText = "{";
    for (int i = 0; i < 41; ++i) {
        // Each field gets a value of its own, i * 1000 - 7, so two swapped fields would show: f00
        // is -7, f20 is 19993 and f40 is 39993. Names below ten need the extra 0 to match the
        // struct.
        wideText += std::string(i ? "," : "") + "\"f" + (i < 10 ? "0" : "") + std::to_string(i) +
                    "\":" + std::to_string(i * 1000 - 7);
    }
    wideText += "}";
    const auto wide = ReadJsonRecord<Wide>(wideText);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->f00, -7);
    EXPECT_EQ(wide->f20, 19993);
    EXPECT_EQ(wide->f40, 39993);
    // The text can be compared whole because it was built as the writer puts it out, in declared
    // order and without blanks.
    EXPECT_EQ(WriteJsonRecord(*wide), wideText);

    // Text that is not UTF-8 is written with replacement characters, never as broken JSON.
    Sample broken;
    // The byte 0xff occurs nowhere in valid UTF-8. It comes back as the three bytes of the
    // replacement character U+FFFD, so such a name does not survive the round trip unchanged, but
    // the record stays readable.
    broken.name = "bad \xff byte";
    const auto repaired = ReadJsonRecord<Sample>(WriteJsonRecord(broken));
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(repaired->name, "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace gq
