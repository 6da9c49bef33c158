/*
 * Keeps integer-to-name pairs in an open-addressing hash table with linear probing. A slot is free
 * exactly when its string is null, so probing and growth test the string and not the key. insert()
 * enlarges the array before it searches; stringFor() follows the same probe path, while lookup()
 * has to scan by name. Growth moves the string pointers, so names returned earlier survive it.
 */
#include "sim/cenum.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cregistrylists.h"
#include "sim/cvxstring.h"

Register_Class(cEnum);

// Home slot of a value: |value| mod size, computed wide enough for INT_MIN.
static int homeSlot(int key, int size)
{
    // With size 17 the keys 3, -3 and 20 all start at slot 3; probing separates them.
    long long k = key;
    return (int)((k < 0 ? -k : k) % size);
}

cEnum::cEnum(const char *name, int sz) : cObject(name)
{
    size = sz > 0 ? sz : 17;
    vect = new sEnum[size];
    for (int i = 0; i < size; i++)
        vect[i] = {0, nullptr};
}

cEnum::cEnum(const cEnum &other) : cObject(other)
{
    copyTable(other);
}

cEnum::~cEnum() noexcept(false)
{
    freeTable();
}

cEnum &cEnum::operator=(const cEnum &other)
{
    // Self-assignment would free the strings that are about to be copied.
    if (this == &other)
        return *this;
    cObject::operator=(other);
    setName(other.name());
    freeTable();
    copyTable(other);
    return *this;
}

void cEnum::copyTable(const cEnum &other)
{
    size = other.size;
    items = other.items;
    vect = new sEnum[size];
    for (int i = 0; i < size; i++)
        vect[i] = {other.vect[i].key, cvx_strdup(other.vect[i].string)};
}

void cEnum::freeTable()
{
    for (int i = 0; i < size; i++)
        delete[] vect[i].string;
    delete[] vect;
    vect = nullptr;
    size = items = 0;
}

std::string cEnum::info() const
{
    if (items == 0)
        return "empty";
    return std::to_string(items) + " values";
}

void cEnum::growIfNeeded()
{
    // Size 17 passes with up to 11 entries; with 12 present, the next insertion first grows the
    // table to 32.
    if (items <= 2 * size / 3)
        return;
    static const int sizes[] = {8, 16, 32, 64, 128, 256, 512, 2048, 4096, 8192, 16384, 32768, 65536};
    int newsize = size * 2;
    for (int s : sizes)
        if (s > size) {
            newsize = s;
            break;
        }
    sEnum *old = vect;
    int oldsize = size;
    vect = new sEnum[newsize];
    size = newsize;
    for (int i = 0; i < size; i++)
        vect[i] = {0, nullptr};
    for (int i = 0; i < oldsize; i++) {
        if (!old[i].string)
            continue;
        // Home slots depend on the size, so entries are rehashed; their keys are already distinct,
        // so the first free slot will do.
        int k = homeSlot(old[i].key, size);
        while (vect[k].string)
            k = (k + 1) % size;
        vect[k] = old[i];
    }
    delete[] old;
}

void cEnum::insert(int key, const char *str)
{
    growIfNeeded();
    int k = homeSlot(key, size);
    while (vect[k].string && vect[k].key != key)
        k = (k + 1) % size;
    if (!vect[k].string) {
        vect[k].key = key;
        vect[k].string = cvx_strdup(str ? str : "");
        // Null marks a free slot, so an empty name still needs its own one-byte string.
        if (!vect[k].string) {
            vect[k].string = new char[1];
            vect[k].string[0] = '\0';
        }
        items++;
    }
    else if (strcmp(vect[k].string, str ? str : "") != 0)
        throw cRuntimeError(this, "Key mismatch for enum %s: %s and %s have the same value (%d)",
                            name(), vect[k].string, str ? str : "", key);
}

const char *cEnum::stringFor(int key) const
{
    if (size == 0)
        return nullptr;
    int k = homeSlot(key, size);
    // The count ends the search in a full table: one of size 3 takes its third entry without
    // growing.
    for (int n = 0; n < size && vect[k].string; n++, k = (k + 1) % size)
        if (vect[k].key == key)
            return vect[k].string;
    return nullptr;
}

// Slot order decides when two values share a name.
int cEnum::lookup(const char *str, int fallback) const
{
    for (int i = 0; i < size; i++)
        if (vect[i].string && cvx_strcmp(vect[i].string, str) == 0)
            return vect[i].key;
    return fallback;
}

cEnum *findEnum(const char *name)
{
    // The cast also yields null for a registered object of another type.
    return dynamic_cast<cEnum *>(enums->get(name));
}
