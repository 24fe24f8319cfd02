#include "BodySculpting/Project/BodyModelProject.h"

#include "BodySculpting/Estimation/SkinMapEstimatorTF.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProjectStreamRead.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"
#include "BodySculpting/Model/BodyModelsTransform.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRFile.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

using HLXFaceLib::VFaceResult;
using HLXVisionLib::VContour;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// A bone foreshortened below this is taken for one seen end on.
constexpr double k_min_foreshortening = 0.3;

// The foreshortening of bone j of the estimate; 1 (not foreshortened) when
// the estimate has none for it.
double foreshortening_of(const SkeletonScaleEstimate& estimate, unsigned int j)
{
    if (j >= estimate.foreshortening.inq_no_elements())
        return 1.0;
    return estimate.foreshortening.inq_data_ptr()[j];
}

}  // namespace

// --- Construction ---------------------------------------------------------------------

BodyModelProject::BodyModelProject()
{
    initialise();
    load_data();
}

BodyModelProject::BodyModelProject(const VImage& image)
{
    initialise();
    image_data->set_original_image(image);
    if (!image.inq_is_empty()) {
        image_status = 0;
        load_data();
    }
}

BodyModelProject::BodyModelProject(const VString& path)
{
    initialise();
    load_data();
    load(path);
}

BodyModelProject::BodyModelProject(const BodyModelProject& other)
{
    initialise();
    *this = other;
}

BodyModelProject& BodyModelProject::operator=(const BodyModelProject& other)
{
    // Identity by address: two projects without a positioner are still two.
    if (&other == this)
        return *this;
    body_models = std::make_unique<BodyModels>(*other.body_models, this);
    adopt(*body_models);
    warped_body_models.reset(other.warped_body_models->clone_to_new_without_skin_map());
    warped_body_models->set_project(this);
    adopt(*warped_body_models);
    skeleton_positioner = other.skeleton_positioner ? other.skeleton_positioner->clone() : nullptr;
    male_stats.reset(other.male_stats ? new BodyCurveSetComputeStats(*other.male_stats) : nullptr);
    female_stats.reset(other.female_stats ? new BodyCurveSetComputeStats(*other.female_stats) : nullptr);
    bone_priorities = std::make_unique<BodyModelsBonePriorities>(*other.bone_priorities, this);
    image_data = std::make_unique<ImageData>(*other.image_data, this);
    image_status = other.image_status;
    return *this;
}

BodyModelProject::~BodyModelProject() = default;

void BodyModelProject::adopt(BodyModels& models)
{
    for (unsigned int i = 0; i < models.inq_no_body_models(); ++i)
        models.inq_body_model(i)->set_project(this);
}

void BodyModelProject::initialise()
{
    image_status = 1;
    bone_priorities = std::make_unique<BodyModelsBonePriorities>(this);
    image_data = std::make_unique<ImageData>(this);
    body_models = std::make_unique<BodyModels>(this);
    warped_body_models = std::make_unique<BodyModels>(this);
    skeleton_positioner.reset();
    male_stats.reset();
    female_stats.reset();
}

void BodyModelProject::load_data()
{
    // The data files' names start with the separator; the folder's path
    // may end with one.
    std::string base = VString(ZDataPath::inq_app_folder_path().inq_path()).to_std_string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const VString folder(base);
    male_stats = std::make_unique<BodyCurveSetComputeStats>(folder + VString("/body_models_male_array.bin"), true);
    female_stats =
        std::make_unique<BodyCurveSetComputeStats>(folder + VString("/body_models_female_array.bin"), false);

    auto positioner = std::make_shared<SkeletonPositionerMoG>();
    bool loaded = false;
    try {
        loaded = positioner->load(VString(SkeletonPositionerMoG::inq_model_file_location().inq_path()));
    } catch (const ZException&) {
    } catch (const std::exception&) {
    }
    if (!loaded)
        VWarn("Failed to load skeleton positioner\n");
    skeleton_positioner = positioner;

    skin_map_estimator.reset();
    try {
        skin_map_estimator = std::make_unique<SkinMapEstimatorTF>(folder + VString("/"));
    } catch (const std::exception& e) {
        VWarn("BodyModelProject::load_data -- the skin network cannot be loaded (%s); skin maps come from the "
              "colour model\n",
              e.what());
    } catch (const ZException& e) {
        VWarn(VString("BodyModelProject::load_data -- the skin network cannot be loaded (") +
              VString(e.get_description()) + VString("); skin maps come from the colour model\n"));
    }
}

bool BodyModelProject::load(const VString& path)
{
    if (!VFile::exists(path)) {
        VPrint("BodyModelProject::BodyModelProject -- file does not exist");
        return false;
    }
    const VString extension = VFile::inq_extension(path);
    if (extension == VString("kyw") || extension == VString("KYW"))
        return load_stream(path);
    initialise();
    image_status = static_cast<unsigned int>(image_data->set_original_image(path));
    if (image_status != 0)
        return false;
    load_data();
    return true;
}

bool BodyModelProject::load_stream(const VString& path)
{
    // The stream is read over a copy of this project, which this project
    // becomes only when the whole stream was read: a damaged file, or one
    // that cannot be read to its end, leaves the project as it was.
    try {
        BodyModelProject scratch(*this);
        int result = 0;
        {
            ZRFile file(path.to_z_file_location());
            BodyModelProjectStreamRead reader(&scratch);
            result = reader.read_stream(&file, true);
            file.close();
        }
        if (result != 0) {
            VWarn(VString("BodyModelProject::load -- ") + path +
                  VString::format(" is not a readable project (code %d)\n", result));
            return false;
        }
        *this = scratch;
        return true;
    } catch (const ZException& e) {
        VWarn(VString("BodyModelProject::load -- ") + path + ": " + VString(e.get_description()) + "\n");
    } catch (const std::bad_alloc&) {
        VWarn(VString("BodyModelProject::load -- not enough memory to read ") + path + "\n");
    }
    return false;
}

// --- People -------------------------------------------------------------------------

BodyModel* BodyModelProject::inq_body_model(unsigned int index) const
{
    return body_models->inq_body_model(index);
}

BodyModel* BodyModelProject::inq_warped_body_model(unsigned int index) const
{
    return warped_body_models->inq_body_model(index);
}

unsigned int BodyModelProject::inq_no_body_models() const
{
    return body_models->inq_no_body_models();
}

unsigned int BodyModelProject::inq_no_warped_body_models() const
{
    return warped_body_models->inq_no_body_models();
}

bool BodyModelProject::add_new_body(const VFaceResult& face)
{
    if (face.rect.width == 0.0 || face.rect.height == 0.0)
        return false;
    for (const VRect& box : body_models->inq_face_boxes(1.0))
        if (box.inq_overlap_measure(face.rect) > 0.5)
            return false;

    Skeleton skeleton = SkeletonInitialiser::create_skeleton(face.rect);
    const VRect image_rect = image_data->inq_original_image_rect();
    if (skeleton_positioner)
        skeleton_positioner->update_skeleton_points(skeleton, image_rect);
    auto model = std::make_unique<BodyModel>(skeleton, this);
    model->inq_face()->set_face(face);
    VPoint2D belly = model->inq_belly_button();
    if (skeleton_positioner)
        skeleton_positioner->update_belly_button_point(*model->inq_skeleton(), image_rect, belly);
    model->set_belly_button(belly, false);
    body_models->push_back(model.release());
    // An order made before takes the new person in; otherwise the first
    // query makes it for everyone.
    if (bone_priorities->inq_is_initialised())
        bone_priorities->initialise_spines_to_back(false);
    return true;
}

bool BodyModelProject::add_new_body(const BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelProject::add_new_body -- no body model given\n");
        return false;
    }
    auto copy = std::make_unique<BodyModel>(*model, this);
    copy->inq_face()->set_face_rect_from_skeleton(model->inq_skeleton());
    BodyModel* added = copy.get();
    body_models->push_back(copy.release());
    bone_priorities->initialise_spines_to_back(false);
    // The new person's curves are visible where its own bone order and the
    // picture leave them (all valid curves without a picture); the
    // project's update before saving then weighs the other persons too.
    const VRect image_rect = image_data->inq_original_image_rect();
    if (image_rect.width > 0 && image_rect.height > 0)
        BodyModelsCurveVisibilitySetter::update_curve_visibility(added, image_rect, 0.3, 0.0);
    else
        for (BodyCurve* curve : added->inq_curves())
            curve->reset_visibility_partition();
    return true;
}

bool BodyModelProject::initialize_body_model(const BodyModel* model)
{
    if (model == nullptr) {
        VWarn("BodyModelProject::initialize_body_model -- no body model given\n");
        return false;
    }
    auto copy = std::make_unique<BodyModel>(*model, this);
    copy->inq_face()->set_face_rect_from_skeleton(model->inq_skeleton());
    body_models->clear();
    body_models->push_back(copy.release());
    return true;
}

void BodyModelProject::set_body_models(const BodyModels& models)
{
    if (&models == body_models.get())
        return;
    body_models = std::make_unique<BodyModels>(models, this);
    adopt(*body_models);
}

void BodyModelProject::set_warped_body_models(const BodyModels& models)
{
    std::unique_ptr<BodyModels> copy(models.clone_to_new_without_skin_map());
    copy->set_project(this);
    adopt(*copy);
    warped_body_models = std::move(copy);
}

void BodyModelProject::initialise_warped_body_models(bool force)
{
    if (force || warped_body_models->inq_no_body_models() == 0)
        set_warped_body_models(*body_models);
}

bool BodyModelProject::initialise_skin_maps(bool image_only)
{
    if (!skin_map_estimator)
        return body_models->calculate_skin_map_gauss();
    return body_models->calculate_skin_map(skin_map_estimator, image_only);
}

// --- Curve statistics -----------------------------------------------------------------

void BodyModelProject::init_curve_stats(bool from_splines)
{
    const unsigned int n = body_models->inq_no_body_models();
    if (warped_body_models->inq_no_body_models() < n)
        VWarn("BodyModelProject::init_curve_stats -- the warped list holds fewer persons than the original one\n");
    for (unsigned int i = 0; i < n; ++i) {
        body_models->inq_body_model(i)->init_curve_stats(from_splines, male_stats.get(), female_stats.get());
        if (i < warped_body_models->inq_no_body_models())
            warped_body_models->inq_body_model(i)->init_curve_stats(from_splines, male_stats.get(),
                                                                    female_stats.get());
    }
}

bool BodyModelProject::init_curve_stats(bool from_splines, int index, bool warped)
{
    BodyModels* list = warped ? warped_body_models.get() : body_models.get();
    if (index < 0 || static_cast<unsigned int>(index) >= list->inq_no_body_models()) {
        VWarn("BodyModelProject::init_curve_stats -- person %d is not in the list\n", index);
        return false;
    }
    list->inq_body_model(static_cast<unsigned int>(index))
        ->init_curve_stats(from_splines, male_stats.get(), female_stats.get());
    return true;
}

bool BodyModelProject::inq_curve_stats_initialised() const
{
    for (unsigned int i = 0; i < body_models->inq_no_body_models(); ++i) {
        const BodyModel* person = body_models->inq_body_model(i);
        if (person->inq_no_curve_sets() == 0)
            continue;
        return person->inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_no_dims() > 0;
    }
    return false;
}

// --- Validity -------------------------------------------------------------------------

void BodyModelProject::copy_bone_validity_to_warped()
{
    if (warped_body_models->inq_no_body_models() == 0)
        return;
    const std::vector<SkeletonEdge*> from = body_models->inq_skeleton_bones();
    const std::vector<SkeletonEdge*> to = warped_body_models->inq_skeleton_bones();
    if (to.size() < from.size())
        VWarn("BodyModelProject::update_bone_validity -- the warped models have fewer bones than the original "
              "ones\n");
    for (size_t j = 0; j < from.size() && j < to.size(); ++j)
        to[j]->valid = from[j]->valid;
}

void BodyModelProject::update_bone_validity(const VRect& image_rect, double threshold)
{
    for (BodyCurveSet* set : body_models->inq_curve_sets())
        set->update_bone_validity(image_rect, threshold);
    for (unsigned int i = 0; i < body_models->inq_no_body_models(); ++i) {
        Skeleton* skeleton = body_models->inq_body_model(i)->inq_skeleton();
        const SkeletonScaleEstimate& estimate = skeleton->inq_scale_estimate(false);
        const std::vector<SkeletonEdge*> bones = skeleton->inq_edges();
        for (unsigned int j = 0; j < bones.size(); ++j)
            if (foreshortening_of(estimate, j) < k_min_foreshortening)
                bones[j]->valid = false;
    }
    copy_bone_validity_to_warped();
}

void BodyModelProject::update_curve_validity()
{
    for (BodyCurveSet* set : body_models->inq_curve_sets())
        set->update_curve_validity();
    for (BodyCurveSet* set : warped_body_models->inq_curve_sets())
        set->update_curve_validity();
}

// --- Visibility and mirroring ---------------------------------------------------------

void BodyModelProject::update_curve_visibility(double min_fraction, double dilation)
{
    if (!bone_priorities->inq_is_initialised())
        return;
    BodyModelsCurveVisibilitySetter::update_curve_visibility(
        body_models.get(), bone_priorities->inq(), image_data->inq_original_image_rect(), min_fraction, dilation);
    const std::vector<BodyCurve*> from = body_models->inq_curves();
    const std::vector<BodyCurve*> to = warped_body_models->inq_curves();
    if (!to.empty() && to.size() != from.size())
        VWarn("BodyModelProject::update_curve_visibility -- the warped models have %d curves, the original ones %d\n",
              static_cast<int>(to.size()), static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        to[i]->visibility = from[i]->visibility;
}

void BodyModelProject::flip_x()
{
    const int width = image_data->inq_original_image_width();
    if (width <= 0) {
        VWarn("BodyModelProject::flip_x -- there is no original image to mirror about\n");
        return;
    }
    bone_priorities->flip_x();
    BodyModelsTransform::flip_x(body_models.get(), width);
    BodyModelsTransform::flip_x(warped_body_models.get(), width);
    image_data->flip_x();
}

void BodyModelProject::set_all_edges_valid_for_testing()
{
    if (body_models->inq_no_body_models() > 0)
        for (SkeletonEdge* bone : body_models->inq_body_model(0)->inq_skeleton()->inq_edges())
            bone->valid = true;
    const VRect image_rect = image_data->inq_original_image_rect();
    for (BodyCurveSet* set : body_models->inq_curve_sets())
        set->update_bone_validity(image_rect, 0.0);

    const VContour frame = image_rect.inq_contour();
    for (unsigned int i = 0; i < body_models->inq_no_body_models(); ++i) {
        BodyModel* model = body_models->inq_body_model(i);
        Skeleton* skeleton = model->inq_skeleton();
        const SkeletonScaleEstimate estimate = skeleton->inq_scale_estimate(true);
        const std::vector<SkeletonEdge*> bones = skeleton->inq_edges();
        for (unsigned int j = 0; j < bones.size(); ++j) {
            SkeletonEdge* bone = bones[j];
            bool invalid = foreshortening_of(estimate, j) < k_min_foreshortening;
            invalid = invalid || (!bone->inq_vertex1_position().inq_in_rect(image_rect) &&
                                  !bone->inq_vertex2_position().inq_in_rect(image_rect));
            if (!invalid) {
                const VContour polygon = model->inq_bone_polygon(j, false, false);
                invalid = polygon.inq_intersection_area(frame) < 0.5 * polygon.inq_area();
            }
            if (invalid)
                bone->valid = false;
        }
        if (SkeletonEdge* spine = skeleton->inq_edge("spine"))
            spine->valid = true;
    }
    copy_bone_validity_to_warped();
}

}  // namespace BodySculpting
