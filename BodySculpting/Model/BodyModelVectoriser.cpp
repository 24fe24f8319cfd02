/*
 * Turns a person into one flat column of doubles and back, and builds masks, averages and display
 * weights over the same rows. Reading, writing and searching walk the curve sets in order with a
 * running row r, so these walks must advance r by the same block sizes. The non-static methods
 * share the cached vector_length, which the first person given fixes; set_model_curves and
 * find_row take their sizes from the person at hand. The writers check their input before they
 * touch the person, then put in the joints, followed for a whole vector by prior means and
 * offsets, set by set.
 */
#include "BodySculpting/Model/BodyModelVectoriser.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <algorithm>
#include <cmath>

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyCurveSetPositioner;
using BodySculpting::BodyModel;
using BodySculpting::BodyModels;
using BodySculpting::Skeleton;
using BodySculpting::SkeletonInitialiser;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

// Each joint takes two rows, x then y, so the joint count below is half of this: 32 rows hold 16
// joints.
const int s_skeleton_rows = static_cast<int>(SkeletonInitialiser::inq_no_skeleton_variables());
const int s_no_joints = s_skeleton_rows / 2;

// A curve of n splines has n + 1 knots, hence the + 1: two curves of 12 splines give 26. This is
// the height of one block, and a set takes up two blocks of that height.
int set_positions(const BodyCurveSet* set)
{
    int s = 0;
    for (const BodyCurve* c : set->inq_curves())
        s += c->inq_no_splines() + 1;
    return s;
}

// The prior of the set spans its positions.
bool prior_fits(const BodyCurveSet* set, VArray* mean)
{
    *mean = set->inq_curve_positioner()->inq_gaussian().inq_mean();
    // The second test refuses an empty mean for a set without positions, where 0 == 0 would pass.
    // The mean is stored through the pointer in either case, so it may be copied by position count
    // only when this returns true.
    return static_cast<int>(mean->inq_no_elements()) == set_positions(set) && mean->inq_no_elements() > 0;
}

// Rejects NaN as well as both infinities. Only the first n values are read, so a longer vector may
// hold anything after them; n of 0 gives true.
bool all_finite(const double* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// A count of 0 or less gives an empty array. Without the test a negative count would turn into a
// huge unsigned size in the cast.
VArray zero_column(int n)
{
    return n > 0 ? VArray(static_cast<unsigned int>(n), 1u) : VArray();
}

}  // namespace

// Each set counts twice, once for its magnitudes and once for its offsets. A person with a single
// set of 26 positions has 32 + 2 x 26 = 84 rows, and one without sets still has the skeleton rows.
int BodyModelVectoriser::s_inq_vector_length(const BodyModel* model)
{
    if (model == nullptr)
        return 0;
    int s = 0;
    for (const BodyCurveSet* set : model->inq_curve_sets())
        s += set_positions(set);
    return s_skeleton_rows + 2 * s;
}

int BodyModelVectoriser::length(const BodyModel* model)
{
    // Zero stands for not yet known, so a null person fixes nothing and a later one can still set
    // the length. Once it is known the argument is ignored, which is why inq_body_model_vector and
    // inq_curve_opacity compare it with the person's own length.
    if (vector_length == 0 && model != nullptr)
        vector_length = s_inq_vector_length(model);
    return vector_length;
}

int BodyModelVectoriser::inq_body_model_vector_length(const BodyModel* model)
{
    // A null person is accepted once the length is known, since the cached value then answers
    // without one.
    if (model == nullptr && vector_length == 0) {
        VWarn("BodyModelVectoriser::inq_body_model_vector_length -- no body model given\n");
        return 0;
    }
    return length(model);
}

VArray BodyModelVectoriser::inq_body_model_vector(const BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelVectoriser::inq_body_model_vector -- no body model given\n");
        return VArray();
    }
    const int L = length(model);
    // The column is allocated with the cached length but filled by walking this person's curves.
    // If the two totals differed, the copies below would run past the end or stop short of it.
    if (s_inq_vector_length(model) != L) {
        VWarn("BodyModelVectoriser::inq_body_model_vector -- the person's curve sets do not have the vector's "
              "length %d\n",
              L);
        return VArray();
    }
    VArray v = zero_column(L);
    double* out = v.inq_data_ptr();
    const VArray xy = model->inq_skeleton()->inq_vertex_position_xy_vector();
    // The smaller count keeps a longer joint list from running into the first magnitude block;
    // with a shorter one the remaining skeleton rows stay 0.
    std::copy_n(xy.inq_data_ptr(), std::min<int>(static_cast<int>(xy.inq_no_elements()), s_skeleton_rows), out);
    int r = s_skeleton_rows;
    for (const BodyCurveSet* set : model->inq_curve_sets()) {
        VArray mean;
        const int s = set_positions(set);
        if (prior_fits(set, &mean))
            std::copy_n(mean.inq_data_ptr(), s, out + r);
        // The row advances even when the prior did not fit, so the offsets block keeps its place
        // and only the magnitude rows stay 0.
        r += s;
        for (const BodyCurve* c : set->inq_curves()) {
            const VArray offsets = c->transform.inq_offsets();
            const int k = c->inq_no_splines() + 1;
            // The curve owns k rows however many offsets it stores: surplus offsets are dropped,
            // and rows without an offset stay 0.
            std::copy_n(offsets.inq_data_ptr(), std::min<int>(k, static_cast<int>(offsets.inq_no_elements())),
                        out + r);
            r += k;
        }
    }
    return v;
}

VArray BodyModelVectoriser::inq_body_model_array(const BodyModels* models)
{
    if (models == nullptr || models->inq_no_body_models() == 0)
        return VArray();
    // Person 0 supplies the length only if none is cached yet. A null person 0 with nothing cached
    // gives 0 and so an empty result.
    const int L = length(models->inq_body_model(0));
    if (L <= 0)
        return VArray();
    VArray a(static_cast<unsigned int>(L), models->inq_no_body_models());
    for (unsigned int i = 0; i < models->inq_no_body_models(); ++i) {
        const VArray v = inq_body_model_vector(models->inq_body_model(i));
        // One person of another length discards the whole array, so a training array cannot
        // contain a column of zeros standing for a refused person.
        if (static_cast<int>(v.inq_no_elements()) != L) {
            VWarn("BodyModelVectoriser::inq_body_model_array -- person %u does not have the vector length %d\n", i,
                  L);
            return VArray();
        }
        a.set_col(static_cast<int>(i), v);
    }
    return a;
}

// --- Skeleton -------------------------------------------------------------------------

namespace {

// Joint j is read at 2j x stride and (2j + 1) x stride. Stride 1 reads a plain vector; a stride
// equal to the column count reads down one column, so with 5 columns the y of joint 3 lies 7 x 5 =
// 35 doubles after the start. All points are gathered before the skeleton is touched, so a bad
// value at joint 15 leaves joints 0 to 14 as they were.
bool write_joints(Skeleton* skeleton, const double* p, unsigned int stride, const char* where)
{
    std::vector<VPoint2D> points;
    points.reserve(s_no_joints);
    for (int j = 0; j < s_no_joints; ++j) {
        const double x = p[static_cast<size_t>(2 * j) * stride], y = p[static_cast<size_t>(2 * j + 1) * stride];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            VWarn("%s -- joint %d of the vector is not finite\n", where, j);
            return false;
        }
        points.emplace_back(x, y, true);
    }
    if (skeleton->inq_vertices().size() != points.size()) {
        // The skeleton's own warning for a wrong point count.
        skeleton->set_vertex_position_vector(points);
        return false;
    }
    skeleton->set_vertex_position_vector(points);
    return true;
}

}  // namespace

bool BodyModelVectoriser::set_skeleton(Skeleton* skeleton, const VArray& v) const
{
    if (skeleton == nullptr) {
        VWarn("BodyModelVectoriser::set_skeleton -- no skeleton given\n");
        return false;
    }
    // Only the leading skeleton rows are used, so both a whole shape vector and a bare list of
    // joint coordinates are accepted.
    if (static_cast<int>(v.inq_no_elements()) < s_skeleton_rows) {
        VWarn("BodyModelVectoriser::set_skeleton -- the vector holds %u values, fewer than %d\n", v.inq_no_elements(),
              s_skeleton_rows);
        return false;
    }
    return write_joints(skeleton, v.inq_data_ptr(), 1, "BodyModelVectoriser::set_skeleton");
}

bool BodyModelVectoriser::set_skeleton(BodyModel* model, const VArray& v) const
{
    if (model == nullptr) {
        VWarn("BodyModelVectoriser::set_skeleton -- no body model given\n");
        return false;
    }
    // Only the joints are handed on here; unlike set_model_curves, this refreshes neither the face
    // rectangle nor the curve sets.
    return set_skeleton(model->inq_skeleton(), v);
}

bool BodyModelVectoriser::set_skeleton_from_column(Skeleton* skeleton, const VArray& a, unsigned int col)
{
    // The null test has to come first, and col >= cols also refuses an array without columns. More
    // than one layer is refused because the stride used below describes a single layer.
    if (skeleton == nullptr || col >= a.inq_no_cols() || static_cast<int>(a.inq_no_rows()) < s_skeleton_rows ||
        a.inq_no_layers() > 1) {
        VWarn("BodyModelVectoriser::set_skeleton_from_column -- no skeleton, or no column %u of %d rows\n", col,
              s_skeleton_rows);
        return false;
    }
    // Element (row, col) lies at row x cols + col, so starting at col and stepping by the column
    // count visits one row after another.
    return write_joints(skeleton, a.inq_data_ptr() + col, a.inq_no_cols(),
                        "BodyModelVectoriser::set_skeleton_from_column");
}

// --- Writing a vector -----------------------------------------------------------------

bool BodyModelVectoriser::set_model_curves(BodyModel* model, const VArray& v) const
{
    if (model == nullptr) {
        VWarn("BodyModelVectoriser::set_model_curves -- no body model given\n");
        return false;
    }
    // Computed from this person rather than taken from the cache, which keeps the method const and
    // independent of whichever person the vectoriser saw first.
    const int L = s_inq_vector_length(model);
    // A single row is as good as a single column because the values are read in storage order. A
    // longer vector is allowed; its surplus values are neither checked nor used.
    if (static_cast<int>(v.inq_no_elements()) < L || (v.inq_no_cols() != 1 && v.inq_no_rows() != 1)) {
        VWarn("BodyModelVectoriser::set_model_curves -- expects a vector of at least %d values, not %u x %u\n", L,
              v.inq_no_rows(), v.inq_no_cols());
        return false;
    }
    const double* in = v.inq_data_ptr();
    if (!all_finite(in, L)) {
        VWarn("BodyModelVectoriser::set_model_curves -- the vector holds a value that is not finite\n");
        return false;
    }
    // All sets are checked before any is written. Checking inside the write loop could stop with
    // the joints and the earlier sets already changed.
    const std::vector<BodyCurveSet*> sets = model->inq_curve_sets();
    for (size_t k = 0; k < sets.size(); ++k) {
        VArray mean;
        if (!prior_fits(sets[k], &mean)) {
            VWarn("BodyModelVectoriser::set_model_curves -- the prior of curve set %u does not span its positions\n",
                  static_cast<unsigned int>(k));
            return false;
        }
    }
    // Together with the finite check above, this covers both ways write_joints can return false,
    // which is why its result is not tested below.
    if (model->inq_skeleton()->inq_vertices().size() != static_cast<size_t>(s_no_joints)) {
        VWarn("BodyModelVectoriser::set_model_curves -- the person's skeleton does not have %d joints\n", s_no_joints);
        return false;
    }

    // The joints go in first because the face rectangle is derived from them in the next step.
    write_joints(model->inq_skeleton(), in, 1, "BodyModelVectoriser::set_model_curves");
    if (model->inq_face() != nullptr)
        model->inq_face()->set_face_rect_from_skeleton(model->inq_skeleton());
    int r = s_skeleton_rows;
    for (BodyCurveSet* set : sets) {
        BodyCurveSetPositioner* positioner = set->inq_curve_positioner();
        // The same count s_inq_vector_length used, so the reads at in + r end exactly at row L
        // after the last set.
        const int m = set_positions(set);
        // Only the mean of the prior changes, so it is replaced in place
        // rather than through a whole new Gaussian.
        positioner->set_mean(VArray(in + r, static_cast<unsigned int>(m)));
        r += m;
        for (BodyCurve* c : set->inq_curves()) {
            const int k = c->inq_no_splines() + 1;
            c->transform.set_offsets(VArray(in + r, static_cast<unsigned int>(k)));
            r += k;
        }
        // Rebuilds the set from its prior, so it must follow set_mean. It is placed after the last
        // curve's offsets so that both blocks of the set are in by then.
        positioner->update_curve_set();
    }
    return true;
}

// A null person gives a default-constructed model instead of a copy. The outcome of the write is
// not returned, so a refused vector shows only in the warning and in the unchanged copy.
BodyModel BodyModelVectoriser::set_curves_from_position(const BodyModel* model, const VArray& v) const
{
    if (model == nullptr) {
        VWarn("BodyModelVectoriser::set_curves_from_position -- no body model given\n");
        return BodyModel();
    }
    BodyModel copy = model->clone_without_skin_map();
    set_model_curves(&copy, v);
    return copy;
}

// --- Positions ----------------------------------------------------------------------------

template <typename Match>
int BodyModelVectoriser::find_row(const BodyModel* model, int last_set, bool offsets, Match match)
{
    // Follows the row order inq_body_model_vector writes. Offsets searches skip a set's magnitude
    // rows before its curves; magnitude searches skip its offsets rows after them. Take sets of
    // two curves with 13 positions each: set 0, curve 1 starts at 32 + 13 = 45 for magnitudes and
    // 32 + 26 + 13 = 71 for offsets, and set 1 starts at 32 + 52 = 84.
    int r = s_skeleton_rows;
    const std::vector<BodyCurveSet*> sets = model->inq_curve_sets();
    for (int k = 0; k < static_cast<int>(sets.size()) && k <= last_set; ++k) {
        const int s = set_positions(sets[static_cast<size_t>(k)]);
        if (offsets)
            r += s;
        const std::vector<BodyCurve*> curves = sets[static_cast<size_t>(k)]->inq_curves();
        for (int i = 0; i < static_cast<int>(curves.size()); ++i) {
            // Called curve by curve until it first returns true, so a match may note facts about
            // the curve it accepts, as inq_array_mask does with the row count.
            if (match(k, i, curves[static_cast<size_t>(i)]))
                return r;
            r += curves[static_cast<size_t>(i)]->inq_no_splines() + 1;
        }
        if (!offsets)
            r += s;
    }
    return -1;
}

int BodyModelVectoriser::inq_position_in_vector(const BodyModel* model, int set, int curve, bool offsets) const
{
    int r = -1;
    // Only the set index needs a range test. A curve index out of range equals no i, so the search
    // runs to the end of that set and gives -1.
    if (model != nullptr && set >= 0 && set < static_cast<int>(model->inq_no_curve_sets()))
        r = find_row(model, set, offsets, [set, curve](int k, int i, const BodyCurve*) {
            return k == set && i == curve;
        });
    if (r < 0)
        VWarn("BodyModelVectoriser::inq_position_in_vector() -- could not find body curve\n");
    return r;
}

int BodyModelVectoriser::inq_position_in_vector(const BodyModel* model, const VString& bone_name, bool left_of_bone,
                                                bool offsets) const
{
    int r = -1;
    // The number of sets is one past the last index; the size test in find_row stops the search
    // there, so no set is left out.
    if (model != nullptr)
        r = find_row(model, static_cast<int>(model->inq_no_curve_sets()), offsets,
                     [&bone_name, left_of_bone](int, int, const BodyCurve* c) {
                         return c->inq_bone_used(bone_name) && c->params.left_of_bone == left_of_bone;
                     });
    if (r < 0)
        VWarn("BodyModelVectoriser::inq_position_in_vector() -- could not find body curve\n");
    return r;
}

// --- Masks ------------------------------------------------------------------------------------

void BodyModelVectoriser::fill_ones(VArray* mask, int first, int count)
{
    // Both ends are clipped to the mask, and an empty mask is left alone. A negative first
    // shortens the run rather than shifting it: first -2 with count 5 sets rows 0 to 2.
    const int n = static_cast<int>(mask->inq_no_elements());
    for (int i = std::max(first, 0); i < first + count && i < n; ++i)
        mask->inq_data_ptr()[i] = 1.0;
}

VArray BodyModelVectoriser::inq_skeleton_mask(const BodyModel* model)
{
    // Until a person has fixed the length, a null one gives an empty mask here.
    VArray m = zero_column(length(model));
    fill_ones(&m, 0, s_skeleton_rows);
    return m;
}

VArray BodyModelVectoriser::inq_curves_mask(const BodyModel* model)
{
    const int L = length(model);
    VArray m = zero_column(L);
    // When the length is 0 the count is negative, the loop in fill_ones does not run, and the
    // empty mask is returned.
    fill_ones(&m, s_skeleton_rows, L - s_skeleton_rows);
    return m;
}

VArray BodyModelVectoriser::block_mask(int L, const BodyModel* model, bool offsets)
{
    // A null person gives a mask of L zeros, not an empty array. Otherwise a set of 26 positions
    // starting at row 32 has magnitudes on rows 32 to 57 and offsets on rows 58 to 83, and the
    // next set starts at 84.
    VArray m = zero_column(L);
    if (model == nullptr)
        return m;
    int r = s_skeleton_rows;
    for (const BodyCurveSet* set : model->inq_curve_sets()) {
        const int s = set_positions(set);
        fill_ones(&m, offsets ? r + s : r, s);
        r += 2 * s;
    }
    return m;
}

VArray BodyModelVectoriser::inq_curves_magnitude_mask(const BodyModel* model)
{
    return block_mask(length(model), model, false);
}

VArray BodyModelVectoriser::inq_curve_offsets_mask(const BodyModel* model)
{
    return block_mask(length(model), model, true);
}

VArray BodyModelVectoriser::inq_array_mask(const BodyModel* model, const VString& bone_name, bool left_of_bone,
                                           bool offsets)
{
    const int L = length(model);
    int count = 0;
    const int r = model == nullptr
                      ? -1
                      : find_row(model, static_cast<int>(model->inq_no_curve_sets()), offsets,
                                 [&](int, int, const BodyCurve* c) {
                                     if (!c->inq_bone_used(bone_name) || c->params.left_of_bone != left_of_bone)
                                         return false;
                                     // find_row returns only the first row, so the number of rows
                                     // to fill is picked up here, from the curve that is accepted.
                                     count = c->inq_no_splines() + 1;
                                     return true;
                                 });
    // A null person ends here with an empty array even when the length is already cached.
    if (r < 0 || L <= 0) {
        VWarn("BodyModelVectoriser::inq_array_mask() -- could not find body curve\n");
        return VArray();
    }
    VArray m = zero_column(L);
    fill_ones(&m, r, count);
    return m;
}

VArray BodyModelVectoriser::inq_array_mask_lr(const BodyModel* model, const VString& bone_name, bool offsets)
{
    // The || joins the two masks row by row. As an overloaded operator it evaluates both operands,
    // so the right side is searched even when the left has no curve.
    return inq_array_mask(model, bone_name, true, offsets) || inq_array_mask(model, bone_name, false, offsets);
}

VArray BodyModelVectoriser::inq_mask(const BodyModel* model, const VStringVector& names, bool offsets)
{
    if (names.inq_no_strings() == 0)
        return offsets ? inq_curve_offsets_mask(model) : inq_curves_magnitude_mask(model);
    // The name is special only when it stands alone, and offsets then plays no part. In a longer
    // list it is looked up like any bone name.
    if (names.inq_no_strings() == 1 && names[0] == VString("all_mask")) {
        const int L = length(model);
        return L > 0 ? VArray::ones_array(static_cast<unsigned int>(L), 1u) : VArray();
    }
    VArray m = inq_array_mask_lr(model, names[0], offsets);
    for (unsigned int i = 1; i < names.inq_no_strings(); ++i)
        m = m || inq_array_mask_lr(model, names[i], offsets);
    const double sum = m.inq_sum_all();
    // An empty result has to be tested apart from a sum of 0, and a NaN sum counts as a selection.
    // The fallback below is the magnitude mask even when offsets were asked for.
    if (!m.inq_is_empty() && (sum != 0.0 || std::isnan(sum)))
        return m;
    return inq_curves_magnitude_mask(model);
}

// --- Means, opacity, visibility ---------------------------------------------------------------

VArray BodyModelVectoriser::inq_curve_mean_vector(const BodyModel* model, const VArray& v, const VString& bone_name)
{
    const int L = length(model);
    if (L <= 0 || static_cast<int>(v.inq_no_elements()) < L) {
        VWarn("BodyModelVectoriser::inq_curve_mean_vector -- expects a vector of %d values\n", L);
        return VArray();
    }
    // Both masks cover the magnitude block only, so the offsets rows of v do not enter the
    // averages.
    const VArray a = inq_array_mask(model, bone_name, true, false);
    const VArray b = inq_array_mask(model, bone_name, false, false);
    if (a.inq_is_empty() || b.inq_is_empty()) {
        VWarn(VString("BodyModelVectoriser::inq_curve_mean_vector -- the bone ") + bone_name +
              " does not carry a curve on each side\n");
        return VArray();
    }
    VArray out = zero_column(L);
    // Each side gets its own average, so left and right may differ: values 2, 4 and 6 on one curve
    // all become 4, whatever the other curve holds.
    for (const VArray* mask : {&a, &b}) {
        double sum = 0.0;
        int n = 0;
        for (int i = 0; i < L; ++i)
            if (mask->inq_data_ptr()[i] != 0.0) {
                sum += v.inq_data_ptr()[i];
                ++n;
            }
        const double mean = sum / n;
        for (int i = 0; i < L; ++i)
            if (mask->inq_data_ptr()[i] != 0.0)
                out.inq_data_ptr()[i] += mean;
    }
    return out;
}

VArray BodyModelVectoriser::inq_mean_vector(const BodyModel* model)
{
    const VArray v = inq_body_model_vector(model);
    if (v.inq_is_empty())
        return VArray();
    static const char* const names[] = {"spine",          "left_upper_arm",  "left_lower_arm",
                                        "left_upper_leg", "left_lower_leg",  "right_upper_arm",
                                        "right_lower_arm", "right_upper_leg", "right_lower_leg"};
    VArray out = zero_column(static_cast<int>(v.inq_no_elements()));
    for (const char* name : names) {
        // Each term is 0 outside its own bone's curves, so the terms can simply be added. Both
        // sides of the bone are already in it, hence one call per name.
        const VArray m = inq_curve_mean_vector(model, v, VString(name));
        if (m.inq_is_empty())
            return VArray();
        out += m;
    }
    return out;
}

std::vector<VArray> BodyModelVectoriser::inq_curve_opacity(const BodyModel* model, const VArray& v)
{
    const int L = length(model);
    if (model == nullptr || model->inq_no_curve_sets() == 0)
        return {};
    // The loops below read v by this person's spline counts, so the person's own length must agree
    // with the cached one as well.
    if (static_cast<int>(v.inq_no_elements()) < L || s_inq_vector_length(model) != L) {
        VWarn("BodyModelVectoriser::inq_curve_opacity -- expects a vector of %d values\n", L);
        return {};
    }
    // List a takes the magnitude rows and b the offsets rows, both in the same curve order, so
    // a[c] and b[c] belong to one curve.
    std::vector<VArray> a, b;
    const double* in = v.inq_data_ptr();
    int r = s_skeleton_rows;
    auto take = [&](const BodyCurve* c, std::vector<VArray>* out) {
        const int n = std::max(c->inq_no_splines(), 0);
        VArray x = zero_column(n);
        for (int i = 0; i < n; ++i)
            x.inq_data_ptr()[i] = std::fabs(in[r + i]);
        out->push_back(x);
        // Steps over n + 1 rows although only n were read, because the last knot is left out but
        // still has a row.
        r += c->inq_no_splines() + 1;
    };
    // Two passes over the same curves are needed because a set's offsets block begins only after
    // the magnitudes of all its curves.
    for (const BodyCurveSet* set : model->inq_curve_sets()) {
        for (const BodyCurve* c : set->inq_curves())
            take(c, &a);
        for (const BodyCurve* c : set->inq_curves())
            take(c, &b);
    }
    auto largest = [](const std::vector<VArray>& list) {
        double m = 0.0;
        for (const VArray& x : list)
            for (unsigned int i = 0; i < x.inq_no_elements(); ++i)
                m = std::max(m, x.inq_data_ptr()[i]);
        // A list of nothing but zeros is divided by 1, which gives opacity 0 instead of the NaN of
        // 0 / 0.
        return m == 0.0 ? 1.0 : m;
    };
    const double max_a = largest(a), max_b = largest(b);
    std::vector<VArray> out;
    out.reserve(a.size());
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].inq_is_empty()) {
            // The empty entry keeps the index in the result equal to the curve's index.
            out.push_back(VArray());
            continue;
        }
        // Each block is scaled by its own largest value, so their different units do not matter. A
        // magnitude of 3 out of 6 and an offset of 0.2 out of 0.25 give max(0.5, 0.8) = 0.8.
        out.push_back((a[c] / max_a).inq_pointwise_maximum(b[c] / max_b));
    }
    return out;
}

VArray BodyModelVectoriser::inq_visibility_vector(const BodyModel* model, const VRect& rect)
{
    const int L = length(model);
    VArray out = zero_column(L);
    if (model == nullptr || L <= 0)
        return out;
    double* p = out.inq_data_ptr();
    const std::vector<BodySculpting::SkeletonVertex*> joints = model->inq_skeleton()->inq_vertices();
    for (size_t j = 0; j < joints.size() && static_cast<int>(2 * j + 1) < L; ++j) {
        // The x and y rows of a joint share one flag, so a joint is switched on or off as a whole.
        const double on = joints[j]->inq_in_rect(rect) && joints[j]->inq_at_least_one_edge_valid() ? 1.0 : 0.0;
        p[2 * j] = on;
        p[2 * j + 1] = on;
    }
    int r = static_cast<int>(2 * joints.size());
    for (const BodyCurveSet* set : model->inq_curve_sets()) {
        // One flag per knot is collected for the whole set and written twice below, because a
        // knot's magnitude and its offset are visible together.
        std::vector<double> rows;
        for (const BodyCurve* c : set->inq_curves()) {
            const int n = c->inq_no_splines();
            if (n < 0)
                continue;
            // The bone is tested before the knots, so the visibility and position of a knot are
            // not asked for when the curve has no valid bone.
            const bool bone_valid = c->inq_bone() != nullptr && c->inq_bone()->valid;
            for (int k = 0; k <= n; ++k)
                rows.push_back(bone_valid && c->inq_visible(k) && c->inq_curve_posn_in_image(k).inq_in_rect(rect)
                                   ? 1.0
                                   : 0.0);
        }
        for (int block = 0; block < 2; ++block)
            for (double x : rows) {
                // The length may come from an earlier person, so this keeps one with more
                // positions from writing past the end.
                if (r < L)
                    p[r] = x;
                ++r;
            }
    }
    return out;
}
