#include "ZLibrary/Core/ZTmpPath.h"

#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZTmpFile.h"

ZTmpPath::ZTmpPath(const ZUString& prefix) : ZTmpPath(prefix, ZUString(".tmp")) {}

ZTmpPath::ZTmpPath(const ZUString& prefix, const ZUString& extension)
{
    ZTmpFile reserved(prefix, extension);
    location = reserved.location;
}

ZTmpPath::~ZTmpPath()
{
    if (delete_on_destroy)
        ZFile::delete_file(location);
}

bool ZTmpPath::delete_file()
{
    return ZFile::delete_file(location);
}
