/*
 * Checks how KYDataFiles builds paths below one data folder and lists the files found there. The
 * path test needs no real folder, since it compares text alone; the list test builds a small tree
 * in a temporary folder through touch. Results pass through to_std or names, so that a failed
 * comparison prints readable text.
 */
#include "Beautifier/FaceProject/KYDataFiles.h"

#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string to_std(const ZUString& s)
{
    return QString(ZStringQt(s)).toStdString();
}

// Keeps the order of the list, so a comparison checks order as well as content; an empty list
// gives "".
std::string names(const std::vector<ZUString>& list)
{
    std::string out;
    for (const ZUString& n : list)
        out += (out.empty() ? "" : ",") + to_std(n);
    return out;
}

// A failed ASSERT_TRUE leaves only this function: the failure is recorded, but the calling test
// goes on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

}  // namespace

TEST(KYDataFiles, PathsAreSubFoldersOfTheDataFolder)
{
    const KYDataFiles files(ZFileLocation("/opt/ky/", true));
    struct Case { ZFileLocation loc; const char* path; };
    const Case cases[] = {
        {files.inq_bf_folder(), "/opt/ky/bf/"},
        {files.inq_refmarkup_folder(), "/opt/ky/data/"},
        {files.inq_makeup_folder(), "/opt/ky/Makeup/"},
        {files.inq_icc_profiles_folder(), "/opt/ky/ColorProfiles/"},
        {files.inq_example_image_path(3), "/opt/ky/data/example3.jpg"},
        {files.inq_example_image_path(12), "/opt/ky/data/example12.jpg"},
        {files.inq_catch_light_path(ZUString(L"Ring")), "/opt/ky/CatchLights/Ring.jpg"},
        {files.inq_contact_lens_path(ZUString(L"Blue")), "/opt/ky/ContactLens/Blue.tif"},
        {files.inq_effect_path(ZUString(L"Glow")), "/opt/ky/Effects/Glow.pe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_std(c.loc.inq_path()), c.path);
}

TEST(KYDataFiles, ListsNameTheFilesOfTheirTypeWithoutExtension)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir root(tmp.path());
    for (const char* sub : {"CatchLights", "ContactLens", "Effects"})
        ASSERT_TRUE(root.mkdir(sub));
    // Glow is made before Amber, yet the list must read Amber,Glow: the order of creation must not
    // show.
    touch(tmp.path() + "/Effects/Glow.pe");
    touch(tmp.path() + "/Effects/Amber.pe");
    touch(tmp.path() + "/Effects/notes.txt");
    // A folder with the right extension; Sub must stay out of the effect list.
    ASSERT_TRUE(root.mkdir("Effects/Sub.pe"));
    touch(tmp.path() + "/CatchLights/Ring.jpg");
    // Shares its base name with Ring.jpg, so a list that also took .tif would give Ring twice.
    touch(tmp.path() + "/CatchLights/Ring.tif");
    touch(tmp.path() + "/ContactLens/Blue.tif");
    touch(tmp.path() + "/ContactLens/Green.jpg");

    // The temporary path has no slash at its end, unlike "/opt/ky/" above; the joined path must
    // still have one before Effects.
    const KYDataFiles files(ZFileLocation(tmp.path(), true));
    EXPECT_EQ(names(files.inq_effect_list()), "Amber,Glow");
    EXPECT_EQ(names(files.inq_catch_light_list()), "Ring");
    EXPECT_EQ(names(files.inq_contact_lens_list()), "Blue");
    EXPECT_EQ(names(files.inq_skin_texture_list()), "");  // no such folder

    EXPECT_EQ(to_std(files.inq_effect_path(ZUString(L"Glow")).inq_path()),
              (tmp.path() + "/Effects/Glow.pe").toStdString());
    // Takes a listed name back to a file on disk: entry 1 is Glow, which leads to Effects/Glow.pe.
    EXPECT_TRUE(QFile::exists(QString(ZStringQt(files.inq_effect_path(files.inq_effect_list().at(1)).inq_path()))));
}

TEST(KYDataFiles, GlobalInstanceIsOneObjectOverTheApplicationFolder)
{
    KYDataFiles& a = KYDataFiles::inq_global();
    EXPECT_EQ(&a, &KYDataFiles::inq_global());
    // The application folder may have been set by other tests before the
    // instance was made; it holds the folder part of whatever that was.
    EXPECT_TRUE(a.inq_data_folder().inq_filename().strlen() == 0);
}
