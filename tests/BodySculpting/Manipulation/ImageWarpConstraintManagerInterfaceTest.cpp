// The body application's constraint interface: face regions per person,
// index checks, the empty set while constraints are off, line detection
// on opencv-doc's building.jpg against Canny edges of the full picture,
// stretch directions from the lines, the two stored forms (project object
// bytes against Python's struct, XML with its side file), and the border
// region traced again over a triangulated mesh's frame vertices.
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace HLXVisionLib;
using BodySculpting::ImageWarpConstraintManagerInterface;
using visiontest::Messages;

namespace {

const VRect kImage(VPoint2D(200.0, 150.0), 400.0, 300.0, 0.0);

// Signal counts of one interface.
struct Signals {
    int constraints = 0, mesh_lines = 0, manager = 0, direction = 0;
    double last_angle = 0.0;
    explicit Signals(ImageWarpConstraintManagerInterface* i)
    {
        QObject::connect(i, &ImageWarpConstraintManagerInterface::constraints_updated, [this] { ++constraints; });
        QObject::connect(i, &ImageWarpConstraintManagerInterface::mesh_lines_updated, [this] { ++mesh_lines; });
        QObject::connect(i, &ImageWarpConstraintManagerInterface::warp_constraint_manager_changed,
                         [this] { ++manager; });
        QObject::connect(i, &ImageWarpConstraintManagerInterface::vector_constraint_direction_changed,
                         [this](double a) {
                             ++direction;
                             last_angle = a;
                         });
    }
};

// n persons, each with a small face of eight points near (60 + 120 i, 60).
void persons_with_faces(BodySculpting::BodyModels* models, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i) {
        models->push_back(bodytest::standing_model_at(120.0 * i, 0.3).release());
        VPoint2DVec face;
        const double cx = 60.0 + 120.0 * i, cy = 60.0;
        for (int k = 0; k < 8; ++k)
            face.push_back(VPoint2D(cx + 15.0 * std::cos(k * M_PI / 4), cy + 18.0 * std::sin(k * M_PI / 4)));
        models->inq_body_model(i)->inq_face()->set_feature_points(face);
        models->inq_body_model(i)->inq_face()->set_face_rect(VRect(VPoint2D(cx, cy), 30.0, 36.0, 0.0));
    }
}

std::string bytes_of(const ImageWarpConstraintManagerInterface& i)
{
    ZData data;
    {
        ZWMemory sink(&data);
        i.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

bool read_bytes(ImageWarpConstraintManagerInterface* i, const std::string& bytes, unsigned short id)
{
    ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory stream(data);
    return i->read_from_stream(stream, VPoint2DVec::grid_points_vector(kImage, 40).inq_round(), id);
}

std::string manager_bytes(const VWarpConstraintManager& m)
{
    ZData data;
    {
        ZWMemory sink(&data);
        m.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

bool said(const Messages& messages, const std::string& text)
{
    for (const std::string& t : messages.texts())
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

double limb(const ImageWarpConstraintManagerInterface& i, unsigned int row, unsigned int col)
{
    return i.inq_limb_constraint_indices().inq_new(row, col);
}

}  // namespace

TEST(ImageWarpConstraintManagerInterfaceTest, ConstructionState)
{
    ImageWarpConstraintManagerInterface i(kImage);
    EXPECT_EQ(i.inq_limb_constraint_indices().inq_no_rows(), 1u);
    ASSERT_EQ(i.inq_limb_constraint_indices().inq_no_cols(), 5u);
    for (unsigned int c = 0; c < 5; ++c)
        EXPECT_EQ(limb(i, 0, c), -1.0);
    EXPECT_FALSE(i.inq_use_null());
    EXPECT_EQ(i.inq_no_constraints(), 0);
    EXPECT_EQ(i.inq_detected_lines().inq_size(), 0u);
    EXPECT_EQ(i.inq_image_rect().width, 400.0);
}

TEST(ImageWarpConstraintManagerInterfaceTest, FaceRegionsPerPerson)
{
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 1);
    ImageWarpConstraintManagerInterface i(kImage);
    i.add_body_constraints(&persons);
    ASSERT_EQ(i.inq_no_constraints(), 1);
    EXPECT_EQ(limb(i, 0, 0), 0.0);
    // The face's inside is held: the face centre is brushed, a far point not.
    const VCharCompressedArray map = i.inq_constraint(0)->inq_char_compressed_brush_constraint_map();
    EXPECT_EQ(map.inq(60, 60, 0), 255);
    EXPECT_EQ(map.inq(200, 300, 0), 0);

    // A second person: a second row and its own region.
    persons_with_faces(&persons, 1);
    persons.inq_body_model(1)->inq_face()->set_feature_points(
        persons.inq_body_model(0)->inq_face()->inq_feature_points() + VPoint2D(150.0, 0.0));
    Signals s(&i);
    i.add_body_constraints(&persons);
    ASSERT_EQ(i.inq_limb_constraint_indices().inq_no_rows(), 2u);
    EXPECT_EQ(i.inq_no_constraints(), 2);
    EXPECT_EQ(limb(i, 1, 0), 1.0);
    for (unsigned int c = 1; c < 5; ++c)
        EXPECT_EQ(limb(i, 1, c), -1.0);
    const int after_add = s.constraints;
    EXPECT_GT(after_add, 0);

    // Unchanged faces: the regions' maps stay and nothing is reported.
    i.add_body_constraints(&persons);
    EXPECT_EQ(i.inq_no_constraints(), 2);
    EXPECT_EQ(s.constraints, after_add);

    // A moved face replaces the region's map in place.
    persons.inq_body_model(0)->inq_face()->set_feature_points(
        persons.inq_body_model(0)->inq_face()->inq_feature_points() + VPoint2D(0.0, 100.0));
    i.update_face_constraint_region(persons.inq_body_model(0)->inq_face(), 0);
    EXPECT_EQ(i.inq_no_constraints(), 2);
    const VCharCompressedArray moved = i.inq_constraint(0)->inq_char_compressed_brush_constraint_map();
    EXPECT_EQ(moved.inq(160, 60, 0), 255);
    EXPECT_EQ(moved.inq(60, 60, 0), 0);
    EXPECT_GT(s.constraints, after_add);
}

TEST(ImageWarpConstraintManagerInterfaceTest, IndicesOutsideTheListWarnAndChangeNothing)
{
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 1);
    ImageWarpConstraintManagerInterface i(kImage);
    i.add_body_constraints(&persons);
    i.set_constraint_strength(0, 0.25);
    Signals s(&i);
    for (int bad : {-1, 1, 99}) {
        Messages m;
        i.set_constraint_strength(bad, 0.75);
        EXPECT_EQ(i.inq_constraint_transformation_strength(bad), 0.0);
        i.constraint_map_modified(bad);
        EXPECT_GE(m.count(), 3u) << bad;
    }
    EXPECT_EQ(s.constraints, 0);
    EXPECT_EQ(i.inq_constraint_transformation_strength(0), 0.25);
}

TEST(ImageWarpConstraintManagerInterfaceTest, StoredFaceIndexNamingNoRegionIsAddedAnew)
{
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 1);
    ImageWarpConstraintManagerInterface writer(kImage);
    writer.add_body_constraints(&persons);
    writer.inq_warp_constraint_manager()->remove_all_constraints();  // the index 0 now names nothing
    ImageWarpConstraintManagerInterface i(kImage);
    ASSERT_TRUE(read_bytes(&i, bytes_of(writer), 0x2103));
    EXPECT_EQ(limb(i, 0, 0), 0.0);
    EXPECT_EQ(i.inq_no_constraints(), 0);
    Messages m;
    i.update_face_constraint_region(persons.inq_body_model(0)->inq_face(), 0);
    EXPECT_TRUE(said(m, "does not exist; it is added anew"));
    EXPECT_EQ(i.inq_no_constraints(), 1);
    EXPECT_EQ(limb(i, 0, 0), 0.0);
}

TEST(ImageWarpConstraintManagerInterfaceTest, EmptySetWhileConstraintsAreOff)
{
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 2);
    ImageWarpConstraintManagerInterface i(kImage);
    i.add_body_constraints(&persons);
    ASSERT_EQ(i.inq_no_constraints(), 2);
    Signals s(&i);
    i.set_use_null(true);
    i.set_use_null(true);
    EXPECT_EQ(s.manager, 1);
    EXPECT_EQ(i.inq_no_constraints(), 0);
    // Drawing a region discards the stored ones and switches the real set on.
    const VContour box(VPoint2D(250, 200), VPoint2D(300, 200), VPoint2D(300, 250), VPoint2D(250, 250), true);
    EXPECT_EQ(i.add_constraint(box), 0);
    EXPECT_FALSE(i.inq_use_null());
    EXPECT_EQ(s.manager, 2);
    EXPECT_EQ(i.inq_no_constraints(), 1);
}

TEST(ImageWarpConstraintManagerInterfaceTest, ProjectObjectBytesMatchPythonStruct)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python");
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 2);
    ImageWarpConstraintManagerInterface i(kImage);
    i.add_body_constraints(&persons);
    const std::string bytes = bytes_of(i);
    const std::string set = manager_bytes(*i.inq_warp_constraint_manager());
    ASSERT_GT(bytes.size(), set.size());
    EXPECT_EQ(bytes.substr(0, set.size()), set);
    // python3: limbs (5 dims: columns, rows, layers, 1, 1; floats row by
    // row), no detected lines, then the rectangle (w, h, angle, centre
    // x, y, set flag).
    const char* script = R"(
import struct, sys
tail = struct.pack('>I', 5) + struct.pack('>5i', 5, 2, 1, 1, 1) + struct.pack('>10f', 0, -1, -1, -1, -1, 1, -1, -1, -1, -1)
tail += struct.pack('>I', 0)
tail += struct.pack('>fff', 400, 300, 0) + struct.pack('>ff?', 200, 150, True)
sys.stdout.write(tail.hex())
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(), {"-c", QString::fromUtf8(script)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected;
    for (size_t k = 0; k + 1 < r.out.size(); k += 2)
        expected.push_back(static_cast<char>(std::stoi(r.out.substr(k, 2), nullptr, 16)));
    EXPECT_EQ(bytes.substr(set.size()), expected);

    // Round trip: the same bytes again.
    ImageWarpConstraintManagerInterface back(VRect(10.0, 10.0));
    ASSERT_TRUE(read_bytes(&back, bytes, 0x2103));
    EXPECT_EQ(back.inq_no_constraints(), 2);
    EXPECT_EQ(bytes_of(back), bytes);
}

TEST(ImageWarpConstraintManagerInterfaceTest, DamagedObjectsReadFalseAndChangeNothing)
{
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 1);
    ImageWarpConstraintManagerInterface source(kImage);
    source.add_body_constraints(&persons);
    const std::string good = bytes_of(source);
    const std::string set = manager_bytes(*source.inq_warp_constraint_manager());

    // Limb indices four columns wide.
    ZData data;
    {
        ZWMemory sink(&data);
        source.inq_warp_constraint_manager()->write_to_stream(sink);
        VArray::ones_array(1, 4).write_to_stream(sink);
        VLineSegment2DVec().write_to_stream(sink);
        kImage.write_to_stream(sink);
    }
    const std::string narrow(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"limb indices not five columns wide", narrow},
        {"cut inside the constraint set", good.substr(0, set.size() / 2)},
        {"cut inside the limb indices", good.substr(0, set.size() + 10)},
        {"cut inside the rectangle", good.substr(0, good.size() - 3)},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        BodySculpting::BodyModels other;
        persons_with_faces(&other, 2);
        ImageWarpConstraintManagerInterface i(kImage);
        i.add_body_constraints(&other);
        const std::string before = bytes_of(i);
        Messages m;
        EXPECT_FALSE(read_bytes(&i, c.bytes, 0x2103)) << c.what;
        EXPECT_GE(m.count(), 1u) << c.what;
        EXPECT_EQ(bytes_of(i), before) << c.what;
    }
}

TEST(ImageWarpConstraintManagerInterfaceTest, Object2100LeavesBorderRegionsOutOfTheMeshLines)
{
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 1);
    ImageWarpConstraintManagerInterface source(kImage);
    source.add_body_constraints(&persons);
    source.add_border_constraint(VPoint2DVec::grid_points_vector(kImage, 40).inq_round());
    ASSERT_TRUE(source.inq_border_constraint());
    const std::string bytes = bytes_of(source);

    ImageWarpConstraintManagerInterface with(kImage);
    ASSERT_TRUE(read_bytes(&with, bytes, 0x2103));
    ASSERT_TRUE(with.inq_border_constraint());
    const int border = with.inq_warp_constraint_manager()->inq_borders_constraint_index();
    ASSERT_GE(border, 0);
    size_t border_lines = with.inq_constraint(border)->inq_constraint_lines().inq_size();
    for (const VLineSegment2DVec& l : with.inq_constraint(border)->inq_traced_contour_lines())
        border_lines += l.inq_size();
    ASSERT_GT(border_lines, 0u);
    // The same set read as object 0x2100 (whose layout differs) is built
    // here by recalculating over the regions read.
    with.recalculate_mesh_line_segments(0x2100);
    const size_t without = with.inq_mesh_line_segments().inq_size();
    with.recalculate_mesh_line_segments(0x2103);
    EXPECT_EQ(with.inq_mesh_line_segments().inq_size(), without + border_lines);
}

TEST(ImageWarpConstraintManagerInterfaceTest, XmlFormWithItsSideFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VString side = VString(dir.filePath("constraints.bin").toUtf8().constData());
    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 2);
    ImageWarpConstraintManagerInterface source(kImage);
    source.add_body_constraints(&persons);
    source.add_border_constraint(VPoint2DVec::grid_points_vector(kImage, 40).inq_round());
    source.set_constraint_strength(1, 0.5);
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(source.write_to_xml(doc, side)));
    const VXmlNode node = doc.inq_root();

    ImageWarpConstraintManagerInterface back(VRect(10.0, 10.0));
    ASSERT_TRUE(back.read_from_xml(node));
    EXPECT_EQ(back.inq_no_constraints(), source.inq_no_constraints());
    EXPECT_TRUE(back.inq_border_constraint());
    EXPECT_EQ(back.inq_constraint_transformation_strength(1), 0.5);
    EXPECT_EQ(back.inq_image_rect().width, 400.0);
    EXPECT_EQ(limb(back, 1, 0), 1.0);
    EXPECT_EQ(back.inq_mesh_line_segments().inq_size(), source.inq_mesh_line_segments().inq_size());

    // A missing side file: false, and the set as it was.
    QFile::remove(dir.filePath("constraints.bin"));
    ImageWarpConstraintManagerInterface kept(kImage);
    kept.add_body_constraints(&persons);
    const std::string before = bytes_of(kept);
    Messages m;
    EXPECT_FALSE(kept.read_from_xml(node));
    EXPECT_GE(m.count(), 1u);
    EXPECT_EQ(bytes_of(kept), before);
}

TEST(ImageWarpConstraintManagerInterfaceTest, LinesOfAHalfSizePictureInOriginalCoordinates)
{
    const std::string path = visiontest::opencv_sample("building.jpg");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    KYTEST_REQUIRE(!full.empty(), "opencv-doc is not installed");
    cv::Mat half;
    cv::resize(full, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    VArray a;
    a.from_cv_mat(half);
    ImageWarpConstraintManagerInterface i(VRect(VPoint2D(full.cols / 2.0, full.rows / 2.0), full.cols, full.rows, 0));
    i.detect_lines(VImage(a), 2.0);
    const VLineSegment2DVec lines = i.inq_detected_lines();
    ASSERT_GT(lines.inq_size(), 0u);
    // Edges of the full-size picture as the detector finds them (blur 0.75,
    // Canny 3 and 6); a line lies on them when a sample is within 2 px of
    // an edge pixel.
    cv::Mat edges, distance, blurred;
    cv::GaussianBlur(full, blurred, cv::Size(7, 7), 0.75, 0.75, cv::BORDER_REPLICATE);
    cv::Canny(blurred, edges, 3, 6);
    cv::distanceTransform(255 - edges, distance, cv::DIST_L2, 3);
    int good = 0;
    for (const VLineSegment2D& s : lines.inq_vec()) {
        const int n = std::max(2, int(std::ceil(s.inq_length())));
        int near = 0, inside = 0;
        for (int k = 0; k <= n; ++k) {
            const double x = s.point_1.x + (s.point_2.x - s.point_1.x) * k / n;
            const double y = s.point_1.y + (s.point_2.y - s.point_1.y) * k / n;
            const int c = int(std::lround(x)), r = int(std::lround(y));
            if (c < 0 || r < 0 || c >= full.cols || r >= full.rows)
                continue;
            ++inside;
            near += distance.at<float>(r, c) <= 2.0f;
        }
        good += inside > 0 && near >= 0.8 * inside;
    }
    EXPECT_GE(good, int(0.8 * lines.inq_size())) << lines.inq_size() << " lines";
    // Detected once.
    const VLineSegment2DVec first = lines;
    i.detect_lines(VImage(), 1.0);
    EXPECT_EQ(i.inq_detected_lines().inq_size(), first.inq_size());
}

TEST(ImageWarpConstraintManagerInterfaceTest, StretchRegionTakesItsDirectionFromTheLines)
{
    QTemporaryDir dir;
    ImageWarpConstraintManagerInterface i(kImage);
    // One line at 30 degrees through the region, given as a detected line
    // through the stored form.
    const VPoint2D a(100, 100), b(100 + 150 * std::cos(M_PI / 6), 100 + 150 * std::sin(M_PI / 6));
    ZData data;
    {
        ZWMemory sink(&data);
        VWarpConstraintManager().write_to_stream(sink);
        VArray row = VArray::ones_array(1, 5);
        row *= -1.0;
        row.write_to_stream(sink);
        VLineSegment2DVec(VLineSegment2D(a, b)).write_to_stream(sink);
        kImage.write_to_stream(sink);
    }
    ASSERT_TRUE(read_bytes(&i, std::string(reinterpret_cast<const char*>(data.inq_data()), size_t(data.inq_nbytes())),
                           0x2103));
    ASSERT_EQ(i.inq_detected_lines().inq_size(), 1u);
    const VContour box(VPoint2D(90, 90), VPoint2D(250, 90), VPoint2D(250, 200), VPoint2D(90, 200), true);
    const int index = i.add_constraint(box);
    ASSERT_EQ(index, 0);
    Signals s(&i);
    i.set_transformation_type(index, "Vector");
    auto region = std::dynamic_pointer_cast<VConstrainedWarpRegionVector>(i.inq_constraint(index));
    ASSERT_TRUE(region);
    region->set_constrained_vector(VArray::zeros_array(2, 1));
    i.constraint_map_modified(index);
    const VArray v = region->inq_constrained_vector();
    // The stored line's points are floats.
    EXPECT_NEAR(v.inq_data_ptr()[0], std::cos(M_PI / 6), 1e-6);
    EXPECT_NEAR(v.inq_data_ptr()[1], std::sin(M_PI / 6), 1e-6);
    EXPECT_GE(s.direction, 1);
    EXPECT_NEAR(s.last_angle, -M_PI / 6, 1e-6);
}

// A triangulated mesh over the picture puts its frame vertices where the
// split frame edges put them, a few units of the last place off the whole
// pixels of the rounded grid. A border region read with a project (over
// the rounded grid) runs through points that are no mesh vertices, and the
// warp blends a border vertex's fit into its neighbours only through chain
// points that are vertices: tracing the region over the mesh's vertices
// makes every chain point one, at the region's index and with its settings.
TEST(ImageWarpConstraintManagerInterfaceTest, BorderRegionTakesItsChainFromTheMeshVertices)
{
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(kImage, 40).inq_round();
    VMesh mesh;
    ASSERT_TRUE(mesh.init(kImage));
    VPoint2DVec inner;
    for (unsigned int i = 4; i < grid.inq_no_points(); ++i)
        inner.push_back(grid[i]);
    ASSERT_TRUE(mesh.add_points(inner));
    const VPoint2DVec vertices = mesh.inq_point_vec(true);
    const double w = kImage.width, h = kImage.height;
    auto on_frame = [w, h](const VPoint2D& p) { return p.x == 0.0 || p.x == w || p.y == 0.0 || p.y == h; };
    std::vector<VPoint2D> frame;
    int off_pixels = 0;
    for (unsigned int i = 0; i < vertices.inq_no_points(); ++i)
        if (on_frame(vertices[i])) {
            frame.push_back(vertices[i]);
            off_pixels += vertices[i].x != std::round(vertices[i].x) || vertices[i].y != std::round(vertices[i].y);
        }
    // What the fixture is about: frame vertices off the whole pixels.
    ASSERT_GT(off_pixels, 0);

    BodySculpting::BodyModels persons;
    persons_with_faces(&persons, 1);
    ImageWarpConstraintManagerInterface source(kImage);
    source.add_body_constraints(&persons);
    source.add_border_constraint(vertices);
    const std::shared_ptr<VConstrainedWarpRegionBorders> saved =
        source.inq_warp_constraint_manager()->inq_borders_constraint();
    ASSERT_TRUE(saved);
    saved->set_control_spacing(2.5);
    saved->set_stickiness_factor(0.0625);
    saved->set_overall_constraint_strength(0.75);
    saved->set_manual_constraint_flag(false);

    ImageWarpConstraintManagerInterface read(kImage);
    ASSERT_TRUE(read_bytes(&read, bytes_of(source), 0x2103));
    const std::shared_ptr<VWarpConstraintManager> manager = read.inq_warp_constraint_manager();
    const int index = manager->inq_borders_constraint_index();
    ASSERT_GE(index, 0);
    const int count = manager->inq_no_constraints();
    auto chain_starts_are_vertices = [&]() {
        int missing = 0, starts = 0;
        for (const VLineSegment2DVec& l : manager->inq_borders_constraint()->inq_traced_contour_lines())
            for (unsigned int k = 0; k < l.inq_size(); ++k, ++starts)
                missing += std::find(frame.begin(), frame.end(), l[k].point_1) == frame.end();
        return std::make_pair(starts, missing);
    };
    // As read, the chain runs through the grid's whole pixels.
    EXPECT_GT(chain_starts_are_vertices().second, 0);

    Signals s(&read);
    EXPECT_TRUE(read.trace_border_constraint_over(vertices));
    EXPECT_EQ(s.constraints, 1);
    EXPECT_EQ(manager->inq_no_constraints(), count);
    ASSERT_EQ(manager->inq_borders_constraint_index(), index);
    const std::shared_ptr<VConstrainedWarpRegionBorders> border = manager->inq_borders_constraint();
    EXPECT_EQ(border->inq_control_spacing(), 2.5);
    EXPECT_EQ(border->inq_stickiness_factor(), 0.0625);
    EXPECT_EQ(border->inq_overall_constraint_strength(), 0.75);
    EXPECT_FALSE(border->inq_manual_constraint_flag());
    EXPECT_FALSE(border->inq_mergable_flag());
    EXPECT_EQ(border->inq_width(), 400);
    EXPECT_EQ(border->inq_height(), 300);
    // One closed chain through every frame vertex, each a segment's start.
    const std::pair<int, int> after = chain_starts_are_vertices();
    EXPECT_EQ(after.second, 0);
    EXPECT_EQ(after.first, static_cast<int>(frame.size()));
    // The saved region's chain, which the set made over the mesh held.
    const std::vector<VLineSegment2DVec>& want = saved->inq_traced_contour_lines();
    const std::vector<VLineSegment2DVec>& got = border->inq_traced_contour_lines();
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(got[k].inq_size(), want[k].inq_size());
        for (unsigned int i = 0; i < want[k].inq_size(); ++i) {
            EXPECT_TRUE(got[k][i].point_1 == want[k][i].point_1) << i;
            EXPECT_TRUE(got[k][i].point_2 == want[k][i].point_2) << i;
        }
    }

    // Over the same vertices again nothing changes; without a border region
    // there is nothing to trace.
    EXPECT_FALSE(read.trace_border_constraint_over(vertices));
    EXPECT_EQ(s.constraints, 1);
    EXPECT_TRUE(manager->inq_borders_constraint() == border);
    ImageWarpConstraintManagerInterface none(kImage);
    none.add_body_constraints(&persons);
    EXPECT_FALSE(none.trace_border_constraint_over(vertices));
    EXPECT_EQ(none.inq_warp_constraint_manager()->inq_borders_constraint_index(), -1);
}
