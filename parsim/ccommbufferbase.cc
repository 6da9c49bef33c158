/*
 * Keeps a byte array with a payload length and a read position, and builds the array and object
 * packing of the encodings on top of it. Packing goes through writeBytes(), which grows the array
 * and restores the zero byte after the payload; unpacking goes through readBytes() or
 * readString(), which move the position by the amount asked for even when the payload is too
 * short. Nothing is tagged with a type or an element count, so a receiver must unpack the same
 * types and counts in the same order. Numbers are copied in the machine's own byte order.
 */
#include "parsim/ccommbufferbase.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvxstring.h"

cCommBufferBase::~cCommBufferBase()
{
    delete[] mBuffer;
}

// Allocates at least 4 bytes even for n = 0, so the write to mBuffer[0] is valid. With a capacity
// of 1000, n = 996 reuses the array and n = 997 replaces it by one of 1001 bytes. The bound on n
// keeps n + 4 from overflowing.
void cCommBufferBase::reserveForReceive(int n)
{
    if (n < 0 || n > INT_MAX - 4)
        throw cRuntimeError("cCommBuffer: cannot receive %d bytes", n);
    if (mBufferSize < n + 4) {
        // Pointer and capacity are reset before the allocation: if new throws, the destructor must
        // not free the old array a second time.
        delete[] mBuffer;
        mBuffer = nullptr;
        mBufferSize = 0;
        mBuffer = new char[n + 4];
        mBufferSize = n + 4;
    }
    mMsgSize = 0;
    mPosition = 0;
    mBuffer[0] = 0;
}

void cCommBufferBase::setPayloadLength(int n)
{
    // n must be strictly below the capacity to leave room for the zero byte. Without an array the
    // capacity is 0, so even n = 0 is refused.
    if (n < 0 || n >= mBufferSize)
        throw cRuntimeError("cCommBuffer: payload length %d does not fit in a buffer of %d bytes", n, mBufferSize);
    mMsgSize = n;
    mPosition = 0;
    mBuffer[n] = 0;
}

// Keeps the array and its capacity for the next message.
void cCommBufferBase::clear()
{
    mMsgSize = 0;
    mPosition = 0;
    if (mBuffer)
        mBuffer[0] = 0;
}

void cCommBufferBase::growFor(int n)
{
    // Leaves one byte below INT_MAX for the terminator, and makes the int sum n + mMsgSize below
    // free of overflow.
    if (n < 0 || n > INT_MAX - 1 - mMsgSize)
        throw cRuntimeError("cCommBuffer: cannot pack %d more bytes into a buffer holding %d", n, mMsgSize);
    if (n + mMsgSize < mBufferSize)
        return;
    // Doubling starts from the current capacity, or from 1000 for the first array. With 900 bytes
    // held in 1000, adding 99 fits, as 999 < 1000; adding 100 doubles the array to 2000, because
    // the terminator needs a byte as well. The arithmetic is in long long so that doubling can
    // pass INT_MAX before it is cut back; the cut value still fits, since the payload is at most
    // INT_MAX - 1.
    long long newSize = mBufferSize == 0 ? 1000 : mBufferSize;
    while (n + mMsgSize >= newSize)
        newSize *= 2;
    if (newSize > INT_MAX)
        newSize = INT_MAX;
    // The old array is released only after the new one exists, so a failed allocation leaves the
    // payload as it was.
    char *newBuffer = new char[newSize];
    if (mMsgSize > 0)
        memcpy(newBuffer, mBuffer, mMsgSize);
    delete[] mBuffer;
    mBuffer = newBuffer;
    mBufferSize = (int)newSize;
}

void cCommBufferBase::writeBytes(const void *src, int n)
{
    if (n <= 0)
        return;
    growFor(n);
    memcpy(mBuffer + mMsgSize, src, n);
    mMsgSize += n;
    mBuffer[mMsgSize] = 0;
}

// A negative count leaves the position where it is.
void cCommBufferBase::skipBytes(long long n)
{
    long long p = (long long)mPosition + (n > 0 ? n : 0);
    mPosition = p > INT_MAX ? INT_MAX : (int)p;
}

// With 10 payload bytes and the position at 8, a read of 4 copies 2 bytes, zeroes the other 2 and
// moves the position to 12. checkFullyRead() then reports 2 bytes past the end. As dst is filled
// completely, callers may pass uninitialized variables.
void cCommBufferBase::readBytes(void *dst, int n)
{
    if (n <= 0)
        return;
    int avail = remaining();
    int k = n < avail ? n : avail;
    if (k > 0)
        memcpy(dst, mBuffer + mPosition, k);
    if (k < n)
        memset((char *)dst + k, 0, n - k);
    skipBytes(n);
}

// The size of the allocation is limited by what is left in the payload: a length of a million with
// 5 bytes remaining allocates 6. A negative n gives an empty string. The position still advances
// by the full n, so the mismatch shows up later. The caller frees the result with delete[].
char *cCommBufferBase::readString(int n)
{
    int avail = remaining();
    int k = n < avail ? n : avail;
    if (k < 0)
        k = 0;
    char *s = new char[k + 1];
    if (k > 0)
        memcpy(s, mBuffer + mPosition, k);
    s[k] = 0;
    skipBytes(n);
    return s;
}

// Also false when the reader has gone past the end.
bool cCommBufferBase::fullyRead()
{
    return mPosition == mMsgSize;
}

void cCommBufferBase::checkFullyRead()
{
    if (mPosition > mMsgSize)
        throw cRuntimeError("internal error: cCommBuffer pack/unpack mismatch: "
                            "read %d bytes past end of buffer while unpacking %d bytes",
                            mPosition - mMsgSize, mPosition);
    if (mPosition < mMsgSize)
        throw cRuntimeError("internal error: cCommBuffer pack/unpack mismatch: "
                            "%d extra bytes remained in buffer after unpacking %d bytes",
                            mMsgSize - mPosition, mPosition);
}

// The class name goes first because unpackObject() has to create the object before that object can
// read its own fields; a null pointer would have no name to send.
void cCommBufferBase::packObject(cObject *obj)
{
    if (!obj)
        throw cRuntimeError("cCommBuffer: packObject(): cannot pack a null pointer");
    pack(obj->className());
    obj->netPack(this);
}

cObject *cCommBufferBase::unpackObject()
{
    const char *classname = nullptr;
    unpack(classname);
    // Copied into a std::string so that the raw array can be freed before later steps get a chance
    // to throw; the name is still needed for the error text.
    std::string name = classname ? classname : "";
    delete[] classname;
    cPolymorphic *p = createOne(name.c_str());
    cObject *obj = dynamic_cast<cObject *>(p);
    // Covers a null p as well as an object of another class; deleting a null pointer does nothing.
    if (!obj) {
        delete p;
        throw cRuntimeError("cCommBuffer: unpackObject(): class \"%s\" is not a cObject", name.c_str());
    }
    try {
        obj->netUnpack(this);
    }
    catch (...) {
        // A partly unpacked object is dropped here, so on failure the caller has nothing to free.
        // On success the caller gets the object.
        delete obj;
        throw;
    }
    return obj;
}

//---- arrays

// Values of long are carried at 64 bits whatever the platform's long is, so
// that a value survives between any two partitions; long double travels at
// the width and precision of double.
static_assert(sizeof(double) == 8 && sizeof(float) == 4 && sizeof(int) == 4 && sizeof(short) == 2,
              "the buffer encodings assume 8-byte double, 4-byte float and int, 2-byte short");

void cCommBufferBase::writeArray(const void *src, int n, int width)
{
    if (n <= 0)
        return;
    // The product is taken in long long: 300,000,000 elements of width 8 make 2,400,000,000 bytes,
    // which would wrap in an int but is refused here.
    if ((long long)n * width > INT_MAX - 1)
        throw cRuntimeError("cCommBuffer: cannot pack an array of %d elements", n);
    writeBytes(src, n * width);
}

void cCommBufferBase::readArray(void *dst, int n, int width)
{
    if (n <= 0)
        return;
    if ((long long)n * width > INT_MAX)
        throw cRuntimeError("cCommBuffer: cannot unpack an array of %d elements", n);
    readBytes(dst, n * width);
}

// The count isn't written. Each element uses the single-value pack() of the encoding, so its
// string form is the same as for a lone string.
void cCommBufferBase::pack(const cvx_string *d, int n)
{
    for (int i = 0; i < n; i++)
        pack(d[i]);
}

void cCommBufferBase::pack(const char **d, int n)
{
    for (int i = 0; i < n; i++)
        pack(d[i]);
}

void cCommBufferBase::pack(const long double *d, int n)
{
    for (int i = 0; i < n; i++) {
        double x = (double)d[i];
        writeBytes(&x, 8);
    }
}

void cCommBufferBase::pack(const double *d, int n) { writeArray(d, n, 8); }
void cCommBufferBase::pack(const float *d, int n) { writeArray(d, n, 4); }

void cCommBufferBase::pack(const unsigned long *d, int n)
{
    if (sizeof(unsigned long) == 8) {
        writeArray(d, n, 8);
        return;
    }
    for (int i = 0; i < n; i++) {
        uint64_t x = d[i];
        writeBytes(&x, 8);
    }
}

void cCommBufferBase::pack(const long *d, int n)
{
    if (sizeof(long) == 8) {
        writeArray(d, n, 8);
        return;
    }
    // Widening through int64_t keeps the sign: a 4-byte long holding -5 travels as the 8-byte
    // value -5.
    for (int i = 0; i < n; i++) {
        int64_t x = d[i];
        writeBytes(&x, 8);
    }
}

void cCommBufferBase::pack(const unsigned int *d, int n) { writeArray(d, n, 4); }
void cCommBufferBase::pack(const int *d, int n) { writeArray(d, n, 4); }
void cCommBufferBase::pack(const unsigned short *d, int n) { writeArray(d, n, 2); }
void cCommBufferBase::pack(const short *d, int n) { writeArray(d, n, 2); }

void cCommBufferBase::pack(const bool *d, int n)
{
    // Written as one byte of 0 or 1, which doesn't depend on the size of bool; the assertion above
    // doesn't cover that type.
    for (int i = 0; i < n; i++) {
        unsigned char x = d[i] ? 1 : 0;
        writeBytes(&x, 1);
    }
}

void cCommBufferBase::pack(const unsigned char *d, int n) { writeArray(d, n, 1); }
void cCommBufferBase::pack(const char *d, int n) { writeArray(d, n, 1); }

void cCommBufferBase::unpack(cvx_string *d, int n)
{
    for (int i = 0; i < n; i++)
        unpack(d[i]);
}

void cCommBufferBase::unpack(const char **d, int n)
{
    for (int i = 0; i < n; i++)
        unpack(d[i]);
}

void cCommBufferBase::unpack(long double *d, int n)
{
    for (int i = 0; i < n; i++) {
        double x;
        readBytes(&x, 8);
        d[i] = x;
    }
}

void cCommBufferBase::unpack(double *d, int n) { readArray(d, n, 8); }
void cCommBufferBase::unpack(float *d, int n) { readArray(d, n, 4); }

void cCommBufferBase::unpack(unsigned long *d, int n)
{
    if (sizeof(unsigned long) == 8) {
        readArray(d, n, 8);
        return;
    }
    for (int i = 0; i < n; i++) {
        uint64_t x;
        readBytes(&x, 8);
        d[i] = (unsigned long)x;
    }
}

void cCommBufferBase::unpack(long *d, int n)
{
    if (sizeof(long) == 8) {
        readArray(d, n, 8);
        return;
    }
    for (int i = 0; i < n; i++) {
        int64_t x;
        readBytes(&x, 8);
        d[i] = (long)x;
    }
}

void cCommBufferBase::unpack(unsigned int *d, int n) { readArray(d, n, 4); }
void cCommBufferBase::unpack(int *d, int n) { readArray(d, n, 4); }
void cCommBufferBase::unpack(unsigned short *d, int n) { readArray(d, n, 2); }
void cCommBufferBase::unpack(short *d, int n) { readArray(d, n, 2); }

void cCommBufferBase::unpack(bool *d, int n)
{
    // Read through an unsigned char, because a bool must not hold a byte other than 0 or 1. A read
    // past the payload end gives false.
    for (int i = 0; i < n; i++) {
        unsigned char x;
        readBytes(&x, 1);
        d[i] = x != 0;
    }
}

void cCommBufferBase::unpack(unsigned char *d, int n) { readArray(d, n, 1); }
void cCommBufferBase::unpack(char *d, int n) { readArray(d, n, 1); }
