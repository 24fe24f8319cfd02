// VFaceFinderBase: the face-finder engine the face editor creates once on
// the application's data folder, initialises on its loader thread and then
// asks for one session per photograph. create_face_finder builds the
// cascaded-regression engine; init reads its models (status 0 ready, 2
// failed; 1 until init has run) and new_session refuses until it is ready.
//
// The engine's face detectors (a VFaceDetectorPool on the data folder) are
// made at the first search of any of its sessions and serve them all, each
// search borrowing one; sessions on other threads get detectors of their
// own.
//
// The process-wide simple-finder flag makes the big-face search of every
// session use the plain frontal search; once set it stays set.
#pragma once

#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "ZLibrary/Core/ZUString.h"

#include <memory>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class VFaceDetectorPool;
class VFaceFinderSessionBase;

class VFaceFinderBase : public std::enable_shared_from_this<VFaceFinderBase>
{
public:
    // The folder stored, status 1, empty error text, no attribute model.
    explicit VFaceFinderBase(const ZUString& data_folder);
    VFaceFinderBase(const VFaceFinderBase&) = delete;
    VFaceFinderBase& operator=(const VFaceFinderBase&) = delete;
    virtual ~VFaceFinderBase();

    // Loads the engine's models; the new status (0 ready, 2 failed).
    virtual int init() = 0;
    // A session on the photograph; null when the engine is not ready or the
    // session cannot be made (with a warning).
    virtual std::shared_ptr<VFaceFinderSessionBase> new_session(std::shared_ptr<const HLXVisionLib::VImage> image) const = 0;

    // The cascaded-regression engine on the folder, not initialised.
    static std::shared_ptr<VFaceFinderBase> create_face_finder(const ZUString& data_folder);

    int inq_init_status() const { return init_status; }
    ZUString inq_init_error_code() const { return init_error; }
    const ZUString& inq_data_folder() const { return data_folder; }
    // The detectors the sessions borrow from.
    const std::shared_ptr<VFaceDetectorPool>& inq_detector_pool() const { return detectors; }

    // Replaces the source of face attributes the sessions use.
    void set_attribute_prediction_model(std::shared_ptr<VFFInitBase> model);
    const std::shared_ptr<VFFInitBase>& inq_attribute_prediction_model() const { return attribute_prediction_model; }

    static void set_use_simple_face_finder();
    static bool inq_use_simple_face_finder();

protected:
    ZUString data_folder;
    int init_status = 1;
    ZUString init_error;
    std::shared_ptr<VFFInitBase> attribute_prediction_model;

private:
    std::shared_ptr<VFaceDetectorPool> detectors;
};

}  // namespace HLXFaceLib
