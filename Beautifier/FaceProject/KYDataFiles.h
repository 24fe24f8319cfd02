// KYDataFiles: where the installed face-retouch data lies below the
// application folder.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <vector>

// Paths are built without looking at the disk; the lists read the folder
// (sorted by name; a missing folder lists nothing) and give the names
// without their extension.
class KYDataFiles
{
public:
    // The process-wide instance over ZDataPath's application folder, made
    // on first use.
    static KYDataFiles& inq_global();

    explicit KYDataFiles(const ZFileLocation& data_folder);

    const ZFileLocation& inq_data_folder() const { return data_folder; }

    ZFileLocation inq_bf_folder() const;
    ZFileLocation inq_refmarkup_folder() const;
    ZFileLocation inq_makeup_folder() const;
    ZFileLocation inq_icc_profiles_folder() const;

    // "exampleN.jpg" in the reference markup folder.
    ZFileLocation inq_example_image_path(int n) const;
    ZFileLocation inq_catch_light_path(const ZUString& name) const;
    ZFileLocation inq_contact_lens_path(const ZUString& name) const;
    ZFileLocation inq_effect_path(const ZUString& name) const;

    std::vector<ZUString> inq_catch_light_list() const;
    std::vector<ZUString> inq_contact_lens_list() const;
    std::vector<ZUString> inq_effect_list() const;
    std::vector<ZUString> inq_skin_texture_list() const;

private:
    ZFileLocation sub_folder(const wchar_t* name) const;
    ZFileLocation file_in(const wchar_t* folder, const ZUString& name, const wchar_t* ext) const;
    std::vector<ZUString> list_of(const wchar_t* folder, const wchar_t* ext) const;

    ZFileLocation data_folder;
};
