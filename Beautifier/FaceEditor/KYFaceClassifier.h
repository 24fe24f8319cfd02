// KYFaceClassifier: the face editor's face classifier. One gender and
// child/adult classification step per process (HLXFaceLib's
// FaceClassifierStep): the face finder's own, made on the engine's loader
// thread from its data folder ("c" model folder, else the face attribute
// estimator); for another folder one made here on first use (and made anew
// for the next other folder). Each face the finder adds is classified from
// its outer eye corners. With the finder's auto-classify switch on, the
// editor face's woman and child flags follow the found face's gender (2, a
// woman) and age (2, a child); the body editor turns the switch off and
// keeps the person's gender.
//
// Calls are serialised by a lock of its own.
#pragma once

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "HLXVisionLib/Base/VString.h"

#include <memory>

namespace HLXFaceLib {
class FaceClassifierStep;
class FaceFinderFace;
}  // namespace HLXFaceLib

namespace HLXVisionLib {
class VImage;
}

class KYFaceClassifier
{
public:
    KYFaceClassifier() = delete;

    // Classifies the found face (bottom-up, on the picture) with the
    // process's step for the face finder's data folder, then sets the
    // editor face's flags when auto_classify is on. False, changing
    // nothing, when the face lacks an outer eye corner.
    static bool s_classify(const HLXVisionLib::VImage& picture, HLXFaceLib::FaceFinderFace* found, bool auto_classify,
                           KYSimpleFaceEditor::Face* face);
    // The same with the step of the given data folder.
    static bool s_classify(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VImage& picture,
                           HLXFaceLib::FaceFinderFace* found, bool auto_classify, KYSimpleFaceEditor::Face* face);
    // The editor face's flags from a classified found face: woman for
    // gender 2, child for age 2.
    static void s_set_flags(const HLXFaceLib::FaceFinderFace& found, KYSimpleFaceEditor::Face* face);
    // How many steps were made here, on a caller's thread (for folders
    // other than the engine's).
    static int inq_no_steps_made();
};
