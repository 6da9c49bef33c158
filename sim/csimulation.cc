/*
 * Keeps the module table, the event queue and the current context, and drives the event loop over
 * them. A run needs setupNetwork(), startRun(), then selectNextModule() and doOneEvent() in turn,
 * and at the end callFinish() and deleteNetwork(). Selecting only looks at the next message and
 * sets the time; the message is taken out later, by doOneEvent() for a handler or by the coroutine
 * itself. The context also determines the default owner of objects, so the two change together.
 * The tables vect, receiving and coroutines run in parallel, indexed by module id.
 */
#include "sim/csimulation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <ostream>
#include <string>
#include <typeinfo>

#include "sim/cclassregister.h"
#include "sim/ccomponenttype.h"
#include "sim/cdefaultlist.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/cscheduler.h"
#include "sim/csimplemodule.h"
#include "sim/ccoroutine.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

// After the global default list (constructed first) and ev.
cSimulation simulation __attribute__((init_priority(103))) ("simulation");

// Hook of the NED loader; set when the loader is linked in.
void (*cvxNedFileLoader)(const char *fname) = nullptr;

cSimulation::cSimulation(const char *name) : cObject(name), msgQueue("scheduled-events", 128)
{
    take(&msgQueue);
}

cSimulation::cSimulation(const cSimulation &r) : cObject(r), msgQueue("scheduled-events", 128)
{
    take(&msgQueue);
    copyNotSupported();
}

// Frees only the tables; the network itself is deleted by shutdown() or deleteNetwork().
cSimulation::~cSimulation() noexcept(false)
{
    delete[] vect;
    delete[] receiving;
    delete[] coroutines;
}

// The queue is a member and goes with the simulation, and the system module may go once the
// pointer to it is cleared; deleting any other owned object is refused.
void cSimulation::ownedObjectDeleted(cObject *obj)
{
    if (obj == &msgQueue)
        return;
    if (obj == systemmodp) {
        systemmodp = nullptr;
        return;
    }
    refuseDeletionOf(obj);
}

cSimulation &cSimulation::operator=(const cSimulation &)
{
    copyNotSupported();
    return *this;
}

cSimulation *cSimulation::dup() const
{
    copyNotSupported();
    return nullptr;
}

const char *cSimulation::fullPath(char *buffer, int bufsize) const
{
    if (!buffer || bufsize < 4) {
        if (buffer)
            *buffer = '\0';
        return "(fullPath(): no buffer or buffer too small)";
    }
    cvx_strprettytrunc(buffer, name(), bufsize - 1);
    return buffer;
}

std::string cSimulation::fullPath() const
{
    return name();
}

static void writeModuleTree(std::ostream &os, cModule *mod, int indent)
{
    os << std::string(indent, ' ') << "`" << mod->fullName() << "'" << " id=" << mod->id() << " "
       << "(" << (mod->moduleType() ? mod->moduleType()->name() : "") << ")\n";
    // children in id order
    for (int id = 0; id <= simulation.lastModuleId(); id++) {
        // The whole table is scanned for each module, so writing n modules takes on the order of
        // n^2 steps. Deleted modules leave empty slots.
        cModule *sub = simulation.module(id);
        if (sub && sub->owner() == mod)
            writeModuleTree(os, sub, indent + 4);
    }
}

void cSimulation::writeContents(std::ostream &os)
{
    os << "  Modules in the network:\n";
    if (systemmodp)
        writeModuleTree(os, systemmodp, 5);
}

void cSimulation::forEachChild(cVisitor *v)
{
    if (systemmodp)
        v->visit(systemmodp);
    v->visit(&msgQueue);
}

void cSimulation::init()
{
    removeFromOwnershipTree();
}

void cSimulation::shutdown()
{
    deleteNetwork();
}

void cSimulation::setScheduler(cScheduler *sch)
{
    // clearing is allowed: the application that owns the scheduler unhooks it before deleting it
    if (schedulerp && sch)
        throw cRuntimeError(this, "setScheduler() can only be called once");
    schedulerp = sch;
}

void cSimulation::loadNedFile(const char *nedfile)
{
    if (!cvxNedFileLoader)
        throw cRuntimeError("Cannot load NED file `%s': the NED loader is not linked into this program",
                            nedfile ? nedfile : "");
    cvxNedFileLoader(nedfile);
}

// Ids rise and are not reused while the network lives, so an event for a deleted module cannot
// reach a newer one.
int cSimulation::registerModule(cModule *mod)
{
    last_id++;
    if (last_id >= size) {
        // Grows by the step at first (32, then 64 slots), then doubles: a
        // constant step would copy the table once per 32 modules, and
        // building n modules would cost O(n^2).
        int newsize = size + delta > 2 * size ? size + delta : 2 * size;
        cModule **v = new cModule *[newsize];
        unsigned char *r = new unsigned char[newsize];
        cCoroutine **c = new cCoroutine *[newsize];
        // The old tables are null at first, and memcpy() must not get a null pointer even for zero
        // bytes.
        if (size) {
            memcpy(v, vect, sizeof(cModule *) * size);
            memcpy(r, receiving, size);
            memcpy(c, coroutines, sizeof(cCoroutine *) * size);
        }
        for (int i = size; i < newsize; i++) {
            v[i] = nullptr;
            r[i] = 0;
            c[i] = nullptr;
        }
        delete[] vect;
        delete[] receiving;
        delete[] coroutines;
        vect = v;
        receiving = r;
        coroutines = c;
        size = newsize;
    }
    vect[last_id] = mod;
    cSimpleModule *simple = mod->isSimple() ? static_cast<cSimpleModule *>(mod) : nullptr;
    // Sums up style and state in one byte, 0 for compound or ended modules, so that the event loop
    // can judge a destination without reading the module. moduleEnded() and deregisterModule()
    // have to keep it current.
    receiving[last_id] = !simple || simple->moduleState() == 0 ? 0
                         : simple->usesActivity()           ? RECEIVES_IN_ACTIVITY
                                                            : RECEIVES_MESSAGES;
    coroutines[last_id] = simple && simple->usesActivity() ? simple->coroutineOf() : nullptr;
    return last_id;
}

void cSimulation::moduleEnded(cModule *mod)
{
    int id = mod->id();
    // Only an entry that really holds this module is changed; the id may be out of range once
    // deleteNetwork() has dropped the tables.
    if (id >= 0 && id < size && vect[id] == mod)
        receiving[id] = 0;
}

void cSimulation::deregisterModule(cModule *mod)
{
    int id = mod->id();
    if (id >= 0 && id < size && vect[id] == mod) {
        // Events still queued for this id now find nothing and are discarded by
        // selectNextModule().
        vect[id] = nullptr;
        receiving[id] = 0;
        coroutines[id] = nullptr;
    }
    if (mod == systemmodp) {
        drop(mod);
        systemmodp = nullptr;
    }
}

void cSimulation::setSystemModule(cModule *p)
{
    systemmodp = p;
    take(p);
}

// Follows the dotted path down from the system module, whose own name may be left out. With a
// system module net, net.host[3].mac looks up host with index 3, then mac with -1 for no index.
// For host[3] the bracket is at 4 and the size is 7, so one character is taken from position 5. A
// bad index such as host[x] gives null, but an unclosed bracket is an error.
cModule *cSimulation::moduleByPath(const char *path) const
{
    if (!systemmodp || !path)
        return nullptr;
    std::string p = path;
    std::vector<std::string> comps;
    size_t start = 0;
    while (true) {
        size_t dot = p.find('.', start);
        comps.push_back(p.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    cModule *mod = systemmodp;
    size_t i = 0;
    if (!comps.empty() && comps[0] == systemmodp->name())
        i = 1;
    for (; i < comps.size() && mod; i++) {
        const std::string &comp = comps[i];
        size_t b = comp.find('[');
        if (b == std::string::npos) {
            mod = mod->submodule(comp.c_str(), -1);
            continue;
        }
        if (comp.back() != ']')
            throw cRuntimeError("moduleByPath(): syntax error in path `%s'", path);
        std::string name = comp.substr(0, b);
        std::string num = comp.substr(b + 1, comp.size() - b - 2);
        if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        mod = mod->submodule(name.c_str(), atoi(num.c_str()));
    }
    return mod;
}

void cSimulation::setupNetwork(cNetworkType *network, int run_num)
{
    if (!network)
        throw cRuntimeError(eNONET);
    run_number = run_num;
    networktype = network;
    msgQueue.clear();
    // The destructor restores the context type on every way out, exceptions included.
    cContextTypeSwitcher tmp(CTX_BUILD);
    try {
        network->setupNetwork();
    }
    catch (cException &) {
        throw;
    }
    catch (std::exception &e) {
        throw cRuntimeError("standard C++ exception %s: %s", cvxTypeName(typeid(e)), e.what());
    }
}

void cSimulation::startRun()
{
    sim_time = 0;
    event_num = 0;
    backtomod = nullptr;
    cMessage::resetMessageCounters();
    if (systemmodp) {
        // The starters are queued before any initialize() code can schedule events; activate()
        // fails if a coroutine is first woken by another message.
        systemmodp->scheduleStart(0.0);
        systemmodp->callInitialize();
    }
}

void cSimulation::callFinish()
{
    if (systemmodp)
        systemmodp->callFinish();
}

void cSimulation::deleteNetwork()
{
    if (!systemmodp)
        return;
    // A running module means that a coroutine is executing, and its stack would be freed under it.
    if (runningmodp)
        throw cRuntimeError("Attempt to delete network during simulation");
    // A simple module's destructor throws while that module is the context.
    setGlobalContext();
    delete systemmodp;
    systemmodp = nullptr;
    // modules removed from the tree but not deleted must not be reached through stale ids
    delete[] vect;
    vect = nullptr;
    delete[] receiving;
    receiving = nullptr;
    delete[] coroutines;
    coroutines = nullptr;
    size = 0;
    last_id = 0;
    networktype = nullptr;
    // Comes after the modules, as their destructors leave scheduled starters and timeouts in the
    // queue.
    msgQueue.clear();
}

//---- the event loop

cSimpleModule *cSimulation::selectNextModule()
{
    while (true) {
        // A module stopped in pause() or at a pause point continues before any event is looked at;
        // time and queue stay as they are.
        if (backtomod)
            return backtomod;
        cMessage *msg = schedulerp ? schedulerp->getNextEvent() : nullptr;
        if (!schedulerp && !msgQueue.empty())
            msg = msgQueue.peekFirst();
        if (!msg) {
            if (!schedulerp)
                throw cTerminationException(eNOMOREEVENTS);
            // A scheduler returns null to give control back, for instance when the user interface
            // breaks off a real-time wait; the event stays queued.
            return nullptr;
        }
        // the first message's module id and time are in the event set's own
        // array: the message is not needed yet (it is being fetched)
        bool first = msg == msgQueue.peekFirst();
        int id = first ? msgQueue.firstArrivalModuleId() : msg->arrivalModuleId();
        unsigned char r = id >= 0 && id < size ? receiving[id] : 0;
        if (r) {
            cSimpleModule *mod = static_cast<cSimpleModule *>(vect[id]);
            // the event needs the module soon (its list, its handler or its
            // coroutine), after the event set has taken the message out
            __builtin_prefetch(mod);
            __builtin_prefetch((char *)mod + 64);
            __builtin_prefetch(&mod->usesactivity);
            if (r == RECEIVES_IN_ACTIVITY)
                coroutines[id]->prefetchContext();
            // Time moves only for an event that will be processed; discarded messages do not
            // advance it.
            sim_time = first ? msgQueue.firstArrivalTime() : msg->arrivalTime();
            return mod;
        }
        // addressed to a module that is gone or has ended: discard
        delete msgQueue.get(msg);
    }
}

void cSimulation::doOneEvent(cSimpleModule *mod)
{
    // Must come before the message is taken: it makes mod the default owner and thereby the owner
    // of the message, which send() and scheduleAt() insist on.
    setContextModule(mod);
    setContextType(CTX_EVENT);
    try {
        if (mod->usesActivity()) {
            transferTo(mod);
        }
        else {
            // getFirst() hands the message to the default owner, which is now the module
            cMessage *msg = msgQueue.getFirst();
            // the next event's module is needed after this event, and its
            // fetch overlaps with this event's work
            // (every line the next event reads first: the list header, the
            // id, and the activity flag further in)
            int next = msgQueue.firstArrivalModuleId();
            if (next >= 0 && next < size && receiving[next]) {
                cSimpleModule *nextmod = static_cast<cSimpleModule *>(vect[next]);
                __builtin_prefetch(nextmod);
                __builtin_prefetch((char *)nextmod + 64);
                __builtin_prefetch(&nextmod->usesactivity);
            }
            ev.messageDelivered(msg);
            mod->handleMessage(msg);
        }
    }
    catch (cEndModuleException &e) {
        // The context has to be left first, since the destructor throws for the context module.
        setGlobalContext();
        if (e.moduleToBeDeleted())
            delete mod;
    }
    catch (cException &) {
        setGlobalContext();
        throw;
    }
    catch (std::exception &e) {
        // model code may throw standard exceptions; report them like kernel
        // errors, built while the module is still the context so they name it
        cRuntimeError err("standard C++ exception %s: %s", cvxTypeName(typeid(e)), e.what());
        setGlobalContext();
        throw err;
    }
    catch (...) {
        cRuntimeError err("some exception occurred");
        setGlobalContext();
        throw err;
    }
    setGlobalContext();
    // Failed events are not counted, whereas one that ended its module is.
    event_num++;
}

cMessage *cSimulation::guessNextEvent()
{
    return msgQueue.peekFirst();
}

simtime_t cSimulation::guessNextSimtime()
{
    cMessage *msg = guessNextEvent();
    return msg ? msg->arrivalTime() : -1;
}

// Looks at the first message alone and changes nothing. If its module is gone or has ended, the
// answer is null, although selectNextModule() would discard the message and go on to the next.
cSimpleModule *cSimulation::guessNextModule()
{
    cMessage *msg = guessNextEvent();
    if (!msg)
        return nullptr;
    int id = msg->arrivalModuleId();
    cSimpleModule *mod = dynamic_cast<cSimpleModule *>(module(id));
    if (!mod || mod->moduleState() == 0)
        return nullptr;
    return mod;
}

void cSimulation::transferTo(cSimpleModule *modp)
{
    if (!modp)
        throw cRuntimeError("transferTo(): attempt to transfer to NULL");

    exception = nullptr;
    runningmodp = modp;
    cCoroutine::switchTo(modp->coroutineOf());
    // back in the main flow; a coroutine that ended gives control back
    // without transferToMain(), so the running module is cleared here
    runningmodp = nullptr;

    if (exception) {
        // Taken out of the member before the rethrow, so that it is reported once.
        std::exception_ptr e = exception;
        exception = nullptr;
        std::rethrow_exception(e);
    }

    if (modp->stackOverflow())
        throw cRuntimeError("Stack violation in module (%s)%s: module stack too small? "
                            "Try increasing it in the class' Module_Class_Members() or constructor",
                            modp->className(), modp->fullPath().c_str());
}

void cSimulation::transferToMain()
{
    // Does nothing when no coroutine runs. The pointer is cleared before the switch because the
    // code after it runs only when the module is resumed.
    if (runningmodp) {
        runningmodp = nullptr;
        cCoroutine::switchToMain();
    }
}

//---- context

void cSimulation::setContextModule(cModule *p)
{
    // The global list becomes the default owner when p is null. The context type is a separate
    // setting and stays as it is.
    contextmodp = p;
    cObject::setDefaultOwner(p ? static_cast<cDefaultList *>(p) : &defaultList);
}

void cSimulation::setGlobalContext()
{
    contextmodp = nullptr;
    cObject::setDefaultOwner(&defaultList);
}

cSimpleModule *cSimulation::contextSimpleModule() const
{
    return dynamic_cast<cSimpleModule *>(contextmodp);
}

unsigned long cSimulation::getUniqueNumber()
{
    return ev.getUniqueNumber();
}

bool cSimulation::snapshot(cObject *object, const char *label)
{
    if (!object)
        throw cRuntimeError("snapshot(): object pointer is NULL");
    std::ostream *osp = ev.getStreamForSnapshot();
    if (!osp)
        throw cRuntimeError("Could not create stream for snapshot");
    std::ostream &os = *osp;

    char buf[64];
    const char *rule = "================================================";
    os << rule << "\n";
    os << "||               SNAPSHOT                     ||\n";
    os << rule << "\n";
    os << "| Of object:    `" << object->fullPath() << "'\n";
    os << "| Label:        `" << (label ? label : "") << "'\n";
    os << "| Sim. time:     " << simtimeToStr(sim_time, buf) << "\n";
    os << "| Network:      `" << (networktype ? networktype->name() : "") << "'\n";
    os << "| Run no.        " << run_number << "\n";
    if (contextmodp)
        os << "| Initiated from: `" << contextmodp->fullPath() << "'\n";
    else
        os << "| Initiated by:  user\n";
    os << rule << "\n\n";

    cSnapshotWriterVisitor v(os);
    v.process(object);

    // Read before the stream is given back and raised as an error only afterwards, so a failed
    // write releases the stream too.
    bool success = !os.fail();
    ev.releaseStreamForSnapshot(&os);
    if (!success)
        throw cRuntimeError("Could not write snapshot");
    return true;
}

//---- context switchers

cContextSwitcher::cContextSwitcher(cModule *thisptr)
{
    // Remembering the caller lets switchers nest: each destructor restores the context its
    // constructor found, also when an exception passes through.
    callerContext = simulation.contextModule();
    simulation.setContextModule(thisptr);
}

cContextSwitcher::~cContextSwitcher()
{
    if (callerContext)
        simulation.setContextModule(callerContext);
    else
        simulation.setGlobalContext();
}

void cContextSwitcher::methodCall(const char *fmt, ...)
{
    // The constructor has already switched the context, so this is the called module; a call
    // within one module is not reported.
    cModule *methodContext = simulation.contextModule();
    // the environment drops the report while tracing is off: spare the formatting
    if (methodContext == callerContext || ev.disabled())
        return;
    // Static, so the kilobyte takes no room on a coroutine's limited stack; each call overwrites
    // the previous text.
    static char buf[1024];
    va_list va;
    va_start(va, fmt);
    cvx_vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    ev.moduleMethodCalled(callerContext, methodContext, buf);
}

cContextTypeSwitcher::cContextTypeSwitcher(int contexttype)
{
    savedcontexttype = simulation.contextType();
    simulation.setContextType(contexttype);
}

cContextTypeSwitcher::~cContextTypeSwitcher()
{
    simulation.setContextType(savedcontexttype);
}
