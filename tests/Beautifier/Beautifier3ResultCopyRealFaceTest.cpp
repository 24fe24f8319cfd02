// The quick shape path on a real face (astronaut.png, python3-skimage),
// where the face warp moves pixels: each quick render warps the last full
// render's result, the picture's alpha stays as the full render left it.
#include "Beautifier/Beautifier3.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Counts
{
    long colour = 0, alpha = 0;  // pixels whose colour / alpha differ
};

Counts differences(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    Counts n;
    for (int y = 0; y < a.inq_height(); ++y)
        for (int x = 0; x < a.inq_width(); ++x) {
            const unsigned char* p = a.inq_pixel(x, y);
            const unsigned char* q = b.inq_pixel(x, y);
            n.colour += std::memcmp(p, q, 3) != 0;
            n.alpha += p[3] != q[3];
        }
    return n;
}

class QuickShape
{
public:
    explicit QuickShape(realface::FaceEngine& f)
        : e(*f.engine), all(ZIntVector2(0, 0), ZIntVector2(f.picture->inq_width(), f.picture->inq_height())),
          params(realface::neutral_params()), dst(f.picture->inq_width(), f.picture->inq_height(), zpf_bgra8)
    {
    }
    // A full render of the neutral face (the face as found).
    const ZGeneralPixelMap& full()
    {
        shape(0.0);
        e.invalidate_update_image();
        e.update_area(&dst, all, 0, false, RENDER_FULL, true, 1.0);
        return dst;
    }
    const ZGeneralPixelMap& quick(double p3)
    {
        shape(p3);
        e.update_area(&dst, all, 0, false, RENDER_QUICK, true, 1.0);
        return dst;
    }

private:
    void shape(double p3)
    {
        params[3] = p3;
        e.set_params(params.data());
    }
    Beautifier3& e;
    const ZIntRect all;
    std::array<double, Beautifier3::no_params> params;
    ZGeneralPixelMap dst;
};

}  // namespace

TEST(Beautifier3ResultCopyRealFace, QuickShapeRendersWarpTheLastFullResult)
{
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    realface::FaceEngine f = realface::face_engine(facemarks::picture_path("astronaut.png", m.package),
                                                   kytest::data_dir(), FaceInfo::GENDER_FEMALE, false);
    KYTEST_REQUIRE(f.error.empty(), "astronaut.png: " + f.error);
    QuickShape s(f);
    const ZGeneralPixelMap clean = s.full();
    // Straight from the full render to the second slider position.
    const ZGeneralPixelMap direct = s.quick(1.0);
    const Counts moved = differences(clean, direct);
    std::printf("[ figures  ] astronaut.png: a quick render at P[3] = 1 changes %ld pixels of the full result\n",
                moved.colour);
    EXPECT_GT(moved.colour, 500);
    EXPECT_EQ(0, moved.alpha);
    // The same position reached in two quick steps from the same full
    // result draws the same picture: the second step warps the full result,
    // not the first step's picture.
    EXPECT_EQ(0, differences(clean, s.full()).colour);
    s.quick(0.5);
    const Counts two_steps = differences(direct, s.quick(1.0));
    EXPECT_EQ(0, two_steps.colour);
    EXPECT_EQ(0, two_steps.alpha);

    // On the picture with transparency (alpha from 60 to 250 in bands) the
    // quick render keeps the alpha the full render left and moves the same
    // colours.
    auto cut_out = std::make_shared<ZGeneralPixelMap>(*f.picture);
    for (int y = 0; y < cut_out->inq_height(); ++y)
        for (int x = 0; x < cut_out->inq_width(); ++x)
            cut_out->inq_row(y)[4 * x + 3] = static_cast<unsigned char>(60 + (x / 8 + y / 8) % 20 * 10);
    f.engine->set_image_to_process(cut_out, nullptr);
    const ZGeneralPixelMap clean_alpha = s.full();
    ASSERT_EQ(0, differences(clean, clean_alpha).colour);
    ASSERT_GT(differences(clean, clean_alpha).alpha, 0);
    const ZGeneralPixelMap quick_alpha = s.quick(1.0);
    EXPECT_EQ(0, differences(clean_alpha, quick_alpha).alpha);
    EXPECT_EQ(0, differences(direct, quick_alpha).colour);
}
