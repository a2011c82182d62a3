#pragma once
// The text library's scripts over the game library, with the debug log recorded: the library
// has started (the global scripts ran when the game loaded) before a test begins.
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/text/lettering.h"
#include "runner/Function/Function_Registry.h"
#include "tests/game/util/UtilGame.h"

namespace texttest {

inline std::vector<std::string> g_logged;

inline void RecordDebugMessage(RValue*, CInstance*, CInstance*, int argc, RValue* args)
{
    g_logged.push_back(argc > 0 ? ksl::Value::Copy(args[0]).str() : "");
}

class TextGame : public UtilGame {
protected:
    void SetUp() override
    {
        UtilGame::SetUp();
        g_logged.clear();
        m_log.emplace("show_debug_message", RecordDebugMessage);
    }
    void TearDown() override
    {
        m_log.reset();
        UtilGame::TearDown();
    }

    // A global variable of the game.
    ksl::Value Global(const char* name) const { return ksl::Value::Copy(*global->FindMemberByName(name)); }

    // A script run with the values as its arguments, without self or other.
    static ksl::Value RunWith(ScriptRoutine routine, std::vector<ksl::Value> args)
    {
        std::vector<RValue*> pointers;
        for (ksl::Value& arg : args) pointers.push_back(&arg.v);
        ksl::Value result;
        routine(nullptr, nullptr, &result.v, static_cast<int>(args.size()), pointers.data());
        return result;
    }

    // A built-in called with the values, as a script would.
    static ksl::Value Builtin(const char* name, std::vector<ksl::Value> args)
    {
        return ksltest::CallBuiltin(name, std::move(args));
    }

private:
    std::optional<ScopedBuiltinReplace> m_log;
};

}  // namespace texttest
