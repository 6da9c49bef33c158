/*
 * Implements an element tree linked by parent, child and sibling pointers, and a small path search
 * over it. Tree edits run their checks before they touch a link, so a rejected edit leaves the
 * tree as it was. Path lookups build a short-lived MiniXPath, whose methods call each other
 * recursively, one step at a time, and return the first element found that satisfies the whole
 * path, or null. For a $name predicate the search asks a ParamResolver; the two resolvers at the
 * end take the value from a map or from a module and its owners.
 */
#include "sim/cxmlelement.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"

// XML tag names are ASCII in practice; the locale must not change how they match.
static bool tagEquals(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        // Folding just A to Z makes "Item" equal "ITEM", while bytes outside ASCII must match
        // exactly.
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

static const char *nz(const char *s)
{
    return s ? s : "";
}

//---- cXMLElement

cXMLElement::cXMLElement(const char *tagname, const char *srclocation, cXMLElement *parent)
    : ename(nz(tagname)), srcloc(nz(srclocation))
{
    if (parent)
        parent->appendChild(this);
}

cXMLElement::~cXMLElement()
{
    if (parent)
        parent->removeChild(this);
    // each child unlinks itself from this element as it goes
    while (firstchild)
        delete firstchild;
}

// Replaces the text; a null s or a len of zero or less leaves it empty. The old text is dropped
// before s is read, so s must not point into this element's own value.
void cXMLElement::setNodeValue(const char *s, int len)
{
    value.clear();
    appendNodeValue(s, len);
}

void cXMLElement::appendNodeValue(const char *s, int len)
{
    if (s && len > 0)
        value.append(s, (size_t)len);
}

void cXMLElement::setAttribute(const char *attr, const char *val)
{
    attrs[nz(attr)] = nz(val);
}

// Names match exactly, unlike tag names. The pointer refers to the string inside the map, so do
// not keep it past a later setAttribute for the same name or the element's destruction.
const char *cXMLElement::getAttribute(const char *attr) const
{
    auto it = attrs.find(nz(attr));
    return it == attrs.end() ? nullptr : it->second.c_str();
}

// Linking an element under itself or under one of its descendants would make a cycle.
void cXMLElement::checkInsertable(cXMLElement *node, const char *method) const
{
    if (!node)
        throw cRuntimeError("cXMLElement::%s(): node is NULL", method);
    // The walk starts at this element itself, so appending an element to itself is caught as well
    // as appending one of its ancestors.
    for (const cXMLElement *p = this; p; p = p->parent)
        if (p == node)
            throw cRuntimeError("cXMLElement::%s(): cannot insert element <%s> under itself or its own descendant",
                                method, node->getTagName());
}

void cXMLElement::appendChild(cXMLElement *node)
{
    checkInsertable(node, "appendChild");
    // Must happen before lastchild is read: if node is already the last child, it would otherwise
    // be linked as its own predecessor.
    if (node->parent)
        node->parent->removeChild(node);
    node->parent = this;
    node->prevsibling = lastchild;
    node->nextsibling = nullptr;
    if (lastchild)
        lastchild->nextsibling = node;
    else
        firstchild = node;
    lastchild = node;
}

void cXMLElement::insertChildBefore(cXMLElement *where, cXMLElement *node)
{
    if (!where || where->parent != this)
        throw cRuntimeError("cXMLElement::insertChildBefore(): the reference element is not a child of <%s>", getTagName());
    checkInsertable(node, "insertChildBefore");
    // Without this exit, where would be unlinked below and then linked to itself.
    if (node == where)
        return;  // already in place
    // Unlinking first brings where->prevsibling up to date: with children A, N, W, moving N before
    // W first makes A the predecessor of W, and N then goes back between them.
    if (node->parent)
        node->parent->removeChild(node);
    node->parent = this;
    node->nextsibling = where;
    node->prevsibling = where->prevsibling;
    if (where->prevsibling)
        where->prevsibling->nextsibling = node;
    else
        firstchild = node;
    where->prevsibling = node;
}

cXMLElement *cXMLElement::removeChild(cXMLElement *node)
{
    if (!node || node->parent != this)
        throw cRuntimeError("cXMLElement::removeChild(): the element is not a child of <%s>", getTagName());
    if (node->prevsibling)
        node->prevsibling->nextsibling = node->nextsibling;
    else
        firstchild = node->nextsibling;
    if (node->nextsibling)
        node->nextsibling->prevsibling = node->prevsibling;
    else
        lastchild = node->prevsibling;
    // Clearing the links lets the node be inserted elsewhere and keeps its destructor from calling
    // back into this element.
    node->parent = node->prevsibling = node->nextsibling = nullptr;
    return node;
}

cXMLElement *cXMLElement::getFirstChildWithTag(const char *tagname) const
{
    for (cXMLElement *child = firstchild; child; child = child->nextsibling)
        if (tagEquals(child->getTagName(), nz(tagname)))
            return child;
    return nullptr;
}

// The search starts after this element, so getFirstChildWithTag followed by repeated calls here
// with the same tag visits the matching children in order.
cXMLElement *cXMLElement::getNextSiblingWithTag(const char *tagname) const
{
    for (cXMLElement *sib = nextsibling; sib; sib = sib->nextsibling)
        if (tagEquals(sib->getTagName(), nz(tagname)))
            return sib;
    return nullptr;
}

cXMLElementList cXMLElement::getChildren() const
{
    cXMLElementList list;
    for (cXMLElement *child = firstchild; child; child = child->nextsibling)
        list.push_back(child);
    return list;
}

cXMLElementList cXMLElement::getChildrenByTagName(const char *tagname) const
{
    cXMLElementList list;
    for (cXMLElement *child = firstchild; child; child = child->nextsibling)
        if (tagEquals(child->getTagName(), nz(tagname)))
            list.push_back(child);
    return list;
}

static void collectByTagName(cXMLElementList &list, const cXMLElement *node, const char *tagname)
{
    if (tagEquals(node->getTagName(), tagname))
        list.push_back(const_cast<cXMLElement *>(node));
    for (cXMLElement *child = node->getFirstChild(); child; child = child->getNextSibling())
        collectByTagName(list, child, tagname);
}

cXMLElementList cXMLElement::getElementsByTagName(const char *tagname) const
{
    cXMLElementList list;
    collectByTagName(list, this, nz(tagname));
    return list;
}

// A child that lacks the attribute does not match, even when attrvalue is null and any value would
// do.
cXMLElement *cXMLElement::getFirstChildWithAttribute(const char *tagname, const char *attr, const char *attrvalue) const
{
    for (cXMLElement *child = firstchild; child; child = child->nextsibling) {
        if (tagname && !tagEquals(child->getTagName(), tagname))
            continue;
        const char *val = child->getAttribute(attr);
        if (val && (!attrvalue || strcmp(val, attrvalue) == 0))
            return child;
    }
    return nullptr;
}

cXMLElement *cXMLElement::getElementById(const char *idvalue) const
{
    const char *id = getAttribute("id");
    if (id && strcmp(id, nz(idvalue)) == 0)
        return const_cast<cXMLElement *>(this);
    for (cXMLElement *child = firstchild; child; child = child->nextsibling)
        if (cXMLElement *found = child->getElementById(idvalue))
            return found;
    return nullptr;
}

//---- path expressions

/**
 * Evaluates the path language: steps separated by "/" or "//", each step
 * ".", "..", "*" or a tag name, optionally with "[n]" or "[@attr=value]".
 * A step with several candidates tries them in order and backtracks.
 */
class MiniXPath
{
  private:
    // Start of absolute paths and the ceiling for ".."; when null, only relative paths can be
    // evaluated.
    cXMLElement *documentnode;
    cXMLElement::ParamResolver *resolver;

    cXMLElement *matchSeparatorAndRest(cXMLElement *node, const char *sep);
    cXMLElement *matchDescendants(cXMLElement *node, const char *rest);
    cXMLElement *matchStepAndRest(cXMLElement *node, const char *step);
    bool parseIndex(const std::string &bracket, int &index);
    bool parsePredicate(const std::string &bracket, std::string &attr, std::string &value);

  public:
    MiniXPath(cXMLElement *docnode, cXMLElement::ParamResolver *res) : documentnode(docnode), resolver(res) {}
    cXMLElement *evaluate(cXMLElement *context, const char *pathexpr);
};

cXMLElement *MiniXPath::evaluate(cXMLElement *context, const char *expr)
{
    if (expr[0] == '/') {
        if (!documentnode)
            throw cRuntimeError("Mini XPath engine: cannot evaluate a path starting with '/' if the documentNode optional parameter is not supplied");
        // Turns "/./a" into "/a" and "/.//a" into "//a", so the test for the bare document node
        // below sees the short form.
        while (expr[1] == '.' && expr[2] == '/')
            expr += 2;
        if (strcmp(expr, "/") == 0 || strcmp(expr, "/.") == 0)
            return nullptr;
        return matchSeparatorAndRest(documentnode, expr);
    }
    // Turns "./a" into "a" but leaves ".//a" alone: cutting two characters there would leave "/a",
    // whose first step is empty.
    while (expr[0] == '.' && expr[1] == '/' && expr[2] != '/')
        expr += 2;
    if (!*expr || !context)
        return nullptr;
    if (strcmp(expr, ".") == 0)
        return context;
    return matchStepAndRest(context, expr);
}

cXMLElement *MiniXPath::matchSeparatorAndRest(cXMLElement *node, const char *sep)
{
    if (!*sep)
        return node;
    if (sep[0] == '/' && sep[1] == '/')
        return matchDescendants(node, sep + 2);
    return matchStepAndRest(node, sep + 1);
}

// Tries the rest of the path from node itself before going deeper, so a matching direct child wins
// over one nested in an earlier child. If node holds an x containing a b, followed by a second b,
// "//b" returns the second.
cXMLElement *MiniXPath::matchDescendants(cXMLElement *node, const char *rest)
{
    if (cXMLElement *found = matchStepAndRest(node, rest))
        return found;
    for (cXMLElement *child = node->getFirstChild(); child; child = child->getNextSibling())
        if (cXMLElement *found = matchDescendants(child, rest))
            return found;
    return nullptr;
}

bool MiniXPath::parseIndex(const std::string &bracket, int &index)
{
    // "[" digits "]"
    if (bracket.size() < 3 || bracket.back() != ']')
        return false;
    long long n = 0;
    for (size_t i = 1; i + 1 < bracket.size(); i++) {
        char c = bracket[i];
        if (c < '0' || c > '9')
            return false;
        // Past INT_MAX the number stops growing, so a long run of digits cannot overflow n; the
        // remaining characters are still checked.
        if (n <= INT_MAX)
            n = n * 10 + (c - '0');
    }
    index = n > INT_MAX ? INT_MAX : (int)n;  // an index that large matches nothing anyway
    return true;
}

bool MiniXPath::parsePredicate(const std::string &bracket, std::string &attr, std::string &value)
{
    // "[@" attr "=" ('text' | "text" | $param) "]"
    if (bracket.size() < 7 || bracket.compare(0, 2, "[@") != 0 || bracket.back() != ']')
        return false;
    // For [@a='x'] the body is a='x'. The split is at the first "=", so the value may contain
    // further ones.
    std::string body = bracket.substr(2, bracket.size() - 3);
    size_t eq = body.find('=');
    if (eq == std::string::npos)
        return false;
    attr = body.substr(0, eq);
    std::string v = body.substr(eq + 1);
    if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0]) {
        value = v.substr(1, v.size() - 2);
        return true;
    }
    // An unknown parameter or a missing resolver makes the predicate invalid, and the caller then
    // throws instead of reporting no match.
    if (v.size() >= 2 && v[0] == '$')
        return resolver && resolver->resolve(v.c_str() + 1, value);
    return false;
}

// Matches one step and hands each candidate to matchSeparatorAndRest with the remaining path. For
// "item[2]/name", step is "item[2]" and stepend points at "/name". A candidate whose remaining
// path fails yields null here.
cXMLElement *MiniXPath::matchStepAndRest(cXMLElement *node, const char *stepbegin)
{
    const char *stepend = strchr(stepbegin, '/');
    if (!stepend)
        stepend = stepbegin + strlen(stepbegin);
    std::string step(stepbegin, stepend);

    if (step == ".")
        return matchSeparatorAndRest(node, stepend);
    if (step == "..") {
        cXMLElement *parent = node->getParentNode();
        // The document node is not handed out as a parent, so ".." on the root element finds
        // nothing when a document node is set.
        if (!parent || parent == documentnode)
            return nullptr;
        return matchSeparatorAndRest(parent, stepend);
    }

    size_t lb = step.find('[');
    std::string tagname = step.substr(0, lb);
    bool anytag = tagname == "*";

    if (lb == std::string::npos) {
        for (cXMLElement *child = node->getFirstChild(); child; child = child->getNextSibling())
            if (anytag || tagEquals(child->getTagName(), tagname.c_str()))
                if (cXMLElement *found = matchSeparatorAndRest(child, stepend))
                    return found;
        return nullptr;
    }

    std::string bracket = step.substr(lb);
    int index;
    std::string attr, attrvalue;
    if (parseIndex(bracket, index)) {
        // The index is zero-based and counts just the children that match the tag: among item,
        // note, item, the step item[1] selects the third child. A single child can qualify, so
        // there is no other candidate to fall back to.
        int i = 0;
        for (cXMLElement *child = node->getFirstChild(); child; child = child->getNextSibling())
            if (anytag || tagEquals(child->getTagName(), tagname.c_str()))
                if (i++ == index)
                    return matchSeparatorAndRest(child, stepend);
        return nullptr;
    }
    // The predicate is parsed on each visit, so below "//" the resolver can be asked for the same
    // name many times.
    if (parsePredicate(bracket, attr, attrvalue)) {
        for (cXMLElement *child = node->getFirstChild(); child; child = child->getNextSibling()) {
            if (!anytag && !tagEquals(child->getTagName(), tagname.c_str()))
                continue;
            const char *val = child->getAttribute(attr.c_str());
            if (val && attrvalue == val)
                if (cXMLElement *found = matchSeparatorAndRest(child, stepend))
                    return found;
        }
        return nullptr;
    }
    // Raised for a bracket that is neither an index nor a usable predicate, and not until the
    // search gets to that step: a path that already fails on an earlier step returns null instead.
    throw cRuntimeError("cXMLElement::getElementByPath(): invalid path expression `%s'", stepbegin);
}

// With a root given, its parent is required even for a relative path, because it also limits "..".
cXMLElement *cXMLElement::getElementByPath(const char *pathexpr, cXMLElement *root, ParamResolver *resolver) const
{
    pathexpr = nz(pathexpr);
    cXMLElement *documentnode = nullptr;
    if (!root) {
        if (pathexpr[0] == '/')
            throw cRuntimeError("cXMLElement::getElementByPath(): absolute path expression (that begins with  '/') "
                                "can only be used if root node is also specified (path expression: `%s')", pathexpr);
    }
    else {
        documentnode = root->getParentNode();
        if (!documentnode)
            throw cRuntimeError("cXMLElement::getElementByPath(): root element must have a parent node, "
                                "the \"document node\" (path expression: `%s')", pathexpr);
    }
    MiniXPath xpath(documentnode, resolver);
    return xpath.evaluate(const_cast<cXMLElement *>(this), pathexpr);
}

// The document node is both the context and the start of absolute paths, so "config" and "/config"
// both look for the root element. A null documentnode gives null for a relative path and an
// exception for an absolute one.
cXMLElement *cXMLElement::getDocumentElementByPath(cXMLElement *documentnode, const char *pathexpr, ParamResolver *resolver)
{
    MiniXPath xpath(documentnode, resolver);
    return xpath.evaluate(documentnode, nz(pathexpr));
}

//---- debug output

void cXMLElement::debugDump(int depth) const
{
    std::string indent(2 * depth, ' ');
    std::string out = indent + "<" + ename;
    for (const auto &a : attrs)
        out += " " + a.first + "=\"" + a.second + "\"";
    if (!value.empty() || firstchild) {
        out += ">" + value;
        if (firstchild) {
            out += "\n";
            // The start tag and text must go out before the children write theirs; out is then
            // reused for the closing tag on its own indented line.
            ev.puts(out.c_str());
            for (cXMLElement *child = firstchild; child; child = child->nextsibling)
                child->debugDump(depth + 1);
            out = indent;
        }
        out += "</" + ename + ">\n";
    }
    else {
        out += "/>\n";
    }
    ev.puts(out.c_str());
}

//---- parameter resolvers

bool StringMapParamResolver::resolve(const char *paramname, std::string &value)
{
    auto it = params.find(nz(paramname));
    if (it == params.end())
        return false;
    value = it->second;
    return true;
}

bool ModNameParamResolver::resolve(const char *paramname, std::string &value)
{
    if (!mod || !paramname)
        return false;

    // which module the name refers to, and the rest of the name
    cModule *m;
    const char *field;
    // The prefix picks the module and the remainder picks the field: "PARENTMODULE_INDEX" reads
    // the index of mod's owner. Prefixes are compared from the start of the name, so the order of
    // these tests does not matter.
    if (strncmp(paramname, "MODULE_", 7) == 0) {
        m = mod;
        field = paramname + 7;
    }
    else if (strncmp(paramname, "PARENTMODULE_", 13) == 0) {
        // An owner that is not a module casts to null, and the name then counts as unknown.
        m = dynamic_cast<cModule *>(mod->owner());
        field = paramname + 13;
    }
    else if (strncmp(paramname, "GRANDPARENTMODULE_", 18) == 0) {
        cModule *parent = dynamic_cast<cModule *>(mod->owner());
        m = parent ? dynamic_cast<cModule *>(parent->owner()) : nullptr;
        field = paramname + 18;
    }
    else {
        return false;
    }

    if (!m)
        return false;
    char buf[32];
    if (strcmp(field, "FULLPATH") == 0)
        value = m->fullPath();
    else if (strcmp(field, "FULLNAME") == 0)
        value = m->fullName();
    else if (strcmp(field, "NAME") == 0)
        value = m->name();
    else if (strcmp(field, "INDEX") == 0) {
        snprintf(buf, sizeof(buf), "%d", m->index());
        value = buf;
    }
    else if (strcmp(field, "ID") == 0) {
        snprintf(buf, sizeof(buf), "%d", m->id());
        value = buf;
    }
    else {
        return false;
    }
    return true;
}
