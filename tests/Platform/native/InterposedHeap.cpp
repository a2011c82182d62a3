// A C heap in front of the C library's, preloaded into a program the way a heap profiler's is:
// each outer call makes and drops a few blocks with operator new and delete (the program's own,
// here the memory manager) before passing the request on, so the manager is entered again
// from inside its own calls into the C heap. Calls made from inside that work go straight on.
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

// Per thread, so that no lock of ours is held while the manager takes its own.
constexpr size_t kKept = 1024;
struct Work {
    bool inside;
    size_t next;
    void* kept[kKept];
};
__attribute__((tls_model("initial-exec"))) thread_local Work t_work;

// Sizes of every pool class and one past the largest, so pages of each are made in the middle.
constexpr size_t kSizes[] = {8, 16, 24, 48, 100, 150, 200, 300, 500, 16384, 700};

void Churn()
{
    Work& work = t_work;
    if (work.inside) return;
    work.inside = true;
    for (int i = 0; i < 3; ++i) {
        const size_t at = work.next % kKept;
        ::operator delete(work.kept[at]);
        work.kept[at] = ::operator new(kSizes[work.next % std::size(kSizes)]);
        ++work.next;
    }
    work.inside = false;
}

}  // namespace

extern "C" {

void* malloc(size_t size)
{
    Churn();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    Churn();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    Churn();
    return __libc_realloc(block, size);
}

void free(void* block)
{
    Churn();
    __libc_free(block);
}

}
