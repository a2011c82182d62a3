#pragma once
// Steam cloud files: small files written, read, shared and asked about by cloud name. All of
// it is synchronous except the share, whose result is only logged. Call only while Steam is up.
#include <cstdint>
#include <string>

// 1 when written, else 0. Only the text's own bytes are written: a size beyond them is cut to
// them, and a size below 0 writes nothing.
int32_t RemoteStorage_Write(const char* name, const char* text, int32_t size);
// The bytes of a local file (save-area copy first, else the one beside the game).
int32_t RemoteStorage_WriteFile(const char* name, const char* localName);
// The file's bytes up to the first zero byte; "" when it cannot be read.
std::string RemoteStorage_Read(const char* name);
// 1 when the share was started, else 0.
int32_t RemoteStorage_Share(const char* name);
