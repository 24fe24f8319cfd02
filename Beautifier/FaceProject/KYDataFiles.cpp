/*
 * Derives the paths and name lists of the retouch data from one base folder. sub_folder extends a
 * copy of the base, file_in adds a name and extension to that, and list_of searches the same kind
 * of folder with a wildcard. Folder and extension must agree between a list method and its path
 * method, so that a listed name leads back to its file.
 */
#include "Beautifier/FaceProject/KYDataFiles.h"

#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZDirectoryIterator.h"

KYDataFiles& KYDataFiles::inq_global()
{
    // The application folder is asked for on the first call only; a later change of it does not
    // reach this instance.
    static KYDataFiles global(ZDataPath::inq_app_folder_path());
    return global;
}

KYDataFiles::KYDataFiles(const ZFileLocation& folder) : data_folder(folder)
{
    // Clears a file name that came with the folder, leaving the directory alone as the base.
    data_folder.set_filename(ZUString(L""));
}

ZFileLocation KYDataFiles::sub_folder(const wchar_t* name) const
{
    ZFileLocation loc(data_folder);
    loc.append_directory(ZUString(name));
    return loc;
}

ZFileLocation KYDataFiles::file_in(const wchar_t* folder, const ZUString& name, const wchar_t* ext) const
{
    ZFileLocation loc = sub_folder(folder);
    loc.set_filename(name + ext);
    return loc;
}

std::vector<ZUString> KYDataFiles::list_of(const wchar_t* folder, const wchar_t* ext) const
{
    std::vector<ZUString> names;
    ZFileLocation pattern = sub_folder(folder);
    pattern.set_filename(ZUString(L"*") + ext);
    for (ZDirectoryIterator it(pattern); !it.is_end(); ++it)
        names.push_back((*it).inq_filename_no_ext());
    return names;
}

ZFileLocation KYDataFiles::inq_bf_folder() const { return sub_folder(L"bf"); }
ZFileLocation KYDataFiles::inq_refmarkup_folder() const { return sub_folder(L"data"); }
ZFileLocation KYDataFiles::inq_makeup_folder() const { return sub_folder(L"Makeup"); }
ZFileLocation KYDataFiles::inq_icc_profiles_folder() const { return sub_folder(L"ColorProfiles"); }

ZFileLocation KYDataFiles::inq_example_image_path(int n) const
{
    ZUString name(L"example");
    // The number is appended without padding, so n = 3 gives example3.jpg.
    name << n;
    return file_in(L"data", name, L".jpg");
}

ZFileLocation KYDataFiles::inq_catch_light_path(const ZUString& name) const
{
    return file_in(L"CatchLights", name, L".jpg");
}

ZFileLocation KYDataFiles::inq_contact_lens_path(const ZUString& name) const
{
    return file_in(L"ContactLens", name, L".tif");
}

ZFileLocation KYDataFiles::inq_effect_path(const ZUString& name) const { return file_in(L"Effects", name, L".pe"); }

std::vector<ZUString> KYDataFiles::inq_catch_light_list() const { return list_of(L"CatchLights", L".jpg"); }
std::vector<ZUString> KYDataFiles::inq_contact_lens_list() const { return list_of(L"ContactLens", L".tif"); }
std::vector<ZUString> KYDataFiles::inq_effect_list() const { return list_of(L"Effects", L".pe"); }
std::vector<ZUString> KYDataFiles::inq_skin_texture_list() const { return list_of(L"SkinTextures", L".jpg"); }
