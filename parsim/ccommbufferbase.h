// Storage shared by the buffer encodings: a growable byte array with a
// payload length and a read position, object packing by class name, and the
// checks that a receiver read exactly what was packed.
#ifndef CORVEX_PARSIM_CCOMMBUFFERBASE_H
#define CORVEX_PARSIM_CCOMMBUFFERBASE_H

#include "sim/ccommbuffer.h"

/**
 * The byte array is owned by the buffer. Packing appends at the payload end;
 * unpacking reads from the read position. A read past the payload end yields
 * zero bytes but still advances the position, so that checkFullyRead()
 * reports the mismatch. The array always holds a zero byte after the payload
 * (text encodings rely on it).
 */
class cCommBufferBase : public cCommBuffer
{
  protected:
    char *mBuffer = nullptr;
    int mBufferSize = 0;  // capacity
    int mMsgSize = 0;     // payload length
    int mPosition = 0;    // read position; may pass mMsgSize after a mismatched read

  public:
    cCommBufferBase() = default;
    cCommBufferBase(const cCommBufferBase &) = delete;
    cCommBufferBase &operator=(const cCommBufferBase &) = delete;
    ~cCommBufferBase() override;

    char *data() { return mBuffer; }
    int capacity() const { return mBufferSize; }
    int payloadLength() const { return mMsgSize; }
    int readPosition() const { return mPosition; }

    // Makes room to receive n bytes into data(); the contents are not kept.
    void reserveForReceive(int n);
    // Declares the first n bytes of data() the payload (after receiving into it).
    void setPayloadLength(int n);
    void clear();

    bool fullyRead() override;
    void checkFullyRead() override;

    // Arrays of numbers are raw bytes at the value widths in both encodings;
    // arrays of strings are strings one after the other, in the encoding's
    // own string form.
    void pack(const cvx_string *d, int n) override;
    void pack(const char **d, int n) override;
    void pack(const long double *d, int n) override;
    void pack(const double *d, int n) override;
    void pack(const float *d, int n) override;
    void pack(const unsigned long *d, int n) override;
    void pack(const long *d, int n) override;
    void pack(const unsigned int *d, int n) override;
    void pack(const int *d, int n) override;
    void pack(const unsigned short *d, int n) override;
    void pack(const short *d, int n) override;
    void pack(const bool *d, int n) override;
    void pack(const unsigned char *d, int n) override;
    void pack(const char *d, int n) override;

    void unpack(cvx_string *d, int n) override;
    void unpack(const char **d, int n) override;
    void unpack(long double *d, int n) override;
    void unpack(double *d, int n) override;
    void unpack(float *d, int n) override;
    void unpack(unsigned long *d, int n) override;
    void unpack(long *d, int n) override;
    void unpack(unsigned int *d, int n) override;
    void unpack(int *d, int n) override;
    void unpack(unsigned short *d, int n) override;
    void unpack(short *d, int n) override;
    void unpack(bool *d, int n) override;
    void unpack(unsigned char *d, int n) override;
    void unpack(char *d, int n) override;

    using cCommBuffer::pack;
    using cCommBuffer::unpack;

    void packObject(cObject *obj) override;
    cObject *unpackObject() override;

  protected:
    // Grows the array (keeping its contents) until n more bytes and the terminator fit.
    void growFor(int n);
    void writeBytes(const void *src, int n);
    void readBytes(void *dst, int n);
    // Bytes left between the read position and the payload end.
    int remaining() const { return mPosition < mMsgSize ? mMsgSize - mPosition : 0; }
    // Advances the read position by n, saturating instead of overflowing.
    void skipBytes(long long n);
    void writeArray(const void *src, int n, int width);
    void readArray(void *dst, int n, int width);
    // A new string of n bytes read from the buffer (fewer if the payload ends first).
    char *readString(int n);
};

#endif
