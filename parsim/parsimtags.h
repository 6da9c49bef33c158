// Tags of the buffers that partitions of a parallel run exchange.
#ifndef CORVEX_PARSIM_PARSIMTAGS_H
#define CORVEX_PARSIM_PARSIMTAGS_H

enum ParsimTag {
    TAG_SETUP_LINKS = 1000,                // remote gate table, at the start of every run
    TAG_CMESSAGE = 1002,                   // one simulation message
    TAG_NULLMESSAGE = 1003,                // a time promise only
    TAG_CMESSAGE_WITH_NULLMESSAGE = 1004,  // a time promise, then one simulation message
    TAG_TERMINATIONEXCEPTION = 1005,       // the text of a termination
    TAG_EXCEPTION = 1006,                  // the text of an error
    // Ending a run together at its simulation time limit (cNullMessageProtocol):
    TAG_RUN_END = 1007,            // the sender executes nothing more below the limit and sends nothing more
    TAG_RUN_END_CANDIDATE = 1008,  // the sender's first event at or past the limit, if any
};

#endif
