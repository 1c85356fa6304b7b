#pragma once
// One entry of the item bar: the icon of an item kind and its counter "n/5".
#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class Text;

class ListItem final : public Component {
public:
    int id = 0;              // item id of the entry, set by level setup
    ObjectRef textObj;       // object whose Text shows the counter "n/5"
    Text* text = nullptr;    // that Text, taken again from textObj on every counter step
    bool isFull = false;     // the counter has reached 5 and no longer changes

    // Advances the counter by one (up to 5/5).
    void UpdateText();
    // The digit the counter starts with after surrounding white space: the finds so far.
    // A counter text that does not begin with a digit reads as 0.
    static int LeadingCount(const std::string& counter);
    // The counter's first character after surrounding white space ("" for an empty text).
    std::string CounterDigit() const;

    void Load(FieldReader& f) override;
};

}  // namespace gq
