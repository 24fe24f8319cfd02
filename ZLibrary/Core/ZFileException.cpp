#include "ZLibrary/Core/ZFileException.h"

ZFileException::ZFileException(const ZFileLocation& loc, fileerror_t kind)
    : ZException("FILE", static_cast<int>(kind)), location(loc)
{
}

ZFileException::ZFileException(const ZFileException& other)
    : ZException(other), location(other.location)
{
}

ZFileException& ZFileException::operator=(const ZFileException& other)
{
    if (this != &other) {
        ZException::operator=(other);
        location = other.location;
    }
    return *this;
}

void ZFileException::rethrow() const
{
    throw ZFileException(*this);
}

ZUString ZFileException::get_description() const
{
    ZUString text(L"ZFileException: ");
    switch (error_id) {
    case missing_file:
        text += ZUString(L"Missing file: ");
        break;
    case open_read_failed:
        text += ZUString(L"Failed to open file for reading: ");
        break;
    case open_write_failed:
        text += ZUString(L"Failed to open file for writing: ");
        break;
    case corrupt_data:
        text += ZUString(L"Corrupt data in file: ");
        break;
    case rename_failed:
        text += ZUString(L"Failed to rename file: ");
        break;
    case tmp_file_failed:
        text += ZUString(L"Failed to generate a temporary file: ");
        break;
    default:
        text += ZUString(L"Unknown error (id=");
        text << error_id;
        text += ZUString(L") with file: ");
        break;
    }
    text += location.inq_path();
    return text;
}
