// ZDataPath: the process-wide application folder.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

// Set once during start-up (before worker threads exist) and only read
// afterwards. Until set it is an empty location, so names resolve against
// the current directory.
class ZDataPath
{
public:
    static void set_app_folder_path(const ZFileLocation& folder);
    static ZFileLocation inq_app_folder_path();
};
