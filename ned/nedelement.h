// Base class of the nodes of a parsed NED document: typed attributes reached
// through a uniform text interface, and an owned, doubly linked child list.
#ifndef CORVEX_NED_NEDELEMENT_H
#define CORVEX_NED_NEDELEMENT_H

#include <cstddef>
#include <string>

/**
 * Something a user of the tree attaches to an element; owned by the element.
 */
class NEDElementUserData
{
  public:
    virtual ~NEDElementUserData() {}
};

/**
 * A node of a NED document tree. An element owns its children and its user
 * data; deleting an element detaches it from its parent and deletes its
 * subtree. Attribute values are text at this interface; boolean and
 * enumerated attributes are converted on the way in and out, and a failed
 * conversion throws a NEDException (by pointer, owned by the catcher) and
 * leaves the element unchanged.
 */
class NEDElement
{
  private:
    long id_;
    // kept once for all elements of the same location (see setSourceLocation)
    const char *srcloc_ = "";
    NEDElement *parent_ = nullptr;
    NEDElement *firstchild_ = nullptr;
    NEDElement *lastchild_ = nullptr;
    NEDElement *prevsibling_ = nullptr;
    NEDElement *nextsibling_ = nullptr;
    NEDElementUserData *userdata_ = nullptr;

    static long lastid;

  protected:
    // Text forms of boolean and enumerated attributes.
    static bool stringToBool(const char *s);
    static const char *boolToString(bool b);
    static int stringToEnum(const char *s, const char *const words[], const int codes[], int n);
    static const char *enumToString(int code, const char *const words[], const int codes[], int n);

  public:
    // Elements come from pools by size: a large file has millions of them,
    // and general-purpose allocation was a large part of loading one.
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size);

    NEDElement();
    NEDElement(const NEDElement &) = delete;
    NEDElement &operator=(const NEDElement &) = delete;
    virtual ~NEDElement();

    virtual const char *tagName() const = 0;
    virtual int tagCode() const = 0;
    virtual long id() const { return id_; }
    virtual void setId(long id) { id_ = id; }
    // "file:line" as set by the parser; never null, may be empty.
    virtual const char *sourceLocation() const { return srcloc_; }
    // The text is kept in a pool that lives as long as the program: a file's
    // elements share one copy per line.
    virtual void setSourceLocation(const char *loc);
    // Sets every attribute that has a non-empty default to that default.
    virtual void applyDefaults();

    virtual int numAttributes() const = 0;
    // Null outside 0..numAttributes()-1.
    virtual const char *attributeName(int index) const = 0;
    // -1 when the element has no attribute of that name.
    virtual int findAttribute(const char *name) const;
    // Null when the element has no such attribute.
    virtual const char *attribute(const char *name) const;
    virtual const char *attribute(int index) const = 0;
    // An unknown name or index is ignored.
    virtual void setAttribute(const char *name, const char *value);
    virtual void setAttribute(int index, const char *value) = 0;
    virtual const char *attributeDefault(const char *name) const;
    virtual const char *attributeDefault(int index) const = 0;

    virtual NEDElement *parent() const { return parent_; }
    virtual NEDElement *firstChild() const { return firstchild_; }
    virtual NEDElement *lastChild() const { return lastchild_; }
    virtual NEDElement *nextSibling() const { return nextsibling_; }
    virtual NEDElement *prevSibling() const { return prevsibling_; }

    // Takes node over from its current parent, if any, and makes it the last child.
    virtual void appendChild(NEDElement *node);
    // Takes node over and links it in before where, a child of this element
    // (a null where appends).
    virtual void insertChildBefore(NEDElement *where, NEDElement *node);
    // Unlinks a child; the caller owns the returned subtree.
    virtual NEDElement *removeChild(NEDElement *node);

    virtual NEDElement *firstChildWithTag(int tagcode) const;
    virtual NEDElement *nextSiblingWithTag(int tagcode) const;
    virtual int numChildren() const;
    virtual int numChildrenWithTag(int tagcode) const;

    // Deletes the previous user data object, if any.
    virtual void setUserData(NEDElementUserData *data);
    virtual NEDElementUserData *userData() const { return userdata_; }

    // First child with that tag whose attribute text equals value; children
    // without the attribute are skipped.
    NEDElement *firstChildWithAttribute(int tagcode, const char *attr, const char *value) const;
    // Nearest proper ancestor with that tag, or null.
    NEDElement *parentWithTag(int tagcode) const;
};

#endif
