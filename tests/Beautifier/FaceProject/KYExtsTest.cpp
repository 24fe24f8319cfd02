/*
 * Checks the extension lists of KYExts and the functions that take one to match, format or apply
 * an extension. A list is an array of wide strings that ends with a null pointer, so no count
 * travels with it. The order of entries matters, because the first one serves as the default
 * extension.
 */
#include "Beautifier/FaceProject/KYExts.h"

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string to_std(const ZUString& s)
{
    return QString(ZStringQt(s)).toStdString();
}

// Uses an empty prefix and a space as separator, so the list tests rely on format_exts_list too.
std::string joined(KYExts::list_t list)
{
    return to_std(KYExts::format_exts_list(list, ZUString(L""), ZUString(L" ")));
}

}  // namespace

TEST(KYExts, ListsHoldTheirEntriesInOrder)
{
    struct Case { KYExts::list_t list; const char* entries; };
    const Case cases[] = {
        {KYExts::inq_jpeg_exts(), "jpg jpeg jpe jfif"},
        {KYExts::inq_tiff_exts(), "tiff tif"},
        {KYExts::inq_png_exts(), "png"},
        {KYExts::inq_raw_exts(), "raw raf crw cr2 kdc mrw nef orf dng ptx pef arw x3f rw2 ari r3d qtk iiq"},
        {KYExts::inq_dng_exts(), "dng"},
        {KYExts::inq_ky_exts(), "ky"},
        {KYExts::inq_kyx_exts(), "kyx"},
        {KYExts::inq_kyb_exts(), "kyb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined(c.list), c.entries);
}

TEST(KYExts, KnownExtensionIgnoresCaseAndLeadingDot)
{
    struct Case { const wchar_t* ext; KYExts::list_t list; bool known; };
    // One leading dot is dropped before the whole extension is compared: ".JPG" matches jpg, but
    // "..png" still has a dot left and "." leaves nothing to match. The lists may overlap, as dng
    // is also a raw extension, while kyx doesn't match ky.
    const Case cases[] = {
        {L".JPG", KYExts::inq_jpeg_exts(), true},
        {L"jfif", KYExts::inq_jpeg_exts(), true},
        {L"Jpe", KYExts::inq_jpeg_exts(), true},
        {L"", KYExts::inq_jpeg_exts(), false},
        {L"", KYExts::inq_png_exts(), false},
        {L".", KYExts::inq_png_exts(), false},
        {L"..png", KYExts::inq_png_exts(), false},
        {L"tif", KYExts::inq_jpeg_exts(), false},
        {L".IIQ", KYExts::inq_raw_exts(), true},
        {L"dng", KYExts::inq_raw_exts(), true},
        {L"kyx", KYExts::inq_ky_exts(), false},
        {L"ky", KYExts::inq_ky_exts(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KYExts::inq_is_known_extension(ZUString(c.ext), c.list), c.known) << to_std(ZUString(c.ext));
    // A default-constructed string is tried apart from the L"" cases above.
    EXPECT_FALSE(KYExts::inq_is_known_extension(ZUString(), KYExts::inq_jpeg_exts()));
}

TEST(KYExts, FormatsAndDefaultExtension)
{
    // The prefix goes before each entry, the separator only between entries, so none trails at the
    // end.
    EXPECT_EQ(to_std(KYExts::format_exts_list(KYExts::inq_jpeg_exts(), ZUString(L"*."), ZUString(L";"))),
              "*.jpg;*.jpeg;*.jpe;*.jfif");
    EXPECT_EQ(to_std(KYExts::format_exts_list(KYExts::inq_png_exts(), ZUString(L"*."), ZUString(L";"))), "*.png");
    // Holds just the end marker, the shortest valid list; no stray prefix may come out.
    const wchar_t* const empty[] = {nullptr};
    EXPECT_EQ(to_std(KYExts::format_exts_list(empty, ZUString(L"*."), ZUString(L";"))), "");
    // The list starts with tiff, then tif, so swapping them would change this result and the
    // photo.png case below.
    EXPECT_EQ(to_std(KYExts::inq_default_extension(KYExts::inq_tiff_exts())), ".tiff");
    EXPECT_EQ(to_std(KYExts::inq_default_extension(KYExts::inq_kyb_exts())), ".kyb");
}

TEST(KYExts, PathExtensionMadeToMatchType)
{
    struct Case { const char* path; KYExts::list_t list; const char* after; };
    // An extension already in the list stays as written, capitals included. Otherwise only the
    // part after the last dot gives way to the default, so a.b.c becomes a.b.kyx; a name without a
    // dot gets the default added.
    const Case cases[] = {
        {"/tmp/photo.TIF", KYExts::inq_tiff_exts(), "/tmp/photo.TIF"},
        {"/tmp/photo.png", KYExts::inq_tiff_exts(), "/tmp/photo.tiff"},
        {"/tmp/photo", KYExts::inq_jpeg_exts(), "/tmp/photo.jpg"},
        {"/tmp/a.b.jpeg", KYExts::inq_jpeg_exts(), "/tmp/a.b.jpeg"},
        {"/tmp/a.b.c", KYExts::inq_kyx_exts(), "/tmp/a.b.kyx"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because the call below changes the location in place.
        ZFileLocation loc(c.path, false);
        KYExts::make_path_ext_match_type(loc, c.list);
        EXPECT_EQ(to_std(loc.inq_path()), c.after) << c.path;
    }
}
