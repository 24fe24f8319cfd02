#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"

#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <QCoreApplication>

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
    // Set by end: nothing starts afterwards.
    bool ended = false;
    bool warned_ended = false;
};

EngineState& state()
{
    static EngineState s;
    return s;
}

std::shared_future<Loaded> launch(const HLXVisionLib::VString& folder)
{
    static std::once_flag end_at_exit;
    std::call_once(end_at_exit, [] { qAddPostRoutine(&KYFaceFinderEngine::end); });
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
// was started; invalid after the end.
std::shared_future<Loaded> current(const char* method)
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.ended) {
        if (!s.warned_ended)
            VWarn("KYFaceFinderEngine::%s -- the face finder has ended; there is none\n", method);
        s.warned_ended = true;
        return {};
    }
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
    if (s.ended)
        return;
    // A run still going finishes first (its thread must not outlive it).
    if (s.loaded.valid())
        s.loaded.wait();
    s.folder = data_folder;
    s.loaded = launch(data_folder);
}

std::shared_ptr<HLXFaceLib::VFaceFinderBase> KYFaceFinderEngine::inq_engine()
{
    const std::shared_future<Loaded> loaded = current("inq_engine");
    return loaded.valid() ? loaded.get().engine : nullptr;
}

std::shared_ptr<HLXFaceLib::FaceClassifierStep> KYFaceFinderEngine::inq_classifier_step()
{
    const std::shared_future<Loaded> loaded = current("inq_classifier_step");
    return loaded.valid() ? loaded.get().classifier : nullptr;
}

std::thread::id KYFaceFinderEngine::inq_classifier_thread()
{
    const std::shared_future<Loaded> loaded = current("inq_classifier_thread");
    return loaded.valid() ? loaded.get().classifier_thread : std::thread::id();
}

HLXVisionLib::VString KYFaceFinderEngine::inq_data_folder()
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.folder;
}

void KYFaceFinderEngine::end()
{
    EngineState& s = state();
    std::shared_future<Loaded> last;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.ended = true;
        last = std::move(s.loaded);
        s.loaded = {};
    }
    // The initialisation cannot be cut short: it finishes here. The engine
    // and the classifiers go with the last copy of the result.
    if (last.valid())
        last.wait();
}
