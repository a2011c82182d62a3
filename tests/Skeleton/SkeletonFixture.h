// Shared atlas and skeleton texts for the skeletal runtime's tests, and owners that dispose.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/skeleton/Skeleton.h"

namespace skeleton_test {

// Two pages: one region packed turned and trimmed, one not; the second page in the later
// field style (bounds, offsets, rotation in degrees).
inline const char kAtlas[] = R"(
page1.png
size: 64,64
format: RGBA8888
filter: Linear,Linear
repeat: none
body
  rotate: true
  xy: 2, 2
  size: 20, 10
  orig: 24, 16
  offset: 1, 2
  index: -1
arm
  rotate: false
  xy: 30, 2
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1

page2.png
size: 32,32
format: RGBA8888
filter: Linear,Linear
repeat: none
body-alt
  bounds: 4,6,8,10
  offsets: 2,3,12,14
  rotate: 90
  index: 3
)";

// Three bones, four slots (clip, body, arm, hitbox), two skins, region, weighted mesh,
// bounding box (a U with a notch) and clipping (ending at "arm"), two animations, two events.
inline const char kSkeleton[] = R"({
"skeleton": {"width": 40, "height": 30},
"bones": [
  {"name": "root"},
  {"name": "arm", "parent": "root", "length": 12, "x": 10, "y": 2, "rotation": 30,
   "scaleX": 1.5, "scaleY": 0.5, "shearX": 5, "shearY": -5, "transform": "noScale"},
  {"name": "hand", "parent": "arm", "x": 12}
],
"slots": [
  {"name": "clip", "bone": "root", "attachment": "clipper"},
  {"name": "body", "bone": "root", "attachment": "body", "color": "ff800080", "dark": "102030", "blend": "additive"},
  {"name": "arm", "bone": "arm", "attachment": "arm", "blend": "multiply"},
  {"name": "hitbox", "bone": "root", "attachment": "box", "blend": "screen"}
],
"skins": {
  "default": {
    "clip": {"clipper": {"type": "clipping", "end": "arm", "vertexCount": 4,
                         "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}},
    "body": {"body": {"width": 24, "height": 16, "x": 0, "y": 0}},
    "arm": {"arm": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "hull": 3,
                    "vertices": [1, 0, 2, 3, 1,  2, 0, 0, 0, 0.5, 1, 0, 0, 0.5,  1, 1, 1, 0, 1]}},
    "hitbox": {"box": {"type": "boundingbox", "vertexCount": 8,
                       "vertices": [0, 0, 10, 0, 10, 10, 6, 10, 6, 4, 4, 4, 4, 10, 0, 10]}}
  },
  "alt": {
    "body": {"body": {"name": "body", "path": "body-alt", "width": 12, "height": 14}}
  }
},
"events": {
  "step": {"int": 1, "float": 0.25, "string": "plain"},
  "land": {}
},
"animations": {
  "walk": {
    "bones": {
      "arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 90}]},
      "hand": {"rotate": [{"time": 0, "angle": 10, "curve": "stepped"}, {"time": 2, "angle": 50}],
               "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 4, "y": -8}]}
    },
    "slots": {
      "body": {"attachment": [{"time": 0, "name": "body"}, {"time": 1.5, "name": null}],
               "color": [{"time": 0, "color": "ffffffff"}, {"time": 2, "color": "00000000"}]}
    },
    "events": [{"time": 1, "name": "step", "int": 7, "float": 0.5, "string": "left"}]
  },
  "idle": {
    "bones": {"arm": {"rotate": [{"time": 0, "angle": 40}]}},
    "events": [{"time": 0, "name": "land"}]
  }
}
})";

struct AtlasDisposer {
    void operator()(spAtlas* p) const { spAtlas_dispose(p); }
};
struct JsonDisposer {
    void operator()(spSkeletonJson* p) const { spSkeletonJson_dispose(p); }
};
struct DataDisposer {
    void operator()(spSkeletonData* p) const { spSkeletonData_dispose(p); }
};
struct SkeletonDisposer {
    void operator()(spSkeleton* p) const { spSkeleton_dispose(p); }
};
using AtlasPtr = std::unique_ptr<spAtlas, AtlasDisposer>;
using JsonPtr = std::unique_ptr<spSkeletonJson, JsonDisposer>;
using DataPtr = std::unique_ptr<spSkeletonData, DataDisposer>;
using SkeletonPtr = std::unique_ptr<spSkeleton, SkeletonDisposer>;

inline AtlasPtr MakeAtlas(const std::string& text = kAtlas)
{
    return AtlasPtr(spAtlas_create(text.data(), int(text.size()), "", nullptr));
}

// The fixture's atlas and skeleton data, read once per test.
struct Loaded {
    AtlasPtr atlas = MakeAtlas();
    JsonPtr json{spSkeletonJson_create(atlas.get())};
    DataPtr data{spSkeletonJson_readSkeletonData(json.get(), kSkeleton)};
};

} // namespace skeleton_test
