// The exemplars of a body part under their angles: the exemplar of the
// requested angle alone or the blend of the two nearest (the second's
// weights kept), a maker without exemplars, the maker file's round trip,
// its head against Python's struct and its bad forms.
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Estimation/PhotometricExemplarTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace exemplartest;

namespace {

std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const std::string& path, const std::vector<unsigned char>& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

size_t count_of(const VImage& im)
{
    return static_cast<size_t>(im.inq_no_rows()) * im.inq_no_cols() * im.inq_no_layers();
}

// Exemplars of the torso at -45, 0 and 45 from flat greys 10, 100 and 200;
// the 45 one from the person as a man (another mask).
struct Scene {
    std::unique_ptr<BodyModel> model = person();
    std::unique_ptr<BodyModel> man;
    PhotometricTargetMakerPart maker{2};
    VRect rect;
    Scene()
    {
        man = std::make_unique<BodyModel>(*model);
        man->inq_face()->set_female(false);
        maker.add_exemplar(std::make_unique<PhotometricExemplarPart>(pattern(760, 460, 10), model.get(), 2, -45.0));
        maker.add_exemplar(std::make_unique<PhotometricExemplarPart>(pattern(760, 460, 100), model.get(), 2, 0.0));
        maker.add_exemplar(std::make_unique<PhotometricExemplarPart>(pattern(760, 460, 200), man.get(), 2, 45.0));
        rect = VRect(model->inq_curve_set(2)->inq_body_contours());
        rect.add_border(12.0);
        rect.align_to_pixel_grid();
    }
};

}  // namespace

TEST(PhotometricTargetMakerPart, ExactAngleAloneOrTheTwoNearestBlended)
{
    Scene s;
    VArray w0, w45;
    const VImage A0 = s.maker.inq_exemplar(1)->inq_warped_target(s.model.get(), 2, s.rect, &w0);
    const VImage A45 = s.maker.inq_exemplar(2)->inq_warped_target(s.model.get(), 2, s.rect, &w45);
    ASSERT_FALSE(A0.inq_is_empty());

    VArray w;
    const VImage at0 = s.maker.inq_warped_target(s.model.get(), s.rect, &w, 0.0);
    ASSERT_EQ(count_of(at0), count_of(A0));
    EXPECT_TRUE(std::equal(at0.inq_data_ptr(), at0.inq_data_ptr() + count_of(at0), A0.inq_data_ptr()));
    EXPECT_EQ(w, w0);

    // 30: the 45 exemplar weighs 2/3 and the 0 exemplar 1/3; the weights
    // are the 0 exemplar's, warped second.
    const VImage at30 = s.maker.inq_warped_target(s.model.get(), s.rect, &w, 30.0);
    ASSERT_EQ(count_of(at30), count_of(A0));
    int covered = 0;
    for (size_t k = 0; k < count_of(at30); ++k) {
        const double expect = std::round(A45.inq_data_ptr()[k] * 2.0 / 3.0 + A0.inq_data_ptr()[k] / 3.0);
        ASSERT_EQ(at30.inq_data_ptr()[k], expect) << k;
        covered += A0.inq_data_ptr()[k] == 100 && A45.inq_data_ptr()[k] == 200;
    }
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(std::count(at30.inq_data_ptr(), at30.inq_data_ptr() + count_of(at30), 167), covered);
    EXPECT_EQ(w, w0);
    EXPECT_NE(w, w45);
}

TEST(PhotometricTargetMakerPart, WithoutExemplarsZerosOfTheRectangle)
{
    auto model = person();
    const PhotometricTargetMakerPart empty(2);
    VArray w = VArray::ones_array(3, 3, 1);
    const VImage out = empty.inq_warped_target(model.get(), VRect(VPoint2D(5, 5), VPoint2D(85, 45)), &w, 0.0);
    ASSERT_EQ(out.inq_no_rows(), 40u);
    ASSERT_EQ(out.inq_no_cols(), 80u);
    EXPECT_EQ(std::count(out.inq_data_ptr(), out.inq_data_ptr() + count_of(out), 0), static_cast<long>(count_of(out)));
    EXPECT_EQ(w, VArray::zeros_array(40, 80));
}

TEST(PhotometricTargetMakerPart, FileRoundTripsByteForByte)
{
    Scene s;
    QTemporaryDir dir;
    const std::string a = (dir.path() + "/a.bin").toStdString(), b = (dir.path() + "/b.bin").toStdString();
    {
        VFile out(VString(a), VFile::WRITE);
        ASSERT_TRUE(s.maker.write_to_file(&out));
    }
    const PhotometricTargetMakerPart back{VString(a)};
    ASSERT_EQ(back.inq_no_exemplars(), 3u);
    EXPECT_EQ(back.inq_part(), 2);
    EXPECT_EQ(back.inq_exemplar(2)->inq_angle(), 45.0);
    {
        VFile out(VString(b), VFile::WRITE);
        ASSERT_TRUE(back.write_to_file(&out));
    }
    EXPECT_EQ(file_bytes(a), file_bytes(b));
    // The read maker warps as the original does.
    VArray w1, w2;
    const VImage t1 = s.maker.inq_warped_target(s.model.get(), s.rect, &w1, -20.0);
    const VImage t2 = back.inq_warped_target(s.model.get(), s.rect, &w2, -20.0);
    EXPECT_TRUE(std::equal(t1.inq_data_ptr(), t1.inq_data_ptr() + count_of(t1), t2.inq_data_ptr()));
    EXPECT_EQ(w1, w2);

    // The file of an empty maker: part and count, struct.pack('<ii', 2, 0).
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const visiontest::ProcessResult r = visiontest::run_process(
        python, QStringList{"-c", "import struct,sys\nsys.stdout.buffer.write(struct.pack('<ii', 2, 0))\n"});
    ASSERT_EQ(r.code, 0) << r.err;
    {
        VFile out(VString(b), VFile::WRITE);
        ASSERT_TRUE(PhotometricTargetMakerPart(2).write_to_file(&out));
    }
    const std::vector<unsigned char> empty = file_bytes(b);
    EXPECT_EQ(std::string(empty.begin(), empty.end()), r.out);
}

TEST(PhotometricTargetMakerPart, BadFilesThrowWithoutCountSizedAllocations)
{
    Scene s;
    QTemporaryDir dir;
    const std::string good = (dir.path() + "/good.bin").toStdString();
    {
        VFile out(VString(good), VFile::WRITE);
        ASSERT_TRUE(s.maker.write_to_file(&out));
    }
    const std::vector<unsigned char> bytes = file_bytes(good);
    auto with_count = [&](int n) {
        std::vector<unsigned char> b = bytes;
        std::memcpy(b.data() + 4, &n, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        bool throws;
        unsigned int exemplars;
    };
    const std::vector<Case> cases = {
        {"empty", {}, true, 0},
        {"a part alone", {bytes.begin(), bytes.begin() + 4}, true, 0},
        {"a huge count", with_count(0x7fffffff), true, 0},
        {"one more than stored", with_count(4), true, 0},
        {"cut in the last exemplar", {bytes.begin(), bytes.end() - 7}, true, 0},
        {"count 0", with_count(0), false, 0},
        {"a negative count", with_count(-5), false, 0},
        {"count 1 of 3", with_count(1), false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = (dir.path() + "/bad.bin").toStdString();
        put_bytes(path, k.data);
        if (k.throws) {
            EXPECT_THROW(PhotometricTargetMakerPart{VString(path)}, VException);
            // A maker read into keeps its exemplars.
            PhotometricTargetMakerPart kept(2);
            kept.add_exemplar(std::make_unique<PhotometricExemplarPart>());
            VFile in(VString(path), VFile::READ);
            EXPECT_THROW(kept.read_from_file(&in), VException);
            EXPECT_EQ(kept.inq_no_exemplars(), 1u);
        } else {
            const PhotometricTargetMakerPart m{VString(path)};
            EXPECT_EQ(m.inq_no_exemplars(), k.exemplars);
        }
    }
    // A missing file: the vision file's exception, naming the path.
    const std::string missing = (dir.path() + "/none/torso_female.bin").toStdString();
    try {
        PhotometricTargetMakerPart m{VString(missing)};
        FAIL() << "no exception";
    } catch (const VException& e) {
        EXPECT_NE(std::string(e.what()).find("torso_female.bin"), std::string::npos) << e.what();
    }
}

namespace {

// An annotated project on the pattern picture, saved as folder/NAME.bin
// with its picture.
void save_view(const kytest::ScratchDir& dir, const std::string& name)
{
    BodyModelProject project(pattern(760, 460));
    auto model = person();
    ASSERT_TRUE(project.add_new_body(model.get()));
    ASSERT_TRUE(project.save_binary_xml_old(VString(dir.file(name + ".bin"))));
}

// The exemplar of the part from the saved view, mirrored (BodyModelProject's
// own flip) or not, built directly.
std::unique_ptr<PhotometricExemplarPart> direct(const kytest::ScratchDir& dir, const std::string& name, bool flip,
                                                int part, double angle)
{
    BodyModelProject project(pattern(760, 460));
    visiontest::Messages quiet;
    if (!project.load_binary_xml_old(VString(dir.file(name + ".bin")), true, false))
        return nullptr;
    if (flip)
        project.flip_x();
    return std::make_unique<PhotometricExemplarPart>(project.inq_image_data()->inq_original_image(),
                                                     (*project.inq_body_models())[0], part, angle);
}

// The maker's own warnings (the projects also warn about the data files
// this test does not install).
size_t own_warnings(const visiontest::Messages& m)
{
    size_t n = 0;
    for (const std::string& t : m.texts())
        n += t.rfind("PhotometricTargetMakerPart::", 0) == 0 ? 1 : 0;
    return n;
}

bool same_image(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_layers() == b.inq_no_layers() &&
           std::equal(a.inq_data_ptr(), a.inq_data_ptr() + count_of(a), b.inq_data_ptr());
}

}  // namespace

// Authoring from annotated projects: the torso's views at 0 and -45 and the
// mirror of -45 at 45; a leg's five angles from its own views or the mirrors
// of the opposite ones; missing views left out with a warning; and the
// authored maker's file reads back to the same exemplars.
TEST(PhotometricTargetMakerPart, AuthoredFromAnnotatedProjectsWithMirroredViews)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    save_view(dir, "torso_0");
    save_view(dir, "torso_-45");
    save_view(dir, "legs_0");
    save_view(dir, "legs_-45");
    save_view(dir, "legs_90");
    const VString folder(dir.path());

    const PhotometricTargetMakerPart torso(2, folder);
    ASSERT_EQ(torso.inq_no_exemplars(), 3u);
    EXPECT_EQ(torso.inq_part(), 2);
    const double torso_angles[] = {0.0, -45.0, 45.0};
    for (unsigned int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(torso.inq_exemplar(i)->inq_angle(), torso_angles[i]);
        EXPECT_EQ(torso.inq_exemplar(i)->inq_part(), 2);
        EXPECT_GT(count_of(torso.inq_exemplar(i)->inq_texture()), 0u);
    }
    // 45 is the mirrored project: its exemplar is that of the flipped
    // project, and its texture is the -45 texture turned left to right.
    const auto flipped = direct(dir, "torso_-45", true, 2, 45.0);
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(same_image(torso.inq_exemplar(2)->inq_texture(), flipped->inq_texture()));
    EXPECT_TRUE(same_image(torso.inq_exemplar(2)->inq_mask(), flipped->inq_mask()));
    const cv::Mat minus = torso.inq_exemplar(1)->inq_texture().to_cv_mat_uchar(false);
    const cv::Mat plus = torso.inq_exemplar(2)->inq_texture().to_cv_mat_uchar(false);
    ASSERT_EQ(minus.rows, plus.rows);
    ASSERT_NEAR(minus.cols, plus.cols, 1);
    cv::Mat turned;
    cv::flip(minus, turned, 1);
    // The cut-outs may differ by the pixel-grid alignment: compare the
    // columns both hold, aligned at either edge, and take the better.
    const int w = std::min(minus.cols, plus.cols);
    const double left = cv::norm(turned(cv::Rect(0, 0, w, minus.rows)), plus(cv::Rect(0, 0, w, plus.rows)), cv::NORM_L1);
    const double right = cv::norm(turned(cv::Rect(turned.cols - w, 0, w, minus.rows)),
                                  plus(cv::Rect(plus.cols - w, 0, w, plus.rows)), cv::NORM_L1);
    EXPECT_LE(std::min(left, right) / (w * minus.rows * 3.0), 1.0);
    EXPECT_GT(cv::norm(minus(cv::Rect(0, 0, w, minus.rows)), plus(cv::Rect(0, 0, w, plus.rows)), cv::NORM_L1) /
                  (w * minus.rows * 3.0),
              5.0);
    // The view at 0 is the unmirrored project's.
    const auto front = direct(dir, "torso_0", false, 2, 0.0);
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(same_image(torso.inq_exemplar(0)->inq_texture(), front->inq_texture()));

    // Legs: -90 from "legs_90" mirrored, -45 its own, 0 its own, 45 from
    // "legs_-45" mirrored, 90 its own.
    for (const int leg : {3, 4}) {
        SCOPED_TRACE(leg);
        visiontest::Messages m;
        const PhotometricTargetMakerPart maker(leg, folder);
        ASSERT_EQ(maker.inq_no_exemplars(), 5u);
        EXPECT_EQ(own_warnings(m), 0u);
        const double angles[] = {-90, -45, 0, 45, 90};
        const char* sources[] = {"legs_90", "legs_-45", "legs_0", "legs_-45", "legs_90"};
        const bool mirrored[] = {true, false, false, true, false};
        for (unsigned int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(maker.inq_exemplar(i)->inq_angle(), angles[i]);
            EXPECT_EQ(maker.inq_exemplar(i)->inq_part(), leg);
            const auto expected = direct(dir, sources[i], mirrored[i], leg, angles[i]);
            ASSERT_NE(expected, nullptr);
            EXPECT_TRUE(same_image(maker.inq_exemplar(i)->inq_texture(), expected->inq_texture()));
        }
    }

    // Views missing: left out, each with a warning; a part without views
    // authors nothing.
    kytest::ScratchDir sparse;
    ASSERT_TRUE(sparse.ok());
    save_view(sparse, "torso_0");
    {
        visiontest::Messages m;
        const PhotometricTargetMakerPart only_front(2, VString(sparse.path()));
        ASSERT_EQ(only_front.inq_no_exemplars(), 1u);
        EXPECT_EQ(only_front.inq_exemplar(0)->inq_angle(), 0.0);
        EXPECT_TRUE(m.has("PhotometricTargetMakerPart::add_view -- no annotated project " + sparse.path() +
                          "/torso_-45.bin\n"));
        const PhotometricTargetMakerPart no_legs(3, VString(sparse.path()));
        EXPECT_EQ(no_legs.inq_no_exemplars(), 0u);
        const PhotometricTargetMakerPart other(7, folder);
        EXPECT_EQ(other.inq_no_exemplars(), 0u);
        EXPECT_TRUE(m.has("PhotometricTargetMakerPart::PhotometricTargetMakerPart -- part 7 has no exemplar views\n"));
    }
    // A damaged project file is refused with a warning, not thrown.
    {
        std::ofstream bad(sparse.file("torso_-45.bin"), std::ios::binary);
        bad << "not a project";
    }
    {
        visiontest::Messages m;
        const PhotometricTargetMakerPart refused(2, VString(sparse.path()));
        EXPECT_EQ(refused.inq_no_exemplars(), 1u);
        EXPECT_TRUE(m.has("PhotometricTargetMakerPart::add_view -- no annotated person in " + sparse.path() +
                          "/torso_-45.bin\n"));
    }

    // Written and read back: the same exemplars in the same order.
    const std::string file = dir.file("torso_authored.bin");
    {
        VFile out(VString(file), VFile::WRITE);
        ASSERT_TRUE(torso.write_to_file(&out));
    }
    const PhotometricTargetMakerPart back{VString(file)};
    ASSERT_EQ(back.inq_no_exemplars(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.inq_exemplar(i)->inq_angle(), torso_angles[i]);
        EXPECT_TRUE(same_image(back.inq_exemplar(i)->inq_texture(), torso.inq_exemplar(i)->inq_texture()));
        EXPECT_TRUE(same_image(back.inq_exemplar(i)->inq_mask(), torso.inq_exemplar(i)->inq_mask()));
    }
}

// The build's exemplar tool: without projects both makers are empty; with
// a projects folder each sex's views are authored (here only women's: the
// men's file stays empty), and the files read back as makers.
TEST(PhotometricTargetMakerPart, ToolAuthorsEachSexFromItsProjectsFolder)
{
    const QString tool =
        QFileInfo(QCoreApplication::applicationDirPath() + "/../tools/photometric_data").absoluteFilePath();
    KYTEST_REQUIRE(!(!QFileInfo(tool).isExecutable()), "the photometric_data tool is not built");
    kytest::ScratchDir out, projects;
    ASSERT_TRUE(out.ok() && projects.ok());
    ASSERT_TRUE(QDir(QString::fromStdString(projects.path())).mkpath("female"));
    {
        // Views written straight into the female folder.
        BodyModelProject project(pattern(760, 460));
        auto model = person();
        ASSERT_TRUE(project.add_new_body(model.get()));
        ASSERT_TRUE(project.save_binary_xml_old(VString(projects.path() + "/female/torso_0.bin")));
        ASSERT_TRUE(project.save_binary_xml_old(VString(projects.path() + "/female/torso_-45.bin")));
    }
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.exitCode();
    };
    const QString folder = QString::fromStdString(out.path());
    ASSERT_EQ(run({folder}), 0);
    EXPECT_EQ(PhotometricTargetMakerPart(VString(out.file("torso_female.bin"))).inq_no_exemplars(), 0u);
    EXPECT_EQ(PhotometricTargetMakerPart(VString(out.file("torso_male.bin"))).inq_no_exemplars(), 0u);

    ASSERT_EQ(run({folder, QString::fromStdString(projects.path())}), 0);
    const PhotometricTargetMakerPart female{VString(out.file("torso_female.bin"))};
    ASSERT_EQ(female.inq_no_exemplars(), 3u);
    EXPECT_EQ(female.inq_part(), 2);
    EXPECT_EQ(female.inq_exemplar(0)->inq_angle(), 0.0);
    EXPECT_EQ(female.inq_exemplar(1)->inq_angle(), -45.0);
    EXPECT_EQ(female.inq_exemplar(2)->inq_angle(), 45.0);
    // The same exemplars as the maker authored here.
    const PhotometricTargetMakerPart here(2, VString(projects.path() + "/female"));
    ASSERT_EQ(here.inq_no_exemplars(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_TRUE(same_image(female.inq_exemplar(i)->inq_texture(), here.inq_exemplar(i)->inq_texture()));
    EXPECT_EQ(PhotometricTargetMakerPart(VString(out.file("torso_male.bin"))).inq_no_exemplars(), 0u);
    // No partial files are left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    // Wrong use: the usage and code 2.
    EXPECT_EQ(run({}), 2);
}

// The binary project form holds no face, so a view stored that way comes
// back as a woman whatever the person was; the XML form keeps the sex, and a
// view's XML file is taken before its binary one. A man's torso mask zeroes
// its top fifth and bottom tenth and keeps the rows between a fifth and a
// third, which a woman's zeroes.
TEST(PhotometricTargetMakerPart, AnXmlViewKeepsTheSexOfItsPerson)
{
    kytest::ScratchDir both, binary_only;
    ASSERT_TRUE(both.ok() && binary_only.ok());
    {
        BodyModelProject project(pattern(760, 460));
        auto model = person();
        ASSERT_TRUE(project.add_new_body(model.get()));
        BodyModel* stored = project.inq_body_model(0);
        ASSERT_NE(stored->inq_face(), nullptr);
        stored->inq_face()->set_female(false);
        ASSERT_TRUE(project.save_binary_xml_old(VString(both.path() + "/torso_0.xml")));
        ASSERT_TRUE(project.save_binary_xml_old(VString(both.path() + "/torso_0.bin")));
        ASSERT_TRUE(project.save_binary_xml_old(VString(binary_only.path() + "/torso_0.bin")));
    }
    EXPECT_EQ(PhotometricTargetMakerPart::s_view_path(VString(both.path()), "torso_0").to_std_string(),
              both.path() + "/torso_0.xml");
    EXPECT_EQ(PhotometricTargetMakerPart::s_view_path(VString(binary_only.path()), "torso_0").to_std_string(),
              binary_only.path() + "/torso_0.bin");
    // Rows of the mask holding any value above 0.
    auto rows_kept = [](const PhotometricTargetMakerPart& maker) {
        std::vector<bool> kept;
        const VImage& mask = maker.inq_exemplar(0)->inq_mask();
        for (unsigned int r = 0; r < mask.inq_no_rows(); ++r) {
            bool any = false;
            for (unsigned int c = 0; c < mask.inq_no_cols(); ++c)
                any = any || *mask.inq_data_ptr(r, c) != 0;
            kept.push_back(any);
        }
        return kept;
    };
    visiontest::Messages quiet;
    const PhotometricTargetMakerPart man(2, VString(both.path()));
    const PhotometricTargetMakerPart woman(2, VString(binary_only.path()));
    ASSERT_EQ(man.inq_no_exemplars(), 1u);
    ASSERT_EQ(woman.inq_no_exemplars(), 1u);
    const std::vector<bool> m = rows_kept(man), w = rows_kept(woman);
    ASSERT_EQ(m.size(), w.size());
    const size_t R = m.size();
    ASSERT_GT(R, 20u);
    size_t man_between = 0, woman_between = 0;
    for (size_t r = 0; r < R; ++r) {
        if (r < R / 5 || r >= (9 * R) / 10) {
            EXPECT_FALSE(m[r]) << "row " << r;
        }
        if (r < R / 3) {
            EXPECT_FALSE(w[r]) << "row " << r;
        }
        if (r >= R / 5 && r < R / 3) {
            man_between += m[r];
            woman_between += w[r];
        }
    }
    EXPECT_GT(man_between, 0u);
    EXPECT_EQ(woman_between, 0u);
}
