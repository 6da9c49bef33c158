/*
 * Works out how far ahead this partition can promise silence to each other one, taking the
 * smallest delay among the links that lead there. beginLookahead() scans the placeholder modules'
 * proxy gates and fills a table indexed by partition id. The lookahead queries only read that
 * table, so they throw before it is filled and after endLookahead() empties it.
 */
#include "parsim/cnmplookahead.h"

#include <limits>

#include "parsim/cparsimcomm.h"
#include "parsim/cplaceholdermod.h"
#include "parsim/cproxygate.h"
#include "sim/cchannel.h"
#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"

Register_Class(cLinkDelayLookahead);

void cLinkDelayLookahead::beginLookahead()
{
    ev.printf("starting Link Delay Lookahead...\n");
    int n = comm->partitionCount();
    // -1 marks a partition to which no link has been found yet; accepted delays are positive, so
    // the two cannot be confused.
    table.assign(n, -1);
    ev.printf("  calculating minimum link delays...\n");
    for (int modId = 0; modId <= sim->lastModuleId(); modId++) {
        cPlaceHolderModule *mod = dynamic_cast<cPlaceHolderModule *>(sim->module(modId));
        if (!mod)
            continue;
        for (int gateId = 0; gateId < mod->gates(); gateId++) {
            cProxyGate *pg = dynamic_cast<cProxyGate *>(mod->gate(gateId));
            if (!pg || !pg->fromGate() || pg->remoteProcId() < 0 || pg->remoteProcId() >= n)
                continue;
            cGate *from = pg->fromGate();
            cBasicChannel *ch = dynamic_cast<cBasicChannel *>(from->channel());
            double delay = ch ? ch->delay() : 0;
            // A missing channel, or one that is not a cBasicChannel, counts as zero delay and ends
            // up here too.
            if (!(delay > 0))
                throw cRuntimeError("cLinkDelayLookahead: zero delay on link from gate `%s', no lookahead for "
                                    "parallel simulation",
                                    from->fullPath().c_str());
            simtime_t &entry = table[pg->remoteProcId()];
            // Links of 0.3 and then 0.1 to one partition take the entry from -1 to 0.3 to 0.1.
            if (entry < 0 || delay < entry)
                entry = delay;
        }
    }
    int self = comm->ownPartitionId();
    for (int j = 0; j < n; j++) {
        if (j == self)
            continue;
        if (table[j] < 0) {
            table[j] = std::numeric_limits<double>::infinity();
            ev << "    lookahead to procId=" << j << " is unlimited (no link leads there)\n";
        }
        else {
            char buf[64];
            ev << "    lookahead to procId=" << j << " is " << simtimeToStr(table[j], buf) << "\n";
        }
    }
    ev.printf("  setup done.\n");
}
