#include "ned/nedelement.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ned/nederror.h"

long NEDElement::lastid = 0;

// Element memory: per size (in steps of 16 bytes) a list of freed places,
// and new places cut from large blocks. Blocks are kept for the program's
// life, each thread cutting from its own, and a freed place serves the next
// element of its size. Sanitizer builds use the ordinary heap, so that they
// still see every element's use after deletion.
#if defined(__SANITIZE_ADDRESS__)
#define NEDELEMENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEDELEMENT_POOL 0
#endif
#endif
#ifndef NEDELEMENT_POOL
#define NEDELEMENT_POOL 1
#endif

#if NEDELEMENT_POOL
namespace {
constexpr size_t POOL_STEP = 16;
constexpr size_t POOL_MAX = 1024;  // larger elements go to the heap
constexpr size_t POOL_BLOCK = 256 * 1024;

struct FreePlace {
    FreePlace *next;
};

struct ElementPool {
    FreePlace *free[POOL_MAX / POOL_STEP + 1] = {};
    char *cut = nullptr;
    size_t room = 0;
};

thread_local ElementPool elementPool;

// every block taken, so that they stay reachable
std::mutex poolBlocksMutex;
std::vector<char *> *poolBlocks = new std::vector<char *>();
}  // namespace
#endif

void *NEDElement::operator new(size_t size)
{
#if NEDELEMENT_POOL
    if (size <= POOL_MAX) {
        size_t steps = (size + POOL_STEP - 1) / POOL_STEP;
        ElementPool &pool = elementPool;
        if (FreePlace *place = pool.free[steps]) {
            pool.free[steps] = place->next;
            return place;
        }
        size_t bytes = steps * POOL_STEP;
        if (bytes > pool.room) {
            char *block = static_cast<char *>(::operator new(POOL_BLOCK));
            {
                std::lock_guard<std::mutex> lock(poolBlocksMutex);
                poolBlocks->push_back(block);
            }
            pool.cut = block;
            pool.room = POOL_BLOCK;
        }
        void *p = pool.cut;
        pool.cut += bytes;
        pool.room -= bytes;
        return p;
    }
#endif
    return ::operator new(size);
}

void NEDElement::operator delete(void *p, size_t size)
{
    if (!p)
        return;
#if NEDELEMENT_POOL
    if (size <= POOL_MAX) {
        size_t steps = (size + POOL_STEP - 1) / POOL_STEP;
        ElementPool &pool = elementPool;
        FreePlace *place = static_cast<FreePlace *>(p);
        place->next = pool.free[steps];
        pool.free[steps] = place;
        return;
    }
#endif
    ::operator delete(p, size);
}

NEDElement::NEDElement() : id_(++lastid)
{
}

NEDElement::~NEDElement()
{
    if (parent_)
        parent_->removeChild(this);
    delete userdata_;
    userdata_ = nullptr;

    // The children go first to last, each with its whole subtree, in the order
    // a recursive deletion would take. Without the recursion, though: parsed
    // expressions can be thousands of levels deep. A child with children of
    // its own loses its user data first (as its destructor would start), then
    // its children move up in front of it; every element moves at most once.
    while (NEDElement *child = firstchild_) {
        if (!child->firstchild_) {
            delete child;  // unlinks itself
            continue;
        }
        delete child->userdata_;
        child->userdata_ = nullptr;
        NEDElement *first = child->firstchild_, *last = child->lastchild_;
        for (NEDElement *node = first; node; node = node->nextsibling_)
            node->parent_ = this;
        last->nextsibling_ = child;
        child->prevsibling_ = last;
        firstchild_ = first;  // child was the first child, so first has no predecessor
        child->firstchild_ = child->lastchild_ = nullptr;
    }
}

void NEDElement::applyDefaults()
{
    int n = numAttributes();
    for (int i = 0; i < n; i++) {
        const char *def = attributeDefault(i);
        if (def && *def)
            setAttribute(i, def);
    }
}

// Location texts live in a pool as long as the program. A "file:line" text
// is found by file, then by line number in a table per file (a large file's
// lines would otherwise make a hash table of a million strings, each lookup a
// cache miss); the texts themselves are packed into large blocks.
namespace {
struct LocationPool {
    std::unordered_map<std::string, std::vector<const char *>> byfile;
    std::unordered_set<std::string> other;  // texts that are not "file:line"
    std::string lastfile;
    std::vector<const char *> *lastlines = nullptr;
    char *block = nullptr;
    size_t blockfree = 0;

    const char *copy(const char *s, size_t len)
    {
        if (len + 1 > blockfree) {
            size_t size = std::max<size_t>(len + 1, 256 * 1024);
            block = new char[size];  // kept for the program's life
            blockfree = size;
        }
        char *p = block;
        memcpy(p, s, len);
        p[len] = '\0';
        block += len + 1;
        blockfree -= len + 1;
        return p;
    }

    const char *intern(const char *loc)
    {
        size_t len = strlen(loc);
        size_t colon = len;
        while (colon > 0 && loc[colon - 1] >= '0' && loc[colon - 1] <= '9')
            colon--;
        if (colon == 0 || colon == len || len - colon > 9 || loc[colon - 1] != ':')
            return other.insert(loc).first->c_str();
        size_t filelen = colon - 1;
        long line = strtol(loc + colon, nullptr, 10);
        if (line > (1L << 24))  // no table of that size for one text
            return other.insert(loc).first->c_str();
        if (!lastlines || lastfile.size() != filelen || memcmp(lastfile.data(), loc, filelen) != 0) {
            lastfile.assign(loc, filelen);
            lastlines = &byfile[lastfile];
        }
        std::vector<const char *> &lines = *lastlines;
        if ((size_t)line >= lines.size())
            lines.resize(std::max<size_t>((size_t)line + 1, 2 * lines.size()), nullptr);
        const char *&text = lines[(size_t)line];
        // "f:07" and "f:7" are different texts of one line: keep what was given
        if (!text || strcmp(text, loc) != 0)
            text = copy(loc, len);
        return text;
    }
};
}  // namespace

void NEDElement::setSourceLocation(const char *loc)
{
    static LocationPool *pool = new LocationPool();
    static const char *last = "";
    if (!loc || !*loc)
        srcloc_ = "";
    else if (strcmp(loc, last) == 0)
        srcloc_ = last;  // the elements of one line come one after the other
    else
        srcloc_ = last = pool->intern(loc);
}

int NEDElement::findAttribute(const char *name) const
{
    if (!name)
        return -1;
    // Parser, validators and builder ask for the same few names (string
    // literals) of every element: remember where (element kind, name pointer)
    // was found, or that it was not there, and check that one place first.
    // The name behind the pointer is compared too: it may be a buffer that
    // held another name before.
    struct Slot {
        int tag;
        int index;  // -1: the kind has no attribute of that name
        const char *name;
        char missing[40];  // the name that was not found, when short enough
    };
    static Slot cache[256];
    int tag = tagCode();
    Slot &slot = cache[((reinterpret_cast<uintptr_t>(name) >> 3) ^ (unsigned)tag * 40503u) & 255];
    if (slot.name == name && slot.tag == tag) {
        if (slot.index >= 0) {
            const char *attname = attributeName(slot.index);
            if (attname && (attname == name || strcmp(attname, name) == 0))
                return slot.index;
        }
        else if (strcmp(slot.missing, name) == 0) {
            return -1;
        }
    }
    int n = numAttributes();
    for (int i = 0; i < n; i++) {
        const char *attname = attributeName(i);
        if (attname && strcmp(attname, name) == 0) {
            slot.tag = tag;
            slot.index = i;
            slot.name = name;
            return i;
        }
    }
    size_t len = strlen(name);
    if (len < sizeof(slot.missing)) {
        slot.tag = tag;
        slot.index = -1;
        slot.name = name;
        memcpy(slot.missing, name, len + 1);
    }
    return -1;
}

const char *NEDElement::attribute(const char *name) const
{
    int index = findAttribute(name);
    return index < 0 ? nullptr : attribute(index);
}

void NEDElement::setAttribute(const char *name, const char *value)
{
    int index = findAttribute(name);
    if (index >= 0)
        setAttribute(index, value);
}

const char *NEDElement::attributeDefault(const char *name) const
{
    int index = findAttribute(name);
    return index < 0 ? nullptr : attributeDefault(index);
}

void NEDElement::appendChild(NEDElement *node)
{
    if (node->parent_)
        node->parent_->removeChild(node);
    node->parent_ = this;
    node->prevsibling_ = lastchild_;
    node->nextsibling_ = nullptr;
    if (lastchild_)
        lastchild_->nextsibling_ = node;
    else
        firstchild_ = node;
    lastchild_ = node;
}

void NEDElement::insertChildBefore(NEDElement *where, NEDElement *node)
{
    if (!where) {
        appendChild(node);
        return;
    }
    if (node == where)
        return;
    if (node->parent_)
        node->parent_->removeChild(node);
    node->parent_ = this;
    node->prevsibling_ = where->prevsibling_;
    node->nextsibling_ = where;
    where->prevsibling_ = node;
    if (node->prevsibling_)
        node->prevsibling_->nextsibling_ = node;
    else
        firstchild_ = node;
}

NEDElement *NEDElement::removeChild(NEDElement *node)
{
    if (node->prevsibling_)
        node->prevsibling_->nextsibling_ = node->nextsibling_;
    else
        firstchild_ = node->nextsibling_;
    if (node->nextsibling_)
        node->nextsibling_->prevsibling_ = node->prevsibling_;
    else
        lastchild_ = node->prevsibling_;
    node->parent_ = node->prevsibling_ = node->nextsibling_ = nullptr;
    return node;
}

NEDElement *NEDElement::firstChildWithTag(int tagcode) const
{
    for (NEDElement *node = firstchild_; node; node = node->nextsibling_)
        if (node->tagCode() == tagcode)
            return node;
    return nullptr;
}

NEDElement *NEDElement::nextSiblingWithTag(int tagcode) const
{
    for (NEDElement *node = nextsibling_; node; node = node->nextsibling_)
        if (node->tagCode() == tagcode)
            return node;
    return nullptr;
}

int NEDElement::numChildren() const
{
    int n = 0;
    for (NEDElement *node = firstchild_; node; node = node->nextsibling_)
        n++;
    return n;
}

int NEDElement::numChildrenWithTag(int tagcode) const
{
    int n = 0;
    for (NEDElement *node = firstchild_; node; node = node->nextsibling_)
        if (node->tagCode() == tagcode)
            n++;
    return n;
}

void NEDElement::setUserData(NEDElementUserData *data)
{
    if (data != userdata_)
        delete userdata_;
    userdata_ = data;
}

NEDElement *NEDElement::firstChildWithAttribute(int tagcode, const char *attr, const char *value) const
{
    for (NEDElement *node = firstchild_; node; node = node->nextsibling_) {
        if (node->tagCode() != tagcode)
            continue;
        const char *text = node->attribute(attr);
        if (text && value && strcmp(text, value) == 0)
            return node;
    }
    return nullptr;
}

NEDElement *NEDElement::parentWithTag(int tagcode) const
{
    for (NEDElement *node = parent_; node; node = node->parent_)
        if (node->tagCode() == tagcode)
            return node;
    return nullptr;
}

// ---- text forms of typed attributes

bool NEDElement::stringToBool(const char *s)
{
    if (s && strcmp(s, "true") == 0)
        return true;
    if (s && strcmp(s, "false") == 0)
        return false;
    throw new NEDException("invalid attribute value '%s': should be 'true' or 'false'", s ? s : "");
}

const char *NEDElement::boolToString(bool b)
{
    return b ? "true" : "false";
}

int NEDElement::stringToEnum(const char *s, const char *const words[], const int codes[], int n)
{
    if (n == 0)
        throw new NEDException("call to stringToEnum() with n=0");
    if (!s)
        throw new NEDException("attribute cannot be empty: should be one of the allowed words '%s', etc.", words[0]);
    for (int i = 0; i < n; i++)
        if (strcmp(s, words[i]) == 0)
            return codes[i];
    throw new NEDException("invalid attribute value '%s': should be one of the allowed words '%s', etc.", s, words[0]);
}

const char *NEDElement::enumToString(int code, const char *const words[], const int codes[], int n)
{
    if (n == 0)
        throw new NEDException("call to enumToString() with n=0");
    for (int i = 0; i < n; i++)
        if (codes[i] == code)
            return words[i];
    throw new NEDException("invalid integer value %d for enum attribute (not one of '%s'=%d etc)", code, words[0], codes[0]);
}
