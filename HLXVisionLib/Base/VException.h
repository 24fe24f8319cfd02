// VException: the exception of the vision library's file layer. The message
// is kept as zero-terminated 8-bit text of at most 4095 bytes.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <exception>

namespace HLXVisionLib {

class VException : public std::exception
{
public:
    // The message's code units in order, up to 4095 or a zero unit; a unit
    // above 255 ends the text.
    VException(const VString& message);
    ~VException() override = default;
    const char* what() const noexcept override;

private:
    char message[4096];
};

}  // namespace HLXVisionLib
