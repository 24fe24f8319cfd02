#include "ZLibrary/Core/ZDirectoryIterator.h"

#include "ZLibrary/Core/ZStringQt.h"

ZDirectoryIterator::ZDirectoryIterator(const ZFileLocation& pat) : pattern(pat)
{
    ZUString folder = pattern.inq_root();
    folder += pattern.inq_directory();
    QString folder_q;
    ZStringQt::convert(folder, &folder_q);
    QString filter_q;
    ZStringQt::convert(pattern.inq_filename(), &filter_q);

    dir.setPath(folder_q.isEmpty() ? QStringLiteral(".") : folder_q);
    dir.setNameFilters(QStringList() << filter_q);
    dir.setFilter(QDir::Filters(0x10A));      // files, hidden, no symbolic links
    dir.setSorting(QDir::Name);               // by name, case-sensitive (0)
    entries = dir.entryList();
}

ZDirectoryIterator::~ZDirectoryIterator() = default;

ZFileLocation ZDirectoryIterator::operator*() const
{
    if (entries.isEmpty())
        return ZFileLocation();
    ZFileLocation loc(pattern);
    ZUString name;
    ZStringQt::convert(entries.front(), &name);
    loc.set_filename(name);
    return loc;
}

ZFileLocation ZDirectoryIterator::operator++()
{
    if (!entries.isEmpty())
        entries.removeFirst();
    return **this;
}

ZFileLocation ZDirectoryIterator::operator++(int)
{
    ZFileLocation current = **this;
    if (!entries.isEmpty())
        entries.removeFirst();
    return current;
}

bool ZDirectoryIterator::is_end() const
{
    return entries.isEmpty();
}
