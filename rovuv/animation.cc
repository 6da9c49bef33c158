// How the Tk application animates what happens in the network: it works out
// which graphical module windows show which part of a message's or a method
// call's way, and calls the scripts' animation procedures in order. The
// scripts move the pictures; each call returns when its movement is done.
#include <string>
#include <vector>

#include "rovuv/graphicalmodwindow.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"

namespace {

// One step of the way between two modules through the module tree: up out
// of a module (to null), across inside their common ancestor (both set), or
// down into a module (from null).
struct PathStep {
    cModule *from;
    cModule *to;
    bool isAscent() const { return from && !to; }
    bool isHorizontal() const { return from && to; }
    // The module whose window shows the step: the parent of the module that
    // moves (for a horizontal step, the common ancestor).
    cModule *shownIn() const { return (from ? from : to)->parentModule(); }
};

// Walks up from mod to the root, so the cost is the depth of mod; a module counts as its own
// ancestor.
bool isAncestorOrSelf(cModule *anc, cModule *mod)
{
    for (cModule *m = mod; m; m = m->parentModule())
        if (m == anc)
            return true;
    return false;
}

// The ancestor-or-self of x whose parent is c.
cModule *childTowards(cModule *c, cModule *x)
{
    // Ends with null when c is not a proper ancestor of x, because the walk then runs past the
    // root.
    while (x && x->parentModule() != c)
        x = x->parentModule();
    return x;
}

// The way from a to b: up to the common ancestor, across it, down to b.
std::vector<PathStep> directPath(cModule *a, cModule *b)
{
    // For a = net.x.p and b = net.y.q the result is {p, null}, {x, y}, {null, q}, shown in the
    // windows of x, net and y in that order. The list is empty when a and b are the same module,
    // when either is null, or when they share no ancestor.
    std::vector<PathStep> steps;
    if (!a || !b)
        return steps;
    // The first module on the way up from a that also contains b is the nearest common ancestor.
    // It is a itself when a contains b, and then there is no ascent at all.
    cModule *c = nullptr;
    for (cModule *m = a; m && !c; m = m->parentModule())
        if (isAncestorOrSelf(m, b))
            c = m;
    if (!c)
        return steps;

    cModule *descentFrom = nullptr;  // the first module entered on the way down
    if (a != c) {
        cModule *ca = childTowards(c, a);
        // Here b encloses a, so the way ends by leaving ca, the child of b, and there is no step
        // across.
        if (b == c) {
            for (cModule *m = a;; m = m->parentModule()) {
                steps.push_back({m, nullptr});
                if (m == ca)
                    break;
            }
        }
        else {
            // Stops below ca, because leaving ca is already part of the horizontal step that
            // follows.
            for (cModule *m = a; m->parentModule() != c; m = m->parentModule())
                steps.push_back({m, nullptr});
            cModule *cb = childTowards(c, b);
            steps.push_back({ca, cb});
            if (cb != b)
                descentFrom = childTowards(cb, b);
        }
    }
    else if (b != c)
        descentFrom = childTowards(c, b);

    if (descentFrom) {
        std::vector<cModule *> down;
        // Parents can only be followed upwards, so the descent is gathered from b up to
        // descentFrom and then added in reverse, outermost module first.
        for (cModule *m = b; m != descentFrom; m = m->parentModule())
            down.push_back(m);
        down.push_back(descentFrom);
        for (auto it = down.rbegin(); it != down.rend(); ++it)
            steps.push_back({nullptr, *it});
    }
    return steps;
}

// The module whose window shows the connection leaving a gate.
cModule *moduleShowingConnection(cGate *gate)
{
    cModule *owner = gate->ownerModule();
    if (!owner)
        return nullptr;
    // A connection from an output gate runs outside its module, among the siblings, so the
    // parent's window shows it. From any other gate it runs inwards and shows in the owner's own
    // window.
    return gate->type() == 'O' ? owner->parentModule() : owner;
}

}  // namespace

TGraphicalModWindow *TCorvexTkApp::graphicalWindowOf(cModule *mod)
{
    // A null module is allowed here, so callers can pass the parent of a top-level module without
    // checking it.
    if (!mod || inspectors.empty())
        return nullptr;
    return dynamic_cast<TGraphicalModWindow *>(lookupInspector(mod, INSP_GRAPHICAL));
}

void TCorvexTkApp::markModuleWindowForRedraw(cModule *mod)
{
    if (TGraphicalModWindow *w = graphicalWindowOf(mod))
        w->markForRedraw();
}

void TCorvexTkApp::updateGraphicalWindowsPendingRedraw()
{
    // The windows are collected first, because update() may change the inspector list while it is
    // being walked.
    std::vector<TGraphicalModWindow *> pending;
    for (TInspector *insp : inspectors)
        if (TGraphicalModWindow *w = dynamic_cast<TGraphicalModWindow *>(insp))
            if (w->isRedrawPending())
                pending.push_back(w);
    for (TGraphicalModWindow *w : pending) {
        // an update may close other windows (a dialog lets the user act)
        bool open = false;
        // Only the pointer's value is compared; w must not be dereferenced until it is found in
        // the list, since the window may have been deleted by an earlier update.
        for (TInspector *insp : inspectors)
            open = open || insp == w;
        if (open)
            w->update();
    }
}

void TCorvexTkApp::animateConnectionHops(cMessage *msg, cGate *fromgate)
{
    // The hop that ends at the arrival gate is drawn with "beg" only; animateDelivery() draws its
    // "end" when the message is delivered. Hops before it are passed in one go with "thru". A null
    // fromgate, or one that leads nowhere, animates nothing.
    cGate *arrival = msg->arrivalGate();
    for (cGate *g = fromgate; g && g->toGate(); g = g->toGate()) {
        TGraphicalModWindow *w = graphicalWindowOf(moduleShowingConnection(g));
        // A hop without an open window is skipped, but the walk goes on, as later hops may show in
        // other windows.
        if (!w)
            continue;
        TclScript s("graphmodwin_animate_on_conn ");
        s.word(w->windowPath()) << " ";
        s.ref(g) << " ";
        s.ref(msg);
        if (g->toGate() == arrival)
            s << " beg";
        else
            s << " thru";
        TKAPP_EVAL(this, s);
    }
}

void TCorvexTkApp::animateSend(cMessage *msg, cGate *directToGate)
{
    // Windows marked for redraw are brought up to date first, so that the scripts move pictures
    // over the current layout.
    updateGraphicalWindowsPendingRedraw();
    if (!directToGate) {
        animateConnectionHops(msg, msg->senderGate());
        return;
    }

    cModule *sender = simulation.module(msg->senderModuleId());
    cGate *arrival = msg->arrivalGate();
    cModule *arrivalModule = arrival ? arrival->ownerModule() : nullptr;
    // A direct send has no connections to follow, so the message first travels through the module
    // tree to the owner of the target gate. If that gate is itself connected onwards, the hops at
    // the end of this method continue from there.
    std::vector<PathStep> path = directPath(sender, directToGate->ownerModule());
    for (const PathStep &step : path) {
        TGraphicalModWindow *w = graphicalWindowOf(step.shownIn());
        if (!w)
            continue;
        TclScript s;
        if (step.isAscent()) {
            s << "graphmodwin_animate_senddirect_ascent ";
            s.word(w->windowPath()) << " ";
            s.ref(step.shownIn()) << " ";
            s.ref(step.from) << " ";
            s.ref(msg) << " thru";
        }
        else {
            if (step.isHorizontal()) {
                s << "graphmodwin_animate_senddirect_horiz ";
                s.word(w->windowPath()) << " ";
                s.ref(step.from) << " ";
            }
            else {
                s << "graphmodwin_animate_senddirect_descent ";
                s.word(w->windowPath()) << " ";
                s.ref(step.shownIn()) << " ";
            }
            s.ref(step.to) << " ";
            s.ref(msg);
            // Entering the arrival module is left half done with "beg", for animateDelivery() to
            // finish. When the target gate leads further, the arrival module is a different one,
            // and the step goes "thru".
            if (step.to == arrivalModule)
                s << " beg";
            else
                s << " thru";
        }
        TKAPP_EVAL(this, s);
    }
    // Cleanup waits until the whole path has been played. The windows are looked up again rather
    // than remembered, so one that closed in the meantime is skipped.
    for (const PathStep &step : path) {
        if (TGraphicalModWindow *w = graphicalWindowOf(step.shownIn())) {
            TclScript s("graphmodwin_animate_senddirect_cleanup ");
            s.word(w->windowPath());
            TKAPP_EVAL(this, s);
        }
    }
    animateConnectionHops(msg, directToGate);
}

void TCorvexTkApp::animateDelivery(cMessage *msg)
{
    cGate *arrival = msg->arrivalGate();
    if (!arrival)
        return;
    updateGraphicalWindowsPendingRedraw();
    // A gate with a predecessor was reached over a connection, so the last hop is completed on it.
    // This holds for a direct send that went on over connections, too.
    if (cGate *prev = arrival->fromGate()) {
        if (TGraphicalModWindow *w = graphicalWindowOf(moduleShowingConnection(prev))) {
            TclScript s("graphmodwin_animate_on_conn ");
            s.word(w->windowPath()) << " ";
            s.ref(prev) << " ";
            s.ref(msg) << " end";
            TKAPP_EVAL(this, s);
        }
        return;
    }
    // With no predecessor the message was sent directly to this gate, and the parent's window
    // shows it entering the module.
    cModule *mod = arrival->ownerModule();
    if (TGraphicalModWindow *w = graphicalWindowOf(mod ? mod->parentModule() : nullptr)) {
        TclScript s("graphmodwin_animate_senddirect_delivery ");
        s.word(w->windowPath()) << " ";
        s.ref(mod) << " ";
        s.ref(msg);
        TKAPP_EVAL(this, s);
    }
}

void TCorvexTkApp::animateMethodCall(cModule *from, cModule *to, const char *method)
{
    updateGraphicalWindowsPendingRedraw();
    std::vector<PathStep> path = directPath(from, to);
    // Counts the steps that were really shown; with none, the wait and cleanup below are left out,
    // so a call that no open window shows costs no pause.
    int calls = 0;
    for (const PathStep &step : path) {
        TGraphicalModWindow *w = graphicalWindowOf(step.shownIn());
        if (!w)
            continue;
        TclScript s;
        if (step.isAscent()) {
            s << "graphmodwin_animate_methodcall_ascent ";
            s.word(w->windowPath()) << " ";
            s.ref(step.shownIn()) << " ";
            s.ref(step.from) << " ";
        }
        else if (step.isHorizontal()) {
            s << "graphmodwin_animate_methodcall_horiz ";
            s.word(w->windowPath()) << " ";
            s.ref(step.from) << " ";
            s.ref(step.to) << " ";
        }
        else {
            s << "graphmodwin_animate_methodcall_descent ";
            s.word(w->windowPath()) << " ";
            s.ref(step.shownIn()) << " ";
            s.ref(step.to) << " ";
        }
        s.word(method ? method : "");
        TKAPP_EVAL(this, s);
        calls++;
    }
    if (calls == 0)
        return;
    // One wait serves all the steps, and it must come before the cleanup in each window.
    TKAPP_EVAL(this, TclScript("graphmodwin_animate_methodcall_wait"));
    for (const PathStep &step : path) {
        if (TGraphicalModWindow *w = graphicalWindowOf(step.shownIn())) {
            TclScript s("graphmodwin_animate_methodcall_cleanup ");
            s.word(w->windowPath());
            TKAPP_EVAL(this, s);
        }
    }
}

void TCorvexTkApp::showBubble(cModule *mod, const char *text)
{
    // A bubble appears over the module's picture, which is in its parent's window; without that
    // window the text is dropped.
    if (TGraphicalModWindow *w = graphicalWindowOf(mod->parentModule()))
        w->bubble(mod, text);
}
