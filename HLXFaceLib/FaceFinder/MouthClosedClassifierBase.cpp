/*
 * Keeps one process-wide classifier reference, swapped and copied through the atomic shared_ptr
 * functions; a plain read or write of s_global beside them would be a data race.
 */
#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"

#include <atomic>

namespace HLXFaceLib {

std::shared_ptr<MouthClosedClassifierBase> MouthClosedClassifierBase::s_global;

MouthClosedClassifierBase::~MouthClosedClassifierBase() = default;

void MouthClosedClassifierBase::set_global(std::shared_ptr<MouthClosedClassifierBase> classifier)
{
    std::atomic_store(&s_global, std::move(classifier));
}

std::shared_ptr<MouthClosedClassifierBase> MouthClosedClassifierBase::inq_global()
{
    return std::atomic_load(&s_global);
}

}  // namespace HLXFaceLib
