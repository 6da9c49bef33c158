/*
 * Keeps the start-up list of inspector factories and searches it for an object: factories that
 * refuse the object or serve another requested type drop out, and the rest compete on quality.
 */
#include "rovuv/inspectorfactory.h"

#include "rovuv/inspector.h"
#include "sim/carray.h"

cSingleton<cArray> inspectorfactories("inspectorfactories");

void cvxRegisterInspectorFactory(cInspectorFactory *factory)
{
    inspectorfactories->add(factory);
}

cInspectorFactory *findInspectorFactoryFor(cObject *obj, int type)
{
    if (!obj)
        return nullptr;
    cInspectorFactory *best = nullptr;
    double bestquality = 0.0;
    for (cArray::Iterator it(*inspectorfactories); !it.end(); it++) {
        cInspectorFactory *f = static_cast<cInspectorFactory *>(it());
        if (!f->canInspect(obj))
            continue;
        if (type != INSP_DEFAULT && f->inspectorTypeServed() != type)
            continue;
        double q = f->defaultQuality(obj);
        // Strictly greater, so 4.0 replaces an earlier 2.9, a second 2.9 does not, and 0 is not
        // chosen.
        if (q > bestquality) {
            bestquality = q;
            best = f;
        }
    }
    return best;
}
