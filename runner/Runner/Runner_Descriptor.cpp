// Binding the compiled code's tables by name at load.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Names.h"

namespace {
CompiledCodeDescriptor* s_descriptor = nullptr;
// The variable pairs this load gave their ids (they came unbound). They go back to unbound with
// the game: a later load of the same compiled code has name tables of its own, where those ids
// may stand for other names.
std::vector<VariableNameEntry*> s_boundVariables;
}  // namespace

void LoadGame_SetDescriptor(CompiledCodeDescriptor* descriptor)
{
    // Forgotten, not written: the pairs may have gone with their code.
    s_boundVariables.clear();
    s_descriptor = descriptor;
    if (descriptor)
        Code_SetCompiled(descriptor->codeTable, descriptor->codeCount);
    else
        Code_SetCompiled(nullptr, 0);
}

CompiledCodeDescriptor* LoadGame_Descriptor() { return s_descriptor; }

bool LoadGame_MatchDescriptor()
{
    // Without compiled code an entry without bytecode is only empty.
    if (!s_descriptor || !Code_HasBytecode()) return true;
    bool used = false;
    for (int32_t i = 0; i < Code_BytecodeCount(); ++i) {
        const char* name = Code_EntryName(i);
        if (!name || Code_HasBytecodeAt(i)) continue;
        used = true;
        if (Code_GetCompiledEntry(i)) continue;
        // The index stays the binding; a routine of another name there would run the wrong code.
        const char* there = i < s_descriptor->codeCount && s_descriptor->codeTable
                                ? s_descriptor->codeTable[i].name
                                : nullptr;
        char message[1024];
        if (there)
            std::snprintf(message, sizeof message,
                          "Error on load: code entry %d is %s in the data file but %s in the program's compiled code", i,
                          name, there);
        else
            std::snprintf(message, sizeof message,
                          "Error on load: code entry %d (%s) has no bytecode and the program has no compiled code for it",
                          i, name);
        LoadGame_Fatal(message);
        return false;
    }
    // Bytecode alone: nothing of the linked game is bound, not even its variable names.
    if (!used) LoadGame_SetDescriptor(nullptr);
    return true;
}

void LoadGame_PrepareDescriptorNames(bool tablesMade)
{
    // A restart keeps the tables of the first load.
    if (!s_descriptor || g_GlobalObject) return;
    const int32_t globals = s_descriptor->globalCount > 0 ? s_descriptor->globalCount : 0;
    const int32_t variables = s_descriptor->variableCount > 0 ? s_descriptor->variableCount : 0;
    if (globals == 0 && variables == 0) return;
    // Tables a VARI chunk made hold the ids its bytecode was patched with: they are added to.
    if (!tablesMade) Variable_InitNameTables(globals, variables);
    VariableNameEntry** pair = s_descriptor->variables;
    for (int32_t i = 0; i < globals && pair && *pair; ++i, ++pair) {
        if (!(*pair)->name) continue;
        Variable_IdForName((*pair)->name);
        Variable_AddGlobalName((*pair)->name);
    }
}

bool LoadGame_BindDescriptor()
{
    if (!s_descriptor) return true;
    // Every slot resolves before any is bound: a slot left at -1 would index outside the
    // built-in table at its first call.
    std::vector<int32_t> ids;
    for (BuiltinSlotEntry** slot = s_descriptor->builtins; slot && *slot; ++slot) {
        int32_t id = -1;
        Function_FindByName((*slot)->name, &id);
        if (id < 0 || id >= Function_Count()) {
            g_ReleaseLog->Output("Error on load\nUnable to find built-in %s\n", (*slot)->name ? (*slot)->name : "");
            return false;
        }
        ids.push_back(id);
    }
    for (size_t i = 0; i < ids.size(); ++i) s_descriptor->builtins[i]->id = ids[i];

    for (VariableNameEntry** pair = s_descriptor->variables; pair && *pair; ++pair) {
        VariableNameEntry* v = *pair;
        if (!v->name) continue;
        if (v->id < 0) {
            v->id = g_VariableLegacyNames ? Variable_IdForNameLegacy(v->name) : Variable_GetSlotForName(v->name);
            s_boundVariables.push_back(v);
        } else if (v->id >= VARIABLE_FIRST_USER_ID) {
            Variable_AddNameWithId(v->name, v->id);
        }
    }

    for (int32_t i = 0; i < s_descriptor->codeCount && s_descriptor->codeTable; ++i) {
        CodeTableEntry& entry = s_descriptor->codeTable[i];
        int32_t id = -1;
        if (entry.pair && Function_FindByName(entry.name, &id) && id > 0) entry.pair->id = id;
    }
    return true;
}

void LoadGame_UnbindDescriptor()
{
    for (VariableNameEntry* v : s_boundVariables) v->id = -1;
    s_boundVariables.clear();
}
