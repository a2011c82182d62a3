/*
 * Build turns plain object records into the writer's descriptors, has the writer lay them out and
 * returns the finished file. The record defaults fill in an ordinary object, so a test sets just
 * the fields it cares about. The file's bytes, the place and size of the chunk body and the event
 * table positions stay in the builder as the result of the last Build; until then they are zero or
 * empty.
 */
#pragma once
// An OBJT chunk written by the data-file writer, for the object loader tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

struct ObjtEvent {
    int32_t type;
    int32_t number;
    int32_t codeIndex;
};

struct ObjtObject {
    ObjtObject() = default;
    explicit ObjtObject(const char* objectName) : name(objectName) {}
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    std::vector<ObjtEvent> events;
    float friction = 0.5f;
    std::vector<float> points;  // x, y pairs
    bool present = true;
};

class ObjtBuilder {
public:
    // A data file whose first chunk is the OBJT chunk.
    std::vector<uint8_t> Build(const std::vector<ObjtObject>& objects, int32_t version)
    {
        std::vector<datawriter::ObjectDesc> descs;
        for (const ObjtObject& o : objects) {
            datawriter::ObjectDesc d;
            d.name = o.name;
            d.sprite = o.sprite;
            d.visible = o.visible;
            d.solid = o.solid;
            d.depth = o.depth;
            d.persistent = o.persistent;
            d.parent = o.parent;
            d.mask = o.mask;
            d.friction = o.friction;
            d.points = o.points;
            d.present = o.present;
            for (const ObjtEvent& e : o.events) d.events.push_back({e.type, e.number, e.codeIndex});
            descs.push_back(d);
        }
        datawriter::DataWriter w;
        datawriter::ObjtLayout layout;
        datawriter::WriteObjt(w, descs, version, &layout);
        bytes = w.Finish();
        bodyOffset = 16;
        uint32_t size;
        // The chunk's size sits in the four bytes at 12, right before its body at 16. memcpy reads
        // them without needing an aligned address.
        std::memcpy(&size, &bytes[12], 4);
        bodySize = size;
        // assign replaces the old positions, so a second Build keeps none of the first one's.
        eventTables.assign(layout.eventTables.begin(), layout.eventTables.end());
        return bytes;
    }

    size_t bodyOffset = 0;
    size_t bodySize = 0;
    std::vector<uint8_t> bytes;
    // Where each record's event table starts, for tests that damage it.
    std::vector<size_t> eventTables;
};
