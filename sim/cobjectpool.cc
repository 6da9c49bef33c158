#include "sim/cobjectpool.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

#ifndef CORVEX_SANITIZE
constexpr size_t LARGEST = 1024;  // larger objects go to the ordinary heap
constexpr size_t BLOCK = 64 * 1024;
// Once the pool holds this much, it grows by huge-page sized blocks that ask
// the kernel for huge pages: a large network or event set touches its objects
// in no particular order, and with small pages nearly every touch missed the
// TLB as well as the caches. Small simulations keep the small blocks.
constexpr size_t HUGE_BLOCK = 2 * 1024 * 1024;
constexpr size_t HUGE_FROM = 64 * 1024 * 1024;

struct FreePlace {
    FreePlace *next;
};

// Free places by size in steps of 8, and apart from them those of 16-byte
// alignment (a place of 96 bytes freed by an 8-aligned object may not be).
FreePlace *freelists[2][LARGEST / 8 + 1];
char *blockfree = nullptr;  // the unused rest of the current block
char *blockend = nullptr;
size_t reserved = 0, inuse = 0;

size_t mapped = 0;  // of that, in blocks mapped by the pool itself

// A block of HUGE_BLOCK bytes aligned to its size (which malloc cannot give
// without wasting as much again): twice that mapped, the ends given back.
void *mapHugeBlock()
{
    size_t len = 2 * HUGE_BLOCK;
    void *p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    uintptr_t start = (uintptr_t)p, aligned = (start + HUGE_BLOCK - 1) & ~(uintptr_t)(HUGE_BLOCK - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (aligned + HUGE_BLOCK < start + len)
        munmap((void *)(aligned + HUGE_BLOCK), start + len - (aligned + HUGE_BLOCK));
    madvise((void *)aligned, HUGE_BLOCK, MADV_HUGEPAGE);  // a hint: without it, small pages
    mapped += HUGE_BLOCK;
    return (void *)aligned;
}

inline size_t roundUp(size_t n, size_t step) { return n == 0 ? step : (n + step - 1) / step * step; }
#endif

}  // namespace

void *cObjectPool::allocate(size_t n, size_t align)
{
#ifndef CORVEX_SANITIZE
    if (n <= LARGEST) {
        bool wide = align > 8;
        n = roundUp(n, wide ? 16 : 8);
        inuse += n;
        FreePlace *&list = freelists[wide][n / 8];
        if (list) {
            FreePlace *p = list;
            list = p->next;
            return p;
        }
        if (wide && ((uintptr_t)blockfree & 15) != 0 && blockfree != blockend)
            blockfree += 8;  // blocks and places are 8-aligned at least
        if ((size_t)(blockend - blockfree) < n) {
            // the rest of the old block (less than one large object) is left unused
            size_t size = reserved >= HUGE_FROM ? HUGE_BLOCK : BLOCK;
            void *block = size == HUGE_BLOCK ? mapHugeBlock() : std::malloc(BLOCK);  // 16-aligned
            if (!block) {
                inuse -= n;
                throw std::bad_alloc();
            }
            reserved += size;
            blockfree = static_cast<char *>(block);
            blockend = blockfree + size;
        }
        void *p = blockfree;
        blockfree += n;
        return p;
    }
#endif
    (void)align;
    return ::operator new(n);
}

void cObjectPool::release(void *p, size_t n, size_t align)
{
    if (!p)
        return;
#ifndef CORVEX_SANITIZE
    if (n <= LARGEST) {
        bool wide = align > 8;
        n = roundUp(n, wide ? 16 : 8);
        inuse -= n;
        FreePlace *f = static_cast<FreePlace *>(p);
        FreePlace *&list = freelists[wide][n / 8];
        f->next = list;
        list = f;
        return;
    }
#endif
    (void)align;
    ::operator delete(p);
}

size_t cObjectPool::bytesReserved()
{
#ifndef CORVEX_SANITIZE
    return reserved;
#else
    return 0;
#endif
}

size_t cObjectPool::bytesMapped()
{
#ifndef CORVEX_SANITIZE
    return mapped;
#else
    return 0;
#endif
}

size_t cObjectPool::bytesInUse()
{
#ifndef CORVEX_SANITIZE
    return inuse;
#else
    return 0;
#endif
}
