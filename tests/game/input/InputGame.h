#pragma once
// A game with the input object and the light controller on the layer "Instances": the object's
// variables as script printing shows them, and the binding files of the save area.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/DeviceBackend.h"
#include "tests/game/GameHarness.h"

namespace inputtest {

// The tables after the factory bindings, as script printing shows them.
inline const std::string kFactoryKeys =
    "[ [ 38,87 ],[ 40,83 ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 40,83 ],[ 88,75 ],[ 90,74 ],[ 27,9 ],[ 88,75 ],"
    "[ 90,74 ],[ 123 ],[ 27 ] ]";
inline const std::string kFactoryButtons =
    "[ [ 32781 ],[ 32782 ],[ 32783 ],[ 32784 ],[ 32783 ],[ 32784 ],[ 32782 ],[ 32774,32770,32771 ],"
    "[ 32773,32769,32772 ],[ 32778 ],[ 32769 ],[ 32770 ] ]";

class InputGame : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
    }
    void TearDown() override
    {
        input::detail::ResetHeadlessDevices();
        GameHarness::TearDown();
    }

    // A variable of the input object as script printing shows it ("[ 40,83 ]").
    std::string Text(const char* name) const { return Get(ksl::Value(obj::input_obj), name).str(); }
    std::string Verb(const char* name, int verb) const
    {
        return ksl::Value(Get(ksl::Value(obj::input_obj), name))[verb].str();
    }
    double Number(const char* name) const { return Get(ksl::Value(obj::input_obj), name).real(); }
    void SetInput(const char* name, const ksl::Value& value) const { Set(ksl::Value(obj::input_obj), name, value); }

    // A file of the save area, and its bytes up to the zero byte the game writes after a text.
    std::string File(const std::string& name) const { return saveDir + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        mkdir(saveDir.c_str(), 0700);
        std::ofstream(File(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::optional<std::string> ReadText(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return bytes.substr(0, bytes.find('\0'));
    }
};

}  // namespace inputtest
