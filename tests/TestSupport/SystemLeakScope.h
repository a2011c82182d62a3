#pragma once
// X11, D-Bus and the GL drivers keep allocations until exit, and driver modules unloaded at
// exit leave frames LeakSanitizer cannot name, so their blocks cannot be suppressed by module.
// Tests that bring those libraries up hold this scope around them; it does nothing elsewhere.
// A program such a test runs in a child has no scope of its own: ForChildProgram, called in the
// child before it becomes the program, turns the program's leak check at exit off.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
struct SystemLeakScope {
    SystemLeakScope() { __lsan_disable(); }
    ~SystemLeakScope() { __lsan_enable(); }
    SystemLeakScope(const SystemLeakScope&) = delete;
    SystemLeakScope& operator=(const SystemLeakScope&) = delete;
    static void ForChildProgram() { setenv("LSAN_OPTIONS", "detect_leaks=0", 1); }
};
#else
struct SystemLeakScope {
    SystemLeakScope() {}
    static void ForChildProgram() {}
};
#endif
