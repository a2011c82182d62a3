#pragma once
// Definitions of game code. Each defines the compiled routine under its code name, the static
// entry that hands it to the loader, and a body written against the running Frame `c`:
//
//   KSL_VAR(score)                         v::score, a variable or member name
//   KSL_GLOBAL_VAR(best)                   v::best, a global saved games keep (c.global()[v::best])
//   KSL_SCRIPT(add) { return c.arg(0) + c.arg(1); }            "ksl_Script_add"; add(c, 1, 2)
//   KSL_GLOBAL_SCRIPT(util) { c.global()[v::add] = c.method(ksl_Script_add); return {}; }
//   KSL_OBJECT_EVENT(obj_game, Create, 0) { c.self()[v::score] = 0; }
//   KSL_CONSTRUCTOR(Vector2) { c.self()[v::x] = c.arg(0); return {}; }   Vector2(c, 1, 2) is new
//   KSL_CONSTRUCTOR_EXTENDS(Vector3, Vector2) { ... }
//   KSL_CONSTRUCTOR_EXTENDS_FROM(Named, Vector2, 1) { ... }   Named(name, x, y): the parent gets (x, y)
//   KSL_METHOD(Vector2, length) { ... }    a method every Vector2 finds in its statics
//   KSL_METHOD_NAMED(Vector2, length, "ksl_Script_anon_...") { ... }   the same, code name given
//   KSL_BOUND_FUNCTION(State, start, "ksl_Script_anon_...") { ... }    a callback the
//                                          constructor binds to each new struct (c.method)
//   KSL_STRUCT(point, v::x, v::y)          the literal {x: a, y: b} is point(c, a, b)
//
// Other files reach scripts and constructors through KSL_DECLARE_SCRIPT and
// KSL_DECLARE_CONSTRUCTOR; a script declared in a header is defined with KSL_SCRIPT_DECLARED.
#include "game/ksl/Constructor.h"
#include "game/ksl/Frame.h"

namespace ksl {
inline RValue* Finish(RValue* result, Value value)
{
    RValue_Free(result);
    *result = value.Release();
    return result;
}
}  // namespace ksl

#define KSL_LINE static_cast<uint32_t>(__builtin_LINE())

#define KSL_VAR(name)                    \
    namespace v {                        \
    inline ::ksl::Var name{#name};       \
    }

// A name the game keeps as global.<name>: saved games keep its value.
#define KSL_GLOBAL_VAR(name)                                    \
    namespace v {                                               \
    inline ::ksl::Var name{#name, ::ksl::Scope::Global};        \
    }

// Besides the routine the runtime calls, each script has a direct entry that game code calls:
// the same frame and body, with the result handed back by value (in registers) rather than
// through a pointer; the caller takes it over at once. The runtime's routine runs the body
// itself rather than through the direct entry: script_execute and method calls reach scripts
// that way every step, and the extra call and result hand-over cost as much as the body.
#define KSL_SCRIPT_ENTRIES(name)                                                               \
    RValue* ksl_Script_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args); \
    RValue ksl_Direct_##name(CInstance* self, CInstance* other, int argc, RValue** args);       \
    template <class... A>                                                                      \
    [[gnu::always_inline]] inline ::ksl::Value name(::ksl::Site s, const A&... a)              \
    {                                                                                          \
        return ::ksl::CallScript(s, ksl_Direct_##name, a...);                                  \
    }

// KSL_SCRIPT does not go through KSL_DECLARE_SCRIPT: the test build sets the latter aside for
// a file whose declarations it moved out of the file's namespace (tests/TestBatches.cmake).
#define KSL_DECLARE_SCRIPT(name) KSL_SCRIPT_ENTRIES(name)
#define KSL_SCRIPT(name) KSL_SCRIPT_ENTRIES(name) KSL_SCRIPT_DECLARED(name)

// The definition of a script a header declared with KSL_DECLARE_SCRIPT.
#define KSL_SCRIPT_DECLARED(name)                                                              \
    static ::ksl::Value ksl_body_##name(::ksl::Frame& c);                                      \
    extern ::ksl::CodeDef ksl_code_##name;                                                     \
    RValue ksl_Direct_##name(CInstance* self, CInstance* other, int argc, RValue** args)        \
    {                                                                                          \
        ::ksl::Frame c(ksl_code_##name, self, other, argc, args, KSL_LINE);                    \
        return ksl_body_##name(c).Release();                                                   \
    }                                                                                          \
    RValue* ksl_Script_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) \
    {                                                                                          \
        ::ksl::Frame c(ksl_code_##name, self, other, argc, args, KSL_LINE);                    \
        return ::ksl::Finish(result, ksl_body_##name(c));                                      \
    }                                                                                          \
    ::ksl::CodeDef ksl_code_##name{"ksl_Script_" #name, reinterpret_cast<void (*)()>(&ksl_Script_##name), nullptr, \
                                   KSL_LIBRARY_TEXT};                                          \
    static ::ksl::Value ksl_body_##name(::ksl::Frame& c)

#define KSL_GLOBAL_SCRIPT(file)                                                                \
    static ::ksl::Value ksl_global_body_##file(::ksl::Frame& c);                               \
    extern ::ksl::CodeDef ksl_global_code_##file;                                              \
    RValue* ksl_GlobalScript_##file(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) \
    {                                                                                          \
        ::ksl::Frame c(ksl_global_code_##file, self, other, argc, args, KSL_LINE);             \
        return ::ksl::Finish(result, ksl_global_body_##file(c));                               \
    }                                                                                          \
    ::ksl::CodeDef ksl_global_code_##file{"ksl_GlobalScript_" #file,                           \
                                          reinterpret_cast<void (*)()>(&ksl_GlobalScript_##file), nullptr, \
                                          KSL_LIBRARY_TEXT};                                   \
    static ::ksl::Value ksl_global_body_##file(::ksl::Frame& c)

#define KSL_OBJECT_EVENT(object, event, number)                                                \
    static void ksl_event_body_##object##_##event##_##number(::ksl::Frame& c);                 \
    extern ::ksl::CodeDef ksl_event_code_##object##_##event##_##number;                        \
    void ksl_Object_##object##_##event##_##number(CInstance* self, CInstance* other)           \
    {                                                                                          \
        ::ksl::Frame c(ksl_event_code_##object##_##event##_##number, self, other, 0, nullptr, KSL_LINE); \
        ksl_event_body_##object##_##event##_##number(c);                                       \
    }                                                                                          \
    ::ksl::CodeDef ksl_event_code_##object##_##event##_##number{                               \
        "ksl_Object_" #object "_" #event "_" #number,                                          \
        reinterpret_cast<void (*)()>(&ksl_Object_##object##_##event##_##number), nullptr, KSL_LIBRARY_TEXT}; \
    static void ksl_event_body_##object##_##event##_##number(::ksl::Frame& c)

#define KSL_DECLARE_CONSTRUCTOR(Name)                                                          \
    extern ::ksl::ConstructorDef ksl_ctor_##Name;                                              \
    extern const ::ksl::ConstructorHandle Name;

// handle: the C++ name of `new`; codeName: the code name; parent: the parent's definition or null;
// first: the first argument the parent gets.
#define KSL_CONSTRUCTOR_DEFINE(handle, codeName, parent) KSL_CONSTRUCTOR_DEFINE_FROM(handle, codeName, parent, 0)
#define KSL_CONSTRUCTOR_DEFINE_FROM(handle, codeName, parent, first)                               \
    RValue* ksl_ctor_routine_##handle(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args); \
    static ::ksl::Value ksl_ctor_body_##handle(::ksl::Frame& c);                               \
    ::ksl::ConstructorDef ksl_ctor_##handle{codeName, &ksl_ctor_routine_##handle, parent, KSL_LIBRARY_TEXT, first}; \
    extern const ::ksl::ConstructorHandle handle{ksl_ctor_##handle};                           \
    RValue* ksl_ctor_routine_##handle(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) \
    {                                                                                          \
        ::ksl::Frame c(ksl_ctor_##handle.code, self, other, argc, args, KSL_LINE);             \
        return ::ksl::ConstructorRun::Run(c, ksl_ctor_##handle, result, ksl_ctor_body_##handle); \
    }                                                                                          \
    static ::ksl::Value ksl_ctor_body_##handle(::ksl::Frame& c)

#define KSL_CONSTRUCTOR(Name) KSL_CONSTRUCTOR_DEFINE(Name, "ksl_Script_" #Name, nullptr)
#define KSL_CONSTRUCTOR_EXTENDS(Name, Parent) KSL_CONSTRUCTOR_DEFINE(Name, "ksl_Script_" #Name, &ksl_ctor_##Parent)
#define KSL_CONSTRUCTOR_EXTENDS_FROM(Name, Parent, first)                                      \
    KSL_CONSTRUCTOR_DEFINE_FROM(Name, "ksl_Script_" #Name, &ksl_ctor_##Parent, first)

#define KSL_METHOD(Ctor, name) KSL_METHOD_NAMED(Ctor, name, "ksl_Script_anon_" #Ctor "_" #name)

// A method under an explicit code name (the name stack traces show).
#define KSL_METHOD_NAMED(Ctor, name, codeName)                                                 \
    static ::ksl::Value ksl_method_body_##Ctor##_##name(::ksl::Frame& c);                      \
    extern ::ksl::MethodDef ksl_method_##Ctor##_##name;                                        \
    RValue* ksl_Script_anon_##Ctor##_##name(CInstance* self, CInstance* other, RValue* result, int argc, \
                                            RValue** args)                                     \
    {                                                                                          \
        ::ksl::Frame c(ksl_method_##Ctor##_##name.code, self, other, argc, args, KSL_LINE);    \
        return ::ksl::Finish(result, ksl_method_body_##Ctor##_##name(c));                      \
    }                                                                                          \
    ::ksl::MethodDef ksl_method_##Ctor##_##name{ksl_ctor_##Ctor, #name, codeName,              \
                                                &ksl_Script_anon_##Ctor##_##name, KSL_LIBRARY_TEXT}; \
    static ::ksl::Value ksl_method_body_##Ctor##_##name(::ksl::Frame& c)

// A function a constructor binds to each new struct as a method value (a callback member it
// starts with), not a member of its statics: ksl_Script_anon_<Ctor>_<name> under an explicit
// code name. The constructor body binds it with c.method(ksl_Script_anon_<Ctor>_<name>, self).
#define KSL_BOUND_FUNCTION(Ctor, name, codeName)                                               \
    static ::ksl::Value ksl_bound_body_##Ctor##_##name(::ksl::Frame& c);                       \
    extern ::ksl::CodeDef ksl_bound_code_##Ctor##_##name;                                      \
    RValue* ksl_Script_anon_##Ctor##_##name(CInstance* self, CInstance* other, RValue* result, int argc, \
                                            RValue** args)                                     \
    {                                                                                          \
        ::ksl::Frame c(ksl_bound_code_##Ctor##_##name, self, other, argc, args, KSL_LINE);     \
        return ::ksl::Finish(result, ksl_bound_body_##Ctor##_##name(c));                       \
    }                                                                                          \
    ::ksl::CodeDef ksl_bound_code_##Ctor##_##name{                                             \
        codeName, reinterpret_cast<void (*)()>(&ksl_Script_anon_##Ctor##_##name), nullptr, KSL_LIBRARY_TEXT}; \
    static ::ksl::Value ksl_bound_body_##Ctor##_##name(::ksl::Frame& c)

// A struct literal's own constructor, named "___struct___<name>" so that instanceof answers
// "struct"; its arguments become the listed members in order.
#define KSL_STRUCT(name, ...)                                                                  \
    static const ::ksl::StructMembers ksl_struct_members_##name{__VA_ARGS__};                 \
    KSL_CONSTRUCTOR_DEFINE(name, "ksl_Script____struct___" #name, nullptr) { return ksl_struct_members_##name.Fill(c); }
