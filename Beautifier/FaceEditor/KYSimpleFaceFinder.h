// KYSimpleFaceFinder: finds the facial features of a face located by the
// face detector and adds the face to its face editor.
//
// The landmarks come from the process-wide face-finder engine
// (KYFaceFinderEngine) on the face editor's photograph: the face's 51
// landmarks become the face's mesh points (bottom-up, all non-rigid) with
// the mouth index lists of the landmark scheme, its bounds the face
// rectangle, and the 21 named points are read off the landmarks. Named
// sides are the person's: the right eye, right mouth corner and right cheek
// lie on the picture's left of an upright face; the ears follow the face
// outline, which runs from the left ear through the right cheek to the
// chin (the left ear is on the picture's left).
//
// Which source fills which named point is decided by what each source
// point means: the eye corners and lids, the mouth corners, the lips' top
// and bottom, the chin, the ears, cheeks and outline points are the
// landmarks of the same meaning (the jaw ones the 68-point markup's jaw
// points 2, 4, 7, 9, 11, 14, 16), the forehead the landmarks' forehead.
// The nose tip is not a landmark: the landmark called the nose tip is the
// 68-point markup's point 34, the nose's base between the nostrils. The
// named nose tip is the face mesh's nose tip (s_nose_tip_vertex, the end
// of the mesh's nose bridge and its 68-point view's point 31), from the
// face mesh the finder's landmarks started from (the mesh of the detected
// face); a found face without one keeps the nose's base.
//
// The face's project then gets what the markup found:
// - gender and child from the editor face's flags (female when the face is
//   a woman's, else male, or unknown when the classifier could not tell),
//   the yaw and yaw model of the found face;
// - the head turn from five landmarks, Beautifier3::calc_model_orientation
//   with a = the picture-left outer eye corner (landmark 0), d = the
//   picture-left mouth corner (23), b = the picture-right outer eye corner
//   (6), e = the picture-right mouth corner (24), c = the nose tip (22),
//   profiles allowed; set_model with the model table's row of gender,
//   child and turn (s_model);
// - the markup shape: the landmarks placed on the markup of the face
//   class's model data (B3ShapeModel::set_shape_from_vpoints) in markup
//   order, y upwards; left empty, with a warning, when the data folder
//   holds no model data for the class;
// - the irides: the eye finder's iris and pupil ellipses (s_iris), iris 0
//   the picture-left eye (the person's right, like the named points), iris
//   1 the picture-right one; an eye without an iris keeps a reset record.
//   The eye finder starts from the four eye-corner landmarks, with the
//   face editor's set-up (half trees, no eye detection, interpolated
//   feature maps) and the iris network where it is installed.
//
// An engine that did not initialise, a photograph missing or a face
// without landmarks is told to the reporter and gives false.
#pragma once

#include "Beautifier/Engine/Iris.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/ModelData/FaceInfo.h"

#include <vector>

class AutoMarkupDlgBase;
class Beautifier3;

namespace HLXFaceLib {
class FaceFinderFace;
class FaceMesh;
class VFaceResult;
}

namespace HLXVisionLib {
class VEllipse;
class VImage;
class VString;
}

class KYSimpleFaceFinder
{
public:
    explicit KYSimpleFaceFinder(KYSimpleFaceEditor* face_editor);

    // Finds the face's landmarks and adds it to the face editor (it becomes
    // the current face); false, with the reason reported, otherwise. quiet
    // is the caller's: the finder reports either way.
    bool find_features(AutoMarkupDlgBase& reporter, const HLXFaceLib::VFaceResult& face, bool quiet);
    void set_auto_classify_faces(bool on) { auto_classify = on; }
    bool inq_auto_classify_faces() const { return auto_classify; }
    void set_use_small_pointset(bool on) { small_pointset = on; }
    bool inq_use_small_pointset() const { return small_pointset; }

    // The face editor's face for a found face: bounds, named points, mesh
    // points and mouth indices. False when the face lacks a landmark a named
    // point needs.
    static bool s_editor_face(const HLXFaceLib::FaceFinderFace& found, KYSimpleFaceEditor::Face* face);
    // The landmark ids averaged for each named point, in point order. The
    // nose tip's entry is the nose's base, which the point keeps when no
    // face mesh is at hand to give the tip.
    static const std::vector<std::vector<int>>& s_named_point_landmarks();
    // The face mesh vertex of the named nose tip.
    static int s_nose_tip_vertex();
    // Moves the face's nose tip to the mesh's nose tip (picture pixels, y
    // down, in a picture of the height); false, the face unchanged, for a
    // mesh that is not valid.
    static bool s_take_mesh_nose_tip(const HLXFaceLib::FaceMesh& mesh, int height, KYSimpleFaceEditor::Face* face);

    // The row (1-15) of KYProject's model table for the class: an unknown
    // gender counts as female (FaceInfo names it so), a child has no gender.
    static model_t s_model(gender_t gender, bool child, FaceInfo::orientation_t orientation);
    // An iris record from the eye finder's ellipses (picture pixels, y
    // down) in a picture of the height: the centre and axes turned to y up,
    // the pupil ratio the pupil's mean axis over the iris's (0 without a
    // pupil). A reset record for an iris without area or not finite.
    static Iris s_iris(const HLXVisionLib::VEllipse& iris, const HLXVisionLib::VEllipse& pupil, int height);
    // Fills the face project from the found face as above; engine gives
    // the head turn, data_folder the model data ("data") and the eye
    // finder's trees ("eif") and iris network.
    static void s_fill_project(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VImage& picture,
                               const HLXFaceLib::FaceFinderFace& found, const KYSimpleFaceEditor::Face& face,
                               const Beautifier3& engine, KYProject* project);

private:
    KYSimpleFaceEditor* face_editor;
    bool auto_classify = true;
    bool small_pointset = false;
};
