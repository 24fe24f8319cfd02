#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"

#include "Beautifier/Beautifier3.h"
#include "Beautifier/FaceEditor/AutoMarkupDlgBase.h"
#include "Beautifier/FaceEditor/KYFaceClassifier.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/ModelData/ZbData.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Eyes/VEyeFinder.h"
#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The landmark ids (the external scheme and the two completed points) of
// each named point, in point order; a point of several is their mean.
const std::vector<std::vector<int>> named_point_landmarks = {
    {0},      // outer corner of the right eye (picture's left)
    {6},      // outer corner of the left eye
    {1},      // inner corner of the right eye
    {7},      // inner corner of the left eye
    {2, 3},   // right eye, upper lid
    {4, 5},   // right eye, lower lid
    {8, 9},   // left eye, upper lid
    {10, 11}, // left eye, lower lid
    {22},     // nose tip: the nose's base, where no mesh gives the tip
    {23},     // right corner of the mouth (picture's left)
    {24},     // left corner of the mouth
    {25},     // top of the upper lip
    {28},     // bottom of the lower lip
    {37},     // chin
    {41},     // left ear (picture's left, where the outline starts)
    {42},     // right ear
    {38},     // right cheek (picture's left)
    {39},     // left cheek
    {43},     // outline between the right cheek and the chin
    {44},     // outline between the chin and the left cheek
    {40},     // forehead
};

std::vector<int> to_ints(const HLXVisionLib::VArrayInt& a)
{
    std::vector<int> out;
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        out.push_back(a.inq_data_ptr()[i]);
    return out;
}

// The model data caches and eye finders of the data folders asked for, kept
// for the process; one caller at a time.
struct FolderTools
{
    std::unique_ptr<ZbDataCache> models;
    std::unique_ptr<HLXFaceLib::IrisEstimator> iris_network;
    std::unique_ptr<HLXVisionApps::VEyeFinder> eyes;
    bool eyes_loaded = false;
};

std::mutex& tools_mutex()
{
    static std::mutex m;
    return m;
}

// Under tools_mutex.
FolderTools& tools_of(const HLXVisionLib::VString& folder)
{
    static std::map<std::string, FolderTools> all;
    FolderTools& t = all[folder.to_std_string()];
    if (!t.models) {
        t.models = std::make_unique<ZbDataCache>(ZFileLocation(QString::fromStdString(folder.to_std_string() + "/data"), true));
        t.eyes = std::make_unique<HLXVisionApps::VEyeFinder>();
        t.eyes->interpolate_feature_maps = true;
        t.eyes->set_use_half_trees(true);
        t.eyes->set_skip_eye_detection(true);
        t.eyes_loaded = t.eyes->load_trees(HLXVisionLib::VString(folder.to_std_string() + "/eif"), false);
        if (HLXFaceLib::IrisEstimator::inq_installed(folder)) {
            t.iris_network = std::make_unique<HLXFaceLib::IrisEstimator>(folder);
            t.eyes->set_iris_estimator(t.iris_network.get());
        }
    }
    return t;
}

HLXVisionLib::VPoint2D vision_point(const ZVector2& p, int height)
{
    return HLXVisionLib::VPoint2D(p.x, height - p.y);
}

}  // namespace

KYSimpleFaceFinder::KYSimpleFaceFinder(KYSimpleFaceEditor* editor) : face_editor(editor) {}

const std::vector<std::vector<int>>& KYSimpleFaceFinder::s_named_point_landmarks()
{
    return named_point_landmarks;
}

int KYSimpleFaceFinder::s_nose_tip_vertex()
{
    return 1;
}

bool KYSimpleFaceFinder::s_take_mesh_nose_tip(const HLXFaceLib::FaceMesh& mesh, int height,
                                              KYSimpleFaceEditor::Face* face)
{
    if (!face || !mesh.inq_is_valid())
        return false;
    const HLXVisionLib::VPoint2D tip = mesh.inq_point(s_nose_tip_vertex());
    face->points[KYSimpleFaceEditor::nose_tip] = ZVector2(tip.x, height - tip.y);
    return true;
}

model_t KYSimpleFaceFinder::s_model(gender_t gender, bool child, FaceInfo::orientation_t orientation)
{
    const FaceInfo::gender_t g =
        child ? FaceInfo::GENDER_UNSET : gender == gender_male ? FaceInfo::GENDER_MALE : FaceInfo::GENDER_FEMALE;
    const FaceInfo::age_t a = child ? FaceInfo::AGE_CHILD : FaceInfo::AGE_ADULT;
    for (model_t m = 1; m <= 15; ++m) {
        const FaceInfo row = KYProject::get_face_info(m);
        if (row.inq_gender() == g && row.inq_age() == a && row.inq_orientation() == orientation)
            return m;
    }
    // Orientations outside the table: the frontal row of the class.
    return s_model(gender, child, FaceInfo::ORIENT_FRONT);
}

Iris KYSimpleFaceFinder::s_iris(const HLXVisionLib::VEllipse& iris, const HLXVisionLib::VEllipse& pupil, int height)
{
    Iris out;
    out.reset();
    const double a = 0.5 * iris.axis_a, b = 0.5 * iris.axis_b, c = std::cos(iris.angle), s = std::sin(iris.angle);
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(iris.angle) ||
        !std::isfinite(iris.centre.x) || !std::isfinite(iris.centre.y))
        return out;
    // y turned upwards: the first axis (c, s) becomes (c, -s); the second
    // axis is taken as (s, c), which keeps the determinant positive.
    out.set(ZVector2(iris.centre.x, height - iris.centre.y), a, b, 0.0);
    out.set_axes(ZVector2(a * c, -a * s), ZVector2(b * s, b * c));
    const double pupil_mean = 0.25 * (pupil.axis_a + pupil.axis_b);
    const double ratio = pupil_mean > 0.0 && std::isfinite(pupil_mean) ? pupil_mean / (0.5 * (a + b)) : 0.0;
    out.set_pupil_ratio(std::min(ratio, 1.0));
    out.update_iris_determinant();
    return out;
}

void KYSimpleFaceFinder::s_fill_project(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VImage& picture,
                                        const HLXFaceLib::FaceFinderFace& found, const KYSimpleFaceEditor::Face& face,
                                        const Beautifier3& engine, KYProject* project)
{
    if (!project)
        return;
    const int H = static_cast<int>(picture.inq_no_rows()), W = static_cast<int>(picture.inq_no_cols());
    const bool told = found.inq_gender() == HLXFaceLib::FaceClassifierStep::gender_woman ||
                      found.inq_gender() == HLXFaceLib::FaceClassifierStep::gender_man;
    project->set_gender(face.is_female ? gender_female : told ? gender_male : gender_unknown, false);
    project->set_is_child(face.is_child);
    project->set_yaw(found.inq_yaw());
    project->set_AvYaw(found.inq_AvYaw());
    project->set_yawID(found.inq_yawID());
    int turn = 0;
    if (found.inq_has_location(0) && found.inq_has_location(6) && found.inq_has_location(22) &&
        found.inq_has_location(23) && found.inq_has_location(24))
        turn = engine.calc_model_orientation(found.inq_location(0), found.inq_location(6), found.inq_location(22),
                                             found.inq_location(23), found.inq_location(24), true);
    project->set_model(s_model(project->inq_gender(), face.is_child, static_cast<FaceInfo::orientation_t>(turn + 2)));

    std::lock_guard<std::mutex> lock(tools_mutex());
    FolderTools& tools = tools_of(data_folder);
    // The markup shape on the face class's markup.
    HLXVisionLib::VPoint2DVec points;
    for (int id = 0; id < HLXFaceLib::FaceFinderFace::no_feature_ids; ++id)
        points.push_back(found.inq_has_location(id) ? vision_point(found.inq_location(id), H)
                                                    : HLXVisionLib::VPoint2D(0.0, 0.0, false));
    try {
        const std::shared_ptr<ZbData> data = tools.models->load_zb(project->inq_face_info());
        B3ShapeModel model;
        model.load_shape_data1(*data);
        model.load_meshdata(*data);
        model.set_shape_from_vpoints(points, W, H);
        project->set_markup_shape(model.inq_markup_shape());
        project->set_markup_set(true);
    } catch (const std::exception& e) {
        VWarn("KYSimpleFaceFinder::find_features -- no model data for the face's class: %s\n", e.what());
    } catch (...) {
        VWarn("KYSimpleFaceFinder::find_features -- no model data for the face's class\n");
    }
    // The irides.
    Iris irides[2];
    irides[0].reset();
    irides[1].reset();
    if (tools.eyes_loaded && found.inq_has_location(0) && found.inq_has_location(1) && found.inq_has_location(6) &&
        found.inq_has_location(7)) {
        const HLXVisionApps::VEyeResults eyes = tools.eyes->find_eyes(
            picture, vision_point(found.inq_location(0), H), vision_point(found.inq_location(6), H),
            vision_point(found.inq_location(1), H), vision_point(found.inq_location(7), H), false);
        if (eyes.inq_status()) {
            irides[0] = s_iris(eyes.left_iris, eyes.left_pupil, H);
            irides[1] = s_iris(eyes.right_iris, eyes.right_pupil, H);
        }
    }
    project->set_irides(irides);
}

bool KYSimpleFaceFinder::s_editor_face(const HLXFaceLib::FaceFinderFace& found, KYSimpleFaceEditor::Face* face)
{
    if (!face)
        return false;
    KYSimpleFaceEditor::Face f;
    f.rect = found.inq_bounds();
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p) {
        ZVector2 sum;
        for (int id : named_point_landmarks[size_t(p)]) {
            if (!found.inq_has_location(id))
                return false;
            const ZVector2 v = found.inq_location(id);
            sum.x += v.x;
            sum.y += v.y;
        }
        const double n = double(named_point_landmarks[size_t(p)].size());
        f.points[p] = ZVector2(sum.x / n, sum.y / n);
    }
    // Mesh points: every landmark in id order (a missing one at its
    // neighbours' place would be worse than none: the face is refused).
    for (int id = 0; id < HLXFaceLib::FaceFinderFace::no_feature_ids; ++id) {
        if (!found.inq_has_location(id)) {
            if (id < HLXVisionLib::VFaceFeatures::inq_no_stasm_features_external())
                return false;
            break;
        }
        f.mesh_points.push_back(found.inq_location(id));
    }
    f.nonrigid.assign(f.mesh_points.size(), true);
    f.inner_mouth = to_ints(HLXVisionLib::VFaceFeatures::inq_inner_mouth_indices(false));
    // The outer lip line: the mouth list without its inner points.
    const std::vector<int> mouth = to_ints(HLXVisionLib::VFaceFeatures::inq_mouth_indices(false));
    for (int i : mouth) {
        bool inner = false;
        for (int j : f.inner_mouth)
            inner |= i == j && i != 23 && i != 24;
        if (!inner)
            f.outer_mouth.push_back(i);
    }
    *face = f;
    return true;
}

bool KYSimpleFaceFinder::find_features(AutoMarkupDlgBase& reporter, const HLXFaceLib::VFaceResult& detection, bool)
{
    const std::shared_ptr<HLXFaceLib::VFaceFinderBase> engine = KYFaceFinderEngine::inq_engine();
    if (!engine) {
        reporter.report_error(QStringLiteral("No FDFaceFinder object created."));
        return false;
    }
    if (engine->inq_init_status() == 2) {
        QString text = QString::fromStdString(HLXVisionLib::VString(engine->inq_init_error_code()).to_std_string());
        if (text.isEmpty())
            text = QStringLiteral("the landmark models or the face networks are missing from the data folder");
        reporter.report_error(QStringLiteral("The face finder is not initialised: ") + text);
        return false;
    }
    const std::shared_ptr<ZGeneralPixelMap> picture = face_editor ? face_editor->inq_original_image() : nullptr;
    if (!picture) {
        reporter.report_error(QStringLiteral("The face editor holds no photograph"));
        return false;
    }
    auto image = std::make_shared<const HLXVisionLib::VImage>(*picture);
    const std::shared_ptr<HLXFaceLib::VFaceFinderSessionBase> session = engine->new_session(image);
    if (!session) {
        reporter.report_error(QStringLiteral("The face finder cannot search this photograph"));
        return false;
    }
    reporter.set_progress(10);
    HLXFaceLib::FaceFinderResults results;
    KYSimpleFaceEditor::Face face;
    if (!session->find_features(&results, detection, false) || results.inq_n_faces() != 1 || !results.inq_face(0) ||
        !s_editor_face(*results.inq_face(0), &face)) {
        reporter.report_error(QStringLiteral("No facial features were found for this face"));
        return false;
    }
    // The nose tip from the face mesh the finder's landmarks started from.
    if (const std::shared_ptr<const HLXFaceLib::FaceMesh>& mesh = results.inq_face(0)->inq_face_mesh())
        s_take_mesh_nose_tip(*mesh, static_cast<int>(image->inq_no_rows()), &face);
    KYFaceClassifier::s_classify(*image, results.inq_face(0), auto_classify, &face);
    reporter.set_progress(60);
    if (!face_editor->add_face(face))
        return false;
    const KYSimpleFaceEditor::Face* added = face_editor->inq_face(face_editor->inq_current_face());
    s_fill_project(KYFaceFinderEngine::inq_data_folder(), *image, *results.inq_face(0), face,
                   *face_editor->inq_session().inq_beautifier(), added ? added->project.get() : nullptr);
    reporter.set_progress(100);
    return true;
}
