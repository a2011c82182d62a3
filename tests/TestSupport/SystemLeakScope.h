#pragma once
// X11, D-Bus and the GL drivers keep allocations until exit, and driver modules unloaded at
// exit leave frames LeakSanitizer cannot name, so their blocks cannot be suppressed by module.
// Tests that bring those libraries up hold this scope around them; it does nothing elsewhere.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
struct SystemLeakScope {
    SystemLeakScope() { __lsan_disable(); }
    ~SystemLeakScope() { __lsan_enable(); }
    SystemLeakScope(const SystemLeakScope&) = delete;
    SystemLeakScope& operator=(const SystemLeakScope&) = delete;
};
#else
struct SystemLeakScope {
    SystemLeakScope() {}
};
#endif
