#include "FieldReader.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "GameObject.hpp"
#include "Log.hpp"

namespace gq {

FieldReader::FieldReader(const nlohmann::json& fields, GameObject& owner, std::vector<PendingRef>& pending,
                         const std::vector<Template>& templates)
    : fields_(fields), owner_(owner), pending_(pending), templates_(templates) {}

const nlohmann::json* FieldReader::Member(std::string_view name) const {
    if (!fields_.is_object()) return nullptr;
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &*it;
}

bool FieldReader::Has(std::string_view name) const { return Member(name) != nullptr; }

void FieldReader::WrongType(std::string_view name, const char* expected) const {
    Log::Error("object \"" + owner_.name + "\": field \"" + std::string(name) + "\" should be " + expected);
}

void FieldReader::Get(std::string_view name, int& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (m->is_number_integer()) {
        auto v = m->get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            out = int(v);
            return;
        }
    }
    WrongType(name, "a 32-bit integer");
}

namespace {
// A number a float can hold: one beyond its range (1e39) would read as infinity.
bool FloatNumber(const nlohmann::json& j) {
    if (!j.is_number()) return false;
    double v = j.get<double>();
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
}
}  // namespace

void FieldReader::Get(std::string_view name, float& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (FloatNumber(*m)) out = m->get<float>();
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
bool Numbers(const nlohmann::json& j, std::size_t minCount) {
    if (!j.is_array() || j.size() < minCount) return false;
    for (const auto& e : j)
        if (!FloatNumber(e)) return false;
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
    if (Numbers(*m, 2)) out = {(*m)[0].get<float>(), (*m)[1].get<float>(), m->size() > 2 ? (*m)[2].get<float>() : 0.0f};
    else WrongType(name, "[x, y, z]");
}

void FieldReader::Get(std::string_view name, Color& out) {
    const auto* m = Member(name);
    if (!m) return;
    if (Numbers(*m, 3))
        out = {(*m)[0].get<float>(), (*m)[1].get<float>(), (*m)[2].get<float>(), m->size() > 3 ? (*m)[3].get<float>() : 1.0f};
    else WrongType(name, "[r, g, b] or [r, g, b, a]");
}

void FieldReader::Get(std::string_view name, std::vector<int>& out) {
    const auto* m = Member(name);
    if (!m) return;
    std::vector<int> v;
    if (m->is_array()) {
        for (const auto& e : *m) {
            if (!e.is_number_integer()) { WrongType(name, "a list of integers"); return; }
            v.push_back(e.get<int>());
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
    if (m->is_null()) return;
    if (m->is_object() && m->contains("ref") && (*m)["ref"].is_string()) {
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
        for (const Template& tp : templates_)
            if (tp.name == t) { out = tp; return; }
        Log::Error("object \"" + owner_.name + "\": no template \"" + t + "\"");
        return;
    }
    WrongType(name, "{\"template\": \"name\"}");
}

}  // namespace gq
