// ZProgramErrorException: an internal error thrown as an exception (tag
// "ERROR", id 0); its description is its message alone.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZUString.h"

class ZProgramErrorException : public ZException
{
public:
    explicit ZProgramErrorException(const ZUString& message);
    ZProgramErrorException(const ZProgramErrorException& o);
    ZProgramErrorException& operator=(const ZProgramErrorException& o);

    [[noreturn]] void rethrow() const override;
    ZUString get_description() const override;

    ZUString message;
};
