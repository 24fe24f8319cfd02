// ZFileException: a file could not be found, opened, renamed or created.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

class ZFileException : public ZException
{
public:
    enum fileerror_t {
        missing_file = 0,
        open_read_failed = 1,
        open_write_failed = 2,
        corrupt_data = 3,
        rename_failed = 4,
        tmp_file_failed = 5
    };

    ZFileException(const ZFileLocation& location, fileerror_t kind);
    ZFileException(const ZFileException& other);
    ZFileException& operator=(const ZFileException& other);

    [[noreturn]] void rethrow() const override;
    ZUString get_description() const override;

    ZFileLocation location;
};
