#pragma once
// A benchmark's own small game: only the linked entries whose names it claims, since the other
// benchmarks' games call built-ins of their own.
#include "game/ksl/ksl.h"

class BenchOwnNames : public ksl::DescriptorProvider {
public:
    explicit BenchOwnNames(bool (*ours)(const char* name)) : m_ours(ours) {}
    void Collect(ksl::GameNames* out) const override
    {
        ksl::GameNames all;
        ksl::DefaultProvider().Collect(&all);
        for (ksl::CodeDef* code : all.code)
            if (m_ours(code->name)) out->code.push_back(code);
        for (ksl::Var* var : all.variables)
            if (m_ours(var->entry.name)) out->variables.push_back(var);
        for (ksl::BuiltinSlot* slot : all.builtins)
            if (m_ours(slot->entry.name)) out->builtins.push_back(slot);
    }

private:
    bool (*m_ours)(const char* name);
};
