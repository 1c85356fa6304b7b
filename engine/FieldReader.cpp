/*
 * Turns JSON members into typed fields. Every Get asks Member for the value, which screens out
 * absent and too deeply nested ones, then checks its type before writing the field. Templates are
 * looked up at once, while object references are only queued in the pending list with the address
 * of the field to fill. The reader holds references to its constructor's arguments, so these must
 * outlive it.
 */
#include "FieldReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "GameObject.hpp"
#include "Log.hpp"

namespace gq {

// Depth counts the containers around a value. With limit 1, [[1]] is refused: the outer list is at
// depth 0 and passes (1 > 1 is false), the inner one is at depth 1 and fails (2 > 1). Empty lists
// count as a level too.
bool NestedDeeperThan(const nlohmann::json& value, int limit) {
    // Most field values are a plain value or one flat list: answered without the walk's list.
    if (!value.is_structured()) return false;
    if (limit < 1) return true;
    // Relies on the test above: a flat container is one level deep, which fits only because the
    // limit is at least 1 here.
    if (std::none_of(value.begin(), value.end(), [](const nlohmann::json& e) { return e.is_structured(); })) return false;
    // The list of work lies on the heap, so deeply nested input cannot exhaust the call stack.
    std::vector<std::pair<const nlohmann::json*, int>> todo{{&value, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        if (depth + 1 > limit) return true;
        for (const auto& child : *v) todo.push_back({&child, depth + 1});
    }
    return false;
}

bool IsFiniteFloat(const nlohmann::json& value) {
    if (!value.is_number()) return false;
    double d = value.get<double>();
    // Compared as a double, before any narrowing: 1e39 is finite here but beyond the largest
    // float, about 3.4e38.
    return std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max());
}

namespace {
// A JSON integer in the 32-bit range, unsigned ones included.
bool ReadInt32(const nlohmann::json& v, int& out) {
    // Unsigned values come first because is_number_integer() is true for them as well. Read as
    // signed, 18446744073709551615 would turn into -1 and pass the range test below.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<int>::max())) return false;
        out = int(n);
        return true;
    }
    // A number written with a fraction, even 3.0, is stored as floating point and refused.
    if (!v.is_number_integer()) return false;
    auto n = v.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
    out = int(n);
    return true;
}
}  // namespace

FieldReader::FieldReader(const nlohmann::json& fields, GameObject& owner, std::vector<PendingRef>& pending,
                         const std::vector<Template>& templates)
    : fields_(fields), owner_(owner), pending_(pending), templates_(templates) {}

const nlohmann::json* FieldReader::Member(std::string_view name) const {
    // An entry that is not an object has no fields: everything stays at its default, with no log
    // line.
    if (!fields_.is_object()) return nullptr;
    auto it = fields_.find(name);
    if (it == fields_.end()) return nullptr;
    // Checked here so that all the getters, and Has, treat a field that is too deep as absent.
    if (NestedDeeperThan(*it, kMaxFieldDepth)) {
        Log::Error("object \"" + owner_.name + "\": field \"" + std::string(name) + "\" is nested more than " +
                   std::to_string(kMaxFieldDepth) + " lists or objects deep; left at its default");
        return nullptr;
    }
    return &*it;
}

// Tells presence only: a null or a value of the wrong type still counts as there.
bool FieldReader::Has(std::string_view name) const { return Member(name) != nullptr; }

void FieldReader::WrongType(std::string_view name, const char* expected) const {
    Log::Error("object \"" + owner_.name + "\": field \"" + std::string(name) + "\" should be " + expected);
}

void FieldReader::Get(std::string_view name, int& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (!ReadInt32(*m, out)) WrongType(name, "a 32-bit integer");
}


void FieldReader::Get(std::string_view name, float& out) {
    const auto* m = Member(name);
    if (!m) return;
    // Infinity or NaN would reach the float-to-int conversions of drawing and input.
    if (IsFiniteFloat(*m)) out = float(m->get<double>());
    else WrongType(name, m->is_number() ? "a number within single precision" : "a number");
}

void FieldReader::Get(std::string_view name, bool& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (m->is_boolean()) out = m->get<bool>();
    else WrongType(name, "true or false");
}

void FieldReader::Get(std::string_view name, std::string& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (m->is_string()) out = m->get<std::string>();
    else WrongType(name, "a string");
}

namespace {
// Elements past minCount are checked too, even those the caller ignores: for a Vec2, [1, 2, 3]
// gives (1, 2), but [1, 2, "x"] is refused.
bool Numbers(const nlohmann::json& j, std::size_t minCount) {
    if (!j.is_array() || j.size() < minCount) return false;
    for (const auto& e : j)
        if (!IsFiniteFloat(e)) return false;
    return true;
}
}  // namespace

void FieldReader::Get(std::string_view name, Vec2& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (Numbers(*m, 2)) out = {(*m)[0].get<float>(), (*m)[1].get<float>()};
    else WrongType(name, "[x, y]");
}

void FieldReader::Get(std::string_view name, Vec3& out) {
    const auto* m = Member(name);
    if (!m) return;
    // Two numbers are enough: [3, 4] gives (3, 4, 0).
    if (Numbers(*m, 2)) out = {(*m)[0].get<float>(), (*m)[1].get<float>(), m->size() > 2 ? (*m)[2].get<float>() : 0.0f};
    else WrongType(name, "[x, y, z]");
}

void FieldReader::Get(std::string_view name, Color& out) {
    const auto* m = Member(name);
    if (!m) return;
    // Alpha may be left out and is then 1, so [1, 0, 0] is opaque red.
    if (Numbers(*m, 3))
        out = {(*m)[0].get<float>(), (*m)[1].get<float>(), (*m)[2].get<float>(), m->size() > 3 ? (*m)[3].get<float>() : 1.0f};
    else WrongType(name, "[r, g, b] or [r, g, b, a]");
}

void FieldReader::Get(std::string_view name, std::vector<int>& out) {
    const auto* m = Member(name);
    if (!m) return;
    // Filled aside and moved over at the end, so one bad element leaves the whole default list in
    // place. An empty list is valid and clears the default.
    std::vector<int> v;
    if (m->is_array()) {
        for (const auto& e : *m) {
            int n = 0;
            if (!ReadInt32(e, n)) { WrongType(name, "a list of 32-bit integers"); return; }
            v.push_back(n);
        }
        out = std::move(v);
    } else {
        WrongType(name, "a list of integers");
    }
}

void FieldReader::Get(std::string_view name, std::vector<std::string>& out) {
    const auto* m = Member(name);
    if (!m) return;
    std::vector<std::string> v;
    if (m->is_array()) {
        for (const auto& e : *m) {
            if (!e.is_string()) { WrongType(name, "a list of strings"); return; }
            v.push_back(e.get<std::string>());
        }
        out = std::move(v);
    } else {
        WrongType(name, "a list of strings");
    }
}

void FieldReader::Get(std::string_view name, ObjectRef& out) {
    const auto* m = Member(name);
    if (!m) return;
    // An explicit null is accepted quietly and leaves the field as it was.
    if (m->is_null()) return;
    if (m->is_object() && m->contains("ref") && (*m)["ref"].is_string()) {
        // Stores the address of the field, so the component must stay alive and in place until the
        // reference is resolved.
        pending_.push_back({&out, (*m)["ref"].get<std::string>(), nullptr, owner_.name + "." + std::string(name)});
        return;
    }
    WrongType(name, "{\"ref\": \"path\"}");
}

void FieldReader::Get(std::string_view name, std::vector<ObjectRef>& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (!m->is_array()) { WrongType(name, "a list of references"); return; }
    // Sized first, so the pending references point at stable elements.
    out.assign(m->size(), ObjectRef{});
    // An element that is not a reference, such as null, keeps its slot as a default ObjectRef, so
    // indices match those in the file. The vector must not be resized before the queued references
    // are resolved.
    for (std::size_t i = 0; i < m->size(); ++i) {
        const auto& e = (*m)[i];
        if (e.is_object() && e.contains("ref") && e["ref"].is_string())
            pending_.push_back({&out[i], e["ref"].get<std::string>(), nullptr, owner_.name + "." + std::string(name)});
    }
}

void FieldReader::Get(std::string_view name, Template& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (m->is_object() && m->contains("template") && (*m)["template"].is_string()) {
        std::string t = (*m)["template"].get<std::string>();
        // The first template of that name wins. The copy shares the definition through its
        // shared_ptr, so the field keeps the definition alive by itself.
        for (const Template& tp : templates_)
            if (tp.name == t) { out = tp; return; }
        Log::Error("object \"" + owner_.name + "\": no template \"" + t + "\"");
        return;
    }
    WrongType(name, "{\"template\": \"name\"}");
}

}  // namespace gq
