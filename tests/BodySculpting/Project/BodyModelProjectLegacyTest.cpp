// The older project files: XML and binary, with the picture beside them.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::BodyModels;
using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPriority;
using HLXVisionLib::VString;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A picture whose pixels differ from place to place.
VImage pattern(unsigned int rows, unsigned int cols)
{
    VImage image(rows, cols, 3);
    // Each step right adds 5, each step down 3 and each layer 70, so pixel (1, 2) of layer 1 is 3
    // + 10 + 70 = 83. The remainder keeps the sum within a byte. Neighbours differ, so a shifted
    // or mirrored picture does not compare equal.
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            for (unsigned int l = 0; l < 3; ++l)
                image.set(r, c, l, static_cast<unsigned char>((r * 3 + c * 5 + l * 70) % 256));
    return image;
}

// The sizes are compared first, because the loop then walks both pictures with one flat index;
// with unequal sizes that index could run past the end of b.
bool same_pixels(const VImage& a, const VImage& b)
{
    if (a.inq_no_rows() != b.inq_no_rows() || a.inq_no_cols() != b.inq_no_cols() ||
        a.inq_no_layers() != b.inq_no_layers())
        return false;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (a.inq(i) != b.inq(i))
            return false;
    return true;
}

// A project without data files on a 640 x 480 picture with two persons
// (the second mirrored in its bone order), warped copies in which the
// first person moved, and a bone order of its own.
std::unique_ptr<BodyModelProject> sample_project(bool with_picture = true)
{
    auto project = std::make_unique<BodyModelProject>(VImage());
    // Without a picture the project still has its persons and order, but saving it writes no PNG
    // beside the project.
    if (with_picture)
        project->inq_image_data()->set_original_image(pattern(480, 640));
    BodyModels persons;
    // release() ends the smart pointer's ownership, so from here on the list is what holds the
    // model.
    persons.push_back(bodytest::shaped_model().release());
    persons.push_back(bodytest::standing_model_at(250).release());
    project->set_body_models(persons);
    // The copies are made from the persons set just above, so this has to follow set_body_models
    // and come before the move below.
    project->initialise_warped_body_models(true);
    // Only the warped copy moves, which makes the two lists differ: a reader that swapped them or
    // read one twice would miss by 12.5 or 3.25, far above any tolerance used here. Both numbers
    // are exact in binary.
    project->inq_warped_body_model(0)->inq_skeleton()->translate(HLXVisionLib::VPoint2D(12.5, -3.25));
    // Two persons with 15 bones each give the items 0 to 29, where item / 15 is the person and
    // item % 15 the bone. Counting down puts item 29 (person 1, bone 14) first, unlike the order
    // with the spines at the back, which starts 23, 8; a reader falling back to that one is
    // noticed.
    std::vector<double> order;
    for (int i = 29; i >= 0; --i)
        order.push_back(i);
    project->inq_bone_priorities()->set(VPriority(VArray(order)), true);
    return project;
}

// A file that cannot be opened gives the same empty array as an empty file. Two failed reads would
// therefore compare equal, which is why the callers assert that the save worked before comparing.
QByteArray bytes_of(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing empties a file that is already there, so the new bytes replace the old ones
// instead of overlaying them. A partial write counts as failure, and the file is closed on return,
// before a reader opens it.
bool put_bytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The joint positions of every person of a list, in order.
std::vector<double> joints_of(const BodyModels& models)
{
    // x and y follow each other, 16 joints to a person, so joint j of person i starts at 32 * i +
    // 2 * j; two persons give 64 numbers.
    std::vector<double> out;
    for (unsigned int i = 0; i < models.inq_no_body_models(); ++i)
        for (int j = 0; j < 16; ++j) {
            const HLXVisionLib::VPoint2D p = models.inq_body_model(i)->inq_skeleton()->inq_vertex_position(j);
            out.push_back(p.x);
            out.push_back(p.y);
        }
    return out;
}

// The size check guards b[i] in the loop. A failed ASSERT only leaves this helper, and the calling
// test goes on with its next line.
void expect_near(const std::vector<double>& a, const std::vector<double>& b, double tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

// A fresh project to read into, holding one person of its own in both lists.
std::unique_ptr<BodyModelProject> target_project()
{
    // One person here against two in the sample project: the counts alone tell afterwards whether
    // a load replaced the lists or left them as they were.
    auto project = std::make_unique<BodyModelProject>(VImage());
    const auto held = bodytest::standing_model_at(40);
    project->add_new_body(held.get());
    project->initialise_warped_body_models(true);
    return project;
}

}  // namespace

TEST(BodyModelProjectLegacy, SideFileNames)
{
    // Only the last extension is taken off before "_bwp.png" is added, so "a.b.bin" keeps its
    // "a.b". The folder is carried over, and a bare name stays without one. Projects differing
    // only in their extension, such as walk.xml and walk.bin, therefore share one picture file.
    EXPECT_EQ(BodyModelProject::inq_side_file_path(VString("/data/walk.xml")).to_std_string(), "/data/walk_bwp.png");
    EXPECT_EQ(BodyModelProject::inq_side_file_path(VString("/data/a.b.bin")).to_std_string(), "/data/a.b_bwp.png");
    EXPECT_EQ(BodyModelProject::inq_side_file_path(VString("walk.xml")).to_std_string(), "walk_bwp.png");
    // Only the stored name's last part counts.
    const char* stored[] = {"walk_bwp.png", "/elsewhere/walk_bwp.png", "../../walk_bwp.png", "a/b/walk_bwp.png"};
    for (const char* s : stored)
        EXPECT_EQ(BodyModelProject::inq_stored_side_file(VString("/data/"), VString(s)).to_std_string(),
                  "/data/walk_bwp.png")
            << s;
}

TEST(BodyModelProjectLegacy, XmlProjectsRoundTrip)
{
    kytest::ScratchDir dir;
    auto project = sample_project();
    const std::string path = dir.file("walk.xml");
    // One call writes two files: the extension picks the form of the project, and the picture goes
    // beside it under the name derived from the project's.
    ASSERT_TRUE(project->save_binary_xml_old(vs(path)));
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(dir.file("walk_bwp.png"))));

    auto back = target_project();
    visiontest::Messages quiet;
    // The second argument asks for the picture as well. The result covers both parts, so true
    // means that the persons and the picture were read.
    ASSERT_TRUE(back->load_binary_xml_old(vs(path), true, false));
    // Status 0 goes with a picture that was read; the failing loads further down leave 1.
    EXPECT_EQ(back->inq_image_status(), 0u);
    EXPECT_TRUE(same_pixels(back->inq_image_data()->inq_original_image(), pattern(480, 640)));
    ASSERT_EQ(back->inq_no_body_models(), 2u);
    ASSERT_EQ(back->inq_no_warped_body_models(), 2u);
    // Numbers go through "%f": six decimals.
    expect_near(joints_of(*back->inq_body_models()), joints_of(*project->inq_body_models()), 1e-6);
    // The warped list is compared on its own because its first person was moved; the originals'
    // positions would not pass here.
    expect_near(joints_of(*back->inq_warped_body_models()), joints_of(*project->inq_warped_body_models()), 1e-6);
    EXPECT_EQ(back->inq_body_model(0)->inq_no_curve_sets(), 5u);
    // The persons that were read must refer to the project that read them, not to the one that
    // saved them.
    EXPECT_EQ(back->inq_body_model(0)->inq_project(), back.get());
    EXPECT_TRUE(back->inq_body_model(0)->inq_belly_button().set_flag);
    EXPECT_TRUE(back->inq_body_model(0)->inq_has_bulges());
    // The first inq_order() gives the priority object, the second its items as plain integers,
    // which can be compared directly.
    EXPECT_EQ(back->inq_bone_priorities()->inq_order().inq_order(),
              project->inq_bone_priorities()->inq_order().inq_order());
    EXPECT_EQ(back->inq_body_model(1)->inq_bone_priorities().inq_order(),
              project->inq_body_model(1)->inq_bone_priorities().inq_order());
    // Written again, the document is the same.
    const std::string again = dir.file("again.xml");
    ASSERT_TRUE(back->save_binary_xml_old(vs(again)));
    QByteArray first = bytes_of(path), second = bytes_of(again);
    // The picture's name follows the document's, so it is the one text that may differ between the
    // two saves. The numbers do not drift: a value read from six decimals prints as the same six
    // decimals again.
    first.replace("walk_bwp.png", "again_bwp.png");
    EXPECT_EQ(first, second);
}

TEST(BodyModelProjectLegacy, WrittenXmlAsPythonSeesIt)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    kytest::ScratchDir dir;
    auto project = sample_project();
    const std::string path = dir.file("walk.xml");
    ASSERT_TRUE(project->save_binary_xml_old(vs(path)));
    // A separate parser checks the tree, so a mistake shared by our writer and reader cannot hide.
    // The first two children are the original and the warped persons. Bulges and hands_feet may be
    // absent, but come in that order after the four fixed children. A failed assert ends the
    // script with a non-zero code and its trace on the error stream.
    const char* script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'body_model_project', root.tag
assert root.get('image_name') == 'walk_bwp.png', root.attrib
assert [c.tag for c in root] == ['body_models', 'body_models', 'priorities'], [c.tag for c in root]
prio = root[2]
assert 'indices' in prio.attrib or prio.find('indices') is not None, prio.attrib
curves = 0
for models in root[:2]:
    assert models.get('no_body_models') == '2', models.attrib
    assert [m.tag for m in models] == ['body_model'] * 2
    for m in models:
        tags = [c.tag for c in m]
        assert tags[:4] == ['skeleton', 'curve_sets', 'belly_button', 'body_model_face'], tags
        assert set(tags[4:]) <= {'bulges', 'hands_feet'} and tags[4:] == sorted(tags[4:]), tags
        sets = m[1]
        assert sets.get('no_curve_sets') == '5', sets.attrib
        assert [s.tag for s in sets] == ['body_curve_set'] * 5
        for s in sets:
            n = int(s.get('number_of_curves'))
            assert [c.tag for c in s] == ['body_curve'] * n
            curves += n
        bb = m[2].attrib
        assert set(bb) == {'_x', '_y', '_set_flag'}, bb
first = root[0][0]
print(curves, [c.tag for c in first][4:], first[2].get('_set_flag'))
)";
    // With "-c" the script's own place in sys.argv is entry 0, so the path that follows it arrives
    // as sys.argv[1].
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", script, QString::fromStdString(path)});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.code, 0) << r.err;
    // The script counts the curves of both lists, and the warped persons have as many curves as
    // the originals, hence the factor 2.
    const unsigned int curves = 2 * static_cast<unsigned int>(project->inq_body_models()->inq_curves().size());
    EXPECT_EQ(r.out, std::to_string(curves) + " ['bulges', 'hands_feet'] true\n");
}

TEST(BodyModelProjectLegacy, BinaryProjectsRoundTripByteForByte)
{
    kytest::ScratchDir dir;
    auto project = sample_project();
    // The reader lays the curves' visibility out from the bone order; so
    // does the source, for the bytes to compare.
    project->update_curve_visibility(0.3, 0.0);
    const std::string path = dir.file("walk.bin");
    ASSERT_TRUE(project->save_binary_xml_old(vs(path)));
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(dir.file("walk_bwp.png"))));

    auto back = target_project();
    visiontest::Messages quiet;
    ASSERT_TRUE(back->load_binary_xml_old(vs(path), true, false));
    EXPECT_EQ(back->inq_image_status(), 0u);
    EXPECT_TRUE(same_pixels(back->inq_image_data()->inq_original_image(), pattern(480, 640)));
    ASSERT_EQ(back->inq_no_body_models(), 2u);
    ASSERT_EQ(back->inq_no_warped_body_models(), 2u);
    // Compared exactly, without a tolerance: unlike the six decimals of the XML form, the binary
    // form gives the coordinates back unchanged.
    EXPECT_EQ(joints_of(*back->inq_warped_body_models()), joints_of(*project->inq_warped_body_models()));
    EXPECT_EQ(back->inq_bone_priorities()->inq_order().inq_order(),
              project->inq_bone_priorities()->inq_order().inq_order());
    EXPECT_EQ(back->inq_warped_body_model(1)->inq_bone_priorities().inq_order(),
              project->inq_warped_body_model(1)->inq_bone_priorities().inq_order());
    const std::string again = dir.file("again.bin");
    ASSERT_TRUE(back->save_binary_xml_old(vs(again)));
    // The same bytes after the side file's name (4-byte length, then the name).
    const QByteArray a = bytes_of(path), b = bytes_of(again);
    // mid() past the end gives an empty array, so two files that are too short would compare equal
    // below; the length check rules that out.
    ASSERT_GT(a.size(), 100);
    // The names have different lengths, "walk_bwp.png" 12 characters and "again_bwp.png" 13, so
    // each file is cut at its own offset, 16 and 17, to line up what follows.
    EXPECT_EQ(a.mid(4 + 12), b.mid(4 + 13));
    EXPECT_EQ(a.mid(4, 12), QByteArray("walk_bwp.png"));

    // Without a picture no side file is written.
    kytest::ScratchDir other;
    auto bare = sample_project(false);
    ASSERT_TRUE(bare->save_binary_xml_old(vs(other.file("walk.bin"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(other.file("walk.bin"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(other.file("walk_bwp.png"))));
}

// A binary project read and saved unchanged. The reader lays out every
// curve's visibility from the bone order (update_curve_visibility(0.3, 0)),
// so a file written from a project whose visibility was never laid out that
// way, as the training tools write theirs, differs on its first save in the
// curves' visibility arrays alone: saving the source after that layout gives
// the first save's bytes. From the first save on, the bytes stay.
TEST(BodyModelProjectLegacy, BinaryProjectsDifferOnlyByTheVisibilityTheReaderLaysOut)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    auto project = sample_project(false);
    const std::string path = dir.file("walk.bin");
    ASSERT_TRUE(project->save_binary_xml_old(vs(path)));
    const QByteArray file = bytes_of(path);

    // Every save here names a side file of 13 characters ("xxxxx_bwp.png")
    // after a 4-byte length; the bytes after it are compared.
    const auto save_read = [&](const std::string& from, const std::string& to) {
        // The offset holds only for five-letter stems (once1, twice, laid1): 5 characters plus the
        // 8 of "_bwp.png". Another stem length would shift the comparison. The checks are EXPECTs
        // because ASSERT cannot be used in a function that returns a value.
        auto read = target_project();
        EXPECT_TRUE(read->load_binary_xml_old(vs(from), false, false));
        EXPECT_TRUE(read->save_binary_xml_old(vs(to)));
        return bytes_of(to).mid(4 + 13);
    };
    const QByteArray once = save_read(path, dir.file("once1.bin"));
    const QByteArray twice = save_read(dir.file("once1.bin"), dir.file("twice.bin"));
    EXPECT_EQ(twice, once);
    // Here the offset is 12, since this file was saved as walk.bin. The inequality shows that the
    // reader really changes something; without it the comparison with the laid-out source would
    // prove little.
    EXPECT_NE(file.mid(4 + 12), once);

    project->update_curve_visibility(0.3, 0.0);
    const std::string laid = dir.file("laid1.bin");
    ASSERT_TRUE(project->save_binary_xml_old(vs(laid)));
    EXPECT_EQ(bytes_of(laid).mid(4 + 13), once);
}

TEST(BodyModelProjectLegacy, ThePictureIsLookedForInTheProjectsOwnFolder)
{
    kytest::ScratchDir dir, elsewhere;
    auto project = sample_project();
    const std::string xml = dir.file("walk.xml"), bin = dir.file("walk.bin");
    ASSERT_TRUE(project->save_binary_xml_old(vs(xml)));
    ASSERT_TRUE(project->save_binary_xml_old(vs(bin)));
    // A different picture under the same name in another folder.
    ASSERT_TRUE(pattern(300, 400).save(vs(elsewhere.file("walk_bwp.png"))));
    // This picture is 400 wide and the project's own 640, so the width alone tells which of the
    // two was loaded.
    const std::string far = elsewhere.file("walk_bwp.png");

    QByteArray doc = bytes_of(xml);
    doc.replace("image_name=\"walk_bwp.png\"", QByteArray("image_name=\"") + far.c_str() + "\"");
    ASSERT_TRUE(put_bytes(xml, doc));
    QByteArray file = bytes_of(bin);
    // The relative name works because both scratch folders have the same parent: up one level,
    // then into the other folder. The check after writing confirms that this holds.
    const QByteArray stored = QByteArray("../") + QFileInfo(QString::fromStdString(elsewhere.path())).fileName().toUtf8() +
                              "/walk_bwp.png";
    QByteArray length(4, '\0');
    // The length is stored lowest byte first, so setting the first of four zero bytes is enough as
    // long as the name is shorter than 256 bytes.
    length[0] = static_cast<char>(stored.size());
    // The 16 bytes of the old length and name are replaced as a whole. Changing the name without
    // its length would shift everything read after it.
    file = length + stored + file.mid(4 + 12);
    ASSERT_TRUE(put_bytes(bin, file));
    // The crafted name does name the other picture from the project's folder.
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(dir.path()) + "/" + QString::fromUtf8(stored)));

    for (const std::string& path : {xml, bin}) {
        auto back = target_project();
        visiontest::Messages quiet;
        ASSERT_TRUE(back->load_binary_xml_old(vs(path), true, false)) << path;
        // 640 and not 400: the folder part of the stored name was ignored in both forms.
        EXPECT_EQ(back->inq_image_data()->inq_original_image_width(), 640) << path;
        EXPECT_TRUE(same_pixels(back->inq_image_data()->inq_original_image(), pattern(480, 640))) << path;
    }

    // No picture there: image status 1 and false, the persons read all
    // the same.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dir.file("walk_bwp.png"))));
    // A false result here does not mean an unchanged project: the two stored persons have replaced
    // the one held before. A caller has to look at the image status to tell this from a file that
    // could not be read.
    auto back = target_project();
    visiontest::Messages m;
    EXPECT_FALSE(back->load_binary_xml_old(vs(xml), true, false));
    EXPECT_EQ(back->inq_image_status(), 1u);
    EXPECT_EQ(back->inq_no_body_models(), 2u);
    EXPECT_GE(m.count(), 1u);
    // Without asking for the picture it is not looked for.
    auto models_only = target_project();
    EXPECT_TRUE(models_only->load_binary_xml_old(vs(xml), false, false));
    EXPECT_EQ(models_only->inq_no_body_models(), 2u);
    EXPECT_FALSE(models_only->inq_image_data()->inq_original_image_exists());
}

TEST(BodyModelProjectLegacy, AnXmlProjectWithoutWarpedModelsOrPriorities)
{
    kytest::ScratchDir dir;
    auto project = sample_project();
    // The document is built by hand because saving a project also writes the warped persons and
    // the priorities, which this case has to do without.
    HLXVisionLib::VXmlDoc doc;
    HLXVisionLib::VXmlNode root(doc, "body_model_project");
    root.add_property("image_name", VString("walk_bwp.png"));
    root.add_child(project->inq_body_models()->write_to_xml(doc));
    ASSERT_TRUE(doc.set_root(root));
    const std::string path = dir.file("walk.xml");
    ASSERT_TRUE(doc.save(vs(path)));
    ASSERT_TRUE(pattern(480, 640).save(vs(dir.file("walk_bwp.png"))));

    auto back = target_project();
    // The pointer is kept to show that the very same object survives the load, not an equal one
    // built anew.
    BodyModel* held_warped = back->inq_warped_body_model(0);
    visiontest::Messages quiet;
    ASSERT_TRUE(back->load_binary_xml_old(vs(path), true, false));
    // After such a load the lists differ in length, two originals against one warped person, so an
    // index valid in one need not be valid in the other.
    EXPECT_EQ(back->inq_no_body_models(), 2u);
    // The warped list stays as it was.
    ASSERT_EQ(back->inq_no_warped_body_models(), 1u);
    EXPECT_EQ(back->inq_warped_body_model(0), held_warped);
    // All spines at the back.
    const std::vector<int> order = back->inq_bone_priorities()->inq_order().inq_order();
    // Two persons with 15 bones each. The back comes first: 23 is 15 + 8, bone 8 of person 1, and
    // then 8 is the same bone of person 0.
    ASSERT_EQ(order.size(), 30u);
    EXPECT_EQ(order[0], 23);
    EXPECT_EQ(order[1], 8);
}

TEST(BodyModelProjectLegacy, ExtensionsDecideTheForm)
{
    kytest::ScratchDir dir;
    auto project = sample_project();
    // "txt" writes nothing.
    EXPECT_FALSE(project->save_binary_xml_old(vs(dir.file("walk.txt"))));
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).isEmpty());
    // Upper-case "XML" is read as the binary form: an XML document is then
    // refused, and the project keeps what it had.
    ASSERT_TRUE(project->save_binary_xml_old(vs(dir.file("walk.xml"))));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(dir.file("walk.xml")), QString::fromStdString(dir.file("up.XML"))));
    auto back = target_project();
    BodyModel* held = back->inq_body_model(0);
    visiontest::Messages m;
    // The extension is compared with its case, so only "xml" selects the XML reader. The failure
    // is reported by the result and a message, while the missing binary file below throws; callers
    // have to expect both.
    EXPECT_FALSE(back->load_binary_xml_old(vs(dir.file("up.XML")), true, false));
    EXPECT_GE(m.count(), 1u);
    EXPECT_EQ(back->inq_no_body_models(), 1u);
    EXPECT_EQ(back->inq_body_model(0), held);
    EXPECT_EQ(back->inq_image_status(), 1u);
    // A binary file that does not exist: the vision file's exception.
    EXPECT_THROW(back->load_binary_xml_old(vs(dir.file("none.bin")), true, false), HLXVisionLib::VException);
}

TEST(BodyModelProjectLegacy, SavingReportsAFailedPicture)
{
    kytest::ScratchDir dir;
    auto project = sample_project();
    // A folder where the picture should go: the PNG cannot be written.
    for (const char* name : {"walk.bin", "walk.xml"}) {
        // Both project names lead to the same picture name. mkpath also succeeds when the folder
        // is already there, so the second round passes this line too.
        ASSERT_TRUE(QDir(QString::fromStdString(dir.path())).mkpath("walk_bwp.png"));
        visiontest::Messages m;
        EXPECT_FALSE(project->save_binary_xml_old(vs(dir.file(name)))) << name;
        EXPECT_GE(m.count(), 1u) << name;
    }
}

TEST(BodyModelProjectLegacy, DamagedFilesChangeNothing)
{
    kytest::ScratchDir dir;
    auto project = sample_project();
    const std::string bin = dir.file("walk.bin"), xml = dir.file("walk.xml");
    ASSERT_TRUE(project->save_binary_xml_old(vs(bin)));
    ASSERT_TRUE(project->save_binary_xml_old(vs(xml)));
    const QByteArray whole = bytes_of(bin);
    // The name's length becomes ff ff ff 7f, lowest byte first, which is 2147483647 and far more
    // than the file holds. The reader has to notice this before taking that many bytes.
    QByteArray huge = whole;
    huge[0] = '\xff';
    huge[1] = '\xff';
    huge[2] = '\xff';
    huge[3] = '\x7f';
    struct Case {
        const char* name;
        std::string path;
        QByteArray bytes;
    };
    // The table is filled before the loop overwrites either file, so both XML reads see the whole
    // document. Cutting 6 bytes off the end reaches only the last part, the order, when both lists
    // of persons have already been read.
    const Case cases[] = {
        {"binary cut in the persons", bin, whole.left(whole.size() / 2)},
        {"binary cut in the order", bin, whole.left(whole.size() - 6)},
        {"binary name longer than the file", bin, huge},
        {"empty binary", bin, QByteArray()},
        {"XML cut short", xml, bytes_of(xml).left(bytes_of(xml).size() / 3)},
        {"not XML", xml, QByteArray("plain words")},
    };
    for (const Case& c : cases) {
        // The undamaged picture still lies beside the project in each case, so the missing picture
        // at the end of the loop shows that the load gave up before taking it over.
        ASSERT_TRUE(put_bytes(c.path, c.bytes)) << c.name;
        auto back = target_project();
        // The pointers and the order are noted before the load, because a reader that filled the
        // project as it went would already have replaced them when the damage turned up.
        BodyModel* held = back->inq_body_model(0);
        BodyModel* held_warped = back->inq_warped_body_model(0);
        const std::vector<int> order = back->inq_bone_priorities()->inq_order().inq_order();
        visiontest::Messages m;
        EXPECT_FALSE(back->load_binary_xml_old(vs(c.path), true, false)) << c.name;
        EXPECT_GE(m.count(), 1u) << c.name;
        EXPECT_EQ(back->inq_body_model(0), held) << c.name;
        EXPECT_EQ(back->inq_warped_body_model(0), held_warped) << c.name;
        EXPECT_EQ(back->inq_no_body_models(), 1u) << c.name;
        EXPECT_EQ(back->inq_bone_priorities()->inq_order().inq_order(), order) << c.name;
        EXPECT_EQ(back->inq_image_status(), 1u) << c.name;
        EXPECT_FALSE(back->inq_image_data()->inq_original_image_exists()) << c.name;
    }
}

TEST(BodyModelProjectLegacy, CurveVisibilityFollowsTheStoredOrder)
{
    kytest::ScratchDir dir;
    // Two persons overlapping, every curve shown as visible before saving.
    auto project = std::make_unique<BodyModelProject>(VImage());
    project->inq_image_data()->set_original_image(pattern(700, 640));
    BodyModels persons;
    persons.push_back(bodytest::standing_model_at(0).release());
    persons.push_back(bodytest::standing_model_at(40).release());
    project->set_body_models(persons);
    project->initialise_warped_body_models(true);
    project->inq_bone_priorities()->initialise_spines_to_back(true);
    // Both lists start fully visible, so anything hidden after a load comes from the reader's own
    // layout and not from the saved visibility.
    for (BodyModels* list : {project->inq_body_models(), project->inq_warped_body_models()})
        for (BodySculpting::BodyCurve* c : list->inq_curves())
            c->visibility.init(true);
    for (const char* name : {"walk.xml", "walk.bin"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(project->save_binary_xml_old(vs(path))) << name;
        auto back = target_project();
        visiontest::Messages quiet;
        ASSERT_TRUE(back->load_binary_xml_old(vs(path), true, false)) << name;
        // Some outline of one person now runs behind the other's.
        double hidden = 0;
        // Each curve adds the share of it that is hidden: one visible over 0.3 of its length adds
        // 0.7. The sum passes 0.5 with one curve more than half hidden or with several hidden in
        // part.
        const std::vector<BodySculpting::BodyCurve*> curves = back->inq_body_models()->inq_curves();
        for (const BodySculpting::BodyCurve* c : curves)
            hidden += 1.0 - c->inq_visibility_percentage(0, c->params.no_splines);
        EXPECT_GT(hidden, 0.5) << name;
        // The warped curves take the same partitions.
        const std::vector<BodySculpting::BodyCurve*> warped = back->inq_warped_body_models()->inq_curves();
        ASSERT_EQ(warped.size(), curves.size()) << name;
        // Curves are paired by their place in the two lists, which is why the sizes are asserted
        // equal first.
        for (size_t k = 0; k < curves.size(); ++k)
            EXPECT_EQ(warped[k]->inq_visibility_percentage(0, warped[k]->params.no_splines),
                      curves[k]->inq_visibility_percentage(0, curves[k]->params.no_splines))
                << name << " " << k;
    }
}

TEST(BodyModelProjectLegacy, TheTrainingToolsConstructor)
{
    kytest::ScratchDir dir;
    bodytest::ScratchDataFolder data;
    auto project = sample_project();
    // Only the original persons and the picture.
    HLXVisionLib::VXmlDoc doc;
    // The document holds one list of persons only, so the warped list checked below can only have
    // been made by the constructor.
    HLXVisionLib::VXmlNode root(doc, "body_model_project");
    root.add_property("image_name", VString("walk_bwp.png"));
    root.add_child(project->inq_body_models()->write_to_xml(doc));
    ASSERT_TRUE(doc.set_root(root));
    const std::string path = dir.file("walk.xml");
    ASSERT_TRUE(doc.save(vs(path)));
    ASSERT_TRUE(pattern(480, 640).save(vs(dir.file("walk_bwp.png"))));

    visiontest::Messages quiet;
    // The two projects are built from the same document and differ only in the last argument,
    // which asks for the mirror image; this one serves as the reference.
    const BodyModelProject plain(vs(path), false, false);
    EXPECT_EQ(plain.inq_image_status(), 0u);
    ASSERT_EQ(plain.inq_no_body_models(), 2u);
    // The warped list is a copy of the original one without skin maps.
    ASSERT_EQ(plain.inq_no_warped_body_models(), 2u);
    EXPECT_FALSE(plain.inq_warped_body_model(0)->inq_has_skin_map());
    // Unlike load_binary_xml_old, which leaves a held warped list alone when the document has
    // none, the constructor fills it from the originals.
    EXPECT_EQ(joints_of(*plain.inq_warped_body_models()), joints_of(*plain.inq_body_models()));
    EXPECT_NE(plain.inq_male_stats(), nullptr);

    // Mirrored: the picture left to right, the forehead at width - x.
    const BodyModelProject mirrored(vs(path), false, true);
    ASSERT_EQ(mirrored.inq_no_body_models(), 2u);
    const VImage a = plain.inq_image_data()->inq_original_image(), b = mirrored.inq_image_data()->inq_original_image();
    ASSERT_EQ(b.inq_no_cols(), 640u);
    // The steps of 53 and 47 give 10 rows and 14 columns, 140 samples spread over the picture.
    // Columns run from 0 to 639, so column 0 must turn up at 639.
    for (unsigned int r = 0; r < 480; r += 53)
        for (unsigned int c = 0; c < 640; c += 47)
            EXPECT_EQ(b.inq(r, 639 - c, 1), a.inq(r, c, 1)) << r << " " << c;
    for (unsigned int i = 0; i < 2; ++i) {
        // Joints mirror at 640 - x and pixel columns at 639 - c: a joint is a position measured
        // across the full width, a column is an index. A joint at 250 goes to 390. Heights stay as
        // they are.
        const double x = plain.inq_body_model(i)->inq_skeleton()->inq_vertex_position(0).x;
        const double y = plain.inq_body_model(i)->inq_skeleton()->inq_vertex_position(0).y;
        EXPECT_NEAR(mirrored.inq_body_model(i)->inq_skeleton()->inq_vertex_position(0).x, 640 - x, 1e-9) << i;
        EXPECT_NEAR(mirrored.inq_body_model(i)->inq_skeleton()->inq_vertex_position(0).y, y, 1e-9) << i;
        // The warped persons must be mirrored along with the originals, or the two lists would no
        // longer lie on the same side of the picture.
        EXPECT_NEAR(mirrored.inq_warped_body_model(i)->inq_skeleton()->inq_vertex_position(0).x, 640 - x, 1e-9) << i;
    }
}
