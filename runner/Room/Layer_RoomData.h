#pragma once
// A room's layers through their life: read from the game data into a room resource, copied
// into the live room, started and ended with the room, freed with it, and kept in game saves.
#include <cstddef>
#include <cstdint>

class CRoom;
class IBuffer;
struct CLayer;

// The layer list at the file offset; every count, offset and size is checked against the file.
// Names and tile words stay in the file, which outlives the rooms. False, with a message, for a
// damaged list.
bool Room_ReadLayers(CRoom* room, const uint8_t* file, size_t fileSize, uint32_t listOffset);
void Room_CopyLayers(CRoom* live, const CRoom* resource);
void Room_StartLayers(CRoom* room);
void Room_EndLayers(CRoom* room);
void Room_FreeLayers(CRoom* room);

// The saved form of one layer on the room-state stream.
void Layer_Serialise(const CLayer* layer, IBuffer* buffer);
// Reads one layer into the room (or into none when room is null); null, with nothing added,
// for a damaged or truncated record.
CLayer* Layer_Deserialise(CRoom* room, IBuffer* buffer);
// Reads one saved layer without making it: false for what Layer_Deserialise refuses.
bool Layer_CheckSaved(IBuffer* buffer);
