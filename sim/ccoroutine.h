// Coroutines for process-style simple modules: one stack each, switched
// cooperatively on the simulation's single thread. Control passes only
// through switchTo() and switchToMain().
//
// Built on Boost.Context fibers (fcontext: a few nanoseconds per switch, no
// system calls). The sanitizer build also tells AddressSanitizer about every
// stack switch, so it can follow exceptions and frames across stacks.
#ifndef CORVEX_SIM_CCOROUTINE_H
#define CORVEX_SIM_CCOROUTINE_H

#include <cstddef>

namespace boost { namespace context { class fiber; } }

typedef void (*CoroutineFnp)(void *);

class cCoroutine
{
  public:
    struct Impl;

  private:
    Impl *impl = nullptr;
    unsigned stacksize = 0;
    static cCoroutine *exittarget;

  public:
    // keeps the suspended context of a coroutine that just gave up control
    static void storeSuspended(cCoroutine *cor, boost::context::fiber &&f);

  private:

  public:
    cCoroutine();
    virtual ~cCoroutine();
    cCoroutine(const cCoroutine &) = delete;
    cCoroutine &operator=(const cCoroutine &) = delete;

    // Makes the calling thread the main coroutine; the sizes are accepted for compatibility.
    static void init(unsigned total_stack, unsigned main_stack);
    // Prepares the coroutine to run fnp(arg) on a stack of stack_size bytes; false if it cannot.
    bool setup(CoroutineFnp fnp, void *arg, unsigned stack_size);
    static void switchTo(cCoroutine *cor);
    static void switchToMain();
    // The coroutine being executed, or null in the main flow.
    static cCoroutine *current();
    // Where control goes when a coroutine's function returns (null: the main flow).
    static void setExitTarget(cCoroutine *target) { exittarget = target; }
    static cCoroutine *exitTarget() { return exittarget; }
    // Whether the coroutine's function has returned (its stack is gone).
    bool finished() const;
    Impl *implementation() const { return impl; }

    virtual unsigned stackSize() const { return stacksize; }
    // Deepest stack use seen so far, in bytes (read from the untouched part of the stack).
    virtual unsigned stackUsage() const;
    // True when the stack came within a few hundred bytes of its guard page.
    virtual bool stackOverflow() const;
};

#endif
