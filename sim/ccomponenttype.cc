/*
 * Fills and searches the registries of module interfaces, module types, channel types and
 * networks, and builds modules and links from them. A cModuleInterface holds the declared gates
 * and parameters of a module; a cModuleType pairs a creator function with an interface found by
 * name. cModuleType::create() makes the object, places it in the module tree, registers it with
 * the simulation and then adds what the interface declares. Building the inside and starting are
 * separate steps, which createScheduleInit() runs in order. An interface has to be registered
 * before a module that uses it is created.
 */
#include "sim/ccomponenttype.h"

#include <cstring>
#include <string>

#include "sim/carray.h"
#include "sim/cchannel.h"
#include "sim/cclassregister.h"
#include "sim/cdefaultlist.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/cregistrylists.h"
#include "sim/csimulation.h"
#include "sim/cvxstring.h"

//---- registration and lookup

void cvxRegisterModuleType(cModuleType *t)
{
    modtypes->add(t);
}

void cvxRegisterModuleInterface(cModuleInterface *mi)
{
    modinterfaces->add(mi);
}

void cvxRegisterNetwork(cNetworkType *nt)
{
    networks->add(nt);
}

void cvxRegisterChannelType(cChannelType *ct)
{
    channeltypes->add(ct);
}

cModuleInterface *findModuleInterface(const char *name)
{
    return dynamic_cast<cModuleInterface *>(modinterfaces->get(name));
}

cModuleType *findModuleType(const char *name)
{
    return dynamic_cast<cModuleType *>(modtypes->get(name));
}

cChannelType *findChannelType(const char *name)
{
    return dynamic_cast<cChannelType *>(channeltypes->get(name));
}

cLinkType *findLink(const char *name)
{
    // Link types share the channeltypes list, so a registered channel type of another kind gives
    // null here though findChannelType() finds it.
    return dynamic_cast<cLinkType *>(channeltypes->get(name));
}

cNetworkType *findNetwork(const char *name)
{
    return dynamic_cast<cNetworkType *>(networks->get(name));
}

//---- cModuleInterface

cModuleInterface::cModuleInterface(const char *name) : cObject(name)
{
}

cModuleInterface::cModuleInterface(const char *name, DeclarationItem *decltable) : cObject(name)
{
    // The table is read twice because the declaration arrays don't grow: the first pass counts,
    // the second fills. An entry with what set to 'E' must end the table, or both loops run past
    // it.
    int ng = 0, np = 0;
    for (DeclarationItem *d = decltable; d->what != 'E'; d++) {
        if (d->what == 'G')
            ng++;
        else if (d->what == 'P')
            np++;
    }
    allocateGateDecls(ng);
    allocateParamDecls(np);
    for (DeclarationItem *d = decltable; d->what != 'E'; d++) {
        if (d->what == 'G') {
            std::string gname = d->name;
            bool isvector = false;
            // A name such as "in[]" declares a gate vector and is stored as "in".
            if (gname.size() >= 2 && gname.compare(gname.size() - 2, 2, "[]") == 0) {
                gname.resize(gname.size() - 2);
                isvector = true;
            }
            addGateDecl(gname.c_str(), d->inout, isvector);
        }
        else if (d->what == 'P')
            addParamDecl(d->name, d->types);
    }
    try {
        checkConsistency();
    }
    catch (...) {
        freeDecls();  // the destructor does not run for a failed constructor
        throw;
    }
}

cModuleInterface::cModuleInterface(const cModuleInterface &mi) : cObject(mi)
{
    throw cRuntimeError(this, "cModuleInterface cannot copy itself!");
}

cModuleInterface &cModuleInterface::operator=(const cModuleInterface &)
{
    throw cRuntimeError(this, "cModuleInterface cannot copy itself!");
}

cModuleInterface *cModuleInterface::dup() const
{
    throw cRuntimeError(this, "cModuleInterface cannot copy itself!");
}

// Moves with each completed destruction, so a module type can tell that the interface pointer it
// cached may be gone.
unsigned long cModuleInterface::destroyedCount = 0;

cModuleInterface::~cModuleInterface() noexcept(false)
{
    freeDecls();
    destroyedCount++;
}

void cModuleInterface::freeDecls()
{
    for (int i = 0; i < ngate; i++)
        delete[] gatev[i].name;
    delete[] gatev;
    gatev = nullptr;
    ngate = gatecapacity = 0;
    for (int i = 0; i < nparam; i++) {
        delete[] paramv[i].name;
        delete[] paramv[i].types;
    }
    delete[] paramv;
    paramv = nullptr;
    nparam = paramcapacity = 0;
}

void cModuleInterface::allocateGateDecls(int n)
{
    // Replacing an array that already has entries would lose their names, so this is refused once
    // a gate was added. Before that, a repeated call just starts over with the new capacity.
    if (ngate > 0)
        throw cRuntimeError(this, "allocateGateDecls(): too late, some gates already added");
    delete[] gatev;
    gatecapacity = n > 0 ? n : 0;
    gatev = gatecapacity ? new sGateInfo[gatecapacity] : nullptr;
}

void cModuleInterface::allocateParamDecls(int n)
{
    if (nparam > 0)
        throw cRuntimeError(this, "allocateParamDecls(): too late, some parameters already added");
    delete[] paramv;
    paramcapacity = n > 0 ? n : 0;
    paramv = paramcapacity ? new sParamInfo[paramcapacity] : nullptr;
}

static char *copyOrEmpty(const char *s)
{
    // Null becomes an empty string, so stored names are never null. freeDecls() frees the copy
    // with delete[].
    size_t n = s ? strlen(s) : 0;
    char *p = new char[n + 1];
    if (n)
        memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

void cModuleInterface::addGateDecl(const char *name, char type, bool isvector)
{
    if (ngate >= gatecapacity)
        throw cRuntimeError(this, "addGateDecl(): vector full or not yet allocated");
    gatev[ngate].name = copyOrEmpty(name);
    gatev[ngate].type = type;
    gatev[ngate].vect = isvector;
    ngate++;
}

void cModuleInterface::addParamDecl(const char *name, const char *types)
{
    if (nparam >= paramcapacity)
        throw cRuntimeError(this, "addParamDecl(): vector full or not yet allocated");
    paramv[nparam].name = copyOrEmpty(name);
    // A null type list stays null and isn't the same as an empty one: sameTypeLetters() matches
    // null only with null.
    paramv[nparam].types = types ? copyOrEmpty(types) : nullptr;
    nparam++;
}

int cModuleInterface::findGate(const char *name) const
{
    for (int i = 0; i < ngate; i++)
        if (cvx_strcmp(gatev[i].name, name) == 0)
            return i;
    return -1;
}

const char *cModuleInterface::gateName(int g) const
{
    return (g >= 0 && g < ngate) ? gatev[g].name : nullptr;
}

char cModuleInterface::gateType(int g) const
{
    // An index out of range yields 'I', not an error, so a caller that needs to know must check
    // the index itself.
    return (g >= 0 && g < ngate) ? gatev[g].type : 'I';
}

bool cModuleInterface::isGateVector(int g) const
{
    return (g >= 0 && g < ngate) ? gatev[g].vect : false;
}

int cModuleInterface::findParam(const char *name) const
{
    for (int i = 0; i < nparam; i++)
        if (cvx_strcmp(paramv[i].name, name) == 0)
            return i;
    return -1;
}

const char *cModuleInterface::paramName(int p) const
{
    return (p >= 0 && p < nparam) ? paramv[p].name : nullptr;
}

const char *cModuleInterface::paramType(int p) const
{
    return (p >= 0 && p < nparam) ? paramv[p].types : nullptr;
}

bool cModuleInterface::isParamConst(int p) const
{
    const char *t = paramType(p);
    return t && strchr(t, '#');
}

// Same set of letters in both type strings (order and repetition do not matter).
static bool sameTypeLetters(const char *a, const char *b)
{
    if (!a || !b)
        return !a && !b;
    // Both directions are needed: "S" is contained in "SB" but not the reverse, while "SB" and
    // "BSS" match.
    for (const char *p = a; *p; p++)
        if (!strchr(b, *p))
            return false;
    for (const char *p = b; *p; p++)
        if (!strchr(a, *p))
            return false;
    return true;
}

// Lets an interface be declared again only if it agrees with the one on record. It looks for
// another list entry with the same name, returns at once when there is none, and raises an error
// on the first difference.
void cModuleInterface::checkConsistency()
{
    cModuleInterface *other = nullptr;
    cArray *list = modinterfaces;
    for (int i = 0; i < list->items(); i++) {
        cObject *o = list->get(i);
        if (o && o != this && o->isName(name())) {
            other = dynamic_cast<cModuleInterface *>(o);
            break;
        }
    }
    if (!other)
        return;

    const char *what = nullptr;
    if (ngate != other->ngate)
        throw cRuntimeError("Inconsistent module interfaces (Interface..End) for `%s': %s does not match", name(), "number of gates");
    if (nparam != other->nparam)
        throw cRuntimeError("Inconsistent module interfaces (Interface..End) for `%s': %s does not match", name(), "number of parameters");
    // The counts were compared first, so one index is valid in both arrays. Declaration order
    // matters: the same names in another order are an error.
    for (int i = 0; i < nparam; i++) {
        if (cvx_strcmp(paramv[i].name, other->paramv[i].name) != 0)
            what = "names for parameter";
        else if (!sameTypeLetters(paramv[i].types, other->paramv[i].types))
            what = "allowed types for parameter";
        if (what)
            throw cRuntimeError("Inconsistent module interfaces (Interface..End) for `%s': %s `%s' (id=%d) do not match",
                                name(), what, paramv[i].name, i);
    }
    for (int i = 0; i < ngate; i++) {
        if (cvx_strcmp(gatev[i].name, other->gatev[i].name) != 0)
            what = "names for gate #";
        else if (gatev[i].type != other->gatev[i].type)
            what = "direction (in/out) for gate";
        else if (gatev[i].vect != other->gatev[i].vect)
            what = "vector/scalar type for gate";
        if (what)
            throw cRuntimeError("Inconsistent module interfaces (Interface..End) for `%s': %s `%s' (id=%d) do not match",
                                name(), what, gatev[i].name, i);
    }
    // identical: the newer declaration replaces the older one
    list->remove(other);
    // Removed from the list first so that no dead pointer stays there. The deletion also raises
    // destroyedCount, which makes module types look up their interface again instead of using a
    // cached pointer to this one.
    delete other;
}

void cModuleInterface::addParametersGatesTo(cModule *module)
{
    for (int i = 0; i < ngate; i++)
        module->addGate(gatev[i].name, gatev[i].type, gatev[i].vect);
    for (int i = 0; i < nparam; i++) {
        cPar &p = module->addPar(paramv[i].name);
        // The type string must be exactly "S" for this: "S#" or "SB" leaves the parameter as
        // addPar() made it.
        if (paramv[i].types && strcmp(paramv[i].types, "S") == 0) {
            p.setStringValue("");
            p.setInput(true);
        }
    }
}

void cModuleInterface::checkParametersOf(cModule *module)
{
    for (int i = 0; i < nparam; i++) {
        const char *types = paramv[i].types;
        cPar &p = module->par(paramv[i].name);
        // '*' admits any type and a null list admits none. With "SB#", a type() of 'S' passes and
        // is then made constant, while 'D' raises an error. So the call changes the module's
        // parameters as well as checking them.
        if (!types || !strchr(types, '*')) {
            char t = p.type();
            if (!types || !strchr(types, t))
                throw cRuntimeError("Module declaration doesn't allow type `%c' for parameter `%s'", t, p.fullPath().c_str());
        }
        if (types && strchr(types, '#'))
            p.convertToConst();
    }
}

//---- cModuleType

cModuleType::cModuleType(const char *classname, const char *interf_name, ModuleCreateFunc cf)
    : cObject(classname), create_func(cf), interface_name(cvx_strdup(interf_name))
{
}

cModuleType::cModuleType(const cModuleType &mt)
    : cObject(mt), create_func(mt.create_func), interface_name(cvx_strdup(mt.interface_name))
{
}

cModuleType::~cModuleType() noexcept(false)
{
    delete[] interface_name;
}

cModuleType &cModuleType::operator=(const cModuleType &mt)
{
    if (this == &mt)
        return *this;
    cObject::operator=(mt);
    setName(mt.name());
    create_func = mt.create_func;
    delete[] interface_name;
    interface_name = cvx_strdup(mt.interface_name);
    // The cached interface belongs to the old interface_name and has to be looked up again.
    iface = nullptr;
    return *this;
}

cModuleInterface *cModuleType::moduleInterface()
{
    // look again when any interface was destroyed since: ours may be the one
    if (!iface || ifaceLookupEpoch != cModuleInterface::destroyedInterfaces()) {
        // The count is stored before the search, but a failed search leaves iface null, so the
        // next call tries again even if the count hasn't changed.
        ifaceLookupEpoch = cModuleInterface::destroyedInterfaces();
        iface = findModuleInterface(interface_name);
        if (!iface)
            throw cRuntimeError(eNOMODIF, interface_name ? interface_name : "", name());
    }
    return iface;
}

cModule *cModuleType::createModuleObject()
{
    return create_func();
}

// A module that lives in another partition of a parallel run is stood in
// for by a placeholder. Its class comes with the parallel-simulation layer,
// so it is created by class name.
static cModule *createPlaceHolderModule(const char *modname)
{
    cPolymorphic *obj = createOneIfClassIsKnown("cPlaceHolderModule");
    cModule *mod = dynamic_cast<cModule *>(obj);
    if (!mod) {
        // obj is null if the class isn't registered, and non-null if it isn't a cModule; delete
        // copes with both.
        delete obj;
        throw cRuntimeError("Module `%s' would be created in another partition: parallel simulation is not available",
                            modname ? modname : "");
    }
    return mod;
}

cModule *cModuleType::create(const char *modname, cModule *parentmod)
{
    return create(modname, parentmod, -1, 0);
}

cModule *cModuleType::create(const char *modname, cModule *parentmod, int vectorsize, int index)
{
    cContextTypeSwitcher tmp(CTX_BUILD);

    // collect whatever the module's constructor creates
    cDefaultList tmplist;
    cDefaultList *oldlist = cObject::defaultOwner();
    cObject::setDefaultOwner(&tmplist);

    cModule *mod;
    try {
        // -1 tells a scalar module apart from element 0 of a vector.
        if (ev.isModuleLocal(parentmod, modname, vectorsize < 0 ? -1 : index))
            mod = createModuleObject();
        else
            mod = createPlaceHolderModule(modname);
    }
    catch (...) {
        // Without this, the default owner would go on pointing at tmplist, which is destroyed as
        // the exception leaves this function.
        cObject::setDefaultOwner(oldlist);
        throw;
    }

    mod->setName(modname);
    mod->setModuleType(this);
    if (vectorsize >= 0)
        mod->setIndex(index, vectorsize);

    if (parentmod)
        parentmod->insertSubmodule(mod);
    else
        simulation.setSystemModule(mod);

    // Objects made by the module's constructor were collected in tmplist and are handed to the
    // module before that list goes out of scope.
    mod->takeAllObjectsFrom(tmplist);
    cObject::setDefaultOwner(oldlist);

    // Gates and parameters are added once the module has its id and random number mapping, and the
    // environment is told last, when they exist. Parameter types aren't checked here;
    // checkParametersOf() does that.
    mod->setId(simulation.registerModule(mod));
    ev.getRNGMappingFor(mod);
    moduleInterface()->addParametersGatesTo(mod);
    ev.moduleCreated(mod);
    return mod;
}

void cModuleType::buildInside(cModule *mod)
{
    mod->buildInside();
}

cModule *cModuleType::createScheduleInit(const char *modname, cModule *parentmod)
{
    // create() would take a module without a parent as the new system module, so that case is
    // refused here.
    if (!parentmod)
        throw cRuntimeError("createScheduleInit(): parent module pointer cannot be NULL when creating module named '%s' of type %s",
                            modname ? modname : "", name());
    cModule *mod = create(modname, parentmod);
    mod->buildInside();
    mod->scheduleStart(simulation.simTime());
    mod->callInitialize();
    return mod;
}

//---- cLinkType

cLinkType::cLinkType(const char *name, cPar *(*d)(), cPar *(*e)(), cPar *(*dr)())
    : cChannelType(name), delayfunc(d), errorfunc(e), dataratefunc(dr)
{
}

cChannel *cLinkType::create(const char *name)
{
    cBasicChannel *ch = new cBasicChannel(name);
    ch->setChannelType(this);
    if (delayfunc)
        if (cPar *p = delayfunc()) {
            // The name has to be set before addPar(), which recognizes the cached parameters by
            // name; under another name the parameter would sit in the list but have no effect on
            // delivery. A null function or result leaves that property out, so its getter gives 0.
            p->setName("delay");
            ch->addPar(p);
        }
    if (errorfunc)
        if (cPar *p = errorfunc()) {
            p->setName("error");
            ch->addPar(p);
        }
    if (dataratefunc)
        if (cPar *p = dataratefunc()) {
            p->setName("datarate");
            ch->addPar(p);
        }
    return ch;
}
