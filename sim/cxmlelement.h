// In-memory XML element tree behind XML-valued module parameters, with
// navigation and a small XPath-like path language.
#ifndef CORVEX_SIM_CXMLELEMENT_H
#define CORVEX_SIM_CXMLELEMENT_H

#include <map>
#include <string>
#include <vector>

class cModule;
class cXMLElement;

typedef std::vector<cXMLElement *> cXMLElementList;
typedef std::map<std::string, std::string> cXMLAttributeMap;

/**
 * One element of a parsed XML document. A document is a tree under a
 * document node: an element named "/" whose only child is the root element.
 *
 * An element owns its children. Tag names compare case-insensitively (ASCII),
 * attribute values exactly. Elements cannot be copied: a copy would have to
 * share or rebuild the parent, child and sibling links.
 */
class cXMLElement
{
  public:
    /**
     * Supplies values for the "$name" parameters of path expressions.
     */
    class ParamResolver
    {
      public:
        // Fills value and returns true when the name is known.
        virtual bool resolve(const char *paramname, std::string &value) = 0;
        virtual ~ParamResolver() {}
    };

  private:
    std::string ename;
    std::string srcloc;
    std::string value;
    cXMLAttributeMap attrs;
    cXMLElement *parent = nullptr;
    cXMLElement *firstchild = nullptr;
    cXMLElement *lastchild = nullptr;
    cXMLElement *prevsibling = nullptr;
    cXMLElement *nextsibling = nullptr;

    void checkInsertable(cXMLElement *node, const char *method) const;

  public:
    // With a non-null parent the element becomes its last child.
    cXMLElement(const char *tagname, const char *srclocation, cXMLElement *parent);
    cXMLElement(const cXMLElement &) = delete;
    cXMLElement &operator=(const cXMLElement &) = delete;

    // node value and attributes (the loader builds documents through these)
    virtual void setNodeValue(const char *s, int len);
    virtual void appendNodeValue(const char *s, int len);
    // Detaches from the parent, then destroys the whole subtree.
    virtual ~cXMLElement();
    virtual void setAttribute(const char *attr, const char *value);

    // tree editing; a node that has a parent is taken out of it first
    virtual void appendChild(cXMLElement *node);
    virtual void insertChildBefore(cXMLElement *where, cXMLElement *node);
    // Unlinks a child and hands its ownership to the caller.
    virtual cXMLElement *removeChild(cXMLElement *node);

    virtual const char *getTagName() const { return ename.c_str(); }
    // "file:line" of the start tag
    virtual const char *getSourceLocation() const { return srcloc.c_str(); }
    virtual const char *getNodeValue() const { return value.c_str(); }
    // null when the attribute is absent
    virtual const char *getAttribute(const char *attr) const;
    virtual bool hasAttributes() const { return !attrs.empty(); }
    virtual const cXMLAttributeMap &getAttributes() const { return attrs; }

    virtual cXMLElement *getParentNode() const { return parent; }
    virtual bool hasChildren() const { return firstchild != nullptr; }
    virtual cXMLElement *getFirstChild() const { return firstchild; }
    virtual cXMLElement *getLastChild() const { return lastchild; }
    virtual cXMLElement *getNextSibling() const { return nextsibling; }
    virtual cXMLElement *getPreviousSibling() const { return prevsibling; }
    virtual cXMLElement *getFirstChildWithTag(const char *tagname) const;
    virtual cXMLElement *getNextSiblingWithTag(const char *tagname) const;
    virtual cXMLElementList getChildren() const;
    virtual cXMLElementList getChildrenByTagName(const char *tagname) const;
    // This element (if it matches) and all matching descendants, each before its descendants.
    virtual cXMLElementList getElementsByTagName(const char *tagname) const;

    // Null tagname: any tag; null attrvalue: any value.
    cXMLElement *getFirstChildWithAttribute(const char *tagname, const char *attr, const char *attrvalue = nullptr) const;
    // Depth-first search on the "id" attribute, this element first.
    cXMLElement *getElementById(const char *idvalue) const;

    // Evaluates a path with this element as context; absolute paths need root,
    // whose parent serves as the document node. resolver may be null.
    cXMLElement *getElementByPath(const char *pathexpr, cXMLElement *root = nullptr, ParamResolver *resolver = nullptr) const;
    static cXMLElement *getDocumentElementByPath(cXMLElement *documentnode, const char *pathexpr, ParamResolver *resolver = nullptr);

    // Writes the subtree as indented XML to the environment's text output.
    void debugDump(int depth = 0) const;
};

/**
 * Resolves path parameters from a fixed name-to-value map.
 */
class StringMapParamResolver : public cXMLElement::ParamResolver
{
  public:
    typedef std::map<std::string, std::string> StringMap;

  private:
    StringMap params;

  public:
    explicit StringMapParamResolver(const StringMap &m) : params(m) {}
    bool resolve(const char *paramname, std::string &value) override;
};

/**
 * Resolves MODULE_*, PARENTMODULE_* and GRANDPARENTMODULE_* parameters
 * (FULLPATH, FULLNAME, NAME, INDEX, ID) against a module.
 */
class ModNameParamResolver : public cXMLElement::ParamResolver
{
  private:
    cModule *mod;  // not owned; may be null

  public:
    explicit ModNameParamResolver(cModule *module) : mod(module) {}
    bool resolve(const char *paramname, std::string &value) override;
};

#endif
