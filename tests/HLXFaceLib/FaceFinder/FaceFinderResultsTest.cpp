// The found-face record and its owner: the state of a new face, locations
// by feature id, and slots that own and delete their faces.
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXFaceLib;

namespace {

// A face that counts its deletions.
class CountedFace : public FaceFinderFace
{
public:
    CountedFace(int* deleted) : FaceFinderFace(ZIntRect(ZIntVector2(1, 2), 3, 4)), deleted(deleted) {}
    // The override compiles only because the base destructor is virtual, so a delete through a
    // FaceFinderFace pointer still reaches this count.
    ~CountedFace() override { ++*deleted; }
    // Points to the test's counter, which has to outlive every face that holds it.
    int* deleted;
};

}  // namespace

TEST(FaceFinderFace, NewFaceHoldsBoundsOnly)
{
    const ZIntRect bounds(ZIntVector2(10, 20), 30, 40);
    const FaceFinderFace f(bounds);
    EXPECT_EQ(f.inq_bounds(), bounds);
    EXPECT_EQ(f.inq_no_locations(), 0);
    EXPECT_EQ(f.inq_yaw(), 0.0f);
    EXPECT_EQ(f.inq_AvYaw(), 0.0f);
    EXPECT_EQ(f.inq_yawID(), 9999);
    EXPECT_EQ(f.inq_gender(), 0);
    EXPECT_EQ(f.inq_age(), 0);
    EXPECT_TRUE(f.inq_attributes().empty());
    // Ids 0 to 50 are the whole range that set_location accepts, as the next test shows at both
    // ends.
    for (int id = 0; id < 51; ++id)
        EXPECT_FALSE(f.inq_has_location(id)) << id;
}

TEST(FaceFinderFace, LocationsByFeatureId)
{
    FaceFinderFace f{ZIntRect()};
    struct Case
    {
        int id;
        double x, y;
        bool stored;
    };
    // Both ends of the range, 0 and 50, are stored, and their neighbours -1 and 51 are refused. Id
    // 24 is stored at (0, 0), so presence can't be judged from the coordinates.
    const Case cases[] = {{0, 1.5, 2.5, true}, {50, -3, 7, true}, {24, 0, 0, true},
                          {51, 9, 9, false}, {-1, 9, 9, false}, {1000, 9, 9, false}};
    facepictures::WarningTexts warnings;
    for (const Case& c : cases)
        f.set_location(c.id, ZVector2(c.x, c.y));
    // One warning for each of the three refused ids; the stored ones give none.
    EXPECT_EQ(warnings.count_containing("FaceFinderFace::set_location -- "), 3);
    EXPECT_EQ(f.inq_no_locations(), 3);
    for (const Case& c : cases) {
        EXPECT_EQ(f.inq_has_location(c.id), c.stored) << c.id;
        // An id without a location reads as (0, 0), the same answer as the stored id 24, so
        // callers need inq_has_location to tell them apart.
        const ZVector2 p = f.inq_location(c.id);
        EXPECT_EQ(p.x, c.stored ? c.x : 0.0) << c.id;
        EXPECT_EQ(p.y, c.stored ? c.y : 0.0) << c.id;
    }
    // A second location replaces the first.
    f.set_location(0, ZVector2(4, 5));
    EXPECT_EQ(f.inq_location(0).x, 4.0);
    EXPECT_EQ(f.inq_no_locations(), 3);
}

TEST(FaceFinderFace, YawsClassesAndAttributes)
{
    FaceFinderFace f{ZIntRect()};
    // The values are exact in binary, so the float comparisons below need no tolerance.
    f.set_yaw(-0.25f);
    f.set_AvYaw(0.5f);
    f.set_yawID(-2);
    f.set_gender(2);
    f.set_age(1);
    f.inq_attributes()["pred_sex"] = {0.25, 0.75};
    EXPECT_EQ(f.inq_yaw(), -0.25f);
    EXPECT_EQ(f.inq_AvYaw(), 0.5f);
    EXPECT_EQ(f.inq_yawID(), -2);
    EXPECT_EQ(f.inq_gender(), 2);
    EXPECT_EQ(f.inq_age(), 1);
    const FaceFinderFace copy = f;
    ASSERT_EQ(copy.inq_attributes().count("pred_sex"), 1u);
    EXPECT_EQ(copy.inq_attributes().at("pred_sex")[1], 0.75);
}

TEST(FaceFinderResults, SlotsOwnTheirFaces)
{
    // Declared outside the inner block because the destructor of r still adds to it.
    int deleted = 0;
    {
        FaceFinderResults r;
        EXPECT_EQ(r.inq_n_faces(), 0);
        r.set_n_faces(3);
        EXPECT_EQ(r.inq_n_faces(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.inq_face(i), nullptr);

        // The slot takes ownership, so a dangles once the slot is replaced below.
        auto* a = new CountedFace(&deleted);
        r.set_face(1, a);
        EXPECT_EQ(r.inq_face(1), a);
        // Replacing a slot deletes its face.
        r.set_face(1, new CountedFace(&deleted));
        EXPECT_EQ(deleted, 1);
        // A slot out of range: warned, the face given deleted.
        {
            facepictures::WarningTexts warnings;
            // With three slots, index 3 is the first one past the end.
            r.set_face(3, new CountedFace(&deleted));
            r.set_face(-1, new CountedFace(&deleted));
            EXPECT_EQ(warnings.count_containing("FaceFinderResults::set_face -- "), 2);
        }
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(r.inq_n_faces(), 3);

        // Appending keeps the slots; null appends nothing.
        r.add_face(new CountedFace(&deleted));
        r.add_face(nullptr);
        // The new face goes into a fourth slot, although slots 0 and 2 are still empty.
        EXPECT_EQ(r.inq_n_faces(), 4);
        EXPECT_NE(r.inq_face(3), nullptr);
        EXPECT_EQ(r.inq_face(4), nullptr);
        EXPECT_EQ(r.inq_face(-1), nullptr);

        // New slots delete what was held.
        r.set_n_faces(1);
        // The three deleted before, plus the faces in slots 1 and 3; the empty slots add nothing.
        EXPECT_EQ(deleted, 5);
        EXPECT_EQ(r.inq_n_faces(), 1);
        EXPECT_EQ(r.inq_face(0), nullptr);
        // A negative count leaves zero slots.
        r.set_n_faces(-2);
        EXPECT_EQ(r.inq_n_faces(), 0);
        // Appending also works from zero slots; this sixth face stays held until the block ends.
        r.add_face(new CountedFace(&deleted));
    }
    // The results delete the faces they still hold.
    EXPECT_EQ(deleted, 6);
}
