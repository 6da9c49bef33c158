// The module tree. cModule is the common base of compound modules (which
// hold and connect submodules) and simple modules (which hold behaviour).
// A module is a soft owner: objects created by its code belong to it. It owns
// its gates (cArray "gates"; a gate's id is its slot) and parameters (cArray
// "parameters"); a compound module owns its submodules, kept in a doubly
// linked list in insertion order.
#ifndef CORVEX_SIM_CMODULE_H
#define CORVEX_SIM_CMODULE_H

#include <cstdint>
#include <string>

#include "sim/carray.h"
#include "sim/cdisplaystring.h"
#include "sim/cobjectpool.h"
#include "sim/cdefaultlist.h"
#include "sim/simtime.h"

class cMessage;
class cGate;
class cPar;
class cModulePar;
class cModuleType;
class cRNG;
class cSimulation;
class cSubModIterator;

class cModule : public cDefaultList
{
    friend class cGate;
    friend class cSimulation;
    friend class cModuleType;
    friend class cSubModIterator;

  public:
    // When set, process-style modules give control back at every send and schedule.
    static bool pause_in_sendmsg;

  private:
    // One-entry cache of the last full path computed as a string, and one of
    // the last parent path that went into one: paths of siblings built one
    // after the other share the parent's part.
    static std::string lastmodulefullpath;
    static const cModule *lastmodulefullpathmod;
    static std::string lastparentfullpath;
    static const cModule *lastparentfullpathmod;

    // Drops the gate name cache (a gate was renamed, or the module goes).
    void forgetGateNames() const;
    // Counts the changes that may alter a module's full path (see pathChangeCount()).
    static unsigned long pathchanges;

  protected:
    // What events read (id, index, the random-number map) comes first, next
    // to the list header; the gate and parameter arrays, read when the
    // network is built, last.
    int mod_id = -1;
    int idx = 0;
    int vectsize = -1;
    short rngmapsize = 0;
    bool ev_enabled = true;
    // a gate name cache exists for this module (see findGate)
    mutable bool gatenamecache = false;
    int *rngmap = nullptr;

    cModuleType *mod_type = nullptr;

    cModule *prevp = nullptr, *nextp = nullptr;
    cModule *firstsubmodp = nullptr, *lastsubmodp = nullptr;

    // The display string: a cDisplayString once asked for; until then, if
    // only set from a text, that text shared with the modules set from the
    // same one (most modules of a large network are never drawn), tagged by
    // the low bit (see dispText()).
    uintptr_t dispstr = 0;
    cDisplayString *bgdispstr = nullptr;

    cArray gatev;
    cArray paramv;

    bool dispIsText() const { return (dispstr & 1) != 0; }
    cDisplayString::SharedText *dispText() const { return (cDisplayString::SharedText *)(dispstr & ~(uintptr_t)1); }
    void releaseDispText();

    void insertSubmodule(cModule *mod);
    void removeSubmodule(cModule *mod);
    static void clearPathCache()
    {
        lastmodulefullpathmod = lastparentfullpathmod = nullptr;
        pathchanges++;
    }

    virtual void arrived(cMessage *msg, int n, simtime_t t) = 0;

  public:
    // for the simulation manager and the module type
    virtual void setId(int n);
    virtual void setIndex(int i, int n);
    virtual void setModuleType(cModuleType *mtype);
    virtual cGate *createGateObject(const char *gname, char tp);
    virtual void doBuildInside() {}

  public:
    CORVEX_POOLED_ALLOCATION(16)

    cModule();
    cModule(const cModule &mod);
    virtual ~cModule() noexcept(false);
    cModule &operator=(const cModule &mod);

    // identity and tree
    void setName(const char *s) override;
    std::string fullName() const override;
    std::string fullPath() const override;
    const char *fullPath(char *buffer, int bufsize) const override;
    // Grows whenever a module is named, indexed, inserted, moved or deleted:
    // while it stays the same, every module keeps its full path, so that
    // whatever is derived from paths can be kept.
    static unsigned long pathChangeCount() { return pathchanges; }
    void forEachChild(cVisitor *v) override;
    bool isModule() const final { return true; }

    int id() const { return mod_id; }
    int index() const { return idx; }
    int size() const { return vectsize < 0 ? 1 : vectsize; }
    bool isVector() const { return vectsize >= 0; }
    cModuleType *moduleType() const { return mod_type; }
    cModule *parentModule() const;
    virtual bool isSimple() const;

    int findSubmodule(const char *submodname, int idx = -1) const;
    cModule *submodule(const char *submodname, int idx = -1) const;
    cModule *moduleByRelativePath(const char *path);
    virtual void changeParentTo(cModule *mod);

    // gates
    cGate *addGate(const char *s, char tp, bool isvector = false);
    int setGateSize(const char *s, int size);
    int gates() const { return gatev.items(); }
    cGate *gate(int g) { return (cGate *)gatev.get(g); }
    const cGate *gate(int g) const { return (const cGate *)gatev.get(g); }
    cGate *gate(const char *s, int sn = -1);
    const cGate *gate(const char *s, int sn = -1) const;
    int findGate(const char *s, int sn = -1) const;
    bool hasGate(const char *s, int sn = -1) const { return findGate(s, sn) >= 0; }
    int gateSize(const char *gatename) const;
    bool checkInternalConnections() const;

    // parameters
    cPar &addPar(const char *s);
    int params() const { return paramv.items(); }
    cPar &par(int p);
    cPar &par(const char *parname);
    int findPar(const char *parname) const;
    bool hasPar(const char *s) const { return findPar(s) >= 0; }
    cPar &ancestorPar(const char *parname);
    // Whether list is this module's parameter list.
    bool isParameterList(const cObject *list) const { return list == &paramv; }
    virtual void handleParameterChange(const char * /*parname*/) {}

    // display and output
    cDisplayString &displayString();
    cDisplayString &backgroundDisplayString();
    bool hasDisplayString() const { return dispstr != 0; }
    bool hasBackgroundDisplayString() const { return bgdispstr != nullptr; }
    void setDisplayString(const char *dispstr, bool immediate = true);
    void setBackgroundDisplayString(const char *dispstr, bool immediate = true);
    void setDisplayString(int type, const char *s, bool immediate = true);
    const char *displayString(int type);
    void bubble(const char *text);
    bool isEvEnabled() const { return ev_enabled; }
    void setEvEnabled(bool e) { ev_enabled = e; }

    // random-number streams: local stream k maps through the module's map
    cRNG *rng(int k);
    int mapRNG(int k) const { return (k >= 0 && k < rngmapsize) ? rngmap[k] : k; }
    void setRNGMap(short mapsize, int *map);

    // life cycle
    virtual int buildInside();
    virtual void initialize() {}
    virtual void initialize(int stage);
    virtual int numInitStages() const { return 1; }
    virtual void finish() {}
    virtual bool callInitialize(int stage);
    virtual void callInitialize();
    virtual void callFinish();
    virtual void scheduleStart(simtime_t t) = 0;
    virtual void deleteModule();
};

/**
 * A module that only contains other modules and connects their gates.
 */
class cCompoundModule : public cModule
{
  protected:
    void arrived(cMessage *msg, int n, simtime_t t) override;

  public:
    cCompoundModule() {}
    cCompoundModule(const cCompoundModule &mod) : cModule(mod) {}
    cCompoundModule &operator=(const cCompoundModule &mod);
    cCompoundModule *dup() const override;
    std::string info() const override;
    void scheduleStart(simtime_t t) override;
};

/**
 * Iterates over the submodules of a module in insertion order.
 */
class cSubModIterator
{
  private:
    cModule *p;

  public:
    explicit cSubModIterator(const cModule &mod) { init(mod); }
    void init(const cModule &mod) { p = mod.firstsubmodp; }
    cModule *operator()() const { return p; }
    bool end() const { return p == nullptr; }
    cModule *operator++(int) { if (!p) return nullptr; cModule *t = p; p = p->nextp; return t; }
};

#endif
