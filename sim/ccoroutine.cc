#include "sim/ccoroutine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#ifdef CORVEX_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>

namespace ctx = boost::context;

// Bytes at the bottom of every stack that stay untouched unless the stack
// was (nearly) too small.
static const size_t REDZONE = 256;

// What AddressSanitizer must be told about a context when switching stacks.
struct SanitizerStack
{
    void *fakestack = nullptr;
    const void *bottom = nullptr;
    size_t size = 0;
};

struct cCoroutine::Impl
{
    ctx::fiber fib;  // the coroutine's suspended context, while it is not running
    SanitizerStack san;
    char *stackbottom = nullptr;
    size_t usablesize = 0;
    bool started = false;
    bool finished = false;
    CoroutineFnp fnp = nullptr;
    void *arg = nullptr;
};

/**
 * Stacks come from mmap: a guard page below turns a real overflow into a
 * fault instead of silent corruption, and fresh pages read as zero, so the
 * deepest use can be found later by looking for the lowest non-zero byte.
 */
struct GuardedStack
{
    size_t size;
    cCoroutine::Impl *impl;

    GuardedStack(size_t sz, cCoroutine::Impl *im) : size(sz), impl(im) {}

    ctx::stack_context allocate()
    {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t usable = (size + page - 1) / page * page;
        void *p = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        mprotect(p, page, PROT_NONE);
        char *bottom = (char *)p + page;
        impl->stackbottom = bottom;
        impl->usablesize = usable;
        ctx::stack_context sctx;
        sctx.size = usable;
        sctx.sp = bottom + usable;
        return sctx;
    }

    void deallocate(ctx::stack_context &sctx) noexcept
    {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        char *bottom = (char *)sctx.sp - sctx.size;
        munmap(bottom - page, sctx.size + page);
    }
};

cCoroutine *cCoroutine::exittarget = nullptr;

static cCoroutine *currentCoroutine = nullptr;  // null: the main flow
static ctx::fiber mainFiber;                    // the main flow, while a coroutine runs
static cCoroutine *switchingFrom = nullptr;     // who gave up control in the last switch (null: main)
static SanitizerStack mainSan;

static SanitizerStack &sanOf(cCoroutine::Impl *impl)
{
    return impl ? impl->san : mainSan;
}

// Tell the sanitizer (in the sanitizer build only) that we leave the current
// stack for dest; leaving a stack for good passes no fake-stack slot.
static inline void beginSwitch(SanitizerStack *from, const SanitizerStack &dest)
{
#ifdef CORVEX_SANITIZE
    __sanitizer_start_switch_fiber(from ? &from->fakestack : nullptr, dest.bottom, dest.size);
#endif
}

// ... and that we have arrived on our own stack again, coming from 'giver'.
static inline void endSwitch(SanitizerStack &self, SanitizerStack &giver)
{
#ifdef CORVEX_SANITIZE
    const void *bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self.fakestack, &bottom, &size);
    giver.bottom = bottom;
    giver.size = size;
#endif
}

// The slot that keeps a context while it is suspended.
cCoroutine::cCoroutine()
{
}

cCoroutine::~cCoroutine()
{
    // an unfinished fiber is unwound by Boost when it is destroyed; the kernel
    // unwinds its modules itself before it gets here
    delete impl;
}

void cCoroutine::init(unsigned, unsigned)
{
    currentCoroutine = nullptr;
}

cCoroutine *cCoroutine::current()
{
    return currentCoroutine;
}

bool cCoroutine::finished() const
{
    return impl && impl->finished;
}

// Everyone who receives control stores the suspended context of the giver.
static void storeCaller(ctx::fiber &&caller)
{
    cCoroutine *from = switchingFrom;
    if (!from)
        mainFiber = std::move(caller);
    else
        cCoroutine::storeSuspended(from, std::move(caller));
}

void cCoroutine::storeSuspended(cCoroutine *cor, boost::context::fiber &&f)
{
    cor->impl->fib = std::move(f);
}

bool cCoroutine::setup(CoroutineFnp fnp, void *arg, unsigned stack_size)
{
    delete impl;
    impl = new Impl();
    impl->fnp = fnp;
    impl->arg = arg;
    stacksize = stack_size;
    Impl *im = impl;
    cCoroutine *self = this;
    try {
        impl->fib = ctx::fiber(std::allocator_arg, GuardedStack(stack_size, im),
                               [im, self](ctx::fiber &&caller) -> ctx::fiber {
                                   endSwitch(im->san, sanOf(switchingFrom ? switchingFrom->implementation() : nullptr));
                                   storeCaller(std::move(caller));
                                   im->fnp(im->arg);
                                   // the function returned: hand control on and let Boost free the stack
                                   im->finished = true;
                                   cCoroutine *target = exittarget;
                                   exittarget = nullptr;
                                   switchingFrom = self;
                                   currentCoroutine = target;
                                   beginSwitch(nullptr, sanOf(target ? target->implementation() : nullptr));
                                   return std::move(target ? target->implementation()->fib : mainFiber);
                               });
        im->san.bottom = im->stackbottom;
        im->san.size = im->usablesize;
    }
    catch (std::bad_alloc &) {
        delete impl;
        impl = nullptr;
        return false;
    }
    return true;
}

static void switchContext(cCoroutine *target, ctx::fiber &dest)
{
    cCoroutine *self = currentCoroutine;
    SanitizerStack &mysan = sanOf(self ? self->implementation() : nullptr);
    beginSwitch(&mysan, sanOf(target ? target->implementation() : nullptr));
    switchingFrom = self;
    currentCoroutine = target;
    ctx::fiber caller = std::move(dest).resume();
    // control is back with us: keep whoever gave it for later
    endSwitch(mysan, sanOf(switchingFrom ? switchingFrom->implementation() : nullptr));
    storeCaller(std::move(caller));
}

void cCoroutine::switchTo(cCoroutine *cor)
{
    if (cor == currentCoroutine)
        return;
    switchContext(cor, cor->impl->fib);
}

void cCoroutine::switchToMain()
{
    if (!currentCoroutine)
        return;
    switchContext(nullptr, mainFiber);
}

__attribute__((no_sanitize("address"))) unsigned cCoroutine::stackUsage() const
{
    if (!impl || impl->finished || !impl->stackbottom)
        return 0;
    const char *p = impl->stackbottom;
    const char *end = p + impl->usablesize;
    while (p < end && *p == 0)
        p++;
    return (unsigned)(end - p);
}

__attribute__((no_sanitize("address"))) bool cCoroutine::stackOverflow() const
{
    if (!impl || impl->finished || !impl->stackbottom)
        return false;
    for (size_t i = 0; i < REDZONE && i < impl->usablesize; i++)
        if (impl->stackbottom[i] != 0)
            return true;
    return false;
}
