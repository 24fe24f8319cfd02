// The body curve's stream, vision-file and XML forms, and the records they
// refuse.
#include "BodySculpting/Curves/BodyCurve.h"

#include "tests/BodySculpting/Curves/BodyCurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using bodytest::chain_skeleton;
using bodytest::curve_params;
using bodytest::make_curve;

namespace {

enum class Form { stream, file, xml };

const char* form_name(Form f)
{
    return f == Form::stream ? "stream" : f == Form::file ? "file" : "xml";
}

class BodyCurveEncodings : public testing::Test
{
protected:
    BodyCurveEncodings() : skeleton(chain_skeleton({{10, 20}, {110, 40}, {170, 140}})) {}

    // A curve on b0 with every field away from its default.
    void fill(BodyCurve* c, const BodyCurveParams& p)
    {
        make_curve(c, skeleton, p, 27.5);
        std::vector<double> v, along;
        for (int i = 0; i <= p.no_splines; ++i) {
            v.push_back(0.7 + 0.1 * std::sin(i));
            along.push_back(i + 0.2 * std::sin(0.5 * i));
        }
        bodytest::put_spline_through(c, v, along);
        c->update_offsets_from_spline();
        c->constrained_points.push_back(VPoint2D(50.25, 10.5));
        c->constrained_points.push_back(VPoint2D(80.125, 19.75, false));
        c->reset_visibility_partition();
        c->visibility.set_negative_region(2.5, 4.25);
        c->curve_valid = false;
    }

    BodyCurveParams params() const
    {
        BodyCurveParams p = curve_params("b0", 10, true, start_only_perp, 0.05, 0.95);
        p.mean_dist = 0.375;
        return p;
    }

    QByteArray write(const BodyCurve& c, Form f)
    {
        if (f == Form::stream)
            return bodytest::stream_bytes_of(c);
        if (f == Form::file)
            return bodytest::file_bytes_written(dir.file("w.bin"), [&c](VFile& file) { return c.write_binary(file); });
        VXmlDoc doc;
        doc.set_root(c.write_to_xml(doc));
        EXPECT_TRUE(doc.save(VString(dir.file("w.xml").c_str())));
        return visiontest::file_bytes(dir.file("w.xml"));
    }

    bool read(const QByteArray& bytes, Form f, BodyCurve* c, bool* stream_good = nullptr)
    {
        if (f == Form::stream)
            return bodytest::read_stream_bytes(bytes, [c](ZRStream& s) { return c->read_from_stream(s); },
                                               stream_good);
        if (f == Form::file)
            return bodytest::read_file_bytes(bytes, dir.file("r.bin"), [c](VFile& file) { return c->read_binary(file); });
        return bodytest::read_xml_text(bytes.toStdString(), [c](VXmlNode& n) { return c->read_from_xml(n); });
    }

    // A fingerprint of every field: the file form plus the table and the
    // partition, which it leaves out or keeps.
    QByteArray state(const BodyCurve& c)
    {
        return write(c, Form::stream) + write(c, Form::file);
    }

    Skeleton skeleton;
    kytest::ScratchDir dir;
};

}  // namespace

TEST_F(BodyCurveEncodings, RoundTripsInAllThreeForms)
{
    BodyCurve src(nullptr);
    fill(&src, params());
    for (Form f : {Form::stream, Form::file, Form::xml}) {
        SCOPED_TRACE(form_name(f));
        BodyCurve dst(nullptr);
        BodyCurveParams target = params();
        target.max_dist = 0.9;
        make_curve(&dst, skeleton, target, 3.0);
        dst.reset_visibility_partition();
        ASSERT_TRUE(read(write(src, f), f, &dst));
        const double tol = f == Form::stream ? 1e-4 : 1e-9;
        EXPECT_EQ(dst.curve_valid, false);
        EXPECT_NEAR(dst.inq_unit_distance_from_bone(), 27.5, tol);
        EXPECT_EQ(dst.params.max_dist, 0.9);
        EXPECT_EQ(dst.params.type, start_only_perp);
        EXPECT_NEAR(dst.params.start_parameter, 0.05, tol);
        EXPECT_NEAR(dst.params.mean_dist, 0.375, tol);
        ASSERT_EQ(dst.constrained_points.inq_no_points(), 2u);
        EXPECT_NEAR(dst.constrained_points[0].x, 50.25, tol);
        EXPECT_FALSE(dst.constrained_points[1].inq_is_set());
        ASSERT_EQ(dst.spline.inq_no_segments(), 10u);
        for (double t = 0; t <= 10; t += 0.5)
            EXPECT_NEAR(dst.spline.inq_position(t).inq_dist(src.spline.inq_position(t)), 0.0, f == Form::stream ? 1e-3 : 1e-9);
        // The table: stored in the stream and XML forms, kept in the file form.
        const VArray& t = dst.transform.inq_positions();
        ASSERT_EQ(t.inq_no_elements(), 11u);
        for (int i = 0; i <= 10; ++i) {
            const double want = f == Form::file ? i : src.transform.inq_positions().inq_data_ptr()[i];
            EXPECT_NEAR(t.inq_data_ptr()[i], want, tol) << i;
        }
        // The partition: not in XML, where the target keeps its own.
        EXPECT_EQ(dst.visibility.inq(3.0), f == Form::xml);
        EXPECT_TRUE(dst.visibility.inq(5.0));
        // The frame uses what was read: knot 4 is at U = 4 again (not in the
        // file form, whose table stays the identity).
        if (f != Form::file) {
            EXPECT_NEAR(dst.inq_bone_coords(dst.spline.inq_position(4u)).x, 4.0, f == Form::stream ? 1e-3 : 1e-6);
        }
    }
}

TEST_F(BodyCurveEncodings, StreamFieldsComeInTheirOrder)
{
    BodyCurve src(nullptr);
    fill(&src, params());
    const QByteArray bytes = bodytest::stream_bytes_of(src);
    ASSERT_TRUE(bodytest::read_stream_bytes(bytes, [&](ZRStream& s) {
        VPoint2DVec points;
        float unit = 0;
        bool valid = true;
        VCubicSplineCurve2D spline;
        VPartition visibility;
        BodyCurveTransform table;
        BodyCurveParams p;
        EXPECT_TRUE(points.read_from_stream(s));
        EXPECT_TRUE(s.get(&unit));
        EXPECT_TRUE(s.get(&valid));
        EXPECT_TRUE(spline.read_from_stream(s));
        visibility.read_from_stream(s);
        EXPECT_TRUE(table.read_from_stream(s));
        EXPECT_TRUE(p.read_from_stream(s));
        EXPECT_EQ(points.inq_no_points(), 2u);
        EXPECT_EQ(unit, 27.5f);
        EXPECT_FALSE(valid);
        EXPECT_EQ(spline.inq_no_segments(), 10u);
        EXPECT_FALSE(visibility.inq(3.0));
        EXPECT_EQ(table.inq_no_entries(), 11u);
        EXPECT_TRUE(p.bone_name == "b0");
        unsigned char extra = 0;
        EXPECT_FALSE(s.get(&extra));
        return s.inq_state() == rstreamerr_eos;
    }));
}

TEST_F(BodyCurveEncodings, XmlElementsAndTheIdentityTableWithoutOffsets)
{
    BodyCurve src(nullptr);
    fill(&src, params());
    VXmlDoc doc;
    doc.set_root(src.write_to_xml(doc));
    VXmlNode root = doc.inq_root();
    EXPECT_TRUE(root.inq_name() == "body_curve");
    for (const char* child : {"constrained_points", "CubicSplineCurve2D", "BodyCurveParams", "offsets_1D"})
        EXPECT_TRUE(root.inq_child_exists(child)) << child;
    EXPECT_TRUE(root.inq_field_exists("unit_distance_from_bone"));
    EXPECT_TRUE(root.inq_field_exists("curve_valid"));

    // Without "offsets_1D" the table becomes the identity.
    const std::string text = write(src, Form::xml).toStdString();
    const size_t a = text.find("<offsets_1D");
    const size_t b = text.find("</offsets_1D>");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    const std::string without = text.substr(0, a) + text.substr(b + std::string("</offsets_1D>").size());
    BodyCurve dst(nullptr);
    fill(&dst, params());
    ASSERT_TRUE(read(QByteArray::fromStdString(without), Form::xml, &dst));
    EXPECT_EQ(dst.transform.inq_offsets().inq_fabs().inq_sum_all(), 0.0);
    EXPECT_EQ(dst.transform.inq_no_entries(), 11u);

    // The constructor from an element takes the record's layout.
    VXmlDoc in;
    ASSERT_TRUE(in.load_data(text.data(), text.size()));
    BodyCurve made(in.inq_root(), nullptr);
    EXPECT_TRUE(made.params.bone_name == "b0");
    EXPECT_EQ(made.params.no_splines, 10);
    EXPECT_EQ(made.spline.inq_no_segments(), 10u);
    EXPECT_EQ(made.transform.inq_no_entries(), 11u);
    EXPECT_FALSE(made.curve_valid);
    EXPECT_EQ(made.inq_bone(), nullptr);
}

TEST_F(BodyCurveEncodings, RecordsThatDoNotFitTheCurveAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(BodyCurve*)> spoil;
        std::vector<Form> forms;
    };
    const std::vector<Case> cases = {
        {"another bone", [](BodyCurve* c) { c->params.bone_name = "b1"; }, {Form::stream, Form::file, Form::xml}},
        {"the other side", [](BodyCurve* c) { c->params.left_of_bone = false; }, {Form::stream, Form::file, Form::xml}},
        {"more segments",
         [](BodyCurve* c) {
             c->params.no_splines = 12;
             c->transform.reset(13);
         },
         {Form::stream, Form::file, Form::xml}},
        {"a spline of other length",
         [](BodyCurve* c) {
             std::vector<VPoint2D> k;
             for (int i = 0; i <= 7; ++i)
                 k.push_back(VPoint2D(10 * i, 5));
             c->spline = VCubicSplineCurve2D(k, false);
         },
         {Form::stream, Form::file, Form::xml}},
        {"visibility beyond the end", [](BodyCurve* c) { c->visibility.set_negative_region(10.5, 11.0); },
         {Form::stream, Form::file}},
        {"a visibility before the start", [](BodyCurve* c) { c->visibility.set_negative_region(-2.0, 1.0); },
         {Form::stream, Form::file}},
        {"a short table", [](BodyCurve* c) { c->transform.reset(6); }, {Form::stream, Form::xml}},
        {"a table that is not finite",
         [](BodyCurve* c) { c->transform.set_offset(3, std::nan("")); },
         {Form::stream, Form::xml}},
    };
    for (const Case& k : cases) {
        for (Form f : k.forms) {
            SCOPED_TRACE(testing::Message() << k.what << " / " << form_name(f));
            BodyCurve src(nullptr);
            fill(&src, params());
            k.spoil(&src);
            BodyCurve dst(nullptr);
            make_curve(&dst, skeleton, params(), 12.0);
            const QByteArray before = state(dst);
            visiontest::Messages m;
            bool good = true;
            EXPECT_FALSE(read(write(src, f), f, &dst, &good));
            EXPECT_GE(m.count(), 1u);
            EXPECT_EQ(state(dst), before);
            if (f == Form::stream) {
                EXPECT_FALSE(good);
            }
        }
    }
}

TEST_F(BodyCurveEncodings, ACurveWithoutLayoutTakesTheRecordsAndKeepsIt)
{
    BodyCurve src(nullptr);
    fill(&src, params());
    for (Form f : {Form::stream, Form::file}) {
        BodyCurve fresh(nullptr);
        ASSERT_TRUE(read(write(src, f), f, &fresh)) << form_name(f);
        EXPECT_EQ(fresh.params.no_splines, 10);
        EXPECT_EQ(fresh.transform.inq_no_entries(), 11u);
        // Now the layout is fixed: another bone's record is refused.
        BodyCurve other(nullptr);
        fill(&other, params());
        other.params.bone_name = "b1";
        visiontest::Messages m;
        EXPECT_FALSE(read(write(other, f), f, &fresh));
        EXPECT_TRUE(fresh.params.bone_name == "b0");
    }
}

TEST_F(BodyCurveEncodings, CutRecordsFailAndChangeNothing)
{
    BodyCurve src(nullptr);
    fill(&src, params());
    for (Form f : {Form::stream, Form::file}) {
        const QByteArray bytes = write(src, f);
        for (int n = 0; n < bytes.size(); n += (n < 64 ? 1 : 7)) {
            BodyCurve dst(nullptr);
            make_curve(&dst, skeleton, params(), 12.0);
            const QByteArray before = state(dst);
            visiontest::Messages quiet;
            bool good = true;
            EXPECT_FALSE(read(bytes.left(n), f, &dst, &good)) << form_name(f) << " " << n;
            EXPECT_EQ(state(dst), before) << form_name(f) << " " << n;
            if (f == Form::stream) {
                EXPECT_FALSE(good) << n;
            }
        }
    }
}
