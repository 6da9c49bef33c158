// Descriptors of everything a network description can name: module
// interfaces (declared parameters and gates), module types (factories),
// channel and link types, network types. Compiled-in components register
// them at start-up; the NED loader adds more at run time.
#ifndef CORVEX_SIM_CCOMPONENTTYPE_H
#define CORVEX_SIM_CCOMPONENTTYPE_H

#include "sim/cobject.h"
#include "sim/onstartup.h"

class cModule;
class cChannel;
class cPar;

/**
 * The declared gates and parameters of a module type.
 */
class cModuleInterface : public cObject
{
  public:
    // One entry of a static declaration table: 'P' parameter, 'G' gate, 'E' end.
    struct DeclarationItem {
        char what;
        const char *name;
        const char *types;  // parameters: the allowed type letters
        char inout;         // gates: 'I' or 'O'
    };

  protected:
    struct sGateInfo {
        char *name;
        char type;
        bool vect;
    };
    struct sParamInfo {
        char *name;
        char *types;
    };

    // Counts destroyed interfaces, so that module types know when the one
    // they looked up may be gone (an identical redeclaration replaces it).
    static unsigned long destroyedCount;

    sGateInfo *gatev = nullptr;
    int ngate = 0;
    int gatecapacity = 0;
    sParamInfo *paramv = nullptr;
    int nparam = 0;
    int paramcapacity = 0;

    void checkConsistency();
    void freeDecls();

  public:
    explicit cModuleInterface(const char *name);
    cModuleInterface(const char *name, DeclarationItem *decltable);
    cModuleInterface(const cModuleInterface &mi);
    virtual ~cModuleInterface() noexcept(false);
    cModuleInterface &operator=(const cModuleInterface &mi);
    cModuleInterface *dup() const override;

    void allocateGateDecls(int n);
    void allocateParamDecls(int n);
    void addGateDecl(const char *name, char type, bool isvector = false);
    void addParamDecl(const char *name, const char *types);

    int numGates() const { return ngate; }
    int findGate(const char *name) const;
    const char *gateName(int g) const;
    char gateType(int g) const;
    bool isGateVector(int g) const;
    int numParams() const { return nparam; }
    int findParam(const char *name) const;
    const char *paramName(int p) const;
    const char *paramType(int p) const;
    bool isParamConst(int p) const;

    void addParametersGatesTo(cModule *module);
    void checkParametersOf(cModule *module);

    static unsigned long destroyedInterfaces() { return destroyedCount; }
};

typedef cModule *(*ModuleCreateFunc)();

/**
 * A factory of modules of one type.
 */
class cModuleType : public cObject
{
  protected:
    ModuleCreateFunc create_func;
    char *interface_name;
    cModuleInterface *iface = nullptr;
    unsigned long ifaceLookupEpoch = 0;  // cModuleInterface::destroyedInterfaces() at the lookup

    virtual cModule *createModuleObject();

  public:
    cModuleType(const char *classname, const char *interf_name, ModuleCreateFunc cf);
    cModuleType(const cModuleType &mi);
    virtual ~cModuleType() noexcept(false);
    cModuleType &operator=(const cModuleType &mi);
    cModuleType *dup() const override { return new cModuleType(*this); }

    virtual cModule *create(const char *name, cModule *parentmod, int vectorsize, int index);
    virtual cModule *create(const char *name, cModule *parentmod);
    virtual void buildInside(cModule *mod);
    virtual cModule *createScheduleInit(const char *name, cModule *parentmod);
    virtual cModuleInterface *moduleInterface();
    const char *interfaceName() const { return interface_name; }
};

/**
 * A factory of channels.
 */
class cChannelType : public cObject
{
  public:
    explicit cChannelType(const char *name = nullptr) : cObject(name) {}
    cChannelType(const cChannelType &ct) : cObject(ct) { copyNotSupported(); }
    cChannelType &operator=(const cChannelType &) { copyNotSupported(); return *this; }
    virtual cChannel *create(const char *name) = 0;
};

/**
 * A compiled link declaration: a basic channel with delay, error and data rate.
 */
class cLinkType : public cChannelType
{
  private:
    cPar *(*delayfunc)();
    cPar *(*errorfunc)();
    cPar *(*dataratefunc)();

  public:
    cLinkType(const char *name, cPar *(*d)(), cPar *(*e)(), cPar *(*dr)());
    cLinkType(const cLinkType &lt) : cChannelType(lt) { copyNotSupported(); }
    cLinkType &operator=(const cLinkType &) { copyNotSupported(); return *this; }
    cLinkType *dup() const override { copyNotSupported(); return nullptr; }
    cChannel *create(const char *name) override;
};

/**
 * A network: setupNetwork() creates the system module and everything below it.
 */
class cNetworkType : public cObject
{
  public:
    explicit cNetworkType(const char *name = nullptr) : cObject(name) {}
    cNetworkType(const cNetworkType &n) : cObject(n) { copyNotSupported(); }
    cNetworkType &operator=(const cNetworkType &) { copyNotSupported(); return *this; }
    virtual void setupNetwork() = 0;
};

cModuleInterface *findModuleInterface(const char *name);
cModuleType *findModuleType(const char *name);
cChannelType *findChannelType(const char *name);
cLinkType *findLink(const char *name);
cNetworkType *findNetwork(const char *name);

void cvxRegisterModuleType(cModuleType *t);
void cvxRegisterModuleInterface(cModuleInterface *mi);
void cvxRegisterNetwork(cNetworkType *nt);
void cvxRegisterChannelType(cChannelType *ct);

// Define_Module(CLASS): registers the module type CLASS (interface name CLASS).
#define Define_Module(CLASSNAME) \
    static cModule *CVX_CONCAT(__modcreatefunc_, __LINE__)() { return new CLASSNAME(); } \
    EXECUTE_ON_STARTUP(cvxRegisterModuleType(new cModuleType(#CLASSNAME, #CLASSNAME, CVX_CONCAT(__modcreatefunc_, __LINE__))))

// Define_Module_Like(CLASS, INTERFACE): registers CLASS with another interface.
#define Define_Module_Like(CLASSNAME, INTERFACENAME) \
    static cModule *CVX_CONCAT(__modcreatefunc_, __LINE__)() { return new CLASSNAME(); } \
    EXECUTE_ON_STARTUP(cvxRegisterModuleType(new cModuleType(#CLASSNAME, #INTERFACENAME, CVX_CONCAT(__modcreatefunc_, __LINE__))))

// Module interface declaration:
//   ModuleInterface(Node)
//       Parameter(address, ParType_String)
//       Gate(out[], GateDir_Output)
//   EndInterface
//   Register_ModuleInterface(Node)
#define ModuleInterface(CLASSNAME) static cModuleInterface::DeclarationItem CLASSNAME##__descr[] = {
#define Parameter(NAME, TYPES) {'P', #NAME, TYPES, 0},
#define Gate(NAME, DIRECTION) {'G', #NAME, nullptr, DIRECTION},
#define EndInterface {'E', nullptr, nullptr, 0}};
#define Register_ModuleInterface(CLASSNAME) \
    EXECUTE_ON_STARTUP(cvxRegisterModuleInterface(new cModuleInterface(#CLASSNAME, CLASSNAME##__descr)))

#define ParType_Const "#"
#define ParType_Any "*"
#define ParType_Numeric "LDFTXCB"
#define ParType_Bool "B"
#define ParType_String "S"
#define ParType_XML "M"
#define GateDir_Input 'I'
#define GateDir_Output 'O'

// Define_Network(NAME, CLASS): registers a network type object of class CLASS.
#define Define_Network(CLASSNAME) \
    EXECUTE_ON_STARTUP(cvxRegisterNetwork(new CLASSNAME()))

#endif
