// A module's connection point. Gates are linked into paths: each gate has at
// most one incoming link (from-gate) and one outgoing link (to-gate). A
// message sent from a simple module's output gate follows the path, through
// compound-module boundaries and channels, to the gate where it ends.
#ifndef CORVEX_SIM_CGATE_H
#define CORVEX_SIM_CGATE_H

#include "sim/cobject.h"
#include "sim/cobjectpool.h"
#include "sim/simtime.h"

class cModule;
class cMessage;
class cChannel;
class cChannelType;
class cPar;
class cDisplayString;

class cGate : public cObject
{
    friend class cModule;

  protected:
    int serno = 0;
    // -1: scalar; 0: placeholder of a zero-size vector. Element 0 of a vector
    // in a module's gate array holds the vector's size for all elements (the
    // others' copies are not updated when the vector grows or shrinks in
    // place, so that adding one gate does not touch every element).
    int vectsize = -1;
    cChannel *channelp = nullptr;
    cModule *omodp = nullptr;
    int gateid = -1;
    char typ;
    // Few connections carry a display string: it is kept in a table beside
    // the gates (see displayString()), and this flag tells whether there is one.
    bool hasdispstr = false;
    cGate *fromgatep = nullptr;
    cGate *togatep = nullptr;

    // The vector size as element 0 knows it.
    int sizeFromFirst() const;

  public:
    CORVEX_POOLED_ALLOCATION(8)

    cGate(const char *name, char type);
    cGate(const cGate &gate);
    virtual ~cGate() noexcept(false);
    cGate &operator=(const cGate &gate);
    cGate *dup() const override;

    void setName(const char *s) override;
    std::string fullName() const override;
    std::string fullPath() const override;
    const char *fullPath(char *buffer, int bufsize) const override;
    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void forEachChild(cVisitor *v) override;

    // Passes msg on along the path at time t; false means the message was dropped.
    virtual bool deliver(cMessage *msg, simtime_t t);

    // set by the module
    void setOwnerModule(cModule *m, int gid);
    void setIndex(int sn, int vs);

    void connectTo(cGate *g, cChannel *chan = nullptr);
    void disconnect();
    void setFrom(cGate *g) { fromgatep = g; }
    void setTo(cGate *g) { togatep = g; }
    void setChannel(cChannel *ch);
    void setLink(cChannelType *linkp);
    void setDelay(cPar *p);
    void setError(cPar *p);
    void setDataRate(cPar *p);

    char type() const { return typ; }
    cModule *ownerModule() const { return omodp; }
    int id() const { return gateid; }
    int index() const { return serno; }
    int size() const { return vectsize < 0 ? 1 : serno == 0 ? vectsize : sizeFromFirst(); }
    bool isVector() const { return vectsize >= 0; }
    bool isZeroSizePlaceholder() const { return vectsize == 0; }
    cGate *fromGate() const { return fromgatep; }
    cGate *toGate() const { return togatep; }
    cChannel *channel() const { return channelp; }

    cPar *delay() const;
    cPar *error() const;
    cPar *datarate() const;
    bool isBusy() const;
    simtime_t transmissionFinishes() const;

    cGate *sourceGate() const;
    cGate *destinationGate() const;
    bool routeContains(cModule *m, int g = -1);
    bool isConnectedOutside() const;
    bool isConnectedInside() const;
    bool isConnected() const;
    bool isRouteOK() const;

    cDisplayString &displayString();
    void setDisplayString(const char *dispstr, bool immediate = true);
    bool hasDisplayString() const { return hasdispstr; }
};

// Connects two gates, then installs a channel made by linkp (if not null).
void connect(cModule *frm, int frg, cChannelType *linkp, cModule *tom, int tog);
// Connects two gates, then sets delay, error and data rate on the source gate.
void connect(cModule *frm, int frg, cPar *delayp, cPar *errorp, cPar *dataratep, cModule *tom, int tog);

#endif
