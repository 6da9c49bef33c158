/*
 * Keeps the name, owner and life counts of kernel objects, and supplies readable type names and
 * tree visitors. A new object enters the current default owner, take() moves it to a holder,
 * drop() hands it back, and the destructor makes it leave its owner. The base versions of
 * yieldOwnership() and ownedObjectDeleted() refuse by throwing, so a holder that keeps them must
 * drop an object before it is deleted. Paths follow the same owner links upwards. Searches,
 * listings and snapshots run a visitor through forEachChild() and stop early by throwing
 * EndTraversalException.
 */
#include "sim/cobject.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <ostream>
#include <typeindex>
#include <unordered_map>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cdefaultlist.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

// Constructed before every other kernel global so that globals can be born into it.
cDefaultList defaultList __attribute__((init_priority(102))) ("");

// An address constant, so it is set before any constructor runs. The constructor of defaultList
// itself relies on that when insertIntoDefaultOwner() compares this pointer with the object being
// built.
cDefaultList *cObject::defaultowner = &defaultList;

Register_Class(cObject);
long cObject::total_objs = 0;
long cObject::live_objs = 0;
char cObject::fullpathbuf[1024];

//---- cPolymorphic

static std::string cleanTypeName(const char *mangled)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // If demangling fails, the raw name is used; the steps below then strip a leading length, so
    // "7cObject" becomes "cObject".
    std::string s = (status == 0 && demangled) ? demangled : mangled;
    free(demangled);
    if (s.compare(0, 6, "class ") == 0)
        s.erase(0, 6);
    size_t i = 0;
    while (i < s.size() && isdigit((unsigned char)s[i]))
        i++;
    s.erase(0, i);
    if (s.compare(0, 12, "std::__cxx11") == 0 || s.compare(0, 17, "std::basic_string") == 0)
        if (s.find("basic_string") != std::string::npos)
            return "std::string";
    // unqualified: drop namespace and enclosing-class prefixes outside template arguments
    int depth = 0;
    size_t cut = 0;
    // Example: in "sim::Box<a::B>" the first "::" sets cut to 5, while the one inside the brackets
    // is met at depth 1 and ignored, which leaves "Box<a::B>".
    for (size_t k = 0; k + 1 < s.size(); k++) {
        char c = s[k];
        if (c == '<' || c == '(')
            depth++;
        else if (c == '>' || c == ')')
            depth--;
        else if (depth == 0 && c == ':' && s[k + 1] == ':')
            cut = k + 2;
    }
    return s.substr(cut);
}

// className() is asked for often (descriptions, errors, inspectors); demangle each type once.
const char *cvxTypeName(const std::type_info &ti)
{
    // Allocated once and not deleted, so names stay available while globals are destroyed. Map
    // nodes do not move on a rehash, so pointers handed out earlier stay valid.
    static std::unordered_map<std::type_index, std::string> *cache = new std::unordered_map<std::type_index, std::string>();
    auto it = cache->find(std::type_index(ti));
    if (it == cache->end())
        it = cache->emplace(std::type_index(ti), cleanTypeName(ti.name())).first;
    return it->second.c_str();
}

const char *cPolymorphic::className() const
{
    // Inside a constructor or destructor, typeid yields the class whose body is running, not the
    // most derived one.
    return cvxTypeName(typeid(*this));
}

void cPolymorphic::info(char *buf)
{
    // The caller's buffer comes without a size, so it has to allow for the limit of 500 used
    // below.
    std::string s = info();
    cvx_strprettytrunc(buf, s.c_str(), 500);
}

cPolymorphic *cPolymorphic::dup() const
{
    throw cRuntimeError("The dup() method, declared in cPolymorphic, is not redefined in class %s", className());
}

cStructDescriptor *cPolymorphic::createDescriptor()
{
    return cvxCreateDescriptorFor(className(), this);
}

//---- cObject

cObject::cObject()
{
    memset(namebuf, 0, sizeof(namebuf));
    insertIntoDefaultOwner();
    total_objs++;
    live_objs++;
}

cObject::cObject(const char *s)
{
    memset(namebuf, 0, sizeof(namebuf));
    storeName(s);
    insertIntoDefaultOwner();
    total_objs++;
    live_objs++;
}

// Copies the name but not the owner: the copy goes to the current default owner, wherever the
// original is held.
cObject::cObject(const cObject &other) : cPolymorphic(other)
{
    memset(namebuf, 0, sizeof(namebuf));
    storeName(other.name());
    insertIntoDefaultOwner();
    total_objs++;
    live_objs++;
}

// Leaves the owner while the name can still be read for an error text, and frees the name last. A
// holder's refusal arrives as an exception, hence noexcept(false), but it does not save the
// object: derived parts are already destroyed by then.
cObject::~cObject() noexcept(false)
{
    if (ownerp == defaultowner) {
        defaultowner->doRemove(this);  // what the list's ownedObjectDeleted() does
    }
    else if (ownerp) {
        try {
            ownerp->ownedObjectDeleted(this);
        }
        catch (cException &e) {
            // the holder keeps a pointer to this object: report, and never throw while unwinding
            ev.objectDeleted(this);
            freeName();
            live_objs--;
            // The exception caught here no longer counts as uncaught, so a positive count means
            // another one is unwinding the stack. A second one leaving this destructor would then
            // end in std::terminate.
            if (std::uncaught_exceptions() > 0) {
                ev.printfmsg("Error: %s.", e.message());
                return;
            }
            throw;
        }
    }
    ev.objectDeleted(this);
    freeName();
    live_objs--;
}

void cObject::insertIntoDefaultOwner()
{
    // the global default list is itself a cObject but stays outside the tree
    if ((cObject *)defaultowner != this)
        defaultowner->doInsert(this);
}

// Valid only for a heap name; otherwise the characters of an inline name would be read as an
// address. memcpy is used because a char array guarantees no alignment for a pointer.
char *cObject::heapName() const
{
    char *p;
    memcpy(&p, namebuf, sizeof(p));
    return p;
}

void cObject::freeName()
{
    if (nameOnHeap()) {
        delete[] heapName();
        memset(namebuf, 0, sizeof(namebuf));
    }
}

// Overwrites namebuf without freeing an old heap name, which is left to the caller. Null and ""
// both give an empty name. "destination" has 11 characters and fills bytes 0 to 10, so byte 11
// stays zero and ends the string; "destinations" has 12, goes to the heap, and byte 11 becomes 1
// as the mark.
void cObject::storeName(const char *s)
{
    size_t len = s ? strlen(s) : 0;
    if (len <= 11) {
        memset(namebuf, 0, sizeof(namebuf));
        if (len)
            memcpy(namebuf, s, len);
    }
    else {
        char *p = cvx_strdup(s);
        memset(namebuf, 0, sizeof(namebuf));
        memcpy(namebuf, &p, sizeof(p));
        namebuf[11] = 1;
    }
}

void cObject::setName(const char *s)
{
    char *old = nameOnHeap() ? heapName() : nullptr;
    if (old == s && s)
        return;
    // s may point into our own inline name, which storeName() overwrites: copy it out first
    char inlinecopy[12];
    // Compared as integers, since ordering pointers into unrelated arrays is unspecified. An
    // inline name has at most 11 characters, so it fits inlinecopy with its terminator.
    std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(s);
    std::uintptr_t area = reinterpret_cast<std::uintptr_t>(namebuf);
    if (!old && s && addr >= area && addr < area + sizeof(namebuf)) {
        size_t len = strlen(s);
        memcpy(inlinecopy, s, len + 1);
        s = inlinecopy;
    }
    // the holder (if any) hears of the change with the old name still at hand
    char oldinline[sizeof(namebuf)];
    bool tell = ownerp && ownerp != static_cast<cObject *>(defaultowner);
    // A heap name survives through old, but storeName() wipes an inline one, so it is saved for
    // the callback.
    if (tell && !old)
        memcpy(oldinline, namebuf, sizeof(namebuf));
    storeName(s);  // a heap name is copied before the old array goes
    if (tell) {
        try {
            ownerp->ownedObjectRenamed(this, old ? old : oldinline);
        }
        catch (...) {
            // The new name is already stored and is not rolled back here; just the old array is
            // released before the exception goes on.
            delete[] old;
            throw;
        }
    }
    delete[] old;
}

bool cObject::isName(const char *s) const
{
    return cvx_strcmp(name(), s) == 0;
}

// Writes the owner's path first, recursively, then a dot and the object's own name. Callers should
// use the returned pointer: for a null buffer or one of 3 bytes or fewer it is a fixed message,
// not buf.
const char *cObject::fullPath(char *buf, int buflen) const
{
    if (!buf || buflen <= 3) {
        if (buf)
            *buf = '\0';
        return "(fullPath(): no buffer or buffer too small)";
    }
    char *p = buf;
    int rest = buflen;
    if (ownerp) {
        ownerp->fullPath(buf, buflen);
        int len = strlen(buf);
        p += len;
        rest -= len;
        // Example: with buflen 10 and owner path "net", rest is 7, the dot makes it 6, and the
        // name gets a limit of 5, which keeps one byte for the terminator.
        if (rest > 1) {
            *p++ = '.';
            *p = '\0';
            rest--;
        }
        if (rest <= 1)
            return buf;  // no room left for our own name
    }
    std::string fn = fullName();
    cvx_strprettytrunc(p, fn.c_str(), rest - 1);
    return buf;
}

std::string cObject::fullPath() const
{
    // start the buffer afresh: the recursive call writes from its beginning
    fullPath(fullpathbuf, sizeof(fullpathbuf));
    // Returned as a copy because the next call reuses the same static buffer; longer paths are cut
    // to its size.
    return std::string(fullpathbuf);
}

void cObject::ownedObjectDeleted(cObject *obj)
{
    refuseDeletionOf(obj);
}

void cObject::refuseDeletionOf(cObject *obj)
{
    // only soft owners let an object be deleted under them
    std::string objname = obj->fullName();
    std::string holder = fullPath();
    throw cRuntimeError("Object %s is currently in (%s)%s, it cannot be deleted. "
                        "If this error occurs inside %s, it needs to be changed "
                        "to call drop() before it can delete that object. "
                        "If this error occurs inside %s's destructor and %s is a class member, "
                        "%s needs to call drop() in the destructor",
                        objname.c_str(), className(), holder.c_str(),
                        className(), className(), objname.c_str(), className());
}

void cObject::yieldOwnership(cObject *obj, cObject *newowner)
{
    std::string objname = obj->fullName();
    std::string holder = fullPath();
    // removeFromOwnershipTree() passes a null newowner, and the message then ends in "into ()".
    std::string target = newowner ? newowner->fullPath() : std::string();
    throw cRuntimeError("(%s)%s is currently in (%s)%s, it cannot be inserted into (%s)%s",
                        obj->className(), objname.c_str(), className(), holder.c_str(),
                        newowner ? newowner->className() : "", target.c_str());
}

void cObject::take(cObject *obj)
{
    // Usually the object comes from the context module's list: leave it
    // directly, without the virtual call (the list's yieldOwnership is final).
    cObject *old = obj->ownerp;
    if (old == defaultowner)
        defaultowner->doRemove(obj);
    else if (old)
        old->yieldOwnership(obj, this);
    // Reached only once the old owner has let go: if yieldOwnership() throws, ownerp still names
    // the old owner.
    obj->ownerp = this;
}

void cObject::drop(cObject *obj)
{
    if (obj->ownerp != this) {
        std::string path = obj->fullPath();
        throw cRuntimeError(this, "drop(): not owner of object (%s)%s", obj->className(), path.c_str());
    }
    // The object is not left without an owner; a later take() can fetch it from the default list.
    defaultowner->doInsert(obj);
}

void cObject::dropAndDelete(cObject *obj)
{
    if (!obj)
        return;
    if (obj->ownerp != this) {
        std::string path = obj->fullPath();
        throw cRuntimeError(this, "dropAndDelete(): not owner of object (%s)%s", obj->className(), path.c_str());
    }
    // A soft owner has the object linked in its list, so it must be unlinked before the memory
    // goes.
    if (isSoftOwner())
        static_cast<cDefaultList *>(this)->doRemove(obj);
    // With a null owner the destructor skips both owner branches; otherwise it would ask this
    // object, whose base version refuses the deletion.
    obj->ownerp = nullptr;
    delete obj;
}

void cObject::copyNotSupported() const
{
    throw cRuntimeError(this, eCANTCOPY);
}

void cObject::removeFromOwnershipTree()
{
    // a container refuses (raises) rather than keep a pointer to an object it no longer owns
    if (ownerp)
        ownerp->yieldOwnership(this, nullptr);
}

void cObject::writeTo(std::ostream &os)
{
    os << "(" << className() << ") `" << fullPath() << "' begin\n";
    writeContents(os);
    os << "end\n\n";
}

void cObject::writeContents(std::ostream &os)
{
    os << detailedInfo() << "\n";
    os.flush();
    cPrintInfoVisitor v(os);
    v.processChildrenOf(this);
}

void cObject::netPack(cCommBuffer *buffer)
{
    buffer->pack(name());
}

void cObject::netUnpack(cCommBuffer *buffer)
{
    const char *s = nullptr;
    buffer->unpack(s);
    setName(s);
    // setName() has made its own copy, so the array from unpack() is released here.
    delete[] s;
}

// Starts at the children, so this object itself is not tested. With deep set, each child's subtree
// is searched before its next sibling, and the first match ends the search.
cObject *cObject::findObject(const char *objname, bool deep)
{
    if (deep) {
        cRecursiveObjectFinderVisitor v(objname);
        v.processChildrenOf(this);
        return v.result();
    }
    cChildObjectFinderVisitor v(objname);
    v.processChildrenOf(this);
    return v.result();
}

int cObject::cmpbyname(cObject *one, cObject *other)
{
    return cvx_strcmp(one->name(), other->name());
}

//---- visitors

bool cVisitor::process(cObject *obj)
{
    // The exception leaves all nested forEachChild() calls at once. False means the visitor
    // stopped early; other exceptions pass through to the caller.
    try {
        visit(obj);
    }
    catch (EndTraversalException &) {
        return false;
    }
    return true;
}

bool cVisitor::processChildrenOf(cObject *obj)
{
    try {
        obj->forEachChild(this);
    }
    catch (EndTraversalException &) {
        return false;
    }
    return true;
}

void cChildObjectFinderVisitor::visit(cObject *obj)
{
    if (cvx_strcmp(obj->name(), name.c_str()) == 0) {
        found = obj;
        throw EndTraversalException();
    }
}

void cRecursiveObjectFinderVisitor::visit(cObject *obj)
{
    if (cvx_strcmp(obj->name(), name.c_str()) == 0) {
        found = obj;
        throw EndTraversalException();
    }
    // Descends after testing obj, so an object is found before a descendant of the same name.
    obj->forEachChild(this);
}

void cPrintInfoVisitor::visit(cObject *obj)
{
    os << obj->info() << "\n";
}

void cSnapshotWriterVisitor::visit(cObject *obj)
{
    obj->writeTo(os);
    // A failed stream ends the whole traversal, so the rest of the tree is not visited for
    // nothing.
    if (os.fail() || os.bad())
        throw EndTraversalException();
    obj->forEachChild(this);
}
