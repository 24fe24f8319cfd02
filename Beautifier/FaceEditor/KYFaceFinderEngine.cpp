#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"

#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <exception>
#include <future>
#include <mutex>

namespace {

struct EngineState
{
    std::mutex mutex;
    std::shared_future<std::shared_ptr<HLXFaceLib::VFaceFinderBase>> engine;
    HLXVisionLib::VString folder;
};

EngineState& state()
{
    static EngineState s;
    return s;
}

std::shared_future<std::shared_ptr<HLXFaceLib::VFaceFinderBase>> launch(const HLXVisionLib::VString& folder)
{
    return std::async(std::launch::async, [folder] {
               std::shared_ptr<HLXFaceLib::VFaceFinderBase> engine;
               try {
                   engine = HLXFaceLib::VFaceFinderBase::create_face_finder(folder.to_z_u_string());
                   engine->init();
               } catch (const std::exception& e) {
                   VWarn("KYFaceFinderEngine::start -- the face finder could not be made: %s\n", e.what());
               }
               return engine;
           })
        .share();
}

}  // namespace

void KYFaceFinderEngine::start(const HLXVisionLib::VString& data_folder)
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A run still going finishes first (its thread must not outlive it).
    if (s.engine.valid())
        s.engine.wait();
    s.folder = data_folder;
    s.engine = launch(data_folder);
}

std::shared_ptr<HLXFaceLib::VFaceFinderBase> KYFaceFinderEngine::inq_engine()
{
    std::shared_future<std::shared_ptr<HLXFaceLib::VFaceFinderBase>> engine;
    {
        EngineState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.engine.valid()) {
            s.folder = HLXVisionLib::VString(ZDataPath::inq_app_folder_path().inq_path());
            s.engine = launch(s.folder);
        }
        engine = s.engine;
    }
    return engine.get();
}

HLXVisionLib::VString KYFaceFinderEngine::inq_data_folder()
{
    EngineState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.folder;
}
