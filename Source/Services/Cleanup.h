// Cleanup: removes the program's old temporary files.
//
// Only regular files directly in the temporary folder (QDir::tempPath())
// whose names begin with the prefix and that were last modified at least
// 7 days ago are removed; symbolic links, folders and anything inside them
// are left alone, and so is a file a process holds (ZTmpPath::hold_file):
// another running copy of the program may have a project open for longer. The prefix must be a non-empty file-name start (no path
// separator). With the interval check on, a clean-up runs at most once in
// 7 days (the time of the last one is kept under "TemporaryFilesCleaned").
#pragma once

#include <QString>

class Cleanup
{
public:
    // The number of files removed; 0 when nothing was due or the prefix is
    // refused.
    static int delete_temporary_files(const QString& prefix, bool check_interval);

    static constexpr int s_age_days = 7;
    static constexpr int s_interval_days = 7;
};
