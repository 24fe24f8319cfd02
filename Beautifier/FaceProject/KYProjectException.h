// KYProjectException: a failure of a face's file data, with the file it
// concerns (empty when none) and a description. Thrown by value.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

class KYProjectException
{
public:
    KYProjectException(const ZFileLocation& location, const ZUString& message);

    const ZFileLocation& inq_location() const { return location; }
    const ZUString& inq_message() const { return message; }

private:
    ZFileLocation location;
    ZUString message;
};
