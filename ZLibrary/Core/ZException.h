// ZException: the base of the core library's exception family. Each class
// of the family passes its tag, rethrows a copy of itself by its own class
// and gives a readable description.
#pragma once

#include "ZLibrary/Core/ZUString.h"

class ZException
{
public:
    // tag must be a statically allocated text; only the pointer is kept.
    ZException(const char* tag, int error_id) : tag(tag), error_id(error_id) {}
    ZException(const ZException& o) = default;
    ZException& operator=(const ZException& o) = default;
    virtual ~ZException() = default;

    // Throws a copy of this object as a ZException.
    [[noreturn]] virtual void rethrow() const;
    // "ZException: " + tag + ", " + error_id.
    virtual ZUString get_description() const;

    void set_error_id(int id) { error_id = id; }

    const char* tag;
    int error_id;
};
