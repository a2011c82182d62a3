#pragma once
// The names game code binds at load: code entries (scripts, global-script bodies, object
// events, constructors and their methods), variable names and built-in slots. Each is a static
// entry that links itself into a list when the program starts; the lists are sorted by name
// before they fill the compiled-code descriptor, so nothing depends on the order in which the
// entries were initialised.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Variable/Variable_Names.h"

// The library an entry is compiled into, so that a test can load one library's entries beside
// its own: the build names it per target (KSL_LIBRARY=game for the game library); entries
// compiled without a name belong to the program itself.
#define KSL_PROGRAM_LIBRARY program
#ifndef KSL_LIBRARY
#define KSL_LIBRARY KSL_PROGRAM_LIBRARY
#endif
#define KSL_TEXT_OF(x) #x
#define KSL_TEXT(x) KSL_TEXT_OF(x)
#define KSL_LIBRARY_TEXT KSL_TEXT(KSL_LIBRARY)

namespace ksl {

inline constexpr const char kProgramLibrary[] = KSL_TEXT(KSL_PROGRAM_LIBRARY);
// The layer's own slots (what `new` calls): every library's code reaches them.
inline constexpr const char kLayerLibrary[] = "ksl";

// Marks a name the game keeps in the global object under its own name (global.<name>).
enum class Scope { Member, Global };

// A variable or member name; its id is valid once the game is loaded. Like every entry here it
// unlinks itself when it goes, so a test may make short-lived ones. A global one joins the
// global name list, so that saved games keep its value.
struct Var {
    explicit Var(const char* name, Scope scope = Scope::Member);
    ~Var();
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    int32_t id() const { return entry.id; }

    VariableNameEntry entry;
    Scope scope;
    Var* next = nullptr;
};

struct ConstructorDef;

// A code entry: "ksl_Script_<name>", "ksl_GlobalScript_<file>" or
// "ksl_Object_<object>_<event>_<number>". The pair holds the function id of a script once the
// game is loaded.
struct CodeDef {
    CodeDef(const char* name, void (*routine)(), ConstructorDef* constructor = nullptr,
            const char* library = kProgramLibrary);
    ~CodeDef();
    CodeDef(const CodeDef&) = delete;
    CodeDef& operator=(const CodeDef&) = delete;
    int32_t functionId() const { return pair.id; }

    const char* name;
    void (*routine)();
    VariableNameEntry pair;
    // Set for constructors: their script is flagged as one.
    ConstructorDef* constructor;
    const char* library;
    CodeDef* next = nullptr;
};

struct MethodDef;

// A constructor: its code entry, its parent (null for none) and the methods it defines in its
// statics on its first run. The parent runs on the arguments from parentFirstArg on, so that a
// derived constructor may take arguments of its own before those it hands its parent.
struct ConstructorDef {
    ConstructorDef(const char* name, ScriptRoutine routine, ConstructorDef* parent,
                   const char* library = kProgramLibrary, int parentFirstArg = 0);
    ConstructorDef(const ConstructorDef&) = delete;
    ConstructorDef& operator=(const ConstructorDef&) = delete;

    CodeDef code;
    ConstructorDef* parent;
    int parentFirstArg;
    // Sorted by member name when the game is loaded.
    std::vector<MethodDef*> methods;
    // The script table (by its generation) whose statics the first run prepared, copying the
    // parent's statics and defining the methods; 0 for none. Every load makes a table and statics
    // of its own, so a run in a later load prepares them again.
    uint32_t preparedTable = 0;
};

// A method of a constructor: a script of its own ("ksl_Script_anon_<constructor>_<name>")
// that becomes the constructor's statics member <name>.
struct MethodDef {
    MethodDef(ConstructorDef& owner, const char* memberName, const char* codeName, ScriptRoutine routine,
              const char* library = kProgramLibrary);
    ~MethodDef();
    MethodDef(const MethodDef&) = delete;
    MethodDef& operator=(const MethodDef&) = delete;

    ConstructorDef& owner;
    Var member;
    CodeDef code;
    MethodDef* next = nullptr;
};

// A built-in name that game code calls; resolved to its index at load.
struct BuiltinSlot {
    explicit BuiltinSlot(const char* name, const char* library = kProgramLibrary);
    ~BuiltinSlot();
    BuiltinSlot(const BuiltinSlot&) = delete;
    BuiltinSlot& operator=(const BuiltinSlot&) = delete;

    BuiltinSlotEntry entry;
    const char* library;
    BuiltinSlot* next = nullptr;
};

// Everything one game consists of, in any order.
struct GameNames {
    std::vector<CodeDef*> code;
    std::vector<Var*> variables;
    std::vector<BuiltinSlot*> builtins;
    std::vector<MethodDef*> methods;
};

// What the loader is handed. The default provider gives every entry linked into the program;
// tests install their own so that a small game runs inside the test program.
class DescriptorProvider {
public:
    virtual ~DescriptorProvider() = default;
    virtual void Collect(GameNames* out) const = 0;
};
const DescriptorProvider& DefaultProvider();

// The linked entries of the named libraries only (variable names, which never fail to bind,
// and the layer's own slots are shared by all and always given): a test loads the game
// library's entries and its own without the built-in slots of other tests, which it does not
// register.
class LibraryProvider : public DescriptorProvider {
public:
    explicit LibraryProvider(std::vector<std::string> libraries) : m_libraries(std::move(libraries)) {}
    void Collect(GameNames* out) const override;

private:
    bool Includes(const char* library) const;
    std::vector<std::string> m_libraries;
};
// Null puts the default provider back.
void SetProvider(const DescriptorProvider* provider);
const DescriptorProvider& CurrentProvider();

// The sorted tables and the descriptor over them.
struct CompiledGame {
    std::vector<CodeTableEntry> codeTable;
    std::vector<VariableNameEntry*> variables;  // null-terminated
    std::vector<BuiltinSlotEntry*> builtins;    // null-terminated
    std::vector<CodeDef*> code;                 // in code-table order
    std::vector<MethodDef*> methods;
    CompiledCodeDescriptor descriptor{};
};

// Sorts what the provider gives by name (duplicate variable and built-in names are merged:
// every entry of a name gets that name's id) and hands each constructor its methods, to be
// defined on its next first run. Global names come first in the variables, counted by the
// descriptor's globalCount. False with a message when two code entries share a name.
bool BuildCompiledGame(const DescriptorProvider& provider, CompiledGame* out, std::string* error);

}  // namespace ksl
