#pragma once
// The player bot. After every frame it looks at the screen as the frame left it and, when its
// previous gesture has been delivered, queues the next one through BotInput: in the menu it
// picks the furthest unlocked theme and presses start; in a level it zooms in once, presses
// hidden objects that are on screen, drags the picture to bring the next one into view, and
// presses continue on the level-complete panel. When a full-screen ad covers the game it
// watches it to the end (it always wants the rewards: they open the next level or theme) and
// then closes it. It never calls the game's handlers.
#include <string>
#include <vector>

#include "engine/Math.hpp"
#include "engine/ObjectRef.hpp"
#include "game/bot/AdScreen.hpp"
#include "game/bot/BotInput.hpp"

namespace gq {

class World;
class GameObject;

class Autoplay {
public:
    // `ads` shows the bot the full-screen ads; null when the run shows none.
    explicit Autoplay(BotInput& input, const AdScreen* ads = nullptr) : input_(input), ads_(ads) {}

    // Called once after each frame.
    void Tick(World& world);

    // Back in the menu after continuing from the last level of the last theme, with no ad up.
    bool Finished() const { return finished_; }
    // Nothing on screen changed for `stallFrames` frames: the bot cannot go on.
    bool Stuck() const { return stuck_; }
    // Every scene it arrived in, in order: "menu", or "<theme>-<level>" for a level.
    const std::vector<std::string>& Road() const { return road_; }
    int Finds() const { return finds_; }
    // Presses on the close button of a finished full-screen ad.
    int AdsClosed() const { return adsClosed_; }

    int stallFrames = 3600;  // frames without any change before the bot gives up
    float zoomSpread = 200;  // screen pixels the fingers spread apart when zooming in at a level's start

private:
    void ArriveIn(World& world);
    void ReportUnreachable(World& world) const;
    // True while an ad covers the game: the bot waits for it to finish, then closes it.
    bool WatchAd();
    void PlayMenu(World& world);
    void PlayLevel(World& world);
    bool TapHiddenItem(World& world, bool anywhere);
    void DragToward(World& world, Vec2 screen);
    void Tap(Vec2 p);
    void PinchIn(World& world);

    BotInput& input_;
    const AdScreen* ads_ = nullptr;
    int adsClosed_ = 0;
    ObjectRef sceneMarker_;  // an object of the scene the bot is in; empty once it has been replaced
    bool inMenu_ = false;
    bool zoomed_ = false;
    bool pressedContinue_ = false;
    bool roadDone_ = false;  // back in the menu after the last level
    bool finished_ = false;
    bool stuck_ = false;
    int lastContinueTheme_ = -1;
    int lastContinueLevel_ = -1;
    int fruitlessDrags_ = 0;
    Vec3 cameraBeforeDrag_;
    bool dragging_ = false;
    int finds_ = 0;
    int idleFrames_ = 0;
    long long signature_ = -1;
    std::vector<std::string> road_;
};

}  // namespace gq
