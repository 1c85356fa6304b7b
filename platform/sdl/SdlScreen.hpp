#pragma once
// What the windowed SDL backends (the desktop's window, the page's canvas) share: the
// 1080 x 1920 off-screen frame the game draws into, shown letterboxed in the window, and the
// window's mouse, wheel and touch events turned into the engine's input.
#include <SDL.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "engine/Platform.hpp"

namespace gq {

// The scale and offsets that fit 1080 x 1920 into w x h, centred.
struct ScreenFit {
    float scale = 1, offX = 0, offY = 0;
};
ScreenFit FitScreen(float w, float h);

// Window pixels (as mouse events report them) to screen pixels, y up; points in the bars
// land outside 0..1080 x 0..1920.
Vec2 WindowToScreen(SDL_Window* window, float windowX, float windowY);

// A renderer paced to the display that can draw into textures: the GPU's when `accelerated`,
// else SDL's software one. nullptr (SDL_GetError tells why) when there is none.
SDL_Renderer* CreateScreenRenderer(SDL_Window* window, bool accelerated);

// The frame, made the renderer's target. nullptr (SDL_GetError tells why) when it cannot be made.
SDL_Texture* CreateScreenFrame(SDL_Renderer* renderer);

// Shows the frame letterboxed on black and makes it the target again. `meanwhile` runs once
// the frame's drawing has gone to the driver and before it is shown: a driver that draws on
// threads of its own (Mesa's llvmpipe) is drawing the frame while it runs.
void PresentScreenFrame(SDL_Renderer* renderer, SDL_Texture* frame, const std::function<void()>& meanwhile = {});

// Takes down, in this order, what a backend opened (any of them may be missing): the frame, the
// renderer, the window, and SDL's video when `videoStarted`.
void CloseScreen(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* frame, bool videoStarted);

// Mouse (left button), wheel and finger events. Fingers get small ids from 1 up, stable while
// the finger stays down; 0 is the mouse.
class SdlPointerInput {
public:
    // The event as the engine's input; nothing for other events and for mouse events SDL made
    // up from touches.
    std::optional<InputEvent> Translate(const SDL_Event& e, SDL_Window* window);

private:
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers_;
};

}  // namespace gq
