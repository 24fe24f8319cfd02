// ZDirectoryIterator: a consuming walk over the files of one folder.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <QDir>
#include <QStringList>

// The folder is listed once, at construction: files only (hidden files
// included, symbolic links and sub-folders left out), matching the pattern's
// file name as a wildcard ("*", "*.jpg"), sorted by name, case-sensitive.
class ZDirectoryIterator
{
public:
    explicit ZDirectoryIterator(const ZFileLocation& pattern);
    ~ZDirectoryIterator();

    ZDirectoryIterator(const ZDirectoryIterator&) = delete;
    ZDirectoryIterator& operator=(const ZDirectoryIterator&) = delete;

    // The pattern with its file name replaced by the current name; an empty
    // location once the listing is exhausted.
    ZFileLocation operator*() const;
    // Drops the current name and returns the new current location.
    ZFileLocation operator++();
    // Returns the current location, then drops it.
    ZFileLocation operator++(int);
    bool is_end() const;

private:
    QDir dir;
    QStringList entries;
    ZFileLocation pattern;
};
