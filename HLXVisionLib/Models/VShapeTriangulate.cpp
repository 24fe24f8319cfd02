/*
 * Training fits a Gaussian to each ordered pair of points, and solving uses those models to pick
 * one position estimate per point. Each confidence map becomes a free variable whose states are
 * its estimates, tied to an observed variable that carries the unary costs. Triangulation edges of
 * the mean shape add the pairwise costs, and VFactorGraph then finds the joint best states. The
 * pair models must come from train or read_params_from_xml before solve can use them, and the
 * graph is rebuilt on each solve.
 */
#include "HLXVisionLib/Models/VShapeTriangulate.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"
#include "HLXVisionLib/Models/VFactorGraph.h"

#include <cmath>
#include <limits>
#include <utility>

namespace HLXVisionLib {

VShapeTriangulate::VShapeTriangulate() = default;

VShapeTriangulate::~VShapeTriangulate() = default;

// The mean shape goes into the node and the pair models into the side file, count first and then
// one list per point, which is the order the reader expects. A failed write only warns, so the
// caller still gets a node that names the side file.
VXmlNode VShapeTriangulate::write_params_to_xml(VXmlDoc& doc, VString path)
{
    const VString side = side_file_path(path);
    VXmlNode node(doc, "VShapeTriangulateParams");
    node.add_property("mean_shape", mean_shape, doc);
    node.add_property("src", side);
    const bool written = write_side_file(side, [this](VFile& file) {
        bool ok = file.write(static_cast<int>(pair_models.size()));
        for (const std::vector<VProbModelMVarGauss>& list : pair_models)
            ok = ok && file.write(list);
        return ok;
    });
    if (!written)
        VWarn(VString("VShapeTriangulate::write_params_to_xml -- cannot write ") + side + VString("\n"));
    return node;
}

// Everything is read into locals and checked there. The members change only once the whole table
// has passed, so a false return leaves the earlier mean shape and pair models in place.
bool VShapeTriangulate::read_params_from_xml(const VXmlNode& node)
{
    VPoint2DVec mean;
    VString side;
    if (!read_mean_and_side(node, &mean, &side))
        return false;
    VFile file(side, VFile::READ);
    int count = 0;
    // Every list holds at least its own 32-bit count.
    if (!file.read(&count) || !file.inq_count_fits(count, 4))
        return false;
    const unsigned int n = mean.inq_no_points();
    // The table must be square, N lists of N models for N mean points, because inq_pairwise_cost
    // looks up [a][b] directly with point numbers.
    if (static_cast<unsigned int>(count) != n) {
        VWarn("VShapeTriangulate::read_params_from_xml -- the pair models do not fit the mean shape\n");
        return false;
    }
    std::vector<std::vector<VProbModelMVarGauss>> table;
    for (int a = 0; a < count; ++a) {
        std::vector<VProbModelMVarGauss> list;
        if (!file.read(&list))
            return false;
        if (list.size() != n) {
            VWarn("VShapeTriangulate::read_params_from_xml -- the pair models do not fit the mean shape\n");
            return false;
        }
        // Each model needs four dimensions, two coordinates for each point of the pair.
        for (const VProbModelMVarGauss& g : list)
            if (g.inq_no_dims() != 4) {
                VWarn("VShapeTriangulate::read_params_from_xml -- the pair models do not fit the mean shape\n");
                return false;
            }
        table.push_back(std::move(list));
    }
    mean_shape = mean;
    pair_models = std::move(table);
    no_points = static_cast<int>(n);
    return true;
}

// If the alignment fails, the method returns before pair_models is cleared, so the old table
// survives.
bool VShapeTriangulate::train(const VArray& data)
{
    VArray aligned;
    if (!train_mean_shape(data, &aligned))
        return false;
    // Each point takes two rows of the aligned data, so 10 rows give 5 points and 25 pair models.
    const unsigned int n = aligned.inq_no_rows() / 2;
    pair_models.clear();
    for (unsigned int a = 0; a < n; ++a) {
        std::vector<VProbModelMVarGauss> list;
        // Both orders and the diagonal are fitted. An edge (a, b) can thus be looked up as it
        // comes, without swapping its ends or transposing the costs.
        for (unsigned int b = 0; b < n; ++b)
            list.push_back(fit_pair_model(aligned, a, b));
        pair_models.push_back(std::move(list));
    }
    no_points = static_cast<int>(n);
    return true;
}

// A map number out of range gives an empty array. A confidence of 1 costs 0, 0.5 costs about
// 0.693, and 0 costs infinity.
VArray VShapeTriangulate::inq_unary_cost(int k) const
{
    if (k < 0 || static_cast<size_t>(k) >= maps.size())
        return VArray();
    const VConfidenceMapBase* m = maps[static_cast<size_t>(k)];
    const unsigned int K = m->inq_no_estimates();
    VArray c(K, 1);
    for (unsigned int j = 0; j < K; ++j)
        c.inq_data_ptr()[j] = -std::log(m->inq_estimate_confidence(j));
    return c;
}

VArray VShapeTriangulate::inq_pairwise_cost(const VTransform2DSim& T, int a, int b) const
{
    const int n = static_cast<int>(pair_models.size());
    // Both indices must lie inside the table and the maps, and row a must be full length, before
    // anything is dereferenced. A failed check gives an empty array.
    if (a < 0 || b < 0 || a >= n || b >= n || static_cast<size_t>(std::max(a, b)) >= maps.size() ||
        pair_models[static_cast<size_t>(a)].size() != static_cast<size_t>(n))
        return VArray();
    const VConfidenceMapBase* ma = maps[static_cast<size_t>(a)];
    const VConfidenceMapBase* mb = maps[static_cast<size_t>(b)];
    const VProbModelMVarGauss& g = pair_models[static_cast<size_t>(a)][static_cast<size_t>(b)];
    const unsigned int Ka = ma->inq_no_estimates(), Kb = mb->inq_no_estimates();
    // Rows follow the estimates of a and columns those of b, stored row by row: with Kb = 5, entry
    // (2, 3) lies at 2 * 5 + 3 = 13.
    VArray Q(Ka, Kb);
    for (unsigned int i = 0; i < Ka; ++i)
        for (unsigned int j = 0; j < Kb; ++j)
            Q.inq_data_ptr()[static_cast<size_t>(i) * Kb + j] =
                -pair_log_density(g, T, ma->inq_estimate_position(i), mb->inq_estimate_position(j));
    return Q;
}

std::vector<std::pair<int, int>> VShapeTriangulate::inq_shape_edges() const
{
    std::vector<std::pair<int, int>> out;
    const unsigned int n = mean_shape.inq_no_points();
    // A single point has no partner, so there are no edges and no mesh is built.
    if (n < 2)
        return out;
    // The enlarged rectangle encloses the points, and its four corners take mesh vertices 0 to 3.
    // This is why point numbers start at vertex 4 below.
    VRect R(mean_shape, true);
    R.rescale_height_width(1.5);
    VMesh mesh(R);
    mesh.add_points(mean_shape);
    const unsigned int V = mesh.inq_no_vertices();
    // Mesh vertex v >= 4 is the mean point it coincides with: point v - 4
    // unless the mesh merged or dropped a point.
    std::vector<int> point_of(V, -1);
    for (unsigned int v = 4; v < V; ++v) {
        // With 5 points and 9 vertices nothing was merged, and vertex 6 is point 2. With fewer
        // vertices the numbering has shifted, so the nearest mean point is searched instead.
        if (V == n + 4) {
            point_of[v] = static_cast<int>(v - 4);
            continue;
        }
        const VPoint2D p = mesh.inq_vertex(v, false);
        double nearest = std::numeric_limits<double>::infinity();
        for (unsigned int k = 0; k < n; ++k) {
            const double d = std::hypot(mean_shape[k].x - p.x, mean_shape[k].y - p.y);
            // The strict comparison keeps the lowest index on a tie, so of two coinciding points
            // the later one gets no edge through this search.
            if (d < nearest) {
                nearest = d;
                point_of[v] = static_cast<int>(k);
            }
        }
    }
    const unsigned int E = mesh.inq_no_edges();
    for (unsigned int e = 0; e < E; ++e) {
        const VMesh::Edge edge = mesh.inq_edge(e);
        if (edge.first < 4 || edge.second < 4 || static_cast<unsigned int>(edge.first) >= V ||
            static_cast<unsigned int>(edge.second) >= V)
            continue;
        const int a = point_of[static_cast<size_t>(edge.first)], b = point_of[static_cast<size_t>(edge.second)];
        // Vertices without a point are skipped, as are edges whose two ends resolve to the same
        // point, which add_edge would refuse.
        if (a >= 0 && b >= 0 && a != b)
            out.emplace_back(a, b);
    }
    return out;
}

// The n free variables must be added first so that variable k belongs to point k. The observed
// ones then follow at n + k: with three maps, point 1 has its unary edge between vertices 1 and 4.
void VShapeTriangulate::set_up_graphical_model(const VTransform2DSim& T)
{
    model.clear();
    const unsigned int n = static_cast<unsigned int>(maps.size());
    for (unsigned int k = 0; k < n; ++k)
        model.add_unobserved_variable(maps[k]->inq_no_estimates());
    for (unsigned int k = 0; k < n; ++k) {
        model.add_observed_variable(1);
        model.add_edge(k, n + k, inq_unary_cost(static_cast<int>(k)));
    }
    for (const std::pair<int, int>& e : inq_shape_edges())
        model.add_edge(static_cast<unsigned int>(e.first), static_cast<unsigned int>(e.second),
                       inq_pairwise_cost(T, e.first, e.second));
}

// Both scores come from the same model, so they can be compared: before is for the states chosen
// without pair costs, after is for the joint solution. On a false return none of the three outputs
// is written.
bool VShapeTriangulate::solve(const VTransform2DSim& T, std::vector<unsigned int>* states, double* before,
                              double* after)
{
    const unsigned int n = static_cast<unsigned int>(maps.size());
    set_up_graphical_model(T);
    // The MAP state of every position variable (variable k for point k); a
    // one-estimate map's variable has its single state.
    const std::vector<unsigned int> by_vertex = VFactorGraph(model).max_product_states();
    // The result is indexed by vertex, free variables first, so its first n entries are the
    // labelling that inq_score expects.
    if (by_vertex.size() < model.inq_no_vertices() || by_vertex.size() < n)
        return false;
    states->assign(by_vertex.begin(), by_vertex.begin() + n);
    // The lowest unary cost is the highest confidence, so this is each map's best estimate on its
    // own.
    std::vector<unsigned int> independent(n);
    for (unsigned int k = 0; k < n; ++k)
        independent[k] = inq_unary_cost(static_cast<int>(k)).inq_arg_min_index();
    *after = model.inq_score(*states);
    *before = model.inq_score(independent);
    return true;
}

}  // namespace HLXVisionLib
