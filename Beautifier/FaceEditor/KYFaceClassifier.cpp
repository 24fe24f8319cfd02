/*
 * Runs gender and age classification on found faces, one at a time under a single process-wide
 * lock, and copies the outcome to the editor's face. A call for the face finder engine's own data
 * folder borrows the engine's step; a call for another folder uses a step cached here. Both ways
 * end in classify_with, which sets the flags only after a successful classification.
 */
#include "Beautifier/FaceEditor/KYFaceClassifier.h"

#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXVisionLib/Image/VImage.h"

#include <mutex>

namespace {

struct ClassifierState
{
    std::mutex mutex;
    // The step of a folder other than the engine's.
    std::unique_ptr<HLXFaceLib::FaceClassifierStep> step;
    HLXVisionLib::VString folder;
    int no_made = 0;
};

// Built on the first call and shared by the whole process; C++ makes that first construction
// thread-safe.
ClassifierState& state()
{
    static ClassifierState s;
    return s;
}

// Classifies with the step (false without one) and sets the flags; call it
// with the state's mutex held.
bool classify_with(HLXFaceLib::FaceClassifierStep* step, const HLXVisionLib::VImage& picture,
                   HLXFaceLib::FaceFinderFace* found, bool auto_classify, KYSimpleFaceEditor::Face* face)
{
    if (!step || !found || !step->classify(picture, found))
        return false;
    if (auto_classify)
        KYFaceClassifier::s_set_flags(*found, face);
    return true;
}

}  // namespace

bool KYFaceClassifier::s_classify(const HLXVisionLib::VImage& picture, HLXFaceLib::FaceFinderFace* found,
                                  bool auto_classify, KYSimpleFaceEditor::Face* face)
{
    ClassifierState& s = state();
    // The shared pointer keeps the engine's step alive until the call returns, even if the engine
    // lets go of it meanwhile.
    const std::shared_ptr<HLXFaceLib::FaceClassifierStep> step = KYFaceFinderEngine::inq_classifier_step();
    std::lock_guard<std::mutex> lock(s.mutex);
    return classify_with(step.get(), picture, found, auto_classify, face);
}

bool KYFaceClassifier::s_classify(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VImage& picture,
                                  HLXFaceLib::FaceFinderFace* found, bool auto_classify, KYSimpleFaceEditor::Face* face)
{
    // Must come before the lock: the other overload takes the same non-recursive mutex.
    if (data_folder == KYFaceFinderEngine::inq_data_folder())
        return s_classify(picture, found, auto_classify, face);
    ClassifierState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only the last folder's step is kept, so calls for A, B, A make three steps.
    if (!s.step || s.folder != data_folder) {
        s.step = std::make_unique<HLXFaceLib::FaceClassifierStep>(data_folder);
        s.folder = data_folder;
        ++s.no_made;
    }
    return classify_with(s.step.get(), picture, found, auto_classify, face);
}

int KYFaceClassifier::inq_no_steps_made()
{
    ClassifierState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.no_made;
}

void KYFaceClassifier::s_set_flags(const HLXFaceLib::FaceFinderFace& found, KYSimpleFaceEditor::Face* face)
{
    if (!face)
        return;
    face->is_female = found.inq_gender() == HLXFaceLib::FaceClassifierStep::gender_woman;
    face->is_child = found.inq_age() == HLXFaceLib::FaceClassifierStep::age_child;
}
