// The makeup set's lists and choices over a makeup folder the test lays
// out: names in order, only picture files, a missing folder, choices that
// must be listed (case, empty, "/" and ".." refused), the chosen file, and
// a new folder clearing the choices.
#include "Beautifier/Makeup/MakeupFaceGroup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// Lipstick: Red.png, coral.jpg, Nude.TIF, notes.txt, Red.jpg (a second Red);
// a folder "Pink.png" inside it; Upper Eyeshadow: Smoky.png; the other
// groups have no folder.
ZFileLocation lay_out(const QTemporaryDir& dir)
{
    QDir root(dir.path());
    root.mkpath("Lipstick/Pink.png");
    root.mkpath("Upper Eyeshadow");
    for (const char* f : {"Lipstick/Red.png", "Lipstick/coral.jpg", "Lipstick/Nude.TIF", "Lipstick/notes.txt",
                          "Lipstick/Red.jpg", "Upper Eyeshadow/Smoky.png", "secret.png"})
        touch(root.filePath(f));
    return ZFileLocation(dir.path() + "/", true);
}

}  // namespace

TEST(MakeupFaceGroupTest, ListsPictureFilesByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeupFaceGroup set(lay_out(dir), false);
    // QDir's name order: case-sensitive, capitals first.
    EXPECT_EQ(set.inq_textures(0), (QStringList{"Nude", "Red", "coral"}));
    for (int g = 1; g < MakeupFaceGroup::no_groups; ++g)
        EXPECT_TRUE(set.inq_textures(g).isEmpty()) << MakeupFaceGroup::s_group_name(g);
    EXPECT_TRUE(set.inq_textures(-1).isEmpty());
    EXPECT_TRUE(set.inq_textures(9).isEmpty());
    EXPECT_EQ(set.inq_eyeshadow_masks(true), QStringList{"Smoky"});
    EXPECT_TRUE(set.inq_eyeshadow_masks(false).isEmpty());
    EXPECT_STREQ(MakeupFaceGroup::s_group_name(8), "Mascara");
    EXPECT_STREQ(MakeupFaceGroup::s_group_name(1), "Lip Liner");

    MakeupFaceGroup none(ZFileLocation(dir.path() + "/absent/", true), false);
    for (int g = 0; g < MakeupFaceGroup::no_groups; ++g)
        EXPECT_TRUE(none.inq_textures(g).isEmpty());
    MakeupFaceGroup empty(ZFileLocation(), false);
    EXPECT_TRUE(empty.inq_eyeshadow_masks(true).isEmpty());
}

TEST(MakeupFaceGroupTest, OnlyListedChoices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeupFaceGroup set(lay_out(dir), false);
    EXPECT_TRUE(set.inq_cur_texture(0).isEmpty());
    EXPECT_TRUE(set.inq_cur_texture_file(0).inq_is_empty());

    set.set_texture(0, "Red");
    EXPECT_EQ(set.inq_cur_texture(0), "Red");
    const QString file = QString::fromWCharArray(set.inq_cur_texture_file(0).inq_path());
    // Red.jpg comes before Red.png in name order: the name's first file.
    EXPECT_TRUE(file.endsWith("/Lipstick/Red.jpg")) << file.toStdString();

    struct Refused { int group; const char* name; };
    const Refused refused[] = {{0, "red"},       {0, ""},           {0, "Pink"},  {0, "notes"},
                               {0, "../secret"}, {0, "Lipstick/Red"}, {0, "Smoky"}, {1, "Red"},
                               {-1, "Red"},      {9, "Red"}};
    for (const Refused& r : refused) {
        set.set_texture(r.group, r.name);
        EXPECT_EQ(set.inq_cur_texture(0), "Red") << r.group << " " << r.name;
        EXPECT_TRUE(set.inq_cur_texture(1).isEmpty()) << r.name;
    }
    set.set_texture(0, "coral");
    EXPECT_EQ(set.inq_cur_texture(0), "coral");
    EXPECT_TRUE(QString::fromWCharArray(set.inq_cur_texture_file(0).inq_path()).endsWith("Lipstick/coral.jpg"));

    set.set_eyeshadow_mask(true, "Smoky");
    set.set_eyeshadow_mask(false, "Smoky");
    set.set_eyeshadow_mask(true, "..");
    EXPECT_EQ(set.inq_cur_eyeshadow_mask(true), "Smoky");
    EXPECT_TRUE(set.inq_cur_eyeshadow_mask(false).isEmpty()) << "not listed among the lower masks";
    EXPECT_TRUE(QString::fromWCharArray(set.inq_cur_eyeshadow_mask_file(true).inq_path()).endsWith("Upper Eyeshadow/Smoky.png"));
    EXPECT_TRUE(set.inq_cur_eyeshadow_mask_file(false).inq_is_empty());

    // Another folder: new lists, no choices.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    set.setup(ZFileLocation(other.path() + "/", true), true);
    EXPECT_TRUE(set.inq_textures(0).isEmpty());
    EXPECT_TRUE(set.inq_cur_texture(0).isEmpty());
    EXPECT_TRUE(set.inq_cur_eyeshadow_mask(true).isEmpty());
    set.set_texture(0, "Red");
    EXPECT_TRUE(set.inq_cur_texture(0).isEmpty());
}
