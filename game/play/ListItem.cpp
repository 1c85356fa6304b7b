#include "game/play/ListItem.hpp"

#include <cctype>

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Ui.hpp"

namespace gq {

namespace {
std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
}  // namespace

int ListItem::LeadingCount(const std::string& counter) {
    std::string t = Trimmed(counter);
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return 0;
    return t[0] - '0';
}

std::string ListItem::CounterDigit() const {
    GameObject* o = textObj.Get();
    const Text* t = o ? o->GetComponent<Text>() : nullptr;
    if (!t) return "";
    std::string s = Trimmed(t->text);
    return s.empty() ? "" : s.substr(0, 1);
}

void ListItem::UpdateText() {
    if (isFull) return;
    GameObject* o = textObj.Get();
    text = o ? o->GetComponent<Text>() : nullptr;
    if (!text) {
        Log::Error("list entry \"" + gameObject->name + "\" has no counter text");
        return;
    }
    // The counter is the entry's only record of its finds: a text that does not begin with
    // a digit (a broken template) counts as no finds so far rather than stopping the count.
    int n = LeadingCount(text->text) + 1;
    if (n >= 5) isFull = true;
    text->text = std::to_string(n) + "/5";
}

void ListItem::Load(FieldReader& f) {
    f.Get("id", id);
    f.Get("textObj", textObj);
    f.Get("isFull", isFull);
}

}  // namespace gq
