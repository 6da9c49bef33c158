// Typed pack/unpack buffer through which objects cross process boundaries in
// a parallel run (netPack/netUnpack). Concrete encodings live with the
// parallel-simulation transports.
#ifndef CORVEX_SIM_CCOMMBUFFER_H
#define CORVEX_SIM_CCOMMBUFFER_H

#include "sim/cobject.h"

// Defines the contract between objects that write or rebuild themselves and the buffer that
// carries them. netPack() code calls pack() for its fields and netUnpack() code reads them back
// with unpack(), where the argument's static type picks the overload. Both sides therefore have to
// use the same types in the same order: a field packed as int but read into a long goes through
// two different overloads. Concrete buffers implement the pure virtual functions, while the plain
// char helpers and the presence flags are built on top of them.
class cvx_string;

class cCommBuffer : public cPolymorphic
{
  public:
    virtual bool fullyRead() = 0;
    virtual void checkFullyRead() = 0;

    virtual void pack(const cvx_string *d, int size) = 0;
    virtual void pack(const char **d, int size) = 0;
    virtual void pack(const long double *d, int size) = 0;
    virtual void pack(const double *d, int size) = 0;
    virtual void pack(const float *d, int size) = 0;
    virtual void pack(const unsigned long *d, int size) = 0;
    virtual void pack(const long *d, int size) = 0;
    virtual void pack(const unsigned int *d, int size) = 0;
    virtual void pack(const int *d, int size) = 0;
    virtual void pack(const unsigned short *d, int size) = 0;
    virtual void pack(const short *d, int size) = 0;
    virtual void pack(const bool *d, int size) = 0;
    virtual void pack(const unsigned char *d, int size) = 0;
    virtual void pack(const char *d, int size) = 0;
    virtual void pack(const cvx_string &d) = 0;
    virtual void pack(const char *d) = 0;
    // long long has no overload, and passing one is ambiguous among the arithmetic types. A signed
    // char is promoted and goes out as int.
    virtual void pack(long double d) = 0;
    virtual void pack(double d) = 0;
    virtual void pack(float d) = 0;
    virtual void pack(unsigned long d) = 0;
    virtual void pack(long d) = 0;
    virtual void pack(unsigned int d) = 0;
    virtual void pack(int d) = 0;
    virtual void pack(unsigned short d) = 0;
    virtual void pack(short d) = 0;
    virtual void pack(bool d) = 0;
    virtual void pack(unsigned char d) = 0;
    virtual void pack(char d) = 0;

    // The pointer comes in by value, so a buffer can't hand back a new array: the caller provides
    // room for size elements.
    virtual void unpack(cvx_string *d, int size) = 0;
    virtual void unpack(const char **d, int size) = 0;
    virtual void unpack(long double *d, int size) = 0;
    virtual void unpack(double *d, int size) = 0;
    virtual void unpack(float *d, int size) = 0;
    virtual void unpack(unsigned long *d, int size) = 0;
    virtual void unpack(long *d, int size) = 0;
    virtual void unpack(unsigned int *d, int size) = 0;
    virtual void unpack(int *d, int size) = 0;
    virtual void unpack(unsigned short *d, int size) = 0;
    virtual void unpack(short *d, int size) = 0;
    virtual void unpack(bool *d, int size) = 0;
    virtual void unpack(unsigned char *d, int size) = 0;
    virtual void unpack(char *d, int size) = 0;
    virtual void unpack(cvx_string &d) = 0;
    // receives a new string owned by the caller
    virtual void unpack(const char *&d) = 0;
    virtual void unpack(long double &d) = 0;
    virtual void unpack(double &d) = 0;
    virtual void unpack(float &d) = 0;
    virtual void unpack(unsigned long &d) = 0;
    virtual void unpack(long &d) = 0;
    virtual void unpack(unsigned int &d) = 0;
    virtual void unpack(int &d) = 0;
    virtual void unpack(unsigned short &d) = 0;
    virtual void unpack(short &d) = 0;
    virtual void unpack(bool &d) = 0;
    virtual void unpack(unsigned char &d) = 0;
    virtual void unpack(char &d) = 0;

    virtual void packObject(cObject *obj) = 0;
    virtual cObject *unpackObject() = 0;

    // A concrete buffer that overrides pack() or unpack() hides these helpers in its own scope
    // unless it adds a using declaration; calls through a cCommBuffer reference find them.
    void pack(char *d) { pack((const char *)d); }
    void pack(char **d, int size) { pack((const char **)d, size); }
    // A char * variable doesn't bind to const char *&, hence the cast; the caller owns the string
    // received here as well.
    void unpack(char *&d) { unpack((const char *&)d); }
    void unpack(char **d, int size) { unpack((const char **)d, size); }

    // Packs an optional item's presence flag; pack the item only when it returns true.
    bool packFlag(bool b) { pack(b); return b; }
    // Reads a presence flag written by packFlag().
    bool checkFlag() { bool b; unpack(b); return b; }
};

#endif
