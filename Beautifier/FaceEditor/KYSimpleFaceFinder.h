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
// An engine that did not initialise, a photograph missing or a face
// without landmarks is told to the reporter and gives false.
#pragma once

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"

#include <vector>

class AutoMarkupDlgBase;

namespace HLXFaceLib {
class FaceFinderFace;
class VFaceResult;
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
    // The landmark ids averaged for each named point, in point order.
    static const std::vector<std::vector<int>>& s_named_point_landmarks();

private:
    KYSimpleFaceEditor* face_editor;
    bool auto_classify = true;
    bool small_pointset = false;
};
