#include "envir/signalhandlers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sim/ccoroutine.h"
#include "sim/cmodule.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace {

const int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

}  // namespace

const char *signalName(int signo)
{
    switch (signo) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGKILL: return "SIGKILL";
        case SIGQUIT: return "SIGQUIT";
    }
    static char buf[24];
    char digits[12];
    int n = 0;
    for (unsigned v = signo < 0 ? 0 : signo; n == 0 || v; v /= 10)
        digits[n++] = (char)('0' + v % 10);
    strcpy(buf, "signal ");
    char *p = buf + 7;
    while (n)
        *p++ = digits[--n];
    *p = '\0';
    return buf;
}

//---- interrupts

static bool interruptsInstalled = false;
static struct sigaction previousInterruptActions[3];
static int wakeupPipe[2] = {-1, -1};

void InterruptSignals::handler(int sig)
{
    if (signo != 0) {
        // the second one: the user means it, end without cleaning up
        signal(sig, SIG_DFL);
        raise(sig);  // blocked while we are here: taken as soon as we return
        return;
    }
    signo = sig;
    int savederrno = errno;
    if (wakeupPipe[1] >= 0) {
        ssize_t rc = write(wakeupPipe[1], "!", 1);
        (void)rc;  // a full pipe is already readable
    }
    errno = savederrno;
}

void InterruptSignals::install()
{
    if (interruptsInstalled)
        return;
    if (wakeupPipe[0] < 0 && pipe2(wakeupPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeupPipe[0] = wakeupPipe[1] = -1;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : interruptSignals)
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; i++)
        sigaction(interruptSignals[i], &sa, &previousInterruptActions[i]);
    interruptsInstalled = true;
}

void InterruptSignals::uninstall()
{
    if (!interruptsInstalled)
        return;
    for (int i = 0; i < 3; i++)
        sigaction(interruptSignals[i], &previousInterruptActions[i], nullptr);
    interruptsInstalled = false;
    clear();
}

void InterruptSignals::clear()
{
    signo = 0;
    if (wakeupPipe[0] >= 0) {
        char buf[16];
        while (read(wakeupPipe[0], buf, sizeof(buf)) > 0)
            ;
    }
}

void InterruptSignals::afterFork()
{
    // the handler must not write to a descriptor while it changes
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : interruptSignals)
        sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    signo = 0;
    if (wakeupPipe[0] >= 0) {
        close(wakeupPipe[0]);
        close(wakeupPipe[1]);
        if (pipe2(wakeupPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            wakeupPipe[0] = wakeupPipe[1] = -1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

int InterruptSignals::wakeupFd()
{
    return wakeupPipe[0];
}

//---- fatal signals

namespace {

// One line of text put together without allocating and without stdio.
class LineWriter
{
    char buf[1024];
    size_t len = 0;

  public:
    LineWriter &add(const char *s)
    {
        while (s && *s && len < sizeof(buf) - 1)
            buf[len++] = *s++;
        return *this;
    }
    LineWriter &add(char c)
    {
        if (len < sizeof(buf) - 1)
            buf[len++] = c;
        return *this;
    }
    LineWriter &addDecimal(unsigned long long v)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            add(digits[--n]);
        return *this;
    }
    LineWriter &addSigned(long long v)
    {
        if (v < 0) {
            add('-');
            return addDecimal(0ULL - (unsigned long long)v);
        }
        return addDecimal((unsigned long long)v);
    }
    LineWriter &addHex(uintptr_t v)
    {
        add("0x");
        char digits[2 * sizeof(v)];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        while (n)
            add(digits[--n]);
        return *this;
    }
    // Seconds with up to nine decimals, trailing zeros dropped.
    LineWriter &addTime(double t)
    {
        if (t != t)
            return add("nan");
        if (t < 0) {
            add('-');
            t = -t;
        }
        if (t >= 1e18)
            return add("(beyond 1e18)");
        unsigned long long whole = (unsigned long long)t;
        unsigned long long frac = (unsigned long long)((t - (double)whole) * 1e9 + 0.5);
        if (frac >= 1000000000ULL) {
            whole++;
            frac -= 1000000000ULL;
        }
        addDecimal(whole);
        if (frac) {
            char digits[9];
            for (int i = 8; i >= 0; i--, frac /= 10)
                digits[i] = (char)('0' + frac % 10);
            int last = 8;
            while (digits[last] == '0')
                last--;
            add('.');
            for (int i = 0; i <= last; i++)
                add(digits[i]);
        }
        return *this;
    }
    void writeTo(int fd)
    {
        buf[len++] = '\n';
        const char *p = buf;
        size_t left = len;
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            p += n;
            left -= (size_t)n;
        }
        len = 0;
    }
};

// Copies memory that may not be readable: a fault report must not fault
// itself. The kernel checks the addresses for us.
bool safeRead(void *dest, const void *src, size_t n)
{
    if (!src)
        return false;
    struct iovec local = {dest, n};
    struct iovec remote = {const_cast<void *>(src), n};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == (ssize_t)n)
        return true;
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
        // not available here: read directly (a bad pointer then ends the
        // process with the fault's default action, the line unfinished)
        memcpy(dest, src, n);
        return true;
    }
    return false;
}

template <class T>
bool safeReadValue(T &dest, const T *src)
{
    return safeRead(&dest, src, sizeof(T));
}

// A NUL-terminated string of at most n-1 characters from unsafe memory.
bool safeReadString(char *dest, size_t n, const char *src)
{
    size_t i = 0;
    for (; i + 1 < n; i++) {
        if (!safeRead(dest + i, src + i, 1))
            return false;
        if (!dest[i])
            return true;
    }
    dest[i] = '\0';
    return true;
}

// The class name from the object's type information, without the
// allocating demangler: plain and nested names (the last part, as
// className() gives it); anything else stays mangled.
void addClassName(LineWriter &out, const void *obj)
{
#if defined(__GXX_ABI_VERSION)
    const void *const *vptr;
    const void *typeinfo;
    const char *mangledp;
    char mangled[256];
    if (!safeReadValue(vptr, reinterpret_cast<const void *const *const *>(obj)) ||
        !safeReadValue(typeinfo, vptr - 1) ||
        !safeReadValue(mangledp, reinterpret_cast<const char *const *>(typeinfo) + 1) ||
        !safeReadString(mangled, sizeof(mangled), mangledp)) {
        out.add("?");
        return;
    }
    const char *s = mangled[0] == '*' ? mangled + 1 : mangled;
    const char *p = s;
    bool nested = *p == 'N';
    if (nested)
        p++;
    const char *last = nullptr;
    size_t lastlen = 0;
    while (*p >= '0' && *p <= '9') {
        size_t n = 0;
        while (*p >= '0' && *p <= '9')
            n = n * 10 + (size_t)(*p++ - '0');
        if (n > strlen(p))
            break;
        last = p;
        lastlen = n;
        p += n;
    }
    if (last && ((!nested && *p == '\0') || (nested && p[0] == 'E' && p[1] == '\0'))) {
        for (size_t i = 0; i < lastlen; i++)
            out.add(last[i]);
        return;
    }
    out.add(s);
#else
    out.add("?");
#endif
}

// A byte copy of a module, so that its inline accessors can be used on
// memory that was read safely.
struct ModuleCopy {
    alignas(cModule) unsigned char bytes[sizeof(cModule)];
    bool readFrom(const cModule *mod) { return safeRead(bytes, mod, sizeof(bytes)); }
    const cModule *get() const { return reinterpret_cast<const cModule *>(bytes); }
};

// "name" or "name[index]".
void addModuleName(LineWriter &out, const cModule *mod)
{
    ModuleCopy copy;
    char name[128];
    if (!copy.readFrom(mod) || !safeReadString(name, sizeof(name), copy.get()->name())) {
        out.add("?");
        return;
    }
    out.add(name);
    if (copy.get()->isVector())
        out.add('[').addSigned(copy.get()->index()).add(']');
}

// A module's full path, walked up through its owners to the network's top
// module; a module outside that tree (one being deleted, say) by its own name.
void addModulePath(LineWriter &out, const cModule *mod)
{
    const int MAXDEPTH = 64;
    const cModule *chain[MAXDEPTH];
    int n = 0;
    bool complete = false;
    const cModule *top = simulation.systemModule();
    for (const cModule *m = mod; m && n < MAXDEPTH;) {
        chain[n++] = m;
        if (m == top) {
            complete = true;
            break;
        }
        ModuleCopy copy;
        if (!copy.readFrom(m))
            break;
        m = static_cast<const cModule *>(copy.get()->owner());
    }
    if (!complete)
        n = 1;
    for (int i = n - 1; i >= 0; i--) {
        addModuleName(out, chain[i]);
        if (i)
            out.add('.');
    }
}

// What the signal says about the fault, in words.
void addFaultKind(LineWriter &out, int sig, const siginfo_t *si)
{
    out.add(signalName(sig));
    if (si->si_code <= 0) {
        // kill(), raise() and the like, not the processor
        out.add(" sent by process ").addSigned(si->si_pid);
        return;
    }
    const char *kind = "fault", *note = nullptr;
    switch (sig) {
        case SIGSEGV: kind = "invalid memory access"; break;
        case SIGBUS: kind = "bus error"; note = "misaligned access or memory without backing"; break;
        case SIGFPE:
            kind = si->si_code == FPE_INTDIV   ? "integer division by zero"
                   : si->si_code == FPE_INTOVF ? "integer overflow"
                                               : "arithmetic exception";
            break;
        case SIGILL: kind = "illegal instruction"; note = "a trap in the code, or code overwritten"; break;
    }
    out.add(" (").add(kind).add(" at ").addHex((uintptr_t)si->si_addr);
    if (note)
        out.add(": ").add(note);
    out.add(")");
}

// The interrupted stack pointer, where the platform lets us see it.
const void *stackPointerOf(void *uc)
{
    const ucontext_t *ctx = static_cast<const ucontext_t *>(uc);
#if defined(__x86_64__)
    return reinterpret_cast<const void *>(ctx->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void *>(ctx->uc_mcontext.sp);
#else
    (void)ctx;
    return nullptr;
#endif
}

// The process stack's limit (ulimit -s), 0 when unlimited or unknown.
unsigned long processStackLimit()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return 0;
    return (unsigned long)rl.rlim_cur;
}

bool fatalInstalled = false;
struct sigaction previousFatalActions[4];
bool fatalHandled[4];
void (*flushResults)() = nullptr;
const char *extraStackKey = nullptr;
void *altStack = nullptr;
const size_t ALTSTACKSIZE = 64 * 1024;
volatile std::sig_atomic_t fatalSignal = 0;

// The flush took too long (a lock held by the faulting code, say): die of
// the original signal now.
void onWatchdog(int)
{
    int sig = fatalSignal;
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void onFatalSignal(int sig, siginfo_t *si, void *uc)
{
    int savederrno = errno;
    fatalSignal = sig;
    LineWriter line;
    line.add("<!> Fatal error: ");

    const void *sp = stackPointerOf(uc);
    unsigned stacksize = 0;
    const cModule *ctx = simulation.contextModule();
    const cSimpleModule *running = simulation.runningModule();
    bool faulted = si->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS);
    uintptr_t addr = (uintptr_t)si->si_addr, s = (uintptr_t)sp;
    if (faulted && running && cCoroutine::overflowedAt(si->si_addr, sp, stacksize)) {
        line.add("stack overflow in activity() of module (");
        addClassName(line, running);
        line.add(") ");
        addModulePath(line, running);
    }
    else if (faulted && sp && (addr > s ? addr - s : s - addr) < 65536 && !cCoroutine::current()) {
        // a fault next to the stack pointer on the process stack: recursion too deep
        line.add("stack overflow");
        if (ctx) {
            line.add(" in module (");
            addClassName(line, ctx);
            line.add(") ");
            addModulePath(line, ctx);
        }
    }
    else {
        addFaultKind(line, sig, si);
        if (ctx) {
            line.add(" in module (");
            addClassName(line, ctx);
            line.add(") ");
            addModulePath(line, ctx);
        }
        else {
            line.add(" outside module code");
        }
        stacksize = 0;
        s = 0;
    }

    switch (simulation.contextType()) {
        case CTX_BUILD: line.add(" while setting up the network"); break;
        case CTX_INITIALIZE: line.add(" during initialize(), t=").addTime(simulation.simTime()); break;
        case CTX_FINISH: line.add(" during finish(), t=").addTime(simulation.simTime()); break;
        default: line.add(" at event #").addSigned(simulation.eventNumber()).add(", t=").addTime(simulation.simTime());
    }

    if (stacksize) {
        line.add(": ").add(signalName(sig)).add(" in the guard page of its coroutine stack of ").addDecimal(stacksize);
        line.add(" bytes; raise the stack size that the module class passes to the cSimpleModule constructor");
        if (extraStackKey)
            line.add(" (the stack also holds what the user interface's ").add(extraStackKey).add(" adds)");
    }
    else if (s) {
        line.add(": ").add(signalName(sig)).add(" at the end of the process stack");
        if (unsigned long limit = processStackLimit())
            line.add(" of ").addDecimal(limit).add(" bytes");
        line.add(", which ulimit -s sets");
    }
    line.writeTo(2);

    // Flushing means stdio and whatever the result managers do, none of it
    // meant for a signal handler: worth trying, since it saves the results,
    // but bounded, so that a lock the faulting code held cannot hang us.
    if (flushResults) {
        struct sigaction wd;
        memset(&wd, 0, sizeof(wd));
        wd.sa_handler = onWatchdog;
        sigemptyset(&wd.sa_mask);
        sigaction(SIGALRM, &wd, nullptr);
        alarm(3);
        flushResults();
        alarm(0);
    }

    // Die of the signal itself: the default action, with a core dump where
    // enabled. A fault happens again when we return; a sent signal is raised.
    signal(sig, SIG_DFL);
    if (si->si_code <= 0)
        raise(sig);
    errno = savederrno;
}

}  // namespace

void FatalSignals::install(void (*flushfn)())
{
    if (fatalInstalled)
        return;
    flushResults = flushfn;

    // our own alternate stack, unless someone (a sanitizer) has set one up
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        void *p = mmap(nullptr, ALTSTACKSIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            stack_t ss;
            ss.ss_sp = p;
            ss.ss_size = ALTSTACKSIZE;
            ss.ss_flags = 0;
            if (sigaltstack(&ss, nullptr) == 0)
                altStack = p;
            else
                munmap(p, ALTSTACKSIZE);
        }
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    // a second fault while we report the first ends the process by its default action
    for (int sig : fatalSignals)
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < 4; i++) {
        fatalHandled[i] = false;
        struct sigaction old;
        if (sigaction(fatalSignals[i], nullptr, &old) != 0)
            continue;
        bool taken = (old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr
                                                 : (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
        if (taken)
            continue;
        if (sigaction(fatalSignals[i], &sa, &previousFatalActions[i]) == 0)
            fatalHandled[i] = true;
    }
    fatalInstalled = true;
}

void FatalSignals::uninstall()
{
    if (!fatalInstalled)
        return;
    for (int i = 0; i < 4; i++)
        if (fatalHandled[i])
            sigaction(fatalSignals[i], &previousFatalActions[i], nullptr);
    if (altStack) {
        stack_t ss;
        memset(&ss, 0, sizeof(ss));
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        munmap(altStack, ALTSTACKSIZE);
        altStack = nullptr;
    }
    flushResults = nullptr;
    fatalInstalled = false;
}

void FatalSignals::setExtraStackKey(const char *key)
{
    extraStackKey = key;
}
