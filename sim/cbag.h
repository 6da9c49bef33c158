// A growable vector of fixed-size raw byte blocks with reusable free slots.
#ifndef CORVEX_SIM_CBAG_H
#define CORVEX_SIM_CBAG_H

#include "sim/cobject.h"

// Lays out records of a run-time size in one char buffer and hands them out by index as untyped
// pointers, with slot() doing the address arithmetic.
class cBag : public cObject
{
  private:
    // each slot: one "used" byte, then elemsize bytes of payload
    char *vect = nullptr;
    int elemsize = 4;
    int cap = 0;
    int delta = 5;
    int lastused = -1;
    int firstfree = 0;

    // With elemsize 4 the stride is 5: slot(3) is byte 15, its payload bytes 16 to 19. The index
    // isn't checked, and the cast makes the multiplication run in size_t.
    char *slot(int i) const { return vect + (size_t)i * (elemsize + 1); }
    void grow(int newcap);

  public:
    explicit cBag(const char *name = nullptr, int esize = 4, int capacity = 0, int delta = 5);
    cBag(const cBag &bag);
    virtual ~cBag() noexcept(false);
    cBag &operator=(const cBag &bag);
    cBag *dup() const override { return new cBag(*this); }

    std::string info() const override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void setup(int esize, int capacity, int delta = 5);
    void clear();
    // Derived from lastused, so this isn't a count of used slots.
    int items() const { return lastused + 1; }
    int capacity() const { return cap; }
    int add(void *obj);
    int addAt(int m, void *obj);
    int find(void *obj) const;
    void *get(int m);
    const void *get(int m) const;
    void *operator[](int m) { return get(m); }
    const void *operator[](int m) const { return get(m); }
    bool isUsed(int m) const;
    void *remove(int m);
};

#endif
