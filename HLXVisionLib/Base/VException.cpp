/*
 * Copies the message into a fixed buffer inside the exception itself, so the pointer from what()
 * stays valid as long as the object does and reading it allocates nothing.
 */
#include "HLXVisionLib/Base/VException.h"

namespace HLXVisionLib {

VException::VException(const VString& text)
{
    const QString q = text.to_q_string();
    const int n = q.length() < 4095 ? q.length() : 4095;
    int i = 0;
    for (; i < n; ++i) {
        const ushort unit = q.at(i).unicode();
        if (unit == 0)
            break;
        message[i] = unit <= 255 ? static_cast<char>(unit) : '\0';
    }
    message[i] = '\0';
}

const char* VException::what() const noexcept
{
    return message;
}

}  // namespace HLXVisionLib
