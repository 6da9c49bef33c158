// Enumerations, struct descriptors found by class name, and the descriptors'
// text converters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/cenum.h"
#include "sim/cexception.h"
#include "sim/cregistrylists.h"
#include "sim/cstructdescriptor.h"
#include "sim/cvxstring.h"

// The described classes: a base with two fields and a subclass with three more.
class ReflTestBase : public cObject
{
  public:
    long id = 0;
    cvx_string label;
};

class ReflTestDerived : public ReflTestBase
{
  public:
    bool flag = false;
    double weight = 0;
    long level = 0;
};

// Exposes the converters, and walks the field-numbering rule for its subclasses.
class ReflTestDescriptorBase : public cStructDescriptor
{
  protected:
    // Own fields of this class, after the base descriptor's fields.
    virtual std::vector<const char *> ownFields() const = 0;
    // Writes the text of one own field into buf and returns true, or returns false for an index
    // that ownFields() does not cover. The switch cases in a subclass must therefore follow the
    // order of its ownFields() list.
    virtual bool getOwnField(int field, char *buf, int bufsize) = 0;

    // Own index of a field, or -1 when the base descriptor answers it.
    int ownIndex(int &field)
    {
        // The base descriptor's count shifts the numbering. With two base fields, field 1 gives -1
        // and field 3 becomes own index 1. The argument is a reference and is left unchanged on
        // the -1 path, so callers can pass the same number on to baseclassdesc.
        if (baseclassdesc) {
            int basecount = baseclassdesc->getFieldCount();
            if (field < basecount)
                return -1;
            field -= basecount;
        }
        return field;
    }

  public:
    using cStructDescriptor::bool2string;
    using cStructDescriptor::cvxstring2string;
    using cStructDescriptor::double2string;
    using cStructDescriptor::enum2string;
    using cStructDescriptor::long2string;
    using cStructDescriptor::string2bool;
    using cStructDescriptor::string2cvxstring;
    using cStructDescriptor::string2double;
    using cStructDescriptor::string2enum;
    using cStructDescriptor::string2long;
    using cStructDescriptor::string2ulong;
    using cStructDescriptor::ulong2string;

    // base names the described base class, not its descriptor: "ReflTestBase" leads to a
    // ReflTestBaseDescriptor in baseclassdesc. With null there is no base part and own fields
    // start at 0.
    explicit ReflTestDescriptorBase(const char *base = nullptr) : cStructDescriptor(base) {}
    cStructDescriptor *baseDescriptor() const { return baseclassdesc; }

    // Asks the base descriptor each time, so a longer chain of descriptors would add up by itself.
    int getFieldCount() override { return (baseclassdesc ? baseclassdesc->getFieldCount() : 0) + (int)ownFields().size(); }
    const char *getFieldName(int field) override
    {
        int own = ownIndex(field);
        if (own < 0)
            return baseclassdesc->getFieldName(field);
        // ownFields() returns a temporary vector, but its elements point to string literals, so
        // the returned name stays valid. An index past the end gives null.
        return own < (int)ownFields().size() ? ownFields()[own] : nullptr;
    }
    int getFieldType(int field) override
    {
        int own = ownIndex(field);
        if (own < 0)
            return baseclassdesc->getFieldType(field);
        return own < (int)ownFields().size() ? FT_BASIC : FT_INVALID;
    }
    // The tests read plain scalar fields only, so the type, enum and struct queries answer null,
    // the array size is 0 and setting a field is refused.
    const char *getFieldTypeString(int field) override { return nullptr; }
    const char *getFieldEnumName(int field) override { return nullptr; }
    int getArraySize(int field) override { return 0; }
    bool getFieldAsString(int field, int i, char *buf, int bufsize) override
    {
        int own = ownIndex(field);
        if (own < 0)
            return baseclassdesc->getFieldAsString(field, i, buf, bufsize);
        return getOwnField(own, buf, bufsize);
    }
    bool setFieldAsString(int field, int i, const char *value) override { return false; }
    sFieldWrapper *getFieldWrapper(int field, int i) override { return nullptr; }
    const char *getFieldStructName(int field) override { return nullptr; }
    void *getFieldStructPointer(int field, int i) override { return nullptr; }
};

class ReflTestBaseDescriptor : public ReflTestDescriptorBase
{
  protected:
    std::vector<const char *> ownFields() const override { return {"id", "label"}; }
    bool getOwnField(int field, char *buf, int bufsize) override
    {
        // The cast is unchecked, so the struct set on this descriptor must be a ReflTestBase or a
        // class derived from it. As a base descriptor it gets the pointer to the whole derived
        // object.
        ReflTestBase *obj = static_cast<ReflTestBase *>(getStruct());
        switch (field) {
            case 0: long2string(obj->id, buf, bufsize); return true;
            case 1: cvxstring2string(obj->label, buf, bufsize); return true;
            default: return false;
        }
    }
};
// Registration lets createDescriptorFor find the class by its name: the described class's name
// followed by "Descriptor". Renaming either class alone would break the lookup.
Register_Class(ReflTestBaseDescriptor);

class ReflTestDerivedDescriptor : public ReflTestDescriptorBase
{
  protected:
    std::vector<const char *> ownFields() const override { return {"flag", "weight", "level"}; }
    bool getOwnField(int field, char *buf, int bufsize) override
    {
        ReflTestDerived *obj = static_cast<ReflTestDerived *>(getStruct());
        switch (field) {
            case 0: bool2string(obj->flag, buf, bufsize); return true;
            case 1: double2string(obj->weight, buf, bufsize); return true;
            // The enumeration is looked up by name when the field is read. A test that expects "3
            // (HIGH)" has to call levelEnum() first, otherwise the text is just "3".
            case 2: enum2string(obj->level, "ReflTestLevel", buf, bufsize); return true;
            default: return false;
        }
    }

  public:
    ReflTestDerivedDescriptor() : ReflTestDescriptorBase("ReflTestBase") {}
};
Register_Class(ReflTestDerivedDescriptor);

// Registered under a descriptor's name without being one.
class ReflTestBogusDescriptor : public cObject
{
};
Register_Class(ReflTestBogusDescriptor);

namespace {

// The converters are called through the class without an object. The using declarations in
// ReflTestDescriptorBase make them accessible here.
typedef ReflTestBaseDescriptor Conv;

std::string errorOf(const std::function<void()> &f)
{
    // Only cRuntimeError is turned into text; another exception passes through and fails the test.
    // A call that does not throw yields a fixed text, so a comparison with the expected message
    // fails readably.
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return e.message();
    }
    return "(no error)";
}

// The enumeration the tests look up by name: 2 LOW, 3 HIGH.
cEnum *levelEnum()
{
    // Created and added to enums on the first call only, then kept for later tests. Each test that
    // needs the name calls this function itself, so tests can run alone or in any order.
    static cEnum *e = nullptr;
    if (!e) {
        e = new cEnum("ReflTestLevel");
        e->insert(2, "LOW");
        e->insert(3, "HIGH");
        enums->add(e);
    }
    return e;
}

}  // namespace

//---- cEnum

TEST(Enum, GrowsWhenEntriesExceedTwoThirdsOfTheTable)
{
    cEnum e("e", 17);
    for (int i = 1; i <= 11; i++)
        e.insert(i * 7, ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(e.tableSize(), 17);  // 11 entries, at most floor(2*17/3)
    e.insert(12 * 7, "v12");
    EXPECT_EQ(e.tableSize(), 17);  // grown only once entries exceed 11 before an insertion
    e.insert(13 * 7, "v13");
    EXPECT_EQ(e.tableSize(), 32);
    EXPECT_EQ(e.entries(), 13);
    // Growing changes the table size and with it the places of the entries, so every earlier value
    // is looked up again, not just the newest.
    for (int i = 1; i <= 13; i++)
        EXPECT_STREQ(e.stringFor(i * 7), ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(e.info(), "13 values");
}

TEST(Enum, TableSizesSkip1024)
{
    cEnum e("big", 512);
    // The limit for 512 places is floor(2*512/3) = 341. The loop inserts 342 entries, the last
    // while 341 are present, so the table stays. The next insertion finds 342 entries, above the
    // limit, and the size goes straight to 2048. The shared name "x" is fine, since only values
    // must be unique.
    for (int i = 0; i <= 341; i++)
        e.insert(i, "x");
    EXPECT_EQ(e.tableSize(), 512);
    e.insert(342, "x");
    EXPECT_EQ(e.tableSize(), 2048);
    EXPECT_STREQ(e.stringFor(0), "x");
    EXPECT_STREQ(e.stringFor(342), "x");
}

TEST(Enum, InsertLookupAndMismatch)
{
    cEnum e("level");
    EXPECT_EQ(e.info(), "empty");
    e.insert(2, "LOW");
    e.insert(2, "LOW");  // the same pair again is harmless
    e.insert(-19, "NEG");  // collides with 2 modulo 17... and negative
    // INT_MIN has no positive counterpart in int, so an index computed by negating the value would
    // overflow here.
    e.insert(INT_MIN, "MIN");
    e.insert(INT_MAX, "MAX");
    // Five insertions but four entries, because the repeated pair is not counted twice.
    EXPECT_EQ(e.entries(), 4);
    EXPECT_STREQ(e.stringFor(2), "LOW");
    EXPECT_STREQ(e.stringFor(-19), "NEG");
    EXPECT_STREQ(e.stringFor(INT_MIN), "MIN");
    EXPECT_STREQ(e.stringFor(INT_MAX), "MAX");
    EXPECT_EQ(e.stringFor(5), nullptr);
    EXPECT_EQ(e.lookup("NEG"), -19);
    EXPECT_EQ(e.lookup("MIN"), INT_MIN);
    EXPECT_EQ(e.lookup("low"), -1);  // exact comparison
    // The fallback is the caller's choice, which matters where -1 could itself be a value of the
    // enumeration.
    EXPECT_EQ(e.lookup("none", 99), 99);
    EXPECT_EQ(errorOf([&] { e.insert(2, "low"); }),
              "(cEnum)level: Key mismatch for enum level: LOW and low have the same value (2)");
    // The refused insertion must leave the table as it was, with the old name and the same count.
    EXPECT_STREQ(e.stringFor(2), "LOW");
    EXPECT_EQ(e.info(), "4 values");
}

TEST(Enum, CopyOwnsItsNames)
{
    cEnum e("level");
    e.insert(1, "ONE");
    cEnum *copy = e.dup();
    e.insert(2, "TWO");
    EXPECT_STREQ(copy->name(), "level");
    EXPECT_STREQ(copy->stringFor(1), "ONE");
    // Different addresses show that the copy holds its own strings. Otherwise deleting the copy
    // would leave the original with a dangling name in the last check.
    EXPECT_NE(copy->stringFor(1), e.stringFor(1));
    EXPECT_EQ(copy->stringFor(2), nullptr);
    delete copy;
    EXPECT_STREQ(e.stringFor(1), "ONE");
}

TEST(Enum, RegisteredAndCreatedByName)
{
    EXPECT_EQ(findEnum("ReflTestLevel"), levelEnum());
    EXPECT_EQ(findEnum("NoSuchEnum"), nullptr);
    cEnum *created = check_and_cast<cEnum *>(createOne("cEnum"));
    EXPECT_EQ(created->tableSize(), 17);
    delete created;
}

//---- converters

TEST(DescriptorConverters, Booleans)
{
    struct Case { const char *text; bool expected; };
    // Null and empty text count as false, and leading blanks are not skipped, so " yes" is false
    // too.
    const std::vector<Case> cases = {
        {"yes", true}, {"Y", true}, {"1", true}, {"true", true}, {"T", true},
        {"false", false}, {"", false}, {nullptr, false}, {"0", false}, {"no", false}, {" yes", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Conv::string2bool(c.text), c.expected) << (c.text ? c.text : "null");
    char buf[8];
    Conv::bool2string(true, buf, sizeof(buf));
    EXPECT_STREQ(buf, "true");
    Conv::bool2string(false, buf, sizeof(buf));
    EXPECT_STREQ(buf, "false");
}

TEST(DescriptorConverters, Numbers)
{
    char buf[32];
    Conv::long2string(-42, buf, sizeof(buf));
    EXPECT_STREQ(buf, "-42");
    // This value is above the largest 32-bit signed number, so a conversion through int would not
    // print it correctly.
    Conv::ulong2string(4000000000ul, buf, sizeof(buf));
    EXPECT_STREQ(buf, "4000000000");
    Conv::double2string(1.5, buf, sizeof(buf));
    EXPECT_STREQ(buf, "1.500000");
    // A size of 4 leaves room for three characters and the terminating zero.
    Conv::long2string(123456, buf, 4);  // cut to the buffer
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(Conv::string2long("12abc"), 12);
    EXPECT_EQ(Conv::string2long("x"), 0);
    EXPECT_EQ(Conv::string2ulong("77"), 77u);
    EXPECT_DOUBLE_EQ(Conv::string2double("2.5e1"), 25.0);
}

TEST(DescriptorConverters, Enumerations)
{
    levelEnum();
    char buf[32];
    struct Case { long value; const char *enumName; const char *expected; };
    // A value missing from a known enumeration is marked "(unknown)", while a missing enumeration
    // gives the bare number.
    const std::vector<Case> toText = {
        {2, "ReflTestLevel", "2 (LOW)"},
        {5, "ReflTestLevel", "5 (unknown)"},
        {5, "NoSuchEnum", "5"},
        {5, nullptr, "5"},
    };
    for (const Case &c : toText) {
        Conv::enum2string(c.value, c.enumName, buf, sizeof(buf));
        EXPECT_STREQ(buf, c.expected);
    }
    Conv::enum2string(2, "ReflTestLevel", buf, 4);
    EXPECT_STREQ(buf, "2 (");

    struct Back { const char *text; const char *enumName; long expected; };
    // Unlike cEnum::lookup, which falls back to -1, a name that cannot be resolved gives 0 here.
    const std::vector<Back> fromText = {
        {"3", "NoSuchEnum", 3},  // numbers need no enumeration
        {"42abc", "ReflTestLevel", 42},
        {"LOW", "ReflTestLevel", 2},
        {"HIGH", "ReflTestLevel", 3},
        {"NONE", "ReflTestLevel", 0},
        {"LOW", "NoSuchEnum", 0},
        {nullptr, "ReflTestLevel", 0},
    };
    for (const Back &c : fromText)
        EXPECT_EQ(Conv::string2enum(c.text, c.enumName), c.expected) << (c.text ? c.text : "null");
}

TEST(DescriptorConverters, Strings)
{
    cvx_string s("abcdefghij");
    char buf[16];
    Conv::cvxstring2string(s, buf, 5);
    EXPECT_STREQ(buf, "abcd");
    Conv::cvxstring2string(cvx_string(), buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
    // With one byte there is room only for the terminating zero.
    Conv::cvxstring2string(s, buf, 1);
    EXPECT_STREQ(buf, "");
    Conv::string2cvxstring("xyz", s);
    EXPECT_STREQ(s.c_str(), "xyz");
    Conv::string2cvxstring("", s);
    EXPECT_TRUE(s.empty());
}

//---- descriptors

TEST(StructDescriptor, BaseFieldsComeFirstAndAreAnsweredByTheBaseDescriptor)
{
    levelEnum();
    ReflTestDerived obj;
    obj.id = 17;
    obj.label = "lbl";
    obj.flag = true;
    obj.weight = 0.25;
    obj.level = 3;

    cStructDescriptor *d = cStructDescriptor::createDescriptorFor("ReflTestDerived", &obj);
    ASSERT_NE(d, nullptr);
    ReflTestDescriptorBase *desc = check_and_cast<ReflTestDescriptorBase *>(d);
    ASSERT_NE(desc->baseDescriptor(), nullptr);
    EXPECT_STREQ(desc->baseDescriptor()->className(), "ReflTestBaseDescriptor");
    // The derived descriptor owns its base descriptor, so the single delete at the end frees both.
    EXPECT_EQ(desc->baseDescriptor()->owner(), desc);
    EXPECT_EQ(desc->getStruct(), &obj);
    EXPECT_EQ(desc->baseDescriptor()->getStruct(), &obj);

    EXPECT_EQ(desc->getFieldCount(), 5);
    std::vector<std::string> names;
    for (int i = 0; i < 5; i++)
        names.push_back(desc->getFieldName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"id", "label", "flag", "weight", "level"}));
    // Index 5 is the first past the end: 5 minus 2 base fields is own index 3, and there are only
    // three own fields, 0 to 2.
    EXPECT_EQ(desc->getFieldName(5), nullptr);
    EXPECT_EQ(desc->getFieldType(5), cStructDescriptor::FT_INVALID);

    std::vector<std::string> values;
    for (int i = 0; i < 5; i++) {
        char buf[32];
        ASSERT_TRUE(desc->getFieldAsString(i, 0, buf, sizeof(buf)));
        values.push_back(buf);
    }
    // The first two texts come from the base descriptor. Index 4 becomes own index 2, where level
    // 3 is printed with its enumeration name.
    EXPECT_EQ(values, (std::vector<std::string>{"17", "lbl", "true", "0.250000", "3 (HIGH)"}));

    ReflTestDerived other;
    other.id = 99;
    // The new object must reach the base descriptor as well. Field 0 is answered there and would
    // otherwise still show 17 from the first object.
    desc->setStruct(&other);
    EXPECT_EQ(desc->baseDescriptor()->getStruct(), &other);
    char buf[32];
    desc->getFieldAsString(0, 0, buf, sizeof(buf));
    EXPECT_STREQ(buf, "99");
    delete desc;  // and its base descriptor with it
}

TEST(StructDescriptor, FoundThroughTheObjectsClassName)
{
    ReflTestDerived obj;
    cStructDescriptor *d = obj.createDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->className(), "ReflTestDerivedDescriptor");
    EXPECT_EQ(d->getStruct(), &obj);
    delete d;

    cObject plain;
    EXPECT_EQ(plain.createDescriptor(), nullptr);
    EXPECT_EQ(cStructDescriptor::createDescriptorFor("NoSuchClass", &plain), nullptr);
    EXPECT_EQ(cStructDescriptor::createDescriptorFor(nullptr, &plain), nullptr);
    // ReflTestBogusDescriptor matches the naming rule but is no cStructDescriptor, so the result
    // is null. The equal object counts show that no rejected instance is left behind.
    long live = cObject::liveObjectCount();
    EXPECT_EQ(cStructDescriptor::createDescriptorFor("ReflTestBogus", &plain), nullptr);
    EXPECT_EQ(cObject::liveObjectCount(), live);
}
