// Visitors that walk the object tree for the Tk environment: collecting an
// object with its descendants or only its direct children, counting
// children, a filtered search by category and patterns, and opening
// inspectors by full path.
#ifndef CORVEX_ROVUV_OBJVISITORS_H
#define CORVEX_ROVUV_OBJVISITORS_H

#include <string>

#include "sim/cvisitor.h"

class cPatternMatcher;

/**
 * Collects every visited object and goes on into its children. With a limit
 * (non-zero) the traversal ends once that many objects are collected.
 */
class cCollectObjectsVisitor : public cVisitor
{
  private:
    cObject **arr = nullptr;
    int siz = 0;
    int cap = 0;
    int sizelimit = 0;

  protected:
    // Adds obj; once the limit is reached, ends the traversal.
    void addObject(cObject *obj);

  public:
    cCollectObjectsVisitor();
    ~cCollectObjectsVisitor() override;
    cCollectObjectsVisitor(const cCollectObjectsVisitor &) = delete;
    cCollectObjectsVisitor &operator=(const cCollectObjectsVisitor &) = delete;

    void setSizeLimit(int limit) { sizelimit = limit; }
    void visit(cObject *obj) override;
    cObject **getArray() { return arr; }
    int getArraySize() const { return siz; }
};

/**
 * Collects the direct children of one object only.
 */
class cCollectChildrenVisitor : public cCollectObjectsVisitor
{
  private:
    cObject *parent;

  public:
    explicit cCollectChildrenVisitor(cObject *parent) : parent(parent) {}
    void visit(cObject *obj) override;
};

/**
 * Counts the direct children of one object.
 */
class cCountChildrenVisitor : public cVisitor
{
  private:
    cObject *parent;
    int count = 0;

  public:
    explicit cCountChildrenVisitor(cObject *parent) : parent(parent) {}
    void visit(cObject *obj) override;
    int getCount() const { return count; }
};

/**
 * Collects the objects of the given categories whose class name and full path
 * match the patterns (each optional). Goes into the children of every object,
 * taken or not.
 */
class cFilteredCollectObjectsVisitor : public cCollectObjectsVisitor
{
  public:
    enum {
        CATEGORY_MODULES = 1 << 0,
        CATEGORY_QUEUES = 1 << 1,
        CATEGORY_STATISTICS = 1 << 2,
        CATEGORY_MESSAGES = 1 << 3,
        CATEGORY_VARIABLES = 1 << 4,
        CATEGORY_MODPARAMS = 1 << 5,
        CATEGORY_CHANSGATES = 1 << 6,
        CATEGORY_OTHERS = 1 << 7,
        CATEGORY_ALL = 0xff
    };

  private:
    unsigned category = CATEGORY_ALL;
    cPatternMatcher *classnamepattern = nullptr;
    cPatternMatcher *objfullpathpattern = nullptr;

  public:
    cFilteredCollectObjectsVisitor() {}
    ~cFilteredCollectObjectsVisitor() override;
    // Raises the matcher's error for an invalid pattern; empty patterns match everything.
    void setFilterPars(unsigned category, const char *classnamepattern, const char *objfullpathpattern);
    void visit(cObject *obj) override;
    // The category letters ("a", "m", "q", "s", "g", "v", "p", "c", "o") as a bit set.
    static unsigned categoriesFromLetters(const char *letters);
};

/**
 * Opens inspectors of the objects with a given full path and class name,
 * skipping subtrees that cannot hold them.
 */
class cInspectByNameVisitor : public cVisitor
{
  private:
    std::string fullpath;
    std::string classname;
    int type;
    std::string geometry;

  public:
    cInspectByNameVisitor(const char *fullpath, const char *classname, int type, const char *geometry);
    void visit(cObject *obj) override;
};

#endif
