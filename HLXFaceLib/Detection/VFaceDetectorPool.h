// VFaceDetectorPool: the multi-view face detectors of one data folder, made
// once and lent out, each to one caller at a time. Reading a detector's
// bank and networks costs a moment and its networks run faster from the
// second search on, so the face finder's engine keeps one pool for all its
// sessions and each search borrows a detector for its duration.
//
// acquire hands out an idle detector (brought back by reset_searches to the
// state it was made in, so that a search gives what a new detector gives)
// or, when every detector is out, makes one more on the folder; that may
// throw HLXVisionLib::VException as the detector's constructor does, and
// nothing is kept then. The lease gives the detector back when it ends,
// also after the pool is gone. Safe to use from several threads.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <memory>
#include <mutex>
#include <vector>

namespace HLXFaceLib {

class VMultiViewFaceDLib;

class VFaceDetectorPool
{
    struct Shelf;

public:
    // One borrowed detector; empty when default-made or moved from.
    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        VMultiViewFaceDLib* get() const { return detector.get(); }
        VMultiViewFaceDLib* operator->() const { return detector.get(); }
        VMultiViewFaceDLib& operator*() const { return *detector; }
        explicit operator bool() const { return detector != nullptr; }

    private:
        friend class VFaceDetectorPool;
        Lease(std::shared_ptr<Shelf> shelf, std::unique_ptr<VMultiViewFaceDLib> detector);
        void give_back();

        std::shared_ptr<Shelf> shelf;
        std::unique_ptr<VMultiViewFaceDLib> detector;
    };

    // Nothing is read until the first acquire.
    explicit VFaceDetectorPool(const HLXVisionLib::VString& data_folder);
    ~VFaceDetectorPool();
    VFaceDetectorPool(const VFaceDetectorPool&) = delete;
    VFaceDetectorPool& operator=(const VFaceDetectorPool&) = delete;

    // A detector for the caller alone until the lease ends.
    Lease acquire();

    const HLXVisionLib::VString& inq_data_folder() const { return data_folder; }
    // The detectors made so far, and those idle on the shelf now.
    int inq_no_made() const;
    int inq_no_idle() const;

private:
    HLXVisionLib::VString data_folder;
    std::shared_ptr<Shelf> shelf;
};

}  // namespace HLXFaceLib
