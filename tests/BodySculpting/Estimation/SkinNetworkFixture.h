// A skin network for the tests: "sm.pb" in a scratch folder, a graph that
// answers the red channel of its byte input "x" as "y" (a 1 x 1 convolution
// picking channel 0), and a picture whose red rises to the right.
#pragma once

#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Estimation/ScrambledFileFixtures.h"
#include "tests/BodySculpting/Estimation/TinyGraphs.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace graphtest {

class SkinNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        Branch red;
        red.size = 1;
        red.in_channels = 3;
        red.out_channels = 1;
        red.weights = {1.0f, 0.0f, 0.0f};
        red.bias = {0.0f};
        tensorflow::GraphDef g;
        add_placeholder(&g, "x", tensorflow::DT_UINT8);
        add_branch(&g, "x", "skin", "y", red);
        std::string bytes;
        ASSERT_TRUE(g.SerializeToString(&bytes));
        zsdtest::write_file(dir.file("sm.pb"), bytes);
    }

    // Red rising smoothly to the right, other channels noise.
    static HLXVisionLib::VImage picture(unsigned rows, unsigned cols)
    {
        HLXVisionLib::VImage image(rows, cols, 3);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c) {
                image.set(r, c, 0, static_cast<unsigned char>(40 + 150 * c / cols));
                image.set(r, c, 1, static_cast<unsigned char>((r * 7 + c * 13) % 256));
                image.set(r, c, 2, static_cast<unsigned char>((r * 11) % 256));
            }
        return image;
    }

    kytest::ScratchDir dir;
};

}  // namespace graphtest
