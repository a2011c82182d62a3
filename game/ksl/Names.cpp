/*
 * Keeps the linked lists that code, variable, method and built-in entries join when constructed
 * and leave when destroyed, and turns them into the sorted tables a game is bound through. A
 * provider copies the entries it selects into a GameNames; BuildCompiledGame sorts those, hands
 * methods to their constructors and points a descriptor at the tables. The tables point into the
 * entries themselves, so an id bound through a table is read straight from its entry, and the
 * entries must outlive the tables.
 */
#include "game/ksl/Names.h"

#include <algorithm>
#include <cstring>

#include "runner/Code/ScriptFrame.h"

namespace ksl {
namespace {
// Constant-initialised, so entries of any translation unit may link in first.
constinit Var* s_variables = nullptr;
constinit CodeDef* s_code = nullptr;
constinit MethodDef* s_methods = nullptr;
constinit BuiltinSlot* s_builtins = nullptr;
constinit const DescriptorProvider* s_provider = nullptr;

class LinkedProvider : public DescriptorProvider {
public:
    void Collect(GameNames* out) const override
    {
        for (CodeDef* c = s_code; c; c = c->next) out->code.push_back(c);
        for (Var* v = s_variables; v; v = v->next) out->variables.push_back(v);
        for (BuiltinSlot* b = s_builtins; b; b = b->next) out->builtins.push_back(b);
        for (MethodDef* m = s_methods; m; m = m->next) out->methods.push_back(m);
    }
};

// Orders by byte value, so upper case sorts before lower case: "Zoo" comes before "add".
bool ByName(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

template <class T>
void Unlink(T*& head, T* entry)
{
    // The loop holds the address of the link it examines, so removing the head and removing a
    // middle entry are the same write. An entry not in the list changes nothing.
    for (T** at = &head; *at; at = &(*at)->next)
        if (*at == entry) {
            *at = entry->next;
            return;
        }
}
}  // namespace

// The initialiser list saves the old head in next before the body makes this entry the head. The
// id stays -1 until a load binds it.
Var::Var(const char* name, Scope varScope) : entry{name, -1}, scope(varScope), next(s_variables) { s_variables = this; }
Var::~Var() { Unlink(s_variables, this); }

CodeDef::CodeDef(const char* codeName, void (*codeRoutine)(), ConstructorDef* owner, const char* libraryName)
    : name(codeName), routine(codeRoutine), pair{codeName, -1}, constructor(owner), library(libraryName), next(s_code)
{
    s_code = this;
}
CodeDef::~CodeDef() { Unlink(s_code, this); }

// The code entry only stores this pointer, so passing it before the object is complete is fine. A
// non-null owner is what marks the entry as a constructor.
ConstructorDef::ConstructorDef(const char* name, ScriptRoutine routine, ConstructorDef* parentDef, const char* library,
                               int parentFirstArgument)
    : code(name, reinterpret_cast<void (*)()>(routine), this, library), parent(parentDef),
      parentFirstArg(parentFirstArgument)
{
}

// The member and code parts link themselves as well, so one method appears in three lists. Its
// code entry gets a null owner, so its script is not flagged as a constructor.
MethodDef::MethodDef(ConstructorDef& ownerDef, const char* memberName, const char* codeName, ScriptRoutine routine,
                     const char* library)
    : owner(ownerDef), member(memberName), code(codeName, reinterpret_cast<void (*)()>(routine), nullptr, library),
      next(s_methods)
{
    s_methods = this;
}
MethodDef::~MethodDef() { Unlink(s_methods, this); }

BuiltinSlot::BuiltinSlot(const char* name, const char* libraryName) : entry{name, -1}, library(libraryName), next(s_builtins)
{
    s_builtins = this;
}
BuiltinSlot::~BuiltinSlot() { Unlink(s_builtins, this); }

const DescriptorProvider& DefaultProvider()
{
    static const LinkedProvider provider;
    return provider;
}

bool LibraryProvider::Includes(const char* library) const
{
    return std::find(m_libraries.begin(), m_libraries.end(), library) != m_libraries.end();
}

void LibraryProvider::Collect(GameNames* out) const
{
    GameNames all;
    DefaultProvider().Collect(&all);
    for (CodeDef* c : all.code)
        if (Includes(c->library)) out->code.push_back(c);
    out->variables = all.variables;
    for (BuiltinSlot* b : all.builtins)
        if (Includes(b->library) || std::strcmp(b->library, kLayerLibrary) == 0) out->builtins.push_back(b);
    for (MethodDef* m : all.methods)
        if (Includes(m->code.library)) out->methods.push_back(m);
}

// Only the pointer is kept: the provider must live until another one, or null, replaces it.
void SetProvider(const DescriptorProvider* provider) { s_provider = provider; }

const DescriptorProvider& CurrentProvider() { return s_provider ? *s_provider : DefaultProvider(); }

bool BuildCompiledGame(const DescriptorProvider& provider, CompiledGame* out, std::string* error)
{
    GameNames names;
    provider.Collect(&names);
    *out = CompiledGame();

    std::sort(names.code.begin(), names.code.end(),
              [](const CodeDef* a, const CodeDef* b) { return ByName(a->name, b->name); });
    // After sorting, equal names are neighbours. Failing here leaves the tables empty and the
    // constructors' method lists untouched.
    for (size_t i = 1; i < names.code.size(); ++i) {
        if (std::strcmp(names.code[i - 1]->name, names.code[i]->name) == 0) {
            if (error) *error = std::string("two code entries are named ") + names.code[i]->name;
            return false;
        }
    }
    // The loader takes the first globalCount names as the global name list.
    std::stable_sort(names.variables.begin(), names.variables.end(), [](const Var* a, const Var* b) {
        // Globals form a prefix: global "zeta" and "best" with member "alpha" give best, zeta,
        // alpha and a globalCount of 2.
        if (a->scope != b->scope) return a->scope == Scope::Global;
        return ByName(a->entry.name, b->entry.name);
    });
    std::stable_sort(names.builtins.begin(), names.builtins.end(),
                     [](const BuiltinSlot* a, const BuiltinSlot* b) { return ByName(a->entry.name, b->entry.name); });
    // Grouping by owner, then member name, means the appends below leave each constructor's
    // methods sorted by member name.
    std::sort(names.methods.begin(), names.methods.end(), [](const MethodDef* a, const MethodDef* b) {
        const int owner = std::strcmp(a->owner.code.name, b->owner.code.name);
        return owner != 0 ? owner < 0 : ByName(a->member.entry.name, b->member.entry.name);
    });

    // Each constructor defines its methods on its first run in the game built here; the runner
    // loads the descriptor without the layer's loader, so they are attached now.
    for (CodeDef* code : names.code)
        if (code->constructor) {
            code->constructor->preparedTable = 0;
            // Without this, building a second time would append the same methods again.
            code->constructor->methods.clear();
        }
    for (MethodDef* method : names.methods) method->owner.methods.push_back(method);

    for (CodeDef* code : names.code) {
        // This position is the script's code index, so the table must keep its sorted order.
        out->codeTable.push_back(CodeTableEntry{code->name, code->routine, &code->pair});
        out->code.push_back(code);
    }
    for (Var* v : names.variables) out->variables.push_back(&v->entry);
    // The null ends the loader's walk and is left out of variableCount.
    out->variables.push_back(nullptr);
    for (BuiltinSlot* b : names.builtins) out->builtins.push_back(&b->entry);
    out->builtins.push_back(nullptr);
    out->methods = names.methods;

    CompiledCodeDescriptor& d = out->descriptor;
    d.embeddedData = nullptr;
    d.embeddedSize = 0;
    d.globalCount = static_cast<int32_t>(
        std::count_if(names.variables.begin(), names.variables.end(), [](const Var* v) { return v->scope == Scope::Global; }));
    d.variableCount = static_cast<int32_t>(names.variables.size());
    d.codeCount = static_cast<int32_t>(out->codeTable.size());
    // These pointers are taken after the last append, since a growing vector would move its
    // storage. Moving the whole CompiledGame keeps them valid; a copy's descriptor would still
    // point at the source's tables.
    d.variables = out->variables.data();
    d.builtins = out->builtins.data();
    d.codeTable = out->codeTable.data();
    d.frameHead = &g_ScriptFrameHead;
    return true;
}

}  // namespace ksl
