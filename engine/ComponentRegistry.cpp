/*
 * Keeps two tables in step: type names with their factory and operations, and C++ types with their
 * names. The tables are built on first use. A type has to be added before its operations, since an
 * operation for an unknown name is dropped without a message. Entries are not erased, so names and
 * operation pointers handed out stay valid.
 */
#include "ComponentRegistry.hpp"

#include <map>
#include <unordered_map>

namespace gq {
namespace {
struct TypeEntry {
    std::string name;
    ComponentRegistry::Factory factory;
    std::map<std::string, ComponentRegistry::Operation, std::less<>> operations;
};
struct Tables {
    // std::map keeps the names' storage stable, so string_views into them stay valid.
    std::map<std::string, TypeEntry, std::less<>> byName;
    std::unordered_map<std::type_index, std::string_view> names;
};
Tables& T() {
    static Tables t;
    return t;
}
}  // namespace

void ComponentRegistry::Add(std::type_index type, std::string name, Factory f) {
    // A name added twice keeps its entry and operations; the factory is replaced.
    auto [it, inserted] = T().byName.try_emplace(name);
    // The views point at the map's own key, not at the parameter `name`, which dies when this call
    // returns.
    it->second.name = it->first;
    it->second.factory = std::move(f);
    T().names[type] = it->first;
}

void ComponentRegistry::AddOperation(std::string_view typeName, std::string op, Operation f) {
    auto it = T().byName.find(typeName);
    if (it != T().byName.end()) it->second.operations[std::move(op)] = std::move(f);
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    auto it = T().byName.find(typeName);
    if (it == T().byName.end() || !it->second.factory) return nullptr;
    return it->second.factory();
}

const ComponentRegistry::Operation* ComponentRegistry::FindOperation(std::string_view typeName, std::string_view op) {
    auto it = T().byName.find(typeName);
    if (it == T().byName.end()) return nullptr;
    auto o = it->second.operations.find(op);
    return o == it->second.operations.end() ? nullptr : &o->second;
}

std::string_view ComponentRegistry::NameOf(std::type_index type) {
    auto it = T().names.find(type);
    return it == T().names.end() ? std::string_view{} : it->second;
}

bool ComponentRegistry::IsRegistered(std::string_view typeName) { return T().byName.count(typeName) > 0; }

}  // namespace gq
