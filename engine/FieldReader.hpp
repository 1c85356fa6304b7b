#pragma once
// Reads a component's public fields from its entry in a scene file. A member that is
// absent leaves the field at its default; a member of the wrong type does too, and says so
// in the log, naming the object and the field. So does a number that is not finite as a
// float, or a value nested more than kMaxFieldDepth lists or objects deep.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Math.hpp"
#include "ObjectRef.hpp"

namespace gq {

class GameObject;

// The deepest a field value may nest lists and objects ([[1]] is 2 deep; the game's own fields
// are at most 2): deeper values are refused before anything walks them.
constexpr int kMaxFieldDepth = 16;

// Whether `value` nests lists and objects more than `limit` deep. Walks without recursion.
bool NestedDeeperThan(const nlohmann::json& value, int limit);
// A JSON number whose value fits a float and is finite there (no infinity, no NaN).
bool IsFiniteFloat(const nlohmann::json& value);

// An object description kept for creating objects at run time (World::Instantiate).
struct Template {
    std::string name;
    std::shared_ptr<const nlohmann::json> definition;
    explicit operator bool() const { return definition != nullptr; }
};

class FieldReader {
public:
    struct PendingRef {
        ObjectRef* target;
        std::string path;
        GameObject* root;  // paths starting with "./" are relative to this object
        std::string where;  // "object.field" for error lines
    };

    FieldReader(const nlohmann::json& fields, GameObject& owner, std::vector<PendingRef>& pending,
                const std::vector<Template>& templates);

    bool Has(std::string_view name) const;
    void Get(std::string_view name, int& out);
    void Get(std::string_view name, float& out);
    void Get(std::string_view name, bool& out);
    void Get(std::string_view name, std::string& out);
    void Get(std::string_view name, Vec2& out);
    void Get(std::string_view name, Vec3& out);
    void Get(std::string_view name, Color& out);
    void Get(std::string_view name, std::vector<int>& out);
    void Get(std::string_view name, std::vector<std::string>& out);
    // {"ref": "path/of/names"}: resolved once the whole scene (or template) has been created.
    void Get(std::string_view name, ObjectRef& out);
    void Get(std::string_view name, std::vector<ObjectRef>& out);
    // {"template": "Name"}
    void Get(std::string_view name, Template& out);

private:
    const nlohmann::json* Member(std::string_view name) const;
    void WrongType(std::string_view name, const char* expected) const;

    const nlohmann::json& fields_;
    GameObject& owner_;
    std::vector<PendingRef>& pending_;
    const std::vector<Template>& templates_;
};

}  // namespace gq
