#pragma once
// A script table loaded from SCPT bytes built in the test. The bytes stay alive with the
// object, since the table's names point into them; the table is freed with it.
#include <gtest/gtest.h>

#include <vector>

#include "runner/Script/Script_Main.h"
#include "tests/Script/DataBytes.h"

struct ScriptRow {
    const char* name;  // null: no script at this index
    uint32_t codeIndex;
};

class LoadedScripts {
public:
    explicit LoadedScripts(const std::vector<ScriptRow>& rows)
    {
        std::vector<uint32_t> records;
        for (const ScriptRow& row : rows) {
            if (!row.name) {
                records.push_back(0);
                continue;
            }
            const uint32_t name = file.String(row.name);
            file.Align4();
            records.push_back(file.Word(name));
            file.Word(row.codeIndex);
        }
        body = file.Word(uint32_t(records.size()));
        for (uint32_t record : records) file.Word(record);
        EXPECT_TRUE(Script_Load(file.Data() + body, file.Size() - body, file.Data(), file.Size()));
    }
    ~LoadedScripts() { Script_Free(); }

    DataBytes file;
    uint32_t body = 0;
};
