// The exception family through which the kernel reports every failure and
// every normal end of a run. An exception records, when it is built, which
// module was executing, so the user interface can name it.
#ifndef CORVEX_SIM_CEXCEPTION_H
#define CORVEX_SIM_CEXCEPTION_H

#include <cstdarg>
#include <string>

class cObject;

[[noreturn]] void cvx_error(int code, ...);
[[noreturn]] void cvx_terminate(int code, ...);

// Error codes of the error table; the texts are returned by cvxErrorText().
enum ErrorCode {
    eOK = 0,
    eCANTCAST = 1,
    eCIRCREF = 2,
    eNUMARGS = 3,
    eNOMODIF = 4,
    eSTARTUP = 5,
    eSTOPSIMRCVD = 6,
    eNOMOD2 = 7,
    eNOGATE = 8,
    eINGATE = 9,
    eNOPARAM = 10,
    eNOMEM = 11,
    eINCAUSAL = 12,
    eMODFIN = 13,
    eNOMOD = 14,
    eBADINIT = 15,
    eUNEXPECTED = 16,
    eNORECV = 17,
    eNOMOREEVENTS = 19,
    eMODINI = 20,
    eOBJNOTFOUND = 21,
    eOBJNOTFOUND2 = 22,
    eOUTVECT = 23,
    ePARCHF = 24,
    eNEGTIME = 25,
    eFPERR = 27,
    eNEGTOUT = 28,
    eNOPARSIM_DELIVER = 29,
    eCANCEL = 30,
    eNONET = 31,
    eBADEXP = 32,
    eFINISH = 33,
    eENDSIM = 34,
    eREALTIME = 35,
    eSIMTIME = 36,
    eCANTDUP = 37,
    eINFLOOP = 38,
    eSTATECHG = 39,
    eCANTCOPY = 40,
    eBADCONNECTION = 41,
    eNOTCONN = 42,
    eNOPARSIM = 47,
    eBADARGS = 48,
    eSCHPAST = 49,
    eRECVOUTGATE = 50,
    eCHERROR = 51,
    eNEGDELAY = 52,
    eOUTOFRANGE = 53,
    eCUSTOM = 54,
    eNOMEMMOD = 55,
    eUSER = 56,
    eLAST_ERROR = 57
};

// The text of an error code; "" for codes without text or out of range.
const char *cvxErrorText(int code);

/**
 * Base of the family: error code, formatted message and the context module
 * captured at construction.
 */
class cException
{
  protected:
    int errorcode;
    std::string msg;
    std::string modclassname;
    std::string modfullpath;
    int modid;

    // subclasses format the message themselves
    struct NoInit {};
    explicit cException(NoInit) : errorcode(eCUSTOM), modid(-1) {}

    void init(const cObject *obj, int code, const char *fmt, va_list va);
    void storeCtx();
    // Called when the global flag says the program is not running.
    void exitIfStartupError();

  public:
    cException();
    cException(int code, ...);
    cException(const char *msg, ...);
    cException(const cObject *where, int code, ...);
    cException(const cObject *where, const char *msg, ...);
    cException(const cException &) = default;
    cException &operator=(const cException &) = default;
    virtual ~cException() {}

    int errorCode() const { return errorcode; }
    const char *message() const { return msg.c_str(); }
    const char *moduleClassName() const { return modclassname.c_str(); }
    const char *moduleFullPath() const { return modfullpath.c_str(); }
    int moduleID() const { return modid; }

    friend void cvx_error(int code, ...);
    friend void cvx_terminate(int code, ...);
};

/**
 * An error: the run cannot continue.
 */
class cRuntimeError : public cException
{
  protected:
    void breakIntoDebuggerIfRequested();

  public:
    cRuntimeError(int code, ...);
    cRuntimeError(const char *msg, ...);
    cRuntimeError(const cObject *where, int code, ...);
    cRuntimeError(const cObject *where, const char *msg, ...);
};

/**
 * The normal end of a run: no more events, endSimulation(), a time limit.
 */
class cTerminationException : public cException
{
  public:
    cTerminationException(int code, ...);
    cTerminationException(const char *msg, ...);
};

/**
 * Ends the running simple module; caught by the simulation manager.
 */
class cEndModuleException : public cException
{
  protected:
    bool todelete;

  public:
    cEndModuleException(bool moduleToBeDeleted = false);
    bool moduleToBeDeleted() const { return todelete; }
};

/**
 * Unwinds the coroutine stack of a simple module that is being deleted.
 */
class cStackCleanupException : public cException
{
  public:
    cStackCleanupException();
};

/**
 * An error reported by another partition.
 */
class cReceivedException : public cException
{
  public:
    cReceivedException(int sourceProcId, const char *msg);
};

/**
 * A termination requested by another partition.
 */
class cReceivedTerminationException : public cTerminationException
{
  public:
    cReceivedTerminationException(int sourceProcId, const char *msg);
};

// Throw a cRuntimeError (code text, or "User error: " and the text).
[[noreturn]] void cvx_error(int code, ...);
[[noreturn]] void cvx_error(const char *format, ...);
// Throw a cTerminationException.
[[noreturn]] void cvx_terminate(int code, ...);
[[noreturn]] void cvx_terminate(const char *format, ...);
// Show a warning through ev; never throws.
void cvx_warning(int code, ...);
void cvx_warning(const char *format, ...);

#endif
