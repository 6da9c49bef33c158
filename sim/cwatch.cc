/*
 * Converts watched variables to text and back, and presents a vector as an array field for
 * inspection. Watches refer to the variable instead of copying it, so each query shows its current
 * value and the variable must outlive the watch. For a vector, createDescriptor gets the
 * descriptor class registered here by name and binds it to the watcher, which then supplies the
 * field's name, type, size and elements. Field numbers below the base descriptor's count are
 * passed on to that descriptor.
 */
#include "sim/cwatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>


// createDescriptorFor appends "Descriptor" to the "cStdVectorWatcher" given by createDescriptor,
// so this class name and that string must change together.
Register_Class(cStdVectorWatcherDescriptor);

//---- plain values

void cWatch_bool::assign(const char *s)
{
    char c = s ? s[0] : '\0';
    // Only the first character decides: "false", "no" and "0" all give false, while "true" and "1"
    // give true.
    r = !(c == '0' || c == 'F' || c == 'f' || c == 'N' || c == 'n');
}

// "'c' (code)"; control characters show as a blank so the text stays on one line.
static std::string charInfo(char shown, int code)
{
    if (code >= 0 && code < 32)
        shown = ' ';
    return std::string("'") + shown + "' (" + std::to_string(code) + ")";
}

// A quoted character stands for itself, anything else for a numeric code.
static int charFromText(const char *s)
{
    if (!s)
        return 0;
    // This accepts the form info() prints: for "'A' (65)" the character after the quote is taken
    // and the code is ignored, while plain "65" goes through atoi to the same value.
    if (s[0] == '\'')
        return (unsigned char)s[1];
    return atoi(s);
}

std::string cWatch_char::info() const
{
    return charInfo(r, (int)r);
}

void cWatch_char::assign(const char *s)
{
    r = (char)charFromText(s);
}

std::string cWatch_uchar::info() const
{
    // The character is converted to char for display, but the code is taken from the unsigned
    // value, so it stays within 0 to 255.
    return charInfo((char)r, (int)r);
}

void cWatch_uchar::assign(const char *s)
{
    r = (unsigned char)charFromText(s);
}

void cWatch_stdstring::assign(const char *s)
{
    if (!s)
        s = "";
    size_t len = strlen(s);
    // info() adds a pair of quotes, and one such pair is removed here so that edited text does not
    // gain quotes. The length test keeps a lone quote character from counting as both ends.
    if (len >= 2 && s[0] == '"' && s[len - 1] == '"')
        r.assign(s + 1, len - 2);
    else
        r = s;
}

//---- pointers

const char *cWatch_cPolymorphicPtr::className() const
{
    // The variable is read again on each call, so the class name can change between calls as the
    // pointer is reassigned.
    cPolymorphic *p = pointee();
    return p ? p->className() : "n/a";
}

std::string cWatch_cPolymorphicPtr::info() const
{
    cPolymorphic *p = pointee();
    return p ? p->info() : "<null>";
}

cStructDescriptor *cWatch_cPolymorphicPtr::createDescriptor()
{
    cPolymorphic *p = pointee();
    return p ? p->createDescriptor() : nullptr;
}

//---- vectors

const char *cStdVectorWatcherBase::className() const
{
    // The text is kept in a member because the returned pointer must outlive this call; the next
    // call rebuilds it.
    classname = std::string("std::vector<") + elemTypeName() + ">";
    return classname.c_str();
}

std::string cStdVectorWatcherBase::info() const
{
    int n = size();
    return n == 0 ? std::string("empty") : "size=" + std::to_string(n);
}

std::string cStdVectorWatcherBase::detailedInfo() const
{
    std::string out;
    int n = size();
    // At most three elements are listed: a vector of five gives three lines followed by "...".
    for (int i = 0; i < n && i < 3; i++)
        out += std::string(name()) + "[" + std::to_string(i) + "] = " + at(i) + "\n";
    if (n > 3)
        out += "...\n";
    return out;
}

cStructDescriptor *cStdVectorWatcherBase::createDescriptor()
{
    // the descriptor reads the struct pointer back as this base class
    return cStructDescriptor::createDescriptorFor("cStdVectorWatcher", static_cast<cStdVectorWatcherBase *>(this));
}

//---- descriptor

cStdVectorWatcherDescriptor::cStdVectorWatcherDescriptor() : cStructDescriptor("cStdVectorWatcherBase")
{
}

// The own field's index after the base descriptor's fields, or -1 when the
// field belongs to the base descriptor or is out of range.
int cStdVectorWatcherDescriptor::ownFieldIndex(int field)
{
    // If the base descriptor has 4 fields, field 4 becomes 0 and is the vector; without a base
    // descriptor, field 0 is. An unbound descriptor has no watcher to ask, so it yields -1.
    if (baseclassdesc)
        field -= baseclassdesc->getFieldCount();
    return field == 0 && watcher() ? 0 : -1;
}

int cStdVectorWatcherDescriptor::getFieldCount()
{
    return 1 + (baseclassdesc ? baseclassdesc->getFieldCount() : 0);
}

const char *cStdVectorWatcherDescriptor::getFieldName(int field)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldName(field);
    return ownFieldIndex(field) == 0 ? watcher()->name() : nullptr;
}

int cStdVectorWatcherDescriptor::getFieldType(int field)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldType(field);
    return ownFieldIndex(field) == 0 ? FT_BASIC_ARRAY : FT_INVALID;
}

const char *cStdVectorWatcherDescriptor::getFieldTypeString(int field)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldTypeString(field);
    return ownFieldIndex(field) == 0 ? watcher()->className() : nullptr;
}

const char *cStdVectorWatcherDescriptor::getFieldEnumName(int field)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldEnumName(field);
    return nullptr;
}

int cStdVectorWatcherDescriptor::getArraySize(int field)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getArraySize(field);
    return ownFieldIndex(field) == 0 ? watcher()->size() : 0;
}

bool cStdVectorWatcherDescriptor::getFieldAsString(int field, int i, char *buf, int bufsize)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldAsString(field, i, buf, bufsize);
    // The index is checked before at() is called, because at() throws on a bad index while this
    // method reports it by returning false.
    if (ownFieldIndex(field) != 0 || i < 0 || i >= watcher()->size())
        return false;
    std::string s = watcher()->at(i);
    // A size of zero or less is passed as 0, which makes snprintf write nothing; longer text is
    // cut to fit and terminated.
    snprintf(buf, bufsize > 0 ? (size_t)bufsize : 0, "%s", s.c_str());
    return true;
}

bool cStdVectorWatcherDescriptor::setFieldAsString(int field, int i, const char *value)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->setFieldAsString(field, i, value);
    // Vector elements are read-only here, in line with supportsAssignment() of the watcher; only
    // base fields may accept a value.
    return false;
}

sFieldWrapper *cStdVectorWatcherDescriptor::getFieldWrapper(int field, int i)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldWrapper(field, i);
    return nullptr;
}

const char *cStdVectorWatcherDescriptor::getFieldStructName(int field)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldStructName(field);
    return nullptr;
}

void *cStdVectorWatcherDescriptor::getFieldStructPointer(int field, int i)
{
    if (baseclassdesc && field < baseclassdesc->getFieldCount())
        return baseclassdesc->getFieldStructPointer(field, i);
    return nullptr;
}
