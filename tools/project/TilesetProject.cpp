// Tilesets of a project.
#include "tools/project/AssetProject.h"

#include <algorithm>

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

void AssetProject::Tilesets(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        OnlyKeys(o, p, {"name", "image", "generate", "tile_width", "tile_height", "border_x", "border_y", "columns",
                        "frames_per_tile", "frame_length", "tile_count", "tile_ids", "transparent", "smooth",
                        "preload"});
        BackgroundDesc b;
        b.name = Name(o, p);
        const std::vector<size_t> frames = Images(o, p, true);
        OptBool(o, p, "transparent", &b.transparent);
        OptBool(o, p, "smooth", &b.smooth);
        OptBool(o, p, "preload", &b.preload);
        Opt(o, p, "tile_width", &b.tileWidth, 1, INT16_MAX);
        Opt(o, p, "tile_height", &b.tileHeight, 1, INT16_MAX);
        Opt(o, p, "border_x", &b.borderX, 0, INT16_MAX);
        Opt(o, p, "border_y", &b.borderY, 0, INT16_MAX);
        const Image& image = m_frames[frames[0]];
        // The default column count divides the image width by the tile width plus a border on both
        // sides, so the size and border fields must be read first. A 256 pixel image with 16 pixel
        // tiles and a border of 2 has cells of 20 and gives 12 columns. An image narrower than one
        // cell still counts as 1.
        b.columns = std::max(1, image.width / (b.tileWidth + 2 * b.borderX));
        Opt(o, p, "columns", &b.columns, 1, INT16_MAX);
        Opt(o, p, "frames_per_tile", &b.framesPerTile, 1, 1024);
        Opt(o, p, "frame_length", &b.frameValue, 0, INT64_MAX);
        // Uses the column count after any "columns" override: 12 columns over an image 100 high
        // with cells of 20 give 12 x 5 = 60 tiles.
        b.tileCount = b.columns * std::max(1, image.height / (b.tileHeight + 2 * b.borderY));
        Opt(o, p, "tile_count", &b.tileCount, 0, 65536);
        if (json_object* ids = Member(o, "tile_ids")) {
            for (int32_t id : Ints(ids, Join(p, "tile_ids"), 0, INT32_MAX)) b.tileIds.push_back(uint32_t(id));
            if (b.tileIds.size() != size_t(b.tileCount) * size_t(b.framesPerTile))
                Fail(Join(p, "tile_ids"), "must hold tile_count x frames_per_tile ids");
        } else {
            // Without "tile_ids", ids simply count up from 0: 60 tiles of 2 frames get 0 to 119.
            for (size_t k = 0; k < size_t(b.tileCount) * size_t(b.framesPerTile); ++k) b.tileIds.push_back(uint32_t(k));
        }
        // Both lists grow together, so one index finds a tileset and its image frame.
        m_tilesets.push_back(std::move(b));
        m_tilesetFrames.push_back(frames[0]);
    }
}

}  // namespace project
