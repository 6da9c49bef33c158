/*
 * Walks the object tree: visit() receives one object and passes the visitor on with
 * forEachChild(), so the recursion runs through the objects themselves. The visitors differ in
 * whether they keep an object and whether they go below it. The collecting ones share a growing
 * pointer array filled by addObject(), which can end the walk with an exception. The array is
 * freed with the visitor, the objects in it are not. Filters and limits have to be set before the
 * walk starts.
 */
#include "rovuv/objvisitors.h"

#include <cstring>

#include "envir/cpatternmatcher.h"
#include "rovuv/tkapp.h"
#include "sim/cchannel.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/cmodule.h"
#include "sim/coutvector.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"
#include "sim/cstatistic.h"
#include "sim/cwatch.h"

cCollectObjectsVisitor::cCollectObjectsVisitor()
{
    cap = 16;
    arr = new cObject *[cap];
}

cCollectObjectsVisitor::~cCollectObjectsVisitor()
{
    delete[] arr;
}

void cCollectObjectsVisitor::addObject(cObject *obj)
{
    // Doubles the array when it is full: the 17th object finds siz and cap at 16, so 32 slots are
    // allocated and the 16 pointers copied. Pointers obtained earlier from getArray() dangle after
    // this.
    if (siz >= cap) {
        cObject **arr2 = new cObject *[2 * cap];
        memcpy(arr2, arr, siz * sizeof(cObject *));
        delete[] arr;
        arr = arr2;
        cap *= 2;
    }
    arr[siz++] = obj;
    // The object is stored before the check, so a limit of 5 ends the walk with exactly 5 objects
    // in the array. The exception leaves all nested visit() calls at once. A limit of 0 means no
    // limit.
    if (sizelimit && siz >= sizelimit)
        throw EndTraversalException();
}

// Adds the object before its children, so a parent stands ahead of its descendants in the array.
void cCollectObjectsVisitor::visit(cObject *obj)
{
    addObject(obj);
    obj->forEachChild(this);
}

// Descends from the parent alone and adds whatever else arrives without going below it. The parent
// itself is not collected.
void cCollectChildrenVisitor::visit(cObject *obj)
{
    if (obj == parent)
        obj->forEachChild(this);
    else
        addObject(obj);
}

void cCountChildrenVisitor::visit(cObject *obj)
{
    if (obj == parent)
        obj->forEachChild(this);
    else
        count++;
}

//----

cFilteredCollectObjectsVisitor::~cFilteredCollectObjectsVisitor()
{
    delete classnamepattern;
    delete objfullpathpattern;
}

// May be called again: the old matchers are replaced. Both pointers are nulled before a new
// matcher is built, so if setPattern() throws, the destructor does not free an old one twice, and
// the half-made one is still freed.
void cFilteredCollectObjectsVisitor::setFilterPars(unsigned cat, const char *classnamepatt, const char *objfullpathpatt)
{
    category = cat;
    delete classnamepattern;
    delete objfullpathpattern;
    classnamepattern = objfullpathpattern = nullptr;
    if (classnamepatt && *classnamepatt) {
        classnamepattern = new cPatternMatcher();
        classnamepattern->setPattern(classnamepatt, false, true, false);
    }
    if (objfullpathpatt && *objfullpathpatt) {
        objfullpathpattern = new cPatternMatcher();
        objfullpathpattern->setPattern(objfullpathpatt, false, true, false);
    }
}

// An 'a' anywhere wins over the other letters, and unknown letters are ignored. "mq" gives 1 | 2 =
// 3; null or empty text gives 0, with which visit() collects nothing.
unsigned cFilteredCollectObjectsVisitor::categoriesFromLetters(const char *letters)
{
    if (!letters)
        return 0;
    if (strchr(letters, 'a'))
        return CATEGORY_ALL;
    unsigned c = 0;
    if (strchr(letters, 'm'))
        c |= CATEGORY_MODULES;
    if (strchr(letters, 'q'))
        c |= CATEGORY_QUEUES;
    if (strchr(letters, 's'))
        c |= CATEGORY_STATISTICS;
    if (strchr(letters, 'g'))
        c |= CATEGORY_MESSAGES;
    if (strchr(letters, 'v'))
        c |= CATEGORY_VARIABLES;
    if (strchr(letters, 'p'))
        c |= CATEGORY_MODPARAMS;
    if (strchr(letters, 'c'))
        c |= CATEGORY_CHANSGATES;
    if (strchr(letters, 'o'))
        c |= CATEGORY_OTHERS;
    return c;
}

void cFilteredCollectObjectsVisitor::visit(cObject *obj)
{
    bool ok = category == CATEGORY_ALL;
    if (!ok) {
        // Tracks whether the object belongs to a named category, chosen or not. A queue is
        // therefore not taken as "other" when queues are switched off.
        bool known = false;
        auto test = [&](bool is, unsigned cat) {
            if (is) {
                known = true;
                if (category & cat)
                    ok = true;
            }
        };
        test(dynamic_cast<cModule *>(obj) != nullptr, CATEGORY_MODULES);
        test(dynamic_cast<cQueue *>(obj) != nullptr, CATEGORY_QUEUES);
        // Watches count as statistics here and as variables below, so either category brings them
        // in.
        test(dynamic_cast<cOutVector *>(obj) || dynamic_cast<cWatchBase *>(obj) || dynamic_cast<cStatistic *>(obj),
             CATEGORY_STATISTICS);
        test(dynamic_cast<cMessage *>(obj) != nullptr, CATEGORY_MESSAGES);
        test(dynamic_cast<cWatchBase *>(obj) != nullptr, CATEGORY_VARIABLES);
        test(dynamic_cast<cModulePar *>(obj) != nullptr, CATEGORY_MODPARAMS);
        test(dynamic_cast<cChannel *>(obj) || dynamic_cast<cGate *>(obj), CATEGORY_CHANSGATES);
        if (!known && (category & CATEGORY_OTHERS))
            ok = true;
    }
    // The patterns narrow the choice further, and the path is built just for objects that passed
    // the categories.
    if (ok && objfullpathpattern)
        ok = objfullpathpattern->matches(obj->fullPath().c_str());
    if (ok && classnamepattern)
        ok = classnamepattern->matches(obj->className());
    if (ok)
        addObject(obj);
    obj->forEachChild(this);
}

//----

cInspectByNameVisitor::cInspectByNameVisitor(const char *path, const char *cls, int typ, const char *geom)
    : fullpath(path ? path : ""), classname(cls ? cls : ""), type(typ), geometry(geom ? geom : "")
{
}

void cInspectByNameVisitor::visit(cObject *obj)
{
    // The path test prunes by prefix: looking for "net.a.q", the walk enters "net" and "net.a" but
    // turns back at "net.b". "net.a1" is entered for "net.a10.q" too, which costs time but opens
    // nothing wrong, since the full path is compared below.
    std::string objpath = obj->fullPath();
    // modules and the event set hold only objects whose path starts with theirs
    if ((dynamic_cast<cModule *>(obj) || dynamic_cast<cMessageHeap *>(obj)) &&
        fullpath.compare(0, objpath.size(), objpath) != 0)
        return;
    if (objpath != fullpath || classname != obj->className()) {
        obj->forEachChild(this);
        return;
    }
    // An inspector of this type that is already open is left as it is. The walk does not go below
    // a match but continues with its siblings, so further objects of the same path and class are
    // handled too.
    TCorvexTkApp *app = getTkApp();
    if (app && !app->lookupInspector(obj, type))
        app->openInspector(obj, type, geometry.c_str());
}
