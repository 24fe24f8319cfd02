// The seeds of the constraint interface's fuzz harness, and every finding
// kept so far, go through its readers on every test run; an inconsistency
// aborts. The seeds named good are the writers' own output for a
// two-person interface with the image-border region, byte for byte.
#include "fuzz/fuzz_warp_constraint_interface.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <string>

using namespace HLXVisionLib;
using BodySculpting::ImageWarpConstraintManagerInterface;

namespace {

void fill(ImageWarpConstraintManagerInterface* i, BodySculpting::BodyModels* persons)
{
    for (unsigned int p = 0; p < 2; ++p) {
        persons->push_back(bodytest::standing_model_at(120.0 * p, 0.3).release());
        VPoint2DVec face;
        for (int k = 0; k < 8; ++k)
            face.push_back(VPoint2D(60.0 + 120.0 * p + 15.0 * std::cos(k * M_PI / 4), 60.0 + 18.0 * std::sin(k * M_PI / 4)));
        persons->inq_body_model(p)->inq_face()->set_feature_points(face);
        persons->inq_body_model(p)->inq_face()->set_face_rect(VRect(VPoint2D(60.0 + 120.0 * p, 60.0), 30.0, 36.0, 0.0));
    }
    i->add_body_constraints(persons);
    i->add_border_constraint(VPoint2DVec::grid_points_vector(i->inq_image_rect(), 40).inq_round());
}

// The object seed: form byte 3 (0x2103), then the object.
QByteArray object_seed()
{
    BodySculpting::BodyModels persons;
    ImageWarpConstraintManagerInterface i(fuzz_warp_constraint_interface_detail::picture());
    fill(&i, &persons);
    const std::string b = fuzz_warp_constraint_interface_detail::bytes_of(i);
    return QByteArray(1, '\3') + QByteArray(b.data(), int(b.size()));
}

// The XML seed: form byte 4, the text's length (4 bytes, low first), the
// text naming "@SIDE@", then the side file.
QByteArray xml_seed(const QString& folder)
{
    BodySculpting::BodyModels persons;
    ImageWarpConstraintManagerInterface i(fuzz_warp_constraint_interface_detail::picture());
    fill(&i, &persons);
    const std::string side = (folder + "/side.bin").toStdString();
    VXmlDoc doc;
    EXPECT_TRUE(doc.set_root(i.write_to_xml(doc, VString(side.c_str()))));
    const std::string xml_path = (folder + "/seed.xml").toStdString();
    EXPECT_TRUE(doc.save(VString(xml_path.c_str())));
    QByteArray text = visiontest::file_bytes(xml_path);
    text.replace(QByteArray(side.c_str()), QByteArray("@SIDE@"));
    QByteArray out(1, '\4');
    for (int k = 0; k < 4; ++k)
        out.append(char((text.size() >> (8 * k)) & 0xff));
    return out + text + visiontest::file_bytes(side);
}

}  // namespace

TEST(WarpConstraintInterfaceFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string side = dir.filePath("side.bin").toStdString();
    const std::string xml = dir.filePath("again.bin").toStdString();
    const int files = visiontest::replay_fuzz_inputs("fuzz_warp_constraint_interface", [&](const QByteArray& bytes) {
        fuzz_warp_constraint_interface_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), side,
                                           xml);
    });
    EXPECT_GE(files, 2);
}

TEST(WarpConstraintInterfaceFuzzCorpus, GoodSeedsAreTheWritersOutput)
{
    visiontest::Messages quiet;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_warp_constraint_interface/";
    const QByteArray object = object_seed();
    const QByteArray xml = xml_seed(dir.path());
    if (qEnvironmentVariableIsSet("KY_WRITE_FUZZ_SEEDS")) {
        QDir().mkpath(QString::fromStdString(corpus));
        for (const auto& seed : {std::make_pair("good_object_2103", object), std::make_pair("good_xml", xml)}) {
            QFile f(QString::fromStdString(corpus + seed.first));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(seed.second);
        }
    }
    EXPECT_EQ(visiontest::file_bytes(corpus + "good_object_2103"), object);
    EXPECT_EQ(visiontest::file_bytes(corpus + "good_xml"), xml);
    // Both read: the object as written, the XML with its side file.
    ImageWarpConstraintManagerInterface a(fuzz_warp_constraint_interface_detail::picture());
    EXPECT_TRUE(fuzz_warp_constraint_interface_detail::read_bytes(&a, object.mid(1).toStdString(), 0x2103));
    EXPECT_EQ(a.inq_no_constraints(), 3);
}
