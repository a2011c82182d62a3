/*
 * Gives a test a throwaway directory tree, points the runner's game file and save-folder variable
 * into it, and puts the environment back afterwards. Tests write images under the program folder,
 * call built-ins by name, and read the resulting frames through the sprite table. The paths must
 * be set before the runner is told its game file, and sprites are freed while the base fixture is
 * still up.
 */
#pragma once
// Run-time sprite tests on the headless device: a temporary program folder and save area, the
// surface hooks, every built-in registered, and an empty sprite table before and after.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/LoadSave.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/Graphics/SurfaceFixture.h"
#include "tests/ksl/KslTestUtil.h"

namespace spritetest {

using ksl::Value;

class SpriteRuntimeTest : public gfxtest::SurfaceTest {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        SurfaceTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "sprites_XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Resolves symbolic links in the temporary path, so the paths built from root contain
        // none.
        root = fs::canonical(pattern).string();
        program = root + "/program";
        save = root + "/save";
        // The save folder is not made here; Write creates it when a test puts a file there.
        fs::create_directories(program);
        Write(program + "/data.win", {'F', 'O', 'R', 'M'});
        // An unset variable stays nullopt, so TearDown unsets it again instead of leaving an empty
        // one.
        if (const char* v = std::getenv("PRISMVALE_SAVE_DIR")) savedSaveDir = v;
        setenv("PRISMVALE_SAVE_DIR", save.c_str(), 1);
        Runner_SetGameFile((program + "/data.win").c_str());
        RegisterEveryBuiltinAsNewerGame();
        Sprite_Init();
    }
    void TearDown() override
    {
        Sprite_FreeAll();
        Function_Clear();
        Runner_SetGameFile(nullptr);
        if (savedSaveDir) setenv("PRISMVALE_SAVE_DIR", savedSaveDir->c_str(), 1);
        else unsetenv("PRISMVALE_SAVE_DIR");
        // The error_code overload keeps a failed removal from throwing out of teardown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        SurfaceTest::TearDown();
    }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }
    static std::optional<std::vector<uint8_t>> ReadFile(const std::string& path)
    {
        // nullopt means the file could not be opened; an empty file gives an empty vector.
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // An image w x h (0xAABBGGRR texels) as a PNG in the program folder.
    void ProgramPng(const std::string& name, int w, int h, const std::vector<uint32_t>& texels)
    {
        Write(program + "/" + name, pngtest::EncodeTexels(w, h, texels));
    }

    static Value Call(const char* name, std::vector<Value> args) { return ksltest::CallBuiltin(name, std::move(args)); }
    static std::string Error(const char* name, std::vector<Value> args)
    {
        return ksltest::BuiltinError(name, std::move(args));
    }
    // sprite_add's six-argument form.
    static int32_t Add(const std::string& file, int frames = 1, bool removeBack = false, int xorig = 0, int yorig = 0)
    {
        return int32_t(Call("sprite_add", {file, frames, removeBack, false, xorig, yorig}).real());
    }
    // An array value of sprite indices.
    static Value Indices(std::initializer_list<int32_t> xs)
    {
        Value out;
        // The array goes into the Value by hand: pointer and kind must be set together, since the
        // kind says which union member is live.
        RefDynamicArrayOfRValue* a = Array_Create();
        Array_Grow(a, int32_t(xs.size()));
        int32_t i = 0;
        for (int32_t x : xs) a->items[i++] = RValue_Real(x);
        out.v.pArray = a;
        out.v.kind = KIND_ARRAY;
        return out;
    }
    // A frame's texels as the sprite holds them.
    static std::vector<uint32_t> Texels(int32_t sprite, int32_t frame)
    {
        // The sprite must exist. A frame without a bitmap gives an empty vector, so a size check
        // reports it.
        const CBitmap32* b = Sprite_Get(sprite)->GetFrameBitmap(frame);
        if (!b) return {};
        return std::vector<uint32_t>(b->GetPixels(), b->GetPixels() + size_t(b->GetWidth()) * b->GetHeight());
    }

    std::string root, program, save;

private:
    std::optional<std::string> savedSaveDir;
};

}  // namespace spritetest
