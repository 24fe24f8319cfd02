#include "ZLibrary/Core/ZDataPath.h"

#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

using kyfiletest::u8;

namespace {

TEST(ZDataPath, StoresACopyOfTheApplicationFolder)
{
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();

    ZFileLocation folder("/opt/kelvary/bin", true);
    ZDataPath::set_app_folder_path(folder);
    folder.append_directory(kyfiletest::zu("changed"));
    ZFileLocation got = ZDataPath::inq_app_folder_path();
    EXPECT_EQ(u8(got.inq_path()), "/opt/kelvary/bin/");
    // The result is a copy: changing it leaves the stored folder alone.
    got.set_filename(kyfiletest::zu("model.dat"));
    EXPECT_EQ(u8(ZDataPath::inq_app_folder_path().inq_path()), "/opt/kelvary/bin/");

    ZDataPath::set_app_folder_path(ZFileLocation());
    EXPECT_TRUE(ZDataPath::inq_app_folder_path().inq_is_empty());
    EXPECT_EQ(u8(ZDataPath::inq_app_folder_path().inq_path()), "");

    ZDataPath::set_app_folder_path(saved);
}

}  // namespace
