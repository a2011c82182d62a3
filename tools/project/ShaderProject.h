#pragma once
// The "shaders" member of a JSON project: one entry per shader slot, null for an empty slot.
// Each stage is a GLSL source ("vertex", "pixel"), reflected on the headless OpenGL device as
// gfx_reflect does, or an info blob that tool wrote ("vertex_blob", "pixel_blob").
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/ShaderWriter.h"

namespace project {

class ShaderProject {
public:
    explicit ShaderProject(std::string baseDir) : m_base(std::move(baseDir)) {}
    static bool IsShaderKey(const std::string& key) { return key == "shaders"; }
    void Read(json_object* root);
    // The SHDR chunk when the project has shaders.
    void Write(datawriter::DataWriter& w) const;

private:
    std::string m_base;
    bool m_any = false;
    std::vector<datawriter::ShaderDesc> m_shaders;
};

}  // namespace project
