#include "sim/onstartup.h"

ExecuteOnStartup *ExecuteOnStartup::head = nullptr;

ExecuteOnStartup::ExecuteOnStartup(void (*f)()) : code_to_exec(f), next(head)
{
    head = this;
}

void ExecuteOnStartup::executeAll()
{
    // an action may itself queue new ones (loading a library); take the list first
    while (head) {
        ExecuteOnStartup *p = head;
        head = nullptr;
        for (; p; p = p->next)
            p->execute();
    }
}
