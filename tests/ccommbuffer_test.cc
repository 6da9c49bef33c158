// Communication buffers: the binary and text encodings, every value type at
// its limits, the mismatch checks, and kernel objects packed and unpacked
// through both encodings.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/tavel01msg.h"
#include "parsim/cfilecommbuffer.h"
#include "parsim/cmemcommbuffer.h"
#include "sim/carray.h"
#include "sim/cbag.h"
#include "sim/cchannel.h"
#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/chistogram.h"
#include "sim/cksplit.h"
#include "sim/cmessage.h"
#include "sim/coutvector.h"
#include "sim/cpar.h"
#include "sim/cpsquare.h"
#include "sim/cqueue.h"
#include "sim/cstatistic.h"
#include "sim/cvxstring.h"
#include "sim/cvisitor.h"

namespace {

// Runs f and returns the text of the kernel error it throws. The fixed "(no error)" makes a
// comparison fail readably when nothing was thrown; exceptions of other types pass through to the
// test framework.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cException &e) {
        return e.message();
    }
    return "(no error)";
}

// The explicit length keeps zero bytes, which the binary encoding is full of. data() is null until
// the buffer first gets storage, so the empty literal stands in for it.
std::string payload(cCommBufferBase &b)
{
    return std::string(b.data() ? b.data() : "", b.payloadLength());
}

// A buffer of each encoding, to run a test over both.
std::unique_ptr<cCommBufferBase> makeBuffer(bool text)
{
    if (text)
        return std::unique_ptr<cCommBufferBase>(new cFileCommBuffer());
    return std::unique_ptr<cCommBufferBase>(new cMemCommBuffer());
}

// What the receiving side sees: the payload copied into a fresh buffer.
std::unique_ptr<cCommBufferBase> received(cCommBufferBase &sent, bool text)
{
    std::unique_ptr<cCommBufferBase> r = makeBuffer(text);
    // The order matters: storage must exist before data() can be written, and the payload length
    // is set once the bytes are in place. Reading from a separate buffer means that nothing but
    // the payload itself can carry information across.
    r->reserveForReceive(sent.payloadLength());
    memcpy(r->data(), sent.data(), sent.payloadLength());
    r->setPayloadLength(sent.payloadLength());
    return r;
}

// The parameter chooses the encoding, false for binary and true for text; each TEST_P hands it to
// makeBuffer and received.
class BothEncodings : public ::testing::TestWithParam<bool>
{
};

// The lambda supplies the last part of the test name, as in
// Buffer/BothEncodings.EveryTypeAtItsLimits/text.
INSTANTIATE_TEST_SUITE_P(Buffer, BothEncodings, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "text" : "binary"; });

}  // namespace

// Pins down the binary layout byte by byte. Values follow each other without type tags or padding,
// 41 bytes in all, so the reader must unpack in exactly the order of packing. The expected bytes
// assume a little-endian machine with a 64-bit long.
TEST(CommBuffer, BinaryEncodingIsRawBytesInMachineOrder)
{
    cMemCommBuffer b;
    b.pack((int)0x01020304);
    b.pack("ab");
    b.pack((const char *)nullptr);
    b.pack(true);
    b.pack((short)-2);
    b.pack(1.5);
    b.pack((long double)2.5);
    b.pack(7L);
    const char expected[] = {4, 3, 2, 1,                             // int, little-endian
                             2, 0, 0, 0, 'a', 'b',                   // string: length, characters
                             0, 0, 0, 0,                             // null string: length 0
                             1,                                      // bool
                             (char)0xfe, (char)0xff,                 // short
                             0, 0, 0, 0, 0, 0, (char)0xf8, 0x3f,     // double 1.5
                             0, 0, 0, 0, 0, 0, 4, 0x40,              // long double 2.5, carried as a double
                             7, 0, 0, 0, 0, 0, 0, 0};                // long: 64 bits
    // sizeof gives the length because the array has zeros inside and no terminator.
    EXPECT_EQ(payload(b), std::string(expected, sizeof(expected)));
}

// Pins down the text layout: a type tag, a blank, the value and a line end. A string has its
// length and a bar before the characters, so "a|b\nc d" is written with the count 7 and its own
// bar and newline are not taken for separators. The casts and literal suffixes choose the pack
// overload and with it the tag.
TEST(CommBuffer, TextEncodingWritesOneLinePerValue)
{
    cFileCommBuffer b;
    b.pack((char)-5);
    b.pack((unsigned char)200);
    b.pack(true);
    b.pack((short)-300);
    b.pack((unsigned short)65535);
    b.pack(-42);
    b.pack(4294967295U);
    b.pack(-9L);
    b.pack(18446744073709551615UL);
    b.pack(0.5f);
    // The digits must come out as written here, neither cut to six nor followed by rounding noise.
    b.pack(0.1234567);
    b.pack((long double)1e300);
    b.pack("a|b\nc d");
    b.pack((const char *)nullptr);
    EXPECT_EQ(payload(b), "c -5\nuc 200\nb 1\ns -300\nus 65535\ni -42\nui 4294967295\nl -9\n"
                          "ul 18446744073709551615\nf 0.5\nd 0.1234567\nld 1e+300\nS 7|a|b\nc d\nS 0|\n");
}

// Six significant digits would turn 0.1234567 into 0.123457 and 1234.56789 s
// into 1234.57 s: times and values must cross partitions unchanged.
TEST_P(BothEncodings, FloatingPointArrivesExactly)
{
    std::unique_ptr<cCommBufferBase> b = makeBuffer(GetParam());
    const double values[] = {0.1234567, 1234.56789, 0.1, 1.0 / 3, -2.5e-300, 6.02214076e23};
    for (double v : values)
        b->pack(v);
    std::unique_ptr<cCommBufferBase> r = received(*b, GetParam());
    for (double v : values) {
        double x = 0;
        r->unpack(x);
        // Exact equality is intended; a comparison with a tolerance would let a lost last digit
        // pass.
        EXPECT_EQ(x, v);
    }
    r->checkFullyRead();
}

// Sends the extreme values of T through one buffer twice, first one at a time and then as an
// array, and reads them back in the same order. NaN is left out because it never equals itself, so
// EXPECT_EQ would fail even on a correct copy.
template <class T>
void roundTripLimits(bool text)
{
    typedef std::numeric_limits<T> L;
    // For floating types min() is the smallest positive normal number, so lowest() is needed for
    // the most negative value; for integers the two are the same.
    std::vector<T> values = {L::min(), L::max(), L::lowest(), T(0), T(1)};
    // Subnormals and infinities are added only for types that have them; for integers denorm_min()
    // and infinity() would merely return 0.
    if (L::has_denorm == std::denorm_present)
        values.push_back(L::denorm_min());
    if (L::has_infinity) {
        values.push_back(L::infinity());
        values.push_back(-L::infinity());
    }
    std::unique_ptr<cCommBufferBase> b = makeBuffer(text);
    for (T v : values)
        b->pack(v);
    b->pack(values.data(), (int)values.size());
    std::unique_ptr<cCommBufferBase> r = received(*b, text);
    for (T v : values) {
        T x{};
        r->unpack(x);
        EXPECT_EQ(x, v) << typeid(T).name();
    }
    std::vector<T> arr(values.size());
    r->unpack(arr.data(), (int)arr.size());
    EXPECT_EQ(arr, values) << typeid(T).name();
    // fullyRead() answers with a bool, while checkFullyRead() throws an error that names the byte
    // counts.
    EXPECT_TRUE(r->fullyRead());
    r->checkFullyRead();
}

// The numeric types go through roundTripLimits. bool is tested by hand below, since
// std::vector<bool> packs its elements into bits and has no data() to pass as an array; NaN,
// negative zero and long double need comparisons of their own.
TEST_P(BothEncodings, EveryTypeAtItsLimits)
{
    bool text = GetParam();
    roundTripLimits<char>(text);
    roundTripLimits<unsigned char>(text);
    roundTripLimits<short>(text);
    roundTripLimits<unsigned short>(text);
    roundTripLimits<int>(text);
    roundTripLimits<unsigned int>(text);
    roundTripLimits<long>(text);
    roundTripLimits<unsigned long>(text);
    roundTripLimits<float>(text);
    roundTripLimits<double>(text);

    // bool, NaN, negative zero, and long double (carried with a double's range and precision)
    std::unique_ptr<cCommBufferBase> b = makeBuffer(text);
    bool bools[] = {true, false, true};
    b->pack(false);
    b->pack(true);
    b->pack(bools, 3);
    b->pack(std::numeric_limits<double>::quiet_NaN());
    b->pack(-0.0);
    b->pack(std::numeric_limits<float>::quiet_NaN());
    long double lds[] = {(long double)DBL_MAX, -(long double)DBL_MIN, 0.1L};
    for (long double v : lds)
        b->pack(v);
    b->pack(lds, 3);
    std::unique_ptr<cCommBufferBase> r = received(*b, text);
    // x1 and x2 start out as the opposite of what is expected, so an unpack that stored nothing
    // would be noticed.
    bool x1 = true, x2 = false, xb[3] = {};
    r->unpack(x1);
    r->unpack(x2);
    r->unpack(xb, 3);
    EXPECT_FALSE(x1);
    EXPECT_TRUE(x2);
    EXPECT_TRUE(xb[0] && !xb[1] && xb[2]);
    double nan = 0, negzero = 1;
    float fnan = 0;
    r->unpack(nan);
    r->unpack(negzero);
    r->unpack(fnan);
    EXPECT_TRUE(std::isnan(nan));
    // -0.0 == 0 holds for both zeros, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(negzero == 0 && std::signbit(negzero));
    EXPECT_TRUE(std::isnan(fnan));
    long double y[3], ya[3];
    for (long double &v : y)
        r->unpack(v);
    r->unpack(ya, 3);
    for (int i = 0; i < 3; i++) {
        // 0.1L may have more digits than a double can hold, so the expected value is rounded to
        // double first, as the buffer does.
        EXPECT_EQ(y[i], (long double)(double)lds[i]);
        EXPECT_EQ(ya[i], (long double)(double)lds[i]);
    }
    r->checkFullyRead();
}

// Strings go through each form of the call: C strings, cvx_string, and arrays of both. The samples
// hold the text encoding's own separators, and "S 3|xyz\n" even looks like an encoded string, so a
// reader that searched for delimiters instead of counting characters would go astray.
TEST_P(BothEncodings, StringsKeepBarsNewlinesAndBlanks)
{
    bool text = GetParam();
    std::unique_ptr<cCommBufferBase> b = makeBuffer(text);
    const char *strings[] = {"a|b", "line1\nline2\n", " lead and trail ", "|", "\n", "S 3|xyz\n", nullptr, ""};
    for (const char *s : strings)
        b->pack(s);
    cvx_string cs("kernel string"), nullcs;
    b->pack(cs);
    b->pack(nullcs);
    b->pack(strings, 8);
    cvx_string csarr[2] = {cvx_string("x|\ny"), cvx_string()};
    b->pack(csarr, 2);

    std::unique_ptr<cCommBufferBase> r = received(*b, text);
    // unpack allocates the characters for a C string with new[] and the caller must free them,
    // hence the delete[] here and after the array read below.
    for (const char *s : strings) {
        const char *got = nullptr;
        r->unpack(got);
        ASSERT_NE(got, nullptr);  // a null string arrives as the empty string
        EXPECT_STREQ(got, s ? s : "");
        delete[] got;
    }
    // The old contents must be replaced, also when an empty string arrives.
    cvx_string ucs("old"), unull("old");
    r->unpack(ucs);
    r->unpack(unull);
    EXPECT_STREQ(ucs.c_str(), "kernel string");
    EXPECT_STREQ(unull.c_str(), "");
    const char *got[8] = {};
    r->unpack(got, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_STREQ(got[i], strings[i] ? strings[i] : "");
        delete[] got[i];
    }
    cvx_string ucsarr[2];
    r->unpack(ucsarr, 2);
    EXPECT_STREQ(ucsarr[0].c_str(), "x|\ny");
    EXPECT_STREQ(ucsarr[1].c_str(), "");
    r->checkFullyRead();
}

// The text encoding writes arrays as raw bytes right after a value's line
// end: bytes that look like blanks or newlines must not be skipped.
TEST_P(BothEncodings, ArraysAfterABoolReadBackIntact)
{
    bool text = GetParam();
    // The values are newline, blank, zero and carriage return. On a little-endian machine this is
    // the first byte of the array, directly after the bool's line end in the text encoding. The
    // second element, 32 | (10 << 8) = 2592, puts a blank and a newline in the middle as well.
    for (int first : {10, 32, 0, 13}) {
        std::unique_ptr<cCommBufferBase> b = makeBuffer(text);
        int ints[] = {first, 32 | (10 << 8), -1};
        char chars[] = {'\n', ' ', '\0', 'x'};
        b->pack(true);
        b->pack(ints, 3);
        b->pack(false);
        b->pack(chars, 4);
        // A plain value after the last array shows that the reader stopped exactly at the array's
        // end.
        b->pack(7);
        std::unique_ptr<cCommBufferBase> r = received(*b, text);
        bool f1 = false, f2 = true;
        int gi[3] = {};
        char gc[4] = {};
        int last = 0;
        r->unpack(f1);
        r->unpack(gi, 3);
        r->unpack(f2);
        r->unpack(gc, 4);
        r->unpack(last);
        EXPECT_TRUE(f1);
        EXPECT_FALSE(f2);
        // The comparison is bytewise, since the char array contains a zero that would end a string
        // comparison early.
        EXPECT_EQ(0, memcmp(gi, ints, sizeof(ints))) << "first byte " << first;
        EXPECT_EQ(0, memcmp(gc, chars, sizeof(chars)));
        EXPECT_EQ(7, last);
        r->checkFullyRead();
    }
}

// packFlag returns the flag it wrote, so a sender can use it as the condition for packing an
// optional item, and checkFlag gives the receiver the same condition. Nothing follows the false
// flag, so the buffer must be used up once it is read.
TEST_P(BothEncodings, FlagsGuardOptionalItems)
{
    std::unique_ptr<cCommBufferBase> b = makeBuffer(GetParam());
    EXPECT_TRUE(b->packFlag(true));
    b->pack(99);
    EXPECT_FALSE(b->packFlag(false));
    std::unique_ptr<cCommBufferBase> r = received(*b, GetParam());
    int v = 0;
    ASSERT_TRUE(r->checkFlag());
    r->unpack(v);
    EXPECT_EQ(99, v);
    EXPECT_FALSE(r->checkFlag());
    r->checkFullyRead();
}

// A receiver that unpacks too little or too much must find out. Reading too little shows up only
// in checkFullyRead(); reading too much shows up there for the binary encoding, but in the unpack
// call itself for the text encoding.
TEST_P(BothEncodings, MismatchesAreReported)
{
    bool text = GetParam();
    std::unique_ptr<cCommBufferBase> b = makeBuffer(text);
    b->pack(1);
    b->pack(2);
    int n = b->payloadLength();

    // fewer items read than packed
    std::unique_ptr<cCommBufferBase> r = received(*b, text);
    int v;
    r->unpack(v);
    EXPECT_FALSE(r->fullyRead());
    // The position is asked for rather than fixed, so that one expected message serves both
    // encodings. In binary n is 8 and pos is 4, which leaves 4 extra bytes.
    int pos = r->readPosition();
    EXPECT_EQ(errorOf([&] { r->checkFullyRead(); }),
              "internal error: cCommBuffer pack/unpack mismatch: " + std::to_string(n - pos) +
                  " extra bytes remained in buffer after unpacking " + std::to_string(pos) + " bytes");

    // more items read than packed: the binary buffer reads zeros and runs past the end
    if (!text) {
        // This takes the second int, up to byte 8. The double then moves the position to 16, 8
        // bytes past the end, without throwing; d starts as 1 so that the 0.0 is known to have
        // been stored.
        r->unpack(v);
        double d = 1;
        r->unpack(d);
        EXPECT_EQ(0.0, d);
        EXPECT_EQ(errorOf([&] { r->checkFullyRead(); }),
                  "internal error: cCommBuffer pack/unpack mismatch: read 8 bytes past end of buffer while unpacking 16 bytes");
    }
    else {
        // After the second int no text is left, so the next unpack finds no 'i' prefix and throws
        // at once.
        r->unpack(v);
        EXPECT_EQ(errorOf([&] { r->unpack(v); }),
                  "cFileCommBuffer: unpack(): premature end of input (format prefix 'i %d' missing)");
    }
}

// Feeds handwritten input to the text reader, to reach errors that pack() would not produce. The
// tag is checked before the value: "ui 5" read as an int fails on its prefix, while "i abc" passes
// that check and fails in the conversion.
TEST(CommBuffer, TextReaderErrors)
{
    auto textBuffer = [](const std::string &s) {
        std::unique_ptr<cFileCommBuffer> b(new cFileCommBuffer());
        b->reserveForReceive((int)s.size());
        memcpy(b->data(), s.data(), s.size());
        b->setPayloadLength((int)s.size());
        return b;
    };
    double d;
    int i;
    const char *s = nullptr;
    EXPECT_EQ(errorOf([&] { textBuffer("i 5\n")->unpack(d); }),
              "cFileCommBuffer: unpack(): format prefix 'd %lg' doesn't match input");
    EXPECT_EQ(errorOf([&] { textBuffer("ui 5\n")->unpack(i); }),
              "cFileCommBuffer: unpack(): format prefix 'i %d' doesn't match input");
    EXPECT_EQ(errorOf([&] { textBuffer("i abc\n")->unpack(i); }), "cFileCommBuffer: unpack(): could not convert data");
    EXPECT_EQ(errorOf([&] { textBuffer("S 3 abc\n")->unpack(s); }),
              "cFileCommBuffer: unpack(): missing '|' with in string format");
    EXPECT_EQ(errorOf([&] { textBuffer("")->unpack(s); }),
              "cFileCommBuffer: unpack(): premature end of input (format prefix 'S %d|%s' missing)");

    // integers are read wide and narrowed; a string longer than the input runs past its end
    std::unique_ptr<cFileCommBuffer> b = textBuffer("c 300\nS 10|abc");
    char c = 0;
    b->unpack(c);
    EXPECT_EQ((char)300, c);
    b->unpack(s);
    EXPECT_STREQ("abc", s);
    delete[] s;
    EXPECT_NE(errorOf([&] { b->checkFullyRead(); }).find("read 7 bytes past end of buffer"), std::string::npos);
}

// Follows the capacity as the buffer fills. The first int brings 1000 bytes; 1500 more make 1504,
// which no longer fit, and the capacity goes to 2000. clear() drops the contents but keeps the
// storage.
TEST(CommBuffer, StorageGrowsAndIsReusedForReceiving)
{
    cMemCommBuffer b;
    EXPECT_EQ(nullptr, b.data());
    EXPECT_EQ(0, b.capacity());
    b.pack(1);
    EXPECT_EQ(1000, b.capacity());
    std::vector<char> big(1500, 'x');
    b.pack(big.data(), (int)big.size());
    EXPECT_EQ(2000, b.capacity());
    EXPECT_EQ(1504, b.payloadLength());
    b.clear();
    EXPECT_EQ(0, b.payloadLength());
    EXPECT_EQ(2000, b.capacity());
    // Receiving needs 4 bytes beyond the requested size: 1996 + 4 just fits into 2000, while 1997
    // makes the buffer grow to 2001.
    b.reserveForReceive(1996);
    EXPECT_EQ(2000, b.capacity());
    b.reserveForReceive(1997);
    EXPECT_EQ(2001, b.capacity());
    b.setPayloadLength(4);
    EXPECT_EQ(0, b.readPosition());
}

// unpackObject reads a class name first, so a lone string is enough to reach the lookup. The error
// must name the class; the delete would matter only if an object came back after all.
TEST_P(BothEncodings, UnknownClassNameFailsToUnpack)
{
    std::unique_ptr<cCommBufferBase> b = makeBuffer(GetParam());
    b->pack("NoSuchClassAnywhere");
    std::unique_ptr<cCommBufferBase> r = received(*b, GetParam());
    EXPECT_NE(errorOf([&] { delete r->unpackObject(); }).find("NoSuchClassAnywhere"), std::string::npos);
}

//---- kernel objects

// A function that parameters of type F may carry (registered functions only).
static double commBufferTestTwice(double x) { return 2 * x; }
// Registration lets the "f" parameter in the cases below be packed; a function that is not
// registered is refused, as the last test checks.
Register_FunctionN("commBufferTestTwice", commBufferTestTwice);

namespace {

// 17 significant digits tell any two different doubles apart, so equal text means equal values.
// The longest result, such as -1.7976931348623157e+308, takes 24 characters and fits easily.
std::string exact(double x)
{
    char buf[40];
    snprintf(buf, sizeof(buf), "%.17g", x);
    return buf;
}

// Declared ahead because DescribeChildren::visit and describe call each other, one level of the
// object tree per round.
std::string describe(cObject *obj);

// Everything that should survive the trip, compared as text: the object's
// own fields at full precision, then its children in order.
class DescribeChildren : public cVisitor
{
  public:
    std::string text;
    void visit(cObject *obj) override { text += " child{" + describe(obj) + "}"; }
};

// The casts are tried one after another rather than as alternatives, so an object collects the
// fields of every type it matches: a Tavel01Msg gives the message fields and then its own. An
// object that matches none still gives its class, name and info. A field missing here can be lost
// in transit without a test noticing.
std::string describe(cObject *obj)
{
    std::ostringstream os;
    os << obj->className() << " '" << obj->name() << "' " << obj->info();
    if (cMessage *m = dynamic_cast<cMessage *>(obj)) {
        os << " kind=" << m->kind() << " prio=" << m->priority() << " len=" << m->length()
           << " err=" << m->hasBitError() << " ts=" << exact(m->timestamp()) << " from=" << m->senderModuleId()
           << "/" << m->senderGateId() << " to=" << m->arrivalModuleId() << "/" << m->arrivalGateId()
           << " t=" << exact(m->creationTime()) << "," << exact(m->sendingTime()) << "," << exact(m->arrivalTime());
        if (Tavel01Msg *t = dynamic_cast<Tavel01Msg *>(m))
            os << " src=" << t->getSource() << " dest=" << t->getDestination() << " mac=" << t->getMac()
               << " ack=" << t->getAck() << " hops=" << t->getHopCount();
    }
    if (cPar *p = dynamic_cast<cPar *>(obj)) {
        os << " type=" << p->type() << " text=" << p->getAsText();
        if (p->type() == 'D' || p->type() == 'F')
            os << " value=" << exact(p->doubleValue());
    }
    if (cStatistic *st = dynamic_cast<cStatistic *>(obj))
        os << " n=" << st->samples() << " w=" << exact(st->weights()) << " sum=" << exact(st->sum())
           << " sqr=" << exact(st->sqrSum()) << " min=" << exact(st->min()) << " max=" << exact(st->max());
    if (cDensityEstBase *d = dynamic_cast<cDensityEstBase *>(obj)) {
        os << " transformed=" << d->transformed() << " under=" << d->underflowCell() << " over=" << d->overflowCell();
        // Cells are read only once they have been set up; ArrivesAsSent compares a histogram that
        // is still buffering a second time after transforming it.
        if (d->transformed())
            for (int k = 0; k < d->cells(); k++)
                os << " [" << exact(d->basepoint(k)) << "]=" << exact(d->cell(k));
    }
    if (cBag *b = dynamic_cast<cBag *>(obj)) {
        // The bag case below stores longs, so a used slot is copied out as one. Unused slots are
        // printed as 0, which keeps the slot numbers of the others comparable.
        for (int i = 0; i < b->items(); i++) {
            long v = 0;
            if (b->isUsed(i))
                memcpy(&v, b->get(i), sizeof(v));  // slots are not aligned
            os << " bag[" << i << "]=" << v;
        }
    }
    DescribeChildren children;
    // Visits the children, which append their own descriptions, nested to any depth, to
    // children.text.
    children.processChildrenOf(obj);
    return os.str() + children.text;
}

// make builds a fresh object on each call and the caller owns it. name ends up in the test name,
// so it must stay distinct once its punctuation and blanks have become underscores.
struct KernelObjectCase {
    const char *name;
    std::function<cObject *()> make;
};

// The objects to send, addressed by position. A new entry is picked up by the instantiation below
// without further changes, but describe must know the fields that matter for its type.
std::vector<KernelObjectCase> kernelObjects()
{
    return {
        {"plain message",
         [] {
             // The length does not fit into 32 bits, and the two times would change if they were
             // written with six digits.
             cMessage *m = new cMessage("ping", 7, 1234567890123L, 3, true);
             m->setTimestamp(1234.56789);
             m->setArrivalTime(0.1234567);
             return m;
         }},
        {"message with parameters and encapsulated packet",
         [] {
             // Combines what a message can carry: parameters of several types, a queue among them,
             // and packets nested three deep, outer, inner and innermost. The long value lies
             // beyond 32 bits, and the strings contain the bar and the newline that the text
             // encoding uses itself.
             cMessage *m = new cMessage("outer", 1, 64);
             m->addPar("d").setDoubleValue(0.1234567);
             m->addPar("l").setLongValue(-5000000000L);
             m->addPar("b").setBoolValue(true);
             m->addPar("short").setStringValue("a|b");
             m->addPar("long").setStringValue("a string well beyond the short-string limit\nwith a newline");
             m->addPar("f").setDoubleValue(commBufferTestTwice, 1.5);
             cQueue *q = new cQueue("payloadq");
             q->insert(new cMessage("q1", 1));
             q->insert(new cMessage("q2", 2));
             m->addObject(q);
             // A derived message class inside a plain one: its class and its own fields must
             // survive, not just the base part.
             Tavel01Msg *inner = new Tavel01Msg("inner", 2);
             inner->setSource("10.0.0.1");
             inner->setDestination("10.0.0.4");
             inner->setMac("aa:bb|cc");
             inner->setAck(1);
             inner->setHopCount(3);
             inner->addPar("deep").setLongValue(42);
             inner->encapsulate(new cMessage("innermost", 9, 8));
             m->encapsulate(inner);
             return m;
         }},
        {"parameter holding an object",
         [] {
             cPar *p = new cPar("objpar");
             // The parameter must own the object; otherwise netPack() refuses to send what would
             // be only a pointer.
             p->takeOwnership(true);
             p->setObjectValue(new cMessage("held", 4));
             return p;
         }},
        {"parameter holding a distribution",
         [] {
             cPar *p = new cPar("dist");
             p->takeOwnership(true);
             cDoubleHistogram *h = new cDoubleHistogram("h", 5);
             h->setRange(0, 10);
             // The 20 values run from 0 to 9.5 and lie inside the range set above.
             for (int i = 0; i < 20; i++)
                 h->collect(i * 0.5);
             p->setDoubleValue(h);
             return p;
         }},
        {"array with holes",
         [] {
             // Items sit at 0, 2 and 6, which leaves 1 and 3 to 5 empty, with the last one beyond
             // an index of 4.
             cArray *a = new cArray("arr", 4, 3);
             a->addAt(0, new cMessage("a0"));
             a->addAt(2, new cPar("p2"));
             ((cPar *)a->get(2))->setDoubleValue(2.5);
             a->addAt(6, new cMessage("a6", 6));
             return a;
         }},
        {"queue",
         [] {
             cQueue *q = new cQueue("q");
             // The kind repeats the insertion index, so a changed order shows in the description.
             for (int i = 0; i < 5; i++)
                 q->insert(new cMessage(("m" + std::to_string(i)).c_str(), i));
             return q;
         }},
        {"bag",
         [] {
             cBag *b = new cBag("bag", 8, 2, 3);
             // -1 has every bit set and 1L << 40 needs more than 32 bits, so a slot copied only in
             // part would differ.
             for (long v : {1L, -1L, 1L << 40})
                 b->add(&v);
             return b;
         }},
        {"std dev",
         [] {
             cStdDev *s = new cStdDev("sd");
             // Very large and small magnitudes together make the sums need their full precision.
             for (double x : {0.1, 0.25, 1e10, -3.5})
                 s->collect(x);
             return s;
         }},
        {"weighted std dev",
         [] {
             cWeightedStdDev *s = new cWeightedStdDev("wsd");
             // The weights add up to 2.5 for two values, so the sample count and the weight sum
             // cannot be mistaken for each other.
             s->collect2(0.1234567, 2);
             s->collect2(5, 0.5);
             return s;
         }},
        {"long histogram, still buffering",
         [] {
             cLongHistogram *h = new cLongHistogram("lh", 4);
             // Only 7 of these 100 first values are collected, so no cells exist yet and the raw
             // values themselves have to travel.
             h->setNumFirstVals(100);
             for (int i = 0; i < 7; i++)
                 h->collect(i);
             return h;
         }},
        {"double histogram, transformed",
         [] {
             cDoubleHistogram *h = new cDoubleHistogram("dh", 8);
             // The range is derived from the first 10 values; the other 40 go into cells that are
             // already set up.
             h->setRangeAuto(10, 1.5);
             for (int i = 0; i < 50; i++)
                 h->collect(std::sin(i) * 100);
             return h;
         }},
        {"P-square",
         [] {
             cPSquare *p = new cPSquare("psq", 6);
             // The input is computed, not drawn at random, so each run sends the same state.
             for (int i = 0; i < 40; i++)
                 p->collect(std::cos(i * 0.7) * 3);
             return p;
         }},
    };
}

// The parameters are an index into kernelObjects() and the encoding, true for text.
class KernelObjectRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

// Pairs each of the 12 cases with both encodings, 24 tests in all. Taking the size only builds the
// list of makers and creates no kernel object.
INSTANTIATE_TEST_SUITE_P(Buffer, KernelObjectRoundTrip,
                         ::testing::Combine(::testing::Range(0, (int)kernelObjects().size()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &p) {
                             std::string n = kernelObjects()[std::get<0>(p.param)].name;
                             // Test names may hold only letters, digits and underscores, so
                             // "P-square" becomes "P_square_binary" or "P_square_text". The cast
                             // is needed because isalnum is undefined for negative char values.
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return n + (std::get<1>(p.param) ? "_text" : "_binary");
                         });

}  // namespace

// Packs an object, unpacks it from a fresh buffer and compares the descriptions of both. A kernel
// error on the way is turned into a test failure that shows its message.
TEST_P(KernelObjectRoundTrip, ArrivesAsSent)
{
    KernelObjectCase c = kernelObjects()[std::get<0>(GetParam())];
    bool text = std::get<1>(GetParam());
    std::unique_ptr<cObject> original(c.make());
    std::unique_ptr<cObject> copy;
    try {
        // Both buffers are gone before the comparison, so a copy that still pointed into one of
        // them would not go unnoticed by memory checkers.
        std::unique_ptr<cCommBufferBase> b = makeBuffer(text);
        b->packObject(original.get());
        std::unique_ptr<cCommBufferBase> r = received(*b, text);
        copy.reset(r->unpackObject());
        r->checkFullyRead();
    }
    catch (cException &e) {
        FAIL() << e.message();
    }
    ASSERT_TRUE(copy);
    EXPECT_STREQ(original->className(), copy->className());
    EXPECT_EQ(describe(original.get()), describe(copy.get()));
    // values still buffered before the cells are set up travel too
    cDensityEstBase *d1 = dynamic_cast<cDensityEstBase *>(original.get());
    cDensityEstBase *d2 = dynamic_cast<cDensityEstBase *>(copy.get());
    // transform() changes both objects, so this comes after the comparison of their untransformed
    // state. If the buffered values arrived complete and in order, the cells come out the same.
    if (d1 && d2 && !d1->transformed()) {
        d1->transform();
        d2->transform();
        EXPECT_EQ(describe(original.get()), describe(copy.get()));
    }
    // the copy owns what it unpacked
    cMessage *m = dynamic_cast<cMessage *>(copy.get());
    // An encapsulated message must belong to the message that arrived around it.
    if (m && m->encapsulatedMsg()) {
        EXPECT_EQ(m, m->encapsulatedMsg()->owner());
    }
}

// Some state has no meaning outside its process, such as function addresses and bare pointers.
// Packing it must fail with an error that names the class and the object, rather than send
// something the receiver cannot use.
TEST(CommBuffer, ObjectsThatCannotTravelSaySo)
{
    cMemCommBuffer b;
    cKSplit ks("ks");
    EXPECT_EQ(errorOf([&] { ks.netPack(&b); }), "(cKSplit)ks: netPack() not implemented");
    cOutVector ov("ov");
    EXPECT_EQ(errorOf([&] { ov.netPack(&b); }), "(cOutVector)ov: netPack() not supported");
    // A compare function is only an address in this program, so a sorted queue is refused while
    // the plain queues above are accepted.
    cQueue sorted("sorted", cMessage::cmpbypriority);
    EXPECT_EQ(errorOf([&] { sorted.netPack(&b); }), "(cQueue)sorted: netPack(): cannot transmit compare function");
    cMessage m("withctx");
    int dummy;
    // The pointer only has to be set for the refusal; the int behind it needs no value.
    m.setContextPointer(&dummy);
    EXPECT_EQ(errorOf([&] { m.netPack(&b); }),
              "(cMessage)withctx: netPack(): cannot pack object with contextPointer or controlInfo set");
    EXPECT_EQ(errorOf([&] { b.packObject(nullptr); }), "cCommBuffer: packObject(): cannot pack a null pointer");
    cPar unregistered("fn");
    // The expression functions register their own wrapper f_sqrt under the name "sqrt", not
    // std::sqrt itself, so this address is not a registered one.
    unregistered.setDoubleValue(std::sqrt, 4.0);
    EXPECT_EQ(errorOf([&] { unregistered.netPack(&b); }), "(cPar)fn: netPack(): cannot transmit unregistered function");
    cMessage external("ext");
    cPar objpar("objpar");
    objpar.setObjectValue(&external);  // not taken: the parameter does not own it
    EXPECT_EQ(errorOf([&] { objpar.netPack(&b); }), "(cPar)objpar: netPack(): cannot transmit pointer to \"external\" object");
    objpar.setObjectValue(nullptr);
}
