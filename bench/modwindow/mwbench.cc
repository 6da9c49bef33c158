// The node of the module-window benchmarks (bench/gui-modwindow.sh), a plugin
// for corvex (load it with -l): a plain node with gate vectors, declared in
// the NED files the script writes. A node whose "tokens" parameter is
// positive starts that many messages; every message that arrives goes on
// through a random output gate after a short delay, so that a step always
// has something to show.
#include "sim/ccomponenttype.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/distrib.h"

namespace {

class MwBenchNode : public cSimpleModule
{
  public:
    MwBenchNode() : cSimpleModule(0) {}

  protected:
    void initialize() override
    {
        long tokens = par("tokens").longValue();
        for (long i = 0; i < tokens; i++)
            scheduleAt(0.001 * (i + 1), new cMessage("token"));
    }

    void handleMessage(cMessage *msg) override
    {
        int n = gateSize("out");
        if (n == 0) {
            scheduleAt(simTime() + 0.01, msg);
            return;
        }
        sendDelayed(msg, 0.001, "out", intuniform(0, n - 1));
    }
};

Define_Module(MwBenchNode);

}  // namespace
