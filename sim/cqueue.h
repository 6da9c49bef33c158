// A doubly linked queue of objects, in arrival order (FIFO) or kept sorted by
// a model-supplied compare function. Insertion happens at the head, pop()
// removes the tail; among equal keys objects leave in arrival order.
#ifndef CORVEX_SIM_CQUEUE_H
#define CORVEX_SIM_CQUEUE_H

#include "sim/cobject.h"

// Negative, zero or positive as a is less than, equal to or greater than b.
typedef int (*CompareFunc)(cObject *a, cObject *b);

class cQueue : public cObject
{
  private:
    struct QElem {
        cObject *obj;
        QElem *prev;  // toward the head
        QElem *next;  // toward the tail
    };

    bool tkownership = true;
    QElem *headp = nullptr;
    QElem *tailp = nullptr;
    int n = 0;
    CompareFunc compare = nullptr;
    bool asc = false;

    QElem *find_qelem(cObject *obj) const;
    void insbefore_qelem(QElem *p, cObject *obj);
    void insafter_qelem(QElem *p, cObject *obj);
    cObject *remove_qelem(QElem *p);
    void unlink_qelem(QElem *p);

    // An object that dies while queued is unlinked, then the error is raised.
    void ownedObjectDeleted(cObject *obj) override;

  public:
    /**
     * Walks the queue from one end to the other.
     */
    class Iterator
    {
      private:
        QElem *p;

      public:
        Iterator(const cQueue &q, bool athead = true) { init(q, athead); }
        void init(const cQueue &q, bool athead = true) { p = athead ? q.headp : q.tailp; }
        cObject *operator()() const { return p ? p->obj : nullptr; }
        bool end() const { return p == nullptr; }
        cObject *operator++(int) { if (!p) return nullptr; cObject *r = p->obj; p = p->next; return r; }
        cObject *operator--(int) { if (!p) return nullptr; cObject *r = p->obj; p = p->prev; return r; }
    };

    explicit cQueue(const char *name = nullptr, CompareFunc cmp = nullptr, bool ascending = false);
    cQueue(const cQueue &queue);
    virtual ~cQueue() noexcept(false);
    cQueue &operator=(const cQueue &queue);
    cQueue *dup() const override { return new cQueue(*this); }

    std::string info() const override;
    void forEachChild(cVisitor *v) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    virtual void setup(CompareFunc cmp, bool ascending = false);
    virtual void insert(cObject *obj);
    virtual void insertBefore(cObject *where, cObject *obj);
    virtual void insertAfter(cObject *where, cObject *obj);
    virtual cObject *remove(cObject *obj);
    virtual cObject *pop();
    virtual void clear();
    virtual cObject *head() const { return headp ? headp->obj : nullptr; }
    virtual cObject *tail() const { return tailp ? tailp->obj : nullptr; }
    virtual int length() const { return n; }
    virtual bool contains(cObject *obj) const { return find_qelem(obj) != nullptr; }
    bool empty() const { return n == 0; }

    bool takeOwnership() const { return tkownership; }
    void takeOwnership(bool tk) { tkownership = tk; }
};

typedef cQueue::Iterator cQueueIterator;

#endif
