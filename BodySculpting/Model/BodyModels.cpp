/*
 * Holds a photograph's persons as owned raw pointers and runs queries and steps over them in index
 * order. Most gathering queries join the persons' own lists, and the lookups and the
 * whole-collection steps are built on those joined lists, so the order of persons and of their
 * parts gives a global index its meaning. The steps on the photograph get the image through
 * inq_photograph, pick the persons that still lack a result, estimate on a rescaled copy and store
 * the result at the photograph's size. The readers gather new persons in a ReadPersons guard and
 * pass them to take_read, which swaps them in and prepares their curves, so a failed read leaves
 * the held persons untouched.
 */
#include "BodySculpting/Model/BodyModels.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Estimation/SkinMapEstimator.h"
#include "BodySculpting/Estimation/SkinMapEstimatorTF.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelsTransform.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Model/HandsFeetEstimator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <memory>
#include <utility>

using HLXVisionLib::VArray;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;

namespace BodySculpting {

namespace {

// The stride of the global bone index. inq_bone_polygons, inq_bone_index and inq_occlusions_exist
// all number bones with it, so they must go on sharing this one value.
constexpr unsigned int bones_per_person = 15;
const char* const index_warning = "BodyModels::inq -- index out of range\n";
const char* const set_not_found = "BodyModels::inq_body_model_index -- curve set not found\n";

// Appends every element of part to out: the gathering queries join the
// persons' own lists.
template <typename T>
void append(std::vector<T>& out, const std::vector<T>& part)
{
    out.insert(out.end(), part.begin(), part.end());
}

void append(VPoint2DVec& out, const VPoint2DVec& part)
{
    for (unsigned int k = 0; k < part.inq_no_points(); ++k)
        out.push_back(part[k]);
}

void append(VContourVec& out, const VContourVec& part)
{
    for (unsigned int k = 0; k < part.inq_size(); ++k)
        out.push_back(part[k]);
}

// Persons read but not yet handed over; released unless taken.
struct ReadPersons {
    // After take_read has swapped the lists, this one is empty and nothing is deleted here. On an
    // early return it still holds the persons built so far, including the one whose read failed.
    ~ReadPersons()
    {
        for (BodyModel* p : list)
            delete p;
    }
    std::vector<BodyModel*> list;
};

}  // namespace

// --- Construction ---------------------------------------------------------------------

BodyModels::BodyModels(BodyModelProject* p) : project(p) {}

// The result of the read is not passed on: when it fails, the new collection simply has no persons
// and the reader's warning is the one sign of it.
BodyModels::BodyModels(const VXmlNode& node, BodyModelProject* p, bool from_splines) : project(p)
{
    read_from_xml(node, from_splines);
}

BodyModels::BodyModels(const BodyModels& other) : project(other.project)
{
    copy_from(other);
}

BodyModels::BodyModels(const BodyModels& other, BodyModelProject* p) : project(p)
{
    copy_from(other);
}

BodyModels& BodyModels::operator=(const BodyModels& other)
{
    // This compares pointers, not the contents of persons. As a person belongs to one collection
    // at most, equal lists that are not empty mean self-assignment, and going on would delete the
    // very persons about to be copied.
    if (persons == other.persons)
        return *this;
    release(persons);
    copy_from(other);
    project = other.project;
    return *this;
}

BodyModels::~BodyModels()
{
    release(persons);
}

// Clears the list as well as deleting, so no dangling pointers stay behind and a second call on
// the same list does nothing.
void BodyModels::release(Persons& list)
{
    for (BodyModel* p : list)
        delete p;
    list.clear();
}

// Appends to whatever is held, so persons must be empty on entry: the constructors start that way
// and the assignment releases first.
void BodyModels::copy_from(const BodyModels& other)
{
    persons.reserve(other.persons.size());
    for (const BodyModel* p : other.persons)
        persons.push_back(new BodyModel(*p));
}

BodyModels* BodyModels::clone_to_new_without_skin_map() const
{
    // The unique_ptr frees the half-built collection if copying a person throws; ownership passes
    // to the caller at the return.
    std::unique_ptr<BodyModels> out(new BodyModels(project));
    for (const BodyModel* p : persons)
        out->persons.push_back(p->clone_to_new_without_skin_map());
    return out.release();
}

void BodyModels::clear()
{
    release(persons);
}

// --- Persons ------------------------------------------------------------------------

BodyModel* BodyModels::operator[](unsigned int index)
{
    return inq_body_model(index);
}

const BodyModel* BodyModels::operator[](unsigned int index) const
{
    return inq_body_model(index);
}

BodyModel* BodyModels::inq_body_model(unsigned int index)
{
    // The index is unsigned, so a negative value passed by a caller arrives as a huge one and is
    // caught here too. The loops of this class stay below the count and therefore use the result
    // without a null test.
    if (index >= persons.size()) {
        VWarn(index_warning);
        return nullptr;
    }
    return persons[index];
}

const BodyModel* BodyModels::inq_body_model(unsigned int index) const
{
    if (index >= persons.size()) {
        VWarn(index_warning);
        return nullptr;
    }
    return persons[index];
}

void BodyModels::push_back(BodyModel* person)
{
    if (person == nullptr) {
        VWarn("BodyModels::push_back -- no person given\n");
        return;
    }
    // A person listed twice would be deleted twice by release, so a duplicate is refused. The
    // collection already owns it, and the caller must not delete it.
    if (std::find(persons.begin(), persons.end(), person) != persons.end()) {
        VWarn("BodyModels::push_back -- the person is already in the collection\n");
        return;
    }
    persons.push_back(person);
}

void BodyModels::delete_last_model()
{
    if (persons.empty())
        return;
    delete persons.back();
    persons.pop_back();
}

void BodyModels::delete_body_model(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= persons.size())
        return;
    delete persons[static_cast<size_t>(index)];
    // The later persons move down by one, and with them their global bone indices: after deleting
    // person 1 of three, the former person 2 is person 1 and its bones go from 30 to 44 down to 15
    // to 29.
    persons.erase(persons.begin() + index);
}

// --- Gathering queries ----------------------------------------------------------

std::vector<Skeleton*> BodyModels::inq_skeletons()
{
    std::vector<Skeleton*> out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        out.push_back(inq_body_model(i)->inq_skeleton());
    return out;
}

std::vector<SkeletonEdge*> BodyModels::inq_skeleton_bones()
{
    std::vector<SkeletonEdge*> out;
    // Bones are joined as each skeleton lists them, with no fixed number per person, so a position
    // in this list equals the global bone index only while each earlier skeleton has exactly 15
    // edges.
    for (Skeleton* s : inq_skeletons())
        append(out, s->inq_edges());
    return out;
}

std::vector<SkeletonVertex*> BodyModels::inq_skeleton_vertices()
{
    std::vector<SkeletonVertex*> out;
    for (Skeleton* s : inq_skeletons())
        append(out, s->inq_vertices());
    return out;
}

VPoint2DVec BodyModels::inq_face_points() const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        append(out, inq_body_model(i)->inq_face_points());
    return out;
}

std::vector<VRect> BodyModels::inq_face_boxes(double factor) const
{
    std::vector<VRect> out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        const BodyModelFace* face = inq_body_model(i)->inq_face();
        // A person without a face still gets a default rectangle, which keeps entry i of the
        // result on person i.
        out.push_back(face != nullptr ? face->inq_face_rect().inq_rescale_height_width(factor) : VRect());
    }
    return out;
}

std::vector<BodyCurveSet*> BodyModels::inq_curve_sets() const
{
    std::vector<BodyCurveSet*> out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        append(out, inq_body_model(i)->inq_curve_sets());
    return out;
}

// Persons with too few sets are skipped, so a position in the result is not a person index. With
// persons of 2, 1 and 3 sets, index 1 gives two entries, from persons 0 and 2.
std::vector<BodyCurveSet*> BodyModels::inq_curve_sets(int index) const
{
    std::vector<BodyCurveSet*> out;
    // Negative values must be turned away before the casts to size_t below, which would make them
    // very large.
    if (index < 0)
        return out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        const std::vector<BodyCurveSet*> s = inq_body_model(i)->inq_curve_sets();
        if (static_cast<size_t>(index) < s.size())
            out.push_back(s[static_cast<size_t>(index)]);
    }
    return out;
}

std::vector<BodyCurve*> BodyModels::inq_curves() const
{
    std::vector<BodyCurve*> out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        append(out, inq_body_model(i)->inq_curves());
    return out;
}

VContourVec BodyModels::inq_curves_contours() const
{
    VContourVec out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        append(out, inq_body_model(i)->inq_curves_contours());
    return out;
}

VContourVec BodyModels::inq_bone_polygons() const
{
    VContourVec out;
    // Fifteen polygons are added per person whatever the number of edges in the skeleton;
    // inq_occlusions_exist depends on this to get the person and the bone back from a polygon's
    // position.
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        for (unsigned int b = 0; b < bones_per_person; ++b)
            out.push_back(inq_body_model(i)->inq_bone_polygon(b, false, false));
    return out;
}

std::vector<VContourVec> BodyModels::inq_body_polygons() const
{
    std::vector<VContourVec> out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        out.push_back(inq_body_model(i)->inq_body_polygons());
    return out;
}

VContourVec BodyModels::inq_body_contours_for_warp(const BodyModels* reference) const
{
    VContourVec out;
    // Persons are paired by index, so reference needs at least as many as this collection. Further
    // persons in it are ignored.
    if (reference == nullptr || reference->inq_no_body_models() < inq_no_body_models()) {
        VWarn("BodyModels::inq_body_contours_for_warp -- the reference persons do not cover these\n");
        return out;
    }
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        const BodyModel* ref = reference->inq_body_model(i);
        // The two groups of a person stay next to each other: all contours of person 0 come before
        // the first of person 1.
        append(out, inq_body_model(i)->inq_body_contours_for_warp(ref->inq_skeleton()));
        append(out, inq_body_model(i)->inq_additional_contours_for_warp(ref));
    }
    return out;
}

std::vector<Bulges*> BodyModels::inq_bulges()
{
    std::vector<Bulges*> out;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        out.push_back(inq_body_model(i)->inq_bulges());
    return out;
}

std::vector<Bulges> BodyModels::inq_bulges_copy()
{
    std::vector<Bulges> out;
    // The copies come out one per person in index order, which is the form set_bulges accepts, so
    // the two can be used to keep and put back the bulges.
    for (Bulges* b : inq_bulges())
        out.push_back(*b);
    return out;
}

std::vector<std::vector<VArray>> BodyModels::inq_bulges_warp_proportions()
{
    std::vector<std::vector<VArray>> out;
    for (Bulges* b : inq_bulges())
        out.push_back(b->inq_warp_proportions());
    return out;
}

// --- Lookups ----------------------------------------------------------------------

int BodyModels::inq_body_model_index(const BodyCurveSet* set) const
{
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        const std::vector<BodyCurveSet*> s = inq_body_model(i)->inq_curve_sets();
        // A null set never matches, so it runs through all persons and ends in the same warning as
        // an unknown one.
        if (set != nullptr && std::find(s.begin(), s.end(), set) != s.end())
            return static_cast<int>(i);
    }
    VWarn(set_not_found);
    return -1;
}

// The place counts from 0 again for each person, so it identifies a set only together with
// inq_body_model_index. With two persons of 2 sets each, the third set of inq_curve_sets() is
// person 1, place 0.
int BodyModels::inq_curve_set_index(const BodyCurveSet* set) const
{
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        const std::vector<BodyCurveSet*> s = inq_body_model(i)->inq_curve_sets();
        const auto it = std::find(s.begin(), s.end(), set);
        if (set != nullptr && it != s.end())
            return static_cast<int>(it - s.begin());
    }
    VWarn(set_not_found);
    return -1;
}

BodyCurveSet* BodyModels::inq_curve_set(const BodyCurve* curve) const
{
    // The search goes through the sets of all persons in order and compares pointers, so an equal
    // copy of a curve is not found.
    if (curve != nullptr)
        for (BodyCurveSet* set : inq_curve_sets()) {
            const std::vector<BodyCurve*> c = set->inq_curves();
            if (std::find(c.begin(), c.end(), curve) != c.end())
                return set;
        }
    VWarn("BodyModels::inq_curve_set() -- cannot find curve set\n");
    return nullptr;
}

int BodyModels::inq_bone_index(int curve_index) const
{
    // curve_index counts through the joined curves of all persons. With 20 curves in person 0,
    // index 23 is curve 3 of person 1.
    const std::vector<BodyCurve*> curves = inq_curves();
    if (curve_index < 0 || static_cast<size_t>(curve_index) >= curves.size()) {
        VWarn("BodyModels::inq_curve_priority -- index out of range\n");
        return -1;
    }
    // The curve gives only its bone, not the bone's number, so the skeletons are searched for the
    // same pointer. Bone 4 of person 2 gives 2 x 15 + 4 = 34.
    const SkeletonEdge* bone = curves[static_cast<size_t>(curve_index)]->inq_bone();
    if (bone == nullptr)
        return -1;
    for (unsigned int p = 0; p < inq_no_body_models(); ++p) {
        const std::vector<SkeletonEdge*> bones = inq_body_model(p)->inq_skeleton()->inq_edges();
        // Edges past the fifteenth are left out because their numbers would run into the next
        // person: edge 15 of person 0 would come out as 15, which is bone 0 of person 1.
        const size_t n = std::min<size_t>(bones.size(), bones_per_person);
        for (size_t b = 0; b < n; ++b)
            if (bones[b] == bone)
                return static_cast<int>(p * bones_per_person + b);
    }
    return -1;
}

// --- Whole-collection queries and steps -------------------------------------

unsigned int BodyModels::inq_no_constraints() const
{
    unsigned int n = 0;
    // Sums the constrained points stored on each curve; a curve without any adds 0.
    for (const BodyCurve* c : inq_curves())
        n += c->constrained_points.inq_no_points();
    return n;
}

double BodyModels::inq_longest_bone_length() const
{
    double longest = 0.0;
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        for (const SkeletonEdge* e : inq_body_model(i)->inq_skeleton()->inq_edges()) {
            const double l = e->inq_length();
            if (l > longest)
                longest = l;
        }
    return longest;
}

bool BodyModels::inq_curves_initialised() const
{
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        if (inq_body_model(i)->inq_no_curve_sets() == 0)
            return false;
    return true;
}

void BodyModels::incorporate_curve_constraints()
{
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        inq_body_model(i)->incorporate_curve_constraints();
}

void BodyModels::reparameterise()
{
    // Goes straight over the joined sets, since the step on one set needs nothing from its person.
    for (BodyCurveSet* set : inq_curve_sets())
        set->update_curves_from_splines();
}

bool BodyModels::set_bulges(std::vector<Bulges> bulges)
{
    // The sizes are compared before anything is assigned, so a mismatch cannot leave some persons
    // with new bulges and others with old ones.
    if (bulges.size() != persons.size()) {
        VWarn("BodyModels::set_bulges -- size of vectors don't match");
        return false;
    }
    // The vector was taken by value, so its entries can be moved from. The assignment goes into
    // the Bulges object the person already has, so pointers to it from inq_bulges stay usable.
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        *inq_body_model(i)->inq_bulges() = std::move(bulges[i]);
    return true;
}

bool BodyModels::set_bulges_warp_proportions(const std::vector<std::vector<VArray>>& proportions)
{
    if (proportions.size() != persons.size()) {
        VWarn("BodyModels::set_bulges_warp_proportions -- size of vectors don't match\n");
        return false;
    }
    bool ok = true;
    // The setter stands before && ok so that it runs for each person even after an earlier one has
    // failed. A false result can therefore leave part of the persons updated.
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        ok = inq_body_model(i)->inq_bulges()->set_warp_proportions(proportions[i]) && ok;
    return ok;
}

void BodyModels::add_flipped()
{
    // The count is fixed before the loop because the loop itself adds persons; testing against the
    // live count would mirror the new copies too and never end. Two persons become four, with
    // person 2 the mirror of 0 and person 3 the mirror of 1.
    const unsigned int n = inq_no_body_models();
    for (unsigned int i = 0; i < n; ++i) {
        auto copy = std::make_unique<BodyModel>(*inq_body_model(i));
        BodyModelsTransform::flip_x(copy.get(), 800);
        persons.push_back(copy.release());
    }
}

void BodyModels::init_curve_sets(const BodyCurveEstimator* estimator)
{
    if (project == nullptr)
        init_curve_sets(estimator, nullptr, nullptr);
    else
        init_curve_sets(estimator, project->inq_male_stats(), project->inq_female_stats());
}

void BodyModels::init_curve_sets(const BodyCurveEstimator* estimator, BodyCurveSetComputeStats* male,
                                 BodyCurveSetComputeStats* female)
{
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        BodyModel* p = inq_body_model(i);
        // This makes repeated calls harmless to persons that already have sets: they are neither
        // laid out again nor fitted again.
        if (p->inq_no_curve_sets() != 0)
            continue;
        // A person without a face record falls to the male statistics. Either pointer may be null,
        // which is why stats is tested again before it is used below.
        BodyCurveSetComputeStats* stats = p->inq_face() != nullptr && p->inq_face()->inq_female() ? female : male;
        // When the person cannot create its sets, the layout and the fit are skipped for it and
        // the loop goes on with the next person.
        if (!p->init_curve_sets(stats))
            continue;
        for (BodyCurveSet* set : p->inq_curve_sets()) {
            // The layout from the prior has to come before the estimator, which works on the set
            // as it finds it; done afterwards, it would overwrite the fitted positions.
            if (stats != nullptr && stats->inq_initialised())
                set->inq_curve_positioner()->update_curve_set();
            if (estimator == nullptr)
                continue;
            estimator->estimate_curve_set(set);
            // Validity is renewed after the fit, as the fit can move the curves. Without an
            // estimator this is not reached, and the validity stays as the set's creation and
            // layout left it.
            for (BodyCurve* c : set->inq_curves())
                c->update_curve_validity();
        }
    }
}

void BodyModels::compute_curve_stats()
{
    if (project == nullptr) {
        VWarn("BodyModels::compute_curve_stats -- project not specified");
        return;
    }
    compute_curve_stats(project->inq_male_stats(), project->inq_female_stats());
}

// Unlike init_curve_sets, this passes over nobody: persons that already have a prior are computed
// again, with the statistics chosen by the same rule.
void BodyModels::compute_curve_stats(BodyCurveSetComputeStats* male, BodyCurveSetComputeStats* female)
{
    for (unsigned int i = 0; i < inq_no_body_models(); ++i) {
        BodyModel* p = inq_body_model(i);
        p->compute_curve_stats(p->inq_face() != nullptr && p->inq_face()->inq_female() ? female : male);
    }
}

// --- Steps on the project's photograph -----------------------------------------

const ImageData* BodyModels::inq_photograph(const char* step) const
{
    // A missing project and a project without image data end in the same warning. The step text is
    // the calling method's name and goes into the message, so the log tells which step was
    // refused.
    const ImageData* image = project == nullptr ? nullptr : project->inq_image_data();
    // Both the original and the resized image must exist, since the steps estimate on a reduced
    // image and bring the result to the original's size.
    if (image == nullptr || !image->inq_original_image_exists() || !image->inq_resized_image_exists()) {
        VWarn("BodyModels::%s -- the project has no photograph\n", step);
        return nullptr;
    }
    return image;
}

bool BodyModels::inq_occlusions_exist() const
{
    const ImageData* image = inq_photograph("inq_occlusions_exist");
    if (image == nullptr)
        return false;
    // The border of the original photograph as a contour, so that touching the picture is tested
    // with the same polygon overlap as the bones.
    const HLXVisionLib::VContour frame = image->inq_original_image_rect().inq_contour();
    const VContourVec polygons = inq_bone_polygons();
    for (size_t i = 0; i < polygons.size(); ++i)
        for (size_t j = 0; j < polygons.size(); ++j) {
            if (j == i || !polygons[i].inq_polygons_overlap(polygons[j]))
                continue;
            // Undoes the numbering of inq_bone_polygons: polygon 17 is person 17 / 15 = 1 and bone
            // 17 % 15 = 2.
            const BodyModel* person = inq_body_model(static_cast<unsigned int>(i / bones_per_person));
            const std::vector<SkeletonEdge*> bones = person->inq_skeleton()->inq_edges();
            const size_t b = i % bones_per_person;
            // The first test is needed because a skeleton may have fewer than 15 edges while its
            // polygons are always 15; without it bones[b] could read past the end.
            if (b < bones.size() && bones[b]->valid && polygons[i].inq_polygons_overlap(frame))
                return true;
            // The test above depends on polygon i alone, so a further overlapping j could not
            // change its answer. The other bone of the pair gets its own turn when the outer loop
            // reaches it.
            break;
        }
    return false;
}

namespace {

// The persons that have curve sets and still lack what done tells.
template <typename Done>
std::vector<BodyModel*> persons_lacking(BodyModels* models, Done done)
{
    // The list is complete before the caller stores any result, so done is asked once per person
    // and the order is that of the collection.
    std::vector<BodyModel*> out;
    for (unsigned int i = 0; i < models->inq_no_body_models(); ++i) {
        BodyModel* person = models->inq_body_model(i);
        if (person->inq_no_curve_sets() != 0 && !done(person))
            out.push_back(person);
    }
    return out;
}

// A copy of the person in the pixels of the vision image, s times smaller
// than the photograph.
std::unique_ptr<BodyModel> at_vision_scale(const BodyModel* person, int s)
{
    // The 1.0 forces a floating-point division: with s = 4 the factor is 0.25, while 1 / s in
    // integers would be 0. The copy belongs to the caller, and the person itself keeps its
    // photograph coordinates.
    return std::unique_ptr<BodyModel>(BodyModelsTransform::inq_rescale(person, 1.0 / s));
}

// A skin probability of the vision image, brought to the photograph's size,
// becomes the person's; an empty one changes nothing.
void set_skin_probability(BodyModel* person, HLXVisionLib::VImage probability, const ImageData& image)
{
    // The return leaves the skin map as it was, so a person whose flag is still unset is picked up
    // again by the next call of a skin-map step.
    if (probability.inq_is_empty())
        return;
    // The probability was computed on the smaller vision image and must have the photograph's
    // dimensions before it is stored, as the person's own coordinates are in photograph pixels.
    probability.resize(image.inq_original_image_width(), image.inq_original_image_height());
    person->inq_skin_map()->set_skin_probability(probability);
}

bool has_skin_map(BodyModel* person)
{
    return person->inq_skin_map()->inq_initialised_flag();
}

bool has_hands_feet(BodyModel* person)
{
    return person->inq_hands_feet()->inq_initialised();
}

}  // namespace

bool BodyModels::calculate_hand_and_feet_contours()
{
    const ImageData* image = inq_photograph("calculate_hand_and_feet_contours");
    if (image == nullptr)
        return false;
    const int s = image->inq_scale_factor_vision_to_original();
    for (BodyModel* person : persons_lacking(this, has_hands_feet)) {
        const std::unique_ptr<BodyModel> scaled = at_vision_scale(person, s);
        // The estimate reads the curve sets of the reduced copy, so the contours come back in
        // vision pixels.
        VContourVec contours = HandsFeetEstimator::estimate_hands_and_feet(scaled->inq_curve_sets());
        // Brings the contours back to the photograph: with s = 4, a point at (50, 30) becomes
        // (200, 120). Only then do they fit the unscaled person that receives them.
        contours *= static_cast<double>(s);
        *person->inq_hands_feet() = HandsFeet(contours);
    }
    return true;
}

// True means that the step could run, not that each person now has a skin map: an empty
// probability is passed over, and with nobody lacking a map there is nothing to do.
bool BodyModels::calculate_skin_map_gauss()
{
    const ImageData* image = inq_photograph("calculate_skin_map_gauss");
    if (image == nullptr)
        return false;
    const int s = image->inq_scale_factor_vision_to_original();
    const HLXVisionLib::VImage vision = image->inq_image_for_vision();
    // The rescaled copy is a temporary that lives until the whole statement ends, so the raw
    // pointer from get() is valid for the length of the estimator's call but must not be kept
    // beyond it.
    for (BodyModel* person : persons_lacking(this, has_skin_map))
        set_skin_probability(person,
                             SkinMapEstimator::compute_skin_map_gaussian(vision, at_vision_scale(person, s).get(),
                                                                         true, nullptr),
                             *image);
    return true;
}

bool BodyModels::calculate_skin_map(const std::unique_ptr<SkinMapEstimatorTF>& estimator, bool image_only)
{
    if (!estimator) {
        VWarn("BodyModels::calculate_skin_map -- no skin-map estimator\n");
        return false;
    }
    const ImageData* image = inq_photograph("calculate_skin_map");
    if (image == nullptr)
        return false;
    const int s = image->inq_scale_factor_vision_to_original();
    const HLXVisionLib::VImage vision = image->inq_image_for_vision();
    // With image_only no rescaled copy is made, and the estimator runs again on the same image for
    // each person. Persons with a map from calculate_skin_map_gauss are not in the list, so the
    // two steps never replace each other's results.
    for (BodyModel* person : persons_lacking(this, has_skin_map))
        set_skin_probability(person,
                             image_only ? estimator->compute_skin_map(vision)
                                        : estimator->compute_skin_map(vision, at_vision_scale(person, s).get()),
                             *image);
    return true;
}

bool BodyModels::copy_curve_stats(const BodyModels* source)
{
    if (source == nullptr) {
        VWarn("BodyModels::copy_curve_stats -- no source given\n");
        return false;
    }
    const std::vector<BodyCurveSet*> to = inq_curve_sets(), from = source->inq_curve_sets();
    bool fits = to.size() == from.size();
    // All pairs are compared before the first prior is written, so a mismatch in the last set
    // still leaves the earlier ones unchanged. The loop stops at the first difference.
    for (size_t k = 0; fits && k < to.size(); ++k)
        fits = to[k]->inq_no_spline_positions() == from[k]->inq_no_spline_positions();
    if (!fits) {
        VWarn("BodyModels::copy_curve_stats -- the curve sets of the two collections differ\n");
        return false;
    }
    // A collection always fits itself, and copying each prior onto itself would gain nothing.
    if (source == this)
        return true;
    // A source set without a prior has nothing to give.
    for (size_t k = 0; k < to.size(); ++k)
        if (from[k]->inq_curve_positioner()->inq_gaussian().inq_no_dims() > 0)
            to[k]->inq_curve_positioner()->set_gaussian(from[k]->inq_curve_positioner()->inq_gaussian());
    return true;
}

// --- Stored forms ---------------------------------------------------------------

void BodyModels::take_read(Persons& read)
{
    // The old persons have to go before the swap: read then receives the emptied list, and the
    // caller's guard has nothing left to delete. Swapped first, the old persons would end up in
    // read.
    release(persons);
    persons.swap(read);
    // The transforms are computed here, in the one place that all three readers pass through, so
    // persons from any stored form arrive with their curves prepared.
    for (BodyModel* p : persons)
        for (BodyCurve* c : p->inq_curves())
            c->precalculate_transforms();
}

void BodyModels::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<int>(persons.size()));
    for (const BodyModel* p : persons)
        p->write_to_stream(stream);
}

bool BodyModels::read_from_stream(ZRStream& stream, std::vector<int>* stored_curve_sets)
{
    // Cleared at once, so after a failure the caller finds an empty list rather than counts from
    // an earlier read. The new counts are collected apart and handed over at the end.
    if (stored_curve_sets)
        stored_curve_sets->clear();
    std::vector<int> counts;
    int n = 0;
    if (!stream.get(&n)) {
        VWarn("BodyModels::read_from_stream -- the person count cannot be read\n");
        return false;
    }
    // A negative value is treated as an unknown length, and the check below is then skipped.
    const long long left = stream.inq_known_nbytes_left();
    // Each person is taken to need at least one byte, so a count of 1000 with 40 bytes left is
    // refused before any person is built. This keeps a damaged count from driving a very long
    // loop.
    if (n > 0 && left >= 0 && static_cast<long long>(n) > left) {
        VWarn("BodyModels::read_from_stream -- %d persons stored in %lld bytes\n", n, left);
        stream.set_state(rstreamerr_too_large);
        return false;
    }
    ReadPersons read;
    for (int i = 0; i < n; ++i) {
        read.list.push_back(new BodyModel(project));
        int stored = 0;
        // Both signs are checked: the person may refuse its record while the stream is still good,
        // or the stream may have failed although the person reported success.
        if (!read.list.back()->read_from_stream(stream, &stored) || !stream.is_good()) {
            VWarn("BodyModels::read_from_stream -- person %d cannot be read\n", i);
            // The state is set only when the stream still counts as good, so the code of an
            // earlier, more exact error is kept.
            if (stream.is_good())
                stream.set_state(rstreamerr_bad_int);
            return false;
        }
        counts.push_back(stored);
    }
    take_read(read.list);
    if (stored_curve_sets)
        stored_curve_sets->swap(counts);
    return true;
}

void BodyModels::write_curve_stats_to_stream(ZWStream& stream) const
{
    // Nothing marks where one person's sets end, so the reader must hold persons with the same
    // sets in the same order. The prior written is the original one, not the current one that
    // copy_curve_stats hands on.
    for (const BodyCurveSet* set : inq_curve_sets())
        set->inq_curve_positioner()->inq_original_gaussian().write_to_stream(stream);
}

bool BodyModels::read_curve_stats_from_stream(ZRStream& stream, const std::vector<int>* stored_curve_sets)
{
    std::vector<BodyCurveSet*> sets;
    // Without counts, or for a person beyond their end, all sets take part. With counts of 4, 0
    // and 4, the sets of persons 0 and 2 are read, and sets that person 1 has gained since then
    // are left out, which keeps the later Gaussians aligned.
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        if (!stored_curve_sets || i >= stored_curve_sets->size() || (*stored_curve_sets)[i] > 0)
            append(sets, inq_body_model(i)->inq_curve_sets());
    // The Gaussians go into a separate list first; the sets see none of them until the last one
    // has been read.
    std::vector<VProbModelMVarGauss> read(sets.size());
    for (size_t k = 0; k < sets.size(); ++k) {
        read[k].read_from_stream(stream);
        if (!stream.is_good()) {
            VWarn("BodyModels::read_curve_stats_from_stream -- the statistics of curve set %u cannot be read\n",
                  static_cast<unsigned int>(k));
            return false;
        }
    }
    // The fit of the Gaussians to the sets is decided here, after the reading, so the stream may
    // still be good at this point and has to be marked as failed by hand.
    if (!BodyModel::s_take_stored_curve_stats(sets, read, "BodyModels::read_curve_stats_from_stream")) {
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    // This goes over all persons and not just those read above, so a person that already had
    // statistics is updated as well.
    for (unsigned int i = 0; i < inq_no_body_models(); ++i)
        if (inq_body_model(i)->inq_has_curve_stats())
            inq_body_model(i)->update_after_read_curve_stats();
    return true;
}

bool BodyModels::write_binary(VFile& file) const
{
    bool ok = file.write(static_cast<int>(persons.size()));
    // The write stands before && ok, so the remaining persons are still written after a failure
    // and the result tells whether everything succeeded.
    for (const BodyModel* p : persons)
        ok = p->write_binary(file) && ok;
    return ok;
}

bool BodyModels::read_binary(VFile& file, bool from_splines, int max_persons)
{
    return read_binary(file, nullptr, nullptr, from_splines, max_persons);
}

bool BodyModels::read_binary(VFile& file, BodyCurveSetComputeStats* unused, BodyCurveSetComputeStats* stats,
                             bool from_splines, int max_persons)
{
    int stored = 0;
    if (!file.read(&stored)) {
        VWarn("BodyModels::read_binary -- the person count cannot be read\n");
        return false;
    }
    // Persons beyond the limit stay unread in the file: with 8 stored and a limit of 5, five are
    // read, the result is true and the file stands just after the fifth. A negative count gives no
    // turns of the loop.
    const int n = std::min(stored, max_persons);
    ReadPersons read;
    for (int i = 0; i < n; ++i) {
        read.list.push_back(new BodyModel(project));
        if (!read.list.back()->read_binary(file, unused, stats, from_splines)) {
            VWarn("BodyModels::read_binary -- person %d cannot be read\n", i);
            return false;
        }
    }
    take_read(read.list);
    return true;
}

VXmlNode BodyModels::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "body_models");
    // The reader does not use this number; it goes by the children it finds.
    node.add_property("no_body_models", static_cast<int>(persons.size()));
    for (const BodyModel* p : persons)
        node.add_child(p->write_to_xml(doc));
    return node;
}

bool BodyModels::read_from_xml(const VXmlNode& node, bool from_splines)
{
    return read_from_xml(node, nullptr, nullptr, from_splines);
}

bool BodyModels::read_from_xml(const VXmlNode& node, BodyCurveSetComputeStats* unused,
                               BodyCurveSetComputeStats* stats, bool from_splines)
{
    // An empty node passes through unchanged, so the loop makes no turn and the call succeeds with
    // an empty collection. The name is asked for only after the node is known not to be empty.
    VXmlNode first = node;
    if (!node.is_empty() && node.inq_name() == VString("body_models"))
        first = node.inq_first_child();
    ReadPersons read;
    int i = 0;
    // Each sibling is offered to a person whatever its name, so one element that a person refuses
    // makes the whole read fail. The counter i serves the warning alone.
    for (VXmlNode e = first; !e.is_empty(); e = e.inq_next_sibling(), ++i) {
        read.list.push_back(new BodyModel(project));
        if (!read.list.back()->read_from_xml(e, unused, stats, from_splines)) {
            VWarn("BodyModels::read_from_xml -- person %d cannot be read\n", i);
            return false;
        }
    }
    take_read(read.list);
    return true;
}

}  // namespace BodySculpting
