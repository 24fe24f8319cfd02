// A constructed two-colour picture for the smart brush's cut: colour A over
// colour B with Gaussian noise of sigma 6, a disc of A and, beyond a gap of
// B, a small island of A.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <random>

namespace imagingtest {

struct TwoColourPicture
{
    static constexpr unsigned char colour_a[3] = {190, 70, 60};
    static constexpr unsigned char colour_b[3] = {70, 150, 80};
    static constexpr int disc_x = 70, disc_y = 70, disc_r = 25;
    static constexpr int island_x = 112, island_y = 70, island_r = 8;

    static bool in_disc(int x, int y)
    {
        return (x - disc_x) * (x - disc_x) + (y - disc_y) * (y - disc_y) < disc_r * disc_r;
    }
    static bool in_island(int x, int y)
    {
        return (x - island_x) * (x - island_x) + (y - island_y) * (y - island_y) < island_r * island_r;
    }

    // Paints a BGRA8 map (160 x 140 holds the whole layout).
    static void draw(ZGeneralPixelMap* map)
    {
        std::mt19937 rng(61);
        std::normal_distribution<double> noise(0.0, 6.0);
        for (int y = 0; y < map->inq_height(); ++y)
            for (int x = 0; x < map->inq_width(); ++x) {
                const unsigned char* c = in_disc(x, y) || in_island(x, y) ? colour_a : colour_b;
                unsigned char* p = map->inq_pixel(x, y);
                for (int s = 0; s < 3; ++s)
                    p[s] = static_cast<unsigned char>(std::clamp(static_cast<int>(c[s] + noise(rng)), 0, 255));
                p[3] = 255;
            }
    }
};

}  // namespace imagingtest
