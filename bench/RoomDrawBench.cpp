// DrawRoom of a layered room: a 100 × 60 tilemap of 16 × 16 tiles and 500 instances drawn with
// their sprites, into the application surface and from it into the back buffer. CPU time per
// frame on the null backend (goal: at most 1 ms) and the frame on llvmpipe.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchRoomGame.h"
#include "bench/GraphicsBenchDevice.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Run/Run_Draw.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

constexpr int kInstances = 500, kCellsWide = 100, kCellsHigh = 60, kTile = 16;

// The room needs no game code, so the descriptor gets one code entry with null pointers and lists
// holding a single null, as C++ has no zero-length arrays.
CodeTableEntry s_code[] = {{"ksl_unused", nullptr, nullptr}};
VariableNameEntry* s_noVariables[] = {nullptr};
BuiltinSlotEntry* s_noBuiltins[] = {nullptr};
CompiledCodeDescriptor s_descriptor{nullptr, 0, 0, 0, 0, s_noVariables, s_noBuiltins, s_code, &g_ScriptFrameHead};

// Builds a complete game file in memory and returns its bytes. The images are packed first,
// because the sprite and the tileset refer to the texture entries that WriteTpag returns. The
// sprite, object, tileset and room are each the only one of their kind, so every reference between
// them is index 0.
std::vector<uint8_t> LayeredRoomGame()
{
    using namespace datawriter;
    DataWriter w;
    GameHeaderDesc header;
    header.major = 2;
    header.roomOrder = {0};
    // Instances take the ids 100001 to 100500, so this is one past the highest in use.
    header.lastInstanceId = 100001 + kInstances;
    WriteGen8(w, header);

    Image sprite(16, 16), tiles(4 * kTile, kTile);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) sprite.Set(x, y, 0xFF0000FFu);
    // The strip holds four tiles side by side, 64 pixels in all, so x * 4 ends at 252 and stays
    // within the lowest byte.
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < 4 * kTile; ++x) tiles.Set(x, y, 0xFF000000u | uint32_t(x * 4));
    PackOptions options;
    options.pageWidth = options.pageHeight = 128;
    // One flag for each image, in the order given to PackFrames: the sprite, then the tile strip.
    // The entries below follow the same order.
    options.keepWhole = {false, true};
    const PackedPages packed = PackFrames({sprite, tiles}, options);
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
    SpriteDesc spr;
    spr.name = "spr_dot";
    spr.width = spr.height = 16;
    spr.bboxRight = spr.bboxBottom = 15;
    spr.frames = {entries[0]};
    WriteSprt(w, {spr}, true);
    BackgroundDesc tileset;
    tileset.name = "ts_ground";
    tileset.entry = entries[1];
    tileset.tileWidth = tileset.tileHeight = kTile;
    tileset.columns = 4;
    tileset.tileCount = 4;
    tileset.tileIds = {0, 1, 2, 3};
    WriteBgnd(w, {tileset}, true);

    ObjectDesc dot;
    dot.name = "obj_dot";
    dot.sprite = 0;
    WriteObjt(w, {dot}, header.bytecodeVersion);
    RoomDesc room;
    room.name = "rm_layers";
    room.width = kCellsWide * kTile;
    room.height = kCellsHigh * kTile;
    room.format = 2;
    RoomLayerDesc instances, ground;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = LAYER_INSTANCES;
    ground.name = "Ground";
    ground.id = 2;
    ground.type = LAYER_TILES;
    ground.depth = 100;
    ground.tileset = 0;
    ground.cellsWide = kCellsWide;
    ground.cellsHigh = kCellsHigh;
    // Cells cycle through tiles 1, 2 and 3 and never use 0. As 100 is not a multiple of 3, each
    // row starts one tile further on: cell 0 holds 1 and cell 100, below it, holds 2.
    for (int i = 0; i < kCellsWide * kCellsHigh; ++i) ground.cells.push_back(uint32_t(1 + i % 3));
    for (int i = 0; i < kInstances; ++i) {
        RoomInstanceDesc d;
        d.object = 0;
        d.id = 100001 + i;
        // Spreads the instances over the room the same way on every run: instance 50 lands at x =
        // 1850 % 1600 = 250 and y = 4550 % 960 = 710.
        d.x = (i * 37) % room.width;
        d.y = (i * 91) % room.height;
        room.instances.push_back(d);
        // Each instance is listed twice, in full in the room and by id in its layer.
        instances.instances.push_back(d.id);
    }
    // This copies the layers, so their cells and instances must be complete by now.
    room.layers = {instances, ground};
    WriteRoom(w, {room}, header.bytecodeVersion);
    WriteTxtr(w, EncodePages(packed), true);
    return w.Finish();
}

void BM_DrawRoom(benchmark::State& state, GfxBackend backend)
{
    benchdevice::Device device(backend);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    Surface_MakeMap();
    // The hooks must be in place before StartBenchGame loads the file, and they are reset at the
    // end so that they do not outlast this benchmark.
    LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
    const std::vector<uint8_t> file = LayeredRoomGame();
    if (StartBenchGame(state, file, &s_descriptor, kInstances)) {
        // One draw before timing keeps first-draw costs out of the loop.
        DrawRoom();
        uint64_t vertices = 0;
        for (auto _ : state) {
            DrawRoom();
            // A frame's end: the batch goes out and the ring starts over.
            VertexBuilder_Flush();
            // Read after the flush but before VertexBuilder_NextFrame, as the count belongs to the
            // current frame.
            vertices = VertexBuilder_Stats().verticesThisFrame;
            VertexBuilder_NextFrame();
            if (backend == GfxBackend::Headless) GR_D3D_Context->Flush();
        }
        state.counters["instances"] = double(g_CurrentRoom->activeInstances.count);
        state.counters["layers"] = double(g_CurrentRoom->layerCount);
        state.counters["vertices"] = double(vertices);
        EndBenchGame();
    }
    LoadGame_SetTexturePageHooks(TexturePageHooks{});
    Surface_ReleaseMap();
    TexturePage_FreeAll();
}

}  // namespace

BENCHMARK_CAPTURE(BM_DrawRoom, null, GfxBackend::Null)->Unit(benchmark::kMicrosecond);
// llvmpipe rasterises on its own threads, which the CPU time of the calling thread would miss, so
// this run is measured in wall time.
BENCHMARK_CAPTURE(BM_DrawRoom, llvmpipe, GfxBackend::Headless)->Unit(benchmark::kMicrosecond)->UseRealTime();
