// The module tree: names and paths, submodule lookup, gate vectors inside the
// gate array, parameters, deletion and reparenting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/cgate.h"
#include "sim/cpar.h"
#include "tests/kerneltesthelpers.h"

using ::testing::EndsWith;
using ktest::Handler;
using ktest::Net;
using ktest::raisedBy;

namespace {

// The ids of the gate array's slots ("-" for an empty one).
std::string slots(cModule *m)
{
    std::string s;
    for (int i = 0; i < m->gates(); i++) {
        cGate *g = m->gate(i);
        // A space goes before each entry except the first, and a vector element's full name
        // includes its index, giving for instance "a - b[0]".
        s += (i ? " " : "") + (g ? g->fullName() : std::string("-"));
    }
    return s;
}

}  // namespace

// Checks names and paths after each change that could make a cached path stale: renaming a module
// or its ancestor, and moving it.
TEST(cModule, FullNamesAndPaths)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    // The two numbers are the vector size and this element's index, so only node[2] of three is
    // created.
    cModule *node = ktest::createModule<Handler>("node", net, 3, 2);
    cModule *inner = ktest::createModule<Net>("inner", net);
    cModule *leaf = ktest::createModule<Handler>("leaf", inner);
    EXPECT_EQ(net->fullName(), "net");
    EXPECT_EQ(net->fullPath(), "net");
    EXPECT_EQ(node->fullName(), "node[2]");
    EXPECT_EQ(node->fullPath(), "net.node[2]");
    EXPECT_TRUE(node->isVector());
    EXPECT_EQ(node->index(), 2);
    EXPECT_EQ(node->size(), 3);
    EXPECT_FALSE(leaf->isVector());
    // A module outside a vector reports size 1 and index 0, so isVector() is what tells it from
    // the only element of a one-element vector.
    EXPECT_EQ(leaf->size(), 1);
    EXPECT_EQ(leaf->index(), 0);
    EXPECT_EQ(leaf->fullPath(), "net.inner.leaf");
    EXPECT_EQ(leaf->parentModule(), inner);
    EXPECT_EQ(net->parentModule(), nullptr);
    EXPECT_TRUE(leaf->isSimple());
    EXPECT_FALSE(inner->isSimple());
    EXPECT_EQ(inner->info(), "id=" + std::to_string(inner->id()));

    // renames keep the index and reach the cached paths below
    node->setName("host");
    EXPECT_EQ(node->fullPath(), "net.host[2]");
    EXPECT_EQ(leaf->fullPath(), "net.inner.leaf");
    net->setName("world");
    // The renamed module is two levels above leaf, so the change has to reach deeper than direct
    // children.
    EXPECT_EQ(leaf->fullPath(), "world.inner.leaf");
    EXPECT_EQ(node->fullPath(), "world.host[2]");

    char small[8];
    // Three characters are too few for any path, so a fixed text comes back in place of a cut one.
    EXPECT_STREQ(leaf->fullPath(small, 3), "(fullPath(): no buffer or buffer too small)");
    char buf[64];
    EXPECT_STREQ(leaf->fullPath(buf, sizeof(buf)), "world.inner.leaf");
    // Eight bytes hold seven characters and the terminating zero, which leaves "world.i" of the
    // longer path.
    EXPECT_STREQ(leaf->fullPath(small, sizeof(small)), "world.i");  // cut, from the start
    cGate *g = leaf->addGate("out", 'O');
    EXPECT_EQ(g->fullPath(), "world.inner.leaf.out");

    // siblings one after another (their parent's part is reused), and a move
    cModule *leaf2 = ktest::createModule<Handler>("leaf2", inner);
    EXPECT_EQ(leaf->fullPath(), "world.inner.leaf");
    EXPECT_EQ(leaf2->fullPath(), "world.inner.leaf2");
    inner->setName("in");
    EXPECT_EQ(leaf2->fullPath(), "world.in.leaf2");
    // The move drops "in" from the path of leaf2 alone; leaf stays behind and must keep it.
    leaf2->changeParentTo(net);
    EXPECT_EQ(leaf2->fullPath(), "world.leaf2");
    EXPECT_EQ(leaf->fullPath(), "world.in.leaf");

    // a path longer than the 1024-character buffer is cut as the buffer cuts it
    cModule *deep = inner;
    // Each level adds 30 characters and a dot, so 40 levels add 1240 to the 8 of "world.in", well
    // beyond 1023.
    for (int i = 0; i < 40; i++)
        deep = ktest::createModule<Net>(std::string(30, 'a' + i % 26).c_str(), deep);
    static char big[1024];
    deep->fullPath(big, sizeof(big));
    // Both forms of fullPath() must cut at the same character, so the string is compared with what
    // the caller's buffer received.
    EXPECT_EQ(deep->fullPath(), std::string(big));
    // The 1024th byte is the terminating zero.
    EXPECT_EQ(deep->fullPath().size(), 1023u);
}

// Covers lookup by name and index, lookup by a dotted path, and iteration over the direct
// children.
TEST(cModule, SubmoduleLookup)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *a = ktest::createModule<Net>("a", net);
    cModule *v0 = ktest::createModule<Handler>("v", net, 3, 0);
    cModule *v1 = ktest::createModule<Handler>("v", net, 3, 1);
    cModule *v2 = ktest::createModule<Handler>("v", net, 3, 2);
    // Only element 1 of this vector is created, which lets the path lookup below ask for an absent
    // element 0.
    cModule *deep = ktest::createModule<Handler>("deep", a, 2, 1);

    struct Case
    {
        const char *name;
        int index;
        cModule *expected;
    };
    // Index -1 asks for a module that is not in a vector. So "a" is found with -1 but not with 0,
    // and "v" the other way round.
    for (const Case &c : std::vector<Case>{{"a", -1, a}, {"a", 0, nullptr}, {"v", -1, nullptr}, {"v", 0, v0}, {"v", 2, v2},
                                           {"v", 3, nullptr}, {"x", -1, nullptr}}) {
        SCOPED_TRACE(std::string(c.name) + "[" + std::to_string(c.index) + "]");
        EXPECT_EQ(net->submodule(c.name, c.index), c.expected);
        EXPECT_EQ(net->findSubmodule(c.name, c.index), c.expected ? c.expected->id() : -1);
    }

    EXPECT_EQ(net->moduleByRelativePath("a.deep[1]"), deep);
    EXPECT_EQ(net->moduleByRelativePath("v[1]"), v1);
    EXPECT_EQ(net->moduleByRelativePath("a.deep[0]"), nullptr);
    // A missing module early in the path gives null, just like a missing last one; only malformed
    // text raises an error.
    EXPECT_EQ(net->moduleByRelativePath("nope.deep[1]"), nullptr);
    EXPECT_EQ(raisedBy([&] { net->moduleByRelativePath("a.deep[1"); }).message,
              "(Net)net: moduleByRelativePath(): syntax error in path `a.deep[1'");

    std::vector<cModule *> order;
    for (cSubModIterator it(*net); !it.end(); it++)
        order.push_back(it());
    // The children come in creation order, and deep is absent because it belongs to a.
    EXPECT_EQ(order, (std::vector<cModule *>{a, v0, v1, v2}));
}

// Follows the slot layout step by step. setGateSize() returns the id of the vector's first gate,
// which equals its slot in the gate array, so a changed return value shows that the vector has
// moved.
TEST(cModule, GateVectorsOccupyConsecutiveSlotsAndMoveWhenTheyGrow)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *m = ktest::createModule<Handler>("m", net);
    cModule *peer = ktest::createModule<Handler>("peer", net);
    peer->addGate("in", 'I');

    cGate *a = m->addGate("a", 'O');
    m->addGate("b", 'O', true);
    EXPECT_EQ(slots(m), "a b[0]");  // the placeholder of the empty vector
    EXPECT_EQ(m->gateSize("b"), 0);
    // The placeholder's slot becomes b[0], so the vector starts where the placeholder stood.
    EXPECT_EQ(m->setGateSize("b", 3), 1);
    EXPECT_EQ(slots(m), "a b[0] b[1] b[2]");
    cGate *b0 = m->gate("b", 0);
    b0->connectTo(peer->gate("in"));
    cGate *c = m->addGate("c", 'I');
    EXPECT_EQ(c->id(), 4);

    // Growing in place would need slots 1 to 5, but c holds 4. The lowest run of five that avoids
    // a and c starts at 5; the old slots 1 to 3 are left empty and c keeps its id.
    EXPECT_EQ(m->setGateSize("b", 5), 5);
    EXPECT_EQ(slots(m), "a - - - c b[0] b[1] b[2] b[3] b[4]");
    EXPECT_EQ(a->id(), 0);
    EXPECT_EQ(c->id(), 4);
    // The gate object itself survives and only its id changes, so pointers to it stay valid while
    // remembered ids do not.
    EXPECT_EQ(m->gate("b", 0), b0);
    EXPECT_EQ(b0->id(), 5);
    EXPECT_EQ(b0->size(), 5);
    EXPECT_EQ(m->gate("b", 4)->index(), 4);
    // Without an index the id of the first element is returned; element 4 is then at 5 + 4 = 9.
    EXPECT_EQ(m->findGate("b"), 5);
    EXPECT_EQ(m->findGate("b", 4), 9);
    EXPECT_EQ(m->findGate("b", 5), -1);
    EXPECT_EQ(m->gateSize("b"), 5);
    EXPECT_EQ(m->gateSize("a"), 1);
    EXPECT_EQ(m->gateSize("zz"), 0);
    EXPECT_EQ(m->gate("a", 0), a);  // a scalar gate counts as size 1
    EXPECT_EQ(m->gate("a", 1), nullptr);
    // the connection survived the move
    EXPECT_EQ(peer->gate("in")->fromGate(), b0);
    EXPECT_EQ(b0->ownerModule(), m);

    // empty slots are reused; growing in place where there is room
    cGate *d = m->addGate("d", 'I', true);
    // The new placeholder takes the lowest empty slot, one of those that b left behind.
    EXPECT_EQ(d->id(), 1);
    EXPECT_EQ(m->setGateSize("d", 2), 1);
    EXPECT_EQ(slots(m), "a d[0] d[1] - c b[0] b[1] b[2] b[3] b[4]");
    EXPECT_EQ(m->setGateSize("d", 3), 1);
    EXPECT_EQ(slots(m), "a d[0] d[1] d[2] c b[0] b[1] b[2] b[3] b[4]");
    // Slots 1 to 3 are full and c blocks 4, while b covers 5 to 9, so the four gates go to the end
    // at 10 and the array grows to 14.
    EXPECT_EQ(m->setGateSize("d", 4), 10);
    EXPECT_EQ(slots(m), "a - - - c b[0] b[1] b[2] b[3] b[4] d[0] d[1] d[2] d[3]");
    EXPECT_EQ(m->gates(), 14);

    // a move may overlap the vector's own old slots
    m->addGate("p", 'O', true);
    // p gets slot 1 and e gets slot 2, the lowest ones free after d moved away.
    m->addGate("e", 'O', true);
    EXPECT_EQ(m->setGateSize("e", 2), 2);
    // p cannot extend into slot 2, which e holds, so it goes to the end and frees slot 1.
    EXPECT_EQ(m->setGateSize("p", 3), 14);
    // Slot 4 is taken by c, but slot 1 is empty and 2 and 3 are e's own, so the run 1 to 3 fits.
    // The elements shift down by one, and a move that overwrote slots in the wrong order would
    // lose a gate.
    EXPECT_EQ(m->setGateSize("e", 3), 1);
    EXPECT_EQ(slots(m), "a e[0] e[1] e[2] c b[0] b[1] b[2] b[3] b[4] d[0] d[1] d[2] d[3] p[0] p[1] p[2]");
}

TEST(cModule, VectorsGrowingInTurnsFollowTheSlotRules)
{
    // Two vectors grown one gate at a time in turns (what "++" connections do
    // to a hub), against a plain model of the slot rules: the lowest run of
    // empty, beyond-the-end or own slots when the vector does not fit in place.
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *m = ktest::createModule<Handler>("m", net);
    std::vector<std::string> model;  // per slot: the vector's name, or "" when empty
    // Applies one resize to the model and returns the expected first slot. The name must already
    // be in the model, if only as a placeholder, or base would stay -1.
    auto grow = [&](const std::string &name, int newsize) {
        int base = -1, old = 0;
        for (int k = 0; k < (int)model.size(); k++)
            if (model[k] == name) {
                if (base < 0)
                    base = k;
                old++;
            }
        // Only the slots beyond the present end matter for growing in place; those past the end of
        // the array count as free.
        bool fits = true;
        for (int k = base + old; k < base + newsize; k++)
            if (k < (int)model.size() && !model[k].empty())
                fits = false;
        int start = base;
        // Takes the lowest start at which each slot is empty, past the end or the vector's own.
        // The search ends at model.size() at the latest, where nothing is in the way.
        if (!fits)
            for (start = 0;; start++) {
                bool ok = true;
                for (int k = start; k < start + newsize && ok; k++)
                    ok = k >= (int)model.size() || model[k].empty() || model[k] == name;
                if (ok)
                    break;
            }
        // The old slots are cleared only after the search, which has to recognize them as the
        // vector's own, and before the new ones are filled, since the two runs may overlap.
        for (auto &slot : model)
            if (slot == name)
                slot = "";
        // The array gets longer when needed but never shorter, even if a move leaves empty slots
        // at its end.
        if ((int)model.size() < start + newsize)
            model.resize(start + newsize);
        for (int k = start; k < start + newsize; k++)
            model[k] = name;
        return start;
    };

    // Both vectors start as placeholders in slots 0 and 1, which the first round turns into
    // elements in place.
    m->addGate("g", 'I', true);
    m->addGate("o", 'O', true);
    model = {"g", "o"};
    for (int n = 1; n <= 300; n++) {
        // Adding the scalar midway puts a fixed obstacle in the array that later moves have to
        // step over.
        if (n == 40) {
            m->addGate("s", 'I');  // a scalar in the first empty slot
            auto it = std::find(model.begin(), model.end(), "");
            if (it == model.end())
                it = model.insert(model.end(), "");
            *it = "s";
        }
        // At n = 2, g finds o in slot 1 and moves from 0 to 2. Then o is blocked by g in slot 2
        // and moves down to 0, using the slot just freed. The model must be grown in the same
        // order as the module.
        for (const char *name : {"g", "o"}) {
            int expected = grow(name, n);
            ASSERT_EQ(m->setGateSize(name, n), expected) << name << n;
            ASSERT_EQ(m->gates(), (int)model.size());
            ASSERT_EQ(m->findGate(name), expected);
            ASSERT_EQ(m->gateSize(name), n);
        }
        // every element knows its id, index and the vector size
        for (int k = 0; k < m->gates(); k++) {
            cGate *g = m->gate(k);
            ASSERT_EQ(g == nullptr, model[k].empty()) << k;
            if (!g)
                continue;
            ASSERT_EQ(g->name(), model[k]);
            ASSERT_EQ(g->id(), k);
            // The scalar has no vector index or size to check.
            if (model[k] != "s") {
                // Elements are consecutive, so the index is the distance from the vector's first
                // id.
                ASSERT_EQ(g->index(), k - m->findGate(g->name()));
                ASSERT_EQ(g->size(), n);
                ASSERT_EQ(m->gate(g->name(), g->index()), g);
            }
        }
    }
    EXPECT_EQ(m->gate("g", 300), nullptr);
    EXPECT_EQ(m->findGate("zz"), -1);

    // shrinking keeps the size for all remaining elements
    EXPECT_EQ(m->setGateSize("o", 7), m->findGate("o"));
    // The size is reported through each gate, so the remaining elements must see 7 and not the
    // earlier 300.
    EXPECT_EQ(m->gate("o", 6)->size(), 7);
    EXPECT_EQ(m->gate("o", 7), nullptr);

    // a renamed gate is found under its new name only
    cGate *s = m->gate("s");
    // Lookup by name must not go on using an entry made under the old name.
    s->setName("t");
    EXPECT_EQ(m->gate("s"), nullptr);
    EXPECT_EQ(m->gate("t"), s);
}

// Shrinks a vector to zero, grows it back, and checks that refused or pointless resizes leave the
// gates as they were.
TEST(cModule, ShrinkingGateVectors)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *m = ktest::createModule<Handler>("m", net);
    cModule *peer = ktest::createModule<Handler>("peer", net);
    m->addGate("v", 'O', true);
    m->setGateSize("v", 3);
    m->addGate("s", 'I');

    // to zero: one placeholder slot stays
    EXPECT_EQ(m->setGateSize("v", 0), 0);
    // A vector of size 0 has no element 0, yet its name still exists through the placeholder.
    EXPECT_EQ(m->gateSize("v"), 0);
    EXPECT_EQ(m->gate("v", 0), nullptr);
    EXPECT_TRUE(m->hasGate("v"));
    EXPECT_TRUE(m->gate("v")->isZeroSizePlaceholder());
    // Freed slots are not closed up, so the gate after the vector keeps its id.
    EXPECT_EQ(m->gate("s")->id(), 3);

    // and back: a placeholder grows like any vector, also to a single gate
    EXPECT_EQ(m->setGateSize("v", 1), 0);
    EXPECT_EQ(m->gateSize("v"), 1);
    EXPECT_EQ(m->gate("v", 0)->fullName(), "v[0]");
    // Slots 1 and 2 are still empty from the shrink, so the vector grows back where it stands.
    EXPECT_EQ(m->setGateSize("v", 3), 0);

    // a connected element blocks the shrink, and nothing changes
    peer->addGate("in", 'I');
    m->gate("v", 2)->connectTo(peer->gate("in"));
    // Shrinking to 1 would drop v[1] and v[2]. The connection on v[2] has to be noticed before
    // v[1] is removed, which is why v[1] is looked up afterwards.
    EXPECT_EQ(raisedBy([&] { m->setGateSize("v", 1); }).message,
              "(Handler)net.m: setGateSize(): Cannot shrink gate vector, gate net.m.v[2] already connected");
    EXPECT_EQ(m->gateSize("v"), 3);
    EXPECT_NE(m->gate("v", 1), nullptr);

    // a scalar gate "resized" to its own size stays scalar
    EXPECT_EQ(m->setGateSize("s", 1), 3);
    EXPECT_FALSE(m->gate("s")->isVector());
    EXPECT_EQ(m->gate("s")->fullName(), "s");

    EXPECT_THAT(raisedBy([&] { m->setGateSize("zz", 2); }).message, EndsWith("setGateSize(): Gate zz[] not found"));
    EXPECT_THAT(raisedBy([&] { m->setGateSize("v", -1); }).message,
                EndsWith("setGateSize(): negative vector size (-1) requested for gate v[]"));
    EXPECT_THAT(raisedBy([&] { m->addGate("s", 'O'); }).message, EndsWith("addGate(): Gate net.m.s already present"));
}

// Covers lookup in the module and its ancestors, the errors for missing or repeated names, and the
// link from a parameter to its owner module.
TEST(cModule, Parameters)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *mid = ktest::createModule<Net>("mid", net);
    cModule *leaf = ktest::createModule<Handler>("leaf", mid);
    net->addPar("top").setLongValue(1);
    net->addPar("shadowed").setLongValue(2);
    mid->addPar("shadowed").setLongValue(3);
    cPar &own = leaf->addPar("own");
    EXPECT_TRUE(own.isInput());

    // Compares addresses, since the lookup must return the ancestor's own parameter and not a
    // copy.
    EXPECT_EQ(&leaf->ancestorPar("top"), &net->par("top"));
    // The nearest ancestor wins: mid holds 3 and hides the 2 in net.
    EXPECT_EQ(leaf->ancestorPar("shadowed").longValue(), 3);
    // The search starts at the module itself.
    EXPECT_EQ(&leaf->ancestorPar("own"), &own);
    EXPECT_EQ(raisedBy([&] { leaf->ancestorPar("zz"); }).message, "(Handler)net.mid.leaf: has no ancestor parameter called `zz'");
    EXPECT_THAT(raisedBy([&] { leaf->par("zz"); }).message, EndsWith("has no parameter called `zz'"));
    EXPECT_THAT(raisedBy([&] { leaf->par(5); }).message, EndsWith("has no parameter #5"));
    EXPECT_THAT(raisedBy([&] { leaf->addPar("own"); }).message, EndsWith("addPar(): Parameter net.mid.leaf.own already present"));
    EXPECT_EQ(leaf->params(), 1);
    EXPECT_EQ(leaf->findPar("own"), 0);
    EXPECT_EQ(leaf->findPar("zz"), -1);
    EXPECT_TRUE(leaf->hasPar("own"));

    // a parameter's owner module is the module holding it, unless set otherwise
    cModulePar &mp = static_cast<cModulePar &>(own);
    EXPECT_EQ(mp.ownerModule(), leaf);
    EXPECT_EQ(mp.fullPath(), "net.mid.leaf.own");
    // Setting the owner module changes the path but does not move the parameter out of leaf.
    mp.setOwnerModule(mid);
    EXPECT_EQ(mp.ownerModule(), mid);
    EXPECT_EQ(mp.fullPath(), "net.mid.own");
    // An explicit null is kept as no owner and does not fall back to the module holding the
    // parameter.
    mp.setOwnerModule(nullptr);
    EXPECT_EQ(mp.ownerModule(), nullptr);
    mp.setOwnerModule(leaf);
    EXPECT_EQ(mp.ownerModule(), leaf);
    std::unique_ptr<cModulePar> copy(mp.dup());
    // A copy is held by no module, so it has no owner even though its source was set to leaf.
    EXPECT_EQ(copy->ownerModule(), nullptr);
    cModulePar loose("loose");
    EXPECT_EQ(loose.ownerModule(), nullptr);
    loose.setOwnerModule(net);
    EXPECT_EQ(loose.ownerModule(), net);
    EXPECT_EQ(loose.fullPath(), "net.loose");
}

// Deletes a subtree that is connected to a neighbour and checks the reports, the module ids, the
// neighbour's gates and the order of the remaining siblings.
TEST(cModule, DeletionReportsParentFirstAndCleansUp)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *box = ktest::createModule<Net>("box", net);
    cModule *x = ktest::createModule<Net>("x", box);
    ktest::createModule<Handler>("y", x);
    ktest::createModule<Handler>("z", box);
    cModule *outside = ktest::createModule<Handler>("outside", net);
    cModule *after = ktest::createModule<Handler>("after", net);
    // links in both directions between the doomed subtree and a neighbour
    ktest::link(outside, "out", x, "in");
    ktest::link(x, "back", outside, "in");
    // The ids are saved first because the module pointers are invalid after the deletion.
    std::vector<int> ids = {box->id(), x->id()};

    // Drops what creating the modules may have reported, leaving only the deletion in the
    // comparison.
    app.notes.clear();
    box->deleteModule();
    // Each module is reported before its children, and one branch is finished before the next: y
    // under x comes before z.
    EXPECT_EQ(app.notes, (std::vector<std::string>{"deleted net.box", "deleted net.box.x", "deleted net.box.x.y", "deleted net.box.z"}));
    for (int id : ids)
        EXPECT_EQ(simulation.module(id), nullptr);
    // The neighbour's gates survive, but neither may still point at a gate that was deleted with
    // x.
    EXPECT_EQ(outside->gate("out")->toGate(), nullptr);
    EXPECT_EQ(outside->gate("in")->fromGate(), nullptr);
    EXPECT_EQ(net->submodule("box"), nullptr);
    std::vector<cModule *> rest;
    for (cSubModIterator it(*net); !it.end(); it++)
        rest.push_back(it());
    EXPECT_EQ(rest, (std::vector<cModule *>{outside, after}));
    EXPECT_EQ(after->fullPath(), "net.after");
}

TEST(cModule, DeletingTheContextOrItsAncestorIsRefused)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *box = ktest::createModule<Net>("box", net);
    Handler *h = ktest::createModule<Handler>("h", box);
    // Makes h the executing module until the end of the scope. It sits inside box, so deleting box
    // would destroy the module that is running.
    cContextSwitcher ctx(h);
    EXPECT_EQ(raisedBy([&] { box->deleteModule(); }).message,
              "(Net)net.box: it is not supported to delete module which contains the currently executing simple module");
    // The refusal must come before anything is taken apart, so box is still found under net.
    EXPECT_EQ(net->submodule("box"), box);
}

// Moves a module with a child of its own, then tries four targets that must be refused.
TEST(cModule, ChangeParentTo)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *left = ktest::createModule<Net>("left", net);
    cModule *right = ktest::createModule<Net>("right", net);
    cModule *m = ktest::createModule<Handler>("m", left);
    cModule *child = ktest::createModule<Handler>("child", m);
    int id = m->id();
    EXPECT_EQ(m->fullPath(), "net.left.m");

    app.notes.clear();
    m->changeParentTo(right);
    // A single report carries the new path of the module and the path of its former parent; the
    // child gets none of its own.
    EXPECT_EQ(app.notes, (std::vector<std::string>{"reparented net.right.m from net.left"}));
    EXPECT_EQ(m->parentModule(), right);
    EXPECT_EQ(m->owner(), right);
    EXPECT_EQ(m->id(), id);
    EXPECT_EQ(m->fullPath(), "net.right.m");
    // The child was not moved itself, but its path runs through the module that was.
    EXPECT_EQ(child->fullPath(), "net.right.m.child");
    EXPECT_EQ(left->submodule("m"), nullptr);
    EXPECT_EQ(right->submodule("m"), m);

    EXPECT_THAT(raisedBy([&] { m->changeParentTo(nullptr); }).message, EndsWith("changeParentTo(): got NULL pointer"));
    // Moving m under its own child would form a loop cut off from the tree. The next check treats
    // m itself as a target in the same way.
    EXPECT_THAT(raisedBy([&] { m->changeParentTo(child); }).message,
                EndsWith("changeParentTo(): cannot move module under one of its own submodules"));
    EXPECT_THAT(raisedBy([&] { m->changeParentTo(m); }).message,
                EndsWith("changeParentTo(): cannot move module under one of its own submodules"));
    // The connection goes to left, the very module chosen as the next target, and it still
    // prevents the move.
    ktest::link(m, "out", left, "in");
    EXPECT_THAT(raisedBy([&] { m->changeParentTo(left); }).message,
                EndsWith("changeParentTo(): gates of the module must not be connected (out is connected now)"));
    // Shows that none of the four refused moves had changed the parent.
    EXPECT_EQ(m->parentModule(), right);
}

// Completes the connections one at a time, so that each call gets past the previous complaint and
// reaches the next.
TEST(cModule, CheckInternalConnections)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *box = ktest::createModule<Net>("box", net);
    cModule *inner = ktest::createModule<Handler>("inner", box);
    box->addGate("in", 'I');
    box->addGate("none", 'I', true);  // a zero-size vector needs no connection
    EXPECT_EQ(raisedBy([&] { box->checkInternalConnections(); }).message,
              "(Net)net.box: Gate `net.box.in' is not connected to submodule (or output gate of same module)");
    ktest::link(box, "in", inner, "in");
    inner->addGate("out", 'O');
    // With box.in connected on the inside, the check goes on to the submodules and finds the open
    // output of inner.
    EXPECT_EQ(raisedBy([&] { box->checkInternalConnections(); }).message,
              "(Net)net.box: Gate `net.box.inner.out' is not connected to sibling or parent module");
    box->addGate("out", 'O');
    inner->gate("out")->connectTo(box->gate("out"));
    // Nothing is connected to box from the outside, and the check still passes because it only
    // looks at the inner side of box and at its submodules.
    EXPECT_TRUE(box->checkInternalConnections());
}

// The input gate of box leads to no submodule, so a message sent there has nowhere to be
// delivered.
TEST(cModule, MessagesStoppingAtACompoundModuleAreAnError)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *box = ktest::createModule<Net>("box", net);
    Handler *h = ktest::createModule<Handler>("h", net);
    ktest::link(h, "out", box, "in");
    cContextSwitcher ctx(h);
    cMessage *m = new cMessage("lost");
    EXPECT_EQ(raisedBy([&] { h->send(m, "out"); }).message,
              "Message (cMessage)`lost' arrived at COMPOUND module gate `net.box.in' (which is not further connected)");
    // A failed send leaves the message with its sender.
    EXPECT_EQ(m->owner(), h);
}

TEST(cModule, ModulesCannotBeCopiedAndDisplayStringTypesAreChecked)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    // dup() raises the error, so the delete around it is never reached.
    ktest::Raised r = raisedBy([&] { delete h->dup(); });
    EXPECT_EQ(r.code, eCANTDUP);
    // The two rejected type numbers lie on either side of the accepted range, one above it and one
    // below.
    EXPECT_THAT(raisedBy([&] { h->setDisplayString(2, "x"); }).message, EndsWith("setDisplayString(): type 2 out of range"));
    EXPECT_THAT(raisedBy([&] { h->displayString(-1); }).message, EndsWith("displayString(): type -1 out of range"));
    EXPECT_FALSE(h->hasDisplayString());
    // The first read creates the display string, which is why hasDisplayString() changes from
    // false to true. The two failed calls above created none.
    h->displayString();
    EXPECT_TRUE(h->hasDisplayString());
}
