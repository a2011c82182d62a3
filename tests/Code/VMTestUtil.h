#pragma once
// Interpreter tests: programs written in assembly text become a data file (scripts with their
// CODE/VARI/FUNC/STRG chunks), which the loader binds; scripts then run through the
// interpreter. Fatal interpreter errors are captured as exceptions instead of ending the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/assembler/Assembler.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

struct VMFatal {
    std::string message;
};

struct VMScript {
    std::string name;
    std::string source;
    // Declared argument count and code flags (bits 13-15).
    uint16_t argumentWord = 0;
};

// What the test built-ins saw: "vm_log" appends the text of each argument.
inline std::vector<std::string>& VMTestLog()
{
    static std::vector<std::string> log;
    return log;
}

class VMFixture : public BuiltinFixture {
protected:
    // The first instance makes the id map and the instance prototype, which outlive the test.
    struct InstancePrimer {
        InstancePrimer() { delete new CInstance(0, 0, 0, -1, false); }
    } primer;
    LoadSandbox sandbox;

    void SetUp() override
    {
        BuiltinFixture::SetUp();
        InstanceSource_InstallReal();
        g_RunRoom = &room;
        Variable_InitBuiltins();
        m_errorOccurred = g_ErrorOccurred;
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        VM_RegisterInternalFunctions();
        Function_Add("vm_log", LogBuiltin, -1, 0);
        Function_Add("vm_self", SelfBuiltin, 0, 0);
        Function_Add("vm_fail", FailBuiltin, 1, 0);
        Function_Add("vm_unset", UnsetBuiltin, 0, 0);
        VMTestLog().clear();
        VM_SetExecErrorHook([](const char* message) { throw VMFatal{message}; });
    }
    void TearDown() override
    {
        VM_SetExecErrorHook(nullptr);
        VM_SetForceDebugLoop(false);
        g_RunRoom = nullptr;
        if (g_InstanceMap) g_InstanceMap->Clear(HashDeletion::Keep);
        RunnerFreeGame();
        Variable_FreeBuiltins();
        Variable_MakeNameTables();
        g_ReleaseLog = m_release;
        // Fatal errors and runtime errors raise the flag that scripts read as error_occurred.
        g_ErrorOccurred = m_errorOccurred;
        BuiltinFixture::TearDown();
    }

    // Assembles and loads the scripts (script i has code index i); fails the test on an
    // assembly error.
    bool Load(const std::vector<VMScript>& scripts, int32_t version = 17)
    {
        m_file = Build(scripts, version);
        const bool loaded = !m_file.empty() && LoadGame_FromMemory(m_file.data(), m_file.size());
        EXPECT_TRUE(loaded) << log.text;
        return loaded;
    }

    // The data file of the scripts, not loaded; empty (and the test failed) on an assembly error.
    std::vector<uint8_t> Build(const std::vector<VMScript>& scripts, int32_t version = 17)
    {
        datawriter::DataWriter w;
        assembler::AssembleOptions options0;
        datawriter::GameHeaderDesc header;
        header.bytecodeVersion = uint8_t(version);
        datawriter::WriteGen8(w, header);
        if (extraChunks) extraChunks(w);
        if (!objects.empty()) {
            std::vector<datawriter::ObjectDesc> descs;
            for (const std::string& name : objects) {
                datawriter::ObjectDesc d;
                d.name = name;
                descs.push_back(d);
            }
            datawriter::WriteObjt(w, descs, version);
        }
        for (size_t i = 0; i < objects.size(); ++i) options0.constants[objects[i]] = int32_t(i);
        datawriter::CodeChunksDesc code;
        std::vector<datawriter::ScriptDesc> scriptDescs;
        for (size_t i = 0; i < scripts.size(); ++i) {
            assembler::AssembleOptions options = options0;
            options.bytecodeVersion = version;
            options.name = "ksl_Script_" + scripts[i].name;
            options.argumentWord = scripts[i].argumentWord;
            options.stringIndex = assembler::StringPool(w);
            assembler::AssembleError error;
            if (assembler::Assemble(scripts[i].source, options, code, &error) < 0) {
                ADD_FAILURE() << scripts[i].name << ": " << error.Text();
                return {};
            }
            scriptDescs.push_back({scripts[i].name, uint32_t(i), true});
        }
        datawriter::WriteScpt(w, scriptDescs);
        datawriter::WriteCodeChunks(w, code, version);
        return w.Finish();
    }

    CCode* CodeOf(const std::string& name)
    {
        CScript* script = Script_Get(Script_FindByName(name.c_str()));
        return script ? script->code : nullptr;
    }

    Value Run(const std::string& name, std::vector<Value> args = {}, CInstance* self = nullptr,
              CInstance* other = nullptr)
    {
        Value result;
        CCode* code = CodeOf(name);
        EXPECT_NE(code, nullptr) << name;
        if (!code) return result;
        VM_ExecuteCode(code, self, other, &result.v, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }

    // The fatal error's text, or "" when the run ends without one.
    std::string FatalOf(const std::string& name, std::vector<Value> args = {}, CInstance* self = nullptr)
    {
        try {
            Run(name, std::move(args), self);
        } catch (const VMFatal& fatal) {
            return fatal.message;
        }
        return "";
    }

    // The message of the script error that escapes the run, or "".
    std::string ScriptErrorOf(const std::string& name, std::vector<Value> args = {}, CInstance* self = nullptr)
    {
        return ErrorOf([&] { Run(name, std::move(args), self); });
    }

    // A live instance of the room list (ids from 100001 up).
    CInstance* MakeInstance(int32_t objectIndex)
    {
        g_RunRoom = &room;
        CInstance* instance = new CInstance(0, 0, m_nextId, objectIndex, true);
        g_InstanceMap->Insert(m_nextId++, instance);
        Room_InsertByDepth(&room, instance);
        return instance;
    }

    // The "message" of what a run throws: an exception struct or any struct with a message
    // member, or the text of a thrown string; "" when nothing is thrown.
    std::string ThrownOf(const std::string& name, std::vector<Value> args = {})
    {
        try {
            Run(name, std::move(args));
        } catch (const QBKSLException& e) {
            if (RValue_GetKind(&e.value) == KIND_OBJECT && e.value.pObj) {
                RValue* message = e.value.pObj->FindMemberByName("message");
                return message ? RValue_GetStringOrEmpty(message) : "";
            }
            return RValue_GetStringOrEmpty(&e.value);
        }
        return "";
    }

    CaptureConsole log;
    // Chunks written right after the header, before any code names what they hold.
    std::function<void(datawriter::DataWriter&)> extraChunks;
    // Object names of the data file, in index order; also constants of the assembly.
    std::vector<std::string> objects;
    RoomInstanceList room;

private:
    int32_t m_nextId = 100001;
    static void LogBuiltin(RValue*, CInstance*, CInstance*, int argc, RValue* args)
    {
        for (int i = 0; i < argc; ++i) VMTestLog().push_back(TextOf(args[i]));
    }
    static void SelfBuiltin(RValue* result, CInstance* self, CInstance*, int, RValue*)
    {
        *result = RValue_Ptr(self);
    }
    static void UnsetBuiltin(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Unset(); }
    static void FailBuiltin(RValue*, CInstance*, CInstance*, int, RValue* args)
    {
        VM_Error("%s", RValue_GetStringOrEmpty(&args[0]));
    }

    std::vector<uint8_t> m_file;
    tagIConsole* m_release = nullptr;
    bool m_errorOccurred = false;
};
