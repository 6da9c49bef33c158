// Everything a simple module usually needs, in one include: modules and their
// registration, messages, gates and channels, parameters, random variates and
// generators, statistics and histograms, output vectors, queues and arrays,
// watches, display strings, errors, the simulation and the facade ev.
// Model code starts with #include <corvex.h>; the kernel's own files include
// the single headers they use.
#ifndef CORVEX_SIM_CORVEX_H
#define CORVEX_SIM_CORVEX_H

#include "sim/corvexversion.h"

#include "sim/simtime.h"
#include "sim/cvxstring.h"
#include "sim/cexception.h"
#include "sim/cobject.h"
#include "sim/cenvir.h"

#include "sim/cmessage.h"
#include "sim/cgate.h"
#include "sim/cchannel.h"
#include "sim/cpar.h"
#include "sim/cmodule.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/ccomponenttype.h"
#include "sim/cclassregister.h"

#include "sim/distrib.h"
#include "sim/crng.h"

#include "sim/cstatistic.h"
#include "sim/chistogram.h"
#include "sim/cpsquare.h"
#include "sim/cksplit.h"
#include "sim/cdetect.h"
#include "sim/coutvector.h"

#include "sim/cqueue.h"
#include "sim/carray.h"
#include "sim/cwatch.h"
#include "sim/cdisplaystring.h"

#endif
