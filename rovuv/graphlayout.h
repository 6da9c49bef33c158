// Automatic placement of the submodules that a module window draws without an
// explicit position: GraphLayouter is the interface the window talks to,
// BasicSpringEmbedderLayout the force-directed implementation it uses.
//
// Nodes are identified by their module pointer, which the layouter only uses
// as a key (it never dereferences it). The result depends on nothing but the
// nodes, edges, settings and seed given, in the order given: the same input
// gives the same positions on every run and every machine, so a picture
// stays put between redraws and a new seed gives a new arrangement.
#ifndef CORVEX_ROVUV_GRAPHLAYOUT_H
#define CORVEX_ROVUV_GRAPHLAYOUT_H

#include <string>
#include <unordered_map>
#include <vector>

class cModule;
struct Tcl_Interp;

class GraphLayouter
{
  public:
    // What runLayout does with the area set by setConfineToArea/setScaleToArea.
    enum AreaMode { UNCONSTRAINED = 0, CONFINE_TO_AREA = 1, SCALE_TO_AREA = 2 };

  protected:
    int defaultEdgeLen = 40;
    int width = 0, height = 0, border = 0;
    AreaMode areaMode = UNCONSTRAINED;

    // Progress drawing; off unless both are set.
    Tcl_Interp *interp = nullptr;
    std::string canvas;
    bool hasCanvas = false;

    int rndState = 1;

    // The next number of the minimal standard generator, in (0, 1).
    double privRand01();

  public:
    GraphLayouter() {}
    GraphLayouter(const GraphLayouter &) = delete;
    GraphLayouter &operator=(const GraphLayouter &) = delete;
    virtual ~GraphLayouter() {}

    // A movable node of the given size (its position comes from the layout).
    virtual void addFreeNode(cModule *mod, int width, int height) = 0;
    // A node that stays with its centre at (x, y).
    virtual void addPinnedNode(cModule *mod, int x, int y, int width, int height) = 0;
    // A node that keeps the offset (offx, offy) from a movable point shared by
    // every node added with the same anchor name (the elements of a module
    // vector placed in a row, ring and so on).
    virtual void addNodeOnAnchor(cModule *mod, const char *anchorName, int offx, int offy,
                                 int width, int height) = 0;
    // An edge between two modules already added; len <= 0 means the default
    // edge length. Throws std::invalid_argument for a module that is no node.
    virtual void connectNodes(cModule *from, cModule *to, int len) = 0;
    virtual void connectToBorder(cModule *mod, int len) = 0;
    virtual void runLayout() = 0;
    // The centre of the node, truncated to integers. Throws
    // std::invalid_argument for a module that is no node.
    virtual void nodePosition(cModule *mod, int &x, int &y) = 0;

    // Keep every movable node inside the area (border, border) to
    // (width + 2 border, height + 2 border) while the layout runs.
    void setConfineToArea(int width, int height, int border);
    // Lay out freely, then move (and shrink, never enlarge) the result into
    // the area with the given border; nothing is moved when there are pinned
    // nodes, and with anchored nodes the result is only moved.
    void setScaleToArea(int width, int height, int border);
    // Draw the progress every 5 steps on a Tk canvas of the interpreter;
    // a null interpreter or canvas switches the drawing off.
    void setDebugDrawing(Tcl_Interp *interp, const char *canvas);
    void setSeed(int seed) { rndState = seed; }
    void setDefaultEdgeLength(int len) { defaultEdgeLen = len; }

    int seed() const { return rndState; }
    int defaultEdgeLength() const { return defaultEdgeLen; }
    AreaMode mode() const { return areaMode; }
};

// A spring embedder: every edge is a spring that pulls its two nodes towards
// its length, every node pushes every other node away (within a distance of
// 2000 inside a connected component, of 100 between components), and the
// nodes move by their damped forces from a seeded random start until the
// forces stay small or the iteration limit is reached. Each step is quadratic
// in the number of nodes.
class BasicSpringEmbedderLayout : public GraphLayouter
{
  protected:
    struct Node
    {
        cModule *mod;
        bool fixed;
        int anchor;        // index into anchors, -1 when not anchored
        double x, y;       // centre
        int offx, offy;    // offset from the anchor
        int sx, sy;        // half width, half height
        double vx, vy;     // force
        int component;
    };
    struct Anchor
    {
        std::string name;
        double x, y;
        double vx, vy;
        int refs;          // number of nodes attached
    };
    struct Edge
    {
        int from, to;      // node indices
        int len;
    };

    std::vector<Node> nodes;     // in insertion order
    std::vector<Anchor> anchors;
    std::vector<Edge> edges;
    std::unordered_map<const cModule *, int> nodeIndex; // first node added per module

    double repulsion = 50;
    double attraction = 0.3;
    int maxIterations = 500;

    bool hasFixedNode = false;
    bool hasAnchoredNode = false;
    bool allNodesAreFixed = true;

    int minx = 0, miny = 0, maxx = 0, maxy = 0;

    // Scratch copies of the positions for the repulsion sums.
    std::vector<double> px, py;
    std::vector<int> pcomp;

    int addNode(const Node &node);
    int findNode(const cModule *mod, const char *caller) const;
    void assignComponents();
    // One step of the simulation; returns the largest (signed) force seen.
    double relax();
    void debugDraw(int step);
    void finishDebugDraw();
    void fitIntoArea();

  public:
    BasicSpringEmbedderLayout() {}

    void addFreeNode(cModule *mod, int width, int height) override;
    void addPinnedNode(cModule *mod, int x, int y, int width, int height) override;
    void addNodeOnAnchor(cModule *mod, const char *anchorName, int offx, int offy,
                         int width, int height) override;
    void connectNodes(cModule *from, cModule *to, int len) override;
    void connectToBorder(cModule *mod, int len) override {}
    void runLayout() override;
    void nodePosition(cModule *mod, int &x, int &y) override;

    // The push between two nodes at distance d is coefficient / d.
    void setRepulsionCoefficient(double k) { repulsion = k; }
    // The pull of an edge stretched by s beyond its length is coefficient * s.
    void setSpringCoefficient(double k) { attraction = k; }
    void setMaxIterations(int n) { maxIterations = n; }

    int nodeCount() const { return (int)nodes.size(); }
    int edgeCount() const { return (int)edges.size(); }
    // The length the i-th edge pulls towards: the requested length plus the
    // smaller dimension of each end's box.
    int edgeLength(int i) const { return edges.at(i).len; }
    // How many relaxation steps the last runLayout performed.
    int iterationsDone() const { return iterations; }

  private:
    int iterations = 0;
};

#endif
