#pragma once
// The board of the board benchmarks: the game's code loaded beside the controller's room, the
// engine's built-in variables, the controller's variables the board reads (palette, screen size, frame time, mode, level, the
// HUD's titles and counters, a queue of blocks), the stand-in text elements bound, the polygons'
// curve made, and a board made by its Create event on a device of the given backend.
#include "bench/GraphicsBenchDevice.h"
#include "bench/game/GameBench.h"

namespace gamebench {

struct BenchBoard {
    explicit BenchBoard(GfxBackend backend = GfxBackend::Null);

    // Every polygon alive for long, four fresh pop-ups and an impulse in the ripple.
    void Liven();
    void Step();
    void Draw();

    gamebench::ParkedSceneEnded parkedSceneEnded;
    benchdevice::Device device;
    LoadedGame game{{"game", ksl::kProgramLibrary}};
    QBObjectBase* controller = game.room->Controller();
    CInstance* self = reinterpret_cast<CInstance*>(controller);
    CInstance* board = nullptr;
    QBObjectBase* object = nullptr;
};

void SetMember(QBObjectBase* object, const char* name, const ksl::Value& value);
ksl::Value Member(QBObjectBase* object, const char* name);
// Every polygon of the board alive for long, four fresh pop-ups and an impulse in the ripple.
void LivenBoard(CInstance* board);

}  // namespace gamebench
