// The lip finder and the mouth-closed classifier behind a face-finder
// session, on astronaut.png's mouth (marked by eye) with lip finder files
// and classifier members made here: published, the session moves only the
// mouth's points and asks the classifier; with neither, nothing moves and
// the mouth counts as open.
#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Lips/MouthClosedClassifier.h"
#include "HLXFaceLib/Lips/VLipFinder.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"
#include "tests/HLXFaceLib/Lips/LipSessionSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

// The marked mouth with every other internal point at a distinct place
// around it, as the 49 external points a landmark result holds.
VFeaturesResultBase astronaut_result()
{
    VPoint2DVec p = liptest::astronaut_mouth();
    for (unsigned int i = 0; i < 77; ++i)
        if (i < 59 || i > 76)
            p[i] = VPoint2D(160 + 2.5 * i, 60 + 1.5 * (i % 20));
    VFeaturesResultBase r;
    r.features = VFaceFeatures::stasm_internal_to_external_features(p);
    return r;
}

class LipRefinersInSession : public liptest::UnpublishedRefiners
{
};

}  // namespace

TEST_F(LipRefinersInSession, PublishedRefinersMoveOnlyTheMouth)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!path.empty(), "python3-skimage's astronaut.png is not installed");
    auto photo = std::make_shared<VImage>(VString(path));
    liptest::PlainSession session(photo);
    const VFeaturesResultBase start = astronaut_result();
    ASSERT_EQ(start.features.inq_no_points(), 49u);

    // Neither published: nothing moves, the mouth is open.
    VFeaturesResultBase untouched = start;
    session.update_lip_positions(untouched);
    EXPECT_EQ(untouched.features, start.features);
    EXPECT_FALSE(session.find_if_mouth_closed(untouched));

    QTemporaryDir dir;
    ASSERT_TRUE(liptest::write_lip_data(VString(dir.path().toStdString()), 100, 80));
    // Members whose bias alone says "closed" (probability about 0.95).
    for (int m = 0; m < 20; ++m) {
        VFile file(VString(dir.filePath(QString("mcc_trained_%1.bin").arg(m)).toStdString()), VFile::WRITE);
        const unsigned int n = MouthClosedClassifier::s_no_features;
        const double bias = 3.0;
        const std::vector<double> w(n, 0.0), s(n, 1.0);
        ASSERT_TRUE(file.write(&n, 4, 1) && file.write(&bias, 8, 1) && file.write(w.data(), 8, n) &&
                    file.write(s.data(), 8, n));
    }
    auto finder = std::make_shared<VLipFinder>(100, 80);
    ASSERT_TRUE(finder->init(VString(dir.path().toStdString())));
    auto classifier = std::make_shared<MouthClosedClassifier>();
    ASSERT_TRUE(classifier->init(VString(dir.path().toStdString())));
    VLipFinderBase::set_global(finder);
    MouthClosedClassifierBase::set_global(classifier);

    EXPECT_TRUE(session.find_if_mouth_closed(start));
    VFeaturesResultBase refined = start;
    session.update_lip_positions(refined);
    ASSERT_EQ(refined.features.inq_no_points(), 49u);
    const unsigned int moved = liptest::moved_mouth_points(start, refined);
    EXPECT_GT(moved, 0u);
    // The refinement the session used is the closed-mouth one, as the
    // classifier answered.
    const VPoint2DVec closed = finder->find_lip_contours(*photo, start.inq_features_all(), false);
    for (unsigned int e = 0; e < 49; ++e) {
        const int i = VFaceFeatures::ky_to_stasm_feature_index(static_cast<int>(e));
        EXPECT_EQ(refined.features[e], closed[static_cast<unsigned int>(i)]) << e;
    }
}
