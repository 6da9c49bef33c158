/*
 * Parses a NED file into an element tree, runs two validators over it, checks that its top-level
 * elements can be registered, and only then changes the kernel's type lists. The order matters: a
 * throw from one of the early stages leaves the lists untouched. During registration, an object
 * whose name is declared again moves from its list into retiredRegistrations before the new one
 * goes in. Compiled module types that use a replaced interface are swapped for copies too. NED
 * errors are kept in state outside the loader, so it is cleared before parsing and tested after
 * each stage.
 */
#include "netbuilder/nedloader.h"

#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "ned/neddtdvalidator.h"
#include "ned/nedbasicvalidator.h"
#include "ned/nedelements.h"
#include "ned/nederror.h"
#include "ned/nedparser.h"
#include "netbuilder/cdynamictypes.h"
#include "sim/carray.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cregistrylists.h"
#include "sim/onstartup.h"

// The kernel's hook for loading NED files (null until this loader is linked in).
extern void (*cvxNedFileLoader)(const char *fname);

EXECUTE_ON_STARTUP(cvxNedFileLoader = cvxLoadNedFile);

// Registrations replaced by a newer declaration are kept, not deleted:
// modules, channels and the current network may still point to their types.
static std::vector<cObject *> *retiredRegistrations;

// Once obj is off the list, a lookup by name can no longer return it, so callers retire the old
// registration before they add the new one.
static void retire(cArray *list, cObject *obj)
{
    list->remove(obj);
    obj->removeFromOwnershipTree();
    // Created on first use and never freed, so the retired objects stay valid until the process
    // ends.
    if (!retiredRegistrations)
        retiredRegistrations = new std::vector<cObject *>();
    retiredRegistrations->push_back(obj);
}

// Compares the whole string, and an empty datatype counts as numeric. For "numeric const" the two
// macros are adjacent string literals that the compiler joins into one code string.
static const char *paramTypesFor(const char *datatype)
{
    if (!strcmp(datatype, "numeric") || !*datatype)
        return ParType_Numeric;
    if (!strcmp(datatype, "numeric const"))
        return ParType_Numeric ParType_Const;
    if (!strcmp(datatype, "string"))
        return ParType_String;
    if (!strcmp(datatype, "bool"))
        return ParType_Bool;
    if (!strcmp(datatype, "xml"))
        return ParType_XML;
    return ParType_Any;
}

// Builds the interface in two passes: the children are counted to size the declaration tables,
// then walked again to fill them. Both passes must select the same children. A module without a
// params or gates section gets a table of size 0. The caller receives a new object.
cModuleInterface *cvxCreateModuleInterface(NEDElement *modulenode)
{
    cModuleInterface *iface = new cModuleInterface(modulenode->attribute("name"));
    ParamsNode *params = (ParamsNode *)modulenode->firstChildWithTag(NED_PARAMS);
    GatesNode *gates = (GatesNode *)modulenode->firstChildWithTag(NED_GATES);
    iface->allocateParamDecls(params ? params->numChildrenWithTag(NED_PARAM) : 0);
    iface->allocateGateDecls(gates ? gates->numChildrenWithTag(NED_GATE) : 0);
    if (params)
        for (ParamNode *p = params->firstParamChild(); p; p = p->nextParamSibling())
            iface->addParamDecl(p->name(), paramTypesFor(p->dataType()));
    // A direction other than NED_GATEDIR_INPUT is recorded as output.
    if (gates)
        for (GateNode *g = gates->firstGateChild(); g; g = g->nextGateSibling())
            iface->addGateDecl(g->name(), g->direction() == NED_GATEDIR_INPUT ? 'I' : 'O', g->isVector());
    return iface;
}

// A compiled module type remembers its interface once it has created a
// module; it is registered anew (a copy without that memory) so that it
// takes up the replacing declaration.
static void refreshTypesOf(const char *ifacename)
{
    // Matching types are gathered first, because retire() and the new registration change modtypes
    // and would disturb a walk by index.
    std::vector<cModuleType *> stale;
    for (int i = 0; i < modtypes->items(); i++) {
        cModuleType *t = dynamic_cast<cModuleType *>(modtypes->get(i));
        // The typeid test accepts exactly cModuleType, so objects of derived classes are left
        // alone even when their interface name matches.
        if (t && typeid(*t) == typeid(cModuleType) && strcmp(t->interfaceName(), ifacename) == 0)
            stale.push_back(t);
    }
    for (cModuleType *t : stale) {
        // The copy is made while the old type is still intact, and the old one leaves the list
        // first so that the two don't stand there under one name.
        cModuleType *fresh = t->dup();
        retire(modtypes, t);
        cvxRegisterModuleType(fresh);
    }
}

// The old interface is looked up before the new one is registered, otherwise the search could
// return the new object itself. Shared by simple and compound modules; what only fills in the
// warning text.
static void registerInterface(NEDElement *node, const char *what)
{
    cModuleInterface *iface = cvxCreateModuleInterface(node);
    if (cModuleInterface *old = findModuleInterface(iface->name())) {
        ev.printf("Warning: replacing existing declaration for %s `%s'\n", what, iface->name());
        retire(modinterfaces, old);
        refreshTypesOf(iface->name());
    }
    cvxRegisterModuleInterface(iface);
}

// Must agree with the switch in cvxLoadNedFile(): a tag added here without a case of its own there
// would end up in the default branch and be deleted like an import.
static bool isLoadable(int tagcode)
{
    return tagcode == NED_IMPORT || tagcode == NED_SIMPLE_MODULE || tagcode == NED_COMPOUND_MODULE ||
           tagcode == NED_NETWORK || tagcode == NED_CHANNEL;
}

void cvxLoadNedFile(const char *filename)
{
    if (!filename)
        filename = "";

    // The library's error lines become part of one error that names the file
    // and the first problems found in it, with their lines.
    NEDErrorCollector collected;
    auto fail = [&](const char *what) {
        std::string details = collected.summary();
        throw cRuntimeError("%s `%s'%s%s", what, filename, details.empty() ? "" : ": ", details.c_str());
    };

    // Errors left over from an earlier load would otherwise make this file fail.
    clearNedErrors();
    NEDParser parser;
    bool readable = parser.parseFile(filename);
    // The unique_ptr frees the tree when one of the checks below throws.
    std::unique_ptr<NedFileNode> tree(parser.takeTree());
    if (!readable || !tree || nedErrorsOccurred())
        fail("errors while loading or parsing file");

    // the validators report through the error flag; an internal error also throws
    try {
        NEDDTDValidator().validate(tree.get());
    }
    catch (NEDException *e) {
        // The exception is thrown by pointer, so the handler has to free it. Whether loading goes
        // on is decided by the error flag tested next.
        delete e;
    }
    if (nedErrorsOccurred())
        fail("errors during DTD validation of file");
    try {
        NEDBasicValidator().validate(tree.get());
    }
    catch (NEDException *e) {
        delete e;
    }
    if (nedErrorsOccurred())
        fail("errors during validation of file");

    // refuse the file before anything of it is registered
    for (NEDElement *child = tree->firstChild(); child; child = child->nextSibling()) {
        if (!isLoadable(child->tagCode())) {
            const char *loc = child->sourceLocation();
            if (*loc)
                throw cRuntimeError("%s: Error loading `%s': unsupported element", loc, child->tagName());
            throw cRuntimeError("Error loading `%s': unsupported element", child->tagName());
        }
    }

    // Removing the first child each time both ends the loop and detaches the element, so that
    // deleting the tree later doesn't touch it. From here on each case settles the element's fate:
    // simple modules and imports are deleted, the others are handed to the dynamic type built from
    // them.
    while (NEDElement *child = tree->firstChild()) {
        tree->removeChild(child);
        switch (child->tagCode()) {
            case NED_SIMPLE_MODULE:
                registerInterface(child, "simple module type");
                delete child;
                break;
            case NED_COMPOUND_MODULE: {
                CompoundModuleNode *node = (CompoundModuleNode *)child;
                registerInterface(node, "compound module type");
                // No warning here, as registerInterface() has already given one if the name had an
                // interface.
                if (cModuleType *old = findModuleType(node->name()))
                    retire(modtypes, old);
                cvxRegisterModuleType(new cDynamicModuleType(node));
                break;
            }
            case NED_NETWORK: {
                NetworkNode *node = (NetworkNode *)child;
                if (cNetworkType *old = findNetwork(node->name())) {
                    ev.printf("Warning: replacing existing declaration for network `%s'\n", node->name());
                    retire(networks, old);
                }
                cvxRegisterNetwork(new cDynamicNetworkType(node));
                break;
            }
            case NED_CHANNEL: {
                // The new type is built before the lookup because its own name serves as the
                // search key; it isn't on the list yet, so the lookup can only return an earlier
                // type.
                cDynamicChannelType *type = new cDynamicChannelType((ChannelNode *)child);
                if (cChannelType *old = findChannelType(type->name())) {
                    ev.printf("Warning: replacing existing declaration for channel type `%s'\n", type->name());
                    retire(channeltypes, old);
                }
                cvxRegisterChannelType(type);
                break;
            }
            default:  // import
                delete child;
                break;
        }
    }
}
