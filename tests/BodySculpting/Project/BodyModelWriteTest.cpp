// The single-model file: its layout, writing it over an older file through
// the "+" file, what is left when writing fails, and BodyModel::read of
// good and damaged files (a refused file leaves the model as it was).
#include "BodySculpting/Project/BodyModelWrite.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelStreamWrite.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/BodySculpting/Project/BodyStreamTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

ZFileLocation location(const std::string& path)
{
    return ZFileLocation(QString::fromStdString(path), false);
}

// Each char converts to unsigned char modulo 256, so a byte such as 0xEE keeps its value here even
// where char is signed.
Bytes file_of(const std::string& path)
{
    const QByteArray b = visiontest::file_bytes(path);
    return Bytes(b.begin(), b.end());
}

bool put_file(const std::string& path, const Bytes& b)
{
    return visiontest::put_file_bytes(path, QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size())));
}

// The model's stream form and statistics: what a read replaces.
Bytes state_of(const BodyModel& m)
{
    // The order matters: the model comes first and the curve statistics follow directly, as in the
    // payload of object 0x1301, so the result serves both as a payload and as a value to compare
    // two models by.
    return written([&m](ZWMemory& out) {
        m.write_to_stream(out);
        m.write_curve_stats_to_stream(out);
    });
}

// The single-model file of m, framed by hand.
Bytes model_file(const BodyModel& m)
{
    // The parts are the 10-byte head, one object holding the whole state, and the three zero bytes
    // of the end object. The tests compare files with this byte for byte.
    Bytes out = body_stream_head();
    append_object(&out, 0x1301, state_of(m));
    append_end(&out);
    return out;
}

}  // namespace

// Checks the file twice: its bytes against the hand-made framing, then its content by reading it
// into a new model and comparing that with the writer's, exactly where the values must survive and
// within a tolerance where they are computed again or rounded.
TEST(BodyModelWrite, FileHoldsTheModelObjectAndReadsBack)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("person.kym");
    auto a = shaped_model();
    ASSERT_TRUE(BodyModelWrite(a.get()).write(location(path)));
    const Bytes file = file_of(path);
    EXPECT_EQ(file, model_file(*a));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + "+")));

    BodyModel b(nullptr);
    ASSERT_TRUE(b.read(location(path)));
    // The curves are laid out again under the stored (single-precision)
    // priors, near the writer's; the skeleton comes back exactly.
    const std::vector<BodyCurve*> ca = a->inq_curves(), cb = b.inq_curves();
    // The equal counts are asserted, not just expected, because the loops below index both lists
    // with one index.
    ASSERT_EQ(ca.size(), cb.size());
    for (size_t i = 0; i < ca.size(); ++i) {
        const std::vector<VPoint2D> ka = ca[i]->spline.inq_points(), kb = cb[i]->spline.inq_points();
        ASSERT_EQ(ka.size(), kb.size());
        for (size_t k = 0; k < ka.size(); ++k)
            EXPECT_LT(ka[k].inq_dist(kb[k]), 1e-3);
    }
    const auto skeleton_of = [](const BodyModel& m) {
        return written([&m](ZWMemory& out) { m.inq_skeleton()->write_to_stream(out); });
    };
    EXPECT_EQ(skeleton_of(b), skeleton_of(*a));
    // Only the sizes are compared: the curve points may differ slightly after the new layout, but
    // the same number of values must be stored.
    EXPECT_EQ(state_of(b).size(), state_of(*a).size());
    // 207.5 has an exact single-precision form, so an exact comparison holds whichever width the
    // file stores.
    EXPECT_EQ(b.inq_belly_button().x, 207.5);
    EXPECT_TRUE(b.inq_belly_button().set_flag);
    EXPECT_EQ(b.inq_bone_priorities().inq_order().front(), 14);
    // The writer's original gaussian is set against the gaussian the reader now uses, since the
    // stored prior is the one in force after a read.
    for (unsigned int s = 0; s < 5; ++s) {
        const VProbModelMVarGauss ga = a->inq_curve_set(s)->inq_curve_positioner()->inq_original_gaussian();
        const VProbModelMVarGauss gb = b.inq_curve_set(s)->inq_curve_positioner()->inq_gaussian();
        ASSERT_EQ(gb.inq_no_dims(), ga.inq_no_dims());
        for (unsigned int i = 0; i < ga.inq_no_dims(); ++i)
            EXPECT_NEAR(gb.inq_mean().inq_data_ptr()[i], ga.inq_mean().inq_data_ptr()[i], 1e-6);
    }
    // The stream layer's parts of the model that the file does not carry
    // stay the reader's own.
    EXPECT_FALSE(b.inq_has_bulges());
    EXPECT_FALSE(b.inq_has_hands_feet());
    ASSERT_NE(b.inq_face(), nullptr);
    // The face has to point back to the model that was read into, not to another model that took
    // part in the read.
    EXPECT_EQ(b.inq_face()->inq_owner(), &b);
}

// The two models differ, so equality with the second one's file shows that nothing of the first is
// left.
TEST(BodyModelWrite, ReplacesAnOlderFileAndLeavesNoNewFile)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("person.kym");
    auto a = standing_model();
    auto b = shaped_model();
    ASSERT_TRUE(BodyModelWrite(a.get()).write(location(path)));
    ASSERT_TRUE(BodyModelWrite(b.get()).write(location(path)));
    EXPECT_EQ(file_of(path), model_file(*b));
    // The listing must hold a single name; a "person.kym+" left behind would show as a second
    // entry.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{"person.kym"});
}

// Covers a failure at each end of the write: before the "+" file exists, and after it is complete
// but cannot take its place. Both reach the caller as a ZException.
TEST(BodyModelWrite, FailedWriteKeepsTheOldFile)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    auto a = standing_model();
    auto b = shaped_model();

    // The "+" file cannot be made: the old file is untouched.
    const std::string path = dir.file("person.kym");
    ASSERT_TRUE(BodyModelWrite(a.get()).write(location(path)));
    const Bytes old = file_of(path);
    // A folder now has the name of the "+" file, so it cannot be opened for writing, and the
    // subfolder keeps it from being removed as an empty folder.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path + "+/in-the-way")));
    EXPECT_THROW(BodyModelWrite(b.get()).write(location(path)), ZException);
    EXPECT_EQ(file_of(path), old);

    // The new file cannot replace what stands at the target: the "+" file
    // that was written is removed again.
    const std::string folder = dir.file("folder.kym");
    // The target is a folder with something in it, which a plain file cannot be renamed over.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/in-the-way")));
    EXPECT_THROW(BodyModelWrite(b.get()).write(location(folder)), ZException);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "+")));
    // The folder's content must survive too: a write may not clear its target to make room.
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).exists("in-the-way"));
}

// Unknown objects have to be stepped over by their stated length, whatever their payload holds,
// both before and after the model.
TEST(BodyModelWrite, ExtraObjectsAroundTheModelAreSkipped)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("person.kym");
    auto a = shaped_model();
    Bytes file = body_stream_head();
    append_object(&file, 0x1500, Bytes(40, 0xEE));
    append_object(&file, 0x1301, state_of(*a));
    // 300 bytes need the two-byte length form: 300 is 0x012C, stored as 0x81 0x2C. The 40 bytes
    // above fit in one length byte, and the next object has length 0, so these extras also vary
    // the length a reader must skip.
    append_object(&file, 0x2000, Bytes(300, 0x01));
    append_object(&file, 0x3777, Bytes());
    append_end(&file);
    ASSERT_TRUE(put_file(path, file));
    BodyModel b(nullptr);
    ASSERT_TRUE(b.read(location(path)));
    // As the file of the model alone reads.
    const std::string plain = dir.file("plain.kym");
    ASSERT_TRUE(put_file(plain, model_file(*a)));
    BodyModel c(nullptr);
    ASSERT_TRUE(c.read(location(plain)));
    // The comparison is with another read, not with the writer's model, because reading lays the
    // curves out again and may shift them slightly.
    EXPECT_EQ(state_of(b), state_of(c));
    // Two reads that both changed nothing would also agree, so the result must differ from a new
    // model.
    EXPECT_NE(state_of(b), state_of(BodyModel(nullptr)));
}

// Each damaged file is read into a model that already has content. The read must return false,
// report at least one message and leave the model's stream form identical.
TEST(BodyModelWrite, RefusedFilesLeaveTheModelAsItWas)
{
    kytest::ScratchDir dir;
    auto a = shaped_model();
    const Bytes good = model_file(*a);
    const Bytes payload = state_of(*a);

    Bytes wrong_magic = good;
    // Index 4 is the B of "!#KYB", so the rest of the head stays right.
    wrong_magic[4] = 'X';
    Bytes no_model = body_stream_head();
    // The object is framed correctly but is not 0x1301, so the reader reaches the end without
    // having met a model.
    append_object(&no_model, 0x1300, Bytes(12, 0));
    append_end(&no_model);
    // The model's bytes with its first joint count spoiled.
    Bytes spoiled = payload;
    // The framing and the length stay correct, so the refusal has to come from reading the model
    // itself.
    spoiled[0] = 0x7F;
    Bytes bad_model = body_stream_head();
    append_object(&bad_model, 0x1301, spoiled);
    append_end(&bad_model);
    // The statistics of only four sets.
    const Bytes model_only = written([&a](ZWMemory& out) { a->write_to_stream(out); });
    Bytes four_sets = body_stream_head();
    {
        Bytes p = model_only;
        const Bytes stats = written([&a](ZWMemory& out) {
            // Sets 0 to 3 are written and the fifth is missing. The object states its true,
            // shorter length, so only the content is incomplete.
            for (unsigned int s = 0; s < 4; ++s)
                a->inq_curve_set(s)->inq_curve_positioner()->inq_original_gaussian().write_to_stream(out);
        });
        append(&p, stats);
        append_object(&four_sets, 0x1301, p);
        append_end(&four_sets);
    }
    // A payload stated 10 bytes short, the rest of the model behind it.
    Bytes short_payload = body_stream_head();
    // The last 10 payload bytes fall outside the object and stand where the next identifier is
    // expected. The stated length must not become negative, as append_object would then use the
    // real one.
    append_object(&short_payload, 0x1301, payload, static_cast<long long>(payload.size()) - 10);
    append_end(&short_payload);
    // A payload stated far longer than the file.
    Bytes long_payload = body_stream_head();
    // 0x3FFFFFFF is the largest length the four-byte form holds, stored as four 0xFF bytes. No end
    // object follows.
    append_object(&long_payload, 0x1301, payload, 0x3FFFFFFF);

    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases = {{"wrong magic", wrong_magic},
                               {"no model object", no_model},
                               {"bad model", bad_model},
                               {"four sets of statistics", four_sets},
                               {"short payload", short_payload},
                               {"long payload", long_payload},
                               {"empty", Bytes()},
                               {"head only", body_stream_head()}};
    // The head takes 10 bytes, so 5 ends within the magic and 12 just after the model object's
    // identifier, before its length. The last cut drops the three end bytes and one byte of
    // payload.
    for (size_t cut : {size_t(5), size_t(12), size_t(100), good.size() / 2, good.size() - 4})
        cases.push_back({"cut", Bytes(good.begin(), good.begin() + static_cast<long>(cut))});

    const std::string path = dir.file("person.kym");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(put_file(path, c.file));
        // A new model for each case keeps a change made by one case from affecting the next.
        auto target = standing_model();
        // The good payload has its belly button at x = 207.5, so a read that applied part of a
        // file before refusing it would show in the comparison.
        target->set_belly_button(VPoint2D(3, 4), true);
        const Bytes before = state_of(*target);
        visiontest::Messages messages;
        EXPECT_FALSE(target->read(location(path)));
        EXPECT_EQ(state_of(*target), before);
        EXPECT_GE(messages.count(), 1u);
    }

    auto target = standing_model();
    const Bytes before = state_of(*target);
    visiontest::Messages messages;
    // A file that is not there gives false and a message, not an exception as a failed write does.
    EXPECT_FALSE(target->read(location(dir.file("missing.kym"))));
    EXPECT_EQ(state_of(*target), before);
    EXPECT_GE(messages.count(), 1u);
}
