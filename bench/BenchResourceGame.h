#pragma once
// The resource built-ins registered as for a newer-format game, plus the benchmark's own compiled
// entries loaded (see BenchOwnNames); everything is dropped again at the end.
#include <stdexcept>
#include <string>

#include "bench/BenchOwnNames.h"
#include "game/ksl/ksl.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Resource.h"

class BenchResourceGame {
public:
    explicit BenchResourceGame(bool (*ours)(const char* name)) : m_names(ours)
    {
        Function_Clear();
        Function_SetRegistrationFormat(true, true);
        InitResourceFunctions();
        ksl::SetProvider(&m_names);
        std::string error;
        if (!ksl::LoadGame(&error)) throw std::runtime_error(error);
    }
    ~BenchResourceGame()
    {
        ksl::UnloadGame();
        ksl::SetProvider(nullptr);
        Function_Clear();
    }
    BenchResourceGame(const BenchResourceGame&) = delete;
    BenchResourceGame& operator=(const BenchResourceGame&) = delete;

private:
    BenchOwnNames m_names;
};
