// The operating system's built-in variables, registered after the others (indices 207-212).
#include "platform/os/OsServices.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_BuiltinTables.h"

namespace {

bool Answer(RValue* out, double x)
{
    *out = RValue_Real(x);
    return true;
}

// These readers ignore self and the array index, so they answer the same with or without an
// instance.
bool GV_os_type(CInstance*, int32_t, RValue* out) { return Answer(out, 0); }
bool GV_os_device(CInstance*, int32_t, RValue* out) { return Answer(out, -1); }
bool GV_os_version(CInstance*, int32_t, RValue* out) { return Answer(out, os::GetOsVersion()); }
bool GV_os_browser(CInstance*, int32_t, RValue* out) { return Answer(out, -1); }
// Read from the display mapping on each call, so a changed back buffer size shows at the next
// read.
bool GV_browser_width(CInstance*, int32_t, RValue* out) { return Answer(out, Display_Mapping().backBufferWidth); }
bool GV_browser_height(CInstance*, int32_t, RValue* out) { return Answer(out, Display_Mapping().backBufferHeight); }

// Each setter is null, so the whole block is read-only. Order fixes the index: os_type is 207 and
// browser_height 212.
const BuiltinVariableRow kOSRows[] = {
    {"os_type", GV_os_type, nullptr},         {"os_device", GV_os_device, nullptr},
    {"os_version", GV_os_version, nullptr},   {"os_browser", GV_os_browser, nullptr},
    {"browser_width", GV_browser_width, nullptr}, {"browser_height", GV_browser_height, nullptr},
};

}  // namespace

// Has to run last, or these rows would take lower indices.
void Variable_AddOSBuiltins() { Variable_AddBuiltinRows(kOSRows, sizeof(kOSRows) / sizeof(kOSRows[0])); }
