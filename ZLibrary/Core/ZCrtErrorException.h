// ZCrtErrorException: an operating-system call on a file failed; the error
// number (errno) is the exception's id.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

class ZCrtErrorException : public ZException
{
public:
    // Captures errno as it is at the moment of construction.
    explicit ZCrtErrorException(const ZFileLocation& location);
    // Takes the error number the caller saved right after the failing call.
    ZCrtErrorException(const ZFileLocation& location, int error_number);
    ZCrtErrorException(const ZCrtErrorException& other);
    ZCrtErrorException& operator=(const ZCrtErrorException& other);

    [[noreturn]] void rethrow() const override;
    ZUString get_description() const override;

    ZFileLocation location;
};
