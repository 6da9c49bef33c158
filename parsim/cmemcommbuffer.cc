/*
 * Copies values into and out of the inherited buffer as raw bytes of fixed width. Nothing in the
 * data tells its type, so the reader must unpack the same types in the same order as they were
 * packed; a mismatch gives wrong values or shifts everything after it.
 */
#include "parsim/cmemcommbuffer.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvxstring.h"

Register_Class(cMemCommBuffer);

void cMemCommBuffer::pack(const cvx_string &d)
{
    pack(d.c_str());
}

void cMemCommBuffer::pack(const char *d)
{
    size_t len = d ? strlen(d) : 0;
    // Keeps 4 + n below from overflowing an int.
    if (len > (size_t)INT_MAX - 8)
        throw cRuntimeError("cMemCommBuffer: cannot pack a string of %zu bytes", len);
    int n = (int)len;
    // Makes room for length and text together: "abc" takes 4 + 3 = 7 bytes.
    growFor(4 + n);
    writeBytes(&n, 4);
    writeBytes(d, n);
}

void cMemCommBuffer::pack(long double d)
{
    double x = (double)d;
    writeBytes(&x, 8);
}

void cMemCommBuffer::pack(double d) { writeBytes(&d, 8); }
void cMemCommBuffer::pack(float d) { writeBytes(&d, 4); }

void cMemCommBuffer::pack(unsigned long d)
{
    // Widened to 64 bits so that the encoding does not depend on the platform's size of long.
    uint64_t x = d;
    writeBytes(&x, 8);
}

void cMemCommBuffer::pack(long d)
{
    int64_t x = d;
    writeBytes(&x, 8);
}

void cMemCommBuffer::pack(unsigned int d) { writeBytes(&d, 4); }
void cMemCommBuffer::pack(int d) { writeBytes(&d, 4); }
void cMemCommBuffer::pack(unsigned short d) { writeBytes(&d, 2); }
void cMemCommBuffer::pack(short d) { writeBytes(&d, 2); }

void cMemCommBuffer::pack(bool d)
{
    unsigned char x = d ? 1 : 0;
    writeBytes(&x, 1);
}

void cMemCommBuffer::pack(unsigned char d) { writeBytes(&d, 1); }
void cMemCommBuffer::pack(char d) { writeBytes(&d, 1); }

void cMemCommBuffer::unpack(cvx_string &d)
{
    const char *s = nullptr;
    unpack(s);
    d = s;
    // The other overload leaves the array to its caller, so it is released here.
    delete[] s;
}

void cMemCommBuffer::unpack(const char *&d)
{
    int n;
    readBytes(&n, 4);
    // The length comes from the message itself and is checked before it is used as a size.
    if (n < 0)
        throw cRuntimeError("cMemCommBuffer: unpack(): invalid string length %d", n);
    d = readString(n);
}

void cMemCommBuffer::unpack(long double &d)
{
    double x;
    readBytes(&x, 8);
    d = x;
}

void cMemCommBuffer::unpack(double &d) { readBytes(&d, 8); }
void cMemCommBuffer::unpack(float &d) { readBytes(&d, 4); }

void cMemCommBuffer::unpack(unsigned long &d)
{
    uint64_t x;
    readBytes(&x, 8);
    d = (unsigned long)x;
}

void cMemCommBuffer::unpack(long &d)
{
    int64_t x;
    readBytes(&x, 8);
    // Where long has 32 bits, this keeps only the lower half of the value.
    d = (long)x;
}

void cMemCommBuffer::unpack(unsigned int &d) { readBytes(&d, 4); }
void cMemCommBuffer::unpack(int &d) { readBytes(&d, 4); }
void cMemCommBuffer::unpack(unsigned short &d) { readBytes(&d, 2); }
void cMemCommBuffer::unpack(short &d) { readBytes(&d, 2); }

void cMemCommBuffer::unpack(bool &d)
{
    // Read through a byte because a bool may hold only 0 or 1; any nonzero byte counts as true.
    unsigned char x;
    readBytes(&x, 1);
    d = x != 0;
}

void cMemCommBuffer::unpack(unsigned char &d) { readBytes(&d, 1); }
void cMemCommBuffer::unpack(char &d) { readBytes(&d, 1); }
