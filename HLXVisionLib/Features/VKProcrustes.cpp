#include "HLXVisionLib/Features/VKProcrustes.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>
#include <cstdio>

namespace HLXVisionLib {

namespace {

VArray points_to_array(const std::vector<VPoint2D>& s)
{
    const unsigned int n = static_cast<unsigned int>(s.size());
    VArray a(2, n);
    for (unsigned int k = 0; k < n; ++k) {
        a.inq_data_ptr()[k] = s[k].x;
        a.inq_data_ptr()[n + k] = s[k].y;
    }
    return a;
}

std::vector<VPoint2D> array_to_points(const VArray& a)
{
    std::vector<VPoint2D> out;
    const unsigned int n = a.inq_no_cols();
    for (unsigned int k = 0; k < n; ++k)
        out.emplace_back(a.inq_data_ptr()[k], a.inq_data_ptr()[n + k], true);
    return out;
}

// Column k of a 2N x K matrix as a 2 x N shape, and back.
VArray column_shape(const VArray& D, unsigned int k)
{
    const unsigned int K = D.inq_no_cols(), N = D.inq_no_rows() / 2;
    VArray s(2, N);
    for (unsigned int i = 0; i < N; ++i) {
        s.inq_data_ptr()[i] = D.inq_data_ptr()[static_cast<size_t>(2 * i) * K + k];
        s.inq_data_ptr()[N + i] = D.inq_data_ptr()[static_cast<size_t>(2 * i + 1) * K + k];
    }
    return s;
}

void set_column_shape(VArray* D, unsigned int k, const VArray& s)
{
    const unsigned int K = D->inq_no_cols(), N = D->inq_no_rows() / 2;
    if (s.inq_no_elements() != 2 * N)
        return;
    for (unsigned int i = 0; i < N; ++i) {
        D->inq_data_ptr()[static_cast<size_t>(2 * i) * K + k] = s.inq_data_ptr()[i];
        D->inq_data_ptr()[static_cast<size_t>(2 * i + 1) * K + k] = s.inq_data_ptr()[N + i];
    }
}

}  // namespace

VKProcrustes::VKProcrustes() = default;

VKProcrustes::VKProcrustes(std::vector<VArray>& shapes)
{
    train(shapes);
}

VKProcrustes::VKProcrustes(std::vector<std::vector<VPoint2D>> shapes)
{
    train(std::move(shapes));
}

VKProcrustes::VKProcrustes(const VArray& data)
{
    train(data);
}

VKProcrustes::~VKProcrustes() = default;

VXmlNode VKProcrustes::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VKProcrustes");
    node.add_property("no_iterations", no_iterations);
    node.add_property("min_examples_per_cluster", min_examples_per_cluster);
    node.add_property("no_desired_clusters", no_desired_clusters);
    return node;
}

bool VKProcrustes::read_config_from_xml(const VXmlNode& node)
{
    unsigned int v = 0;
    if (node.inq_prop_val("no_iterations", &v))
        no_iterations = v;
    if (node.inq_prop_val("min_examples_per_cluster", &v))
        min_examples_per_cluster = v;
    if (node.inq_prop_val("no_desired_clusters", &v))
        no_desired_clusters = v;
    return true;
}

VXmlNode VKProcrustes::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VKProcrustesParams");
    node.add_property("no_templates", static_cast<int>(templates.size()));
    for (size_t c = 0; c < templates.size(); ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "template_%d", static_cast<int>(c));
        node.add_property(VString(key), array_to_points(templates[c]), doc);
    }
    return node;
}

bool VKProcrustes::read_params_from_xml(const VXmlNode& node)
{
    templates.clear();
    int n = 0;
    if (!node.inq_prop_val("no_templates", &n))
        n = 0;
    // The count is trusted only as far as the templates are there.
    for (int c = 0; c < n; ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "template_%d", c);
        std::vector<VPoint2D> points;
        if (!node.inq_prop_val(VString(key), &points)) {
            VWarn(VString("VKProcrustes::read_params_from_xml -- ") + VString(key) + VString(" is missing\n"));
            return false;
        }
        templates.push_back(points_to_array(points));
    }
    return true;
}

VArray VKProcrustes::normalise(const VArray& shape) const
{
    return VProcrustes().normalise(shape);
}

unsigned int VKProcrustes::landmark_rows() const
{
    for (const VArray& t : templates)
        if (!t.inq_is_empty())
            return t.inq_no_elements();
    return 0;
}

VArray VKProcrustes::align(const VArray& shape, unsigned int* cluster) const
{
    VArray result;
    double best = 1e30;
    unsigned int index = 0;
    for (unsigned int c = 0; c < templates.size(); ++c) {
        const VArray& t = templates[c];
        if (t.inq_is_empty() || !t.inq_same_size(shape))
            continue;
        VTransform2DSim sim;
        sim.set_identity();
        sim.compute(shape, t);
        const VArray aligned = sim.apply_to_array(shape);
        double d = 0.0;
        for (unsigned int i = 0; i < t.inq_no_elements(); ++i) {
            const double e = aligned.inq_data_ptr()[i] - t.inq_data_ptr()[i];
            d += e * e;
        }
        if (d < best) {
            best = d;
            index = c;
            result = aligned;
        }
    }
    if (cluster != nullptr)
        *cluster = index;
    return result;
}

VArray VKProcrustes::align(const VArray& data, VArray* labels) const
{
    const unsigned int rows = landmark_rows();
    if (rows == 0 || data.inq_no_rows() != rows || data.inq_no_dims() > 2) {
        VWarn("VKProcrustes::align -- the data must be a 2N x K matrix\n");
        return VArray();
    }
    const unsigned int K = data.inq_no_cols();
    VArray out(rows, K);
    if (labels != nullptr)
        *labels = VArray(1, K);
    for (unsigned int k = 0; k < K; ++k) {
        unsigned int c = 0;
        set_column_shape(&out, k, align(column_shape(data, k), &c));
        if (labels != nullptr)
            labels->inq_data_ptr()[k] = c;
    }
    return out;
}

std::vector<VArray> VKProcrustes::align(const std::vector<VArray>& shapes, std::vector<unsigned int>* clusters) const
{
    std::vector<VArray> out;
    if (clusters != nullptr)
        clusters->clear();
    for (const VArray& s : shapes) {
        unsigned int c = 0;
        out.push_back(align(s, &c));
        if (clusters != nullptr)
            clusters->push_back(c);
    }
    return out;
}

std::vector<std::vector<VPoint2D>> VKProcrustes::align(const std::vector<std::vector<VPoint2D>>& shapes,
                                                       std::vector<unsigned int>* clusters) const
{
    std::vector<std::vector<VPoint2D>> out;
    if (clusters != nullptr)
        clusters->clear();
    for (const std::vector<VPoint2D>& s : shapes) {
        unsigned int c = 0;
        out.push_back(align(s, &c));
        if (clusters != nullptr)
            clusters->push_back(c);
    }
    return out;
}

std::vector<VPoint2D> VKProcrustes::align(const std::vector<VPoint2D>& shape, unsigned int* cluster) const
{
    return array_to_points(align(points_to_array(shape), cluster));
}

unsigned int VKProcrustes::inq_cluster_index(const std::vector<VPoint2D>& shape) const
{
    if (templates.empty()) {
        VWarn("VKProcrustes::inq_cluster_index -- the clusters do not exist");
        return 0;
    }
    if (2 * shape.size() != landmark_rows()) {
        VWarn("VKProcustes::inq_cluster_index -- the input vector is not the correct length");
        return 0;
    }
    std::vector<unsigned int> set;
    for (unsigned int i = 0; i < shape.size(); ++i)
        if (shape[i].inq_is_set())
            set.push_back(i);
    if (set.size() < 3) {
        VWarn("VKProcrustes::inq_cluster_index -- the input vector does not have enough defined points");
        return 0;
    }
    const unsigned int M = static_cast<unsigned int>(set.size());
    VArray s(2, M);
    for (unsigned int m = 0; m < M; ++m) {
        s.inq_data_ptr()[m] = shape[set[m]].x;
        s.inq_data_ptr()[M + m] = shape[set[m]].y;
    }
    double best = 1e30;
    unsigned int index = 0;
    for (unsigned int c = 0; c < templates.size(); ++c) {
        const VArray& t = templates[c];
        // Templates read from a file may differ in size: such a one is skipped.
        if (t.inq_is_empty() || t.inq_no_rows() != 2 || t.inq_no_cols() != shape.size())
            continue;
        const unsigned int N = t.inq_no_cols();
        VArray tm(2, M);
        for (unsigned int m = 0; m < M; ++m) {
            tm.inq_data_ptr()[m] = t.inq_data_ptr()[set[m]];
            tm.inq_data_ptr()[M + m] = t.inq_data_ptr()[N + set[m]];
        }
        VTransform2DSim sim;
        sim.set_identity();
        sim.compute(s, tm);
        // The next template starts from this aligned form.
        s = sim.apply_to_array(s);
        double d = 0.0;
        for (unsigned int i = 0; i < 2 * M; ++i) {
            const double e = tm.inq_data_ptr()[i] - s.inq_data_ptr()[i];
            d += e * e;
        }
        d = std::sqrt(d);
        if (d < best) {
            best = d;
            index = c;
        }
    }
    return index;
}

std::vector<VPoint2D> VKProcrustes::inq_template(unsigned int c) const
{
    if (c >= templates.size()) {
        VWarn("VKProcrustes::inq_template -- argument exceeds number of clusters");
        return {};
    }
    return array_to_points(templates[c]);
}

VArray VKProcrustes::inq_template_array(unsigned int c) const
{
    if (c >= templates.size()) {
        VWarn("VKProcrustes::inq_template_array -- argument exceeds number of clusters");
        return VArray();
    }
    return templates[c];
}

void VKProcrustes::refine(VArray* D, VArray* labels, VArray* previous)
{
    const unsigned int rows = D->inq_no_rows();
    for (unsigned int it = 0; it < no_iterations; ++it) {
        const size_t C = templates.size();
        std::vector<VArray> sums(C, VArray(2, rows / 2));
        std::vector<unsigned int> members(C, 0);
        const VArray aligned = align(*D, labels);
        if (aligned.inq_is_empty())
            return;
        *D = aligned;
        for (unsigned int k = 0; k < D->inq_no_cols(); ++k) {
            const unsigned int c = static_cast<unsigned int>(labels->inq_data_ptr()[k]);
            const VArray s = column_shape(*D, k);
            for (unsigned int i = 0; i < s.inq_no_elements(); ++i)
                sums[c].inq_data_ptr()[i] += s.inq_data_ptr()[i];
            ++members[c];
        }
        for (size_t c = 0; c < C; ++c) {
            if (members[c] == 0) {
                VWarn("VKProcrustes::train -- a cluster has lost all its shapes\n");
                templates[c] = VArray();
                continue;
            }
            templates[c] = normalise(sums[c]);
        }
        if (labels->inq_same_size(*previous) && *labels == *previous)
            return;
        *previous = *labels;
    }
}

void VKProcrustes::train(std::vector<VArray>& shapes)
{
    const size_t K = shapes.size();
    if (K < 2 * static_cast<size_t>(min_examples_per_cluster)) {
        VWarn("VKProcrustes::train -- insuffient examples for desired cluster size");
        return;
    }
    if (K == 0)
        return;
    const unsigned int N = shapes[0].inq_no_cols();
    for (const VArray& s : shapes)
        if (s.inq_no_dims() > 2 || s.inq_no_rows() != 2 || s.inq_no_cols() != N || N == 0) {
            VWarn("VKProcrustes::train -- the shapes must all be 2 x N arrays of one size\n");
            return;
        }
    if (no_desired_clusters == 0 || no_desired_clusters >= K) {
        VWarn("VKProcrustes::train -- the number of clusters must lie between 1 and the number of shapes\n");
        return;
    }
    VProcrustes global;
    global.train(shapes);
    VArray D(2 * N, static_cast<unsigned int>(K));
    for (unsigned int k = 0; k < K; ++k) {
        shapes[k] = global.align(shapes[k]);
        set_column_shape(&D, k, shapes[k]);
    }
    VDimRedKMeans km;
    km.set_no_clusters(no_desired_clusters);
    km.train(D);
    const VArray centres = km.inq_all_cluster_centers();
    if (centres.inq_no_rows() != 2 * N || centres.inq_no_cols() == 0) {
        VWarn("VKProcrustes::train -- the clustering found no centres\n");
        return;
    }
    templates.clear();
    for (unsigned int c = 0; c < centres.inq_no_cols(); ++c)
        templates.push_back(column_shape(centres, c));
    VArray labels;
    VArray previous(1, N);
    refine(&D, &labels, &previous);
    for (;;) {
        int drop = -1;
        for (int c = static_cast<int>(templates.size()) - 1; c >= 0 && drop < 0; --c) {
            unsigned int count = 0;
            for (unsigned int k = 0; k < labels.inq_no_elements(); ++k)
                if (labels.inq_data_ptr()[k] == c)
                    ++count;
            if (count < min_examples_per_cluster)
                drop = c;
        }
        if (drop < 0)
            return;
        templates.erase(templates.begin() + drop);
        if (templates.empty())
            return;
        previous = labels;
        refine(&D, &labels, &previous);
    }
}

void VKProcrustes::train(std::vector<std::vector<VPoint2D>> shapes)
{
    std::vector<VArray> arrays;
    arrays.reserve(shapes.size());
    for (const std::vector<VPoint2D>& s : shapes)
        arrays.push_back(points_to_array(s));
    train(arrays);
}

void VKProcrustes::train(const VArray& data)
{
    if (data.inq_is_empty()) {
        VWarn("VKProcrustes::train -- the data matrix is empty\n");
        return;
    }
    if (data.inq_no_rows() % 2 != 0 || data.inq_no_dims() > 2) {
        VWarn("VKProcrustes::train -- the data matrix must have an even number of rows\n");
        return;
    }
    std::vector<VArray> shapes;
    for (unsigned int k = 0; k < data.inq_no_cols(); ++k)
        shapes.push_back(column_shape(data, k));
    train(shapes);
}

}  // namespace HLXVisionLib
