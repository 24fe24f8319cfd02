#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"

#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <exception>
#include <future>
#include <mutex>

namespace {

// What the loader thread makes.
struct Loaded
{
    std::shared_ptr<HLXFaceLib::VFaceFinderBase> engine;
    std::shared_ptr<HLXFaceLib::FaceClassifierStep> classifier;
    std::thread::id classifier_thread;
};

struct EngineState
{
    std::mutex mutex;
    std::shared_future<Loaded> loaded;
    HLXVisionLib::VString folder;
};

EngineState& state()
{
    static EngineState s;
    return s;
}

std::shared_future<Loaded> launch(const HLXVisionLib::VString& folder)
{
    return std::async(std::launch::async, [folder] {
               Loaded out;
               try {
                   out.engine = HLXFaceLib::VFaceFinderBase::create_face_finder(folder.to_z_u_string());
                   out.engine->init();
               } catch (const std::exception& e) {
                   VWarn("KYFaceFinderEngine::start -- the face finder could not be made: %s\n", e.what());
               }
               try {
                   out.classifier = std::make_shared<HLXFaceLib::FaceClassifierStep>(folder);
                   out.classifier_thread = std::this_thread::get_id();
               } catch (const std::exception& e) {
                   VWarn("KYFaceFinderEngine::start -- the face classifiers could not be made: %s\n", e.what());
               }
               return out;
           })
        .share();
}

// The loader's result, starting it on the application folder when nothing
// was started.
std::shared_future<Loaded> current()
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded.valid()) {
        s.folder = HLXVisionLib::VString(ZDataPath::inq_app_folder_path().inq_path());
        s.loaded = launch(s.folder);
    }
    return s.loaded;
}

}  // namespace

void KYFaceFinderEngine::start(const HLXVisionLib::VString& data_folder)
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A run still going finishes first (its thread must not outlive it).
    if (s.loaded.valid())
        s.loaded.wait();
    s.folder = data_folder;
    s.loaded = launch(data_folder);
}

std::shared_ptr<HLXFaceLib::VFaceFinderBase> KYFaceFinderEngine::inq_engine()
{
    return current().get().engine;
}

std::shared_ptr<HLXFaceLib::FaceClassifierStep> KYFaceFinderEngine::inq_classifier_step()
{
    return current().get().classifier;
}

std::thread::id KYFaceFinderEngine::inq_classifier_thread()
{
    return current().get().classifier_thread;
}

HLXVisionLib::VString KYFaceFinderEngine::inq_data_folder()
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.folder;
}
