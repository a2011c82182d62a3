/*
 * Builds animated GIFs in memory with giflib. gif_open pairs an encoder with a growing engine
 * buffer under a small id, and each gif_add_surface turns a surface into an indexed frame kept on
 * the encoder. The stream is written only at a save, when Finish sends everything through
 * WriteToBuffer and frees the id. gif_save then stores the buffer as a file and deletes it, while
 * gif_save_buffer leaves it to the script. Frames can be added only after a surface reader has
 * been installed.
 */
#include "runner/Function/Function_Gif.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Gif_Quantiser.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Support_Buffer.h"

namespace {
// One open GIF. The encoder is owned here, the buffer is held by id and looked up again at each
// use, and width and height fix the size of every frame.
struct GifWriter {
    GifFileType* file;
    int32_t buffer;
    int32_t width;
    int32_t height;
    // An index into the fixed palette, not a colour.
    int32_t background;
};

// Indexed by GIF id; a null entry is a free id. Ids are therefore reused after a save.
GifWriter** s_gifs = nullptr;
int32_t s_gifCapacity = 0;
GifSurfaceReader s_surfaceReader = nullptr;

GifColorType s_fixedPalette[256];
bool s_fixedPaletteMade = false;

// Built on first use with 8 reds, 8 greens and 4 blues, 256 entries in all. The entry order must
// match Gif_FixedPaletteIndex, or fixed-palette frames get wrong colours.
const GifColorType* FixedPalette()
{
    if (!s_fixedPaletteMade) {
        for (int r = 0; r < 8; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b) {
                    GifColorType& c = s_fixedPalette[r * 32 + g * 4 + b];
                    // Each entry is the middle of its band, so the ends are not pure: black
                    // becomes (15, 15, 31) and white (239, 239, 223).
                    c.Red = static_cast<GifByteType>((r + 0.5) * 255 / 8);
                    c.Green = static_cast<GifByteType>((g + 0.5) * 255 / 8);
                    c.Blue = static_cast<GifByteType>((b + 0.5) * 255 / 4);
                }
        s_fixedPaletteMade = true;
    }
    return s_fixedPalette;
}

// The encoder appends to the buffer named by its user data; a buffer deleted meanwhile (a
// script may guess its id) makes the write fail instead of landing anywhere.
int WriteToBuffer(GifFileType* file, const GifByteType* bytes, int length)
{
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(reinterpret_cast<intptr_t>(file->UserData)));
    if (!buffer || length < 0) return 0;
    // WriteBytes reports success as 0, while giflib expects the number of bytes written and takes
    // any other count as a failure.
    return buffer->WriteBytes(BUFFER_U8, bytes, length) == 0 ? length : 0;
}

// Returns the lowest free id, or -1 when the table can't grow. The entry stays null until gif_open
// stores its writer, so a failure in between has nothing to undo.
int32_t TakeFreeId()
{
    for (int32_t i = 0; i < s_gifCapacity; ++i)
        if (!s_gifs[i]) return i;
    const int32_t id = s_gifCapacity;
    const int32_t capacity = s_gifCapacity == 0 ? 1 : s_gifCapacity * 2;
    auto* grown = static_cast<GifWriter**>(MEM_REALLOC(s_gifs, sizeof(GifWriter*) * static_cast<size_t>(capacity)));
    if (!grown) return -1;
    // New entries must be null, as that is what marks them free. The capacity goes 0, 1, 2, 4 and
    // so on.
    for (int32_t i = s_gifCapacity; i < capacity; ++i) grown[i] = nullptr;
    s_gifs = grown;
    s_gifCapacity = capacity;
    return id;
}

GifWriter* WriterOf(int32_t id) { return id >= 0 && id < s_gifCapacity ? s_gifs[id] : nullptr; }

// Writes the whole GIF into its buffer and releases the encoder and the id; the buffer stays.
bool Finish(int32_t id, int32_t* buffer)
{
    // The caller must have checked the id with WriterOf, as the writer is used without a test.
    GifWriter* writer = s_gifs[id];
    s_gifs[id] = nullptr;
    *buffer = writer->buffer;
    // Closing the encoder leaves the frames to us, and writing the screen puts a copy of its
    // palette in place of ours; EGifSpew closes the encoder only when every write succeeded.
    GifFileType frames = {};
    // A successful EGifSpew frees the encoder, so the frame list is noted first and released
    // through this local afterwards.
    frames.SavedImages = writer->file->SavedImages;
    frames.ImageCount = writer->file->ImageCount;
    ColorMapObject* palette = writer->file->SColorMap;
    const bool written = EGifSpew(writer->file) == GIF_OK;
    if (!written) {
        // If the encoder still holds our palette, closing it frees the palette too, so the pointer
        // is dropped to avoid a second free. If it already holds a copy, ours is freed below.
        if (writer->file->SColorMap == palette) palette = nullptr;
        EGifCloseFile(writer->file, nullptr);
    }
    GifFreeMapObject(palette);
    GifFreeSavedImages(&frames);
    MEM_FREE(writer);
    return written;
}

// Turns optional argument 5 into the quantiser's factor. 0 means no quantiser and the fixed
// palette; a missing argument, 2 or an unlisted value gives 10.
int32_t SamplingFactor(int32_t argc, RValue* args)
{
    if (argc <= 5) return 10;
    switch (Arg_GetInt32(args, 5)) {
    case 0: return 0;
    case 1: return 30;
    case 3: return 1;
    default: return 10;
    }
}

// NETSCAPE2.0 with loop count 0 (for ever), then the frame's own control block.
bool AddFrameExtensions(GifFileType* file, SavedImage* image, int imageIndex, int32_t delay)
{
    unsigned char application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The sub-block id 1, then the loop count as two bytes, low byte first.
    unsigned char loop[] = {1, 0, 0};
    if (GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                             sizeof application, application) != GIF_OK)
        return false;
    // A continuation block carries data for the extension just before it, so it must directly
    // follow the application block.
    if (GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE,
                             sizeof loop, loop) != GIF_OK)
        return false;
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // GIF delays are in hundredths of a second: 5 means 50 ms.
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return EGifGCBToSavedExtension(&control, file, imageIndex) == GIF_OK;
}
}  // namespace

int Gif_FixedPaletteIndex(uint32_t colour)
{
    // Keeps the top 3, 3 and 2 bits and ignores the top byte. For red 255, green 128, blue 0 this
    // gives 7 * 32 + 4 * 4 + 0 = 240.
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return static_cast<int>((r >> 5) * 32 + (g >> 5) * 4 + (b >> 6));
}

void Gif_SetSurfaceReader(GifSurfaceReader reader) { s_surfaceReader = reader; }

BUILTIN(F_GifOpen)
{
    // The result stays -1 until everything below has succeeded.
    RValue_SetReal(result, -1);
    if (argc < 2) {
        VM_Error("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    const int32_t background = argc > 2 ? Gif_FixedPaletteIndex(Arg_GetUInt32(args, 2)) : 0;
    // The screen descriptor holds 16-bit sizes.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return;

    const int32_t id = TakeFreeId();
    if (id < 0) return;
    const int32_t buffer = Buffer_Create(16384, BUFFER_GROW, 1);
    if (buffer < 0) return;
    int error = 0;
    // The buffer's id, not its address, travels as user data; WriteToBuffer turns it back and
    // looks the buffer up.
    GifFileType* file = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), WriteToBuffer, &error);
    ColorMapObject* palette = file ? GifMakeMapObject(256, FixedPalette()) : nullptr;
    // Covers both a failed open and a failed palette, so the encoder is closed only if there is
    // one.
    if (!palette) {
        if (file) EGifCloseFile(file, nullptr);
        Buffer_Free(buffer);
        return;
    }
    file->SWidth = width;
    file->SHeight = height;
    file->SColorResolution = 8;
    file->SBackGroundColor = background;
    file->AspectByte = 0;
    // From here the encoder holds the palette; Finish and Gif_FreeAll rely on that when they
    // release it.
    file->SColorMap = palette;

    auto* writer = static_cast<GifWriter*>(MEM_ALLOC(sizeof(GifWriter)));
    *writer = {file, buffer, width, height, background};
    s_gifs[id] = writer;
    RValue_SetReal(result, id);
}

// Copies a canvas-sized window of the surface, starting at x, y, into a new frame. Returns 0 when
// the frame is added and -1 on failure.
BUILTIN(F_GifAddSurface)
{
    RValue_SetReal(result, -1);
    GifWriter* writer = WriterOf(Arg_GetInt32(args, 0));
    const int32_t surface = Arg_GetInt32(args, 1);
    const int32_t delay = Arg_GetInt32(args, 2);
    // The offsets count only as a pair: with x but no y, both are 0.
    const int32_t x = argc > 4 ? Arg_GetInt32(args, 3) : 0;
    const int32_t y = argc > 4 ? Arg_GetInt32(args, 4) : 0;
    const int32_t factor = SamplingFactor(argc, args);
    if (!writer) return;

    int32_t surfaceWidth = 0, surfaceHeight = 0;
    uint32_t* surfacePixels = nullptr;
    const int read = s_surfaceReader ? s_surfaceReader(surface, &surfaceWidth, &surfaceHeight, &surfacePixels) : -1;
    if (read < 0) return;
    // The surface exists but can't be read: no frame is added, yet the script still gets 0.
    if (read == 0 || !surfacePixels) {
        RValue_SetReal(result, 0);
        return;
    }

    const int32_t width = writer->width, height = writer->height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (factor != 0 && count < static_cast<size_t>(GIF_QUANTISER_MIN_PIXELS)) {
        MEM_FREE(surfacePixels);
        VM_Error("Gif too small");
        return;
    }
    // giflib frees the raster with free() when the GIF is written.
    auto* raster = static_cast<GifByteType*>(std::malloc(count));
    // The quantiser needs full colour words as input. Zeroed memory makes the pixels outside the
    // surface black there.
    uint32_t* words = factor != 0 ? static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))) : nullptr;
    if (!raster || (factor != 0 && !words)) {
        std::free(raster);
        std::free(words);
        MEM_FREE(surfacePixels);
        return;
    }
    // In the fixed-palette case, pixels the surface doesn't cover keep this background index.
    std::memset(raster, writer->background, count);
    for (int32_t i = 0; i < height; ++i) {
        // 64-bit sums keep a large offset from overflowing. With x = -2, columns 0 and 1 fall
        // outside the surface and column 2 shows its column 0.
        const int64_t sy = static_cast<int64_t>(y) + i;
        if (sy < 0 || sy >= surfaceHeight) continue;
        for (int32_t j = 0; j < width; ++j) {
            const int64_t sx = static_cast<int64_t>(x) + j;
            if (sx < 0 || sx >= surfaceWidth) continue;
            const uint32_t word = surfacePixels[sy * surfaceWidth + sx];
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(j);
            if (words) words[at] = word;
            else raster[at] = static_cast<GifByteType>(Gif_FixedPaletteIndex(word));
        }
    }
    MEM_FREE(surfacePixels);

    ColorMapObject* map = nullptr;
    if (words) {
        auto* learned = static_cast<GifQuantiserResult*>(std::malloc(sizeof(GifQuantiserResult)));
        if (learned) {
            // Fills the raster with indices and learned with the 256 colours they refer to. If
            // learned couldn't be allocated, map stays null and the frame is dropped below.
            GifQuantiser_Run(words, static_cast<int32_t>(count), factor, raster, learned);
            GifColorType colours[256];
            for (int k = 0; k < 256; ++k)
                colours[k] = {learned->colourMap[k][0], learned->colourMap[k][1], learned->colourMap[k][2]};
            map = GifMakeMapObject(256, colours);
        }
        std::free(learned);
        std::free(words);
    } else {
        map = GifMakeMapObject(256, FixedPalette());
    }
    if (!map) {
        std::free(raster);
        return;
    }

    GifFileType* file = writer->file;
    // Appends an empty frame to the encoder's list and raises ImageCount, hence the index
    // ImageCount - 1 below.
    SavedImage* image = GifMakeSavedImage(file, nullptr);
    if (!image) {
        GifFreeMapObject(map);
        std::free(raster);
        return;
    }
    // Each frame covers the whole canvas, as the offset was already applied while copying.
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = width;
    image->ImageDesc.Height = height;
    image->ImageDesc.Interlace = false;
    // The map and raster now belong to the frame, so this function must no longer free them.
    image->ImageDesc.ColorMap = map;
    image->RasterBits = raster;
    if (!AddFrameExtensions(file, image, file->ImageCount - 1, delay)) return;  // freed with the GIF
    RValue_SetReal(result, 0);
}

BUILTIN(F_GifSave)
{
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    if (!WriterOf(id)) return;
    int32_t bufferId = -1;
    const bool written = Finish(id, &bufferId);
    // Looked up again because a script may have deleted the buffer. It is deleted here whether or
    // not the encoding succeeded.
    if (IBuffer* buffer = Buffer_Get(bufferId)) {
        if (written) buffer->Save(name, 0, -1);
        Buffer_Free(bufferId);
    }
    if (written) RValue_SetReal(result, 0);
}

BUILTIN(F_GifSaveBuffer)
{
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    if (!WriterOf(id)) return;
    int32_t bufferId = -1;
    Finish(id, &bufferId);
    // The buffer now belongs to the script, which has to delete it. The GIF id is already free.
    if (Buffer_Get(bufferId)) RValue_SetReal(result, bufferId);
}

void Gif_FreeAll()
{
    for (int32_t i = 0; i < s_gifCapacity; ++i) {
        GifWriter* writer = s_gifs[i];
        if (!writer) continue;
        // The frames go first, while the encoder that lists them still exists; closing it doesn't
        // free them.
        GifFreeSavedImages(writer->file);
        EGifCloseFile(writer->file, nullptr);
        Buffer_Free(writer->buffer);
        MEM_FREE(writer);
    }
    MEM_FREE(s_gifs);
    s_gifs = nullptr;
    s_gifCapacity = 0;
}

// The count -1 lets gif_open take a varying number of arguments, so it checks argc itself.
static const BuiltinFunctionRow kGifRows[] = {
    {"gif_add_surface", 3, F_GifAddSurface, BuiltinWhen::NewFormat},
    {"gif_save", 2, F_GifSave, BuiltinWhen::NewFormat},
    {"gif_save_buffer", 1, F_GifSaveBuffer, BuiltinWhen::NewFormat},
    {"gif_open", -1, F_GifOpen, BuiltinWhen::NewFormat},
};

void Gif_AddRows() { Function_AddTable(kGifRows); }
