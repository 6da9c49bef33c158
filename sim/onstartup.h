// Start-up actions: registrations of compiled-in components are queued by
// global objects before main() and run when the shell sets up (and again
// after each shared library is loaded, for the library's own).
#ifndef CORVEX_SIM_ONSTARTUP_H
#define CORVEX_SIM_ONSTARTUP_H

class ExecuteOnStartup
{
  private:
    void (*code_to_exec)();
    ExecuteOnStartup *next;
    static ExecuteOnStartup *head;

  public:
    explicit ExecuteOnStartup(void (*code_to_exec)());
    ExecuteOnStartup(const ExecuteOnStartup &) = delete;
    ExecuteOnStartup &operator=(const ExecuteOnStartup &) = delete;
    void execute() { code_to_exec(); }
    // Runs every queued action, most recently queued first, and empties the queue.
    static void executeAll();
};

#define CVX_CONCAT_(a, b) a##b
#define CVX_CONCAT(a, b) CVX_CONCAT_(a, b)
#define CVX_UNIQUE(prefix) CVX_CONCAT(prefix, __LINE__)

// EXECUTE_ON_STARTUP(code): queues the statements in code as a start-up action.
#define EXECUTE_ON_STARTUP(code) \
    static void CVX_UNIQUE(__onstartup_func_)() { code; } \
    static ExecuteOnStartup CVX_UNIQUE(__onstartup_obj_)(CVX_UNIQUE(__onstartup_func_));

#endif
