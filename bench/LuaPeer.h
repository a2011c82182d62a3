#pragma once
// Runs one of the Lua 5.4 peer scripts beside these benchmarks (through the Debian package's
// lua5.4) and reads the "<name> <number>" lines it prints.
#include <map>
#include <string>
#include <vector>

struct LuaFigures {
    std::map<std::string, double> values;
    std::string error;  // empty when the script ran
};

// script: a file name in the bench source folder, e.g. "vm_compare.lua"; args follow it on the
// command line.
LuaFigures RunLuaPeer(const std::string& script, const std::vector<std::string>& args = {});
