// The binary buffer encoding: values as their bytes in the machine's byte
// order; strings as a 4-byte length followed by their characters.
#ifndef CORVEX_PARSIM_CMEMCOMMBUFFER_H
#define CORVEX_PARSIM_CMEMCOMMBUFFER_H

#include "parsim/ccommbufferbase.h"

/**
 * Widths: char, unsigned char, bool 1 byte; short 2; int, unsigned int and
 * float 4; double and long double 8 (long double is carried as a double);
 * long and unsigned long 8. A null string packs as length 0 and unpacks as
 * the empty string.
 */
class cMemCommBuffer : public cCommBufferBase
{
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
