#include "ZLibrary/Core/ZException.h"

#include "ZLibrary/Core/ZUString.h"

void ZException::rethrow() const
{
    throw *this;
}

ZUString ZException::get_description() const
{
    ZUString d("ZException: ");
    d << tag << ", " << error_id;
    return d;
}
