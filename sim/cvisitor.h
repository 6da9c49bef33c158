// Walks the object tree through forEachChild(). A visitor that wants to
// descend calls obj->forEachChild(this) from its own visit().
#ifndef CORVEX_SIM_CVISITOR_H
#define CORVEX_SIM_CVISITOR_H

#include <iosfwd>
#include <string>

class cObject;

class cVisitor
{
  public:
    // Thrown by a visitor to stop the traversal early.
    class EndTraversalException {};

    virtual ~cVisitor() {}
    // visit(obj); false if the traversal was ended early
    virtual bool process(cObject *obj);
    // obj->forEachChild(this); false if the traversal was ended early
    virtual bool processChildrenOf(cObject *obj);
    virtual void visit(cObject *obj) = 0;
};

/**
 * Finds the first direct child with a given name.
 */
class cChildObjectFinderVisitor : public cVisitor
{
  protected:
    std::string name;
    cObject *found = nullptr;

  public:
    explicit cChildObjectFinderVisitor(const char *objname) : name(objname ? objname : "") {}
    void visit(cObject *obj) override;
    cObject *result() const { return found; }
};

/**
 * Finds the first object with a given name in a depth-first, pre-order walk.
 */
class cRecursiveObjectFinderVisitor : public cChildObjectFinderVisitor
{
  public:
    explicit cRecursiveObjectFinderVisitor(const char *objname) : cChildObjectFinderVisitor(objname) {}
    void visit(cObject *obj) override;
};

/**
 * Writes the info() line of each visited object.
 */
class cPrintInfoVisitor : public cVisitor
{
  protected:
    std::ostream &os;

  public:
    explicit cPrintInfoVisitor(std::ostream &s) : os(s) {}
    void visit(cObject *obj) override;
};

/**
 * Writes the textual dump of a whole subtree (snapshots).
 */
class cSnapshotWriterVisitor : public cVisitor
{
  protected:
    std::ostream &os;

  public:
    explicit cSnapshotWriterVisitor(std::ostream &s) : os(s) {}
    void visit(cObject *obj) override;
};

#endif
