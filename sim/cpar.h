// Parameters: a named holder of one value of one of twelve kinds (type
// letters B L D S F C X T O P M I). Module parameters are cModulePar objects,
// which report value changes made during event processing to their module.
#ifndef CORVEX_SIM_CPAR_H
#define CORVEX_SIM_CPAR_H

#include <cstddef>
#include <iosfwd>
#include <string>

#include "sim/cfunctiontype.h"
#include "sim/cobject.h"
#include "sim/cobjectpool.h"
#include "sim/cvxstring.h"

class cModule;
class cStatistic;
class cXMLElement;

typedef void (*VoidDelFunc)(void *);
typedef void *(*VoidDupFunc)(void *);

/**
 * A value computed by model code on request (parameter type C is built on
 * cDoubleExpression).
 */
class cExpression
{
  public:
    virtual ~cExpression() {}
    virtual std::string getAsText() = 0;
    virtual bool parseText(const char *text) = 0;
    virtual cExpression *dup() const = 0;
};

/**
 * A compiled expression of double value; subclasses supply evaluate().
 */
class cDoubleExpression : public cExpression
{
  public:
    // the current value, "%g"
    std::string getAsText() override;
    // compiled expressions have no text form to parse: always raises
    bool parseText(const char *text) override;
    cDoubleExpression *dup() const override = 0;
    virtual double evaluate() = 0;
};

class cPar : public cObject
{
  public:
    /**
     * One element of a reverse-Polish expression: a constant (D), a
     * parameter shared (P) or owned (R) by the expression, a function of
     * 0..4 arguments ('0'..'4') or an operator ('@').
     */
    struct ExprElem
    {
        char type;
        union {
            double d;
            cPar *p;
            MathFuncNoArg f0;
            MathFunc1Arg f1;
            MathFunc2Args f2;
            MathFunc3Args f3;
            MathFunc4Args f4;
            char op;
        };

        ExprElem() : type('D'), d(0) {}
        // Arrays of elements come from the object pool: a network whose
        // modules share a NED expression holds one array per module.
        static void *operator new[](size_t n) { return cObjectPool::allocate(n); }
        static void operator delete[](void *p, size_t n) { cObjectPool::release(p, n); }
        void operator=(int x) { type = 'D'; d = x; }
        void operator=(long x) { type = 'D'; d = x; }
        void operator=(double x) { type = 'D'; d = x; }
        // a parameter read at evaluation time, not owned by the expression
        void operator=(cPar *par) { type = 'P'; p = par; }
        // a private copy of the parameter, owned by the expression
        void operator=(const cPar &par);
        void operator=(MathFuncNoArg f) { type = '0'; f0 = f; }
        void operator=(MathFunc1Arg f) { type = '1'; f1 = f; }
        void operator=(MathFunc2Args f) { type = '2'; f2 = f; }
        void operator=(MathFunc3Args f) { type = '3'; f3 = f; }
        void operator=(MathFunc4Args f) { type = '4'; f4 = f; }
        // an operator: + - * / % ^ = ! < > { } ?
        void operator=(char opchar) { type = '@'; op = opchar; }
    };

  private:
    // short strings live inline; the flag is the common first member of both forms
    enum { SHORTSTR = 27 };
    // Functions with arguments (F) and pointers (P) are rare: their records
    // are held out of line, so that every parameter is 16 bytes smaller.
    struct ShortStr { bool sht; char str[SHORTSTR + 1]; };
    struct LongStr { bool sht; char *str; };
    struct Func { MathFunc f; int argc; double p1, p2, p3, p4; };
    struct Ptr { void *ptr; VoidDelFunc delfunc; VoidDupFunc dupfunc; size_t itemsize; };
    struct Expr { ExprElem *xelem; int n; };

    char typechar = 'L';
    bool inputflag = false;
    bool changedflag = false;
    bool tkownership = false;
    bool evaluating = false;  // guards expressions that refer back to themselves
    // Few parameters have a prompt: it is kept in a table beside them (see promptText()).
    bool hasprompt = false;

  protected:
    // For cModulePar: an owner module was set that is not the one whose
    // parameter list holds this parameter (kept in a table beside them).
    bool ownermoduleset = false;

  private:

    union {
        ShortStr ss;
        LongStr ls;
        long lng;
        double dbl;
        Func *func;
        cStatistic *dtr;
        cDoubleExpression *cexpr;
        Expr expr;
        cPar *ind;
        Ptr *ptr;
        cObject *obj;
        cXMLElement *xmlp;
    };

    cPar *finalTarget();
    const cPar *finalTarget() const;
    // The prompt, "" when none; setting "" or null removes it.
    const char *promptText() const;
    void setPromptText(const char *s);
    // releases what the current value owns; the value is then garbage
    void deleteOld();
    void clearValue();
    void copyValueFrom(const cPar &other);
    double evaluate();
    double fromStat();
    void setFunction(MathFunc f, int argc, double p1, double p2, double p3, double p4);
    void storeString(const char *s);
    const char *storedString() const { return ss.sht ? ss.str : ls.str; }
    std::string functionText(bool forInfo) const;
    std::string xmlText(const char *nulltext) const;
    bool parseFunction(const char *text);
    bool parseXmlDoc(const char *text);
    [[noreturn]] void castError(const char *to) const;

  public:
    CORVEX_POOLED_ALLOCATION(8)

    explicit cPar(const char *name = nullptr);
    cPar(const char *name, cPar &other);
    cPar(const cPar &other);
    virtual ~cPar() noexcept(false);
    cPar &operator=(const cPar &other);
    cPar *dup() const override { return new cPar(*this); }

    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void forEachChild(cVisitor *v) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    // change hooks: every setter runs them around the change, on the final target
    virtual void beforeChange() {}
    virtual void afterChange() { changedflag = true; }
    virtual std::string getAsText() const;
    // false, with the value unchanged, when text does not parse or does not fit type ('?' accepts any)
    virtual bool setFromText(const char *text, char type);

    // setters: act on the final redirection target, clear the input flag, return this parameter
    cPar &setBoolValue(bool b);
    cPar &setLongValue(long l);
    cPar &setStringValue(const char *s);
    cPar &setDoubleValue(double d);
    cPar &setDoubleValue(MathFuncNoArg f);
    cPar &setDoubleValue(MathFunc1Arg f, double p1);
    cPar &setDoubleValue(MathFunc2Args f, double p1, double p2);
    cPar &setDoubleValue(MathFunc3Args f, double p1, double p2, double p3);
    cPar &setDoubleValue(MathFunc4Args f, double p1, double p2, double p3, double p4);
    // takes over the array (allocated with new[])
    cPar &setDoubleValue(ExprElem *x, int n);
    // takes over the expression
    cPar &setDoubleValue(cDoubleExpression *expr);
    cPar &setDoubleValue(cStatistic *res);
    cPar &setObjectValue(cObject *obj);
    cPar &setXMLValue(cXMLElement *node);
    cPar &setPointerValue(void *ptr);
    cPar &configPointer(VoidDelFunc delfunc, VoidDupFunc dupfunc, size_t itemsize = 0);
    cPar &setRedirection(cPar *par);
    void cancelRedirection();
    bool isRedirected() const { return typechar == 'I'; }
    cPar *redirection() { return typechar == 'I' ? ind : nullptr; }

    // readers: follow the redirection, read() an input parameter, convert
    bool boolValue();
    long longValue();
    double doubleValue();
    const char *stringValue();
    void *pointerValue();
    cObject *objectValue();
    cXMLElement *xmlValue();

    char type() const;
    bool isNumeric() const;
    bool isConstant() const { return typechar == 'B' || typechar == 'D' || typechar == 'L' || typechar == 'S'; }
    // Whether this parameter holds a double constant and nothing else, as a
    // new parameter is left by setDoubleValue(): an owner may keep the value
    // alone and make the parameter again when it is asked for.
    bool isPlainDoubleConst() const
    {
        return typechar == 'D' && !inputflag && changedflag && !tkownership && !hasprompt;
    }

    bool isInput() const;
    void setInput(bool b);
    const char *prompt();
    void setPrompt(const char *s);
    bool changed();
    bool takeOwnership() const;
    void takeOwnership(bool b);

    // obtains an input parameter's value from the configuration or the user
    cPar &read();
    // a computed value (F, X, T, I, C) becomes a double constant
    cPar &convertToConst();
    bool equalsTo(cPar *other);
    // orders parameters by doubleValue() (cQueue compare function)
    static int cmpbyvalue(cObject *one, cObject *other);
    // descriptive name of a type letter, e.g. "long (L)"
    static const char *typeName(char typechar);

    // shorthands for the setters
    cPar &operator=(bool b) { return setBoolValue(b); }
    cPar &operator=(const char *s) { return setStringValue(s); }
    cPar &operator=(char c) { return setLongValue((long)c); }
    cPar &operator=(unsigned char c) { return setLongValue((long)c); }
    cPar &operator=(short i) { return setLongValue((long)i); }
    cPar &operator=(unsigned short i) { return setLongValue((long)i); }
    cPar &operator=(int i) { return setLongValue((long)i); }
    cPar &operator=(unsigned int i) { return setLongValue((long)i); }
    cPar &operator=(long l) { return setLongValue(l); }
    cPar &operator=(unsigned long l) { return setLongValue((long)l); }
    cPar &operator=(double d) { return setDoubleValue(d); }
    cPar &operator=(long double d) { return setDoubleValue((double)d); }
    cPar &operator=(void *ptr) { return setPointerValue(ptr); }
    cPar &operator=(cObject *obj) { return setObjectValue(obj); }
    cPar &operator=(cXMLElement *node) { return setXMLValue(node); }

    // shorthands for the readers
    operator bool() { return boolValue(); }
    operator char() { return (char)longValue(); }
    operator unsigned char() { return (unsigned char)longValue(); }
    operator short() { return (short)longValue(); }
    operator unsigned short() { return (unsigned short)longValue(); }
    operator int() { return (int)longValue(); }
    operator unsigned int() { return (unsigned int)longValue(); }
    operator long() { return longValue(); }
    operator unsigned long() { return (unsigned long)longValue(); }
    operator double() { return doubleValue(); }
    operator long double() { return doubleValue(); }
    operator void *() { return pointerValue(); }
    operator cObject *() { return objectValue(); }
    operator cXMLElement *() { return xmlValue(); }
};

/**
 * A parameter held by a module; its value changes during event processing
 * are reported to the module (handleParameterChange).
 */
class cModulePar : public cPar
{
  private:
    // The module whose parameter list holds this parameter, or null. It is
    // the owner module, unless setOwnerModule() named another one: the
    // parameters of a large network need not store it.
    cModule *holdingModule() const;

  public:
    explicit cModulePar(const char *name = nullptr) : cPar(name) {}
    cModulePar(const char *name, cPar &other) : cPar(name, other) {}
    cModulePar(const cModulePar &other) : cPar(other) {}
    virtual ~cModulePar() noexcept(false);
    cModulePar &operator=(const cModulePar &other) { cPar::operator=(other); return *this; }
    using cPar::operator=;
    cModulePar *dup() const override { return new cModulePar(*this); }

    std::string fullPath() const override;
    const char *fullPath(char *buffer, int bufsize) const override;
    void afterChange() override;

    void setOwnerModule(cModule *om);
    cModule *ownerModule() const;
};

#endif
