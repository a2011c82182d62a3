#pragma once
// The text forms of the six containers: upper-case hexadecimal of a little-endian stream of
// a version, the container's header fields and value records. Writers hand back a new
// memory-manager block (the caller frees it). Readers answer false, with the container
// unchanged, for a version of another kind and for counts the text cannot hold; a slightly
// truncated stream still reads, its missing fields as 0.
#include <cstdint>

class CDS_List;
class CDS_Map;
class CDS_Grid;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

char* DS_ListWrite(const CDS_List* list);
char* DS_MapWrite(const CDS_Map* map);
char* DS_GridWrite(const CDS_Grid* grid);
char* DS_StackWrite(const CDS_Stack* stack);
char* DS_QueueWrite(const CDS_Queue* queue);
char* DS_PriorityWrite(const CDS_Priority* priority);

// legacy: every record is kind, double and text, and reads as a string of its text.
bool DS_ListRead(CDS_List* list, const char* text, bool legacy);
// Also reads the older "flag:key:value,..." text.
bool DS_MapRead(CDS_Map* map, const char* text, bool legacy);
bool DS_GridRead(CDS_Grid* grid, const char* text, bool legacy);
bool DS_StackRead(CDS_Stack* stack, const char* text, bool legacy);
bool DS_QueueRead(CDS_Queue* queue, const char* text, bool legacy);
bool DS_PriorityRead(CDS_Priority* priority, const char* text, bool legacy);

// Arrays nested deeper than this refuse the whole text.
constexpr int32_t kDsTextMaxDepth = 64;
