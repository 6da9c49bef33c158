// Watches: text forms and assignment of plain variables, object and pointer
// watches with their descriptors, vector watches and their descriptor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cstructdescriptor.h"
#include "sim/cwatch.h"

// At global scope: descriptors are found by the class's qualified name.
class WatchTestSubject : public cObject
{
  public:
    // The start value is what the object watches first show as "value=7".
    int value = 7;
    explicit WatchTestSubject(const char *name = nullptr) : cObject(name) {}
    std::string info() const override { return "value=" + std::to_string(value); }
};

// One int field, enough to see which object a descriptor is bound to.
class WatchTestSubjectDescriptor : public cStructDescriptor
{
    // getStruct() carries no type, so the cast holds only while the descriptor is bound to a
    // WatchTestSubject.
    WatchTestSubject *thing() { return static_cast<WatchTestSubject *>(getStruct()); }

  public:
    int getFieldCount() override { return 1; }
    const char *getFieldName(int field) override { return field == 0 ? "value" : nullptr; }
    // Any field other than 0 is answered with FT_INVALID, and the name and type string with null,
    // so callers can probe past the end.
    int getFieldType(int field) override { return field == 0 ? FT_BASIC : FT_INVALID; }
    const char *getFieldTypeString(int field) override { return field == 0 ? "int" : nullptr; }
    const char *getFieldEnumName(int) override { return nullptr; }
    int getArraySize(int) override { return 0; }
    bool getFieldAsString(int field, int, char *buf, int bufsize) override
    {
        // A refused field leaves the buffer alone, which fieldText() relies on to report
        // "(false)".
        if (field != 0)
            return false;
        long2string(thing()->value, buf, bufsize);
        return true;
    }
    bool setFieldAsString(int, int, const char *) override { return false; }
    sFieldWrapper *getFieldWrapper(int, int) override { return nullptr; }
    const char *getFieldStructName(int) override { return nullptr; }
    void *getFieldStructPointer(int, int) override { return nullptr; }
};
// Registration lets createDescriptor() reach this class by name, without the watch code knowing
// the type.
Register_Class(WatchTestSubjectDescriptor);

namespace {

std::string fieldText(cStructDescriptor *d, int field, int index)
{
    // The preset text would show up in a comparison if a descriptor reported success without
    // writing anything.
    char buf[64] = "untouched";
    if (!d->getFieldAsString(field, index, buf, sizeof(buf)))
        return "(false)";
    return buf;
}

}  // namespace

TEST(Watch, PlainValuesShowAndAssignAsText)
{
    bool b = true;
    char c = 'A';
    unsigned char uc = 200;
    std::string s = "abc";
    // The watches read and write the variables directly. Being declared after them, the pointers
    // are destroyed first, so no watch outlives its variable.
    std::unique_ptr<cWatchBase> wb(WATCH(b)), wc(WATCH(c)), wuc(WATCH(uc)), ws(WATCH(s));

    EXPECT_STREQ(wb->name(), "b");
    EXPECT_STREQ(wb->className(), "bool");
    EXPECT_STREQ(wc->className(), "char");
    EXPECT_STREQ(wuc->className(), "unsigned char");
    EXPECT_STREQ(ws->className(), "std::string");
    for (cWatchBase *w : {wb.get(), wc.get(), wuc.get(), ws.get()})
        EXPECT_TRUE(w->supportsAssignment());

    EXPECT_EQ(wb->info(), "true");
    EXPECT_EQ(wc->info(), "'A' (65)");
    // 200 is 0xc8, so the character goes out as that single byte and the number is printed from
    // the unsigned value.
    EXPECT_EQ(wuc->info(), "'\xc8' (200)");
    EXPECT_EQ(ws->info(), "\"abc\"");

    // bool: only a leading 0, F, f, N or n means false
    struct BoolCase { const char *text; bool expected; };
    for (BoolCase bc : std::vector<BoolCase>{{"0", false}, {"false", false}, {"F", false}, {"no", false}, {"N", false},
                                             {"yes", true}, {"1", true}, {"true", true}, {"", true}, {"x", true}}) {
        // Starting from the opposite value makes an assign() that does nothing fail the check.
        b = !bc.expected;
        wb->assign(bc.text);
        EXPECT_EQ(b, bc.expected) << bc.text;
    }
    EXPECT_EQ(wb->info(), "true");

    // Text in single quotes is taken as a character and other text as its numeric code, so "'A'"
    // gives 65 and "66" gives 66.
    wc->assign("'A'");
    EXPECT_EQ(c, 65);
    wc->assign("66");
    EXPECT_EQ(c, 66);
    c = '\n';
    EXPECT_EQ(wc->info(), "' ' (10)");  // control characters show as a blank
    wuc->assign("'z'");
    EXPECT_EQ(uc, 'z');
    wuc->assign("255");
    EXPECT_EQ(uc, 255);

    // Only a pair of quotes around the whole text is removed. Quotes inside stay, and a lone quote
    // is kept because it cannot be both the opening and the closing one.
    ws->assign("\"quoted text\"");
    EXPECT_EQ(s, "quoted text");
    ws->assign("plain \"text\" here");
    EXPECT_EQ(s, "plain \"text\" here");
    ws->assign("\"");
    EXPECT_EQ(s, "\"");
}

TEST(Watch, GenericNumbersUseStreamConversions)
{
    short sh = -3;
    unsigned short us = 3;
    int i = 42;
    // This value lies above INT_MAX, so it prints correctly only if the watch keeps the type
    // unsigned.
    unsigned int ui = 4000000000u;
    long l = -1234567890L;
    unsigned long ul = 9;
    float f = 0.1f;
    // One third appears as 0.333333 because streams print six significant digits by default.
    double d = 1.0 / 3;
    std::unique_ptr<cWatchBase> ws(WATCH(sh)), wus(WATCH(us)), wi(WATCH(i)), wui(WATCH(ui)), wl(WATCH(l)),
        wul(WATCH(ul)), wf(WATCH(f)), wd(WATCH(d));

    struct Case { cWatchBase *w; const char *cls; const char *info; };
    for (Case c : std::vector<Case>{{ws.get(), "short", "-3"}, {wus.get(), "unsigned short", "3"}, {wi.get(), "int", "42"},
                                    {wui.get(), "unsigned int", "4000000000"}, {wl.get(), "long", "-1234567890"},
                                    {wul.get(), "unsigned long", "9"}, {wf.get(), "float", "0.1"},
                                    {wd.get(), "double", "0.333333"}}) {
        EXPECT_STREQ(c.w->className(), c.cls);
        EXPECT_EQ(c.w->info(), c.info) << c.cls;
        EXPECT_TRUE(c.w->supportsAssignment());
    }

    wi->assign(" 17");
    EXPECT_EQ(i, 17);
    wd->assign("2.5e3");
    EXPECT_EQ(d, 2500.0);
    wl->assign("-5");
    EXPECT_EQ(l, -5);
    // Since C++11 a failed numeric extraction stores 0, so reading straight into the variable
    // would turn the 17 into 0.
    wi->assign("oops");  // unreadable text keeps the variable
    EXPECT_EQ(i, 17);
    wd->assign("");
    EXPECT_EQ(d, 2500.0);
}

TEST(Watch, CannotBeCopied)
{
    int i = 0;
    std::unique_ptr<cWatchBase> w(WATCH(i));
    // A copy would be a second watch on the same variable, and dup() refuses with an error
    // instead.
    EXPECT_THROW(w->dup(), cRuntimeError);
}

TEST(Watch, ObjectAndPointerWatchesShowThePointee)
{
    WatchTestSubject thing("thing");
    std::unique_ptr<cWatchBase> wo(WATCH_OBJ(thing));
    EXPECT_STREQ(wo->name(), "thing");
    EXPECT_STREQ(wo->className(), "WatchTestSubject");
    EXPECT_EQ(wo->info(), "value=7");
    EXPECT_FALSE(wo->supportsAssignment());
    // The caller owns the descriptor that createDescriptor() returns, hence the smart pointer.
    std::unique_ptr<cStructDescriptor> d(wo->createDescriptor());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getStruct(), &thing);
    EXPECT_EQ(fieldText(d.get(), 0, 0), "7");

    WatchTestSubject *ptr = nullptr;
    std::unique_ptr<cWatchBase> wp(WATCH_PTR(ptr));
    EXPECT_STREQ(wp->name(), "ptr");
    // While the pointer is null there is no object to ask for its class, so the watch answers with
    // fixed texts and gives no descriptor.
    EXPECT_STREQ(wp->className(), "n/a");
    EXPECT_EQ(wp->info(), "<null>");
    EXPECT_EQ(wp->createDescriptor(), nullptr);
    EXPECT_FALSE(wp->supportsAssignment());

    // the watch follows the variable, not the value it had when created
    ptr = &thing;
    thing.value = 9;
    EXPECT_STREQ(wp->className(), "WatchTestSubject");
    EXPECT_EQ(wp->info(), "value=9");
    // A new descriptor is needed for the pointer watch; reset() also deletes the one bound through
    // the object watch.
    d.reset(wp->createDescriptor());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getStruct(), &thing);
    EXPECT_EQ(fieldText(d.get(), 0, 0), "9");

    // plain watches have no descriptor, so the GUI shows them as text
    int i = 0;
    std::unique_ptr<cWatchBase> wi(WATCH(i));
    EXPECT_EQ(wi->createDescriptor(), nullptr);
}

TEST(Watch, VectorWatchAndItsDescriptor)
{
    // Five elements exceed the three that detailedInfo() lists, and the two-digit last one is used
    // below to test cutting.
    std::vector<int> v = {1, 2, 3, 4, 12};
    std::unique_ptr<cWatchBase> w(WATCH_VECTOR(v));
    auto *vw = dynamic_cast<cStdVectorWatcherBase *>(w.get());
    ASSERT_TRUE(vw);
    EXPECT_STREQ(w->className(), "std::vector<int>");
    EXPECT_STREQ(vw->elemTypeName(), "int");
    EXPECT_EQ(w->info(), "size=5");
    EXPECT_EQ(w->detailedInfo(), "v[0] = 1\nv[1] = 2\nv[2] = 3\n...\n");
    EXPECT_EQ(vw->at(4), "12");
    // Index 5 is one past the end. at() throws for it, whereas the descriptor below answers false.
    EXPECT_THROW(vw->at(5), cRuntimeError);
    EXPECT_FALSE(w->supportsAssignment());
    // Assigning to a watch that does not support it changes nothing and raises no error.
    w->assign("7");
    EXPECT_EQ(v.size(), 5u);

    std::unique_ptr<cStructDescriptor> d(w->createDescriptor());
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->className(), "cStdVectorWatcherDescriptor");
    // The whole vector appears as one array field that bears the variable's name.
    EXPECT_EQ(d->getFieldCount(), 1);
    EXPECT_STREQ(d->getFieldName(0), "v");
    EXPECT_EQ(d->getFieldType(0), cStructDescriptor::FT_BASIC_ARRAY);
    EXPECT_STREQ(d->getFieldTypeString(0), "std::vector<int>");
    EXPECT_EQ(d->getFieldEnumName(0), nullptr);
    EXPECT_EQ(d->getArraySize(0), 5);
    EXPECT_EQ(fieldText(d.get(), 0, 4), "12");
    EXPECT_EQ(fieldText(d.get(), 0, 5), "(false)");
    EXPECT_EQ(fieldText(d.get(), 0, -1), "(false)");
    // Two bytes hold one character and the terminator, so "12" is cut to "1" and the call still
    // reports success.
    char small[2];
    EXPECT_TRUE(d->getFieldAsString(0, 4, small, sizeof(small)));
    EXPECT_STREQ(small, "1");
    EXPECT_FALSE(d->setFieldAsString(0, 0, "5"));
    EXPECT_EQ(v[0], 1);
    // Field numbers on both sides of the only valid one, 0, must be refused.
    EXPECT_EQ(d->getFieldType(1), cStructDescriptor::FT_INVALID);
    EXPECT_EQ(d->getFieldType(-1), cStructDescriptor::FT_INVALID);
    EXPECT_EQ(d->getFieldName(1), nullptr);
    EXPECT_EQ(d->getArraySize(1), 0);
    EXPECT_EQ(fieldText(d.get(), 1, 0), "(false)");

    // The descriptor was made before the resize and still reports the new size, so it asks the
    // vector each time. With three elements left the dots disappear from the listing.
    v.resize(3);
    EXPECT_EQ(d->getArraySize(0), 3);
    EXPECT_EQ(w->detailedInfo(), "v[0] = 1\nv[1] = 2\nv[2] = 3\n");
    v.clear();
    EXPECT_EQ(w->info(), "empty");
    EXPECT_EQ(w->detailedInfo(), "");
}
