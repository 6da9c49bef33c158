// Watches: small named objects that wrap a model variable so that it is
// listed among a module's contents and can be shown, and for plain values
// assigned, as text. Models create them with the WATCH macros below.
#ifndef CORVEX_SIM_CWATCH_H
#define CORVEX_SIM_CWATCH_H

#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/cobject.h"
#include "sim/cstructdescriptor.h"

/**
 * Base of all watches. A watch is named after its variable and refers to it;
 * it cannot be copied, because the copy would watch the same variable.
 */
class cWatchBase : public cObject
{
  public:
    explicit cWatchBase(const char *name) : cObject(name) {}
    cWatchBase(const cWatchBase &w) : cObject(w) { copyNotSupported(); }
    cWatchBase &operator=(const cWatchBase &) { copyNotSupported(); return *this; }
    cWatchBase *dup() const override { copyNotSupported(); return nullptr; }
    virtual bool supportsAssignment() const = 0;
    // Stores a value given as text; watches that support no assignment ignore it.
    virtual void assign(const char * /*s*/) {}
};

/**
 * Watch for any type with stream input and output (the numeric types).
 */
template <typename T>
class cGenericAssignableWatch : public cWatchBase
{
  private:
    T &r;

  public:
    cGenericAssignableWatch(const char *name, T &x) : cWatchBase(name), r(x) {}
    const char *className() const override { return cvxTypeName(typeid(T)); }
    std::string info() const override
    {
        std::ostringstream out;
        out << r;
        return out.str();
    }
    bool supportsAssignment() const override { return true; }
    // Text that does not parse leaves the variable as it was.
    void assign(const char *s) override
    {
        std::istringstream in(s ? s : "");
        T value;
        if (in >> value)
            r = value;
    }
};

class cWatch_bool : public cWatchBase
{
  private:
    bool &r;

  public:
    cWatch_bool(const char *name, bool &x) : cWatchBase(name), r(x) {}
    const char *className() const override { return "bool"; }
    std::string info() const override { return r ? "true" : "false"; }
    bool supportsAssignment() const override { return true; }
    void assign(const char *s) override;
};

class cWatch_char : public cWatchBase
{
  private:
    char &r;

  public:
    cWatch_char(const char *name, char &x) : cWatchBase(name), r(x) {}
    const char *className() const override { return "char"; }
    std::string info() const override;
    bool supportsAssignment() const override { return true; }
    void assign(const char *s) override;
};

class cWatch_uchar : public cWatchBase
{
  private:
    unsigned char &r;

  public:
    cWatch_uchar(const char *name, unsigned char &x) : cWatchBase(name), r(x) {}
    const char *className() const override { return "unsigned char"; }
    std::string info() const override;
    bool supportsAssignment() const override { return true; }
    void assign(const char *s) override;
};

class cWatch_stdstring : public cWatchBase
{
  private:
    std::string &r;

  public:
    cWatch_stdstring(const char *name, std::string &x) : cWatchBase(name), r(x) {}
    const char *className() const override { return "std::string"; }
    std::string info() const override { return "\"" + r + "\""; }
    bool supportsAssignment() const override { return true; }
    void assign(const char *s) override;
};

/**
 * Watch for an object held by value; inspecting it shows the object's fields.
 */
class cWatch_cPolymorphic : public cWatchBase
{
  private:
    cPolymorphic &r;

  public:
    cWatch_cPolymorphic(const char *name, cPolymorphic &obj) : cWatchBase(name), r(obj) {}
    const char *className() const override { return r.className(); }
    std::string info() const override { return r.info(); }
    bool supportsAssignment() const override { return false; }
    cStructDescriptor *createDescriptor() override { return r.createDescriptor(); }
};

/**
 * Watch for a pointer variable; follows whatever the pointer points to at the time.
 */
class cWatch_cPolymorphicPtr : public cWatchBase
{
  private:
    // The variable may be a pointer to any cPolymorphic subclass; reading it
    // through its own type keeps the conversion to cPolymorphic* correct.
    void *ref;
    cPolymorphic *(*deref)(void *);

    template <typename T>
    static cPolymorphic *derefAs(void *p)
    {
        return const_cast<typename std::remove_const<T>::type *>(*static_cast<T **>(p));
    }

  public:
    template <typename T>
    cWatch_cPolymorphicPtr(const char *name, T *&ptr) : cWatchBase(name), ref(&ptr), deref(&derefAs<T>)
    {
        static_assert(std::is_base_of<cPolymorphic, T>::value, "WATCH_PTR needs a pointer to a cPolymorphic subclass");
    }
    cPolymorphic *pointee() const { return deref(ref); }
    const char *className() const override;
    std::string info() const override;
    bool supportsAssignment() const override { return false; }
    cStructDescriptor *createDescriptor() override;
};

/**
 * Common part of the std::vector watches; elements are shown as text.
 */
class cStdVectorWatcherBase : public cWatchBase
{
  private:
    mutable std::string classname;

  public:
    explicit cStdVectorWatcherBase(const char *name) : cWatchBase(name) {}
    const char *className() const override;
    std::string info() const override;
    std::string detailedInfo() const override;
    bool supportsAssignment() const override { return false; }
    cStructDescriptor *createDescriptor() override;

    virtual const char *elemTypeName() const = 0;
    virtual int size() const = 0;
    // Element i as text; i must be within 0..size()-1.
    virtual std::string at(int i) const = 0;
};

template <typename T>
class cStdVectorWatcher : public cStdVectorWatcherBase
{
  private:
    std::vector<T> &v;

  public:
    cStdVectorWatcher(const char *name, std::vector<T> &var) : cStdVectorWatcherBase(name), v(var) {}
    const char *elemTypeName() const override { return cvxTypeName(typeid(T)); }
    int size() const override { return (int)v.size(); }
    std::string at(int i) const override
    {
        if (i < 0 || i >= (int)v.size())
            throw cRuntimeError(this, "at(): index %d out of range (size %d)", i, (int)v.size());
        std::ostringstream out;
        out << v[i];
        return out.str();
    }
};

/**
 * Presents a vector watch to the structure inspector as one array field.
 */
class cStdVectorWatcherDescriptor : public cStructDescriptor
{
  private:
    int ownFieldIndex(int field);
    cStdVectorWatcherBase *watcher() const { return static_cast<cStdVectorWatcherBase *>(getStruct()); }

  public:
    cStdVectorWatcherDescriptor();
    int getFieldCount() override;
    const char *getFieldName(int field) override;
    int getFieldType(int field) override;
    const char *getFieldTypeString(int field) override;
    const char *getFieldEnumName(int field) override;
    int getArraySize(int field) override;
    bool getFieldAsString(int field, int i, char *buf, int bufsize) override;
    bool setFieldAsString(int field, int i, const char *value) override;
    sFieldWrapper *getFieldWrapper(int field, int i) override;
    const char *getFieldStructName(int field) override;
    void *getFieldStructPointer(int field, int i) override;
};

// Watch factories behind WATCH(): the overload fits the variable's type.
inline cWatchBase *createWatch(const char *name, bool &x) { return new cWatch_bool(name, x); }
inline cWatchBase *createWatch(const char *name, char &x) { return new cWatch_char(name, x); }
inline cWatchBase *createWatch(const char *name, unsigned char &x) { return new cWatch_uchar(name, x); }
inline cWatchBase *createWatch(const char *name, std::string &x) { return new cWatch_stdstring(name, x); }
template <typename T>
inline cWatchBase *createWatch(const char *name, T &x) { return new cGenericAssignableWatch<T>(name, x); }

template <typename T>
inline cWatchBase *createStdVectorWatcher(const char *name, std::vector<T> &v) { return new cStdVectorWatcher<T>(name, v); }

// The watch is born into the current default owner (the module whose code runs).
#define WATCH(variable) createWatch(#variable, (variable))
#define WATCH_OBJ(variable) (new cWatch_cPolymorphic(#variable, (variable)))
#define WATCH_PTR(variable) (new cWatch_cPolymorphicPtr(#variable, (variable)))
#define WATCH_VECTOR(variable) createStdVectorWatcher(#variable, (variable))

#endif
