// A heap-allocation counter to preload into a program (LD_PRELOAD): it
// replaces malloc, calloc, realloc and the aligned allocators (operator new
// comes through malloc) with counting forwarders to the C library, and at
// exit writes one line to standard error:
//   alloccount: allocations=<n>
// Running the same workload for two lengths of time and comparing the
// counts tells how many allocations each extra event costs.
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);
}

namespace {
unsigned long allocations = 0;

struct Reporter {
    ~Reporter()
    {
        char line[64];
        int len = snprintf(line, sizeof(line), "alloccount: allocations=%lu\n", allocations);
        if (len > 0 && write(2, line, (size_t)len) < 0)
            return;
    }
} reporter;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void *malloc(size_t size)
{
    allocations++;
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void *calloc(size_t n, size_t size)
{
    allocations++;
    return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void *realloc(void *p, size_t size)
{
    allocations++;
    return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void free(void *p)
{
    __libc_free(p);
}

__attribute__((visibility("default"))) void *memalign(size_t alignment, size_t size)
{
    allocations++;
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void *aligned_alloc(size_t alignment, size_t size)
{
    allocations++;
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return 22;  // EINVAL
    allocations++;
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
