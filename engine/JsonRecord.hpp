#pragma once
// Plain records read from and written to JSON by their public fields' names.
//
//   struct AdsValue { bool Ios = false; int scene0level0 = 0; };
//   GQ_JSON_RECORD(AdsValue, Ios, scene0level0)   // at namespace scope, beside the type
//
//   std::optional<AdsValue> ads = ReadJsonRecord<AdsValue>(body);
//   std::string text = WriteJsonRecord(*ads);
//
// Reading is forgiving about content and strict about types, because the text comes from
// the network: anything that is not one JSON object gives no record (the whole text counts,
// by its length: a NUL byte anywhere spoils it); a member the record lacks is ignored; a
// missing member, or one of the wrong JSON type or out of the field's range (a number beyond
// even a double's range included), leaves the field at its default. Member names match
// exactly, case included.
// Field types: bool (true/false only), int (integers in 32-bit range), float and double
// (finite numbers in range), std::string (strings). No exception leaves these functions.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gq {
namespace json_record {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;  // writes members in declared order

inline const Json* Member(const Json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

inline void ReadField(const Json& object, const char* name, bool& field) {
    const Json* v = Member(object, name);
    if (v && v->is_boolean()) field = v->get<bool>();
}

inline void ReadField(const Json& object, const char* name, int& field) {
    static_assert(sizeof(int) == 4, "int fields are 32-bit");
    const Json* v = Member(object, name);
    if (!v) return;
    if (v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        if (n <= std::uint64_t(std::numeric_limits<int>::max())) field = int(n);
    } else if (v->is_number_integer()) {
        const auto n = v->get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) field = int(n);
    }
}

inline void ReadField(const Json& object, const char* name, double& field) {
    const Json* v = Member(object, name);
    if (v && v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d)) field = d;
    }
}

inline void ReadField(const Json& object, const char* name, float& field) {
    double d = 0.0;
    const Json* v = Member(object, name);
    if (!v || !v->is_number()) return;
    d = v->get<double>();
    // Converting a double beyond float's range is undefined, so such a value is refused.
    if (std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max())) field = float(d);
}

inline void ReadField(const Json& object, const char* name, std::string& field) {
    const Json* v = Member(object, name);
    if (v && v->is_string()) field = v->get<std::string>();
}

template <class T>
void WriteField(OrderedJson& object, const char* name, const T& field) {
    object[name] = field;
}

// A JSON number as the grammar has it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
inline bool IsNumberToken(std::string_view t) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// The text with each number beyond a double's range (outside strings) turned into null, which
// no field takes: the JSON reader refuses a whole text over one such number.
inline std::string WithOverflowingNumbersAsNull(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') inString = true;
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::string_view("+-.eE0123456789").find(text[end]) != std::string_view::npos) ++end;
        std::string_view token = text.substr(i, end - i);
        bool overflows = IsNumberToken(token) && Json::parse(token.begin(), token.end(), nullptr, false).is_discarded();
        out += overflows ? std::string_view("null") : token;
        i = end;
    }
    return out;
}

}  // namespace json_record

template <class T>
std::optional<T> ReadJsonRecord(std::string_view text) {
    try {
        // The reader would take a NUL byte for the end of the text and ignore what follows.
        if (text.find('\0') != std::string_view::npos) return std::nullopt;
        json_record::Json parsed = json_record::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded()) {
            const std::string tamed = json_record::WithOverflowingNumbersAsNull(text);
            parsed = json_record::Json::parse(tamed, nullptr, /*allow_exceptions=*/false);
        }
        if (!parsed.is_object()) return std::nullopt;  // a parse error reads as "discarded", not an object
        T record{};
        GqJsonRecordRead(parsed, record);  // found by argument-dependent lookup
        return record;
    } catch (...) {
        return std::nullopt;
    }
}

template <class T>
std::string WriteJsonRecord(const T& record) {
    try {
        json_record::OrderedJson object = json_record::OrderedJson::object();
        GqJsonRecordWrite(object, record);
        // Text fields that are not valid UTF-8 are written with replacement characters.
        return object.dump(-1, ' ', false, json_record::OrderedJson::error_handler_t::replace);
    } catch (...) {
        return "{}";
    }
}

}  // namespace gq

// ---- the field list machinery ----
// Applies a macro to each argument; the nested rescans allow far more fields than any
// record needs (well over 200).
#define GQ_JSON_PARENS ()
#define GQ_JSON_EXPAND(...) GQ_JSON_EXPAND3(GQ_JSON_EXPAND3(GQ_JSON_EXPAND3(GQ_JSON_EXPAND3(__VA_ARGS__))))
#define GQ_JSON_EXPAND3(...) GQ_JSON_EXPAND2(GQ_JSON_EXPAND2(GQ_JSON_EXPAND2(GQ_JSON_EXPAND2(__VA_ARGS__))))
#define GQ_JSON_EXPAND2(...) GQ_JSON_EXPAND1(GQ_JSON_EXPAND1(GQ_JSON_EXPAND1(GQ_JSON_EXPAND1(__VA_ARGS__))))
#define GQ_JSON_EXPAND1(...) __VA_ARGS__
#define GQ_JSON_FOR_EACH(macro, ...) __VA_OPT__(GQ_JSON_EXPAND(GQ_JSON_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define GQ_JSON_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(GQ_JSON_FOR_EACH_AGAIN GQ_JSON_PARENS(macro, __VA_ARGS__))
#define GQ_JSON_FOR_EACH_AGAIN() GQ_JSON_FOR_EACH_STEP

#define GQ_JSON_READ_ONE(field) ::gq::json_record::ReadField(gqJsonObject, #field, gqJsonRecord.field);
#define GQ_JSON_WRITE_ONE(field) ::gq::json_record::WriteField(gqJsonObject, #field, gqJsonRecord.field);

// Declares how Type maps to JSON: list every field that is read and written, by name.
// Use it at namespace scope in the namespace that holds Type.
#define GQ_JSON_RECORD(Type, ...)                                                                  \
    [[maybe_unused]] inline void GqJsonRecordRead(const ::gq::json_record::Json& gqJsonObject,     \
                                                  Type& gqJsonRecord) {                            \
        GQ_JSON_FOR_EACH(GQ_JSON_READ_ONE, __VA_ARGS__)                                            \
    }                                                                                              \
    [[maybe_unused]] inline void GqJsonRecordWrite(::gq::json_record::OrderedJson& gqJsonObject,   \
                                                   const Type& gqJsonRecord) {                     \
        GQ_JSON_FOR_EACH(GQ_JSON_WRITE_ONE, __VA_ARGS__)                                           \
    }
