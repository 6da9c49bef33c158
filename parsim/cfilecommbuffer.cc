/*
 * Turns values into readable text lines and parses them back. Numeric pack() calls format their
 * value as digits and hand it to writeLine(), while strings take a path of their own because their
 * text may itself contain line ends. On the way back, unpack() compares the type prefix at
 * mPosition, parses no further than mMsgSize and leaves mPosition at the start of the next value.
 * Values must therefore be unpacked in the order, and with the types, in which they were packed.
 */
#include "parsim/cfilecommbuffer.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvxstring.h"

Register_Class(cFileCommBuffer);

//---- writing

void cFileCommBuffer::writeLine(const char *prefix, const char *value, int valueLength)
{
    int plen = (int)strlen(prefix);
    // Makes room for the whole line in one step: prefix, blank, value and newline. For "i" and
    // "42" that is 1 + 1 + 2 + 1 = 5 bytes.
    growFor(plen + 1 + valueLength + 1);
    writeBytes(prefix, plen);
    writeBytes(" ", 1);
    writeBytes(value, valueLength);
    writeBytes("\n", 1);
}

void cFileCommBuffer::writeSigned(const char *prefix, long long v)
{
    // A 64-bit integer takes at most 20 characters, so to_chars() cannot run out of room here. It
    // writes no terminating zero, hence the length taken from r.ptr.
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
    writeLine(prefix, buf, (int)(r.ptr - buf));
}

void cFileCommBuffer::writeUnsigned(const char *prefix, unsigned long long v)
{
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
    writeLine(prefix, buf, (int)(r.ptr - buf));
}

// The shortest text that reads back as exactly the same double: simulation
// times that cross partitions must not be rounded on the way.
void cFileCommBuffer::writeDouble(const char *prefix, double v)
{
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
    writeLine(prefix, buf, (int)(r.ptr - buf));
}

void cFileCommBuffer::pack(const cvx_string &d)
{
    pack(d.c_str());
}

void cFileCommBuffer::pack(const char *d)
{
    size_t len = d ? strlen(d) : 0;
    // The line length is computed as an int below; the 32 bytes kept free more than cover "S ",
    // the digits, the bar and the newline.
    if (len > (size_t)INT_MAX - 32)
        throw cRuntimeError("cFileCommBuffer: cannot pack a string of %zu bytes", len);
    char head[32];
    // One byte of head is held back for the bar that follows the digits.
    std::to_chars_result r = std::to_chars(head, head + sizeof(head) - 1, (int)len);
    *r.ptr++ = '|';
    int headLength = (int)(r.ptr - head);
    // For "hello" the head is "5|", so this asks for 2 + 2 + 5 + 1 = 10 bytes, the size of "S
    // 5|hello" with its newline.
    growFor(2 + headLength + (int)len + 1);
    writeBytes("S ", 2);
    writeBytes(head, headLength);
    writeBytes(d, (int)len);
    writeBytes("\n", 1);
}

void cFileCommBuffer::pack(long double d) { writeDouble("ld", (double)d); }
void cFileCommBuffer::pack(double d) { writeDouble("d", d); }
// Widening makes the digits those of the double: 0.1f is written as 0.10000000149011612, which
// narrows back to the same float.
void cFileCommBuffer::pack(float d) { writeDouble("f", d); }
void cFileCommBuffer::pack(unsigned long d) { writeUnsigned("ul", d); }
void cFileCommBuffer::pack(long d) { writeSigned("l", d); }
void cFileCommBuffer::pack(unsigned int d) { writeUnsigned("ui", d); }
void cFileCommBuffer::pack(int d) { writeSigned("i", d); }
void cFileCommBuffer::pack(unsigned short d) { writeUnsigned("us", d); }
void cFileCommBuffer::pack(short d) { writeSigned("s", d); }
void cFileCommBuffer::pack(bool d) { writeSigned("b", d ? 1 : 0); }
void cFileCommBuffer::pack(unsigned char d) { writeUnsigned("uc", d); }
// Characters travel as numbers, 'A' as "c 65", so a blank or newline character cannot be mistaken
// for the end of a value.
void cFileCommBuffer::pack(char d) { writeSigned("c", d); }

//---- reading

void cFileCommBuffer::matchPrefix(const char *format)
{
    for (const char *f = format; *f && *f != ' '; f++) {
        if (mPosition >= mMsgSize)
            throw cRuntimeError("cFileCommBuffer: unpack(): premature end of input (format prefix '%s' missing)", format);
        if (mBuffer[mPosition] != *f)
            throw cRuntimeError("cFileCommBuffer: unpack(): format prefix '%s' doesn't match input", format);
        mPosition++;
    }
    skipBytes(1);
}

void cFileCommBuffer::skipValueEnd(const char *from)
{
    // from points just behind the converted digits. A last value without a terminator is accepted:
    // the position then stops at the payload end.
    const char *end = mBuffer + mMsgSize;
    const char *p = from;
    while (p < end && *p != ' ' && *p != '\n')
        p++;
    if (p < end)
        p++;
    mPosition = (int)(p - mBuffer);
}

// The value's text starts at the read position (a number may be preceded by
// blanks, as a scanf conversion allows) and ends at the payload end.
static const char *skipBlanks(const char *p, const char *end)
{
    // Newlines are not skipped, so an empty value fails to convert instead of taking its number
    // from the next line.
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    return p;
}

long long cFileCommBuffer::readSigned(const char *format)
{
    matchPrefix(format);
    if (mPosition >= mMsgSize)
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    const char *end = mBuffer + mMsgSize;
    const char *p = skipBlanks(mBuffer + mPosition, end);
    // Unsigned values written by another build may exceed the signed range:
    // they are read as their bit pattern, as a narrowing conversion would give.
    long long v = 0;
    std::from_chars_result r = std::from_chars(p, end, v);
    // For example, 18446744073709551615 does not fit a long long, is parsed again as unsigned and
    // becomes -1. A negative number below the range gets no second try and ends in the error
    // below.
    if (r.ec == std::errc::result_out_of_range && *p != '-') {
        unsigned long long u = 0;
        r = std::from_chars(p, end, u);
        v = (long long)u;
    }
    if (r.ec != std::errc())
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    skipValueEnd(r.ptr);
    return v;
}

unsigned long long cFileCommBuffer::readUnsigned(const char *format)
{
    matchPrefix(format);
    if (mPosition >= mMsgSize)
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    const char *end = mBuffer + mMsgSize;
    const char *p = skipBlanks(mBuffer + mPosition, end);
    std::from_chars_result r;
    unsigned long long v = 0;
    // from_chars() accepts no minus sign for unsigned types, so negative text is read as signed
    // and converted: "-1" becomes the largest unsigned long long.
    if (p < end && *p == '-') {
        long long s = 0;
        r = std::from_chars(p, end, s);
        v = (unsigned long long)s;
    }
    else {
        r = std::from_chars(p, end, v);
    }
    if (r.ec != std::errc())
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    skipValueEnd(r.ptr);
    return v;
}

double cFileCommBuffer::readDouble(const char *format)
{
    matchPrefix(format);
    if (mPosition >= mMsgSize)
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    const char *end = mBuffer + mMsgSize;
    const char *p = skipBlanks(mBuffer + mPosition, end);
    // from_chars() rejects a leading plus sign, which scanf conversions accept.
    if (p < end && *p == '+')
        p++;
    double v = 0;
    std::from_chars_result r = std::from_chars(p, end, v);
    // out of range still yields the nearest representable value, as "%lg" does
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    // from_chars() leaves v untouched when the number is out of range, so strtod() supplies the
    // result: infinity for 1e999, zero for 1e-999. It needs a terminated string, hence the copy of
    // just the number's text.
    if (r.ec == std::errc::result_out_of_range)
        v = strtod(std::string(p, r.ptr).c_str(), nullptr);
    skipValueEnd(r.ptr);
    return v;
}

void cFileCommBuffer::unpack(cvx_string &d)
{
    // The other overload hands over an array that the caller must release with delete[].
    const char *s = nullptr;
    unpack(s);
    d = s;
    delete[] s;
}

void cFileCommBuffer::unpack(const char *&d)
{
    const char *format = "S %d|%s";
    matchPrefix(format);
    if (mPosition >= mMsgSize)
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    const char *end = mBuffer + mMsgSize;
    const char *p = skipBlanks(mBuffer + mPosition, end);
    int len = 0;
    std::from_chars_result r = std::from_chars(p, end, len);
    if (r.ec != std::errc() || len < 0)
        throw cRuntimeError("cFileCommBuffer: unpack(): could not convert data");
    const char *bar = (const char *)memchr(r.ptr, '|', end - r.ptr);
    if (!bar)
        throw cRuntimeError("cFileCommBuffer: unpack(): missing '|' with in string format");
    mPosition = (int)(bar + 1 - mBuffer);
    // The length alone decides where the text ends, so bars and newlines inside it survive. Only
    // the first bar after the length is a separator: "S 3|a|b" yields "a|b".
    d = readString(len);
    if (mPosition < mMsgSize && mBuffer[mPosition] == '\n')
        mPosition++;
}

// In these formats only the part before the blank is matched against the input; the conversion
// after it merely shows up in error messages.
void cFileCommBuffer::unpack(long double &d) { d = readDouble("ld %Lg"); }
void cFileCommBuffer::unpack(double &d) { d = readDouble("d %lg"); }
void cFileCommBuffer::unpack(float &d) { d = (float)readDouble("f %lg"); }
void cFileCommBuffer::unpack(unsigned long &d) { d = (unsigned long)readUnsigned("ul %ld"); }
void cFileCommBuffer::unpack(long &d) { d = (long)readSigned("l %ld"); }
void cFileCommBuffer::unpack(unsigned int &d) { d = (unsigned int)readUnsigned("ui %d"); }
void cFileCommBuffer::unpack(int &d) { d = (int)readSigned("i %d"); }
void cFileCommBuffer::unpack(unsigned short &d) { d = (unsigned short)readUnsigned("us %d"); }
void cFileCommBuffer::unpack(short &d) { d = (short)readSigned("s %d"); }
void cFileCommBuffer::unpack(bool &d) { d = readSigned("b %d") != 0; }
void cFileCommBuffer::unpack(unsigned char &d) { d = (unsigned char)readUnsigned("uc %d"); }
void cFileCommBuffer::unpack(char &d) { d = (char)readSigned("c %d"); }
