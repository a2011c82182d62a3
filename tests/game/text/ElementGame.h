#pragma once
// Text elements in a running game: the library started by the harness, the entry point called
// from compiled test code, and a model standing in for the layout where a test needs one of
// chosen size, pad flags and pages. The stand-in records its submissions with the placement
// each page gets.
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include "game/scripts/text/elements/element.h"
#include "runner/Function/Function_Registry.h"
#include "tests/game/GameHarness.h"

namespace elementtest {

// One page submission of a stand-in model: "page feather double_draw", the world matrix the
// page is placed by, and whether the draw moved the vertices rather than the world matrix.
struct Submission {
    std::string args;
    std::string world;
    bool moved = false;
};

// One page of a stand-in model: its box in model coordinates, its line count and its glyph
// count as the layout keeps it (one more than the glyphs answered).
struct PageShape {
    double left = 0, top = 0, right = 99, bottom = 19;
    int lines = 1;
    int glyphs = 5;
};

struct ModelShape {
    double width = 100, height = 20;
    int pages = 1;
    bool padL = false, padT = false, padR = false, padB = false;
    double fitScale = 1;
    bool standard = true, msdf = false;
    // The pages' shapes; pages past the list take the default shape.
    std::vector<PageShape> pageShapes = {};
    bool wrapped = false;
};

// The uniform handle globals, standard then MSDF, with the numbers the fixture gives them.
const std::vector<std::pair<std::string, int>>& Handles();

class ElementGame : public gametest::GameHarness {
protected:
    void SetUp() override;
    // A stand-in model of the shape, registered under the element's model cache name and taken
    // as its model, answering the queries of its box, pages and glyphs as a built model does.
    // Starts the recording.
    ksl::Value Serve(ksl::Frame& c, const ksl::Value& element, const ModelShape& shape);
    // element.method(args...).
    template <class... A>
    static ksl::Value Method(ksl::Frame& c, const ksl::Value& element, const char* method, const A&... a)
    {
        const ksl::Value callee = Member(element, method);
        return ksl::PassArgs(
            [&](int argc, RValue** args) { return ksl::CallValue(c, callee, element.object(), argc, args); }, a...);
    }
    static ksl::Value Member(const ksl::Value& target, const char* name);
    static void SetMember(const ksl::Value& target, const char* name, const ksl::Value& value);
    // From a frame on (again: nothing): the text shaders' calls are recorded in order, handles by uniform name
    // ("shader_set 3", "u_vColourBlend 1 1 1 1", "shader_reset"), with the submissions of
    // stand-in models ("submit 0 1 0") and the vertex buffers submitted ("vertex_submit").
    void Record();
    std::vector<std::string> ShaderLog() const { return m_shaderLog; }

    std::vector<Submission> submissions;
    // The debug log's lines (the library's traces).
    gametest::Recorder* log = nullptr;
    std::vector<std::string> Logged() const;

private:
    std::vector<std::string> m_shaderLog;
    std::vector<std::unique_ptr<ScopedBuiltinReplace>> m_recording;
};

}  // namespace elementtest
