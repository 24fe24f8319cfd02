/*
 * Carries a message next to the base exception's data and copies both together.
 */
#include "ZLibrary/Core/ZProgramErrorException.h"

ZProgramErrorException::ZProgramErrorException(const ZUString& message)
    : ZException("ERROR", 0), message(message)
{
}

ZProgramErrorException::ZProgramErrorException(const ZProgramErrorException& o)
    : ZException(o), message(o.message)
{
}

ZProgramErrorException& ZProgramErrorException::operator=(const ZProgramErrorException& o)
{
    if (this != &o) {
        ZException::operator=(o);
        message = o.message;
    }
    return *this;
}

void ZProgramErrorException::rethrow() const
{
    // Throws a copy of this class even when called through a ZException reference; a further
    // subclass needs its own override.
    throw *this;
}

ZUString ZProgramErrorException::get_description() const
{
    return message;
}
