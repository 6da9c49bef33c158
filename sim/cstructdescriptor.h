// Field-by-field reflection of objects: a descriptor class per described
// class, found through the class registry as "<class>Descriptor", lists the
// fields and converts them to and from text.
#ifndef CORVEX_SIM_CSTRUCTDESCRIPTOR_H
#define CORVEX_SIM_CSTRUCTDESCRIPTOR_H

#include <string>

#include "sim/cobject.h"

class cvx_string;

/**
 * Custom handling of a special field; no descriptor in the kernel returns one.
 */
class sFieldWrapper
{
  public:
    virtual ~sFieldWrapper() {}
    virtual void setField(const char *s, int index) = 0;
    virtual const char *getField(int index) = 0;
    virtual const char *getFieldTypeString() = 0;
};

/**
 * Describes the fields of one class. A descriptor with a base class
 * descriptor numbers the base's fields first and delegates them to it.
 */
class cStructDescriptor : public cObject
{
  public:
    enum {
        FT_BASIC = 0,         // number, bool, string, enum
        FT_SPECIAL = 1,       // a value without text form
        FT_STRUCT = 2,        // embedded structure
        FT_BASIC_ARRAY = 3,
        FT_SPECIAL_ARRAY = 4,
        FT_STRUCT_ARRAY = 5,
        FT_INVALID = 6
    };

  protected:
    std::string baseclassname;
    cStructDescriptor *baseclassdesc = nullptr;
    void *p = nullptr;

    static void long2string(long l, char *buf, int bufsize);
    static void ulong2string(unsigned long l, char *buf, int bufsize);
    static long string2long(const char *s);
    static unsigned long string2ulong(const char *s);
    static void bool2string(bool b, char *buf, int bufsize);
    static bool string2bool(const char *s);
    static void double2string(double d, char *buf, int bufsize);
    static double string2double(const char *s);
    static void enum2string(long e, const char *enumname, char *buf, int bufsize);
    static long string2enum(const char *s, const char *enumname);
    static void cvxstring2string(const cvx_string &str, char *buf, int bufsize);
    static void string2cvxstring(const char *s, cvx_string &str);

  public:
    explicit cStructDescriptor(const char *_baseclassname = nullptr);
    cStructDescriptor(const cStructDescriptor &d) : cObject(d) { copyNotSupported(); }
    virtual ~cStructDescriptor() noexcept(false);
    cStructDescriptor &operator=(const cStructDescriptor &) { copyNotSupported(); return *this; }

    // A new descriptor for classname bound to obj, or null; the caller owns it.
    static cStructDescriptor *createDescriptorFor(const char *classname, void *obj);

    void setStruct(void *obj);
    void *getStruct() const { return p; }

    virtual int getFieldCount() = 0;
    virtual const char *getFieldName(int field) = 0;
    virtual int getFieldType(int field) = 0;
    virtual const char *getFieldTypeString(int field) = 0;
    virtual const char *getFieldEnumName(int field) = 0;
    virtual int getArraySize(int field) = 0;
    virtual bool getFieldAsString(int field, int i, char *buf, int bufsize) = 0;
    virtual bool setFieldAsString(int field, int i, const char *value) = 0;
    virtual sFieldWrapper *getFieldWrapper(int field, int i) = 0;
    virtual const char *getFieldStructName(int field) = 0;
    virtual void *getFieldStructPointer(int field, int i) = 0;
};

#endif
