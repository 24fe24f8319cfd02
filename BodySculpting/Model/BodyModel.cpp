#include "BodySculpting/Model/BodyModel.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetInitialiser.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <algorithm>
#include <utility>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace BodySculpting {

// --- Construction and copy ---------------------------------------------------------

BodyModel::BodyModel(BodyModelProject* p) : project(p), face(new BodyModelFace(this)) {}

BodyModel::BodyModel(const Skeleton& s, BodyModelProject* p) : project(p), skeleton(s)
{
    face = new BodyModelFace(&skeleton, this);
}

BodyModel::BodyModel(const BodyModel& other)
{
    copy(&other, this, true);
}

BodyModel::BodyModel(const BodyModel& other, BodyModelProject* p)
{
    copy(&other, this, true);
    project = p;
}

BodyModel& BodyModel::operator=(const BodyModel& other)
{
    if (&other != this)
        copy(&other, this, true);
    return *this;
}

BodyModel::~BodyModel()
{
    clear_ptrs();
}

BodyModel BodyModel::clone_without_skin_map() const
{
    BodyModel m;
    copy(this, &m, false);
    return m;
}

BodyModel* BodyModel::clone_to_new_without_skin_map() const
{
    BodyModel* m = new BodyModel();
    copy(this, m, false);
    return m;
}

void BodyModel::copy(const BodyModel* source, BodyModel* target, bool with_skin_map)
{
    if (source == nullptr || target == nullptr) {
        VWarn("BodyModel::copy -- no source or target model\n");
        return;
    }
    if (source == target) {
        VWarn("BodyModel::copy -- source and target are the same model\n");
        return;
    }
    target->clear_ptrs();
    target->skeleton = source->skeleton;
    for (const BodyCurveSet* set : source->curve_sets) {
        BodyCurveSet* copied = new BodyCurveSet(*set, target);
        for (BodyCurve* c : copied->inq_curves())
            c->set_bone(target->skeleton.inq_edge(c->params.bone_name));
        target->curve_sets.push_back(copied);
    }
    target->belly_button = source->belly_button;
    target->bone_priorities = source->bone_priorities;
    target->project = source->project;
    target->photometric_parameters = source->photometric_parameters;
    if (source->hands_feet != nullptr)
        target->hands_feet = new HandsFeet(*source->hands_feet);
    if (source->bulges != nullptr)
        target->bulges = new Bulges(*source->bulges);
    if (with_skin_map && source->skin_map != nullptr)
        target->skin_map = new SkinMap(*source->skin_map);
    if (source->face != nullptr)
        target->face = new BodyModelFace(*source->face, target);
}

void BodyModel::clear_ptrs()
{
    delete_curve_sets();
    delete hands_feet;
    hands_feet = nullptr;
    delete face;
    face = nullptr;
    delete skin_map;
    skin_map = nullptr;
    delete bulges;
    bulges = nullptr;
}

void BodyModel::delete_sets(Sets& sets)
{
    for (BodyCurveSet* s : sets)
        delete s;
    sets.clear();
}

void BodyModel::delete_curve_sets()
{
    delete_sets(curve_sets);
}

// --- Curve sets and curves ------------------------------------------------------------

BodyCurveSet* BodyModel::inq_curve_set(unsigned int index) const
{
    if (index >= curve_sets.size()) {
        VWarn("BodyModel::inq_curve -- curve index is not valid");
        return nullptr;
    }
    return curve_sets[index];
}

bool BodyModel::reorder_curve_sets(const std::vector<int>& order)
{
    std::vector<bool> used(curve_sets.size(), false);
    bool fits = order.size() == curve_sets.size();
    for (size_t i = 0; fits && i < order.size(); ++i) {
        const int k = order[i];
        fits = k >= 0 && static_cast<size_t>(k) < curve_sets.size() && !used[static_cast<size_t>(k)];
        if (fits)
            used[static_cast<size_t>(k)] = true;
    }
    if (!fits) {
        VWarn("BodyModel::reorder_curve_sets -- the order is not a permutation of the curve sets\n");
        return false;
    }
    Sets reordered;
    reordered.reserve(order.size());
    for (int k : order)
        reordered.push_back(curve_sets[static_cast<size_t>(k)]);
    curve_sets = reordered;
    return true;
}

int BodyModel::inq_curve_set_index(const BodyCurveSet* set) const
{
    if (set != nullptr) {
        const std::vector<VString> names = set->inq_bone_names();
        for (size_t i = 0; i < curve_sets.size(); ++i)
            if (curve_sets[i]->inq_bone_names() == names)
                return static_cast<int>(i);
    }
    VWarn("BodyModel::inq_curve_set_index -- the index cannot be found\n");
    return -1;
}

BodyCurveSet* BodyModel::inq_curve_set_from_vertex(int joint) const
{
    if (joint < 0 || static_cast<unsigned int>(joint) >= skeleton.inq_no_vertices())
        return nullptr;
    const std::vector<SkeletonEdge*> bones = skeleton.inq_vertex(static_cast<unsigned int>(joint))->inq_skeleton_edges();
    for (BodyCurveSet* set : curve_sets)
        for (const SkeletonEdge* bone : bones)
            if (set->inq_bone_used(bone))
                return set;
    return nullptr;
}

BodyCurveSet* BodyModel::inq_curve_set_from_edge(int bone) const
{
    if (bone < 0 || static_cast<unsigned int>(bone) >= skeleton.inq_no_edges())
        return nullptr;
    const SkeletonEdge* e = skeleton.inq_edge(static_cast<unsigned int>(bone));
    for (BodyCurveSet* set : curve_sets)
        if (set->inq_bone_used(e))
            return set;
    return nullptr;
}

std::vector<BodyCurve*> BodyModel::inq_curves() const
{
    std::vector<BodyCurve*> all;
    for (const BodyCurveSet* set : curve_sets) {
        const std::vector<BodyCurve*> c = set->inq_curves();
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

std::vector<BodyCurve*> BodyModel::inq_curves(const std::vector<SkeletonEdge*>& bones) const
{
    std::vector<BodyCurve*> picked;
    for (BodyCurve* c : inq_curves())
        if (std::find(bones.begin(), bones.end(), c->inq_bone()) != bones.end())
            picked.push_back(c);
    return picked;
}

std::vector<BodyCurve*> BodyModel::inq_curves(unsigned int bone, bool all) const
{
    std::vector<BodyCurve*> result;
    if (bone >= skeleton.inq_no_edges())
        return result;
    const SkeletonEdge* e = skeleton.inq_edge(bone);
    for (const BodyCurveSet* set : curve_sets) {
        const std::vector<BodyCurve*> c = all ? set->inq_curves(e) : set->inq_curves_associated(e);
        result.insert(result.begin(), c.begin(), c.end());
    }
    return result;
}

BodyCurve* BodyModel::inq_curve(const VString& bone_name, bool left_of_bone) const
{
    for (BodyCurve* c : inq_curves())
        if (c->inq_bone_used(bone_name) && c->params.left_of_bone == left_of_bone)
            return c;
    return nullptr;
}

std::vector<BodyCurve*> BodyModel::inq_curves(const VStringVector& bone_names) const
{
    std::vector<BodyCurve*> picked;
    for (unsigned int i = 0; i < bone_names.inq_no_strings(); ++i) {
        picked.push_back(inq_curve(bone_names[i], true));
        picked.push_back(inq_curve(bone_names[i], false));
    }
    return picked;
}

int BodyModel::inq_bone_index(const BodyCurve* curve) const
{
    if (curve == nullptr)
        return -1;
    return skeleton.inq_edge_index(curve->params.bone_name);
}

unsigned int BodyModel::inq_max_curves_per_set() const
{
    unsigned int most = 0;
    for (const BodyCurveSet* set : curve_sets)
        most = std::max(most, set->inq_no_curves());
    return most;
}

unsigned int BodyModel::inq_max_bones_per_set() const
{
    unsigned int most = 0;
    for (const BodyCurveSet* set : curve_sets)
        most = std::max(most, static_cast<unsigned int>(set->inq_bone_names().size()));
    return most;
}

VContourVec BodyModel::inq_curves_contours() const
{
    VContourVec contours;
    for (const BodyCurve* c : inq_curves())
        contours.push_back(c->curve_valid ? c->inq_contour() : VContour());
    return contours;
}

bool BodyModel::inq_is_standard_skeleton(const Skeleton& s)
{
    const Skeleton standard = SkeletonInitialiser::create_skeleton(VPoint2D(0, 0), VPoint2D(0, 1));
    if (s.inq_no_vertices() != standard.inq_no_vertices() || s.inq_no_edges() != standard.inq_no_edges())
        return false;
    for (unsigned int i = 0; i < standard.inq_no_vertices(); ++i)
        if (!(s.inq_vertex(i)->inq_name() == standard.inq_vertex(i)->inq_name()))
            return false;
    for (unsigned int i = 0; i < standard.inq_no_edges(); ++i) {
        const SkeletonEdge* a = s.inq_edge(i);
        const SkeletonEdge* b = standard.inq_edge(i);
        if (!(a->inq_name() == b->inq_name()) || a->inq_vertex1() == nullptr || a->inq_vertex2() == nullptr ||
            a->inq_vertex1_index() != b->inq_vertex1_index() || a->inq_vertex2_index() != b->inq_vertex2_index())
            return false;
    }
    return true;
}

BodyModel::Sets BodyModel::build_table_sets()
{
    if (!inq_is_standard_skeleton(skeleton)) {
        VWarn("BodyModel::init_curve_sets -- the skeleton is not the standard one\n");
        return {};
    }
    return BodyCurveSetInitialiser().init_curves(this);
}

void BodyModel::take_sets(Sets& sets)
{
    delete_curve_sets();
    curve_sets.swap(sets);
    for (BodyCurveSet* set : curve_sets)
        set->set_body_model(this);
    update_edge_pointers();
}

bool BodyModel::init_curve_sets(BodyCurveSetComputeStats* stats)
{
    Sets sets = build_table_sets();
    if (sets.empty())
        return false;
    take_sets(sets);
    if (stats != nullptr)
        compute_curve_stats(stats);
    return true;
}

void BodyModel::update_edge_pointers()
{
    for (BodyCurve* c : inq_curves())
        c->set_bone(skeleton.inq_edge(c->params.bone_name));
}

void BodyModel::set_skeleton(const Skeleton& s)
{
    skeleton = s;
    update_edge_pointers();
}

void BodyModel::update_curve_sets()
{
    for (BodyCurveSet* set : curve_sets)
        set->inq_curve_positioner()->update_curve_set();
}

void BodyModel::update_curves_from_splines()
{
    for (BodyCurveSet* set : curve_sets)
        set->update_curves_from_splines();
}

void BodyModel::incorporate_curve_constraints()
{
    for (BodyCurveSet* set : curve_sets)
        set->incorporate_curve_constraints();
}

// --- Curve statistics ---------------------------------------------------------------

void BodyModel::compute_curve_stats(BodyCurveSetComputeStats* stats)
{
    const bool trained = stats != nullptr && stats->inq_initialised();
    std::vector<VProbModelMVarGauss> fitted;
    if (trained)
        fitted = stats->inq_stats(skeleton, curve_sets);
    for (size_t k = 0; k < curve_sets.size(); ++k) {
        BodyCurveSet* set = curve_sets[k];
        const unsigned int n = static_cast<unsigned int>(set->inq_no_spline_positions());
        VProbModelMVarGauss g;
        if (trained)
            g = std::move(fitted[k]);
        if (g.inq_no_dims() != n || g.inq_full_covariance().inq_no_elements() != n * n) {
            if (trained)
                VWarn("BodyModel::compute_curve_stats -- the statistics do not span curve set %d: the unit prior "
                      "serves\n",
                      inq_curve_set_index(set));
            g = VProbModelMVarGauss(VArray::ones_array(n, 1, 1), VArray::eye_array(n));
        }
        set->inq_curve_positioner()->set_gaussian(g);
        set->inq_curve_positioner()->copy_gaussian_to_original();
    }
}

void BodyModel::init_curve_stats(bool from_splines, BodyCurveSetComputeStats* male, BodyCurveSetComputeStats* female)
{
    const bool is_female = face != nullptr && face->inq_female();
    compute_curve_stats(is_female ? female : male);
    update_after_init_curve_stats(from_splines);
}

// --- Parts of the person ----------------------------------------------------------

VPoint2DVec BodyModel::inq_face_points() const
{
    VPoint2DVec points;
    points.push_back(skeleton.inq_vertex_position(VString("forehead")));
    points.push_back(skeleton.inq_vertex_position(VString("chin")));
    return points;
}

void BodyModel::set_face_feature_points(const VPoint2DVec& points)
{
    if (face == nullptr) {
        VWarn("BodyModel::set_face_feature_points -- the model has no face record\n");
        return;
    }
    face->set_feature_points(points);
}

void BodyModel::set_belly_button(const VPoint2D& point, bool set)
{
    belly_button.x = point.x;
    belly_button.y = point.y;
    belly_button.set_flag = set;
}

void BodyModel::init_bone_priorities()
{
    bone_priorities.initialise(static_cast<int>(skeleton.inq_no_edges()));
}

HandsFeet* BodyModel::inq_hands_feet()
{
    if (hands_feet == nullptr)
        hands_feet = new HandsFeet();
    return hands_feet;
}

Bulges* BodyModel::inq_bulges()
{
    if (bulges == nullptr)
        bulges = new Bulges();
    return bulges;
}

SkinMap* BodyModel::inq_skin_map()
{
    if (skin_map == nullptr)
        skin_map = new SkinMap();
    return skin_map;
}

void BodyModel::set_skin_map(const SkinMap* map)
{
    SkinMap* copied = map != nullptr ? new SkinMap(*map) : nullptr;
    delete skin_map;
    skin_map = copied;
}

bool BodyModel::bone_order_fits(const VPriority& order) const
{
    const std::vector<int>& items = order.inq_order();
    if (items.empty())
        return true;
    if (items.size() != skeleton.inq_no_edges())
        return false;
    std::vector<bool> seen(items.size(), false);
    for (int item : items) {
        if (item < 0 || static_cast<size_t>(item) >= items.size() || seen[static_cast<size_t>(item)])
            return false;
        seen[static_cast<size_t>(item)] = true;
    }
    return true;
}

// --- The curve's query of its project, through the model ------------------------------

BodyModelProject* BodyCurve::inq_body_model_project() const
{
    const BodyModel* model = inq_body_model();
    return model != nullptr ? model->inq_project() : nullptr;
}

}  // namespace BodySculpting
