// A Tcl extension for bench/gui-inspectors.sh, loaded into Rovuv by the
// benchmark's plug-in ("load <dir>/benchobjects.so Benchobjects"):
//   benchobjects_queue n   a queue holding n messages; returns its reference
//   benchobjects_message   a message with two parameters that lives until
//                          the program ends (unlike those of the model,
//                          which are gone a few events after they appear);
//                          returns its reference
// The objects are made outside any module, so they belong to no module.
#include <tcl.h>

#include <cstdlib>
#include <string>

#include "rovuv/tkutil.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"

namespace {

int queueCmd(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2) {
        Tcl_SetResult(interp, (char *)"usage: benchobjects_queue n", TCL_STATIC);
        return TCL_ERROR;
    }
    long n = atol(argv[1]);
    cQueue *queue = new cQueue("bench-queue");
    for (long i = 0; i < n; i++)
        queue->insert(new cMessage(("msg-" + std::to_string(i)).c_str(), (int)(i % 7), 8 * (i % 1500)));
    Tcl_SetResult(interp, (char *)ptrToStr(queue), TCL_VOLATILE);
    return TCL_OK;
}

int messageCmd(ClientData, Tcl_Interp *interp, int argc, const char **)
{
    if (argc != 1) {
        Tcl_SetResult(interp, (char *)"usage: benchobjects_message", TCL_STATIC);
        return TCL_ERROR;
    }
    static int count = 0;
    cMessage *msg = new cMessage(("kept-" + std::to_string(++count)).c_str(), 3, 12000);
    msg->addPar("hops") = 4L;
    msg->addPar("via") = "TVRA";
    Tcl_SetResult(interp, (char *)ptrToStr(msg), TCL_VOLATILE);
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Benchobjects_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "benchobjects_queue", queueCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "benchobjects_message", messageCmd, nullptr, nullptr);
    return TCL_OK;
}
