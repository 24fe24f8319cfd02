/*
 * Checks keypoint descriptors by building them from known bytes, by describing sample pictures,
 * and by setting their results against cv2 and skimage run in a separate Python process. In the
 * matching tests and the bit statistics test, FAST corners are picked here and sent to Python as
 * text on standard input, so both sides describe the same points and a difference comes from the
 * descriptors, not the detection. Descriptors are then packed into one matrix, a row for each,
 * which cv2's matcher can read, and matches are judged by mapping a point through a known
 * transform. The remaining tests cover ownership, dropped keypoints, warnings, the factory, the
 * parameters and the XML round trip.
 */
#include "HLXVisionLib/Features/VKeypointDescriptorBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VKeypointDescriptorBRIEF.h"
#include "HLXVisionLib/Features/VKeypointDescriptorFREAK.h"
#include "HLXVisionLib/Features/VKeypointDescriptorORB.h"
#include "HLXVisionLib/Features/VKeypointFAST.h"
#include "HLXVisionLib/Features/VKeypointORB.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Gives an empty matrix both when the sample is not found and when imread cannot read it, so
// callers have a single condition to test before they use the picture.
cv::Mat load_grey(const char* name)
{
    const std::string path = visiontest::opencv_sample(name);
    return path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
}

// The strongest FAST corners (threshold 20) of a picture.
std::vector<VKeypoint> fast_keypoints(const cv::Mat& grey, int count)
{
    // The second argument of create turns on non-maximum suppression, which keeps neighbouring
    // pixels of one corner from filling the list. retainBest may return slightly more than count,
    // because points that tie with the last kept response stay in; callers must not rely on an
    // exact number.
    std::vector<cv::KeyPoint> keys;
    cv::FastFeatureDetector::create(20, true)->detect(grey, keys);
    cv::KeyPointsFilter::retainBest(keys, count);
    return std::vector<VKeypoint>(keys.begin(), keys.end());
}

// Writes six fields to a line in the order x, y, size, angle, response, octave. The Python side
// depends on this layout: one script unpacks exactly six values from a line, another reshapes the
// numbers into rows of six and takes the first two columns as x and y.
std::string keypoint_lines(const std::vector<VKeypoint>& keys)
{
    std::ostringstream out;
    // Nine significant digits are enough to bring a 32-bit float back unchanged, so Python starts
    // from the same coordinates that cv2 found here.
    out.precision(9);
    for (const VKeypoint& k : keys)
        out << k.x << ' ' << k.y << ' ' << k.size << ' ' << k.angle << ' ' << k.response << ' ' << k.octave << '\n';
    return out.str();
}

// Row i holds the bytes of descriptor i, so a row index from the matcher is also an index into d.
// The width is taken from the first element; the others must have at least as many bytes, and none
// may lack a descriptor, since the copy reads through the pointer unchecked.
cv::Mat descriptor_matrix(const std::vector<VKeypointDescriptor>& d)
{
    if (d.empty())
        return cv::Mat();
    const int bytes = static_cast<int>(d[0].inq_descriptor_length());
    cv::Mat m(static_cast<int>(d.size()), bytes, CV_8U);
    for (size_t i = 0; i < d.size(); ++i)
        std::memcpy(m.ptr(static_cast<int>(i)), d[i].inq_descriptor()->inq_void_ptr(), static_cast<size_t>(bytes));
    return m;
}

// Applies h in homogeneous coordinates and divides by the third component. That division matters
// for a perspective transform; for a rotation, whose last row is 0 0 1, the divisor is 1 and
// changes nothing.
cv::Point2d map_point(const cv::Matx33d& h, double x, double y)
{
    const cv::Vec3d p = h * cv::Vec3d(x, y, 1);
    return cv::Point2d(p[0] / p[2], p[1] / p[2]);
}

// Cross-checked Hamming matches of a onto b whose first point, mapped by h,
// lies under 3 pixels from the second.
int correct_matches(const std::vector<VKeypointDescriptor>& a, const std::vector<VKeypointDescriptor>& b,
                    const cv::Matx33d& h)
{
    std::vector<cv::DMatch> matches;
    // With cross-checking on, a pair survives only if each descriptor is the nearest one to the
    // other. The set a is the query side, so queryIdx indexes a and trainIdx indexes b, which
    // fixes the direction h must map in.
    cv::BFMatcher(cv::NORM_HAMMING, true).match(descriptor_matrix(a), descriptor_matrix(b), matches);
    int correct = 0;
    for (const cv::DMatch& m : matches) {
        // The position is read from the descriptor and not from the list of keypoints passed in.
        // Keypoints can be dropped while being described, so their list no longer lines up with
        // the matrix rows, whereas the descriptors do.
        const cv::Point2d p = map_point(h, a[static_cast<size_t>(m.queryIdx)].x, a[static_cast<size_t>(m.queryIdx)].y);
        if (std::hypot(p.x - b[static_cast<size_t>(m.trainIdx)].x, p.y - b[static_cast<size_t>(m.trainIdx)].y) < 3)
            ++correct;
    }
    return correct;
}

// The same count for cv2's extractor (ORB or BRISK) on the same keypoints of
// the two pictures; the second picture is given as a file or, with a
// rotation, as the first turned about its centre.
int reference_correct_matches(const std::string& extractor, const std::string& path1, const std::string& path2,
                              const std::vector<VKeypoint>& k1, const std::vector<VKeypoint>& k2,
                              const cv::Matx33d& h, double turn_degrees)
{
    const QString python = visiontest::python_with_numpy();
    // The script expects the nine numbers of h on the first line, the size of k1 on the second,
    // then the lines of k1 followed by those of k2; the count is what separates the two lists. It
    // takes the keypoints that compute returns, so that match indices still fit after cv2 has
    // dropped some. With a turn other than 0 the second path is not read.
    const char* script = R"(
import sys, cv2, numpy as np
ext, p1, p2, turn = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
lines = sys.stdin.read().split('\n')
H = np.array([float(v) for v in lines[0].split()]).reshape(3, 3)
n1 = int(lines[1])
def kp(l):
    x, y, s, a, r, o = l.split()
    return cv2.KeyPoint(float(x), float(y), float(s), float(a), float(r), int(o))
k1 = [kp(l) for l in lines[2:2 + n1]]
k2 = [kp(l) for l in lines[2 + n1:] if l.strip()]
i1 = cv2.imread(p1, cv2.IMREAD_GRAYSCALE)
if turn != 0:
    M = cv2.getRotationMatrix2D((i1.shape[1] / 2, i1.shape[0] / 2), turn, 1.0)
    i2 = cv2.warpAffine(i1, M, (i1.shape[1], i1.shape[0]))
else:
    i2 = cv2.imread(p2, cv2.IMREAD_GRAYSCALE)
e = cv2.ORB_create() if ext == 'ORB' else cv2.BRISK_create()
k1, d1 = e.compute(i1, k1)
k2, d2 = e.compute(i2, k2)
ms = cv2.BFMatcher(cv2.NORM_HAMMING, crossCheck=True).match(d1, d2)
c = 0
for m in ms:
    p = H @ np.array([k1[m.queryIdx].pt[0], k1[m.queryIdx].pt[1], 1.0])
    q = k2[m.trainIdx].pt
    if np.hypot(p[0] / p[2] - q[0], p[1] / p[2] - q[1]) < 3:
        c += 1
print(c)
)";
    // Seventeen significant digits carry a double over without loss, so both sides judge the
    // matches with the same transform. The keypoint lines are formatted in a stream of their own
    // and keep their nine digits.
    std::ostringstream in;
    in.precision(17);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            in << h(r, c) << ' ';
    in << '\n' << k1.size() << '\n' << keypoint_lines(k1) << keypoint_lines(k2);
    // With -c, Python puts "-c" itself in sys.argv[0], so the extractor arrives as argv[1], the
    // two paths as argv[2] and argv[3], and the angle as argv[4].
    const visiontest::ProcessResult r = visiontest::run_process(
        python,
        {"-c", script, QString::fromStdString(extractor), QString::fromStdString(path1),
         QString::fromStdString(path2), QString::number(turn_degrees)},
        QByteArray::fromStdString(in.str()));
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // an int. A failed run is recorded and yields -1, which the callers' lower bounds on the
    // reference then turn into a stop.
    EXPECT_EQ(r.code, 0) << r.err;
    return r.code == 0 ? std::stoi(r.out) : -1;
}

// Looks for graf1.png only, as a sign that the samples are installed; the tests load their own
// pictures and check that those are not empty.
bool have_python_and_samples()
{
    return !visiontest::python_with_numpy().isEmpty() && !visiontest::opencv_sample("graf1.png").empty();
}

}  // namespace

// A descriptor built from bytes is a bit string (Hamming flag set), one
// built from doubles a real-valued one; any other element type keeps none.
// Copies are deep and assignment replaces the owned descriptor.
TEST(VKeypointDescriptorTest, ValueKindsAndCopies)
{
    // The third argument, 7, is the size that is read back further down, which shows that the
    // descriptor takes over the fields of its keypoint.
    const VKeypoint k(VPoint2D(3, 4), 0.5, 7, 90, 1);
    const unsigned char raw[4] = {1, 2, 3, 250};
    const VImage bytes(raw, 4, 1, 1);
    const VKeypointDescriptor bits(k, bytes);
    EXPECT_TRUE(bits.hamming_flag);
    ASSERT_NE(bits.inq_descriptor(), nullptr);
    EXPECT_EQ(bits.inq_descriptor()->inq_type(), 'c');
    EXPECT_EQ(bits.inq_descriptor_length(), 4u);
    EXPECT_EQ(bits.size, 7.0);

    const double values[3] = {0.25, -1.5, 2.0};
    const VArray real(values, 3, 1);
    const VKeypointDescriptor realv(k, real);
    EXPECT_FALSE(realv.hamming_flag);
    ASSERT_NE(realv.inq_descriptor(), nullptr);
    EXPECT_EQ(realv.inq_descriptor()->inq_type(), 'd');

    // The source lives on the heap so that it can be destroyed before the copy is examined. Its
    // data address is saved beforehand and only compared, never read; a copy that shared the
    // buffer would have the same address and point to freed memory.
    VKeypointDescriptor* source = new VKeypointDescriptor(k, bytes);
    const VKeypointDescriptor copy(*source);
    const void* source_data = source->inq_descriptor()->inq_void_ptr();
    delete source;
    ASSERT_NE(copy.inq_descriptor(), nullptr);
    EXPECT_NE(copy.inq_descriptor()->inq_void_ptr(), source_data);
    EXPECT_EQ(static_cast<const unsigned char*>(copy.inq_descriptor()->inq_void_ptr())[3], 250);
    EXPECT_TRUE(copy.hamming_flag);

    VKeypointDescriptor target(k, real);
    // The first assignment replaces a real-valued descriptor with a byte string, so type, length
    // and flag must change together. The second replaces one of the same kind that is already
    // owned.
    target = bits;
    target = bits;
    EXPECT_TRUE(target.hamming_flag);
    EXPECT_EQ(target.inq_descriptor()->inq_type(), 'c');
    EXPECT_NE(target.inq_descriptor(), bits.inq_descriptor());
    // Self-assignment must leave the four bytes in place; an assignment that released its own
    // descriptor before copying from the other side would lose them here.
    target = target;
    EXPECT_EQ(target.inq_descriptor_length(), 4u);
}

// ORB descriptors of our ORB keypoints equal cv2's ORB on box.png, byte for
// byte, with the keypoints it kept.
TEST(VKeypointDescriptorBaseTest, OrbEqualsCv2OnBox)
{
    const cv::Mat grey = load_grey("box.png");
    KYTEST_REQUIRE(!(grey.empty() || visiontest::python_with_numpy().isEmpty()), "no opencv-doc or no Python with cv2");
    VKeypointORB detector;
    // This corresponds to the sixth argument, WTA_K, of cv2.ORB_create in the script below. The
    // other settings of the detector are left at their defaults, so the equality also depends on
    // those agreeing with the values in the script.
    detector.no_comparison_points = 3;
    const VImage image(grey, true);
    const std::vector<VKeypoint> keys = detector.inq_keypoints(image);
    VKeypointDescriptorORB orb;
    // The ORB descriptor needs the detector that found the keypoints. As the next check shows, it
    // keeps the pointer it was given rather than a detector of its own, so the detector has to
    // stay alive while orb may use it.
    const std::vector<VKeypointDescriptor> ours = orb.inq_descriptors(image, keys, &detector);
    EXPECT_EQ(orb.detector, &detector);
    ASSERT_GT(ours.size(), 100u);
    // Unlike the matching tests, this script also detects the points itself, so detection and
    // description are compared together. It prints one line for a kept keypoint: x, y and the
    // descriptor as hexadecimal digits, two to a byte.
    const char* script = R"(
import sys, cv2
img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
orb = cv2.ORB_create(500, 1.2, 8, 31, 0, 3, cv2.ORB_HARRIS_SCORE, 31, 20)
kp = orb.detect(img)
kp, d = orb.compute(img, kp)
for k, row in zip(kp, d):
    print('%.9g %.9g %s' % (k.pt[0], k.pt[1], row.tobytes().hex()))
)";
    const visiontest::ProcessResult r = visiontest::run_process(
        visiontest::python_with_numpy(), {"-c", script, QString::fromStdString(visiontest::opencv_sample("box.png"))});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    size_t i = 0;
    double x, y;
    std::string hex;
    // Lines are compared with our descriptors by position, so the order has to agree as well as
    // the content. The check on i stops the test if cv2 kept more points than we did; the
    // comparison of i with the size after the loop catches fewer.
    while (in >> x >> y >> hex) {
        ASSERT_LT(i, ours.size());
        EXPECT_NEAR(ours[i].x, x, 1e-4);
        EXPECT_NEAR(ours[i].y, y, 1e-4);
        ASSERT_EQ(ours[i].inq_descriptor_length(), 32u);
        const unsigned char* b = static_cast<const unsigned char*>(ours[i].inq_descriptor()->inq_void_ptr());
        // Byte j is taken from the two characters at 2j, so byte 5 comes from characters 10 and
        // 11.
        for (int j = 0; j < 32; ++j)
            EXPECT_EQ(b[j], std::stoi(hex.substr(2 * static_cast<size_t>(j), 2), nullptr, 16)) << i << ' ' << j;
        ++i;
    }
    EXPECT_EQ(i, ours.size());
}

// Every kind: byte columns of 32 (BRIEF, ORB) or 64 (FREAK) bytes with the
// Hamming flag; a keypoint at the very corner is dropped and the rest carry
// their own positions. ORB without a detector warns and gives nothing; an
// empty list gives nothing without a warning.
TEST(VKeypointDescriptorBaseTest, KindsDropCornerKeypoints)
{
    const cv::Mat grey = load_grey("box.png");
    KYTEST_REQUIRE(!grey.empty(), "opencv-doc's box.png is not installed");
    const VImage image(grey, true);
    std::vector<VKeypoint> keys = fast_keypoints(grey, 60);
    // The corner point goes in at index 3 and not at the end, so that dropping it shifts the
    // points behind it. Code that gave the fourth descriptor the position of the fourth input
    // keypoint would report (0, 0) and fail below.
    keys.insert(keys.begin() + 3, VKeypoint(VPoint2D(0, 0), 1, 7, -1, 0));
    VKeypointORB detector;
    // Pairs a descriptor kind, held through its base class so that one loop can serve the three,
    // with the number of bytes expected from it.
    struct Case {
        std::shared_ptr<VKeypointDescriptorBase> kind;
        unsigned int bytes;
    };
    const Case cases[] = {{std::make_shared<VKeypointDescriptorBRIEF>(), 32},
                          {std::make_shared<VKeypointDescriptorFREAK>(), 64},
                          {std::make_shared<VKeypointDescriptorORB>(), 32}};
    for (const Case& c : cases) {
        const std::vector<VKeypointDescriptor> d = c.kind->inq_descriptors(image, keys, &detector);
        ASSERT_FALSE(d.empty());
        // At least one keypoint has to go, the one in the corner. Others near the border may go
        // too, so no exact number is asked for.
        EXPECT_LT(d.size(), keys.size());
        for (const VKeypointDescriptor& one : d) {
            EXPECT_TRUE(one.hamming_flag);
            ASSERT_NE(one.inq_descriptor(), nullptr);
            EXPECT_EQ(one.inq_descriptor()->inq_type(), 'c');
            EXPECT_EQ(one.inq_descriptor()->inq_no_cols(), 1u);
            EXPECT_EQ(one.inq_descriptor()->inq_no_rows(), c.bytes);
            EXPECT_FALSE(one.x == 0 && one.y == 0);
            // The order of the output is not tested here, only that the position belongs to one of
            // the input keypoints, within a thousandth of a pixel in x and in y.
            bool from_input = false;
            for (const VKeypoint& k : keys)
                from_input = from_input || (std::fabs(k.x - one.x) < 1e-3 && std::fabs(k.y - one.y) < 1e-3);
            EXPECT_TRUE(from_input);
        }
    }
    VKeypointDescriptorORB orb;
    {
        visiontest::Messages log;
        EXPECT_TRUE(orb.inq_descriptors(image, keys, nullptr).empty());
        EXPECT_TRUE(log.has("VKeyPointDescriptorORB::inq_descriptors -- pointer is NULL\n"));
    }
    {
        // The detector is missing in this call too, yet no message may appear: an empty list has
        // to be recognised before the pointer is tested. A new log keeps the warning of the call
        // above out of the count.
        visiontest::Messages log;
        EXPECT_TRUE(orb.inq_descriptors(image, {}, nullptr).empty());
        EXPECT_EQ(log.count(), 0u);
    }
    // A colour picture is described on its grey conversion.
    const cv::Mat colour = cv::imread(visiontest::opencv_sample("box.png"), cv::IMREAD_COLOR);
    VKeypointDescriptorBRIEF brief;
    const std::vector<VKeypointDescriptor> from_grey = brief.inq_descriptors(image, keys, nullptr);
    const VImage colour_image(colour, true);
    const std::vector<VKeypointDescriptor> from_colour = brief.inq_descriptors(colour_image, keys, nullptr);
    // The working image belongs to the call just made, the one with the colour picture. A single
    // layer shows that it was turned into grey before the descriptors were computed.
    EXPECT_EQ(brief.working_image.inq_no_layers(), 1u);
    // The sizes must agree before the loop indexes both lists. The fixed 32 in the comparison is
    // the length of a BRIEF descriptor, as checked in the cases above.
    ASSERT_EQ(from_colour.size(), from_grey.size());
    for (size_t i = 0; i < from_grey.size(); ++i)
        EXPECT_EQ(std::memcmp(from_colour[i].inq_descriptor()->inq_void_ptr(),
                              from_grey[i].inq_descriptor()->inq_void_ptr(), 32),
                  0);
}

// graf1 -> graf3 under the ground-truth homography: our BRIEF finds at least
// 0.8 times the correct matches of cv2's ORB on the same FAST keypoints, our
// FREAK 0.8 times those of cv2's BRISK.
TEST(VKeypointDescriptorBaseTest, GrafMatchesAgainstCv2)
{
    KYTEST_REQUIRE(have_python_and_samples(), "no Python with cv2 or no opencv-doc");
    const cv::Mat g1 = load_grey("graf1.png");
    const cv::Mat g3 = load_grey("graf3.png");
    ASSERT_FALSE(g1.empty());
    ASSERT_FALSE(g3.empty());
    cv::FileStorage fs(visiontest::opencv_sample("H1to3p.xml"), cv::FileStorage::READ);
    cv::Mat hm;
    fs["H13"] >> hm;
    // If the node cannot be read, hm stays empty with 0 rows. Stopping here keeps an empty matrix
    // from reaching the 3 by 3 conversion on the next line.
    ASSERT_EQ(hm.rows, 3);
    const cv::Matx33d h(hm);
    const std::vector<VKeypoint> k1 = fast_keypoints(g1, 1500);
    const std::vector<VKeypoint> k3 = fast_keypoints(g3, 1500);
    const VImage i1(g1, true), i3(g3, true);

    VKeypointDescriptorBRIEF brief;
    // The homography leads from graf1 to graf3, so the graf1 descriptors must come first:
    // correct_matches maps the points of its first argument. Swapping the two would need the
    // inverse of h.
    const int brief_correct =
        correct_matches(brief.inq_descriptors(i1, k1, nullptr), brief.inq_descriptors(i3, k3, nullptr), h);
    const int orb_correct = reference_correct_matches("ORB", visiontest::opencv_sample("graf1.png"),
                                                      visiontest::opencv_sample("graf3.png"), k1, k3, h, 0);
    VKeypointDescriptorFREAK freak;
    const int freak_correct =
        correct_matches(freak.inq_descriptors(i1, k1, nullptr), freak.inq_descriptors(i3, k3, nullptr), h);
    const int brisk_correct = reference_correct_matches("BRISK", visiontest::opencv_sample("graf1.png"),
                                                        visiontest::opencv_sample("graf3.png"), k1, k3, h, 0);
    std::cout << "graf1->graf3 correct: BRIEF " << brief_correct << " (cv2 ORB " << orb_correct << "), FREAK "
              << freak_correct << " (cv2 BRISK " << brisk_correct << ")\n";
    // These bounds give the ratios a meaning. A failed Python run returns -1, and 0.8 times that
    // is -0.8, which even a count of zero would exceed. With 100 correct reference matches, ours
    // must reach 80.
    ASSERT_GT(orb_correct, 20);
    ASSERT_GT(brisk_correct, 20);
    EXPECT_GE(brief_correct, 0.8 * orb_correct);
    EXPECT_GE(freak_correct, 0.8 * brisk_correct);
}

// messi5 turned by 40 degrees: FREAK, which turns its pattern, keeps at
// least 0.8 times BRISK's rate of correct matches; BRIEF, which does not,
// falls below half of its own rate on the unturned picture.
TEST(VKeypointDescriptorBaseTest, TurnedPictureOrientation)
{
    KYTEST_REQUIRE(have_python_and_samples(), "no Python with cv2 or no opencv-doc");
    const cv::Mat m = load_grey("messi5.jpg");
    ASSERT_FALSE(m.empty());
    // The centre is computed with floating-point halves, as the script does with Python's
    // division, so that an odd width gives the same centre on both sides. The script has to turn
    // the picture exactly as this does, or h would not fit its matches.
    const cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(m.cols / 2.0f, m.rows / 2.0f), 40, 1.0);
    cv::Mat turned;
    cv::warpAffine(m, turned, rot, m.size());
    // warpAffine takes rot as the map from the original to the turned picture, so the same matrix
    // maps the points of m. Its two rows are copied over an identity, which leaves 0 0 1 as the
    // last row and makes h usable in map_point.
    cv::Matx33d h = cv::Matx33d::eye();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            h(r, c) = rot.at<double>(r, c);
    const std::vector<VKeypoint> k1 = fast_keypoints(m, 1000);
    const std::vector<VKeypoint> k2 = fast_keypoints(turned, 1000);
    const VImage i1(m, true), i2(turned, true);
    const std::string path = visiontest::opencv_sample("messi5.jpg");

    VKeypointDescriptorFREAK freak;
    const std::vector<VKeypointDescriptor> f1 = freak.inq_descriptors(i1, k1, nullptr);
    const double freak_rate = correct_matches(f1, freak.inq_descriptors(i2, k2, nullptr), h) / double(f1.size());
    // The same path is passed twice because the script, given a turn of 40, makes the second
    // picture from the first. This rate is taken over the keypoints handed in, while ours are
    // taken over the descriptors that came back for the first picture.
    const double brisk_rate = reference_correct_matches("BRISK", path, path, k1, k2, h, 40) / double(k1.size());
    VKeypointDescriptorBRIEF brief;
    const std::vector<VKeypointDescriptor> b1 = brief.inq_descriptors(i1, k1, nullptr);
    const double brief_rate = correct_matches(b1, brief.inq_descriptors(i2, k2, nullptr), h) / double(b1.size());
    // Matching the set with itself under the identity gives the upper reference. A descriptor
    // whose bits occur once finds itself at distance 0 and counts as correct, so the rate drops
    // below 1 only where several descriptors hold the same bits.
    const double brief_own = correct_matches(b1, b1, cv::Matx33d::eye()) / double(b1.size());
    std::cout << "messi5 at 40 degrees: FREAK " << freak_rate << " (cv2 BRISK " << brisk_rate << "), BRIEF "
              << brief_rate << " (unturned " << brief_own << ")\n";
    // Without this bound a failed run, whose rate is negative, would let FREAK pass with no
    // correct match at all.
    ASSERT_GT(brisk_rate, 0.05);
    EXPECT_GE(freak_rate, 0.8 * brisk_rate);
    EXPECT_LT(brief_rate, 0.5 * brief_own);
}

// On leuvenA the BRIEF bits are balanced and unrelated keypoints differ in
// about half of them, as skimage's BRIEF gives on the same keypoints.
TEST(VKeypointDescriptorBaseTest, BriefBitStatisticsLikeSkimage)
{
    const cv::Mat g = load_grey("leuvenA.jpg");
    KYTEST_REQUIRE(!(g.empty() || visiontest::python_with_numpy().isEmpty()), "no Python or no opencv-doc");
    const std::vector<VKeypoint> keys = fast_keypoints(g, 800);
    VKeypointDescriptorBRIEF brief;
    const std::vector<VKeypointDescriptor> d = brief.inq_descriptors(VImage(g, true), keys, nullptr);
    ASSERT_GT(d.size(), 300u);
    const cv::Mat bits = descriptor_matrix(d);
    std::vector<double> mean(256, 0.0);
    // Counts how often a bit is set over the descriptors, with the highest bit of a byte first.
    // Bit 10, for example, lies in byte 1 and is shifted down by 5.
    for (int r = 0; r < bits.rows; ++r)
        for (int i = 0; i < 256; ++i)
            mean[static_cast<size_t>(i)] += (bits.at<unsigned char>(r, i / 8) >> (7 - i % 8)) & 1;
    int balanced = 0;
    // Turns the counts into shares in place, through the reference. The condition then adds 1 for
    // a bit that is set in 20 to 80 percent of the descriptors and 0 otherwise.
    for (double& v : mean) {
        v /= bits.rows;
        balanced += v >= 0.2 && v <= 0.8;
    }
    double unrelated = 0;
    int pairs = 0;
    // Takes the rows in separate pairs, 0 with 1, 2 with 3, and leaves out the last row when their
    // number is odd; five rows give two pairs. The script pairs its rows in the same way. Dividing
    // by 256 turns the number of differing bits into a share.
    for (int r = 0; r + 1 < bits.rows; r += 2, ++pairs)
        unrelated += cv::norm(bits.row(r), bits.row(r + 1), cv::NORM_HAMMING) / 256.0;
    unrelated /= pairs;

    // skimage expects positions as row and column, so the script swaps the first two columns to y,
    // x and rounds them to whole pixels. It prints the share of balanced bits, then the mean share
    // of differing bits, which are read back in that order.
    const char* script = R"(
import sys, numpy as np
from skimage.feature import BRIEF
from skimage.io import imread
img = imread(sys.argv[1], as_gray=True)
pts = np.loadtxt(sys.stdin).reshape(-1, 6)
b = BRIEF(descriptor_size=256, patch_size=49, mode='normal', sigma=1, sample_seed=1)
b.extract(img, np.round(pts[:, [1, 0]]).astype(int))
d = b.descriptors.astype(float)
m = d.mean(axis=0)
u = np.mean([np.mean(d[i] != d[i + 1]) for i in range(0, len(d) - 1, 2)])
print(np.mean((m >= 0.2) & (m <= 0.8)), u)
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(),
                                {"-c", script, QString::fromStdString(visiontest::opencv_sample("leuvenA.jpg"))},
                                QByteArray::fromStdString(keypoint_lines(keys)));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    double their_balanced = 0, their_unrelated = 0;
    in >> their_balanced >> their_unrelated;
    ASSERT_FALSE(in.fail());
    std::cout << "leuvenA: balanced bits " << balanced / 256.0 << " (skimage " << their_balanced
              << "), unrelated distance " << unrelated << " (skimage " << their_unrelated << ")\n";
    // Both implementations are held to the same fixed limits and not to each other's values, since
    // their sampling patterns need not agree. A share of 0.9 means at least 231 of the 256 bits,
    // and 0.4 to 0.6 means about 103 to 153 differing bits on average.
    EXPECT_GE(balanced / 256.0, 0.9);
    EXPECT_GE(their_balanced, 0.9);
    EXPECT_GE(unrelated, 0.4);
    EXPECT_LE(unrelated, 0.6);
    EXPECT_GE(their_unrelated, 0.4);
    EXPECT_LE(their_unrelated, 0.6);
}

// Factory names are exact; FREAK's settings go through set_parameter, the
// search and the component XML; BRIEF comes back through the factory.
TEST(VKeypointDescriptorBaseTest, FactoryParametersAndXml)
{
    const std::vector<VString> types = VKeypointDescriptorBase::inq_object_types();
    ASSERT_EQ(types.size(), 3u);
    for (const VString& t : types) {
        // Goes through the listed names so that the list and the factory cannot drift apart: a
        // listed type must be constructible and must report the very name it was made from.
        const std::shared_ptr<VKeypointDescriptorBase> d = VKeypointDescriptorBase::new_instance(t);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->inq_sub_component_name(), t);
        EXPECT_EQ(d->inq_component_name(), VString("VKeypointDescriptorBase"));
    }
    {
        visiontest::Messages log;
        // The name differs from a valid one only in its lower-case ending, which shows that the
        // lookup respects case. A refusal gives a null pointer and a message, not an exception.
        EXPECT_EQ(VKeypointDescriptorBase::new_instance("VKeypointDescriptorbrief"), nullptr);
        EXPECT_TRUE(log.has("VKeypointDescriptorBase:: new instance -- proposed type is not valid\n"));
    }

    VKeypointDescriptorFREAK f;
    f.set_parameter(FREAK_PATTERN_SCALE, 15.5);
    EXPECT_EQ(f.pattern_scale, 15.5);
    EXPECT_EQ(f.no_octaves, 4);
    // Parameters arrive as doubles, and an integer setting is cut off rather than rounded: 2.9
    // becomes 2. A flag takes 0 as false.
    f.set_parameter(FREAK_NO_OCTAVES, 2.9);
    EXPECT_EQ(f.no_octaves, 2);
    f.set_parameter(FREAK_ORIENTATION_NORMALISED, 0);
    EXPECT_FALSE(f.orientation_normalised_flag);
    // A number that names no parameter has to be ignored; the octaves still hold the 2 set before.
    f.set_parameter(static_cast<VKeypointDescriptorFREAKParam>(7), 3);
    EXPECT_EQ(f.no_octaves, 2);
    EXPECT_EQ(f.inq_opt_no_params(), 4u);
    // Registration has to come before the update. With no state chosen in between, the update
    // writes the starting values of the search over the settings made above: 15.5 becomes 22, 2
    // octaves become 4, and the orientation flag is on again.
    ASSERT_TRUE(f.register_opt_parameters());
    ASSERT_TRUE(f.update_from_opt_parameters());
    EXPECT_TRUE(f.orientation_normalised_flag);
    EXPECT_EQ(f.pattern_scale, 22.0);
    EXPECT_EQ(f.no_octaves, 4);

    // The scale differs from the 22 that the search has just set, so a reader that ignored the XML
    // and left that value in place would be noticed. It is also exact in binary, which allows a
    // plain equality after the trip through text.
    f.pattern_scale = 18.25;
    f.scale_normalised_flag = false;
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(f.write_component_to_xml(doc, "freak.xml"));
    // The reader returns a base class pointer; the cast gives null if the element was turned into
    // another kind of component, so the check covers the type as well as the success of reading.
    const auto again = std::dynamic_pointer_cast<VKeypointDescriptorFREAK>(
        VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pattern_scale, 18.25);
    EXPECT_FALSE(again->scale_normalised_flag);

    VKeypointDescriptorBRIEF b;
    VXmlDoc holder2;
    holder2.set_root(b.write_component_to_xml(doc, "brief.xml"));
    EXPECT_NE(std::dynamic_pointer_cast<VKeypointDescriptorBRIEF>(
                  VPipelineComponentBase::read_component_from_xml(holder2.inq_root(), true)),
              nullptr);

    // A pattern scale that is not positive describes nothing, with a warning.
    VImage flat(80, 80);
    visiontest::Messages log;
    // The keypoint lies in the middle of the picture, away from the border, and the message is
    // checked too, so that the empty result is tied to the scale and not to a dropped keypoint.
    f.pattern_scale = 0;
    EXPECT_TRUE(f.inq_descriptors(flat, {VKeypoint(VPoint2D(40, 40), 1, 7, 0, 0)}, nullptr).empty());
    EXPECT_TRUE(log.has("VKeypointDescriptorFREAK::inq_descriptors -- the pattern scale must be a positive number\n"));
}
