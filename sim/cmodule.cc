/*
 * Implements the module, the node of the simulation's component tree. A module keeps its
 * submodules in a doubly linked list, its gates and parameters in two arrays it owns, and finds
 * its parent through object ownership, so insertSubmodule() and removeSubmodule() keep list and
 * owner in step. Two static caches of full paths are shared by the whole program, and whatever
 * alters a name, an index or a parent has to drop them. Building, initialization and finishing
 * walk the tree recursively, switching the context to the module being worked on. The compound
 * module at the end forwards start-up to its submodules and refuses messages.
 */
#include "sim/cmodule.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/ccomponenttype.h"
#include "sim/cdisplaystring.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

bool cModule::pause_in_sendmsg = false;
// Each cached path is valid only for the module its companion pointer names. The pointers are
// compared by address alone, so they must be reset when that module is renamed, moved or deleted.
std::string cModule::lastmodulefullpath;
const cModule *cModule::lastmodulefullpathmod = nullptr;
std::string cModule::lastparentfullpath;
const cModule *cModule::lastparentfullpathmod = nullptr;
unsigned long cModule::pathchanges = 0;

cModule::cModule() : gatev("gates", 0, 2), paramv("parameters", 0, 2)
{
    take(&gatev);
    take(&paramv);
}

// Ends in a throw every time, as modules cannot be copied. ~cModule() does not run for an object
// whose constructor threw; only its base and members are destroyed.
cModule::cModule(const cModule &mod) : cDefaultList(mod), gatev("gates", 0, 2), paramv("parameters", 0, 2)
{
    take(&gatev);
    take(&paramv);
    throw cRuntimeError(this, eCANTDUP);
}

cModule &cModule::operator=(const cModule &)
{
    throw cRuntimeError(this, eCANTDUP);
}

// May throw, hence noexcept(false). The environment is told first, while the module is still
// whole. Submodules go next, then the links of neighbouring gates, the registration and the place
// in the parent's list, and last the module's own storage.
cModule::~cModule() noexcept(false)
{
    ev.moduleDeleted(this);

    // children first; a module may not pull the ground from under its running submodule
    while (firstsubmodp) {
        // The loop advances because the submodule's own destructor calls removeSubmodule() on this
        // module, which moves firstsubmodp on. Deeper levels are checked against the running
        // module in the same way, as each destructor runs this loop.
        cModule *sub = firstsubmodp;
        if (sub == (cModule *)simulation.runningModule())
            throw cRuntimeError("Cannot delete a compound module from one of its submodules!");
        delete sub;
    }

    // leave neighbouring modules without dangling links
    for (int i = 0; i < gatev.items(); i++) {
        cGate *g = (cGate *)gatev.get(i);
        if (!g)
            continue;
        // A neighbour's link is cut only if it still points back at this gate, so a link that
        // leads to some other gate is left alone.
        if (g->togatep && g->togatep->fromgatep == g)
            g->togatep->setFrom(nullptr);
        if (g->fromgatep && g->fromgatep->togatep == g)
            g->fromgatep->setTo(nullptr);
    }

    // An id of -1 marks a module that was not registered.
    if (mod_id != -1)
        simulation.deregisterModule(this);

    if (cModule *parent = parentModule())
        parent->removeSubmodule(this);
    // removeSubmodule() clears the cache too, but a module without a parent never gets there, and
    // a later module allocated at the same address would match the cached pointer.
    clearPathCache();

    delete[] rngmap;
    rngmap = nullptr;
    // dispstr is either a shared text, which is released, or an owned cDisplayString, which is
    // deleted; deleting a zero pointer does nothing.
    if (dispIsText())
        releaseDispText();
    else
        delete (cDisplayString *)dispstr;
    dispstr = 0;
    delete bgdispstr;
    bgdispstr = nullptr;
    gatev.clear();
    paramv.clear();
    // The name cache lives in a global map keyed by the module's address, so it would outlast the
    // module if it were not dropped here.
    forgetGateNames();
}

//---- identity and tree

void cModule::setId(int n)
{
    mod_id = n;
}

// Index and size are part of the displayed name, and so of the path of this module and of
// everything below it.
void cModule::setIndex(int i, int n)
{
    idx = i;
    vectsize = n;
    clearPathCache();
}

void cModule::setModuleType(cModuleType *mtype)
{
    mod_type = mtype;
}

void cModule::setName(const char *s)
{
    cDefaultList::setName(s);
    clearPathCache();
}

// "name[index]" for a vector element, made when asked for: it is a string
// anyway, and a stored copy would cost every module of a vector a block.
std::string cModule::fullName() const
{
    std::string s = name();
    if (isVector()) {
        // An int needs at most 11 characters, as in "-2147483648", so to_chars() cannot run out of
        // room and its error code is not looked at.
        char buf[16];
        char *end = std::to_chars(buf, buf + sizeof(buf), idx).ptr;
        s += '[';
        s.append(buf, end);
        s += ']';
    }
    return s;
}

// Writes the parent's path first, by recursion into the same buffer, then appends a dot and this
// module's name in the space left. With too small a buffer it returns a fixed message instead of
// the buffer.
const char *cModule::fullPath(char *buffer, int bufsize) const
{
    if (!buffer || bufsize < 4) {
        if (buffer)
            *buffer = '\0';
        return "(fullPath(): no buffer or buffer too small)";
    }
    char *start = buffer;
    cModule *parent = parentModule();
    if (parent) {
        parent->fullPath(buffer, bufsize);
        int len = strlen(buffer);
        buffer += len;
        bufsize -= len;
        // The dot needs room for itself and the terminator. With bufsize 8 and the parent path
        // "net", 5 bytes are left, 4 after the dot, and the name is cut with a limit of 3.
        if (bufsize > 1) {
            *buffer++ = '.';
            *buffer = '\0';
            bufsize--;
        }
        if (bufsize <= 1)
            return start;
    }
    std::string fn = fullName();
    cvx_strprettytrunc(buffer, fn.c_str(), bufsize - 1);
    return start;
}

// Returns a copy, so the caller's string survives the next change of the cache. The parent's path
// is cached apart from the module's own, so asking one sibling after another builds only the last
// component.
std::string cModule::fullPath() const
{
    if (lastmodulefullpathmod != this) {
        const size_t limit = 1023;  // what the path buffer holds
        cModule *parent = parentModule();
        if (parent && lastparentfullpathmod != parent) {
            // The recursive call overwrites both caches with the paths of the parent and the
            // grandparent. This module's path may therefore be started only after it returns, and
            // the parent pointer is set after the string it vouches for.
            lastparentfullpath = parent->fullPath();
            lastparentfullpathmod = parent;
        }
        // built in place: the cached string keeps its memory from path to path
        std::string &path = lastmodulefullpath;
        path.clear();
        if (parent) {
            path += lastparentfullpath;
            path += '.';
        }
        path += name();
        if (isVector()) {
            char buf[16];
            path += '[';
            path.append(buf, std::to_chars(buf, buf + sizeof(buf), idx).ptr);
            path += ']';
        }
        if (path.size() >= limit) {
            // cut as the buffer cuts
            static char buf[limit + 1];
            fullPath(buf, sizeof(buf));
            path = buf;
        }
        lastmodulefullpathmod = this;
    }
    return lastmodulefullpath;
}

void cModule::forEachChild(cVisitor *v)
{
    cDefaultList::forEachChild(v);
}

// The parent is the owner, provided that owner is a list that is also a module. A module owned by
// anything else, or by nothing, has no parent.
cModule *cModule::parentModule() const
{
    cObject *o = owner();
    if (!o || !o->isSoftOwner())
        return nullptr;
    cDefaultList *list = static_cast<cDefaultList *>(o);
    return list->isModule() ? static_cast<cModule *>(list) : nullptr;
}

bool cModule::isSimple() const
{
    return false;
}

// Appends at the end, so submodules are visited in the order of insertion. The module must not be
// linked into another list, as its links are overwritten; changeParentTo() unlinks it first.
void cModule::insertSubmodule(cModule *mod)
{
    take(mod);
    mod->prevp = lastsubmodp;
    mod->nextp = nullptr;
    if (lastsubmodp)
        lastsubmodp->nextp = mod;
    else
        firstsubmodp = mod;
    lastsubmodp = mod;
    // the parent path stays (a move, which changes paths, empties both
    // caches itself); the new module's own path is no longer its name alone
    lastmodulefullpathmod = nullptr;
    pathchanges++;
}

// Unlinks only and leaves the owner as it is: the caller either destroys the module or hands it to
// a new parent. For a module that is not linked, the tests against the first and last pointers
// keep the list intact.
void cModule::removeSubmodule(cModule *mod)
{
    if (mod->prevp)
        mod->prevp->nextp = mod->nextp;
    else if (firstsubmodp == mod)
        firstsubmodp = mod->nextp;
    if (mod->nextp)
        mod->nextp->prevp = mod->prevp;
    else if (lastsubmodp == mod)
        lastsubmodp = mod->prevp;
    mod->prevp = mod->nextp = nullptr;
    clearPathCache();
}

int cModule::findSubmodule(const char *submodname, int index) const
{
    for (cModule *sub = firstsubmodp; sub; sub = sub->nextp) {
        if (!sub->isName(submodname))
            continue;
        // An index of -1 matches only a module that is not a vector element; any other index
        // matches only the vector element with that index.
        if (index == -1 ? !sub->isVector() : (sub->isVector() && sub->index() == index))
            return sub->id();
    }
    return -1;
}

cModule *cModule::submodule(const char *submodname, int index) const
{
    for (cModule *sub = firstsubmodp; sub; sub = sub->nextp) {
        if (!sub->isName(submodname))
            continue;
        if (index == -1 ? !sub->isVector() : (sub->isVector() && sub->index() == index))
            return sub;
    }
    return nullptr;
}

// Resolves one path component ("name" or "name[k]"); false on a syntax error.
static bool lookupComponent(const cModule *mod, const std::string &comp, cModule *&result)
{
    size_t b = comp.find('[');
    if (b == std::string::npos) {
        result = mod->submodule(comp.c_str(), -1);
        return true;
    }
    if (comp.back() != ']')
        return false;
    std::string name = comp.substr(0, b);
    // For "host[3]", b is 4 and the size 7, so one character from position 5 is taken: "3". An
    // empty or non-numeric index, as in "host[]", is no syntax error but simply finds nothing.
    std::string num = comp.substr(b + 1, comp.size() - b - 2);
    if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos) {
        result = nullptr;
        return true;
    }
    result = mod->submodule(name.c_str(), atoi(num.c_str()));
    return true;
}

// Goes down one component at a time and returns null as soon as one is not found, so components
// after the missing one are not even checked for syntax.
cModule *cModule::moduleByRelativePath(const char *path)
{
    std::string p = path ? path : "";
    cModule *mod = this;
    size_t start = 0;
    // Allowing start to equal the size lets a trailing dot count: in "a." the second round looks
    // up an empty component instead of returning a.
    while (mod && start <= p.size()) {
        size_t dot = p.find('.', start);
        std::string comp = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        cModule *next = nullptr;
        if (!lookupComponent(mod, comp, next))
            throw cRuntimeError(this, "moduleByRelativePath(): syntax error in path `%s'", p.c_str());
        mod = next;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return mod;
}

// Every check comes before the first change, so a refused move leaves the tree as it was.
void cModule::changeParentTo(cModule *mod)
{
    if (!mod)
        throw cRuntimeError(this, "changeParentTo(): got NULL pointer");
    for (int i = 0; i < gatev.items(); i++) {
        cGate *g = (cGate *)gatev.get(i);
        if (g && g->isConnectedOutside())
            throw cRuntimeError(this, "changeParentTo(): gates of the module must not be connected (%s is connected now)",
                                g->fullName().c_str());
    }
    // Walks from the new parent up through the owners; meeting this module there, or being given
    // the module itself, would close a cycle.
    for (cObject *p = mod; p; p = p->owner())
        if (p == this)
            throw cRuntimeError(this, "changeParentTo(): cannot move module under one of its own submodules");

    // The old parent has to be fetched now, because insertSubmodule() changes the owner from which
    // parentModule() derives it.
    cModule *oldparent = parentModule();
    if (oldparent)
        oldparent->removeSubmodule(this);
    mod->insertSubmodule(this);
    // insertSubmodule() drops only the module path; the cached parent path may belong to this
    // module or one below it, and those have changed as well.
    clearPathCache();
    ev.moduleReparented(this, oldparent);
}

//---- gates

cGate *cModule::createGateObject(const char *gname, char tp)
{
    // addGate() and setGateSize() both obtain their new gates here.
    return new cGate(gname, tp);
}

// The id of a gate is its slot in gatev. A new vector starts with size 0 but still occupies one
// slot with a placeholder, which holds the name and type until setGateSize() is called.
cGate *cModule::addGate(const char *gname, char tp, bool isvector)
{
    if (findGate(gname) >= 0)
        throw cRuntimeError(this, "addGate(): Gate %s.%s already present", fullPath().c_str(), gname);
    cGate *newg = createGateObject(gname, tp);
    int id = gatev.add(newg);
    newg->setOwnerModule(this, id);
    if (isvector)
        newg->setIndex(0, 0);
    return newg;
}

// Finding a gate by name walks the gate array, jumping over vectors but
// stepping through empty slots one by one. A module with many gate slots
// (a hub that thousands of connections made with "++", and the empty slots
// its moving vectors leave behind) remembers where each name was found:
// name -> slot of the gate or of element 0 of the vector. An entry is checked
// before use (gate names are unique in a module), so moves and deletions
// need not update it; only a renamed gate empties the module's cache.
namespace {
// Modules with fewer slots are searched by walking the array and get no entry in the map.
const int GATE_NAME_CACHE_FROM = 64;  // gate slots
typedef std::unordered_map<std::string, int> GateNameCache;
std::unordered_map<const cModule *, GateNameCache> &gateNameCaches()
{
    // Never destroyed, so a module deleted while the program exits can still use it.
    static auto *caches = new std::unordered_map<const cModule *, GateNameCache>();
    return *caches;
}
}  // namespace

// The flag tells whether this module has an entry, sparing other modules the lookup in the map.
void cModule::forgetGateNames() const
{
    if (gatenamecache) {
        gateNameCaches().erase(this);
        gatenamecache = false;
    }
}

// With a negative sn, returns the slot of the gate or of element 0; otherwise the slot of element
// sn. Returns -1 if there is no such gate or element.
int cModule::findGate(const char *s, int sn) const
{
    int base = -1;
    const cGate *g = nullptr;
    if (gatenamecache && s) {
        GateNameCache &cache = gateNameCaches()[this];
        auto it = cache.find(s);
        if (it != cache.end()) {
            g = (const cGate *)gatev.get(it->second);
            // After a move or deletion the slot may hold another gate or the middle of a vector,
            // so it must be a first element of the right name. If not, the walk below finds the
            // gate and renews the entry.
            if (g && g->serno == 0 && g->isName(s))
                base = it->second;
        }
    }
    if (base < 0) {
        int n = gatev.items();
        for (int i = 0; i < n;) {
            g = (const cGate *)gatev.get(i);
            if (!g) {
                i++;
                continue;
            }
            if (!g->isName(s)) {
                // Elements of a vector lie in adjacent slots: from a vector of 5 at slot 10 the
                // walk goes on at 15. A scalar (negative size) and a placeholder (size 0) take one
                // slot each.
                i += g->vectsize > 0 ? g->vectsize : 1;
                continue;
            }
            base = i;
            break;
        }
        if (base < 0)
            return -1;
        if (n >= GATE_NAME_CACHE_FROM && s) {
            gateNameCaches()[this][s] = base;
            gatenamecache = true;
        }
    }
    if (sn < 0)
        return base;
    // A scalar counts as size 1, so sn 0 finds it. For a vector of 4 at slot 12, sn 3 gives 15 and
    // sn 4 gives -1; a placeholder has no valid sn.
    int sz = g->vectsize < 0 ? 1 : g->vectsize;
    return sn < sz ? base + sn : -1;
}

cGate *cModule::gate(const char *s, int sn)
{
    int i = findGate(s, sn);
    return i < 0 ? nullptr : (cGate *)gatev.get(i);
}

const cGate *cModule::gate(const char *s, int sn) const
{
    int i = findGate(s, sn);
    return i < 0 ? nullptr : (const cGate *)gatev.get(i);
}

// A missing gate and an empty vector both give 0, a scalar gives 1.
int cModule::gateSize(const char *gatename) const
{
    int i = findGate(gatename);
    if (i < 0)
        return 0;
    const cGate *g = (const cGate *)gatev.get(i);
    return g->vectsize < 0 ? 1 : g->vectsize;
}

// Returns the slot of element 0 after the change. Growing may move the whole vector and so change
// the id of every element, so callers must go on with the returned slot.
int cModule::setGateSize(const char *gname, int newsize)
{
    int pos = findGate(gname);
    if (pos < 0)
        throw cRuntimeError(this, "setGateSize(): Gate %s[] not found", gname);
    if (newsize < 0)
        throw cRuntimeError(this, "setGateSize(): negative vector size (%d) requested for gate %s[]", newsize, gname);

    cGate *base = (cGate *)gatev.get(pos);
    char tp = base->type();
    int realsize = base->vectsize < 0 ? 1 : base->vectsize;  // 0 for a placeholder
    int oldslots = realsize == 0 ? 1 : realsize;

    // equal sizes change nothing (a scalar stays scalar); a placeholder asked
    // for one gate does grow, as its slot holds no element yet
    if (newsize == realsize)
        return pos;

    if (newsize > oldslots) {
        bool roomHere = true;
        for (int k = pos + oldslots; k < pos + newsize; k++)
            if (gatev.get(k)) {
                roomHere = false;
                break;
            }
        if (roomHere) {
            // the new elements go after the old ones; only element 0 keeps the size
            for (int i = oldslots; i < newsize; i++) {
                cGate *g = createGateObject(gname, tp);
                gatev.addAt(pos + i, g);
                g->setOwnerModule(this, pos + i);
                g->setIndex(i, newsize);
            }
            base->setIndex(0, newsize);
            return pos;
        }

        // the lowest place where the grown vector fits (its own slots count as
        // free): one pass that counts the usable slots in a row
        int start = 0;
        // No end test is needed, since slots past the last item read as empty. For a vector of 2
        // at slot 2 growing to 4, with slots 0, 1 and 4 taken, the run restarts after 4 and is
        // complete at k = 8, giving start 5.
        for (int k = 0, run = 0;; k++) {
            if (gatev.get(k) && !(k >= pos && k < pos + oldslots))
                run = 0;
            else if (++run == newsize) {
                start = k - newsize + 1;
                break;
            }
        }
        // All old elements are taken out before any is put back, as the new range may overlap the
        // old one. The gate objects themselves are kept, so connections, being pointers between
        // gates, survive the move.
        std::vector<cGate *> elems;
        for (int i = 0; i < oldslots; i++)
            elems.push_back((cGate *)gatev.get(pos + i));
        for (int i = 0; i < oldslots; i++)
            gatev.remove(pos + i);  // back to the default owner, taken again below
        for (int i = 0; i < newsize; i++) {
            cGate *g = i < oldslots ? elems[i] : createGateObject(gname, tp);
            gatev.addAt(start + i, g);
            // The gate has to learn its new slot, which serves as its id.
            g->setOwnerModule(this, start + i);
            g->setIndex(i, newsize);
        }
        return start;
    }

    // shrinking; a requested size of 0 keeps one placeholder slot
    int keep = newsize == 0 ? 1 : newsize;
    // The gates to go are all checked before the first is deleted, so an error leaves the vector
    // unchanged.
    for (int i = oldslots - 1; i >= keep; i--) {
        cGate *g = (cGate *)gatev.get(pos + i);
        if (g->fromgatep || g->togatep)
            throw cRuntimeError(this, "setGateSize(): Cannot shrink gate vector, gate %s already connected",
                                g->fullPath().c_str());
    }
    for (int i = oldslots - 1; i >= keep; i--)
        delete gatev.remove(pos + i);
    // A placeholder growing to size 1 also ends here: no loop has run, and its slot becomes
    // element 0.
    base->setIndex(0, newsize);  // the size, for every element
    return pos;
}

// Throws at the first unconnected gate, so the only value returned is true. It covers one level:
// this module's gates from the inside and its direct submodules' gates from the outside.
// Placeholders stand for no gate and are passed over.
bool cModule::checkInternalConnections() const
{
    for (int j = 0; j < gatev.items(); j++) {
        const cGate *g = (const cGate *)gatev.get(j);
        if (g && !g->isZeroSizePlaceholder() && !g->isConnectedInside())
            throw cRuntimeError(this, "Gate `%s' is not connected to submodule (or output gate of same module)",
                                g->fullPath().c_str());
    }
    for (cModule *sub = firstsubmodp; sub; sub = sub->nextp) {
        for (int j = 0; j < sub->gatev.items(); j++) {
            const cGate *g = (const cGate *)sub->gatev.get(j);
            if (g && !g->isZeroSizePlaceholder() && !g->isConnectedOutside())
                throw cRuntimeError(this, "Gate `%s' is not connected to sibling or parent module",
                                    g->fullPath().c_str());
        }
    }
    return true;
}

//---- parameters

cPar &cModule::addPar(const char *pname)
{
    if (findPar(pname) >= 0)
        throw cRuntimeError(this, "addPar(): Parameter %s.%s already present", fullPath().c_str(), pname);
    cModulePar *p = new cModulePar(pname);
    paramv.add(p);
    p->setOwnerModule(this);
    p->setInput(true);
    return *p;
}

// Throws rather than return null, so the reference always denotes an existing parameter; the
// lookup by name does the same.
cPar &cModule::par(int pn)
{
    cPar *p = (cPar *)paramv.get(pn);
    if (!p)
        throw cRuntimeError(this, "has no parameter #%d", pn);
    return *p;
}

cPar &cModule::par(const char *parname)
{
    cPar *p = (cPar *)paramv.get(parname);
    if (!p)
        throw cRuntimeError(this, "has no parameter called `%s'", parname ? parname : "");
    return *p;
}

int cModule::findPar(const char *parname) const
{
    return paramv.find(parname);
}

// The search begins with the module itself, and the nearest match going upwards wins.
cPar &cModule::ancestorPar(const char *parname)
{
    for (cModule *mod = this; mod; mod = mod->parentModule()) {
        int k = mod->findPar(parname);
        if (k >= 0)
            return mod->par(k);
    }
    throw cRuntimeError(this, "has no ancestor parameter called `%s'", parname ? parname : "");
}

//---- display and output

void cModule::releaseDispText()
{
    // Only for use while dispstr holds a shared text, as the word would otherwise be the address
    // of a cDisplayString.
    dispText()->release();
    dispstr = 0;
}

// Returns a full object, since the caller may change it through the reference. A module that so
// far had only a shared text is converted on the first call and keeps the object from then on.
cDisplayString &cModule::displayString()
{
    if (!dispstr || dispIsText()) {
        // Held by a unique_ptr until it is stored, so that an exception while parsing does not
        // leak it.
        std::unique_ptr<cDisplayString> ds(new cDisplayString());
        if (dispIsText()) {
            ds->parse(dispText()->str());  // no role yet: nobody is told
            releaseDispText();
        }
        ds->setRoleToModule(this);
        dispstr = (uintptr_t)ds.release();
    }
    return *(cDisplayString *)dispstr;
}

cDisplayString &cModule::backgroundDisplayString()
{
    if (!bgdispstr) {
        bgdispstr = new cDisplayString();
        bgdispstr->setRoleToModuleBackground(this);
    }
    return *bgdispstr;
}

void cModule::setDisplayString(const char *s, bool immediate)
{
    if (dispstr && !dispIsText()) {
        ((cDisplayString *)dispstr)->parse(s);
        return;
    }
    // what parsing into a new display string does: an equal text is no change
    if (!s)
        s = "";
    const char *old = dispstr ? dispText()->str() : "";
    // A module without any display string counts as having an empty one. Setting "" there stores
    // the text but reports no change.
    bool same = strcmp(old, s) == 0;
    if (same && dispstr)
        return;
    cDisplayString::SharedText *t = cDisplayString::SharedText::share(s);
    if (dispstr)
        releaseDispText();
    // The low bit marks the word as a shared text. A pointer to a cDisplayString is stored without
    // it, so one field serves both forms.
    dispstr = (uintptr_t)t | 1;
    if (!same)
        ev.displayStringChanged(this);
}

void cModule::setBackgroundDisplayString(const char *s, bool immediate)
{
    backgroundDisplayString().parse(s);
}

void cModule::setDisplayString(int type, const char *s, bool immediate)
{
    if (type == 0)
        setDisplayString(s, immediate);
    else if (type == 1)
        setBackgroundDisplayString(s, immediate);
    else
        throw cRuntimeError(this, "setDisplayString(): type %d out of range", type);
}

// Asking for the string goes through displayString(), so it also turns a shared text into a full
// object.
const char *cModule::displayString(int type)
{
    if (type == 0)
        return displayString().getString();
    if (type == 1)
        return backgroundDisplayString().getString();
    throw cRuntimeError(this, "displayString(): type %d out of range", type);
}

void cModule::bubble(const char *text)
{
    ev.bubble(this, text);
}

cRNG *cModule::rng(int k)
{
    return ev.rng(mapRNG(k));
}

// Takes over the array, which must come from new[], as it is released with delete[] here or in the
// destructor.
void cModule::setRNGMap(short mapsize, int *map)
{
    delete[] rngmap;
    rngmapsize = mapsize;
    rngmap = map;
}

//---- life cycle

int cModule::buildInside()
{
    // Both switchers last until the function returns, so the parameter check and doBuildInside()
    // run in this module's context. Without a module type the check is skipped.
    cContextSwitcher tmp(this);
    cContextTypeSwitcher tmp2(CTX_BUILD);
    if (mod_type)
        mod_type->moduleInterface()->checkParametersOf(this);
    doBuildInside();
    return 0;
}

// By default stage 0 runs the version without a stage and later stages do nothing. A module with
// several stages overrides this one.
void cModule::initialize(int stage)
{
    if (stage == 0)
        initialize();
}

// Runs one stage, first for this module and then for its submodules, and tells whether any of them
// has a further stage.
bool cModule::callInitialize(int stage)
{
    bool more = false;
    if (stage < numInitStages()) {
        cContextTypeSwitcher tmp(CTX_INITIALIZE);
        cContextSwitcher tmp2(this);
        initialize(stage);
        more = stage < numInitStages() - 1;
    }
    // Every submodule must be called even once more is true, so the results are not joined in a
    // way that could skip a call.
    for (cModule *sub = firstsubmodp; sub; sub = sub->nextp)
        if (sub->callInitialize(stage))
            more = true;
    return more;
}

void cModule::callInitialize()
{
    // Each stage is completed in the whole tree before the next begins. If one module has 3 stages
    // and the others 1, stages 0 and 1 return true and stage 2 returns false, so three passes are
    // made.
    int stage = 0;
    while (callInitialize(stage))
        stage++;
}

// Submodules finish before the module that contains them, the reverse of initialization.
void cModule::callFinish()
{
    for (cModule *sub = firstsubmodp; sub; sub = sub->nextp)
        sub->callFinish();
    cContextTypeSwitcher tmp(CTX_FINISH);
    cContextSwitcher tmp2(this);
    finish();
}

// Looks at both executing modules and all their ancestors before anything is destroyed, so a
// refusal leaves the tree whole. After success the object is gone and the caller must not touch
// it.
void cModule::deleteModule()
{
    // the executing module is the context module, or the running coroutine
    // when the context was switched by a direct method call
    for (cModule *executing : {simulation.contextModule(), (cModule *)simulation.runningModule()})
        for (cModule *m = executing; m; m = m->parentModule())
            if (m == this)
                throw cRuntimeError(this, "it is not supported to delete module which contains the currently executing simple module");
    delete this;
}

//---- cCompoundModule

cCompoundModule &cCompoundModule::operator=(const cCompoundModule &mod)
{
    // This call throws, so the return below is never reached.
    cModule::operator=(mod);
    return *this;
}

cCompoundModule *cCompoundModule::dup() const
{
    throw cRuntimeError(this, eCANTDUP);
}

std::string cCompoundModule::info() const
{
    return "id=" + std::to_string(id());
}

// A message may pass through a compound module's gate but not end there, so an arrival is always
// an error. The question mark stands in when the gate id finds no gate.
void cCompoundModule::arrived(cMessage *msg, int g, simtime_t)
{
    cGate *gt = gate(g);
    throw cRuntimeError("Message (%s)`%s' arrived at COMPOUND module gate `%s' (which is not further connected)",
                        msg->className(), msg->name(), gt ? gt->fullPath().c_str() : "?");
}

// Schedules nothing for the compound module itself but hands the time down, level by level, to the
// submodules.
void cCompoundModule::scheduleStart(simtime_t t)
{
    for (cSubModIterator it(*this); !it.end(); it++)
        it()->scheduleStart(t);
}
