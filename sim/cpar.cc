/*
 * Implements a parameter value that can be a constant, a function call, an expression, a
 * distribution, a pointer or object, or a redirection to another parameter. One character,
 * typechar, tells which member of the overlaid value storage is valid. Value setters follow
 * redirections to the final target, call beforeChange(), free the old value, store the new one
 * with its type, clear the input flag and call afterChange(). Readers also go to the target, first
 * call read() if it is still marked as input, then convert or evaluate. cModulePar adds the owning
 * module, which is told of changes during events.
 */
#include "sim/cpar.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <unordered_map>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "sim/cvisitor.h"
#include "sim/sidetable.h"
#include "sim/simtime.h"

#if __has_include("sim/cstatistic.h")
#include "sim/cstatistic.h"
#else
// The statistics family is not part of this build yet; a parameter needs no
// more of a distribution object than this.
class cStatistic : public cObject
{
  public:
    explicit cStatistic(const char *name = nullptr) : cObject(name) {}
    virtual double random() = 0;
};
#endif

#if __has_include("sim/cxmlelement.h")
#include "sim/cxmlelement.h"
#define CORVEX_PAR_HAVE_XMLELEMENT 1
#endif

Register_Class(cPar);

// the evaluation stack of reverse-Polish expressions
static const int EXPR_STACK_SIZE = 20;

static std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
static std::string fmt(const char *format, ...)
{
    char buf[128];
    va_list va;
    va_start(va, format);
    cvx_vsnprintf(buf, sizeof(buf), format, va);
    va_end(va);
    return buf;
}

// double to long truncated toward zero; out-of-range values saturate instead of being undefined
static long truncToLong(double d)
{
    if (std::isnan(d))
        return 0;
    // Where long has 64 bits, (double)LONG_MAX rounds up to 2^63, which no longer fits a long;
    // testing with >= catches that value before the cast.
    if (d >= (double)LONG_MAX)
        return LONG_MAX;
    if (d <= (double)LONG_MIN)
        return LONG_MIN;
    return (long)d;
}

// Serves the % operator of expressions: 7.9 gives 7, -7.9 gives -7, and 1e10 saturates to INT_MAX.
static int truncToInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= (double)INT_MAX)
        return INT_MAX;
    if (d <= (double)INT_MIN)
        return INT_MIN;
    return (int)d;
}

//---- expressions

std::string cDoubleExpression::getAsText()
{
    // Formats the result of an evaluation made now, so an expression that draws random numbers can
    // print differently at each call.
    return fmt("%g", evaluate());
}

bool cDoubleExpression::parseText(const char *)
{
    throw cRuntimeError("cDoubleExpression: parseText() does not work with compiled expressions");
}

void cPar::ExprElem::operator=(const cPar &par)
{
    // The element gets its own copy of par as an 'R' operand; the copy stays with the default
    // owner until the expression is set on a parameter.
    type = 'R';
    p = par.dup();
}

//---- construction, copying, destruction

cPar::cPar(const char *name) : cObject(name)
{
    lng = 0;
}

// Only the name comes from the argument; value, flags and prompt come from operator=. If other is
// a redirection, the new parameter redirects to the same target instead of copying the value found
// there.
cPar::cPar(const char *name, cPar &other) : cObject(name)
{
    lng = 0;
    operator=(other);
}

cPar::cPar(const cPar &other) : cObject(other)
{
    lng = 0;
    operator=(other);
}

cPar::~cPar() noexcept(false)
{
    // The value goes first, while this object can still drop what it owns. The prompt sits in a
    // table keyed by address and needs its own removal.
    deleteOld();
    if (hasprompt)
        setPromptText(nullptr);
}

namespace {
// The prompts of the parameters that have one.
SideTable<cPar, std::string> prompts;
}  // namespace

const char *cPar::promptText() const
{
    return hasprompt ? prompts.at(this).c_str() : "";
}

void cPar::setPromptText(const char *s)
{
    // Null and the empty string both remove the prompt, so hasprompt is true exactly when the
    // table has an entry for this object.
    if (s && *s) {
        prompts[this] = s;
        hasprompt = true;
    }
    else if (hasprompt) {
        prompts.erase(this);
        hasprompt = false;
    }
}

const char *cPar::typeName(char tp)
{
    switch (tp) {
        case 'B': return "bool (B)";
        case 'L': return "long (L)";
        case 'D': return "double (D)";
        case 'S': return "string (S)";
        case 'F': return "function with constant args (F)";
        case 'C': return "compiled expression (C)";
        case 'X': return "reverse Polish expression (X)";
        case 'T': return "random number from distribution (T)";
        case 'P': return "pointer (P)";
        case 'M': return "XML element (M)";
        case 'I': return "indirect (I)";
        default: return "invalid type char";
    }
}

cPar *cPar::finalTarget()
{
    // The loop ends because setRedirection() and operator= refuse to close a cycle. If A leads to
    // B and B to C, the result is C.
    cPar *p = this;
    while (p->typechar == 'I')
        p = p->ind;
    return p;
}

const cPar *cPar::finalTarget() const
{
    const cPar *p = this;
    while (p->typechar == 'I')
        p = p->ind;
    return p;
}

// Frees what the value holds according to typechar, and held objects only if this parameter owns
// them. The storage is left zeroed but typechar unchanged, so the caller must store a new value
// and type afterwards; a second run in that state frees nothing twice.
void cPar::deleteOld()
{
    switch (typechar) {
        case 'S':
            if (!ss.sht)
                delete[] ls.str;
            break;
        case 'C':
            delete cexpr;
            break;
        case 'X':
            for (int i = 0; i < expr.n; i++) {
                ExprElem &e = expr.xelem[i];
                // An object that is still held may not be deleted directly, hence dropAndDelete().
                // Operands owned elsewhere are left to their owner.
                if ((e.type == 'R' || e.type == 'r') && e.p && e.p->owner() == this)
                    dropAndDelete(e.p);
            }
            delete[] expr.xelem;
            break;
        case 'T':
            if (dtr && dtr->owner() == this)
                dropAndDelete(dtr);
            break;
        case 'O':
            if (obj && obj->owner() == this)
                dropAndDelete(obj);
            break;
        case 'P':
            // The data counts as owned only when configPointer() gave a dupfunc or an itemsize.
            // Then delfunc frees it or, without one, delete[] on char, which matches the char
            // array that copyValueFrom() allocates.
            if (ptr && (ptr->dupfunc || ptr->itemsize > 0)) {
                if (ptr->delfunc)
                    ptr->delfunc(ptr->ptr);
                else
                    delete[] (char *)ptr->ptr;
            }
            delete ptr;
            break;
        case 'F':
            delete func;
            break;
        default:
            break;
    }
    clearValue();
}

void cPar::clearValue()
{
    // the short string spans every other member of the value
    memset((void *)&ss, 0, sizeof(ss));
}

// Replaces the value at the end of this parameter's own redirections, while other is copied as it
// stands: if other is a redirection, the target becomes one too. Name, owner and tkownership stay
// as they were.
cPar &cPar::operator=(const cPar &other)
{
    cPar *t = finalTarget();
    // copying a parameter that leads (or is) to the target would create a loop
    for (const cPar *p = &other; p; p = p->typechar == 'I' ? p->ind : nullptr)
        if (p == t)
            return *this;

    t->beforeChange();
    t->deleteOld();
    t->cObject::operator=(other);
    // copyValueFrom() chooses the member to copy by this object's own typechar, so the type has to
    // be set first.
    t->typechar = other.typechar;
    t->changedflag = other.changedflag;
    t->inputflag = other.inputflag;
    t->setPromptText(other.promptText());
    t->copyValueFrom(other);
    t->afterChange();
    return *this;
}

// Builds the value from other's once deleteOld() has emptied the storage. What other owns is
// duplicated, so that each parameter can free its own; what other merely points to is shared.
void cPar::copyValueFrom(const cPar &other)
{
    switch (typechar) {
        case 'S':
            storeString(other.storedString());
            break;
        case 'C':
            cexpr = other.cexpr ? other.cexpr->dup() : nullptr;
            break;
        case 'T':
            dtr = other.dtr;
            // A distribution owned by other is duplicated and taken even if tkownership is off
            // here; one owned elsewhere is shared by pointer.
            if (dtr && dtr->owner() == &other) {
                dtr = static_cast<cStatistic *>(other.dtr->dup());
                take(dtr);
            }
            break;
        case 'O':
            obj = other.obj;
            if (obj && obj->owner() == &other) {
                obj = static_cast<cObject *>(other.obj->dup());
                take(obj);
            }
            break;
        case 'F':
            func = new Func(*other.func);
            break;
        case 'P':
            // The record is copied with its functions and size, then the data: by dupfunc if set,
            // else bytewise if itemsize is positive. With neither, both parameters point to the
            // same data.
            ptr = new Ptr(*other.ptr);
            if (other.ptr->dupfunc)
                ptr->ptr = other.ptr->dupfunc(other.ptr->ptr);
            else if (other.ptr->itemsize > 0) {
                ptr->ptr = new char[other.ptr->itemsize];
                memcpy(ptr->ptr, other.ptr->ptr, other.ptr->itemsize);
            }
            break;
        case 'X':
            expr.n = other.expr.n;
            expr.xelem = new ExprElem[expr.n > 0 ? expr.n : 1];
            for (int i = 0; i < expr.n; i++) {
                ExprElem &e = expr.xelem[i];
                // The plain assignment also copies the pointer to a nested parameter; replacing it
                // by a dup keeps two expressions from deleting the same object.
                e = other.expr.xelem[i];
                if ((e.type == 'R' || e.type == 'r') && e.p) {
                    e.p = e.p->dup();
                    take(e.p);
                }
            }
            break;
        case 'I':
            ind = other.ind;
            break;
        case 'M':
            xmlp = other.xmlp;
            break;
        case 'D':
            dbl = other.dbl;
            break;
        default:
            lng = other.lng;
            break;
    }
}

//---- setters

cPar &cPar::setBoolValue(bool b)
{
    cPar *t = finalTarget();
    t->beforeChange();
    t->deleteOld();
    // Bool shares lng with the long type, as 0 or 1, so the numeric readers treat both alike.
    t->lng = b ? 1 : 0;
    t->typechar = 'B';
    // With an explicit value there is nothing left to ask for, so the readers no longer call
    // read().
    t->inputflag = false;
    t->afterChange();
    return *this;
}

cPar &cPar::setLongValue(long l)
{
    cPar *t = finalTarget();
    t->beforeChange();
    t->deleteOld();
    t->lng = l;
    t->typechar = 'L';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// Expects the storage to hold nothing that needs freeing, and leaves typechar to the caller. Null
// is stored as the empty string.
void cPar::storeString(const char *s)
{
    if (!s)
        s = "";
    size_t len = strlen(s);
    // ss.str has room for SHORTSTR characters plus the terminator, so a text of exactly SHORTSTR
    // characters still stays inline.
    if (len <= SHORTSTR) {
        ss.sht = true;
        memcpy(ss.str, s, len + 1);
    }
    else {
        // sht lies at the same place in both layouts, so deleteOld() and netPack() can test ss.sht
        // before knowing which one holds the text.
        ls.sht = false;
        ls.str = new char[len + 1];
        memcpy(ls.str, s, len + 1);
    }
}

cPar &cPar::setStringValue(const char *s)
{
    cPar *t = finalTarget();
    // s may be our own text, which deleteOld() frees
    std::string copy = s ? s : "";
    t->beforeChange();
    t->deleteOld();
    t->storeString(copy.c_str());
    t->typechar = 'S';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

cPar &cPar::setDoubleValue(double d)
{
    cPar *t = finalTarget();
    t->beforeChange();
    t->deleteOld();
    t->dbl = d;
    t->typechar = 'D';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// Common end of the function setters. Every signature is stored as MathFunc, and argc records
// which one doubleValue() must cast back to; unused arguments are 0.
void cPar::setFunction(MathFunc f, int argc, double p1, double p2, double p3, double p4)
{
    cPar *t = finalTarget();
    // Allocated before the old value goes, so a failing new leaves the parameter unchanged.
    Func *fn = new Func{f, argc, p1, p2, p3, p4};
    t->beforeChange();
    t->deleteOld();
    t->func = fn;
    t->typechar = 'F';
    t->inputflag = false;
    t->afterChange();
}

cPar &cPar::setDoubleValue(MathFuncNoArg f)
{
    setFunction((MathFunc)f, 0, 0, 0, 0, 0);
    return *this;
}

cPar &cPar::setDoubleValue(MathFunc1Arg f, double p1)
{
    setFunction((MathFunc)f, 1, p1, 0, 0, 0);
    return *this;
}

cPar &cPar::setDoubleValue(MathFunc2Args f, double p1, double p2)
{
    setFunction((MathFunc)f, 2, p1, p2, 0, 0);
    return *this;
}

cPar &cPar::setDoubleValue(MathFunc3Args f, double p1, double p2, double p3)
{
    setFunction((MathFunc)f, 3, p1, p2, p3, 0);
    return *this;
}

cPar &cPar::setDoubleValue(MathFunc4Args f, double p1, double p2, double p3, double p4)
{
    setFunction((MathFunc)f, 4, p1, p2, p3, p4);
    return *this;
}

// Takes over the array x, which must come from new[] since deleteOld() uses delete[], along with
// the parameters its elements point to. An element whose parameter holds the long 5 becomes a 'D'
// element with 5.0, and that parameter is deleted.
cPar &cPar::setDoubleValue(ExprElem *x, int n)
{
    if (!x)
        throw cRuntimeError(this, eBADINIT, typeName('X'));
    cPar *t = finalTarget();
    t->beforeChange();
    t->deleteOld();
    for (int i = 0; i < n; i++) {
        ExprElem &e = x[i];
        if ((e.type != 'R' && e.type != 'r') || !e.p)
            continue;
        cPar *p = e.p;
        // An input parameter has no final value yet, so it stays an object and is read when the
        // expression is evaluated.
        if ((p->typechar == 'L' || p->typechar == 'D') && !p->inputflag) {
            // a constant needs no parameter object at evaluation time
            double d = p->typechar == 'L' ? (double)p->lng : p->dbl;
            e.type = 'D';
            e.d = d;
            delete p;
        }
        else if (p->owner() != t) {
            t->take(p);
        }
    }
    t->expr.xelem = x;
    t->expr.n = n;
    t->typechar = 'X';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// Becomes the holder of e and deletes it with the value, so one expression must not be set on two
// parameters.
cPar &cPar::setDoubleValue(cDoubleExpression *e)
{
    if (!e)
        throw cRuntimeError(this, eBADINIT, typeName('C'));
    cPar *t = finalTarget();
    t->beforeChange();
    if (t->typechar == 'C' && t->cexpr == e)
        t->cexpr = nullptr;  // re-setting the held expression must not free it
    t->deleteOld();
    t->cexpr = e;
    t->typechar = 'C';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// With tkownership set, the distribution is taken and deleted with the value. Otherwise only the
// pointer is kept, and res must live as long as it is used here.
cPar &cPar::setDoubleValue(cStatistic *res)
{
    if (!res)
        throw cRuntimeError(this, eBADINIT, typeName('T'));
    cPar *t = finalTarget();
    t->beforeChange();
    // Taking comes before deleteOld(): if the present owner refuses to yield res, take() throws
    // and the old value is still in place.
    if (t->tkownership && res->owner() != t)
        t->take(res);
    if (t->typechar == 'T' && t->dtr == res)
        t->dtr = nullptr;  // keep it: it is the new value as well
    t->deleteOld();
    t->dtr = res;
    t->typechar = 'T';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

cPar &cPar::setObjectValue(cObject *o)
{
    cPar *t = finalTarget();
    t->beforeChange();
    if (o && t->tkownership && o->owner() != t)
        t->take(o);
    // Setting the object already held would otherwise let deleteOld() delete it just before it is
    // stored again. Null is accepted as an object value, unlike for a distribution.
    if (t->typechar == 'O' && t->obj == o)
        t->obj = nullptr;
    t->deleteOld();
    t->obj = o;
    t->typechar = 'O';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// The element is only pointed to: the parameter neither owns nor frees it.
cPar &cPar::setXMLValue(cXMLElement *node)
{
    cPar *t = finalTarget();
    t->beforeChange();
    t->deleteOld();
    t->xmlp = node;
    t->typechar = 'M';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

cPar &cPar::setPointerValue(void *p)
{
    cPar *t = finalTarget();
    t->beforeChange();
    // A parameter that already holds a pointer keeps its record, so the functions and size set by
    // configPointer() stay in force for the new pointer.
    if (t->typechar != 'P') {
        Ptr *rec = new Ptr{nullptr, nullptr, nullptr, 0};
        t->deleteOld();
        t->ptr = rec;
    }
    t->ptr->ptr = p;
    t->typechar = 'P';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// Needs a pointer value set before, because the settings live in its record; they are lost when
// the parameter changes to another type.
cPar &cPar::configPointer(VoidDelFunc delfunc, VoidDupFunc dupfunc, size_t itemsize)
{
    cPar *t = finalTarget();
    if (t->typechar != 'P')
        throw cRuntimeError(this, "configPointer(): type is '%c'; should be 'P'", t->typechar);
    t->ptr->delfunc = delfunc;
    t->ptr->dupfunc = dupfunc;
    t->ptr->itemsize = itemsize;
    return *this;
}

// Redirects the end of this parameter's chain: if this one already leads to B, it is B that gets
// redirected to par. Call cancelRedirection() first to point this one elsewhere. The target is not
// owned and must outlive the redirection.
cPar &cPar::setRedirection(cPar *par)
{
    if (!par)
        throw cRuntimeError(this, eBADINIT, typeName('I'));
    cPar *t = finalTarget();
    // Walks the chain from par. If A already leads to B, redirecting B to A meets B on the walk
    // and throws, which keeps finalTarget() from looping forever.
    for (cPar *p = par; p; p = p->typechar == 'I' ? p->ind : nullptr)
        if (p == t)
            throw cRuntimeError(this, eCIRCREF);
    t->beforeChange();
    t->deleteOld();
    t->ind = par;
    t->typechar = 'I';
    t->inputflag = false;
    t->afterChange();
    return *this;
}

// Works on this parameter itself and leaves the former target untouched; the result is the long
// value 0.
void cPar::cancelRedirection()
{
    if (typechar != 'I')
        return;
    beforeChange();
    clearValue();
    typechar = 'L';
    lng = 0;
    afterChange();
}

//---- readers

void cPar::castError(const char *to) const
{
    throw cRuntimeError(this, eCANTCAST, typeName(finalTarget()->typechar), to);
}

// Any nonzero number counts as true, so 0.5 gives true. For strings, pointers, objects and XML
// elements castError() throws, so no return follows it.
bool cPar::boolValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    if (t->typechar == 'B' || t->typechar == 'L')
        return t->lng != 0;
    if (t->isNumeric())
        return t->doubleValue() != 0;
    castError(typeName('B'));
}

// Bool and long values are returned directly, which keeps large longs exact. Other numbers go
// through doubleValue() and are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
long cPar::longValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    if (t->typechar == 'B' || t->typechar == 'L')
        return t->lng;
    if (t->isNumeric())
        return truncToLong(t->doubleValue());
    castError(typeName('L'));
}

// Computes the value anew at each call, so function, expression and distribution types can give
// another number every time. Code that needs the same number twice should keep the result or use
// convertToConst().
double cPar::doubleValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    switch (t->typechar) {
        case 'B':
        case 'L':
            return (double)t->lng;
        case 'D':
            return t->dbl;
        case 'F':
            // A function must be called through its real type, so argc selects the cast that
            // undoes the one made by the setter.
            switch (t->func->argc) {
                case 0: return ((MathFuncNoArg)t->func->f)();
                case 1: return ((MathFunc1Arg)t->func->f)(t->func->p1);
                case 2: return ((MathFunc2Args)t->func->f)(t->func->p1, t->func->p2);
                case 3: return ((MathFunc3Args)t->func->f)(t->func->p1, t->func->p2, t->func->p3);
                default: return ((MathFunc4Args)t->func->f)(t->func->p1, t->func->p2, t->func->p3, t->func->p4);
            }
        case 'C':
            // netUnpack() leaves the expression null, so a received C parameter fails here until
            // it is given a new value.
            if (!t->cexpr)
                throw cRuntimeError(this, "doubleValue(): compiled expression not present (it cannot be transmitted)");
            return t->cexpr->evaluate();
        case 'T':
            return t->fromStat();
        case 'X':
            return t->evaluate();
        default:
            castError(typeName('D'));
    }
}

double cPar::fromStat()
{
    if (!dtr)
        throw cRuntimeError(this, eBADINIT, typeName('T'));
    return dtr->random();
}

// The text is the parameter's own and not a copy, so the pointer must not be used after the value
// changes.
const char *cPar::stringValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    if (t->typechar != 'S')
        castError(typeName('S'));
    return t->storedString();
}

void *cPar::pointerValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    if (t->typechar != 'P')
        castError(typeName('P'));
    return t->ptr->ptr;
}

cObject *cPar::objectValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    if (t->typechar != 'O')
        castError(typeName('O'));
    return t->obj;
}

cXMLElement *cPar::xmlValue()
{
    cPar *t = finalTarget();
    if (t->inputflag)
        t->read();
    if (t->typechar != 'M')
        castError(typeName('M'));
    return t->xmlp;
}

char cPar::type() const
{
    return finalTarget()->typechar;
}

// Follows redirections through type(). The types named here are the ones doubleValue() can turn
// into a number.
bool cPar::isNumeric() const
{
    char t = type();
    return t == 'B' || t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'T' || t == 'X';
}

bool cPar::isInput() const
{
    return finalTarget()->inputflag;
}

void cPar::setInput(bool b)
{
    finalTarget()->inputflag = b;
}

const char *cPar::prompt()
{
    return finalTarget()->promptText();
}

void cPar::setPrompt(const char *s)
{
    finalTarget()->setPromptText(s);
}

// Reading the flag resets it on the target, so of several observers only the first to ask learns
// of a change.
bool cPar::changed()
{
    cPar *t = finalTarget();
    bool ch = t->changedflag;
    t->changedflag = false;
    return ch;
}

bool cPar::takeOwnership() const
{
    return finalTarget()->tkownership;
}

// Affects only later calls that set a distribution or an object; one already held keeps its owner.
void cPar::takeOwnership(bool b)
{
    finalTarget()->tkownership = b;
}

//---- reverse-Polish evaluation

double cPar::evaluate()
{
    if (evaluating)  // an element leads back to this parameter: it would never end
        throw cRuntimeError(this, eBADEXP);
    // The destructor clears the flag on a throw as well; otherwise one failed evaluation would
    // make all later ones fail.
    struct Guard {
        bool &flag;
        explicit Guard(bool &f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(evaluating);

    // Operands are pushed, and an operator replaces its operands by the result. For the elements
    // 2, 3, 4, *, + the stack holds 2 3 4, then 2 12, then 14.
    double stk[EXPR_STACK_SIZE];
    int tos = -1;  // index of the top element
    if (expr.n <= 0 || !expr.xelem)
        throw cRuntimeError(this, eBADEXP);

    for (int i = 0; i < expr.n; i++) {
        ExprElem &e = expr.xelem[i];
        char tp = (char)toupper((unsigned char)e.type);
        switch (tp) {
            case 'D':
            case 'P':
            case 'R': {
                // tos is an index, so 19 means that all 20 places are in use.
                if (tos >= EXPR_STACK_SIZE - 1)
                    throw cRuntimeError(this, eBADEXP);
                double v;
                if (tp == 'D')
                    v = e.d;
                else {
                    if (!e.p)
                        throw cRuntimeError(this, eBADEXP);
                    // The nested parameter may itself be an expression; it then evaluates on a
                    // stack of its own.
                    v = e.p->doubleValue();
                }
                stk[++tos] = v;
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4': {
                int argc = tp - '0';
                // tos + 1 is the number of values on the stack, which must cover the function's
                // arguments.
                if (!e.f0 || tos + 1 < argc)
                    throw cRuntimeError(this, eBADEXP);
                // argc 0 pushes a new value
                if (argc == 0 && tos >= EXPR_STACK_SIZE - 1)
                    throw cRuntimeError(this, eBADEXP);
                double *a = stk + tos - argc + 1;  // the deepest operand is the first argument
                double r;
                switch (argc) {
                    case 0: r = e.f0(); break;
                    case 1: r = e.f1(a[0]); break;
                    case 2: r = e.f2(a[0], a[1]); break;
                    case 3: r = e.f3(a[0], a[1], a[2]); break;
                    default: r = e.f4(a[0], a[1], a[2], a[3]); break;
                }
                // With 7 8 9 on the stack and argc 2, a points to the 8; the call leaves 7 and the
                // result.
                tos -= argc;
                stk[++tos] = r;
                break;
            }
            case '@': {
                if (tos < 1)
                    throw cRuntimeError(this, eBADEXP);
                // Takes the condition, the value if true and the value if false, pushed in that
                // order: 1 10 20 gives 10. Both values were computed beforehand, so any random
                // draws in the unused one have happened too.
                if (e.op == '?') {
                    if (tos < 2)
                        throw cRuntimeError(this, eBADEXP);
                    double c = stk[tos - 2], a = stk[tos - 1], b = stk[tos];
                    tos -= 2;
                    stk[tos] = c != 0 ? a : b;
                    break;
                }
                // The operand pushed first is the left one: 10, 4, - gives 6.
                double a = stk[tos - 1], b = stk[tos];
                double r;
                switch (e.op) {
                    case '+': r = a + b; break;
                    case '-': r = a - b; break;
                    case '*': r = a * b; break;
                    case '/': r = a / b; break;
                    case '%': {
                        // Both operands are cut to int first, so 7.9 % 3.2 becomes 7 % 3 and gives
                        // 1.
                        int ia = truncToInt(a), ib = truncToInt(b);
                        if (ib == 0)
                            throw cRuntimeError(this, eBADEXP);
                        // INT_MIN % -1 overflows in C++, while the remainder by -1 is 0 for any
                        // number, so the division is skipped.
                        r = (ib == -1) ? 0 : (double)(ia % ib);
                        break;
                    }
                    case '^': r = pow(a, b); break;
                    case '=': r = a == b; break;
                    case '!': r = a != b; break;
                    case '<': r = a < b; break;
                    case '>': r = a > b; break;
                    // Operators are single characters, so { and } stand for <= and >=.
                    case '{': r = a <= b; break;
                    case '}': r = a >= b; break;
                    default: throw cRuntimeError(this, eBADEXP);
                }
                tos--;
                stk[tos] = r;
                break;
            }
            default:
                throw cRuntimeError(this, eBADEXP);
        }
    }
    // Exactly one value may remain; more means that some operands were never consumed.
    if (tos != 0)
        throw cRuntimeError(this, eBADEXP);
    return stk[0];
}

//---- text form

std::string cPar::functionText(bool forInfo) const
{
    // The function is shown by its registered name; for a pointer that is not registered the text
    // says unknown.
    cFunctionType *ft = findFunctionByPointer((void *)func->f);
    std::string s = ft ? ft->name() : "unknown";
    switch (func->argc) {
        case 0: s += "()"; break;
        // the arguments read back exactly, so that the text can be parsed into the same call
        case 1: s += "(" + cvx_dtostr(func->p1) + ")"; break;
        case 2: s += "(" + cvx_dtostr(func->p1) + "," + cvx_dtostr(func->p2) + ")"; break;
        case 3: s += "(" + cvx_dtostr(func->p1) + "," + cvx_dtostr(func->p2) + "," + cvx_dtostr(func->p3) + ")"; break;
        case 4:
            s += "(" + cvx_dtostr(func->p1) + "," + cvx_dtostr(func->p2) + "," + cvx_dtostr(func->p3) + "," +
                 cvx_dtostr(func->p4) + ")";
            break;
        default:
            s += forInfo ? fmt(") with %d args", func->argc) : fmt("() with %d args", func->argc);
            break;
    }
    return s;
}

std::string cPar::xmlText(const char *nulltext) const
{
    if (!xmlp)
        return nulltext;
#ifdef CORVEX_PAR_HAVE_XMLELEMENT
    return "<" + std::string(xmlp->getTagName()) + "> from " + std::string(xmlp->getSourceLocation());
#else
    return fmt("<XML element %p>", (void *)xmlp);
#endif
}

// The texts of B, L, D, S and registered F values follow the form setFromText() accepts, which
// lets read() offer the current value as the default answer. Other types yield a description, and
// a redirection yields its target's text.
std::string cPar::getAsText() const
{
    switch (typechar) {
        case 'B': return lng ? "true" : "false";
        case 'L': return fmt("%ld", lng);
        case 'D': return cvx_dtostr(dbl);  // reads back as the same value
        case 'S': return "\"" + std::string(storedString()) + "\"";
        case 'F': return functionText(false);
        case 'C': return "compiled expression " + (cexpr ? cexpr->getAsText() : std::string("NULL"));
        case 'X': return "reverse Polish expression";
        case 'T': return "distribution " + (dtr ? dtr->fullPath() : std::string("NULL"));
        case 'O': return "object " + (obj ? obj->fullPath() : std::string("NULL"));
        case 'P': return fmt("pointer %p", ptr->ptr);
        case 'M': return xmlText("NULL");
        case 'I': return ind->getAsText();
        default: return "???";
    }
}

// A form for display: %g rounds doubles, so 0.123456789 shows as 0.123457, and a redirection shows
// its target's path instead of the value.
std::string cPar::info() const
{
    switch (typechar) {
        case 'B': return lng ? "true (B)" : "false (B)";
        case 'L': return fmt("%ld (L)", lng);
        case 'D': return fmt("%g (D)", dbl);
        case 'S': return "\"" + std::string(storedString()) + "\" (S)";
        case 'F': {
            cFunctionType *ft = findFunctionByPointer((void *)func->f);
            std::string s = std::string(ft ? ft->name() : "unknown") + "(";
            // Only four arguments are stored, so a larger argc must not reach the loop below.
            if (func->argc > 4)
                return s + fmt(") with %d args (F)", func->argc);
            double a[4] = {func->p1, func->p2, func->p3, func->p4};
            for (int i = 0; i < func->argc; i++)
                s += (i ? "," : "") + fmt("%g", a[i]);
            return s + ") (F)";
        }
        case 'C': return "compiled expression";
        case 'X': return "reverse Polish expression";
        case 'T': return (dtr ? dtr->fullPath() : std::string("null")) + " (T)";
        case 'O': return (obj ? obj->fullPath() : std::string("null")) + " (O)";
        case 'P': return fmt("%p (P)", ptr->ptr);
        case 'M': return xmlText("null") + " (M)";
        case 'I': return "--> " + ind->fullPath();
        default: return "? (unknown type)";
    }
}

void cPar::writeContents(std::ostream &os)
{
    if (typechar == 'I') {
        os << "  Type:   redirection ('I')\n";
        os << "  Target: " << ind->fullPath() << "\n";
    }
    else {
        os << "  Type:  " << typechar << "\n";
        os << "  Value: " << getAsText() << "\n";
    }
}

void cPar::forEachChild(cVisitor *v)
{
    // Parameters nested in an X expression are not shown to the visitor.
    if (typechar == 'T' && dtr)
        v->visit(dtr);
    else if (typechar == 'O' && obj)
        v->visit(obj);
}

// True for a non-empty text made only of characters in set. This is just a filter: +-+ passes it,
// and sscanf() then decides whether the text is a number.
static bool onlyChars(const char *s, const char *set)
{
    return *s && strspn(s, set) == strlen(s);
}

// Tries the readings in a fixed order: bool, quoted character, string, integer, real, time, XML
// document, function. tp restricts the type, and '?' accepts whatever the text looks like. So 5
// becomes a long for '?', a double for 'D', and is refused for 'S'. When the result is false, the
// value has not been touched.
bool cPar::setFromText(const char *text, char tp)
{
    tp = (char)toupper((unsigned char)tp);
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        text++;
    if (!*text)
        return false;
    std::string buf(text);
    while (!buf.empty() && (buf.back() == ' ' || buf.back() == '\t'))
        buf.pop_back();
    const char *s = buf.c_str();
    size_t len = buf.size();

    if (!strcmp(s, "true") || !strcmp(s, "TRUE") || !strcmp(s, "True")) {
        if (tp != '?' && tp != 'B')
            return false;
        setBoolValue(true);
        return true;
    }
    if (!strcmp(s, "false") || !strcmp(s, "FALSE") || !strcmp(s, "False")) {
        if (tp != '?' && tp != 'B')
            return false;
        setBoolValue(false);
        return true;
    }
    // 1 and 0 are bools only if tp asks for 'B'; with '?' they go on to become longs.
    if (tp == 'B' && (!strcmp(s, "1") || !strcmp(s, "0"))) {
        setBoolValue(s[0] == '1');
        return true;
    }
    // A character in single quotes becomes its code, so 'A' gives 65. The cast to unsigned char
    // keeps codes above 127 positive.
    if (len == 3 && s[0] == '\'' && s[2] == '\'') {
        if (tp != '?' && tp != 'L')
            return false;
        setLongValue((long)(unsigned char)s[1]);
        return true;
    }
    if (s[0] == '"') {
        // The length test refuses a lone quote, which would otherwise count as both the opening
        // and the closing one.
        if (len < 2 || s[len - 1] != '"' || (tp != '?' && tp != 'S'))
            return false;
        setStringValue(buf.substr(1, len - 2).c_str());
        return true;
    }
    if (onlyChars(s, "+-0123456789")) {
        long l;
        int n = 0;
        // %n stores how many characters were read. For 1-2, which passes the filter, sscanf()
        // stops after the 1, so n is 1 against a length of 3 and the text is no long.
        if (sscanf(s, "%ld%n", &l, &n) == 1 && (size_t)n == len) {
            if (tp == '?' || tp == 'L')
                setLongValue(l);
            else if (tp == 'D')
                setDoubleValue((double)l);
            else
                return false;
            return true;
        }
    }
    if (onlyChars(s, "+-.eE0123456789")) {
        double d;
        int n = 0;
        if (sscanf(s, "%lf%n", &d, &n) == 1 && (size_t)n == len) {
            if (tp != '?' && tp != 'D')
                return false;
            setDoubleValue(d);
            return true;
        }
    }
    double t = strToSimtime(s);
    if (t >= 0) {
        if (tp != '?' && tp != 'D')
            return false;
        setDoubleValue(t);
        return true;
    }
    if (!strncmp(s, "xmldoc", 6)) {
        if (tp != '?' && tp != 'M')
            return false;
        return parseXmlDoc(s);
    }
    if (tp == '?' || tp == 'F')
        return parseFunction(s);
    return false;
}

// Reads a double-quoted string at s (after blanks); a backslash-escaped quote
// does not end it, and nothing is unescaped. Returns the position after the
// closing quote, or null.
static const char *readQuoted(const char *s, std::string &out)
{
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s != '"')
        return nullptr;
    const char *begin = ++s;
    // s starts behind the opening quote, so s[-1] is valid from the first step.
    while (*s && !(*s == '"' && s[-1] != '\\'))
        s++;
    if (*s != '"')
        return nullptr;
    out.assign(begin, s - begin);
    return s + 1;
}

static const char *skipBlanks(const char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    return s;
}

// Accepts xmldoc("file") or xmldoc("file", "path"), with blanks allowed between the parts and
// nothing after the bracket. Malformed text returns false, so a prompting read() can ask again; a
// well-formed request for an element that is not found throws.
bool cPar::parseXmlDoc(const char *text)
{
    const char *s = skipBlanks(text + 6);
    if (*s != '(')
        return false;
    std::string fname, path;
    bool haspath = false;
    s = readQuoted(s + 1, fname);
    if (!s)
        return false;
    s = skipBlanks(s);
    if (*s == ',') {
        s = readQuoted(s + 1, path);
        if (!s)
            return false;
        haspath = true;
        s = skipBlanks(s);
    }
    if (*s != ')')
        return false;
    if (*skipBlanks(s + 1))
        return false;
    cXMLElement *node = ev.getXMLDocument(fname.c_str(), haspath ? path.c_str() : nullptr);
    if (!node)
        throw cRuntimeError(this, "%s: element not found", text);
    setXMLValue(node);
    return true;
}

// Turns text such as normal(2, 3) into an F value: the name is normal and args becomes (2,3), with
// the closing bracket at index 4 and one comma, so argc is 2. A function must be registered under
// that name with that number of arguments.
bool cPar::parseFunction(const char *text)
{
    const char *paren = strchr(text, '(');
    if (!paren)
        return false;
    std::string name(text, paren - text);
    std::string args;
    for (const char *p = paren; *p; p++)
        if (!isspace((unsigned char)*p))
            args += *p;

    size_t close = args.find(')');
    if (close == std::string::npos)
        return false;
    int argc;
    if (close == 1) {
        if (args != "()")
            return false;
        argc = 0;
    }
    else {
        argc = 1;
        for (size_t i = 0; i < close; i++)
            if (args[i] == ',')
                argc++;
    }
    cFunctionType *ft = findFunction(name.c_str(), argc);
    if (!ft)
        return false;

    double a[4] = {0, 0, 0, 0};
    const char *p = args.c_str() + 1;
    for (int i = 0; i < argc; i++) {
        const char *start = p;
        // strToSimtime0() moves p past what it read, so the next character must be a comma or,
        // after the last argument, the closing bracket.
        a[i] = strToSimtime0(p);
        if (p == start)  // an empty argument is no number
            return false;
        if (*p != (i == argc - 1 ? ')' : ','))
            return false;
        p++;
    }
    setFunction(ft->mathFunc(), argc, a[0], a[1], a[2], a[3]);
    return true;
}

//---- input parameters

cPar &cPar::read()
{
    // Settles an input parameter's value from the configured value, else the stored default, else
    // a question to the user. The readers call it on the final target, so path names the target.
    std::string path = fullPath();
    int run = simulation.runNumber();
    std::string value = ev.getParameter(run, path.c_str());
    if (!value.empty()) {
        // A successful parse ends in a setter, which clears the input flag. A configured value
        // that does not parse is an error and leads to no question.
        if (!setFromText(value.c_str(), '?'))
            throw cRuntimeError(this, "Wrong value `%s' for parameter `%s'", value.c_str(), path.c_str());
        return *this;
    }
    if (ev.getParameterUseDefault(run, path.c_str())) {
        // The value already stored serves as the default; only the flag changes, and neither
        // beforeChange() nor afterChange() runs.
        setInput(false);
        return *this;
    }
    std::string question = !hasprompt ? "Enter parameter `" + path + "':" : std::string(promptText());
    for (;;) {
        std::string def = getAsText();
        std::string answer = ev.gets(question.c_str(), def.c_str());
        if (setFromText(answer.c_str(), '?'))
            return *this;
        ev.printfmsg("Syntax error, please try again.");
    }
}

//---- other operations

cPar &cPar::convertToConst()
{
    // Freezes a computed value: a distribution is drawn once and that number stays. It acts on
    // this parameter itself, so a redirection ends here. doubleValue() runs before the value is
    // replaced, so if it throws, the type stays as it was; constant types are not converted.
    if (typechar == 'F' || typechar == 'X' || typechar == 'T' || typechar == 'I' || typechar == 'C') {
        double d = doubleValue();
        beforeChange();
        if (typechar == 'I')
            clearValue();  // the target is not ours
        else
            deleteOld();
        dbl = d;
        typechar = 'D';
        inputflag = false;
        afterChange();
    }
    return *this;
}

// Compares without following redirections, and types must match first, so a long 1 and a double
// 1.0 differ. Distributions, objects, pointers and XML elements compare by address, so a copy that
// holds its own duplicate is unequal.
bool cPar::equalsTo(cPar *other)
{
    if (typechar != other->typechar)
        return false;
    switch (typechar) {
        case 'B':
        case 'L': return lng == other->lng;
        case 'D': return dbl == other->dbl;
        case 'S': return strcmp(storedString(), other->storedString()) == 0;
        case 'F': {
            if (func->f != other->func->f || func->argc != other->func->argc)
                return false;
            const double a[4] = {func->p1, func->p2, func->p3, func->p4};
            const double b[4] = {other->func->p1, other->func->p2, other->func->p3, other->func->p4};
            for (int i = 0; i < func->argc && i < 4; i++)
                if (a[i] != b[i])
                    return false;
            return true;
        }
        case 'C': throw cRuntimeError(this, "equalsTo() with C type not implemented");
        case 'X': throw cRuntimeError(this, "equalsTo() with X type not implemented");
        case 'T': return dtr == other->dtr;
        case 'O': return obj == other->obj;
        case 'P': return ptr->ptr == other->ptr->ptr;
        case 'M': return xmlp == other->xmlp;
        case 'I': return ind == other->ind;
        default: return true;
    }
}

int cPar::cmpbyvalue(cObject *one, cObject *other)
{
    double a = check_and_cast<cPar *>(one)->doubleValue();
    double b = check_and_cast<cPar *>(other)->doubleValue();
    // A NaN on either side fails both comparisons and yields 0, as if the values were equal.
    return a < b ? -1 : (a > b ? 1 : 0);
}

//---- packing

void cPar::netPack(cCommBuffer *buffer)
{
    // Values that cannot be sent are refused in this first switch, before anything is packed, so
    // these errors leave no half-written parameter in the buffer.
    switch (typechar) {
        case 'I': throw cRuntimeError(this, "netPack(): transmitting indirect values (type 'I') not supported");
        case 'X': throw cRuntimeError(this, "netPack(): transmitting expressions (type 'X') not supported");
        case 'P': throw cRuntimeError(this, "netPack(): cannot transmit pointer to unknown data structure (type 'P')");
        case 'M': throw cRuntimeError(this, "netPack(): cannot transmit pointer to XML element (type 'M')");
        case 'F':
            if (!findFunctionByPointer((void *)func->f))
                throw cRuntimeError(this, "netPack(): cannot transmit unregistered function");
            break;
        case 'O':
            // An owned object travels with the parameter and is taken by the receiving one; an
            // object owned elsewhere is refused.
            if (obj && obj->owner() != this)
                throw cRuntimeError(this, "netPack(): cannot transmit pointer to \"external\" object");
            break;
        case 'T':
            if (dtr && dtr->owner() != this)
                throw cRuntimeError(this, "netPack(): cannot transmit pointer to \"external\" object");
            break;
        case 'B': case 'L': case 'D': case 'S': case 'C':
            break;
        default:
            throw cRuntimeError(this, "netPack: unsupported type '%c'", typechar);
    }

    // From here on the order is a format shared with netUnpack(): base object, type, input flag,
    // changed flag, prompt, value.
    cObject::netPack(buffer);
    buffer->pack(typechar);
    buffer->pack(inputflag);
    buffer->pack(changedflag);
    buffer->pack(promptText());

    switch (typechar) {
        case 'B':
        case 'L':
            buffer->pack(lng);
            break;
        case 'D':
            buffer->pack(dbl);
            break;
        case 'S':
            // The flag tells the receiver which form follows: the whole inline array at its fixed
            // size, or a text of its own length.
            buffer->pack(ss.sht);
            if (ss.sht)
                buffer->pack(ss.str, (int)sizeof(ss.str));
            else
                buffer->pack((const char *)ls.str);
            break;
        case 'F':
            // A function's address means nothing in another process, so the registered name is
            // sent and looked up there together with argc.
            buffer->pack(findFunctionByPointer((void *)func->f)->name());
            buffer->pack(func->argc);
            buffer->pack(func->p1);
            buffer->pack(func->p2);
            buffer->pack(func->p3);
            buffer->pack(func->p4);
            break;
        case 'O':
            if (buffer->packFlag(obj != nullptr))
                buffer->packObject(obj);
            break;
        case 'T':
            if (buffer->packFlag(dtr != nullptr))
                buffer->packObject(dtr);
            break;
        default:  // C carries no value
            break;
    }
}

void cPar::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    char tp;
    buffer->unpack(tp);
    if (tp == 'I' || tp == 'P' || tp == 'X' || tp == 'M')
        throw cRuntimeError(this, "netUnpack(): unpacking types I, P, X, M not implemented");
    deleteOld();
    // Until the value is complete the parameter counts as a plain long, so if unpacking throws,
    // deleteOld() does not take half-filled storage for a string, function or object.
    typechar = 'L';
    buffer->unpack(inputflag);
    buffer->unpack(changedflag);
    const char *pr = nullptr;
    buffer->unpack(pr);
    setPromptText(pr);
    // The prompt table has its own copy by now, so the text that unpack() allocated can go.
    delete[] pr;

    switch (tp) {
        case 'B':
        case 'L':
            buffer->unpack(lng);
            break;
        case 'D':
            buffer->unpack(dbl);
            break;
        case 'S': {
            bool sht;
            buffer->unpack(sht);
            if (sht) {
                ss.sht = true;
                buffer->unpack(ss.str, (int)sizeof(ss.str));
                // Ensures a terminator whatever bytes arrived, since the text is later read as a C
                // string.
                ss.str[SHORTSTR] = '\0';
            }
            else {
                const char *str = nullptr;
                buffer->unpack(str);
                storeString(str);
                delete[] str;
            }
            break;
        }
        case 'F': {
            const char *fname = nullptr;
            int argc;
            buffer->unpack(fname);
            buffer->unpack(argc);
            std::string name = fname ? fname : "";
            delete[] fname;
            double a[4];
            for (double &x : a)
                buffer->unpack(x);
            cFunctionType *ft = findFunction(name.c_str(), argc);
            if (!ft)
                throw cRuntimeError(this, "netUnpack(): transmitted function `%s' with %d args not registered here",
                                    name.c_str(), argc);
            func = new Func{ft->mathFunc(), argc, a[0], a[1], a[2], a[3]};
            break;
        }
        case 'O':
            if (buffer->checkFlag()) {
                obj = buffer->unpackObject();
                take(obj);
            }
            break;
        case 'T':
            if (buffer->checkFlag()) {
                cObject *o = buffer->unpackObject();
                dtr = dynamic_cast<cStatistic *>(o);
                if (!dtr) {
                    delete o;
                    throw cRuntimeError(this, "netUnpack(): distribution object of type %s is not a statistic",
                                        o ? o->className() : "NULL");
                }
                take(dtr);
            }
            break;
        case 'C':
            cexpr = nullptr;
            break;
        default:
            throw cRuntimeError(this, "netUnpack(): unsupported type '%c'", tp);
    }
    typechar = tp;
}

//---- cModulePar

namespace {
// Owner modules set apart from the parameter list holding the parameter.
SideTable<cModulePar, cModule *> ownerModules;
}  // namespace

cModulePar::~cModulePar() noexcept(false)
{
    if (ownermoduleset)
        ownerModules.erase(this);
}

// Derives the module from the ownership chain: the parameter's owner is a list, and that list's
// owner a module. isParameterList() rejects other containers of the same module. Null means that
// no such module was found.
cModule *cModulePar::holdingModule() const
{
    cObject *list = owner();
    cObject *m = list ? list->owner() : nullptr;
    // The order matters: isSoftOwner() must hold before the cast to cDefaultList, and isModule()
    // before the cast to cModule below.
    if (!m || !m->isSoftOwner() || !static_cast<cDefaultList *>(m)->isModule())
        return nullptr;
    cModule *mod = static_cast<cModule *>(m);
    return mod->isParameterList(list) ? mod : nullptr;
}

// Keeps a table entry only if om differs from what holdingModule() finds. Without an entry,
// ownerModule() follows later moves of the parameter; with one, the answer stays fixed.
void cModulePar::setOwnerModule(cModule *om)
{
    if (om == holdingModule()) {
        if (ownermoduleset)
            ownerModules.erase(this);
        ownermoduleset = false;
    }
    else {
        ownerModules[this] = om;
        ownermoduleset = true;
    }
}

cModule *cModulePar::ownerModule() const
{
    return ownermoduleset ? ownerModules.at(this) : holdingModule();
}

std::string cModulePar::fullPath() const
{
    char buf[1024];
    return fullPath(buf, sizeof(buf));
}

// Writes the module's path, a dot and the name, as in net.host.rate, or the name alone without a
// module. If the buffer is null or under 4 bytes, nothing is written and a constant message is
// returned.
const char *cModulePar::fullPath(char *buffer, int bufsize) const
{
    if (!buffer || bufsize < 4)
        return "(fullPath(): no buffer or buffer too small)";
    std::string fn = fullName();
    cModule *omodp = ownerModule();
    if (!omodp) {
        cvx_strprettytrunc(buffer, fn.c_str(), bufsize - 1);
        return buffer;
    }
    omodp->fullPath(buffer, bufsize);
    int len = strlen(buffer);
    char *p = buffer + len;
    // left counts the bytes from p on, terminator included. With bufsize 20 and a path of 8
    // characters it is 12, then 11 after the dot, so the name gets at most 10.
    int left = bufsize - len;
    if (left > 1) {
        *p++ = '.';
        *p = '\0';
        left--;
    }
    if (left > 1)
        cvx_strprettytrunc(p, fn.c_str(), left - 1);
    return buffer;
}

void cModulePar::afterChange()
{
    cModule *omodp;
    // Only changes made during an event are reported; in any other context type the module is not
    // told.
    if (simulation.contextType() == CTX_EVENT && (omodp = ownerModule()) != nullptr) {
        // The change may come from another module's code, so the owner module is made the context
        // while its handler runs.
        cContextSwitcher tmp(omodp);
        omodp->handleParameterChange(name());
    }
}
