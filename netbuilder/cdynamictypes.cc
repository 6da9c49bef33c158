/*
 * Turns the NED elements held by type objects into modules, networks and channels. A module comes
 * about in two steps: createModuleObject() returns an empty compound module, and its
 * doBuildInside() later goes back through the module type to buildInside(), where a NedBuilder
 * fills it. Channels are put together here, attribute by attribute. Builders are local to a call,
 * so the type objects keep no build state.
 */
#include "netbuilder/cdynamictypes.h"

#include <memory>

#include "ned/nedelements.h"
#include "netbuilder/nedbuilder.h"
#include "sim/cchannel.h"
#include "sim/cexception.h"
#include "sim/cpar.h"

//---- cDynamicModuleType

cDynamicModuleType::cDynamicModuleType(CompoundModuleNode *node)
    : cModuleType(node->name(), node->name(), nullptr), modulenode(node)
{
}

cDynamicModuleType::~cDynamicModuleType() noexcept(false)
{
    delete modulenode;
}

cModule *cDynamicModuleType::createModuleObject()
{
    return new cDynamicCompoundModule();
}

void cDynamicModuleType::buildInside(cModule *mod)
{
    NedBuilder builder;
    builder.buildInside(mod, modulenode);
}

//---- cDynamicCompoundModule

cDynamicCompoundModule &cDynamicCompoundModule::operator=(const cDynamicCompoundModule &mod)
{
    cCompoundModule::operator=(mod);
    return *this;
}

const char *cDynamicCompoundModule::className() const
{
    return moduleType() ? moduleType()->name() : "cDynamicCompoundModule";
}

void cDynamicCompoundModule::doBuildInside()
{
    // Null both for a module without a type and for one whose type was not defined in NED.
    cDynamicModuleType *type = dynamic_cast<cDynamicModuleType *>(moduleType());
    if (!type)
        throw cRuntimeError(this, "dynamic module builder: module has no NED-defined module type");
    type->buildInside(this);
}

//---- cDynamicNetworkType

cDynamicNetworkType::cDynamicNetworkType(NetworkNode *node) : cNetworkType(node->name()), networknode(node)
{
}

cDynamicNetworkType::~cDynamicNetworkType() noexcept(false)
{
    delete networknode;
}

void cDynamicNetworkType::setupNetwork()
{
    NedBuilder builder;
    builder.setupNetwork(networknode);
}

//---- cDynamicChannelType

cDynamicChannelType::cDynamicChannelType(ChannelNode *node) : cChannelType(node->name()), channelnode(node)
{
}

cDynamicChannelType::~cDynamicChannelType() noexcept(false)
{
    delete channelnode;
}

cChannel *cDynamicChannelType::create(const char *name)
{
    // Held by a unique_ptr so that a failing attribute does not leak the half-built channel.
    std::unique_ptr<cBasicChannel> channel(new cBasicChannel(name));
    channel->setChannelType(this);
    for (ChannelAttrNode *attr = channelnode->firstChannelAttrChild(); attr; attr = attr->nextChannelAttrSibling()) {
        try {
            ExpressionNode *value = NedBuilder::findExpression(attr, "value");
            if (!value)
                throw cRuntimeError("dynamic module builder: no value for channel attribute `%s'", attr->name());
            std::unique_ptr<cPar> par(new cPar(attr->name()));
            NedBuilder builder;
            // No modules are passed, so an attribute value that refers to a parameter ends in an
            // error.
            builder.assignParamValue(*par, value, nullptr, nullptr);
            NedBuilder::addChannelPar(*channel, par.release());
        }
        catch (cNedBuildError &) {
            throw;
        }
        catch (cRuntimeError &e) {
            if (!*attr->sourceLocation())
                throw;
            throw cNedBuildError(e, attr->sourceLocation());
        }
    }
    return channel.release();
}
