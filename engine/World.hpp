#pragma once
// The world: every object of the running scene, the scene list, and the steps of a frame.
// There is one world per running game; it outlives scene loads (loading a scene destroys
// every object and creates the new scene's).
//
// Enumeration order: objects are kept in creation order (a scene file's order, depth
// first, then objects created at run time). Find by tag, the frame's steps and drawing ties
// all follow it, so it is the same on every load of a scene.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "FieldReader.hpp"
#include "GameObject.hpp"
#include "Input.hpp"
#include "ObjectRef.hpp"
#include "ParsedFiles.hpp"
#include "Resources.hpp"
#include "TaskThread.hpp"

namespace gq {

class Camera;
class RenderDevice;

class World {
public:
    explicit World(Resources* resources = nullptr);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the running game (the most recently created one still alive).
    static World* Current();

    // --- objects ---
    // A new empty object at the root (or under `parent`); its components wake as they are added.
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Creates the template's objects under `parent` (root when nullptr), resolves their
    // references and wakes them. nullptr for an empty template.
    GameObject* Instantiate(const Template& t, GameObject* parent = nullptr);
    // Marks the object and its subtree for destruction at the end of the frame.
    void Destroy(GameObject* obj);
    GameObject* Resolve(ObjectRef ref) const;

    // Active objects with this tag, in enumeration order.
    std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;
    // The first active object with this name, or, for "a/b/c", the path from a root object.
    GameObject* Find(std::string_view nameOrPath) const;
    // The first object (active or not) at a path of names from the root.
    GameObject* FindByPath(std::string_view path) const;
    const std::vector<GameObject*>& Objects() const { return order_; }
    Camera* MainCamera() const;

    // --- scenes ---
    // The build list: scene files by build index.
    void SetSceneList(std::vector<std::string> files);
    int SceneCount() const { return int(sceneFiles_.size()); }
    // Asks for a scene; it replaces the running one at the end of this frame.
    void LoadScene(int buildIndex);
    // Starts decoding the pictures a scene's file names, for a load that is coming (a theme
    // whose intro panel is up, or that a theme's last level-complete panel leads to), so that
    // the load finds them ready. The file is read for the pictures' names on a thread of their own, and they
    // are asked for a few at the end of each frame once that is done (the rest as the next
    // scene loads, at the latest). Without threads nothing is asked for.
    void PrefetchSceneSoon(int buildIndex);
    // Asks for these pictures the same way, a few a frame (after any names asked for before).
    // Each picture's header is read on a thread first (some 20 us a picture, up to half a
    // millisecond on a busy machine); asking then only hands it to the decoder. Without
    // threads the headers are read as the pictures are asked for.
    void PrefetchSoon(const std::vector<std::string>& paths);
    // The same for the pictures a small scene's file names (the menu's, after the game's last
    // level), its file read here and now (about a millisecond), so that they are asked for
    // first, and also where there are no threads.
    void PrefetchScene(int buildIndex);
    // How many pictures asked for ahead one frame's end asks for, at most, and for how long
    // it goes on asking (one at least).
    static constexpr std::size_t kSpritesAskedPerFrame = 8;
    static constexpr std::chrono::microseconds kAskingPerFrame{1000};  // headers read here
    // Starts reading a scene's files beside the main thread (the theme whose intro panel is
    // up), so that its load does not parse them.
    void PrepareScene(int buildIndex);
    int ActiveSceneIndex() const { return activeScene_; }
    // Scene files loaded so far (a reload of the same scene counts).
    int SceneLoads() const { return sceneLoads_; }
    bool HasPendingSceneLoad() const { return pendingScene_ >= 0; }
    // Loads a scene description now, replacing every object (used at start-up and by tests).
    bool LoadSceneNow(int buildIndex);
    // Objects nest at most 64 deep and field values 16 deep: deeper parts are left out with an
    // error line. The first form copies the scene's templates; the second keeps the document.
    bool LoadSceneJson(const nlohmann::json& scene, const std::string& sceneDir = "");
    bool LoadSceneJson(nlohmann::json&& scene, const std::string& sceneDir = "");
    const std::vector<Template>& Templates() const { return templates_; }
    Template FindTemplate(std::string_view name) const;

    // --- services ---
    Resources* Res() const { return resources_; }
    const InputState& Input() const { return input_; }
    void SetInput(const InputState& s) { input_ = s; }
    // Callbacks from outside the frame (HTTP completions, ad events) run in the frame's
    // callback step; one whose target object is gone by then is dropped.
    void Post(ObjectRef target, std::function<void()> fn);
    void PostGlobal(std::function<void()> fn);

    // --- the frame's steps, run in this order by the runtime ---
    void RunCallbacks();
    void RunStartSteps();
    void RunPointerAndUpdates();
    void RunSequences();
    void EndOfFrame();
    void Draw(RenderDevice& device) const;
    // Once the frame is drawn (or would have been): the resources' housekeeping, such as
    // giving memory back, which need not hold up the frame's drawing.
    void AfterDraw();

    // Ray from the main camera through a screen point: the nearest active object whose hit
    // area contains it, within maxDistance of the camera along the view.
    GameObject* Raycast(Vec2 screen, float maxDistance) const;
    // Whether a shown interface element (the item bar, a button, a panel) covers the screen
    // point, so that a press there is the interface's and not the picture's.
    bool PointerOverUi(Vec2 screen) const;

private:
    friend class GameObject;
    friend struct ObjectRef;
    struct Slot {
        std::unique_ptr<GameObject> obj;
        std::uint32_t generation = 0;
    };
    GameObject* NewObject(std::string name, GameObject* parent);
    // Tells `device` the sizes the texts among `objects` are drawn at (see RenderDevice).
    static void PrepareTextSizes(const std::vector<GameObject*>& objects, RenderDevice& device);
    bool LoadDocument(const nlohmann::json& scene, const std::string& sceneDir,
                      const std::shared_ptr<const nlohmann::json>& owner);
    // `depth` counts includes, `level` the nesting of objects.
    GameObject* Build(const nlohmann::json& def, GameObject* parent, const std::string& sceneDir,
                      std::vector<FieldReader::PendingRef>& pending, std::vector<GameObject*>& created, int depth,
                      int level);
    void BuildList(const nlohmann::json& list, GameObject* parent, const std::string& sceneDir,
                   std::vector<FieldReader::PendingRef>& pending, std::vector<GameObject*>& created, int depth,
                   int level);
    void ResolvePending(std::vector<FieldReader::PendingRef>& pending);
    void Wake(GameObject* obj);
    void WakeTree(GameObject* obj);
    void ClearAll();
    void Free(GameObject* obj);
    void HandleButtons();
    // Keeping the lists: a component was added to `o`; `o` has a sequence; `o` goes.
    void Track(GameObject* o, Component* c);
    void Untrack(GameObject* o);
    void TrackSequences(GameObject* o);
    void QueueStartIfDue(GameObject* o);
    void QueueStartsInTree(GameObject* o);
    // The lists of objects with a component of a kind, each with its bit in GameObject::listed_.
    enum ListBit : std::uint8_t { kCameras = 1, kHitAreas = 2, kSprites = 4, kButtons = 8, kPressables = 16, kCanvases = 32 };
    static void ListAdd(std::vector<GameObject*>& list, GameObject* o);
    void ListAdd(std::vector<GameObject*>& list, GameObject* o, ListBit bit);
    static bool LaterSerial(const GameObject* a, const GameObject* b);
    // The objects by tag: an object joins its tag's list when it gets the tag, leaves it when it
    // loses the tag or goes.
    void Tag(GameObject* o);
    void Untag(GameObject* o);

    Resources* resources_;
    ParsedFiles parsed_;  // scene files read before, for the next load of the same scene
    std::future<std::vector<std::string>> spritesComing_;  // PrefetchSceneSoon's names, being read
    std::vector<std::string> spritesAsked_;                // and those read, still to look at
    // Their files found and headers read on a thread, a batch at a time, then those looked at,
    // still to ask for. Asking for a picture looked at touches no file.
    std::future<std::vector<Resources::Looked>> looking_;
    std::deque<Resources::Looked> looked_;
    TaskThread looker_;  // reads those headers; goes before looking_, finishing the batch
    // Asks for the names read: all of them when `all`, else a few. `wait` waits for names still
    // being read; otherwise they are taken only once read.
    void TakeSpritesComing(bool wait, bool all);
    // Starts reading the headers of the names read, unless a batch is being read; false when
    // there is no thread for it.
    bool LookAhead();
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<GameObject*> order_;
    bool anyPendingDestroy_ = false;
    std::vector<GameObject*> doomed_;  // destroyed in this frame, to be freed at its end
    // Objects with a tag, by tag, each list in enumeration order.
    std::map<std::string, std::vector<GameObject*>, std::less<>> tagged_;
    // The objects of each name Find has been asked for, in enumeration order.
    mutable std::map<std::string, std::vector<GameObject*>, std::less<>> named_;
    std::vector<Template> templates_;
    std::vector<std::string> sceneFiles_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    int sceneLoads_ = 0;
    InputState input_;
    struct Callback {
        ObjectRef target;
        bool global;
        std::function<void()> fn;
    };
    std::deque<Callback> callbacks_;
    ObjectRef pressedButton_;
    World* previous_ = nullptr;

    // What the frame's steps and drawing look at instead of every object, each list in
    // enumeration order: objects with a start step due, with a per-frame step, with running
    // sequences, and with a camera, hit area, sprite, button, pressable rectangle or canvas.
    std::uint64_t nextSerial_ = 1;
    std::vector<GameObject*> startQueue_;
    bool startQueueSorted_ = true;        // startQueue_ is in enumeration order
    std::vector<GameObject*> startBatch_;  // the start step's work queued before it, in order
    std::vector<GameObject*> startHeap_;  // the start step's work that became due in it, nearest first
    bool inStartStep_ = false;
    std::uint64_t startCursor_ = 0;  // serial of the object starting now
    std::uint64_t startBound_ = 0;   // objects from this serial on were made in the step
    std::vector<GameObject*> updaters_;
    std::vector<GameObject*> sequencers_;
    std::vector<GameObject*> cameras_, hitAreas_, sprites_, buttons_, pressables_, canvases_;
    std::vector<GameObject*> scratch_;
    std::vector<GameObject*> gone_;  // EndOfFrame's: the dead objects of one list
    bool loadedThisFrame_ = false;   // EndOfFrame replaced the scene
    int pointerEveryFrame_ = 0;  // live components that take the pointer notification every frame
    int pointerOnPress_ = 0;     // live components that act on it only in a press's frame
};

}  // namespace gq
