#pragma once
// The runner and the game's code are one per process. A benchmark that keeps its running game
// between its runs parks it here; any other game a benchmark starts ends the parked one first,
// so two never overlap.
#include <cstdlib>
#include <memory>
#include <utility>

namespace gamebench {

struct ParkedScene {
    std::shared_ptr<void> scene;
    const void* key = nullptr;
};
inline ParkedScene& Parked()
{
    static ParkedScene parked;
    return parked;
}
inline void EndParkedScene()
{
    ParkedScene& parked = Parked();
    parked.key = nullptr;
    std::shared_ptr<void> ending = std::move(parked.scene);
    ending.reset();
}

// The first member of a benchmark's own game set-up, so the parked scene ends before its device
// starts.
struct ParkedSceneEnded {
    ParkedSceneEnded() { EndParkedScene(); }
};

// The scene parked under `key` (one per benchmark file, say its compiled game), made when
// another or none is parked.
template <class Scene, class... Args>
Scene& ParkedSceneOf(const void* key, Args&&... args)
{
    if (Parked().key != key || !Parked().scene) {
        EndParkedScene();
        auto scene = std::make_shared<Scene>(std::forward<Args>(args)...);
        Parked().scene = scene;
        Parked().key = key;
        // Ended before the statics its game made on the way are destroyed at exit.
        std::atexit(EndParkedScene);
    }
    return *static_cast<Scene*>(Parked().scene.get());
}

}  // namespace gamebench
