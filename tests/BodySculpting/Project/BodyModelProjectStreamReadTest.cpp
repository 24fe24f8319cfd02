// The body objects of the project stream: a two-person project written by
// the test writer in the application's order reads back (every object but
// the persons byte for byte, their curves as they were stored, on the first
// and every later cycle); Python's struct module finds the identifiers in that
// order; the older face and skin-map objects; identifiers of other
// subsystems and unknown ones skipped; a stream without images; payloads
// that do not hold their records refused, and BodyModelProject::load of a
// refused stream leaving the project as it was.
#include "BodySculpting/Project/BodyModelProjectStreamRead.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Project/BodyProjectStreamTestWriter.h"
#include "tests/BodySculpting/Project/BodyStreamTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// One framed object: its two-byte identifier and its payload, without the length that stood
// between them. The tests copy, drop or change these and frame them anew with stream_with.
struct Object {
    unsigned short id;
    Bytes payload;
};

// The objects of a stream, framed here from the bytes.
std::vector<Object> objects_of(const Bytes& s)
{
    std::vector<Object> out;
    // Byte 10 is where the first object starts, behind the head that body_stream_head() writes for
    // streams built here.
    size_t pos = 10;
    // An object takes at least three bytes, two of identifier and one of length, so fewer bytes
    // left end the loop.
    while (pos + 3 <= s.size()) {
        // High byte first: 0x13 followed by 0x00 is identifier 0x1300.
        const unsigned short id = static_cast<unsigned short>(s[pos] << 8 | s[pos + 1]);
        pos += 2;
        unsigned int n = s[pos];
        // The top two bits of the first length byte choose the form. Both set: four bytes with 30
        // bits of length, so C0 04 65 00 is 288000. Only the highest set: two bytes with 14 bits,
        // so 81 2C is 300. Otherwise the byte is the length itself, up to 127. The four-byte form
        // has to be tested first, as its first byte has the 0x80 bit as well.
        if ((n & 0xC0) == 0xC0) {
            n = (n & 0x3F) << 24 | s[pos + 1] << 16 | s[pos + 2] << 8 | s[pos + 3];
            pos += 4;
        } else if (n & 0x80) {
            n = (n & 0x3F) << 8 | s[pos + 1];
            pos += 2;
        } else {
            pos += 1;
        }
        // Identifier 0 ends the stream. It is not put in the list, so the counts the tests compare
        // are of real objects only.
        if (id == 0)
            break;
        // The stated length is taken as it stands, so this is for streams whose objects lie wholly
        // inside them, as the test writer's do.
        out.push_back({id, Bytes(s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(pos + n))});
        pos += n;
    }
    return out;
}

// Gives the first object with the identifier, or nullptr if there is none. The pointer goes into
// the vector passed in: with a temporary vector it may be used only within the same expression.
const Object* find_object(const std::vector<Object>& objects, unsigned short id)
{
    for (const Object& o : objects)
        if (o.id == id)
            return &o;
    return nullptr;
}

// Reads the stream into the project and returns the reader's code. The tests here expect 0 for a
// stream read in full, 5 for a payload that does not hold its records and 1 for an object that
// runs past the end of the stream.
int read_into(BodyModelProject* project, const Bytes& s)
{
    // A named local, so that the bytes outlive both the memory stream and the reader that work on
    // them.
    const ZData data = data_of(s);
    ZRMemory in(data);
    BodyModelProjectStreamRead reader(project);
    return reader.read_stream(&in, true);
}

// Writes the project with the test writer. With images false the 0x1100 object is left out, which
// leaves comparisons to the body objects alone.
Bytes stream_of(const BodyModelProject& p, bool images = true)
{
    return bytes_of(BodyProjectStreamTestWriter(&p, images).written());
}

// The stream of the objects given, in order.
Bytes stream_with(const std::vector<Object>& objects)
{
    // The lengths are worked out from the payloads given, so a changed payload still gives a well
    // framed stream and the reader gets as far as the payload itself.
    Bytes out = body_stream_head();
    for (const Object& o : objects)
        append_object(&out, o.id, o.payload);
    append_end(&out);
    return out;
}

// Original persons first, then the warped ones: with two persons, indices 0 and 1 are the
// originals and 2 and 3 their warped counterparts. The older face test relies on this order, which
// is that of the records in the stream. The project keeps ownership of the models.
std::vector<BodyModel*> all_persons(const BodyModelProject& p)
{
    std::vector<BodyModel*> out;
    for (unsigned int i = 0; i < p.inq_no_body_models(); ++i)
        out.push_back(p.inq_body_model(i));
    for (unsigned int i = 0; i < p.inq_no_warped_body_models(); ++i)
        out.push_back(p.inq_warped_body_model(i));
    return out;
}

// Collects level 0 of the probability mip map as one block, 640 * 720 = 460800 bytes for the
// pictures used here. A map without a mip map gives an empty vector, so two persons without one
// compare equal.
std::vector<unsigned char> probability_of(const SkinMap* map)
{
    std::vector<unsigned char> out;
    ZMipMap* mip = map->inq_p_skin_probability_mip_map();
    if (!mip)
        return out;
    const ZGeneralPixelMap* level = mip->inq_pixmap(0);
    // Copied row by row and only as wide as the picture, so the result does not depend on how the
    // rows lie in memory.
    for (int y = 0; y < level->inq_height(); ++y)
        out.insert(out.end(), level->inq_row(y), level->inq_row(y) + level->inq_width());
    return out;
}

// Gives each test its own scratch folder, with TMPDIR pointing to it, and a picture saved there
// that the projects use as their original image.
class BodyModelProjectStreamReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fatal, because the picture and the temporary files of the later steps all go into this
        // folder.
        ASSERT_TRUE(dir.ok());
        // The original files of the projects read go to the scratch folder.
        tmpdir.set(dir.path());
        picture = dir.file("picture.png");
        // Rows come first: 720 high and 640 wide, the width the first test expects back.
        VImage image(720, 640, 3);
        unsigned char* px = image.inq_data_ptr();
        // A varied pattern within 0 to 250. Byte 640, for example, is (4480 + 1) % 251 = 214.
        for (unsigned int i = 0; i < 720u * 640u * 3u; ++i)
            px[i] = static_cast<unsigned char>((i * 7 + i / 640) % 251);
        ASSERT_TRUE(image.save(VString(picture.c_str())));
    }

    // Two persons, the second one a woman's with fewer pixels; faces with
    // points and detector values, a skin map and hands and feet on the
    // first original person, bulges on the second warped one.
    std::unique_ptr<BodyModelProject> two_person_project() const
    {
        // The checks in this function are EXPECT and not ASSERT, since a fatal assertion of
        // GoogleTest can only stand in a function that returns void.
        auto p = std::make_unique<BodyModelProject>(VImage());
        EXPECT_EQ(p->inq_image_data()->set_original_image(VString(picture.c_str())), 0);
        p->set_image_status(0);
        auto a = standing_model_at(0);
        auto b = standing_model_at(260, 0.9);
        EXPECT_TRUE(p->add_new_body(a.get()));
        EXPECT_TRUE(p->add_new_body(b.get()));
        // From here on the project's own person is changed, fetched by its index; changes to the
        // local a would come too late.
        BodyModel* m0 = p->inq_body_model(0);
        m0->set_face_feature_points(VPoint2DVec(std::vector<VPoint2D>{VPoint2D(190, 120), VPoint2D(211, 126)}));
        // The result is a copy: the slots are changed in it and set_face puts it back. The values
        // 1.5 and 0.25 are exact in single precision, so they can be compared after a trip through
        // the stream.
        HLXFaceLib::VFaceResult face = m0->inq_face()->inq_face_result();
        face.set_int_slot(2, 7);
        face.set_real_slot(1, 1.5);
        face.set_real_slot(5, 0.25);
        m0->inq_face()->set_face(face);
        m0->inq_face()->set_female(false);
        // One channel with the same value everywhere. The tests tell by the 77 whether a map was
        // kept from the stream or calculated anew.
        VImage probability(720, 640, 1);
        std::memset(probability.inq_data_ptr(), 77, 720 * 640);
        SkinMap skin;
        skin.set_skin_probability(probability);
        skin.threshold = 90;
        m0->set_skin_map(&skin);
        // Four small triangles, the third one for example (20, 0), (25, 0), (20, 5). They make the
        // 0x1500 object of this project differ from the one written after reading, when hands and
        // feet are empty.
        VContourVec limbs;
        for (int i = 0; i < 4; ++i)
            limbs.push_back(VContour(VPoint2D(10.0 * i, 0), VPoint2D(10.0 * i + 5, 0), VPoint2D(10.0 * i, 5), true));
        *m0->inq_hands_feet() = HandsFeet(limbs);
        // Comes after the first person is filled in, since the warped persons take over the
        // originals' values: the older face test finds the 7 of slot 2 on the first warped person
        // too. The bulges follow because they need the warped person to exist.
        p->initialise_warped_body_models(true);
        *p->inq_warped_body_model(1)->inq_bulges() = two_bulges();
        // The bones of both persons in the order.
        p->inq_bone_priorities()->initialise_spines_to_back(true);
        return p;
    }

    // Members are destroyed in reverse order, so tmpdir goes before the folder that it names.
    kytest::ScratchDir dir;
    kytest::EnvRestorer tmpdir{"TMPDIR"};
    std::string picture;
};

}  // namespace

TEST_F(BodyModelProjectStreamReadTest, TwoPersonProjectReadsBack)
{
    const auto p = two_person_project();
    const Bytes s1 = stream_of(*p);
    BodyModelProject q{VImage()};
    ASSERT_EQ(read_into(&q, s1), 0);

    // The picture: the file's own bytes in a "KYB-" file of the temporary
    // folder, loaded, and its status the project's.
    EXPECT_EQ(q.inq_image_status(), 0u);
    // The width comes from the picture itself, so this shows that it was loaded and not only
    // named.
    EXPECT_EQ(q.inq_image_data()->inq_original_image_width(), 640);
    const std::string name = q.inq_image_data()->inq_original_file_name().to_std_string();
    // rfind with position 0 can match only at the start of the string, which makes this a test for
    // the prefix.
    EXPECT_EQ(name.rfind(dir.path() + "/KYB-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    EXPECT_EQ(bytes_of(q.inq_image_data()->inq_original_image_data()), bytes_of(p->inq_image_data()->inq_original_image_data()));

    ASSERT_EQ(q.inq_no_body_models(), 2u);
    ASSERT_EQ(q.inq_no_warped_body_models(), 2u);
    const HLXFaceLib::VFaceResult face = q.inq_body_model(0)->inq_face()->inq_face_result();
    EXPECT_EQ(face.inq_int_slot(2), 7);
    EXPECT_FLOAT_EQ(static_cast<float>(face.inq_real_slot(5)), 0.25f);
    EXPECT_EQ(q.inq_body_model(0)->inq_face()->inq_feature_points().inq_no_points(), 2u);
    EXPECT_FALSE(q.inq_body_model(0)->inq_face()->inq_female());
    EXPECT_EQ(q.inq_body_model(0)->inq_skin_map()->threshold, 90);
    EXPECT_EQ(probability_of(q.inq_body_model(0)->inq_skin_map()), std::vector<unsigned char>(720 * 640, 77));
    // The two checks together show that bulges go to the person they were stored for: the second
    // warped person has them, the first has none.
    EXPECT_EQ(q.inq_warped_body_model(1)->inq_bulges()->inq_size(), two_bulges().inq_size());
    EXPECT_EQ(q.inq_warped_body_model(0)->inq_bulges()->inq_size(), 0u);
    // Hands and feet are never read back.
    for (BodyModel* m : all_persons(q))
        EXPECT_FALSE(m->inq_has_hands_feet() && m->inq_hands_feet()->inq_initialised());
    for (BodyModel* m : all_persons(q))
        EXPECT_EQ(m->inq_project(), &q);

    // Written again, every object is the one read except hands and feet
    // (empty now): the persons keep the curves they were stored with.
    const Bytes s2 = stream_of(q);
    // Both lists are in stream order, so objects can be compared pair by pair and a failure names
    // its identifier.
    const std::vector<Object> o1 = objects_of(s1), o2 = objects_of(s2);
    ASSERT_EQ(o1.size(), o2.size());
    for (size_t i = 0; i < o1.size(); ++i) {
        SCOPED_TRACE(o1[i].id);
        ASSERT_EQ(o1[i].id, o2[i].id);
        if (o1[i].id == 0x1500) {
            // One empty record for each of the four persons, two originals and two warped.
            const Bytes empty = written([](ZWMemory& out) {
                for (int k = 0; k < 4; ++k)
                    HandsFeet().write_to_stream(out);
            });
            EXPECT_EQ(o2[i].payload, empty);
        } else {
            EXPECT_EQ(o2[i].payload, o1[i].payload);
        }
    }
    // The byte comparison above sees the payloads only. This one looks at the persons in memory;
    // both lists have the same order, so index k is the same person in each project.
    const std::vector<BodyModel*> pa = all_persons(*p), pb = all_persons(q);
    for (size_t k = 0; k < pa.size(); ++k) {
        SCOPED_TRACE(k);
        const auto skeleton = [](const BodyModel* m) {
            return written([m](ZWMemory& out) { m->inq_skeleton()->write_to_stream(out); });
        };
        EXPECT_EQ(skeleton(pb[k]), skeleton(pa[k]));
        EXPECT_EQ(pb[k]->inq_belly_button(), pa[k]->inq_belly_button());
        EXPECT_EQ(pb[k]->inq_bone_priorities().inq_order(), pa[k]->inq_bone_priorities().inq_order());
        const std::vector<BodyCurve*> ca = pa[k]->inq_curves(), cb = pb[k]->inq_curves();
        ASSERT_EQ(ca.size(), cb.size());
        for (size_t i = 0; i < ca.size(); ++i) {
            // The points are compared by distance instead of exactly, with less than a thousandth
            // of a pixel allowed.
            const std::vector<VPoint2D> ka = ca[i]->spline.inq_points(), kb = cb[i]->spline.inq_points();
            ASSERT_EQ(ka.size(), kb.size());
            for (size_t j = 0; j < ka.size(); ++j)
                EXPECT_LT(ka[j].inq_dist(kb[j]), 1e-3);
        }
    }
    // The same stream read twice gives the same project, to the byte.
    BodyModelProject r{VImage()};
    ASSERT_EQ(read_into(&r, s1), 0);
    // Without images exactly one object is missing, 0x1100: seven are left of the eight.
    EXPECT_EQ(objects_of(stream_of(r, false)).size(), o1.size() - 1);
    EXPECT_EQ(stream_of(r, false), stream_of(q, false));
}

// Each cycle reads the stream the last one wrote. The priors lay the curves
// out again on every read, and single-precision splines refitted that way
// drift without settling; what was stored is what comes back.
TEST_F(BodyModelProjectStreamReadTest, ReadWriteCyclesGiveTheBytesTheyRead)
{
    const auto p = two_person_project();
    // Moved curves, as after a drag: constraints that the priors alone would
    // not place the curves on.
    for (BodyModel* m : all_persons(*p))
        for (unsigned int k = 0; k < m->inq_no_curve_sets(); ++k) {
            // Runs over the warped persons as well as the originals, so the curve positions stored
            // for both kinds are off their priors.
            BodyCurveSet* set = m->inq_curve_set(k);
            BodyCurve* c = set->inq_curve(0);
            // A position near the middle of the curve that is never a whole number: 8 segments
            // give 4.3 and 7 give 3.8.
            const VPoint2D q = c->spline.inq_position(c->spline.inq_no_segments() / 2.0 + 0.3);
            // The point is pulled 3.25 to the right and 1.5 up from where the curve runs, so the
            // curve set has a constraint to meet.
            set->inq_curve_positioner()->set_image_point(VPoint2D(q.x + 3.25, q.y - 1.5), c, 1, 2, nullptr, 0.0);
        }
    Bytes previous = stream_of(*p);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        BodyModelProject q{VImage()};
        ASSERT_EQ(read_into(&q, previous), 0);
        const Bytes again = stream_of(q);
        const std::vector<Object> o1 = objects_of(previous), o2 = objects_of(again);
        ASSERT_EQ(o1.size(), o2.size());
        for (size_t i = 0; i < o1.size(); ++i) {
            SCOPED_TRACE(o1[i].id);
            ASSERT_EQ(o1[i].id, o2[i].id);
            // Hands and feet are not read back: the first cycle writes them empty.
            if (cycle > 0 || o1[i].id != 0x1500) {
                EXPECT_EQ(o2[i].payload, o1[i].payload);
            }
        }
        // From the second cycle on hands and feet are empty on both sides, so the whole stream can
        // be compared, head, framing and image included.
        if (cycle > 0) {
            EXPECT_EQ(again, previous);
        }
        // The next cycle reads what this one wrote. A small drift would add up from cycle to cycle
        // instead of starting afresh each time.
        previous = again;
    }
}

TEST_F(BodyModelProjectStreamReadTest, PythonFindsTheObjectsInTheWritersOrder)
{
    // The script is run as a process of its own and frames the file without objects_of, so an
    // error shared by the C++ writer and the helper above would show here.
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const auto p = two_person_project();
    const std::string file = dir.file("project.kyw");
    const Bytes s = stream_of(*p);
    ASSERT_TRUE(visiontest::put_file_bytes(file, QByteArray(reinterpret_cast<const char*>(s.data()), static_cast<int>(s.size()))));
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {QString::fromStdString(kytest::source_dir() + "/tests/BodySculpting/Project/body_stream_objects.py"),
                 QString::fromStdString(file)});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_TRUE(doc["magic"].toBool());
    EXPECT_EQ(doc["version"].toInt(), 0);
    EXPECT_TRUE(doc["ended"].toBool());
    std::vector<int> ids;
    for (const QJsonValue& v : doc["objects"].toArray())
        ids.push_back(v.toArray()[0].toInt());
    // The order is not that of the numbers: 0x1380 comes before 0x1401, and 0x1350 is the last.
    // The skin map test takes objects by their place in this order.
    EXPECT_EQ(ids, (std::vector<int>{0x1100, 0x1300, 0x1380, 0x1401, 0x1500, 0x1603, 0x1802, 0x1350}));
    EXPECT_EQ(doc["extension"].toString(), "png");
    EXPECT_EQ(doc["image_bytes"].toInt(), visiontest::file_bytes(picture).size());
    EXPECT_EQ(doc["persons"].toInt(), 2);
    EXPECT_EQ(doc["bone_items"].toInt(), 30);
    // Threshold, then width, then height.
    const QJsonArray skin = doc["skin_map"].toArray();
    ASSERT_EQ(skin.size(), 3);
    EXPECT_EQ(skin[0].toInt(), 90);
    EXPECT_EQ(skin[1].toInt(), 640);
    EXPECT_EQ(skin[2].toInt(), 720);
}

TEST_F(BodyModelProjectStreamReadTest, OlderFaceObjectSetsRectangleYawPointsAndFemaleOnly)
{
    const auto p = two_person_project();
    BodyModelProject q{VImage()};
    // The persons must be there first: the second stream holds nothing but the face object and
    // changes the persons that this one made.
    ASSERT_EQ(read_into(&q, stream_of(*p)), 0);
    // Four faces in the older form: one point, the yaw, the rectangle, the
    // female flag.
    Bytes faces;
    // The records follow the order of all_persons, so k = 0 and 1 are the originals and 2 and 3
    // the warped persons. The added k gives each record its own values, and a record that lands on
    // the wrong person shows.
    for (int k = 0; k < 4; ++k)
        append(&faces, written([k](ZWMemory& out) {
                   // The number of points, then for the single point its x, its y and a flag.
                   out.put(1);
                   out.put(10.0f + k);
                   out.put(20.0f);
                   out.put(true);
                   out.put(0.5f + k);                                  // yaw
                   out.put(40.0f), out.put(44.0f), out.put(0.125f);    // width, height, angle
                   out.put(300.0f + k), out.put(120.0f), out.put(true);  // centre
                   // Person 0 was stored with the flag false and gets true here, so the check
                   // below sees a change and not the earlier value.
                   out.put(k % 2 == 0);
               }));
    ASSERT_EQ(read_into(&q, stream_with({{0x1400, faces}})), 0);
    const std::vector<BodyModel*> persons = all_persons(q);
    ASSERT_EQ(persons.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const BodyModelFace* f = persons[static_cast<size_t>(k)]->inq_face();
        // Exact comparison is possible because the numbers written, such as 2.5 for k = 2, have no
        // rounding error in single precision.
        EXPECT_DOUBLE_EQ(f->inq_face_yaw(), 0.5 + k);
        EXPECT_DOUBLE_EQ(f->inq_face_rect().width, 40.0);
        EXPECT_DOUBLE_EQ(f->inq_face_rect().center.x, 300.0 + k);
        ASSERT_EQ(f->inq_feature_points().inq_no_points(), 1u);
        EXPECT_DOUBLE_EQ(f->inq_feature_points()[0].x, 10.0 + k);
        EXPECT_EQ(f->inq_female(), k % 2 == 0);
    }
    // The detector's other values stay.
    const HLXFaceLib::VFaceResult face = persons[0]->inq_face()->inq_face_result();
    // These came with the first stream. The older record has no place for them, and reading it
    // must not clear them.
    EXPECT_EQ(face.inq_int_slot(2), 7);
    EXPECT_DOUBLE_EQ(face.inq_real_slot(1), 1.5);
    EXPECT_EQ(persons[2]->inq_face()->inq_face_result().inq_int_slot(2), 7);
}

TEST_F(BodyModelProjectStreamReadTest, OlderSkinMapsAreFollowedByTheColourModel)
{
    const auto p = two_person_project();
    std::vector<Object> objects = objects_of(stream_of(*p));
    std::vector<Object> without;
    for (const Object& o : objects)
        if (o.id != 0x1603)
            without.push_back(o);
    // Guards the index 5 used below. Without 0x1603 the objects are 0x1100, 0x1300, 0x1380,
    // 0x1401, 0x1500, 0x1802 and 0x1350, so the first five are those that stood before the skin
    // maps.
    ASSERT_EQ(without[5].id, 0x1802);
    // The colour model's maps of the persons as the objects before the skin
    // maps leave them, for comparison.
    BodyModelProject reference{VImage()};
    ASSERT_EQ(read_into(&reference, stream_with(std::vector<Object>(without.begin(), without.begin() + 5))), 0);
    reference.inq_body_models()->calculate_skin_map_gauss();
    const std::vector<unsigned char> gauss0 = probability_of(reference.inq_body_model(0)->inq_skin_map());
    ASSERT_EQ(gauss0.size(), 640u * 720u);
    // If the calculated map were 77 everywhere, the comparisons below could not tell it from the
    // stored one.
    EXPECT_NE(gauss0, std::vector<unsigned char>(640 * 720, 77));

    // A brushed layer with a stroke; version 2 adds the face ellipse.
    std::vector<unsigned char> brushed(640 * 720, 64);
    // Ten full rows, 100 to 109, at 200 on a ground of 64. The layer is unlike the calculated map,
    // so it would be noticed if it were taken for the probability.
    std::memset(brushed.data() + 640 * 100, 200, 640 * 10);
    // Room for the worst case is set aside before compressing; the record states the size that
    // packed has afterwards.
    ZData packed(ZLibCompress::inq_safe_compressed_buffer_size(640 * 720));
    ASSERT_TRUE(ZLibCompress::compress(ZData(brushed.data(), 640 * 720), &packed, ZLibCompress::zlc_good));
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const Bytes record = written([&](ZWMemory& out) {
            // Threshold, width, height, number of compressed bytes, then the bytes themselves.
            // There are records for the two original persons only.
            out.put(100), out.put(640), out.put(720), out.put(packed.inq_nbytes());
            out.put(packed);
            if (version == 2)
                for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
                    out.put(v);
            out.put(128), out.put(0), out.put(0);  // the second person: no layers
        });
        std::vector<Object> older = without;
        // Put where 0x1603 stood, giving 0x1601 or 0x1602. The persons are then in the same state
        // as in the reference when the map is calculated, and the maps can be compared byte for
        // byte.
        older.insert(older.begin() + 5, Object{static_cast<unsigned short>(0x1600 + version), record});
        BodyModelProject q{VImage()};
        ASSERT_EQ(read_into(&q, stream_with(older)), 0);
        const SkinMap* s0 = q.inq_body_model(0)->inq_skin_map();
        EXPECT_TRUE(s0->inq_initialised_flag());
        // Of the first person's record the threshold is taken over, while the probability is that
        // of the colour model and not the brushed layer.
        EXPECT_EQ(s0->threshold, 100);
        EXPECT_EQ(probability_of(s0), gauss0);
        // A record without layers still gets a calculated map in these versions. With version 3,
        // at the end of the test, the second person's map stays uninitialised.
        EXPECT_TRUE(q.inq_body_model(1)->inq_skin_map()->inq_initialised_flag());
        EXPECT_EQ(probability_of(q.inq_body_model(1)->inq_skin_map()),
                  probability_of(reference.inq_body_model(1)->inq_skin_map()));
    }
    // Version 3 keeps the stored probability.
    BodyModelProject q{VImage()};
    ASSERT_EQ(read_into(&q, stream_with(objects)), 0);
    EXPECT_EQ(probability_of(q.inq_body_model(0)->inq_skin_map()), std::vector<unsigned char>(640 * 720, 77));
    EXPECT_FALSE(q.inq_body_model(1)->inq_skin_map()->inq_initialised_flag());
}

TEST_F(BodyModelProjectStreamReadTest, OtherObjectsAreSkipped)
{
    const auto p = two_person_project();
    BodyModelProject plain{VImage()};
    ASSERT_EQ(read_into(&plain, stream_of(*p)), 0);

    BodyProjectStreamTestWriter writer(p.get(), true);
    const ZData junk(Bytes(37, 0xA5).data(), 37);
    // Placed before the known objects, and the next group after them, so skipping is tested at
    // both ends of the stream.
    for (unsigned short id : {0x1001, 0x1200, 0x1301, 0x1701})
        writer.before.push_back({id, junk});
    // 0x1501 and 0x1600 are direct neighbours of identifiers used elsewhere in these tests, so a
    // reader that went by ranges would fail here.
    for (unsigned short id : {0x1900, 0x2000, 0x2200, 0x2103, 0x2300, 0x2400, 0x2500, 0x1501, 0x1600, 0x3ABC})
        writer.after.push_back({id, junk});
    BodyModelProject q{VImage()};
    ASSERT_EQ(read_into(&q, bytes_of(writer.written())), 0);
    // The junk must leave no trace: the project is the same as the one read from the stream
    // without it.
    EXPECT_EQ(stream_of(q, false), stream_of(plain, false));

    // Not this reader's: nothing of the payload is read.
    const ZData payload(Bytes(40, 1).data(), 40);
    for (unsigned short id : {0x1500, 0x1200, 0x1001, 0x3ABC}) {
        // A new stream for each identifier, so the count of bytes left starts at 40 each time.
        ZRMemory in(payload);
        BodyModelProjectStreamRead reader(&q);
        // Code 4 says that the identifier is not handled here. Hands and feet, 0x1500, are among
        // these although the writer stores them.
        EXPECT_EQ(reader.decode_object(in, id, 40), 4);
        EXPECT_EQ(in.inq_nbytes_left(), 40);
    }
}

TEST_F(BodyModelProjectStreamReadTest, StreamWithoutImagesLeavesTheImageData)
{
    const auto p = two_person_project();
    const Bytes s = stream_of(*p, false);
    EXPECT_EQ(find_object(objects_of(s), 0x1100), nullptr);
    BodyModelProject q{VImage()};
    ASSERT_EQ(read_into(&q, s), 0);
    EXPECT_FALSE(q.inq_image_data()->inq_original_image_exists());
    // Nothing in the stream touched the status: it is 1, whereas the projects read with their
    // picture report 0.
    EXPECT_EQ(q.inq_image_status(), 1u);
    EXPECT_EQ(q.inq_no_body_models(), 2u);

    BodyModelProject r{VImage()};
    // The second half starts with a picture already set: reading persons only must keep its file
    // name and status.
    ASSERT_EQ(r.inq_image_data()->set_original_image(VString(picture.c_str())), 0);
    r.set_image_status(0);
    ASSERT_EQ(read_into(&r, s), 0);
    EXPECT_EQ(r.inq_image_data()->inq_original_file_name().to_std_string(), picture);
    EXPECT_EQ(r.inq_image_status(), 0u);
}

TEST_F(BodyModelProjectStreamReadTest, PayloadsThatDoNotHoldTheirRecordsAreRefused)
{
    const auto p = two_person_project();
    const Bytes good = stream_of(*p);
    const std::vector<Object> objects = objects_of(good);
    // Works on a copy of the objects, so the cases do not affect one another. Only the payload
    // changes; the length is framed to match it.
    const auto replaced = [&objects](unsigned short id, const Bytes& payload) {
        std::vector<Object> out = objects;
        for (Object& o : out)
            if (o.id == id)
                o.payload = payload;
        return stream_with(out);
    };
    // Returns a copy of the payload. The identifier must be one that is in the stream, since the
    // result of find_object is used at once.
    const auto payload = [&objects](unsigned short id) { return find_object(objects, id)->payload; };
    const auto head = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    // An image object with the extension given, its zero byte and 100 filler bytes. The extension
    // is all that differs between the cases built with it.
    const auto image_object = [](const std::string& extension) {
        Bytes b(extension.begin(), extension.end());
        b.push_back(0);
        b.insert(b.end(), 100, 0x33);
        return b;
    };

    struct Case {
        const char* name;
        Bytes stream;
        int code;
    };
    // Code 5 stands for a well framed object with the wrong content. In the case of a million
    // persons the first four bytes, 00 0F 42 40, are 1000000 with the high byte first, and only
    // four more bytes follow.
    std::vector<Case> cases = {
        {"extension without its zero byte", replaced(0x1100, Bytes{'p', 'n', 'g'}), 5},
        {"extension with a path", replaced(0x1100, image_object("../x")), 5},
        {"extension with a slash", replaced(0x1100, image_object("a/b")), 5},
        {"extension of nine letters", replaced(0x1100, image_object("abcdefghi")), 5},
        {"persons cut short", replaced(0x1300, head(payload(0x1300), payload(0x1300).size() / 2)), 5},
        {"a million persons", replaced(0x1300, Bytes{0x00, 0x0F, 0x42, 0x40, 0, 0, 0, 0}), 5},
        {"three faces for four persons",
         replaced(0x1401, head(payload(0x1401), payload(0x1401).size() * 3 / 4)), 5},
        {"bone order cut short", replaced(0x1380, head(payload(0x1380), payload(0x1380).size() - 4)), 5},
        {"skin map cut short", replaced(0x1603, head(payload(0x1603), 20)), 5},
        {"bulges cut short", replaced(0x1802, head(payload(0x1802), payload(0x1802).size() - 3)), 5},
        {"statistics of four sets", replaced(0x1350, head(payload(0x1350), payload(0x1350).size() * 4 / 5)), 5},
    };
    // A bone order stated four bytes short, its last item and the rest of
    // the stream behind it: read from its own payload, it is short.
    {
        Bytes s = body_stream_head();
        // The last argument is the length to state; -1 stands for the real one. Only 0x1380 is
        // stated four bytes short, while all its bytes are still written.
        for (const Object& o : objects)
            append_object(&s, o.id, o.payload, o.id == 0x1380 ? static_cast<long long>(o.payload.size()) - 4 : -1);
        append_end(&s);
        cases.push_back({"bone order stated short", s, 5});
    }
    // Statistics of a wrong size: the spine's for every set.
    {
        // Ten records are the right number, five curve sets for each of the two persons. Only the
        // size of the records is wrong for sets other than the spine's.
        const Bytes spine = written([&p](ZWMemory& out) {
            for (unsigned int k = 0; k < 10; ++k)
                p->inq_body_model(0)->inq_curve_set(2)->inq_curve_positioner()->inq_original_gaussian().write_to_stream(out);
        });
        cases.push_back({"statistics of the wrong size", replaced(0x1350, spine), 5});
    }
    // An object longer than the stream.
    {
        Bytes s = body_stream_head();
        // 0x3FFFFFFF is the largest length that 30 bits hold, about a thousand million bytes. The
        // stream ends long before that, so the refusal has code 1, from the framing and not from
        // the payload.
        append_object(&s, 0x1300, payload(0x1300), 0x3FFFFFFF);
        cases.push_back({"persons past the end", s, 1});
    }

    const std::string good_file = dir.file("good.kyw"), bad_file = dir.file("bad.kyw");
    ASSERT_TRUE(visiontest::put_file_bytes(good_file, QByteArray(reinterpret_cast<const char*>(good.data()), static_cast<int>(good.size()))));
    // One project serves all the cases. Since it is compared with the same bytes after each
    // refused file, a change left by any of them would show.
    BodyModelProject target{VImage()};
    ASSERT_TRUE(target.load(VString(good_file.c_str())));
    const Bytes before = stream_of(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        visiontest::Messages messages;
        // A project of its own for the reader's code, apart from the loaded one that has to stay
        // unchanged.
        BodyModelProject q{VImage()};
        EXPECT_EQ(read_into(&q, c.stream), c.code);
        EXPECT_GE(messages.count(), 1u);
        ASSERT_TRUE(visiontest::put_file_bytes(bad_file, QByteArray(reinterpret_cast<const char*>(c.stream.data()), static_cast<int>(c.stream.size()))));
        EXPECT_FALSE(target.load(VString(bad_file.c_str())));
        EXPECT_EQ(stream_of(target), before);
    }
    // No original file was made outside the temporary folder.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path() + "/../x")));
}

TEST_F(BodyModelProjectStreamReadTest, LoadReadsStreamsByTheirExtensionsExactCase)
{
    const auto p = two_person_project();
    const Bytes s = stream_of(*p);
    const QByteArray bytes(reinterpret_cast<const char*>(s.data()), static_cast<int>(s.size()));
    for (const char* name : {"a.kyw", "b.KYW"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file(name), bytes));
        BodyModelProject q{VImage()};
        ASSERT_TRUE(q.load(VString(dir.file(name).c_str())));
        EXPECT_EQ(q.inq_no_body_models(), 2u);
        EXPECT_EQ(q.inq_image_status(), 0u);
        // The reader used directly gives the reference: load must arrive at the same project.
        BodyModelProject r{VImage()};
        ASSERT_EQ(read_into(&r, s), 0);
        EXPECT_EQ(stream_of(q, false), stream_of(r, false));
    }
    // The bytes are the same good stream as above, so the refusal can only come from the name.
    for (const char* name : {"c.Kyw", "d.kyW", "e.kyb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file(name), bytes));
        visiontest::Messages quiet;
        BodyModelProject q{VImage()};
        EXPECT_FALSE(q.load(VString(dir.file(name).c_str())));
        EXPECT_EQ(q.inq_no_body_models(), 0u);
        // A failed load leaves a status of 2 or more, apart from the 0 of a loaded picture and the
        // 1 of a project without one.
        EXPECT_GE(q.inq_image_status(), 2u);
    }
}

TEST_F(BodyModelProjectStreamReadTest, PersonsSavedWithoutCurveSetsRead)
{
    // Persons as a detected face adds them: a skeleton, no curve sets, so
    // no statistics either.
    BodyModelProject p{VImage()};
    for (double dx : {0.0, 260.0}) {
        const auto full = standing_model_at(dx);
        const BodyModel person(*full->inq_skeleton(), nullptr);
        // The person is a local of the loop and is gone after each turn, while the project goes on
        // being used: it cannot depend on this object.
        ASSERT_TRUE(p.add_new_body(&person));
    }
    p.initialise_warped_body_models(true);
    const Bytes s = stream_of(p, false);
    // The statistics object is still written, with a length of zero. The test needs it to be
    // there, as the pointer is used without a check.
    ASSERT_TRUE(find_object(objects_of(s), 0x1350)->payload.empty());
    BodyModelProject q{VImage()};
    ASSERT_EQ(read_into(&q, s), 0);
    ASSERT_EQ(q.inq_no_body_models(), 2u);
    // The reader builds the table's sets on every stored skeleton.
    for (BodyModel* m : all_persons(q))
        EXPECT_EQ(m->inq_no_curve_sets(), 5u);
    // Statistics that are there must fit.
    std::vector<Object> objects = objects_of(s);
    // Twelve zero bytes in place of the empty payload. Empty statistics are accepted, but bytes
    // that do not fit the sets are refused with code 5.
    for (Object& o : objects)
        if (o.id == 0x1350)
            o.payload = Bytes(12, 0);
    BodyModelProject r{VImage()};
    visiontest::Messages quiet;
    EXPECT_EQ(read_into(&r, stream_with(objects)), 5);
}

// A person with curves and statistics beside one a detected face has just
// added (a skeleton, no curve sets): the stream holds statistics for the
// first person's sets only. It reads, the first person keeps its priors,
// the second gets the table's sets without statistics, and the project
// read and written again keeps its bytes.
TEST_F(BodyModelProjectStreamReadTest, AFittedAndAJustAddedPersonReadAndWriteAgain)
{
    BodyModelProject p{VImage()};
    ASSERT_TRUE(p.add_new_body(standing_model_at(0).get()));
    const auto full = standing_model_at(260);
    const BodyModel added(*full->inq_skeleton(), nullptr);
    ASSERT_TRUE(p.add_new_body(&added));
    p.inq_bone_priorities()->initialise_spines_to_back(true);
    p.initialise_warped_body_models(true);
    // The two conditions the test rests on: the first person has statistics, the second has no
    // curve sets at all.
    ASSERT_TRUE(p.inq_body_model(0)->inq_has_curve_stats());
    ASSERT_EQ(p.inq_body_model(1)->inq_no_curve_sets(), 0u);
    // Taken before writing and kept by value, for comparison with the prior of the project read
    // back.
    const VArray prior = p.inq_body_model(0)->inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_mean();

    const Bytes written = stream_of(p, false);
    BodyModelProject q{VImage()};
    ASSERT_EQ(read_into(&q, written), 0);
    ASSERT_EQ(q.inq_no_body_models(), 2u);
    ASSERT_EQ(q.inq_no_warped_body_models(), 2u);
    // Originals and warped persons alike: statistics must stay with the first person and not slip
    // to the second, whose five sets come from the table.
    for (const BodyModels* list : {q.inq_body_models(), q.inq_warped_body_models()}) {
        EXPECT_TRUE(list->inq_body_model(0)->inq_has_curve_stats());
        EXPECT_EQ(list->inq_body_model(1)->inq_no_curve_sets(), 5u);
        EXPECT_FALSE(list->inq_body_model(1)->inq_has_curve_stats());
    }
    EXPECT_TRUE(q.inq_body_model(0)->inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_mean().inq_is_close(
        prior, 1e-6));

    // The comparison is with this second stream and not with the first: the second person now has
    // five curve sets where the first project had none. From here on reading and writing must
    // change nothing.
    const Bytes again = stream_of(q, false);
    BodyModelProject r{VImage()};
    ASSERT_EQ(read_into(&r, again), 0);
    EXPECT_EQ(stream_of(r, false), again);
}
