// The text buffer encoding: one line per value ("i 42", "d 0.5", "S 5|hello"),
// used by the file transport so that message files can be read by eye.
#ifndef CORVEX_PARSIM_CFILECOMMBUFFER_H
#define CORVEX_PARSIM_CFILECOMMBUFFER_H

#include "parsim/ccommbufferbase.h"

/**
 * Every single value is a line: a type prefix (c, uc, b, s, us, i, ui, l, ul,
 * f, d, ld, S), a blank, the value in decimal and a newline. Strings are
 * "S <length>|<text>", so the text may hold blanks, newlines and '|'.
 * Floating-point values are written with as many digits as it takes to read
 * back the same double (floats are widened to double, long double is
 * carried as a double). Arrays of numbers are raw bytes as in the binary
 * encoding, with no prefix and no line end.
 */
class cFileCommBuffer : public cCommBufferBase
{
  private:
    // Matches the prefix of format (the text up to its blank) at the read
    // position and moves past it and the character after it.
    void matchPrefix(const char *format);
    // Moves past the value's text up to and including the next blank or newline.
    void skipValueEnd(const char *from);
    long long readSigned(const char *format);
    unsigned long long readUnsigned(const char *format);
    double readDouble(const char *format);
    void writeLine(const char *prefix, const char *value, int valueLength);
    void writeSigned(const char *prefix, long long v);
    void writeUnsigned(const char *prefix, unsigned long long v);
    void writeDouble(const char *prefix, double v);

  public:
    using cCommBufferBase::pack;
    using cCommBufferBase::unpack;

    void pack(const cvx_string &d) override;
    void pack(const char *d) override;
    void pack(long double d) override;
    void pack(double d) override;
    void pack(float d) override;
    void pack(unsigned long d) override;
    void pack(long d) override;
    void pack(unsigned int d) override;
    void pack(int d) override;
    void pack(unsigned short d) override;
    void pack(short d) override;
    void pack(bool d) override;
    void pack(unsigned char d) override;
    void pack(char d) override;

    void unpack(cvx_string &d) override;
    void unpack(const char *&d) override;
    void unpack(long double &d) override;
    void unpack(double &d) override;
    void unpack(float &d) override;
    void unpack(unsigned long &d) override;
    void unpack(long &d) override;
    void unpack(unsigned int &d) override;
    void unpack(int &d) override;
    void unpack(unsigned short &d) override;
    void unpack(short &d) override;
    void unpack(bool &d) override;
    void unpack(unsigned char &d) override;
    void unpack(char &d) override;
};

#endif
