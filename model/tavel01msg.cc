/*
 * Copies, serialises and describes the tavel01 packet. Copy construction, and dup through it,
 * relies on operator=, while netPack and netUnpack move the same five fields through a
 * communication buffer. The descriptor gives access to those fields by number: base class fields
 * come first, and an index past them is shifted down to pick a table entry or a switch case. A new
 * field therefore has to be added to the assignment, both pack methods, the tables, their count
 * and both switches.
 */
#include "model/tavel01msg.h"

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"

Register_Class(Tavel01Msg);
Register_Class(Tavel01MsgDescriptor);

Tavel01Msg::Tavel01Msg(const char *name, int kind) : cMessage(name, kind)
{
}

Tavel01Msg::Tavel01Msg(const Tavel01Msg &other) : cMessage()
{
    // operator= below handles the base part and the five fields; the name is passed on separately
    // here.
    setName(other.name());
    operator=(other);
}

Tavel01Msg::~Tavel01Msg() noexcept(false)
{
}

Tavel01Msg &Tavel01Msg::operator=(const Tavel01Msg &other)
{
    if (this == &other)
        return *this;
    cMessage::operator=(other);
    source_var = other.source_var;
    destination_var = other.destination_var;
    mac_var = other.mac_var;
    ack_var = other.ack_var;
    hopCount_var = other.hopCount_var;
    return *this;
}

void Tavel01Msg::netPack(cCommBuffer *b)
{
    // The order is the format: netUnpack has to read the base part and the fields in the same
    // sequence.
    cMessage::netPack(b);
    b->pack(source_var);
    b->pack(destination_var);
    b->pack(mac_var);
    b->pack(ack_var);
    b->pack(hopCount_var);
}

void Tavel01Msg::netUnpack(cCommBuffer *b)
{
    cMessage::netUnpack(b);
    b->unpack(source_var);
    b->unpack(destination_var);
    b->unpack(mac_var);
    b->unpack(ack_var);
    b->unpack(hopCount_var);
}

//---- descriptor

static const char *const fieldNames[] = {"source", "destination", "mac", "ack", "hopCount"};
static const char *const fieldTypes[] = {"string", "string", "string", "int", "int"};
// Must equal the length of both tables above, as it bounds the index into them.
static const int NUM_FIELDS = 5;

Tavel01MsgDescriptor::Tavel01MsgDescriptor() : cStructDescriptor("cMessage")
{
}

// Fields below the base descriptor's count belong to the base class.
static int baseCount(cStructDescriptor *base)
{
    // Without a base descriptor the count is 0, so the packet's own fields start at index 0.
    return base ? base->getFieldCount() : 0;
}

// Index among the packet's own fields.
static int ownIndex(cStructDescriptor *base, int field)
{
    // With 20 base fields, for example, field 23 becomes 3, which is ack.
    return field - baseCount(base);
}

int Tavel01MsgDescriptor::getFieldCount()
{
    return (baseclassdesc ? baseclassdesc->getFieldCount() : 0) + NUM_FIELDS;
}

const char *Tavel01MsgDescriptor::getFieldName(int field)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldName(field);
    return (ownIndex(baseclassdesc, field) >= 0 && ownIndex(baseclassdesc, field) < NUM_FIELDS) ? fieldNames[ownIndex(baseclassdesc, field)] : nullptr;
}

int Tavel01MsgDescriptor::getFieldType(int field)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldType(field);
    // Own fields are plain values, and an index past the last one yields FT_INVALID.
    return (ownIndex(baseclassdesc, field) >= 0 && ownIndex(baseclassdesc, field) < NUM_FIELDS) ? FT_BASIC : FT_INVALID;
}

const char *Tavel01MsgDescriptor::getFieldTypeString(int field)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldTypeString(field);
    return (ownIndex(baseclassdesc, field) >= 0 && ownIndex(baseclassdesc, field) < NUM_FIELDS) ? fieldTypes[ownIndex(baseclassdesc, field)] : nullptr;
}

const char *Tavel01MsgDescriptor::getFieldEnumName(int field)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldEnumName(field);
    return nullptr;
}

int Tavel01MsgDescriptor::getArraySize(int field)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getArraySize(field);
    // None of the packet's own fields is an array.
    return 0;
}

bool Tavel01MsgDescriptor::getFieldAsString(int field, int i, char *resultbuf, int bufsize)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldAsString(field, i, resultbuf, bufsize);
    // p is the inherited pointer to the object being described; i plays no part for own fields, as
    // they are scalars.
    Tavel01Msg *pp = (Tavel01Msg *)p;
    switch (ownIndex(baseclassdesc, field)) {
        case 0: cvxstring2string(cvx_string(pp->getSource()), resultbuf, bufsize); return true;
        case 1: cvxstring2string(cvx_string(pp->getDestination()), resultbuf, bufsize); return true;
        case 2: cvxstring2string(cvx_string(pp->getMac()), resultbuf, bufsize); return true;
        case 3: long2string(pp->getAck(), resultbuf, bufsize); return true;
        case 4: long2string(pp->getHopCount(), resultbuf, bufsize); return true;
        default: return false;
    }
}

bool Tavel01MsgDescriptor::setFieldAsString(int field, int i, const char *value)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->setFieldAsString(field, i, value);
    // The two numbers arrive as text and are converted; the strings go to the setters unchanged.
    Tavel01Msg *pp = (Tavel01Msg *)p;
    switch (ownIndex(baseclassdesc, field)) {
        case 0: pp->setSource(value); return true;
        case 1: pp->setDestination(value); return true;
        case 2: pp->setMac(value); return true;
        case 3: pp->setAck(string2long(value)); return true;
        case 4: pp->setHopCount(string2long(value)); return true;
        default: return false;
    }
}

sFieldWrapper *Tavel01MsgDescriptor::getFieldWrapper(int field, int i)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldWrapper(field, i);
    return nullptr;
}

const char *Tavel01MsgDescriptor::getFieldStructName(int field)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldStructName(field);
    // Own fields hold no nested structures, so there is neither a type name here nor a pointer in
    // getFieldStructPointer.
    return nullptr;
}

void *Tavel01MsgDescriptor::getFieldStructPointer(int field, int i)
{
    if (field < baseCount(baseclassdesc))
        return baseclassdesc->getFieldStructPointer(field, i);
    return nullptr;
}
