/*
 * Keeps the folder in a function-local static, built on first use; readers receive a copy.
 */
#include "ZLibrary/Core/ZDataPath.h"

namespace {

ZFileLocation& app_folder()
{
    static ZFileLocation folder;
    return folder;
}

}  // namespace

void ZDataPath::set_app_folder_path(const ZFileLocation& folder)
{
    app_folder() = folder;
}

ZFileLocation ZDataPath::inq_app_folder_path()
{
    return app_folder();
}
