// The spring embedder. All arithmetic is plain IEEE double arithmetic (+, -,
// *, /, sqrt, all correctly rounded) in a fixed order, and the file is
// compiled without contraction into fused multiply-adds, so a seed gives the
// same positions on every machine. Keep it that way: no math-library
// functions other than sqrt, no reordered sums, no -ffast-math.
#include "rovuv/graphlayout.h"

#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace {

const char *const componentColors[8] = {
    "black", "red", "blue", "green", "yellow", "cyan", "purple", "darkgreen"};

const char *colorOf(int component)
{
    return componentColors[component & 7];
}

// A Tcl word that stands for the text unchanged.
std::string tclQuoted(const std::string &text)
{
    int flags = 0;
    int size = Tcl_ScanElement(text.c_str(), &flags);
    std::string out(size + 1, '\0');
    int len = Tcl_ConvertElement(text.c_str(), &out[0], flags);
    out.resize(len);
    return out;
}

// Evaluates a script; a failure is reported on standard error as
// "file#line:result", and the caller carries on.
bool evalScript(Tcl_Interp *interp, const std::string &script, int line)
{
    if (Tcl_Eval(interp, script.c_str()) == TCL_OK)
        return true;
    const char *file = strrchr(__FILE__, '/');
    fprintf(stderr, "%s#%d:%s\n", file ? file + 1 : __FILE__, line, Tcl_GetStringResult(interp));
    return false;
}

double clamp(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

//----------------------------------------------------------------------------
// GraphLayouter

double GraphLayouter::privRand01()
{
    // Park and Miller's minimal standard generator, 16807 * state mod
    // (2^31 - 1), with Schrage's decomposition so that no product overflows.
    const int64_t a = 16807, m = 2147483647, q = 127773, r = 2836;
    int64_t s = rndState;
    int64_t k = s / q;
    s = a * (s - k * q) - r * k;
    if (s <= 0)
        s += m;
    rndState = (int)s;
    return (double)s / (double)m;
}

void GraphLayouter::setConfineToArea(int w, int h, int b)
{
    width = w;
    height = h;
    border = b;
    areaMode = CONFINE_TO_AREA;
}

void GraphLayouter::setScaleToArea(int w, int h, int b)
{
    width = w;
    height = h;
    border = b;
    areaMode = SCALE_TO_AREA;
}

void GraphLayouter::setDebugDrawing(Tcl_Interp *in, const char *canv)
{
    interp = in;
    hasCanvas = canv != nullptr;
    canvas = canv ? canv : "";
}

//----------------------------------------------------------------------------
// BasicSpringEmbedderLayout: building the graph

int BasicSpringEmbedderLayout::addNode(const Node &node)
{
    int index = (int)nodes.size();
    nodes.push_back(node);
    nodeIndex.emplace(node.mod, index);
    return index;
}

int BasicSpringEmbedderLayout::findNode(const cModule *mod, const char *caller) const
{
    auto it = nodeIndex.find(mod);
    if (it == nodeIndex.end())
        throw std::invalid_argument(std::string("BasicSpringEmbedderLayout::") + caller +
                                    ": module was not added as a node");
    return it->second;
}

void BasicSpringEmbedderLayout::addFreeNode(cModule *mod, int w, int h)
{
    addNode(Node{mod, false, -1, 0, 0, 0, 0, w / 2, h / 2, 0, 0, -1});
    allNodesAreFixed = false;
}

void BasicSpringEmbedderLayout::addPinnedNode(cModule *mod, int x, int y, int w, int h)
{
    addNode(Node{mod, true, -1, (double)x, (double)y, 0, 0, w / 2, h / 2, 0, 0, -1});
    hasFixedNode = true;
}

void BasicSpringEmbedderLayout::addNodeOnAnchor(cModule *mod, const char *anchorName,
                                                int offx, int offy, int w, int h)
{
    std::string name = anchorName ? anchorName : "";
    int a = 0;
    while (a < (int)anchors.size() && anchors[a].name != name)
        a++;
    if (a == (int)anchors.size())
        anchors.push_back(Anchor{name, 0, 0, 0, 0, 0});
    anchors[a].refs++;
    addNode(Node{mod, false, a, 0, 0, offx, offy, w / 2, h / 2, 0, 0, -1});
    hasAnchoredNode = true;
    allNodesAreFixed = false;
}

void BasicSpringEmbedderLayout::connectNodes(cModule *from, cModule *to, int len)
{
    int f = findNode(from, "connectNodes");
    int t = findNode(to, "connectNodes");
    if (len <= 0)
        len = defaultEdgeLen;
    // The spring pulls the centres apart by the requested length plus room
    // for both boxes (their smaller dimension each).
    const Node &nf = nodes[f], &nt = nodes[t];
    len += std::min(nt.sx, nt.sy) * 2 + std::min(nf.sx, nf.sy) * 2;
    edges.push_back(Edge{f, t, len});
}

void BasicSpringEmbedderLayout::nodePosition(cModule *mod, int &x, int &y)
{
    const Node &n = nodes[findNode(mod, "nodePosition")];
    x = (int)n.x;
    y = (int)n.y;
}

//----------------------------------------------------------------------------
// BasicSpringEmbedderLayout: the layout

void BasicSpringEmbedderLayout::assignComponents()
{
    std::vector<std::vector<int>> neighbours(nodes.size());
    for (const Edge &e : edges) {
        neighbours[e.from].push_back(e.to);
        neighbours[e.to].push_back(e.from);
    }
    for (Node &n : nodes)
        n.component = -1;
    int next = 0;
    std::deque<int> todo;
    for (int start = 0; start < (int)nodes.size(); start++) {
        if (nodes[start].component != -1)
            continue;
        int c = next++;
        nodes[start].component = c;
        todo.push_back(start);
        while (!todo.empty()) {
            int i = todo.front();
            todo.pop_front();
            for (int j : neighbours[i]) {
                if (nodes[j].component == -1) {
                    nodes[j].component = c;
                    todo.push_back(j);
                }
            }
        }
    }
}

void BasicSpringEmbedderLayout::runLayout()
{
    iterations = 0;
    if (nodes.empty() || allNodesAreFixed)
        return;

    // The first numbers after a small seed are small; skip them.
    privRand01();
    privRand01();
    privRand01();

    for (Anchor &a : anchors) {
        a.x = 100 * privRand01();
        a.y = 100 * privRand01();
        a.vx = a.vy = 0;
    }
    for (Node &n : nodes) {
        if (!n.fixed) {
            if (n.anchor >= 0) {
                n.x = anchors[n.anchor].x + n.offx;
                n.y = anchors[n.anchor].y + n.offy;
            }
            else {
                n.x = 100 * privRand01();
                n.y = 100 * privRand01();
            }
        }
        n.vx = n.vy = 0;
    }

    if (areaMode == CONFINE_TO_AREA) {
        minx = miny = border;
        maxx = width + 2 * border;
        maxy = height + 2 * border;
    }
    else {
        minx = miny = -100000000;
        maxx = maxy = 100000000;
    }

    assignComponents();

    const bool drawing = interp && hasCanvas;
    int quietSteps = 0;
    for (int step = 1; step < maxIterations && quietSteps < 20; step++) {
        double maxForce = relax();
        iterations++;
        if (maxForce < 0.05)
            quietSteps++;
        else
            quietSteps = 0;
        if (drawing && step % 5 == 0)
            debugDraw(step);
    }

    if (drawing)
        finishDebugDraw();

    if (areaMode == SCALE_TO_AREA && !hasFixedNode)
        fitIntoArea();
}

double BasicSpringEmbedderLayout::relax()
{
    const int n = (int)nodes.size();

    // Springs.
    for (const Edge &e : edges) {
        Node &from = nodes[e.from];
        Node &to = nodes[e.to];
        if (from.fixed && to.fixed)
            continue;
        double dx = to.x - from.x;
        double dy = to.y - from.y;
        double d = std::sqrt(dx * dx + dy * dy);
        if (d == 0)
            d = 1;
        double f = (e.len - d) * attraction / d;
        double fx = f * dx, fy = f * dy;
        to.vx += fx;
        to.vy += fy;
        from.vx -= fx;
        from.vy -= fy;
    }

    // Repulsion. Positions do not change in this loop, so it reads them from
    // flat arrays; each node's sum runs over the others in node order (the
    // order of the additions and of the random draws is part of the result).
    px.resize(n);
    py.resize(n);
    pcomp.resize(n);
    for (int i = 0; i < n; i++) {
        px[i] = nodes[i].x;
        py[i] = nodes[i].y;
        pcomp[i] = nodes[i].component;
    }
    for (int i = 0; i < n; i++) {
        Node &node = nodes[i];
        if (node.fixed)
            continue;
        const double x = px[i], y = py[i];
        const int comp = pcomp[i];
        double sx = 0, sy = 0;
        for (int j = 0; j < n; j++) {
            if (j == i)
                continue;
            double dx = x - px[j];
            double dy = y - py[j];
            double g = dx * dx + dy * dy;
            if (g > (pcomp[j] == comp ? 4000000.0 : 10000.0))
                continue;
            if (g <= 1) {
                // Nodes on (nearly) the same point: push them apart at random.
                sx += privRand01();
                sy += privRand01();
            }
            else {
                sx += dx / g;
                sy += dy / g;
            }
        }
        if (sx != 0 || sy != 0) {
            node.vx += sx * repulsion;
            node.vy += sy * repulsion;
        }
    }

    // Free nodes move by their force, at most 50 per coordinate and step.
    for (Node &node : nodes) {
        if (node.fixed || node.anchor >= 0)
            continue;
        node.x += clamp(node.vx, -50, 50);
        node.y += clamp(node.vy, -50, 50);
        privRand01();
        privRand01();
        node.x = clamp(node.x, minx, maxx);
        node.y = clamp(node.y, miny, maxy);
    }

    // Damping. The largest force compares signed values, as it always has.
    double maxForce = 0;
    for (Node &node : nodes) {
        maxForce = std::max(maxForce, std::max(node.vx, node.vy));
        node.vx /= 2;
        node.vy /= 2;
    }

    // Anchors move by the sum of their nodes' forces, and take them along.
    for (Anchor &a : anchors)
        a.vx = a.vy = 0;
    for (const Node &node : nodes) {
        if (node.anchor >= 0) {
            anchors[node.anchor].vx += node.vx;
            anchors[node.anchor].vy += node.vy;
        }
    }
    for (Anchor &a : anchors) {
        a.x += clamp(a.vx, -50, 50);
        a.y += clamp(a.vy, -50, 50);
        privRand01();
        privRand01();
        a.x = clamp(a.x, minx, maxx);
        a.y = clamp(a.y, miny, maxy);
        maxForce = std::max(maxForce, std::max(a.vx, a.vy));
        a.vx /= 2;
        a.vy /= 2;
    }
    for (Node &node : nodes) {
        if (node.anchor < 0)
            continue;
        const Anchor &a = anchors[node.anchor];
        node.x = a.x + node.offx;
        node.y = a.y + node.offy;
        node.vx = a.vx / a.refs;
        node.vy = a.vy / a.refs;
    }
    return maxForce;
}

void BasicSpringEmbedderLayout::fitIntoArea()
{
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    for (size_t i = 0; i < nodes.size(); i++) {
        const Node &n = nodes[i];
        double x1 = n.x - n.sx, y1 = n.y - n.sy, x2 = n.x + n.sx, y2 = n.y + n.sy;
        if (i == 0 || x1 < bx1)
            bx1 = x1;
        if (i == 0 || y1 < by1)
            by1 = y1;
        if (i == 0 || x2 > bx2)
            bx2 = x2;
        if (i == 0 || y2 > by2)
            by2 = y2;
    }

    if (hasAnchoredNode) {
        // Rows, rings and matrices keep their spacing: move only.
        for (Node &n : nodes) {
            n.x += border - bx1;
            n.y += border - by1;
        }
        return;
    }

    // Shrink to fit, never enlarge. A box without extent (nodes of size 0 on
    // one point) needs no shrinking.
    double fx = 1, fy = 1;
    if (bx2 > bx1)
        fx = std::min(1.0, (width - 2 * border) / (bx2 - bx1));
    if (by2 > by1)
        fy = std::min(1.0, (height - 2 * border) / (by2 - by1));
    for (Node &n : nodes) {
        n.x = border + (n.x - bx1) * fx;
        n.y = border + (n.y - by1) * fy;
    }
}

//----------------------------------------------------------------------------
// Progress drawing

void BasicSpringEmbedderLayout::debugDraw(int step)
{
    const std::string c = tclQuoted(canvas);
    if (!evalScript(interp, c + " delete all", __LINE__))
        return;
    char buf[160];
    for (const Node &n : nodes) {
        snprintf(buf, sizeof(buf), " create rectangle %g %g %g %g -outline %s -tag node",
                 n.x - n.sx, n.y - n.sy, n.x + n.sx, n.y + n.sy, colorOf(n.component));
        evalScript(interp, c + buf, __LINE__);
    }
    for (const Edge &e : edges) {
        const Node &f = nodes[e.from], &t = nodes[e.to];
        snprintf(buf, sizeof(buf), " create line %g %g %g %g -fill %s",
                 f.x, f.y, t.x, t.y, colorOf(f.component));
        evalScript(interp, c + buf, __LINE__);
    }
    evalScript(interp, c + " raise node", __LINE__);
    evalScript(interp, "layouter_debugDraw_finish " + c + " {after step " + std::to_string(step) + "}",
               __LINE__);
}

void BasicSpringEmbedderLayout::finishDebugDraw()
{
    const std::string c = tclQuoted(canvas);
    evalScript(interp,
               c + " delete all\n" +
               c + " config -scrollregion {0 0 1 1}\n" +
               c + " xview moveto 0\n" +
               c + " yview moveto 0\n",
               __LINE__);
}
