/*
 * Wraps plain functions of 0 to 4 doubles in objects that can be looked up by name or by pointer.
 * The constructor overload picked by the pointer's type fixes argc, and the pointer itself is kept
 * untyped; the typed getters compare argc before casting it back. cvxRegisterFunction puts the
 * objects into the shared functions list that both find functions search, so that list must exist
 * before any of the three runs.
 */
#include "sim/cfunctiontype.h"

#include "sim/carray.h"
#include "sim/cexception.h"
#include "sim/cregistrylists.h"

static void checkArgCount(const char *name, int given, int own)
{
    // -1 means that the caller states no count. Any other value must equal the overload's own: a
    // two-argument pointer passed with 3 throws.
    if (given != -1 && given != own)
        throw cRuntimeError("Register_Function() or cFunctionType: attempt to register function \"%s\" "
                            "with wrong number of arguments %d, should be %d", name ? name : "", given, own);
}

cFunctionType::cFunctionType(const char *name, MathFuncNoArg fp, int ac) : cObject(name), f((void *)fp), argc(0)
{
    checkArgCount(name, ac, 0);
}

cFunctionType::cFunctionType(const char *name, MathFunc1Arg fp, int ac) : cObject(name), f((void *)fp), argc(1)
{
    checkArgCount(name, ac, 1);
}

cFunctionType::cFunctionType(const char *name, MathFunc2Args fp, int ac) : cObject(name), f((void *)fp), argc(2)
{
    checkArgCount(name, ac, 2);
}

cFunctionType::cFunctionType(const char *name, MathFunc3Args fp, int ac) : cObject(name), f((void *)fp), argc(3)
{
    checkArgCount(name, ac, 3);
}

cFunctionType::cFunctionType(const char *name, MathFunc4Args fp, int ac) : cObject(name), f((void *)fp), argc(4)
{
    checkArgCount(name, ac, 4);
}

std::string cFunctionType::info() const
{
    return "double " + std::string(name()) + "(" + std::to_string(argc) + " args)";
}

MathFuncNoArg cFunctionType::mathFuncNoArg() const
{
    // Calling through a function pointer of the wrong type is undefined behaviour, so a mismatch
    // throws before the cast.
    if (argc != 0)
        throw cRuntimeError(this, "mathFuncNoArg(): arg count mismatch (argc=%d)", argc);
    return (MathFuncNoArg)f;
}

MathFunc1Arg cFunctionType::mathFunc1Arg() const
{
    if (argc != 1)
        throw cRuntimeError(this, "mathFunc1Arg(): arg count mismatch (argc=%d)", argc);
    return (MathFunc1Arg)f;
}

MathFunc2Args cFunctionType::mathFunc2Args() const
{
    if (argc != 2)
        throw cRuntimeError(this, "mathFunc2Args(): arg count mismatch (argc=%d)", argc);
    return (MathFunc2Args)f;
}

MathFunc3Args cFunctionType::mathFunc3Args() const
{
    if (argc != 3)
        throw cRuntimeError(this, "mathFunc3Args(): arg count mismatch (argc=%d)", argc);
    return (MathFunc3Args)f;
}

MathFunc4Args cFunctionType::mathFunc4Args() const
{
    if (argc != 4)
        throw cRuntimeError(this, "mathFunc4Args(): arg count mismatch (argc=%d)", argc);
    return (MathFunc4Args)f;
}

void cvxRegisterFunction(cFunctionType *f)
{
    functions->add(f);
}

cFunctionType *findFunction(const char *name, int argcount)
{
    // one name may be registered once per argument count: the entries of that name, in order
    cArray *list = functions;
    for (int i = list->find(name); i != -1; i = list->find(name, i + 1)) {
        // Entries of another class give null here and are skipped. With the name at positions 2
        // (one argument) and 5 (two), a search for two arguments rejects 2, resumes at 3 and
        // returns the entry at 5.
        cFunctionType *ft = dynamic_cast<cFunctionType *>(list->get(i));
        if (ft && ft->argCount() == argcount)
            return ft;
    }
    return nullptr;
}

cFunctionType *findFunctionByPointer(void *fp)
{
    cArray *list = functions;
    for (int i = 0; i < list->items(); i++) {
        cFunctionType *ft = dynamic_cast<cFunctionType *>(list->get(i));
        // The first match wins, so a function registered under two names is found under the one
        // earlier in the list.
        if (ft && ft->functionPointer() == fp)
            return ft;
    }
    return nullptr;
}
