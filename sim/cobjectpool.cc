#include "sim/cobjectpool.h"

#include <cstdint>
#include <cstdlib>

namespace {

#ifndef CORVEX_SANITIZE
constexpr size_t LARGEST = 1024;  // larger objects go to the ordinary heap
constexpr size_t BLOCK = 64 * 1024;

struct FreePlace {
    FreePlace *next;
};

// Free places by size in steps of 8, and apart from them those of 16-byte
// alignment (a place of 96 bytes freed by an 8-aligned object may not be).
FreePlace *freelists[2][LARGEST / 8 + 1];
char *blockfree = nullptr;  // the unused rest of the current block
char *blockend = nullptr;

inline size_t roundUp(size_t n, size_t step) { return n == 0 ? step : (n + step - 1) / step * step; }
#endif

}  // namespace

void *cObjectPool::allocate(size_t n, size_t align)
{
#ifndef CORVEX_SANITIZE
    if (n <= LARGEST) {
        bool wide = align > 8;
        n = roundUp(n, wide ? 16 : 8);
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
            char *block = static_cast<char *>(std::malloc(BLOCK));  // 16-aligned
            if (!block)
                throw std::bad_alloc();
            blockfree = block;
            blockend = block + BLOCK;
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
        FreePlace *f = static_cast<FreePlace *>(p);
        FreePlace *&list = freelists[wide][roundUp(n, wide ? 16 : 8) / 8];
        f->next = list;
        list = f;
        return;
    }
#endif
    (void)align;
    ::operator delete(p);
}
