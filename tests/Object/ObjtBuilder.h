#pragma once
// Builds a data file holding an OBJT chunk body, for the object loader tests.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
    // The file starts with 8 bytes of header so that no record sits at offset 0; the body
    // follows at 8.
    std::vector<uint8_t> Build(const std::vector<ObjtObject>& objects, int32_t version)
    {
        bytes.assign(8, 0);
        bodyOffset = 8;
        const size_t n = objects.size();
        Word(uint32_t(n));
        for (size_t i = 0; i < n; ++i) Word(0);
        bodySize = bytes.size() - bodyOffset;
        for (size_t i = 0; i < n; ++i) {
            if (!objects[i].present) continue;
            Patch(bodyOffset + 4 + i * 4, uint32_t(bytes.size()));
            Record(objects[i], version);
        }
        return bytes;
    }

    size_t bodyOffset = 0;
    size_t bodySize = 0;
    std::vector<uint8_t> bytes;
    // Where each record's event table starts, for tests that damage it.
    std::vector<size_t> eventTables;

private:
    void Word(uint32_t w)
    {
        uint8_t b[4];
        std::memcpy(b, &w, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void Float(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        Word(w);
    }
    void Patch(size_t at, uint32_t w) { std::memcpy(&bytes[at], &w, 4); }

    void Record(const ObjtObject& o, int32_t version)
    {
        const size_t record = bytes.size();
        for (int k = 0; k < 8; ++k) Word(0);
        Patch(record + 4, uint32_t(o.sprite));
        Patch(record + 8, o.visible);
        Patch(record + 12, o.solid);
        Patch(record + 16, uint32_t(o.depth));
        Patch(record + 20, o.persistent);
        Patch(record + 24, uint32_t(o.parent));
        Patch(record + 28, uint32_t(o.mask));
        if (version >= 6) {
            Word(1);
            Word(0);
            Word(1);
            Float(0.5f);
            Float(0.1f);
            Word(3);
            Float(0.1f);
            Float(0.1f);
            Word(uint32_t(o.points.size() / 2));
            if (version >= 9) {
                Float(o.friction);
                Word(1);
                Word(0);
            }
            for (float f : o.points) Float(f);
        }
        // Event types 0..max in use, each a list.
        int32_t types = 0;
        for (const ObjtEvent& e : o.events) types = std::max(types, e.type + 1);
        const size_t table = bytes.size();
        eventTables.push_back(table);
        Word(uint32_t(types));
        for (int32_t t = 0; t < types; ++t) Word(0);
        for (int32_t t = 0; t < types; ++t) {
            std::vector<const ObjtEvent*> list;
            for (const ObjtEvent& e : o.events)
                if (e.type == t) list.push_back(&e);
            Patch(table + 4 + size_t(t) * 4, uint32_t(bytes.size()));
            const size_t listAt = bytes.size();
            Word(uint32_t(list.size()));
            for (size_t k = 0; k < list.size(); ++k) Word(0);
            for (size_t k = 0; k < list.size(); ++k) {
                Patch(listAt + 4 + k * 4, uint32_t(bytes.size()));
                const size_t event = bytes.size();
                Word(uint32_t(list[k]->number));
                Word(1);
                Word(uint32_t(event + 12));
                // The action record: only the word at 32 is read.
                for (int w = 0; w < 8; ++w) Word(0);
                Word(uint32_t(list[k]->codeIndex));
            }
        }
        const size_t name = bytes.size();
        bytes.insert(bytes.end(), o.name.begin(), o.name.end());
        bytes.push_back(0);
        Patch(record, uint32_t(name));
    }
};
