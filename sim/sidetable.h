// SideTable: values that few objects of a class carry, kept in a table beside
// the objects rather than in a field of each, so that the objects stay small.
#ifndef CORVEX_SIM_SIDETABLE_H
#define CORVEX_SIM_SIDETABLE_H

#include <unordered_map>

// Meant for namespace-scope objects. The map is made on first use and never
// freed, and the table itself needs no construction at start-up nor
// destruction at exit: kernel objects may be made before static constructors
// and deleted after static destructors have run.
template <class Key, class Value>
class SideTable
{
    std::unordered_map<const Key *, Value> *entries = nullptr;

    std::unordered_map<const Key *, Value> &map()
    {
        if (!entries)
            entries = new std::unordered_map<const Key *, Value>;
        return *entries;
    }

  public:
    constexpr SideTable() = default;
    Value &operator[](const Key *key) { return map()[key]; }
    const Value &at(const Key *key) { return map().at(key); }
    void erase(const Key *key) { map().erase(key); }
};

#endif
