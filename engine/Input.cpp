/*
 * Folds pointer, touch and wheel events into one running state, with the mouse kept in the touch
 * list beside the fingers. BeginFrame must run before a frame's first Apply, or the last frame's
 * presses, releases and movement are reported again. Contacts still down and the pointer position
 * carry over.
 */
#include "Input.hpp"

#include <algorithm>

namespace gq {

void InputAccumulator::BeginFrame() {
    state_.primaryDown = false;
    state_.primaryUp = false;
    state_.wheel = 0;
    state_.quit = false;
    for (Touch& t : state_.touches) t.delta = {};
}

void InputAccumulator::Apply(const InputEvent& e) {
    auto find = [&](int id) {
        return std::find_if(state_.touches.begin(), state_.touches.end(), [&](const Touch& t) { return t.fingerId == id; });
    };
    switch (e.kind) {
    case InputEvent::Kind::PointerDown:
    case InputEvent::Kind::FingerDown: {
        int id = e.kind == InputEvent::Kind::PointerDown ? 0 : e.fingerId;
        if (e.kind == InputEvent::Kind::PointerDown) mouseHeld_ = true;
        // A repeated down for a listed id adds no second entry, so one up removes it.
        if (find(id) == state_.touches.end()) state_.touches.push_back({id, e.position, {}});
        if (state_.touches.size() == 1) {
            state_.primaryDown = true;
            state_.pointer = e.position;
        }
        state_.primaryHeld = true;
        break;
    }
    case InputEvent::Kind::PointerMove:
    case InputEvent::Kind::FingerMove: {
        int id = e.kind == InputEvent::Kind::PointerMove ? 0 : e.fingerId;
        auto it = find(id);
        if (it != state_.touches.end()) {
            // Moves within a frame add up: x going 10, 14, 20 gives 4 + 6 = 10.
            it->delta = it->delta + (e.position - it->position);
            it->position = e.position;
        }
        // The pointer follows the mouse, or the first finger on a touch screen.
        if (e.kind == InputEvent::Kind::PointerMove || (!state_.touches.empty() && state_.touches.front().fingerId == id))
            state_.pointer = e.position;
        break;
    }
    case InputEvent::Kind::PointerUp:
    case InputEvent::Kind::FingerUp: {
        int id = e.kind == InputEvent::Kind::PointerUp ? 0 : e.fingerId;
        if (e.kind == InputEvent::Kind::PointerUp) mouseHeld_ = false;
        auto it = find(id);
        // Erasing keeps the order, so once the first finger lifts, the next oldest leads the
        // pointer from its next move.
        if (it != state_.touches.end()) state_.touches.erase(it);
        if (e.kind == InputEvent::Kind::PointerUp) state_.pointer = e.position;
        // An up with nothing held reports no release; a tap within one frame leaves both
        // primaryDown and primaryUp set.
        if (state_.touches.empty() && state_.primaryHeld) {
            state_.primaryHeld = false;
            state_.primaryUp = true;
        }
        break;
    }
    case InputEvent::Kind::Wheel: state_.wheel += e.wheel; break;
    case InputEvent::Kind::Quit: state_.quit = true; break;
    }
}

}  // namespace gq
