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
    std::unique_ptr<HLXFaceLib::FaceClassifierStep> step;
    HLXVisionLib::VString folder;
};

ClassifierState& state()
{
    static ClassifierState s;
    return s;
}

}  // namespace

bool KYFaceClassifier::s_classify(const HLXVisionLib::VImage& picture, HLXFaceLib::FaceFinderFace* found,
                                  bool auto_classify, KYSimpleFaceEditor::Face* face)
{
    return s_classify(KYFaceFinderEngine::inq_data_folder(), picture, found, auto_classify, face);
}

bool KYFaceClassifier::s_classify(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VImage& picture,
                                  HLXFaceLib::FaceFinderFace* found, bool auto_classify, KYSimpleFaceEditor::Face* face)
{
    ClassifierState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.step || s.folder != data_folder) {
        s.step = std::make_unique<HLXFaceLib::FaceClassifierStep>(data_folder);
        s.folder = data_folder;
    }
    if (!s.step->classify(picture, found))
        return false;
    if (auto_classify)
        s_set_flags(*found, face);
    return true;
}

void KYFaceClassifier::s_set_flags(const HLXFaceLib::FaceFinderFace& found, KYSimpleFaceEditor::Face* face)
{
    if (!face)
        return;
    face->is_female = found.inq_gender() == HLXFaceLib::FaceClassifierStep::gender_woman;
    face->is_child = found.inq_age() == HLXFaceLib::FaceClassifierStep::age_child;
}
