// The guards of the face-finder checks on photographs: which installed file
// they find missing in a data folder (the finder's files, then the shape
// model data of every face class the build writes).
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1;
}

// The class model files the build's face model data step writes: three
// classes, five turns each.
std::vector<std::string> class_model_files()
{
    std::vector<std::string> out;
    for (const char* g : {"female", "male", "child"})
        for (const char* t : {"profileleft", "left", "", "right", "profileright"})
            out.push_back(std::string("data/") + g + t + ".zb");
    return out;
}

}  // namespace

TEST(FaceMarksSupport, EveryFaceClassModelFileIsNeeded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    EXPECT_EQ(facemarks::missing_face_class_model_file(folder), "data/femaleprofileleft.zb");
    ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
    const std::vector<std::string> files = class_model_files();
    ASSERT_EQ(files.size(), 15u);
    // Each one left out is the one reported.
    for (const std::string& left_out : {std::string("data/male.zb"), std::string("data/childprofileright.zb"),
                                        std::string("data/femaleright.zb")}) {
        SCOPED_TRACE(left_out);
        for (const std::string& f : files)
            if (f != left_out)
                ASSERT_TRUE(touch(dir.filePath(QString::fromStdString(f))));
        QFile::remove(dir.filePath(QString::fromStdString(left_out)));
        EXPECT_EQ(facemarks::missing_face_class_model_file(folder), left_out);
        // A folder of the file's name is not the file.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromStdString(left_out)));
        EXPECT_EQ(facemarks::missing_face_class_model_file(folder), left_out);
        ASSERT_TRUE(QDir(dir.filePath(QString::fromStdString(left_out))).removeRecursively());
    }
    for (const std::string& f : files)
        ASSERT_TRUE(touch(dir.filePath(QString::fromStdString(f))));
    EXPECT_EQ(facemarks::missing_face_class_model_file(folder), "");
    // The finder's own files are another check: this folder has none.
    EXPECT_EQ(facemarks::missing_face_finder_file(folder), "face_networks/facemesh-192.pb");
}
