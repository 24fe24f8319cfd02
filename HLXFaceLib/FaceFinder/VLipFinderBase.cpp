/*
 * Keeps the process-wide lip finder in one static pointer; any new access must also use the atomic
 * functions, or it races with set_global.
 */
#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"

#include <atomic>

namespace HLXFaceLib {

std::shared_ptr<VLipFinderBase> VLipFinderBase::s_global;

VLipFinderBase::~VLipFinderBase() = default;

void VLipFinderBase::set_global(std::shared_ptr<VLipFinderBase> finder)
{
    std::atomic_store(&s_global, std::move(finder));
}

std::shared_ptr<VLipFinderBase> VLipFinderBase::inq_global()
{
    return std::atomic_load(&s_global);
}

}  // namespace HLXFaceLib
