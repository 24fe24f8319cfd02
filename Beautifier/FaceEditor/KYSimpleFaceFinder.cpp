#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"

#include "Beautifier/FaceEditor/AutoMarkupDlgBase.h"
#include "Beautifier/FaceEditor/KYFaceClassifier.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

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
    {22},     // nose tip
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

}  // namespace

KYSimpleFaceFinder::KYSimpleFaceFinder(KYSimpleFaceEditor* editor) : face_editor(editor) {}

const std::vector<std::vector<int>>& KYSimpleFaceFinder::s_named_point_landmarks()
{
    return named_point_landmarks;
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
    KYFaceClassifier::s_classify(*image, results.inq_face(0), auto_classify, &face);
    reporter.set_progress(100);
    return face_editor->add_face(face);
}
