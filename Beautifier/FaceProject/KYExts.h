// KYExts: the file-name extensions of each file type the face editor opens
// and saves, and the small operations on them.
#pragma once

#include "ZLibrary/Core/ZUString.h"

class ZFileLocation;

// Every list is static, lower case, without the dot and ends with a null
// entry.
class KYExts
{
public:
    typedef const wchar_t* const* list_t;

    static list_t inq_jpeg_exts();
    static list_t inq_tiff_exts();
    static list_t inq_png_exts();
    static list_t inq_raw_exts();
    static list_t inq_dng_exts();
    static list_t inq_ky_exts();   // single-face project
    static list_t inq_kyx_exts();  // multi-face project
    static list_t inq_kyb_exts();  // body project

    // Whether ext (with or without its leading ".", in any case) is in the
    // list; an empty extension is in none.
    static bool inq_is_known_extension(ZUString ext, list_t list);
    // The entries joined by separator, each after prefix ("*.", ";" gives
    // "*.jpg;*.jpeg;..."); empty for an empty list.
    static ZUString format_exts_list(list_t list, const ZUString& prefix, const ZUString& separator);
    // "." and the first entry.
    static ZUString inq_default_extension(list_t list);
    // Gives the path the list's first extension unless its own is known to
    // the list.
    static void make_path_ext_match_type(ZFileLocation& path, list_t list);
};
