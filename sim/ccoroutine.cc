#include "sim/ccoroutine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef CORVEX_SANITIZE
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context::detail;

// Bytes at the bottom of every stack that stay untouched unless the stack
// was (nearly) too small.
static const size_t REDZONE = 256;
// How often stackOverflow() scans the red zone (see there).
static const unsigned SCANEVERY = 256;

// What AddressSanitizer must be told about a context when switching stacks.
struct SanitizerStack
{
    void *fakestack = nullptr;
    const void *bottom = nullptr;
    size_t size = 0;
};

struct cCoroutine::Impl
{
    SanitizerStack san;
    char *mapping = nullptr;  // guard page + stack
    size_t mapsize = 0;
    char *stackbottom = nullptr;
    size_t usablesize = 0;
    CoroutineFnp fnp = nullptr;
    void *arg = nullptr;
};

cCoroutine *cCoroutine::exittarget = nullptr;
cCoroutine *cCoroutine::running = nullptr;
cCoroutine *cCoroutine::giver = nullptr;
cCoroutine::Context cCoroutine::mainflow = nullptr;

#ifdef CORVEX_SANITIZE
static SanitizerStack mainSan;

static SanitizerStack &sanOf(cCoroutine::Impl *impl)
{
    return impl ? impl->san : mainSan;
}

// We leave the current stack for the target's; leaving it for good (self's
// slot null) passes no fake-stack slot.
static void beginSwitch(SanitizerStack *from, const SanitizerStack &dest)
{
    __sanitizer_start_switch_fiber(from ? &from->fakestack : nullptr, dest.bottom, dest.size);
}

// We are on our own stack again, coming from the giver's.
static void endSwitch(SanitizerStack &self, SanitizerStack &giver)
{
    const void *bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self.fakestack, &bottom, &size);
    giver.bottom = bottom;
    giver.size = size;
}

void cCoroutine::beforeSwitch(cCoroutine *self, cCoroutine *target)
{
    beginSwitch(&sanOf(self ? self->impl : nullptr), sanOf(target ? target->impl : nullptr));
}

void cCoroutine::afterSwitch(cCoroutine *self)
{
    endSwitch(sanOf(self ? self->impl : nullptr), sanOf(giver ? giver->impl : nullptr));
}
#endif

cCoroutine::cCoroutine()
{
}

static void releaseStack(cCoroutine::Impl *impl)
{
    if (!impl->mapping)
        return;
#ifdef CORVEX_SANITIZE
    // frames that never returned (a finished coroutine's last ones) leave
    // poisoned shadow behind; the addresses may be mapped again later
    __asan_unpoison_memory_region(impl->stackbottom, impl->usablesize);
#endif
    munmap(impl->mapping, impl->mapsize);
    impl->mapping = nullptr;
}

cCoroutine::~cCoroutine()
{
    // An unfinished coroutine is simply dropped: the kernel unwinds the
    // stacks of its modules itself before it deletes their coroutines.
    if (impl)
        releaseStack(impl);
    delete impl;
}

void cCoroutine::init(unsigned, unsigned)
{
    running = nullptr;
}

// First code on a coroutine's own stack; never returns.
void cCoroutine::entry(ctx::transfer_t t)
{
    cCoroutine *self = running;
#ifdef CORVEX_SANITIZE
    afterSwitch(self);
#endif
    slotOf(giver) = t.fctx;

    self->impl->fnp(self->impl->arg);

    // The function returned: hand control on for good. The stack stays
    // mapped (we are still on it) until the coroutine object is deleted.
    self->done = true;
    cCoroutine *target = exittarget;
    exittarget = nullptr;
    giver = self;
    running = target;
#ifdef CORVEX_SANITIZE
    beginSwitch(nullptr, sanOf(target ? target->impl : nullptr));
#endif
    ctx::jump_fcontext(slotOf(target), nullptr);
    std::abort();  // a finished coroutine is never resumed
}

/**
 * Stacks come from mmap: a guard page below turns a real overflow into a
 * fault instead of silent corruption, and fresh pages read as zero, so the
 * deepest use can be found later by looking for the lowest non-zero byte.
 */
bool cCoroutine::setup(CoroutineFnp fnp, void *arg, unsigned stack_size)
{
    if (impl)
        releaseStack(impl);
    delete impl;
    impl = new Impl();
    impl->fnp = fnp;
    impl->arg = arg;
    stacksize = stack_size;
    suspended = nullptr;
    done = false;
    redzonetop = nullptr;

    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t usable = ((size_t)stack_size + page - 1) / page * page;
    if (usable == 0)
        usable = page;
    size_t mapsize = page + usable;
    void *p = mmap(nullptr, mapsize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        delete impl;
        impl = nullptr;
        return false;
    }
    mprotect(p, page, PROT_NONE);
    impl->mapping = (char *)p;
    impl->mapsize = mapsize;
    impl->stackbottom = (char *)p + page;
    impl->usablesize = usable;
    redzonetop = impl->stackbottom + (REDZONE < usable ? REDZONE : usable);
    checks = 0;
    overflowseen = false;
    impl->san.bottom = impl->stackbottom;
    impl->san.size = usable;
    suspended = ctx::make_fcontext(impl->stackbottom + usable, usable, entry);
    return true;
}

__attribute__((no_sanitize("address"))) unsigned cCoroutine::stackUsage() const
{
    if (!impl || done || !impl->stackbottom)
        return 0;
    const char *p = impl->stackbottom;
    const char *end = p + impl->usablesize;
    while (p < end && *p == 0)
        p++;
    return (unsigned)(end - p);
}

// Runs after every transfer into the coroutine, so it must not cost what
// the event costs. Reading the red zone means touching a page that nothing
// else uses: with many coroutines taking turns, that is a TLB and cache miss
// every time. So every call compares the stack pointer saved at the last
// switch (free: the context is at hand), and every SCANEVERY-th call scans
// the red zone for deeper excursions that have returned since. Once seen,
// an overflow stays reported.
__attribute__((no_sanitize("address"))) bool cCoroutine::stackOverflow() const
{
    if (done || !redzonetop)
        return false;
    if (overflowseen)
        return true;
    if (suspended && static_cast<const char *>(suspended) < redzonetop)
        return overflowseen = true;
    if (++checks % SCANEVERY != 0)
        return false;
    const uint64_t *w = reinterpret_cast<const uint64_t *>(impl->stackbottom);
    const uint64_t *end = reinterpret_cast<const uint64_t *>(redzonetop);
    uint64_t touched = 0;
    for (; w < end; w++)
        touched |= *w;
    return overflowseen = touched != 0;
}

__attribute__((no_sanitize("address"))) bool cCoroutine::overflowedAt(const void *faultaddr, const void *sp, unsigned &size)
{
    const cCoroutine *cor = running;
    const Impl *impl = cor ? cor->impl : nullptr;
    if (!impl || !impl->mapping)
        return false;
    uintptr_t guard = (uintptr_t)impl->mapping;
    uintptr_t bottom = (uintptr_t)impl->stackbottom;
    uintptr_t addr = (uintptr_t)faultaddr;
    // a frame larger than the guard page may skip it; the stack pointer then is below the stack
    const uintptr_t SKIPPABLE = 1 << 20;
    uintptr_t s = (uintptr_t)sp;
    bool hit = (addr >= guard && addr < bottom) || (s && s < bottom && s + SKIPPABLE > guard);
    if (hit)
        size = cor->stacksize;
    return hit;
}
