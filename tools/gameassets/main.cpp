// prismvale-gameassets <out-folder> <localization-folder>: the game's generated sprites and
// fonts (see GameAssets.h). Exit code 0 on success, 1 when a font, a language file or an output
// file fails, 2 for a wrong command line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/gameassets/GameAssets.h"

namespace {

// Written under a temporary name and renamed, so that an interrupted run leaves no cut file.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.good()) throw std::runtime_error(temporary.string() + ": cannot be written");
    }
    std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: prismvale-gameassets <out-folder> <localization-folder>\n");
        return 2;
    }
    try {
        const std::vector<gameassets::AssetFile> files = gameassets::MakeGameAssets(argv[2]);
        std::filesystem::create_directories(argv[1]);
        for (const gameassets::AssetFile& f : files) WriteFile(std::filesystem::path(argv[1]) / f.name, f.bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prismvale-gameassets: %s\n", e.what());
        return 1;
    }
    return 0;
}
