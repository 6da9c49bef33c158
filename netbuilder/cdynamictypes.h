// Module, network and channel types defined by NED files loaded at run time.
// Each owns the NED element it was loaded from and interprets it with a
// NedBuilder whenever something of that type is built.
#ifndef CORVEX_NETBUILDER_CDYNAMICTYPES_H
#define CORVEX_NETBUILDER_CDYNAMICTYPES_H

#include "sim/ccomponenttype.h"
#include "sim/cmodule.h"

class CompoundModuleNode;
class NetworkNode;
class ChannelNode;

/**
 * A compound module type defined in NED; its name and interface name are the
 * element's name.
 */
class cDynamicModuleType : public cModuleType
{
  private:
    CompoundModuleNode *modulenode;

  protected:
    cModule *createModuleObject() override;

  public:
    // Takes ownership of the element.
    explicit cDynamicModuleType(CompoundModuleNode *node);
    cDynamicModuleType(const cDynamicModuleType &t) = delete;
    cDynamicModuleType &operator=(const cDynamicModuleType &) = delete;
    ~cDynamicModuleType() noexcept(false) override;
    cDynamicModuleType *dup() const override { copyNotSupported(); return nullptr; }

    // Creates and connects the submodules of mod from the NED definition.
    void buildInside(cModule *mod) override;
    CompoundModuleNode *moduleNode() const { return modulenode; }
};

/**
 * A compound module whose inside is built from a NED definition; it reports
 * its module type's name as its class name.
 */
class cDynamicCompoundModule : public cCompoundModule
{
  protected:
    void doBuildInside() override;

  public:
    cDynamicCompoundModule() {}
    cDynamicCompoundModule(const cDynamicCompoundModule &mod) : cCompoundModule(mod) {}
    cDynamicCompoundModule &operator=(const cDynamicCompoundModule &mod);
    const char *className() const override;
};

/**
 * A network defined in NED.
 */
class cDynamicNetworkType : public cNetworkType
{
  private:
    NetworkNode *networknode;

  public:
    // Takes ownership of the element.
    explicit cDynamicNetworkType(NetworkNode *node);
    ~cDynamicNetworkType() noexcept(false) override;
    void setupNetwork() override;
    NetworkNode *networkNode() const { return networknode; }
};

/**
 * A channel type defined in NED: every channel it creates is a basic channel
 * carrying the definition's attributes as parameters.
 */
class cDynamicChannelType : public cChannelType
{
  private:
    ChannelNode *channelnode;

  public:
    // Takes ownership of the element.
    explicit cDynamicChannelType(ChannelNode *node);
    ~cDynamicChannelType() noexcept(false) override;
    cDynamicChannelType *dup() const override { copyNotSupported(); return nullptr; }
    cChannel *create(const char *name) override;
    ChannelNode *channelNode() const { return channelnode; }
};

#endif
