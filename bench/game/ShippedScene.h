#pragma once
// The shipped game running on a device, its first frame run and its controller found, for the
// benchmarks that time parts of the running game; parked (ParkedSceneOf) for all of a
// benchmark's runs.
#include <memory>
#include <string>

#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "game/data/Resources.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Object/InstanceSource.h"

namespace gamebench {

struct ShippedScene {
    std::unique_ptr<RunnerSession> session;
    CInstance* controller = nullptr;
    std::string error;

    ShippedScene(ksl::CompiledGame* game, CompiledCodeProvider code, RunnerSession::Device device)
    {
        const std::string file = ShippedGameFile(game, &error);
        if (file.empty()) return;
        session = std::make_unique<RunnerSession>(file, code, device);
        Run_Frame();
        controller = Instance_FirstForTarget(obj::game_obj);
        if (!session->started() || !controller) error = "the game does not start";
    }
};

}  // namespace gamebench
