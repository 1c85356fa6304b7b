/*
 * Answers a refused press with two timed sequences, a rock of the card and a message that holds,
 * fades and hides. Refuse picks the text through Reason, places the toast and starts both. Cards
 * can share one toast, so Refuse stops the siblings' "Toast" sequences before starting its own.
 */
#include "game/menu/CardFeedback.hpp"

#include <algorithm>

#include "engine/FieldReader.hpp"
#include "engine/Platform.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"
#include "engine/Ui.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/menu/ThemeNames.hpp"
#include "game/state/Constants.hpp"

namespace gq {

namespace {

void SetAlpha(GameObject* toast, float a) {
    if (Image* img = toast->GetComponent<Image>()) img->color.a = a;
    for (GameObject* c : toast->Children())
        if (Text* t = c->GetComponent<Text>()) t->color.a = a;
}

// A quick side-to-side rock of the card, coming back to rest upright.
Sequence Wobble(ObjectRef card) {
    const float turns[] = {-4, 4, -3, 3, -1.5f, 0};
    for (float d : turns) {
        if (GameObject* c = card.Get()) c->SetEulerAngles({0, 0, d});
        co_await Wait{0.06f};
    }
}

// The reference is resolved again after each wait, as the toast may be gone by then. A fade of 0
// skips the loop, so nothing divides by zero.
Sequence ShowToast(ObjectRef toast, float hold, float fade) {
    co_await Wait{hold};
    for (float t = 0; t < fade; t += Time::deltaTime) {
        if (GameObject* o = toast.Get()) SetAlpha(o, 1 - t / fade);
        co_await Wait{0};
    }
    if (GameObject* o = toast.Get()) {
        SetAlpha(o, 0);
        o->SetActive(false);
    }
}

}  // namespace

std::string CardFeedback::Reason(int theme) {
    int themes = int(Constants::menuTitle.size());
    // With 5 titles, theme 5 gets the "coming soon" line, while theme 3 names theme 2.
    if (theme <= 0 || theme >= themes) return theme <= 0 ? "This theme is locked" : "More themes are coming soon!";
    return "Finish " + ThemeName(theme - 1) + " first";
}

void CardFeedback::Refuse() {
    MenuBtn* btn = gameObject->GetComponent<MenuBtn>();
    // A card without an enabled MenuBtn counts as one past the last title, which Reason answers
    // with "coming soon".
    int theme = btn && btn->isEnable ? btn->index : int(Constants::menuTitle.size());
    StopSequence("Wobble");
    StartSequence("Wobble", Wobble(gameObject->Ref()));
    GameObject* t = toast.Get();
    if (!t) return;
    t->SetActive(true);
    // Over the lower part of the pressed card (the lock in its middle stays in sight), kept
    // inside the screen.
    if (t->Parent() == gameObject->Parent()) {
        float half = 0;
        if (RectTransform* r = t->GetComponent<RectTransform>()) half = r->size.x * 0.5f;
        // For a width of 1000 and a toast 400 wide, room is 500 - 200 - 20 = 280. The floor of 0
        // keeps clamp's lower bound from exceeding its upper one.
        float room = std::max(0.f, float(kScreenWidth) * 0.5f - half - 20);
        t->localPosition = {std::clamp(gameObject->localPosition.x, -room, room), gameObject->localPosition.y - lineDrop, 0};
    }
    for (GameObject* c : t->Children())
        if (Text* text = c->GetComponent<Text>()) text->text = Reason(theme);
    // A fade stopped halfway leaves the toast partly transparent, so full opacity is restored
    // here.
    SetAlpha(t, 1);
    // One message at a time: a new press restarts it on the card pressed last.
    for (GameObject* sibling : gameObject->Parent() ? gameObject->Parent()->Children() : std::vector<GameObject*>{})
        if (CardFeedback* other = sibling->GetComponent<CardFeedback>()) other->StopSequence("Toast");
    StartSequence("Toast", ShowToast(toast, showTime, fadeTime));
}

void CardFeedback::Load(FieldReader& f) {
    f.Get("toast", toast);
    f.Get("showTime", showTime);
    f.Get("fadeTime", fadeTime);
    f.Get("lineDrop", lineDrop);
}

}  // namespace gq
