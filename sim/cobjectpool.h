// Memory for the kernel objects a large network holds by the million
// (modules, gates, parameters, channels and the slots of their arrays).
// Places are cut by exact size, in steps of the alignment asked for, from
// 64 KB blocks in the order they are asked for, so that the objects of one
// module lie together as malloc would lay them out, but without its header
// and rounding per object; a freed place is reused for the next object of the
// same size. Blocks stay with the process. The sanitizer build uses the
// ordinary heap, so that use after deletion is still caught.
#ifndef CORVEX_SIM_COBJECTPOOL_H
#define CORVEX_SIM_COBJECTPOOL_H

#include <cstddef>
#include <new>

namespace cObjectPool {

// Memory for n bytes aligned to align (8 or 16); never null.
void *allocate(size_t n, size_t align = 8);
// Gives back what allocate(n, align) returned, with the same n and align.
void release(void *p, size_t n, size_t align = 8);
// Bytes of the blocks taken from malloc, and of the places handed out of them
// and not given back: what a measurement of malloc's figures should count in
// place of the blocks, to see what objects took.
size_t bytesReserved();
// Of bytesReserved(), the blocks the pool mapped itself rather than took
// from malloc (malloc's figures do not include them).
size_t bytesMapped();
size_t bytesInUse();

}  // namespace cObjectPool

// Class-specific allocation through cObjectPool for a class and its
// subclasses (the sized delete receives the size of the dynamic type: the
// kernel's classes have virtual destructors). ALIGN is 16 for classes that
// models derive from with members of their own; types aligned beyond 16
// bytes take the ordinary heap. Placement new stays available (a class-level
// operator new would otherwise hide the global one).
#define CORVEX_POOLED_ALLOCATION(ALIGN)                                                              \
    static void *operator new(size_t n) { return cObjectPool::allocate(n, ALIGN); }                \
    static void operator delete(void *p, size_t n) { cObjectPool::release(p, n, ALIGN); }          \
    static void *operator new(size_t n, std::align_val_t al) { return ::operator new(n, al); }     \
    static void operator delete(void *p, size_t, std::align_val_t al) { ::operator delete(p, al); } \
    static void *operator new(size_t, void *where) noexcept { return where; }                      \
    static void operator delete(void *, void *) noexcept {}

#endif
