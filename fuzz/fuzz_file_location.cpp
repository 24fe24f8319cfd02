// Splits arbitrary text as a file location and checks that the parts join
// back to a path that splits the same way, and that the editing operations
// stay within bounds.
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // The path ends at the first NUL, as a C string does.
    text = text.c_str();

    for (bool is_folder : {false, true}) {
        ZFileLocation l(text.c_str(), is_folder);
        // An empty server name ("///...") drops its two slashes, so the
        // joined path of such input names something else; every other
        // split joins back to a path that splits the same way.
        if (text.compare(0, 3, "///") != 0) {
            const ZFileLocation again(l.inq_path(), false);
            check(again.inq_root() == l.inq_root());
            check(again.inq_filename() == l.inq_filename());
            // A root that begins with "/" gets a separator in front of a
            // relative folder when joined.
            ZUString dir = l.inq_directory();
            if (l.inq_root().inq_char_at(0) == L'/' && dir.inq_nchars() > 0 && dir.inq_char_at(0) != L'/')
                dir = ZUString(L"/") + dir;
            check(again.inq_directory() == dir);
        }
        if (is_folder)
            check(l.inq_filename().inq_nchars() == 0);

        l.inq_folder_path();
        l.inq_display_path();
        const ZUString ext = l.inq_extension();
        const ZUString stem = l.inq_filename_no_ext();
        check(stem.inq_nchars() + ext.inq_nchars() == l.inq_filename().inq_nchars());
        l.inq_drive();
        l.inq_server();

        ZFileLocation edit(l);
        edit.add_filename_suffix(ZUString(L"_2"));
        edit.set_extension(ZUString(L"png"));
        edit.uncoerce_dir();
        edit.coerce_dir();
        int steps = 0;
        while (edit.set_parent_directory())
            check(++steps <= static_cast<int>(text.size()) + 2);
        edit.append_directory(ZUString(L"/x/y"));
        check(edit.inq_directory().inq_nchars() > 0);
    }
    return 0;
}
