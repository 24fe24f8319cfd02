/*
 * Every object locks the same process-wide mutex, created on first use.
 */
#include "HLXVisionLib/Base/VDnnImportLock.h"

namespace HLXVisionLib {

std::mutex& VDnnImportLock::s_mutex()
{
    static std::mutex mutex;
    return mutex;
}

VDnnImportLock::VDnnImportLock() : lock(s_mutex()) {}

}  // namespace HLXVisionLib
