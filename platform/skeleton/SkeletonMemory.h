// Memory, last error and log of the skeletal runtime: the engine installs its own allocator and
// log at start-up; until then the C library's allocator and stderr are used.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct spAllocator {
    void* (*alloc)(size_t size, const char* file, int line);
    void (*free)(void* pointer);
    void* (*realloc)(void* pointer, size_t size, const char* file, int line);
};
// Null puts the C library's allocator back. Install before any object exists.
void spAllocator_install(const spAllocator* allocator);
void* spMalloc(size_t size);
void spFree(void* pointer);

template <class T>
struct spStdAllocator {
    using value_type = T;
    spStdAllocator() = default;
    template <class U>
    spStdAllocator(const spStdAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(spMalloc(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) { spFree(p); }
    template <class U>
    bool operator==(const spStdAllocator<U>&) const { return true; }
};
template <class T>
using spVector = std::vector<T, spStdAllocator<T>>;
using spString = std::basic_string<char, std::char_traits<char>, spStdAllocator<char>>;

template <class T, class... Args>
T* spNew(Args&&... args)
{
    void* memory = spMalloc(sizeof(T));
    try {
        return new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        spFree(memory);
        throw;
    }
}
template <class T>
void spDelete(T* object)
{
    if (!object) return;
    object->~T();
    spFree(object);
}

// The last error of a read (this thread's); the engine copies its own reports into it too.
const char* spLastError_get();
void spLastError_set(const char* text);

// One line of the runtime's own log (no newline); null restores stderr.
using spLogHook = void (*)(const char* line);
void spLog_install(spLogHook hook);
void spLog(const char* line);
