#pragma once
// The state manager's mirror as it stood at each draw call, taken from the call log as the
// call is made (the vertex capture reads the bytes; this reads the states they were drawn with).
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/StateManager.h"

#include <string>
#include <vector>

namespace gfxtest {

struct StateRecorder {
    std::vector<StateMirror> atDraw;

    void Start()
    {
        atDraw.clear();
        GR_D3D_Device->CallLog()->enabled = true;
        GR_D3D_Device->CallLog()->onLine = [this](const std::string& line) {
            if (line.rfind("Draw ", 0) == 0) atDraw.push_back(StateManager_Mirror());
        };
    }
    void Stop() { GR_D3D_Device->CallLog()->onLine = nullptr; }
    ~StateRecorder() { Stop(); }
};

}  // namespace gfxtest
