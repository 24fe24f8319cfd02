#include "ZLibrary/Core/ZWMemory.h"

#include "ZLibrary/Core/ZData.h"

ZWMemory::ZWMemory(ZData* target) : target(target)
{
    if (target != nullptr)
        target->empty_data();
}

bool ZWMemory::write_data(const unsigned char* data, int n)
{
    if (target == nullptr) {
        state = write_failed_state;
        return false;
    }
    if (n <= 0 || data == nullptr)
        return true;
    return target->append(data, n);
}
