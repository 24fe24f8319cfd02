#include "HLXFaceLib/Detection/VFaceDetectorPool.h"

#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"

#include <utility>

namespace HLXFaceLib {

// The idle detectors and the count made, shared by the pool and its
// leases.
struct VFaceDetectorPool::Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<VMultiViewFaceDLib>> idle;
    int made = 0;
};

VFaceDetectorPool::Lease::Lease(std::shared_ptr<Shelf> shelf, std::unique_ptr<VMultiViewFaceDLib> detector)
    : shelf(std::move(shelf)), detector(std::move(detector))
{
}

VFaceDetectorPool::Lease::Lease(Lease&& other) noexcept
    : shelf(std::move(other.shelf)), detector(std::move(other.detector))
{
}

VFaceDetectorPool::Lease& VFaceDetectorPool::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        give_back();
        shelf = std::move(other.shelf);
        detector = std::move(other.detector);
    }
    return *this;
}

VFaceDetectorPool::Lease::~Lease()
{
    give_back();
}

void VFaceDetectorPool::Lease::give_back()
{
    if (detector && shelf) {
        std::lock_guard<std::mutex> lock(shelf->mutex);
        shelf->idle.push_back(std::move(detector));
    }
    detector.reset();
    shelf.reset();
}

VFaceDetectorPool::VFaceDetectorPool(const HLXVisionLib::VString& data_folder)
    : data_folder(data_folder), shelf(std::make_shared<Shelf>())
{
}

VFaceDetectorPool::~VFaceDetectorPool() = default;

VFaceDetectorPool::Lease VFaceDetectorPool::acquire()
{
    std::unique_ptr<VMultiViewFaceDLib> detector;
    {
        std::lock_guard<std::mutex> lock(shelf->mutex);
        if (!shelf->idle.empty()) {
            detector = std::move(shelf->idle.back());
            shelf->idle.pop_back();
        }
    }
    if (detector) {
        detector->reset_searches();
    } else {
        // Made outside the lock: reading the models takes a while, and other
        // callers may take or give back detectors meanwhile.
        detector = std::make_unique<VMultiViewFaceDLib>(data_folder);
        std::lock_guard<std::mutex> lock(shelf->mutex);
        ++shelf->made;
    }
    return Lease(shelf, std::move(detector));
}

int VFaceDetectorPool::inq_no_made() const
{
    std::lock_guard<std::mutex> lock(shelf->mutex);
    return shelf->made;
}

int VFaceDetectorPool::inq_no_idle() const
{
    std::lock_guard<std::mutex> lock(shelf->mutex);
    return static_cast<int>(shelf->idle.size());
}

}  // namespace HLXFaceLib
