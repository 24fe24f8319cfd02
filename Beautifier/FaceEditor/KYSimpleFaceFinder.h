// KYSimpleFaceFinder: finds the facial features of a face located by the
// face detector and adds the face to its face editor.
//
// This is the least finder: without a landmark model it finds no features,
// so faces come into the face editor through KYSimpleFaceEditor::add_face.
#pragma once

class AutoMarkupDlgBase;
class KYSimpleFaceEditor;

namespace HLXFaceLib {
class VFaceResult;
}

class KYSimpleFaceFinder
{
public:
    explicit KYSimpleFaceFinder(KYSimpleFaceEditor* face_editor);

    // False: no landmark model is available; the reporter is told so.
    bool find_features(AutoMarkupDlgBase& reporter, const HLXFaceLib::VFaceResult& face, bool quiet);
    void set_auto_classify_faces(bool on) { auto_classify = on; }
    bool inq_auto_classify_faces() const { return auto_classify; }
    void set_use_small_pointset(bool on) { small_pointset = on; }
    bool inq_use_small_pointset() const { return small_pointset; }

private:
    KYSimpleFaceEditor* face_editor;
    bool auto_classify = true;
    bool small_pointset = false;
};
