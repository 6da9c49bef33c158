/*
 * Links gates into paths, passes messages along them and answers questions about the route. A link
 * is stored twice, as togatep on its source and fromgatep on its destination, and connectTo and
 * disconnect change both sides together. The link's channel is owned by the source gate, so
 * channel settings are made there and the destination reaches the channel through fromgatep. A
 * message moves from gate to gate in deliver until a gate without togatep hands it to its module.
 * Both connect functions check the two ends first, then link them, then set up the channel.
 */
#include "sim/cgate.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <unordered_map>

#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cdisplaystring.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

cGate::cGate(const char *name, char type) : cObject(name), typ(type)
{
}

// The display strings of the gates that have one (never destroyed: gates
// may go after static destructors have run).
static std::unordered_map<const cGate *, cDisplayString *> &gateDisplayStrings()
{
    static auto *strings = new std::unordered_map<const cGate *, cDisplayString *>;
    return *strings;
}

cGate::cGate(const cGate &gate) : cObject(gate), typ(gate.typ)
{
    throw cRuntimeError(this, eCANTDUP);
}

cGate &cGate::operator=(const cGate &)
{
    throw cRuntimeError(this, eCANTDUP);
}

cGate *cGate::dup() const
{
    throw cRuntimeError(this, eCANTDUP);
}

cGate::~cGate() noexcept(false)
{
    if (channelp)
        dropAndDelete(channelp);
    channelp = nullptr;
    // The table is keyed by the gate's address, so the entry has to go together with the gate;
    // otherwise the string would leak and the key would dangle.
    if (hasdispstr) {
        auto it = gateDisplayStrings().find(this);
        delete it->second;
        gateDisplayStrings().erase(it);
    }
}

void cGate::setName(const char *s)
{
    cObject::setName(s);
    if (omodp)
        omodp->forgetGateNames();
}

// "name[index]" for a vector element, made when asked for (it is returned
// as a string anyway; a stored copy cost every element a block)
std::string cGate::fullName() const
{
    std::string s = name();
    if (isVector()) {
        char buf[16];
        s += '[';
        // to_chars writes no terminating null but returns the end of the digits, which is why
        // append takes a pointer range. 16 characters are enough for a 32-bit int with its sign.
        s.append(buf, std::to_chars(buf, buf + sizeof(buf), serno).ptr);
        s += ']';
    }
    return s;
}

std::string cGate::fullPath() const
{
    if (!omodp)
        return fullName();
    return omodp->fullPath() + "." + fullName();
}

const char *cGate::fullPath(char *buffer, int bufsize) const
{
    if (!buffer || bufsize < 4) {
        if (buffer)
            *buffer = '\0';
        return "(fullPath(): no buffer or buffer too small)";
    }
    if (!omodp) {
        std::string fn = fullName();
        cvx_strprettytrunc(buffer, fn.c_str(), bufsize - 1);
        return buffer;
    }
    omodp->fullPath(buffer, bufsize);
    int len = strlen(buffer);
    char *p = buffer + len;
    // rest counts the bytes left including the terminating null. With bufsize 10 and a module path
    // of 5 characters, rest is 5; the dot makes it 4, so up to 3 characters of the gate name fit
    // before the null.
    int rest = bufsize - len;
    if (rest > 1) {
        *p++ = '.';
        *p = '\0';
        rest--;
    }
    if (rest > 1) {
        std::string fn = fullName();
        cvx_strprettytrunc(p, fn.c_str(), rest - 1);
    }
    return buffer;
}

void cGate::setOwnerModule(cModule *m, int gid)
{
    omodp = m;
    gateid = gid;
}

int cGate::sizeFromFirst() const
{
    // The elements of a vector have consecutive ids, so going back by the index gives element 0:
    // id 7 with index 3 leads to id 4.
    const cGate *first = omodp ? omodp->gate(gateid - serno) : nullptr;
    // The gate found at that id counts as element 0 only if its index, type and name fit and it is
    // a non-empty vector. Otherwise this gate's own copy of the size is used.
    if (first && first != this && first->serno == 0 && first->vectsize > 0 && first->typ == typ && first->isName(name()))
        return first->vectsize;
    return vectsize;  // not in a module's gate array (yet)
}

void cGate::setIndex(int sn, int vs)
{
    serno = sn;
    vectsize = vs;
}

static std::string peerDescription(const cGate *self, const cGate *peer)
{
    cModule *peermod = peer->ownerModule();
    cModule *parent = self->ownerModule() ? self->ownerModule()->parentModule() : nullptr;
    std::string modname;
    // A peer on the enclosing compound module is shown as <parent>, since its name would not tell
    // that the link leads outward. A peer without an owner module gets an empty module part.
    if (peermod && peermod == parent)
        modname = "<parent>";
    else if (peermod)
        modname = peermod->fullName();
    return modname + "." + peer->fullName();
}

std::string cGate::info() const
{
    if (vectsize == 0)
        return "(placeholder for zero-size vector)";
    const char *arrow;
    const cGate *peer;
    if (typ == 'O') {
        arrow = "--> ";
        peer = togatep;
    }
    else {
        arrow = "<-- ";
        peer = fromgatep;
    }
    if (!peer)
        return "not connected";
    std::string out = arrow;
    // The channel hangs on the source gate of the link: for an output gate that is this gate, for
    // an input gate it is the peer.
    const cChannel *ch = typ == 'O' ? channelp : peer->channelp;
    if (ch)
        out += ch->info() + arrow;
    out += peerDescription(this, peer);
    return out;
}

void cGate::writeContents(std::ostream &os)
{
    // Paths run inward through an input gate and outward through an output gate, so the inside
    // neighbour is the next gate for an input but the previous one for an output.
    const cGate *inside = typ == 'I' ? togatep : fromgatep;
    const cGate *outside = typ == 'I' ? fromgatep : togatep;
    os << "  type:  " << (typ == 'I' ? "input" : "output") << "\n";
    os << "  inside connection:  " << (inside ? inside->fullPath() : std::string("(not connected)")) << "\n";
    os << "  outside connection: " << (outside ? outside->fullPath() : std::string("(not connected)")) << "\n";
}

void cGate::forEachChild(cVisitor *v)
{
    // Only the channel is owned by the gate. The neighbouring gates are merely pointed to and are
    // not visited as children.
    if (channelp)
        v->visit(channelp);
}

void cGate::connectTo(cGate *g, cChannel *chan)
{
    // All checks come before the first assignment, so a refused connection leaves both gates as
    // they were.
    if (vectsize == 0)
        throw cRuntimeError(this, "connectTo(): gate vector size is zero");
    if (togatep)
        throw cRuntimeError(this, "connectTo(): gate already connected");
    if (!g)
        throw cRuntimeError(this, "connectTo(): destination gate cannot be NULL pointer");
    if (g->vectsize == 0)
        throw cRuntimeError(this, "connectTo(): destination gate vector size is zero");
    if (g->fromgatep)
        throw cRuntimeError(this, "connectTo(): destination gate already connected");
    togatep = g;
    g->fromgatep = this;
    // The channel goes in before the environment is notified, so connectionCreated already sees it
    // on the gate.
    if (chan)
        setChannel(chan);
    ev.connectionCreated(this);
}

void cGate::disconnect()
{
    if (!togatep)
        return;
    // The notification goes out while both pointers and the channel are still in place, so the
    // receiver can still look up the other end.
    ev.connectionRemoved(this);
    togatep->fromgatep = nullptr;
    togatep = nullptr;
    if (channelp)
        dropAndDelete(channelp);
    channelp = nullptr;
}

void cGate::setChannel(cChannel *ch)
{
    if (ch == channelp)
        return;  // deleting the old channel would delete the new one
    if (channelp)
        dropAndDelete(channelp);
    channelp = ch;
    if (channelp) {
        // Taking ownership is what lets later calls of dropAndDelete dispose of the channel.
        // Passing null to setChannel just removes the old channel and leaves the link itself
        // standing.
        take(channelp);
        channelp->fromgatep = this;
    }
}

void cGate::setLink(cChannelType *linkp)
{
    if (!linkp)
        return;
    cChannel *ch = linkp->create("channel");
    setChannel(ch);
}

// The gate's basic channel, created on first use; an error if another kind is installed.
static cBasicChannel *basicChannelOf(cGate *g, cChannel *&channelp, const char *what)
{
    // channelp is a reference to the gate's own member, so the channel installed by setChannel is
    // visible to the cast below.
    if (!channelp)
        g->setChannel(new cBasicChannel("channel"));
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(channelp);
    if (!ch)
        throw cRuntimeError(g, "%s: channel is not a cBasicChannel", what);
    return ch;
}

void cGate::setDelay(cPar *p)
{
    basicChannelOf(this, channelp, "setDelay()")->setDelay(p);
}

void cGate::setError(cPar *p)
{
    basicChannelOf(this, channelp, "setError()")->setError(p);
}

void cGate::setDataRate(cPar *p)
{
    basicChannelOf(this, channelp, "setDataRate()")->setDatarate(p);
}

cPar *cGate::delay() const
{
    // Gives null both without a channel and with one of another kind. Unlike the setters, the
    // getters never create a channel.
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(channelp);
    return ch ? ch->delayPar() : nullptr;
}

cPar *cGate::error() const
{
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(channelp);
    return ch ? ch->errorPar() : nullptr;
}

cPar *cGate::datarate() const
{
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(channelp);
    return ch ? ch->dataratePar() : nullptr;
}

bool cGate::isBusy() const
{
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(channelp);
    return ch ? ch->isBusy() : false;
}

simtime_t cGate::transmissionFinishes() const
{
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(channelp);
    return ch ? ch->transmissionFinishes() : 0;
}

bool cGate::deliver(cMessage *msg, simtime_t t)
{
    // A channel takes over the delivery and its result is passed back, so false from any channel
    // further on reaches the first caller. The last gate of the path needs an owner module, as it
    // reports the arrival there.
    if (togatep) {
        if (channelp)
            return channelp->deliver(msg, t);
        return togatep->deliver(msg, t);
    }
    omodp->arrived(msg, gateid, t);
    return true;
}

cGate *cGate::sourceGate() const
{
    // In a ring A to B to C to A, the walk back from A visits C and B and stops at B, whose
    // predecessor is A. The step limit ends a walk caught in a loop that does not pass through
    // this gate.
    const cGate *g = this;
    // a loop in the path would never end; stop when we come round
    for (int n = 0; g->fromgatep && g->fromgatep != this && n < 1000000; n++)
        g = g->fromgatep;
    return const_cast<cGate *>(g);
}

cGate *cGate::destinationGate() const
{
    const cGate *g = this;
    for (int n = 0; g->togatep && g->togatep != this && n < 1000000; n++)
        g = g->togatep;
    return const_cast<cGate *>(g);
}

bool cGate::routeContains(cModule *m, int g)
{
    // Searches backwards first, starting with this gate itself, then forwards from the next gate.
    // With g at -1 any gate of module m counts as a match.
    for (cGate *gate = this; gate; gate = gate->fromgatep) {
        if (gate->ownerModule() == m && (g == -1 || gate->id() == g))
            return true;
        if (gate->fromgatep == this)
            break;
    }
    for (cGate *gate = togatep; gate; gate = gate->togatep) {
        if (gate->ownerModule() == m && (g == -1 || gate->id() == g))
            return true;
        if (gate->togatep == this)
            break;
    }
    return false;
}

bool cGate::isConnectedOutside() const
{
    return typ == 'I' ? fromgatep != nullptr : togatep != nullptr;
}

bool cGate::isConnectedInside() const
{
    return typ == 'I' ? togatep != nullptr : fromgatep != nullptr;
}

bool cGate::isConnected() const
{
    // A simple module ends the path, so only the outside link matters there. A gate of a compound
    // module passes messages through and needs both links.
    if (omodp && omodp->isSimple())
        return isConnectedOutside();
    return fromgatep != nullptr && togatep != nullptr;
}

bool cGate::isRouteOK() const
{
    // A route is complete when both of its ends lie in simple modules. One that stops at a
    // compound module's boundary, or at a gate without an owner, is not.
    cGate *src = sourceGate();
    cGate *dst = destinationGate();
    return src->ownerModule() && src->ownerModule()->isSimple() && dst->ownerModule() && dst->ownerModule()->isSimple();
}

cDisplayString &cGate::displayString()
{
    if (hasdispstr)
        return *gateDisplayStrings().at(this);
    // The unique_ptr frees the new string if setting its role or inserting it into the table
    // throws. The flag is set only after the entry exists, because the destructor relies on
    // finding it.
    std::unique_ptr<cDisplayString> ds(new cDisplayString());
    ds->setRoleToConnection(this);
    gateDisplayStrings()[this] = ds.get();
    hasdispstr = true;
    return *ds.release();
}

void cGate::setDisplayString(const char *s, bool immediate)
{
    displayString().parse(s);
}

//----

static void checkConnectable(cModule *frm, int frg, cModule *tom, int tog, cGate *&srcgate, cGate *&destgate)
{
    // Both gates are looked up and tested before either is changed; the caller receives them
    // through the reference parameters.
    srcgate = frm->gate(frg);
    destgate = tom->gate(tog);
    if (!srcgate)
        throw cRuntimeError(frm, eNOGATE, frg);
    if (!destgate)
        throw cRuntimeError(tom, eNOGATE, tog);
    if (srcgate->toGate())
        throw cRuntimeError("connect(): gate %s already connected", srcgate->fullPath().c_str());
    if (destgate->fromGate())
        throw cRuntimeError("connect(): gate %s already connected", destgate->fullPath().c_str());
}

void connect(cModule *frm, int frg, cChannelType *linkp, cModule *tom, int tog)
{
    cGate *srcgate, *destgate;
    checkConnectable(frm, frg, tom, tog, srcgate, destgate);
    srcgate->connectTo(destgate);
    if (linkp)
        srcgate->setLink(linkp);
}

void connect(cModule *frm, int frg, cPar *delayp, cPar *errorp, cPar *dataratep, cModule *tom, int tog)
{
    cGate *srcgate, *destgate;
    checkConnectable(frm, frg, tom, tog, srcgate, destgate);
    srcgate->connectTo(destgate);
    // The first setter creates the basic channel on the source gate, and the next two find it
    // there and reuse it.
    srcgate->setDelay(delayp);
    srcgate->setError(errorp);
    srcgate->setDataRate(dataratep);
}
