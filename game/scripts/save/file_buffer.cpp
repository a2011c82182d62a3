// Whole-file texts: a text and one zero byte on disk, and a replacement that keeps a complete
// copy under the file's name, its ".temp" or its ".backup" name at every moment.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(save_file_buffer)
KSL_VAR(load_file_buffer)
KSL_VAR(file_save_and_backup)
KSL_VAR(file_restore)

namespace {
void CommitHook(ksl::Frame& c) { ksl::call(c, c.global()[v::nintendo_save]); }
}  // namespace

// (filename, text): the text's bytes and a zero byte.
KSL_SCRIPT_DECLARED(save_file_buffer)
{
    const Value filename = c.arg(0), text = c.arg(1);
    const Value buffer = ksl::buffer_create(c, ksl::string_byte_length(c, text) + 1, save::kBufferGrow, 1);
    ksl::buffer_write(c, buffer, save::kBufferString, text);
    ksl::buffer_save(c, buffer, filename);
    ksl::buffer_delete(c, buffer);
    CommitHook(c);
    return {};
}

// (filename): the text up to the first zero byte (the whole file without one), or -1.
KSL_SCRIPT_DECLARED(load_file_buffer)
{
    const Value buffer = ksl::buffer_load(c, c.arg(0));
    if (buffer == Value(-1)) return -1;
    Value text = ksl::buffer_read(c, buffer, save::kBufferString);
    ksl::buffer_delete(c, buffer);
    return text;
}

// (filename, text): new text to ".temp", the current file to ".backup", the new text into
// place, ".temp" gone.
KSL_SCRIPT_DECLARED(file_save_and_backup)
{
    const Value filename = c.arg(0), text = c.arg(1);
    const Value backup = filename + ".backup", temp = filename + ".temp";
    save_file_buffer(c, temp, text);
    if (ksl::file_exists(c, backup)) ksl::file_delete(c, backup);
    if (ksl::file_exists(c, filename)) ksl::file_rename(c, filename, backup);
    save_file_buffer(c, filename, text);
    if (ksl::file_exists(c, temp)) ksl::file_delete(c, temp);
    CommitHook(c);
    return {};
}

// (filename): finishes an interrupted replacement from ".temp", else copies ".backup" into
// place when the file is missing; true when the file exists afterwards.
KSL_SCRIPT_DECLARED(file_restore)
{
    const Value filename = c.arg(0);
    const Value temp = filename + ".temp", backup = filename + ".backup";
    if (ksl::file_exists(c, temp)) {
        if (ksl::file_exists(c, filename)) {
            if (ksl::file_exists(c, backup)) ksl::file_delete(c, backup);
            ksl::file_rename(c, filename, backup);
        }
        ksl::file_rename(c, temp, filename);
    }
    if (ksl::file_exists(c, filename)) return true;
    if (ksl::file_exists(c, backup)) {
        ksl::file_copy(c, backup, filename);
        return true;
    }
    return false;
}

KSL_GLOBAL_SCRIPT(file_buffer)
{
    c.global()[v::save_file_buffer] = c.method(ksl_Script_save_file_buffer, c.self().get());
    c.global()[v::load_file_buffer] = c.method(ksl_Script_load_file_buffer, c.self().get());
    c.global()[v::file_save_and_backup] = c.method(ksl_Script_file_save_and_backup, c.self().get());
    c.global()[v::file_restore] = c.method(ksl_Script_file_restore, c.self().get());
    return {};
}
