// The packet of the tavel01 model: a message with network-layer source and
// destination addresses, the link-layer address of the next hop, an
// acknowledgement flag and a hop count. Addresses are text, compared as text.
#ifndef CORVEX_MODEL_TAVEL01MSG_H
#define CORVEX_MODEL_TAVEL01MSG_H

#include "sim/cmessage.h"
#include "sim/cstructdescriptor.h"
#include "sim/cvxstring.h"

class Tavel01Msg : public cMessage
{
  protected:
    cvx_string source_var;
    cvx_string destination_var;
    cvx_string mac_var;
    int ack_var = 0;
    int hopCount_var = 0;

  public:
    explicit Tavel01Msg(const char *name = nullptr, int kind = 0);
    Tavel01Msg(const Tavel01Msg &other);
    virtual ~Tavel01Msg() noexcept(false);
    Tavel01Msg &operator=(const Tavel01Msg &other);
    Tavel01Msg *dup() const override { return new Tavel01Msg(*this); }
    const char *className() const override { return "Tavel01Msg"; }
    void netPack(cCommBuffer *b) override;
    void netUnpack(cCommBuffer *b) override;

    virtual const char *getSource() const { return source_var.c_str(); }
    virtual void setSource(const char *source) { source_var = source; }
    virtual const char *getDestination() const { return destination_var.c_str(); }
    virtual void setDestination(const char *destination) { destination_var = destination; }
    virtual const char *getMac() const { return mac_var.c_str(); }
    virtual void setMac(const char *mac) { mac_var = mac; }
    virtual int getAck() const { return ack_var; }
    virtual void setAck(int ack) { ack_var = ack; }
    virtual int getHopCount() const { return hopCount_var; }
    virtual void setHopCount(int hopCount) { hopCount_var = hopCount; }
};

/**
 * Exposes the five packet fields after those of cMessage's descriptor (if any).
 */
class Tavel01MsgDescriptor : public cStructDescriptor
{
  public:
    Tavel01MsgDescriptor();
    int getFieldCount() override;
    const char *getFieldName(int field) override;
    int getFieldType(int field) override;
    const char *getFieldTypeString(int field) override;
    const char *getFieldEnumName(int field) override;
    int getArraySize(int field) override;
    bool getFieldAsString(int field, int i, char *resultbuf, int bufsize) override;
    bool setFieldAsString(int field, int i, const char *value) override;
    sFieldWrapper *getFieldWrapper(int field, int i) override;
    const char *getFieldStructName(int field) override;
    void *getFieldStructPointer(int field, int i) override;
};

#endif
