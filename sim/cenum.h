// A named table from integer values to names, registered globally so that
// inspectors can show enum fields by name.
#ifndef CORVEX_SIM_CENUM_H
#define CORVEX_SIM_CENUM_H

#include "sim/cobject.h"

class cEnum : public cObject
{
  private:
    struct sEnum {
        int key;
        char *string;
    };
    sEnum *vect = nullptr;
    int size = 0;
    int items = 0;

    void growIfNeeded();
    void copyTable(const cEnum &other);
    void freeTable();

  public:
    explicit cEnum(const char *name = nullptr, int size = 17);
    cEnum(const cEnum &other);
    virtual ~cEnum() noexcept(false);
    cEnum &operator=(const cEnum &other);
    cEnum *dup() const override { return new cEnum(*this); }
    std::string info() const override;

    // Adds a pair; the same value with another name is an error.
    void insert(int key, const char *str);
    // The name for a value, or null.
    const char *stringFor(int key) const;
    // The value with that name, or fallback.
    int lookup(const char *str, int fallback = -1) const;
    int tableSize() const { return size; }
    int entries() const { return items; }
};

// The registered enumeration of that name, or null.
cEnum *findEnum(const char *name);

#endif
