/*
 * Fits and predicts with a factor analyser trained on just the stored shapes that resemble the
 * current observation. training_data holds one shape per column and mean_shape its row means, so
 * whatever replaces the first calls compute_mean_shape right after. predict and prepare_fit bring
 * the observation into the frame of the mean, choose the nearest columns and pass them to retrain,
 * which trains the inherited factor_analyser. The base class then predicts or fits with it, so its
 * call has to come last.
 */
#include "HLXVisionLib/Models/VShapeFactorClosest.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace HLXVisionLib {

VShapeFactorClosest::VShapeFactorClosest() = default;

// The array is kept as read, without the alignment that train performs, so the file has to hold
// shapes that are aligned already.
VShapeFactorClosest::VShapeFactorClosest(const VString& data_file, int max_starts, bool project_after,
                                         bool constrain, double ratio, int closest)
{
    max_rand_starts = max_starts;
    project_to_subspace_after = project_after;
    constrain_to_subspace_flag = constrain;
    shape_data_ratio = ratio;
    no_closest = closest;
    VFile file(data_file, VFile::READ);
    VArray data;
    if (file.read_as_float(&data) && data.inq_no_rows() % 2 == 0) {
        training_data = data;
        compute_mean_shape();
    }
}

VShapeFactorClosest::~VShapeFactorClosest() = default;

// Values lie row by row, so element (r, c) is at r * cols + c: with 4 columns, row 2 starts at 8.
// Without columns the mean is 0 instead of a division by zero.
void VShapeFactorClosest::compute_mean_shape()
{
    const unsigned int rows = training_data.inq_no_rows(), cols = training_data.inq_no_cols();
    mean_shape = VArray(rows, 1);
    for (unsigned int r = 0; r < rows; ++r) {
        double s = 0;
        for (unsigned int c = 0; c < cols; ++c)
            s += training_data.inq_data_ptr()[r * cols + c];
        mean_shape.inq_data_ptr()[r] = cols > 0 ? s / cols : 0.0;
    }
    no_points = static_cast<int>(rows / 2);
}

VXmlNode VShapeFactorClosest::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VShapeFactorClosest");
    node.add_property("no_closest", no_closest);
    node.add_child(VShapeFactor::write_config_to_xml(doc));
    return node;
}

bool VShapeFactorClosest::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_closest", &no_closest);
    // The base settings are taken from the first child, so nothing may be written ahead of them.
    VShapeFactor::read_config_from_xml(node.inq_first_child());
    return true;
}

VXmlNode VShapeFactorClosest::write_params_to_xml(VXmlDoc& doc, VString path)
{
    // A path of dir/model.xml gives dir/model_FA_CL.bin. The mean is not written, as reading works
    // it out again.
    const VString side = path.inq_replace_extension("bin").inq_insert_before_extension("_FA_CL");
    VXmlNode node(doc, "VShapeFactorClosestParams");
    node.add_property("data_filename", side);
    VFile file(side, VFile::WRITE);
    file.write_as_float(training_data);
    return node;
}

bool VShapeFactorClosest::read_params_from_xml(const VXmlNode& node)
{
    VString side;
    node.inq_prop_val("data_filename", &side);
    // VFile raises a failed open, so a missing file is turned into a warning and false beforehand.
    if (side.inq_is_empty() || !QFile::exists(side.to_q_string())) {
        VWarn(VString("VShapeFactorClosest::read_params_from_xml -- cannot find data file: ") + side + VString("\n"));
        return false;
    }
    VFile file(side, VFile::READ);
    // A local array takes the data first, so a failed read or an odd row count leaves the current
    // shapes in place.
    VArray data;
    if (!file.read_as_float(&data) || data.inq_no_rows() % 2 != 0 || data.inq_no_elements() == 0)
        return false;
    training_data = data;
    compute_mean_shape();
    return true;
}

bool VShapeFactorClosest::train(const VArray& data)
{
    if (data.inq_no_elements() == 0 || data.inq_no_rows() % 2 != 0)
        return false;
    VProcrustes fresh;
    fresh.train(VArray(data));
    const VArray aligned = fresh.align(data);
    if (aligned.inq_no_elements() == 0)
        return false;
    training_data = aligned;
    compute_mean_shape();
    return true;
}

bool VShapeFactorClosest::retrain(const VArray& columns)
{
    if (columns.inq_no_elements() == 0)
        return false;
    // The clamp matters because a negative count cast to unsigned would become a huge one.
    return factor_analyser.train(columns, static_cast<unsigned int>(std::max(no_factors, 0)), 100);
}

VPoint2DVec VShapeFactorClosest::predict(const VPoint2DVec& partial)
{
    const unsigned int n = mean_shape.inq_no_elements() / 2;
    if (n == 0 || partial.inq_no_points() != n) {
        VWarn("VShapeFactor::predict -- the partial shape must hold one point per model point\n");
        return VPoint2DVec();
    }
    // With points 0 and 2 set, rows becomes 0, 1, 4, 5 and b holds the two aligned points in that
    // same order, so each entry of b is compared with its own coordinate in restricted.
    std::vector<double> rows;
    std::vector<VPoint2D> known, template_points;
    for (unsigned int i = 0; i < n; ++i)
        if (partial[i].inq_is_set()) {
            rows.push_back(2 * i);
            rows.push_back(2 * i + 1);
            known.push_back(partial[i]);
            template_points.emplace_back(mean_shape.inq_data_ptr()[2 * i], mean_shape.inq_data_ptr()[2 * i + 1], true);
        }
    if (!known.empty()) {
        VTransform2DSim S;
        S.compute(known, template_points);
        VArray b(static_cast<unsigned int>(rows.size()), 1);
        for (size_t k = 0; k < known.size(); ++k) {
            const VPoint2D q = S.apply(known[k]);
            b.inq_data_ptr()[2 * k] = q.x;
            b.inq_data_ptr()[2 * k + 1] = q.y;
        }
        const VArray restricted =
            training_data.inq_rows_by_index(VArray(rows.data(), static_cast<unsigned int>(rows.size())));
        const VArray idx = restricted.inq_closest_column_indices(b, static_cast<unsigned int>(std::max(no_closest, 0)));
        // Distances use the set rows alone, but the columns are taken at full height, because the
        // analyser must also learn the coordinates missing from partial.
        retrain(training_data.inq_cols_by_index(idx));
    }
    return VShapeFactor::predict(partial);
}

bool VShapeFactorClosest::prepare_fit(const std::vector<VConfidenceMapBase*>& list)
{
    const unsigned int n = mean_shape.inq_no_elements() / 2;
    if (list.size() != n || n == 0 || std::find(list.begin(), list.end(), nullptr) != list.end()) {
        VWarn("VShapeFactorClosest::fit -- the number of confidence maps is wrong\n");
        return false;
    }
    std::vector<VPoint2D> maxima, template_points;
    for (unsigned int i = 0; i < n; ++i) {
        maxima.push_back(list[i]->inq_max_position());
        template_points.emplace_back(mean_shape.inq_data_ptr()[2 * i], mean_shape.inq_data_ptr()[2 * i + 1], true);
    }
    VTransform2DSim S;
    // A map's maximum may lie far from its point, so the similarity is estimated robustly here,
    // where predict uses the plain one on the points it is given.
    S.compute_robust(maxima, template_points, 10.0, 50, 2, nullptr);
    VArray m(2 * n, 1);
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D q = S.apply(maxima[i]);
        m.inq_data_ptr()[2 * i] = q.x;
        m.inq_data_ptr()[2 * i + 1] = q.y;
    }
    retrain(training_data.inq_closest_columns(m, static_cast<unsigned int>(std::max(no_closest, 0))));
    return true;
}

VPoint2DVec VShapeFactorClosest::fit(std::vector<VConfidenceMapBase*> list)
{
    if (!prepare_fit(list))
        return VPoint2DVec();
    return VShapeFactor::fit(std::move(list));
}

// initial has no say in which shapes are chosen: the map maxima decide that, and initial is only
// the start of the base fit.
VPoint2DVec VShapeFactorClosest::fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> list)
{
    if (!prepare_fit(list))
        return VPoint2DVec();
    return VShapeFactor::fit(initial, std::move(list));
}

void VShapeFactorClosest::copy_config(VShapeBase* other)
{
    // The static_cast below relies on this name check, which refuses a plain VShapeFactor too.
    if (other == nullptr || other->inq_sub_component_name() != "VShapeFactorClosest") {
        VWarn("VShapeFactorClosest::copy_config -- the pointer is not valid\n");
        return;
    }
    no_closest = static_cast<VShapeFactorClosest*>(other)->no_closest;
}

}  // namespace HLXVisionLib
