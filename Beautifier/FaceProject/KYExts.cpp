/*
 * Holds the extension tables of the file kinds and the functions that match, print and apply them.
 * The tables end in a null pointer, which is how the loops find their end, and hold lower-case
 * names without a dot, which is the form inq_is_known_extension brings its input to before
 * comparing.
 */
#include "Beautifier/FaceProject/KYExts.h"

#include "ZLibrary/Core/ZFileLocation.h"

namespace {

// The first entry doubles as the default extension, so the order matters: jpg must stay in front.
const wchar_t* const jpeg_exts[] = {L"jpg", L"jpeg", L"jpe", L"jfif", nullptr};
const wchar_t* const tiff_exts[] = {L"tiff", L"tif", nullptr};
const wchar_t* const png_exts[] = {L"png", nullptr};
const wchar_t* const raw_exts[] = {L"raw", L"raf", L"crw", L"cr2", L"kdc", L"mrw", L"nef", L"orf", L"dng", L"ptx",
                                   L"pef", L"arw", L"x3f", L"rw2", L"ari", L"r3d", L"qtk", L"iiq", nullptr};
const wchar_t* const dng_exts[] = {L"dng", nullptr};
const wchar_t* const ky_exts[] = {L"ky", nullptr};
const wchar_t* const kyx_exts[] = {L"kyx", nullptr};
const wchar_t* const kyb_exts[] = {L"kyb", nullptr};

}  // namespace

KYExts::list_t KYExts::inq_jpeg_exts() { return jpeg_exts; }
KYExts::list_t KYExts::inq_tiff_exts() { return tiff_exts; }
KYExts::list_t KYExts::inq_png_exts() { return png_exts; }
KYExts::list_t KYExts::inq_raw_exts() { return raw_exts; }
KYExts::list_t KYExts::inq_dng_exts() { return dng_exts; }
KYExts::list_t KYExts::inq_ky_exts() { return ky_exts; }
KYExts::list_t KYExts::inq_kyx_exts() { return kyx_exts; }
KYExts::list_t KYExts::inq_kyb_exts() { return kyb_exts; }

bool KYExts::inq_is_known_extension(ZUString ext, list_t list)
{
    if (ext.is_null() || ext.strlen() == 0 || list == nullptr)
        return false;
    // One leading dot is dropped, so ".JPG" and "jpg" both match; ext is a by-value copy, free to
    // be changed.
    if (ext.inq_char_at(0) == L'.')
        ext = ext.substr(1, ext.strlen() - 1);
    ext.to_lower();
    for (int i = 0; list[i] != nullptr; ++i)
        if (ext == list[i])
            return true;
    return false;
}

ZUString KYExts::format_exts_list(list_t list, const ZUString& prefix, const ZUString& separator)
{
    ZUString out(L"");
    if (list == nullptr)
        return out;
    // With the TIFF table, prefix "*." and separator ";" the result is "*.tiff;*.tif".
    for (int i = 0; list[i] != nullptr; ++i) {
        if (i > 0)
            out += separator;
        out += prefix;
        out += list[i];
    }
    return out;
}

ZUString KYExts::inq_default_extension(list_t list)
{
    // A null or empty list leaves the dot alone as the result.
    ZUString out(L".");
    if (list != nullptr && list[0] != nullptr)
        out += list[0];
    return out;
}

void KYExts::make_path_ext_match_type(ZFileLocation& path, list_t list)
{
    // An extension already in the list is kept: with the JPEG table "jpeg" stays, while "png"
    // becomes "jpg".
    if (list == nullptr || list[0] == nullptr || inq_is_known_extension(path.inq_extension(), list))
        return;
    path.set_extension(list[0]);
}
