#pragma once
// A game the data tool builds from a JSON project, played by the runner inside the test program
// without a display, its events the test's own compiled routines (named as the project names
// them: "ksl_Object_<object>_<Event>_<number>").
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "runner/Code/GC.h"
#include "platform/os/Clock.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/InProcessRunner.h"

namespace projectgame {

// A game's compiled routines by name, and the one built-in they call through a slot.
struct CompiledCode {
    std::vector<std::unique_ptr<ksl::CodeDef>> code;
    // Entries the test program defines itself (constructors' code, methods).
    std::vector<ksl::CodeDef*> linked;
    std::vector<ksl::MethodDef*> methods;
    ksl::BuiltinSlot gameEnd{"game_end"};
    ksl::CompiledGame compiled;

    void Add(const char* name, void (*routine)(CInstance*, CInstance*))
    {
        code.push_back(std::make_unique<ksl::CodeDef>(name, reinterpret_cast<void (*)()>(routine)));
    }
    const ksl::CodeDef& Def(const char* name) const
    {
        for (const auto& c : code)
            if (std::string(c->name) == name) return *c;
        throw std::logic_error(name);
    }
};

// The playing game's code; the runner asks for it through a plain function.
inline CompiledCode* g_code = nullptr;

class Provider : public ksl::DescriptorProvider {
public:
    void Collect(ksl::GameNames* out) const override
    {
        for (const auto& c : g_code->code) out->code.push_back(c.get());
        for (ksl::CodeDef* c : g_code->linked) out->code.push_back(c);
        for (ksl::MethodDef* m : g_code->methods) {
            out->code.push_back(&m->code);
            out->variables.push_back(&m->member);
        }
        out->methods = g_code->methods;
        out->builtins = {&g_code->gameEnd};
        // The layer's own slots (`new` calls through one), as every game has them.
        ksl::GameNames linkedNames;
        ksl::DefaultProvider().Collect(&linkedNames);
        for (ksl::BuiltinSlot* b : linkedNames.builtins)
            if (std::string(b->library) == ksl::kLayerLibrary) out->builtins.push_back(b);
    }
};

inline CompiledCodeDescriptor* ProvideCompiled() { return &g_code->compiled.descriptor; }

inline void GameEnd(ksl::Frame& c) { ksl::CallBuiltin(c, g_code->gameEnd); }

// backend is the graphics backend the game runs on ("null" keeps every call, "headless" draws
// on Mesa's software renderer).
class ProjectGameTest : public ::testing::Test {
protected:
    explicit ProjectGameTest(const char* backend = "null") : m_backend(backend) {}

    void SetUp() override
    {
        char pattern[] = "/tmp/prismvale_projectgame_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("PRISMVALE_SAVE_DIR", (dir + "/save/").c_str(), 1);
        setenv("PRISMVALE_GFX_BACKEND", m_backend, 1);
        code = std::make_unique<CompiledCode>();
        g_code = code.get();
        // A fresh process has no garbage in the collector's tables: what unit suites before this
        // one left there crashed the game's first collection.
        GC_CollectAll();
        runner = std::make_unique<InProcessRunner>(&clock, dir + "/Prismvale", ProvideCompiled);
    }
    void TearDown() override
    {
        runner.reset();
        g_code = nullptr;
        code.reset();
        unsetenv("PRISMVALE_GFX_BACKEND");
        unsetenv("PRISMVALE_SAVE_DIR");
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // A file beside the project (images and other files it names).
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    // Builds the project with the data tool and plays it with the routines added so far (with
    // `exit` twice: "-exit <file>" starts the same game again in this process once it ends); the
    // game's exit code, or -1 when it could not be built.
    int Play(const char* project, bool exit = false)
    {
        std::string error;
        if (!ksl::BuildCompiledGame(Provider(), &code->compiled, &error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        const std::string json = dir + "/game.json", win = dir + "/game.win";
        std::ofstream(json) << project;
        const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", json, win});
        if (built.exitCode != 0) {
            ADD_FAILURE() << built.err;
            return -1;
        }
        std::vector<std::string> args = {dir + "/Prismvale", "-game", win};
        if (exit) args.insert(args.end(), {"-exit", win});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return Runner_Main(int(args.size()), argv.data());
    }

    std::string dir;
    os::ManualClock clock{1000000};
    std::unique_ptr<CompiledCode> code;
    std::unique_ptr<InProcessRunner> runner;

private:
    const char* m_backend;
};

}  // namespace projectgame
