#pragma once
// Names every component type for the scene loader, and the operations that buttons call
// ("MenuCtrl" / "ClickStartBtn"). Types register once at start-up.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "Component.hpp"

namespace gq {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    using Operation = std::function<void(Component&)>;

    template <class T> static void Register(std::string name) {
        Add(std::type_index(typeid(T)), std::move(name), [] {
            auto c = std::unique_ptr<Component>(new T());
            StampComponent<T>(*c);
            return c;
        });
    }
    // An operation a button may call on a component of type T.
    template <class T> static void RegisterOperation(std::string_view typeName, std::string op, void (T::*fn)()) {
        AddOperation(typeName, std::move(op), [fn](Component& c) { (static_cast<T&>(c).*fn)(); });
    }

    static std::unique_ptr<Component> Create(std::string_view typeName);
    static const Operation* FindOperation(std::string_view typeName, std::string_view op);
    // The registered name of a type ("" when it was never registered).
    static std::string_view NameOf(std::type_index type);
    static bool IsRegistered(std::string_view typeName);

private:
    static void Add(std::type_index type, std::string name, Factory f);
    static void AddOperation(std::string_view typeName, std::string op, Operation f);
};

template <class T> std::string_view ComponentTypeName() { return ComponentRegistry::NameOf(std::type_index(typeid(T))); }

// Registers the engine's own component types (camera, sprites, hit areas, UI, audio).
void RegisterEngineComponents();

}  // namespace gq
