// Simple modules that go wrong on purpose, for the tests of what the program
// does when model code crashes or hangs. Built only with the tests, as the
// shared library faultymodules.so, loaded with -l; tests/data/faults/faults.ned
// declares them and the networks that use them.
#include <cstdio>
#include <cstring>

#include "sim/ccomponenttype.h"
#include "sim/cmessage.h"
#include "sim/coutvector.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"

namespace {

// Where the compiler cannot see that the pointer is null, so that the
// program really dereferences it (a dereference it can see becomes a trap).
int *volatile nowhere = nullptr;
volatile int zero = 0;
volatile bool forever = true;

// Recursion without end, 256 bytes or more per level.
int descend(int depth)
{
    volatile char frame[256];
    frame[0] = (char)depth;
    if (!forever)
        return 0;
    // not a tail call: the frame stays while the next one is made
    return descend(depth + 1) + frame[0];
}

}  // namespace

// Ticks every millisecond and records each tick; the node with fails=true
// does what its fault parameter says at its third tick: "nullderef",
// "divzero", "trap" (an illegal instruction), "recurse" (without end, on the
// process stack) or "spin" (loops forever).
class FaultyNode : public cSimpleModule
{
  protected:
    cOutVector ticks;
    int count = 0;

    void initialize() override
    {
        ticks.setName("ticks");
        scheduleAt(0.001, new cMessage("tick"));
    }

    void handleMessage(cMessage *msg) override
    {
        ticks.record(++count);
        if (count == 3 && par("fails").boolValue()) {
            const char *fault = par("fault").stringValue();
            if (!strcmp(fault, "nullderef"))
                *nowhere = 42;
            else if (!strcmp(fault, "divzero"))
                count /= zero;
            else if (!strcmp(fault, "trap"))
                __builtin_trap();
            else if (!strcmp(fault, "recurse"))
                count += descend(0);
            else if (!strcmp(fault, "spin")) {
                // said directly, for the test that waits for it
                fputs("FaultyNode: spinning\n", stdout);
                fflush(stdout);
                for (volatile unsigned long i = 0;; i++)
                    ;
            }
        }
        scheduleAt(simTime() + 0.001, msg);
    }

  public:
    FaultyNode() : cSimpleModule(0) {}
};

Define_Module(FaultyNode);

// An activity() that recurses without end on its 16 KiB stack at its first
// message.
class DeepRecursion : public cSimpleModule
{
  protected:
    void initialize() override { scheduleAt(0.002, new cMessage("go")); }

    void activity() override
    {
        delete receive();
        descend(0);
    }

  public:
    DeepRecursion() : cSimpleModule(16384) {}
};

Define_Module(DeepRecursion);
