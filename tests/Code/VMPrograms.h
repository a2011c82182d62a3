#pragma once
// Whole programs in assembly text, shared by the interpreter tests (which check their answers)
// and the interpreter benchmark (which times them against the same programs in Lua). Each
// takes its size as argument 0.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assembler/Assembler.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

struct VMProgram {
    std::string name;
    std::string source;
    uint16_t argumentWord;
};

// Ids of the built-ins the programs call that have no name the assembly text can spell.
struct VMProgramIds {
    int32_t newObject;  // "@@NewObject@@"
};

// The loop counter (i unless named) from 0 while it is below argument 0; the body goes between.
inline std::string VMLoop(const std::string& label, const std::string& body, const std::string& i = "i")
{
    return "    pushi.e 0\n    pop.v.i local." + i + "\n" + label + ":\n    pushloc.v " + i + "\n    push.v arg.0\n"
           "    set.v.v lt\n    bf " + label + "_end\n" + body + "    pushloc.v " + i +
           "\n    pushi.e 1\n    add.i.v\n    pop.v.v local." + i + "\n    b " + label + "\n" + label + "_end:\n";
}

// Recursive Fibonacci of argument 0.
inline const char* const kVMFibSource = R"(
    push.v arg.0
    pushi.e 2
    set.i.v lt
    bf recurse
    push.v arg.0
    ret.v
recurse:
    push.v arg.0
    pushi.e 1
    sub.i.v
    call.i fib, 1
    push.v arg.0
    pushi.e 2
    sub.i.v
    call.i fib, 1
    add.v.v
    ret.v
)";

// The limit of "count_literal".
constexpr int kVMCountLiteralLimit = 1000000;

// Script index order is the order of this list (script "twice" must stay at index 1).
inline std::vector<VMProgram> VMPrograms(const VMProgramIds& ids)
{
    std::vector<VMProgram> p;
    p.push_back({"fib", kVMFibSource,
                 1});
    p.push_back({"twice", "    push.v arg.0\n    pushi.e 2\n    mul.i.v\n    ret.v\n", 1});
    // Sum of i * j over 0 <= i, j < n.
    p.push_back({"nested",
                 "    pushi.e 0\n    pop.v.i local.total\n" +
                     VMLoop("outer", "    pushi.e 0\n    pop.v.i local.j\ninner:\n    pushloc.v j\n    push.v arg.0\n"
                                     "    set.v.v lt\n    bf inner_end\n    pushloc.v total\n    pushloc.v i\n"
                                     "    pushloc.v j\n    mul.v.v\n    add.v.v\n    pop.v.v local.total\n"
                                     "    pushloc.v j\n    pushi.e 1\n    add.i.v\n    pop.v.v local.j\n"
                                     "    b inner\ninner_end:\n") +
                     "    pushloc.v total\n    ret.v\n",
                 1});
    // "ab" appended n times.
    p.push_back({"strings",
                 "    push.s \"\"\n    pop.v.s local.s\n" +
                     VMLoop("loop", "    pushloc.v s\n    push.s \"ab\"\n    add.s.v\n    pop.v.v local.s\n") +
                     "    pushloc.v s\n    ret.v\n",
                 1});
    // a[i] = i for i < n, then the sum of a.
    p.push_back({"arrays",
                 VMLoop("fill", "    pushloc.v i\n    pushloc.v i\n    conv.v.i\n    pop.v.v local.a[]\n") +
                     "    pushi.e 0\n    pop.v.i local.total\n" +
                     VMLoop("sum", "    pushloc.v total\n    pushloc.v i\n    conv.v.i\n    push.v local.a[]\n"
                                   "    add.v.v\n    pop.v.v local.total\n") +
                     "    pushloc.v total\n    ret.v\n",
                 1});
    // A new struct {px: i, py: 2} per step; the sum of px * py.
    p.push_back({"structs",
                 "    pushi.e 0\n    pop.v.i local.total\n" +
                     VMLoop("loop", "    pushi.e 2\n    conv.i.v\n    push.s \"py\"\n    conv.s.v\n"
                                    "    pushloc.v i\n    push.s \"px\"\n    conv.s.v\n    call.i " +
                                        std::to_string(ids.newObject) +
                                        ", 4\n    pop.v.v local.s\n"
                                        "    pushloc.v total\n    pushloc.v s\n    push.v target.px\n"
                                        "    pushloc.v s\n    push.v target.py\n    mul.v.v\n    add.v.v\n"
                                        "    pop.v.v local.total\n") +
                     "    pushloc.v total\n    ret.v\n",
                 1});
    // The method value of "twice" called n times through the value.
    p.push_back({"methods",
                 "    push.i 100001\n    conv.i.v\n    pushbltn.v undefined\n    call.i method, 2\n"
                 "    pop.v.v local.m\n    pushi.e 0\n    pop.v.i local.total\n" +
                     VMLoop("loop", "    pushloc.v total\n    pushloc.v i\n    pushbltn.v undefined\n"
                                    "    pushloc.v m\n    callv.v 1\n    add.v.v\n    pop.v.v local.total\n") +
                     "    pushloc.v total\n    ret.v\n",
                 1});
    // Nine simple instructions per step.
    p.push_back({"count", VMLoop("loop", "") + "    pushloc.v i\n    ret.v\n", 1});
    // The same count with its counter named like a built-in instance variable.
    p.push_back({"count_x", VMLoop("loop", "", "x") + "    pushloc.v x\n    ret.v\n", 1});
    // y = y + i for i < n: an accumulator named like a built-in instance variable beside a counter.
    p.push_back({"sum_y",
                 "    pushi.e 0\n    pop.v.i local.y\n" +
                     VMLoop("loop", "    pushloc.v y\n    pushloc.v i\n    add.v.v\n    pop.v.v local.y\n") +
                     "    pushloc.v y\n    ret.v\n",
                 1});
    // The same with the accumulator named acc.
    p.push_back({"sum_acc",
                 "    pushi.e 0\n    pop.v.i local.acc\n" +
                     VMLoop("loop", "    pushloc.v acc\n    pushloc.v i\n    add.v.v\n    pop.v.v local.acc\n") +
                     "    pushloc.v acc\n    ret.v\n",
                 1});
    // The same count to a limit written in the code (argument 0 is not read).
    p.push_back({"count_literal",
                 "    pushi.e 0\n    pop.v.i local.i\nloop:\n    pushloc.v i\n    push.i " +
                     std::to_string(kVMCountLiteralLimit) +
                     "\n    set.i.v lt\n    bf loop_end\n    pushloc.v i\n    pushi.e 1\n    add.i.v\n"
                     "    pop.v.v local.i\n    b loop\nloop_end:\n    pushloc.v i\n    ret.v\n",
                 1});
    // global.g = global.g + i for i < n; answers global.g.
    p.push_back({"globals",
                 "    pushi.e 0\n    pop.v.i global.g\n" +
                     VMLoop("loop", "    push.v global.g\n    pushloc.v i\n    add.v.v\n    pop.v.v global.g\n") +
                     "    push.v global.g\n    ret.v\n",
                 1});
    // self.hits = self.hits + i for i < n on the instance the run gets as self; answers self.hits.
    p.push_back({"instances",
                 "    pushi.e 0\n    pop.v.i self.hits\n" +
                     VMLoop("loop", "    push.v self.hits\n    pushloc.v i\n    add.v.v\n    pop.v.v self.hits\n") +
                     "    push.v self.hits\n    ret.v\n",
                 1});
    return p;
}

// Instructions of one step of "count".
constexpr int VM_COUNT_STEP_INSTRUCTIONS = 9;

// A data file holding the programs as scripts, in their order; empty with the error on an
// assembly error.
inline std::vector<uint8_t> VMPrograms_File(const std::vector<VMProgram>& programs, std::string* error)
{
    datawriter::DataWriter w;
    datawriter::GameHeaderDesc header;
    datawriter::WriteGen8(w, header);
    datawriter::CodeChunksDesc code;
    std::vector<datawriter::ScriptDesc> scripts;
    for (size_t i = 0; i < programs.size(); ++i) {
        assembler::AssembleOptions options;
        options.name = "ksl_Script_" + programs[i].name;
        options.argumentWord = programs[i].argumentWord;
        options.stringIndex = assembler::StringPool(w);
        assembler::AssembleError failure;
        if (assembler::Assemble(programs[i].source, options, code, &failure) < 0) {
            *error = programs[i].name + ": " + failure.Text();
            return {};
        }
        scripts.push_back({programs[i].name, uint32_t(i), true});
    }
    datawriter::WriteScpt(w, scripts);
    datawriter::WriteCodeChunks(w, code, header.bytecodeVersion);
    return w.Finish();
}

inline std::vector<uint8_t> VMPrograms_Build(const VMProgramIds& ids, std::string* error)
{
    return VMPrograms_File(VMPrograms(ids), error);
}
