// The language files at game start: csv_to_grid of a 249-row language file against a plain C++
// read and split of the same file in the same run ("vs_plain", our CPU time over the plain one;
// goal: 20 or less; "split_only_us" is the split alone, bytes in memory), and init_localization
// over two such files, which game_obj's Create runs (goal: under 10 ms).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "tests/TestSupport/EveryBuiltin.h"
#include "game/ksl/ksl.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Support/LoadSave.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(csv_to_grid)
KSL_DECLARE_SCRIPT(init_localization)

// (path): the grid's height; the grid is destroyed, as the language loader does.
KSL_SCRIPT(bench_csv_rows)
{
    const Value grid = csv_to_grid(c, c.arg(0));
    const Value rows = ksl::ds_grid_height(c, grid);
    ksl::ds_grid_destroy(c, grid);
    return rows;
}

// A fresh table, as at game start, then every language loaded; answers the language count.
KSL_SCRIPT(bench_init_localization)
{
    Value ignored;
    ksl_GlobalScript_localization_scripts(nullptr, nullptr, &ignored.v, 0, nullptr);
    init_localization(c, "en_us");
    return ksl::array_length(c, ksl::variable_struct_get(c, ksl::variable_global_get(c, "__localization_struct"),
                                                         "language_id"));
}

namespace {

constexpr int kRows = 249;

// A language file of ours: the two language rows, then menu-like texts, some quoted with a
// comma, some with a line break written as backslash-n.
std::string LanguageFile(const std::string& id, const std::string& name)
{
    std::string text = "\xEF\xBB\xBF" "language_id," + id + "\r\nlanguage_name," + name + "\r\n";
    for (int row = 2; row < kRows; ++row) {
        const std::string n = std::to_string(row);
        text += "menu_text_" + n + ",";
        if (row % 5 == 0) text += "\"" + name + " text " + n + ", with a comma\"";
        else if (row % 7 == 0) text += name + " first line " + n + "\\nsecond line";
        else text += name + " label number " + n + " for a button";
        text += "\r\n";
    }
    return text;
}

// The game library and this program's scripts over every built-in, with a program folder
// holding data/localization/.
struct LanguageGame {
    const ksl::LibraryProvider provider{{"game", KSL_LIBRARY_TEXT}};
    std::string folder;
    std::string english, german;

    LanguageGame()
    {
        char pattern[] = "/tmp/prismvale_bench_XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        folder = pattern;
        mkdir((folder + "/data").c_str(), 0700);
        mkdir((folder + "/data/localization").c_str(), 0700);
        english = folder + "/data/localization/en_us.csv";
        german = folder + "/data/localization/de_de.csv";
        std::ofstream(english, std::ios::binary) << LanguageFile("en_us", "English");
        std::ofstream(german, std::ios::binary) << LanguageFile("de_de", "Deutsch");
        setenv("PRISMVALE_SAVE_DIR", (folder + "/save/").c_str(), 1);
        Runner_SetGameFile((folder + "/data.win").c_str());
        Variable_ResetWorkingDirectory();
        Variable_SetWorkingDirectory((folder + "/data.win").c_str());
        MemoryManager::Init();
        RegisterEveryBuiltinAsNewerGame();
        Variable_InitBuiltins();
        ksl::SetProvider(&provider);
        std::string error;
        if (!ksl::LoadGame(&error)) throw std::runtime_error(error);
    }
    ~LanguageGame()
    {
        ksl::UnloadGame();
        ksl::SetProvider(nullptr);
        Function_Clear();
        Runner_SetGameFile(nullptr);
        Variable_ResetWorkingDirectory();
        unsetenv("PRISMVALE_SAVE_DIR");
        std::system(("rm -rf '" + folder + "'").c_str());
    }
};

// The plain peer: the bytes split at commas and CR LF, quotes honoured.
std::vector<std::vector<std::string>> PlainSplitBytes(const std::string& bytes)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch == '"') {
            quoted = !quoted;
        } else if (!quoted && ch == ',') {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (!quoted && ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += ch;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// The file read whole, then split: the same work csv_to_grid does from the path.
std::vector<std::vector<std::string>> PlainSplit(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return PlainSplitBytes(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The CPU seconds of n calls of the routine with the path.
template <class Each>
double Timed(benchmark::State& state, Each&& each)
{
    const double start = ThreadSeconds();
    for (auto _ : state) each();
    return ThreadSeconds() - start;
}

void BM_CsvToGridLanguageFile(benchmark::State& state)
{
    LanguageGame game;
    Value path = game.english, rows;
    RValue* args[] = {&path.v};
    const double gameSeconds = Timed(state, [&] { ksl_Script_bench_csv_rows(nullptr, nullptr, &rows.v, 1, args); });
    const double plainStart = ThreadSeconds();
    size_t plainRows = 0;
    for (int64_t i = 0; i < state.iterations(); ++i) plainRows = PlainSplit(game.english).size();
    const double plainSeconds = ThreadSeconds() - plainStart;
    if (rows.i32() != kRows || plainRows != size_t(kRows)) state.SkipWithError("a reader found another row count");
    // The split alone, the file's bytes already in memory, for scale.
    std::ifstream in(game.english, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double splitStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(PlainSplitBytes(bytes).size());
    state.counters["split_only_us"] = (ThreadSeconds() - splitStart) * 1e6 / double(state.iterations());
    state.counters["plain_us"] = plainSeconds * 1e6 / double(state.iterations());
    state.counters["vs_plain"] = gameSeconds / plainSeconds;
}
BENCHMARK(BM_CsvToGridLanguageFile);

void BM_InitLocalizationTwoFiles(benchmark::State& state)
{
    LanguageGame game;
    Value languages;
    const double seconds =
        Timed(state, [&] { ksl_Script_bench_init_localization(nullptr, nullptr, &languages.v, 0, nullptr); });
    if (languages.i32() != 2) state.SkipWithError("not two languages");
    state.counters["ms"] = seconds * 1e3 / double(state.iterations());
}
BENCHMARK(BM_InitLocalizationTwoFiles)->Unit(benchmark::kMillisecond);

}  // namespace
