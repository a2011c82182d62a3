// A game built by the data tool whose Create event builds and multiplies matrices, uses the matrix
// stack and sets and reads GPU states through the built-ins, run by the shipped program with
// "-headless".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"

namespace {

// Assembly lines that leave the number on the stack as a value.
std::vector<std::string> Push(int n) { return {"pushi.e " + std::to_string(n), "conv.i.v"}; }

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines)
{
    to.insert(to.end(), lines.begin(), lines.end());
}

// matrix_build(x, y, z, 0, 0, 0, 1, 1, 1): arguments go on the stack last first.
std::vector<std::string> BuildTranslation(int x, int y, int z)
{
    std::vector<std::string> out;
    for (int n : {1, 1, 1, 0, 0, 0, z, y, x}) Append(out, Push(n));
    out.push_back("call.i matrix_build, 9");
    return out;
}

std::vector<std::string> Say(const std::vector<std::string>& value)
{
    std::vector<std::string> out = value;
    Append(out, {"call.i show_debug_message, 1", "popz.v"});
    return out;
}

std::string CreateCode()
{
    std::vector<std::string> code;
    // matrix_transform_vertex(matrix_multiply(T(1, 2, 3), T(10, 20, 30)), 0, 0, 0)
    std::vector<std::string> moved;
    for (int i = 0; i < 3; ++i) Append(moved, Push(0));
    Append(moved, BuildTranslation(10, 20, 30));
    Append(moved, BuildTranslation(1, 2, 3));
    moved.push_back("call.i matrix_multiply, 2");
    moved.push_back("call.i matrix_transform_vertex, 4");
    Append(code, Say(moved));
    // matrix_stack_push(T(5, 0, 0)); matrix_stack_is_empty()
    Append(code, BuildTranslation(5, 0, 0));
    Append(code, {"call.i matrix_stack_push, 1", "popz.v"});
    Append(code, Say({"call.i matrix_stack_is_empty, 0"}));
    // gpu_set_cullmode(2); gpu_get_cullmode(); gpu_push_state(); gpu_set_cullmode(1); gpu_pop_state()
    Append(code, Push(2));
    Append(code, {"call.i gpu_set_cullmode, 1", "popz.v", "call.i gpu_push_state, 0", "popz.v"});
    Append(code, Push(1));
    Append(code, {"call.i gpu_set_cullmode, 1", "popz.v", "call.i gpu_pop_state, 0", "popz.v"});
    Append(code, Say({"call.i gpu_get_cullmode, 0"}));
    code.push_back("exit.i");

    std::string json = "[";
    for (size_t i = 0; i < code.size(); ++i) {
        if (i) json += ", ";
        json += "\"" + code[i] + "\"";
    }
    return json + "]";
}

TEST(MatrixGame, CreateEventComputesThroughTheBuiltins)
{
    if (!shipped::Built(shipped::Sample())) GTEST_SKIP() << "the prismvale-sample target (which writes its data.win) is not built";
    char dir[] = "/tmp/prismvale_matrixgame_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string json = std::string(dir) + "/matrices.json", win = std::string(dir) + "/matrices.win";
    std::ofstream(json) << R"({"header": {"project_name": "Matrices", "major": 2},
  "objects": [{"name": "obj_maths", "events": [{"type": "Create", "code": )"
                        << CreateCode() << R"(}]}],
  "rooms": [{"name": "rm_only", "instances": [{"object": "obj_maths"}]}]})";
    const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", json, win});
    ASSERT_EQ(0, built.exitCode) << built.err;

    const ChildResult run = shipped::Run(shipped::Sample(), {"-game", win, "-headless"});
    std::system((std::string("rm -rf '") + dir + "'").c_str());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    // The translations add up, the stack is not empty, the popped state is the pushed one.
    EXPECT_NE(std::string::npos, run.out.find("\n[ 11,22,33 ]\n0\n2\n")) << run.out;
}

}  // namespace
