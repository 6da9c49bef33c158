// Coroutines for process-style simple modules: one stack each, switched
// cooperatively on the simulation's single thread. Control passes only
// through switchTo() and switchToMain().
//
// Built on Boost.Context's fcontext primitives (make_fcontext and
// jump_fcontext: a few nanoseconds per switch, no system calls). The
// sanitizer build also tells AddressSanitizer about every stack switch, so it
// can follow exceptions and frames across stacks.
#ifndef CORVEX_SIM_CCOROUTINE_H
#define CORVEX_SIM_CCOROUTINE_H

#include <cstddef>

#include <boost/context/detail/fcontext.hpp>

typedef void (*CoroutineFnp)(void *);

class cCoroutine
{
  public:
    struct Impl;

  private:
    typedef boost::context::detail::fcontext_t Context;

    Impl *impl = nullptr;
    Context suspended = nullptr;  // where the coroutine resumes, while it does not run
    bool done = false;
    unsigned stacksize = 0;
    // What stackOverflow() reads on every transfer, kept here beside the
    // context rather than with the stack's other details: the top of the red
    // zone (null without a stack), and its own count and verdict.
    const char *redzonetop = nullptr;
    mutable unsigned checks = 0;
    mutable bool overflowseen = false;

    static cCoroutine *exittarget;
    static cCoroutine *running;  // null: the main flow
    static cCoroutine *giver;    // who gave up control in the last switch (null: main)
    static Context mainflow;     // where the main flow resumes, while a coroutine runs

    static Context &slotOf(cCoroutine *cor) { return cor ? cor->suspended : mainflow; }
    static void entry(boost::context::detail::transfer_t t);
#ifdef CORVEX_SANITIZE
    static void beforeSwitch(cCoroutine *self, cCoroutine *target);
    static void afterSwitch(cCoroutine *self);
#endif

    // Inline on purpose: every extra call level around the stack switch
    // costs one more mispredicted return on the way back.
    static void switchContext(cCoroutine *target)
    {
        cCoroutine *self = running;
#ifdef CORVEX_SANITIZE
        beforeSwitch(self, target);
#endif
        giver = self;
        running = target;
        boost::context::detail::transfer_t t = boost::context::detail::jump_fcontext(slotOf(target), nullptr);
#ifdef CORVEX_SANITIZE
        afterSwitch(self);
#endif
        // control is back with us: keep whoever gave it, for later
        slotOf(giver) = t.fctx;
    }

  public:
    cCoroutine();
    virtual ~cCoroutine();
    cCoroutine(const cCoroutine &) = delete;
    cCoroutine &operator=(const cCoroutine &) = delete;

    // Makes the calling thread the main coroutine; the sizes are accepted for compatibility.
    static void init(unsigned total_stack, unsigned main_stack);
    // Prepares the coroutine to run fnp(arg) on a stack of stack_size bytes; false if it cannot.
    bool setup(CoroutineFnp fnp, void *arg, unsigned stack_size);
    // Does nothing for the running coroutine and for one that cannot be resumed.
    static void switchTo(cCoroutine *cor)
    {
        if (cor != running && cor->suspended && !cor->done)
            switchContext(cor);
    }
    static void switchToMain()
    {
        if (running)
            switchContext(nullptr);
    }
    // Starts fetching what resuming the coroutine touches first: the registers
    // saved on its stack at the last switch, the frames it returns into just
    // above, and the line below that its next calls write.
    void prefetchContext() const
    {
        const char *sp = static_cast<const char *>(suspended);
        __builtin_prefetch(sp - 64);
        __builtin_prefetch(sp);
        __builtin_prefetch(sp + 64);
    }
    // The coroutine being executed, or null in the main flow.
    static cCoroutine *current() { return running; }
    // Where control goes when a coroutine's function returns (null: the main flow).
    static void setExitTarget(cCoroutine *target) { exittarget = target; }
    static cCoroutine *exitTarget() { return exittarget; }
    // Whether the coroutine's function has returned; it cannot be resumed then.
    bool finished() const { return done; }

    // For a fatal-signal handler: whether a fault at faultaddr, with the
    // stack pointer at sp (null when unknown), ran off the bottom of the
    // running coroutine's stack into its guard page (or past it, with a large
    // frame); size receives that stack's size. Reads plain fields only.
    static bool overflowedAt(const void *faultaddr, const void *sp, unsigned &size);

    virtual unsigned stackSize() const { return stacksize; }
    // Deepest stack use seen so far, in bytes (read from the untouched part of the stack).
    virtual unsigned stackUsage() const;
    // True when the stack came within a few hundred bytes of its guard page:
    // seen at once when the coroutine was suspended there, and within a few
    // hundred transfers when a deeper call had returned before the switch.
    virtual bool stackOverflow() const;
};

#endif
