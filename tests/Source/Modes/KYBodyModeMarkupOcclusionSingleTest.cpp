// The overlap stage's wording: the bone names of the overlap texts, the
// people of an overlap between two people numbered from 1, and the three
// forms of a row's text.
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string text(const HLXVisionLib::VString& s)
{
    return s.to_q_string().toStdString();
}

}  // namespace

TEST(KYBodyModeMarkupOcclusionSingleTest, BoneNames)
{
    const std::vector<std::pair<int, std::string>> names = {
        {4, "left upper arm"},  {5, "right upper arm"}, {6, "left lower arm"},
        {7, "right lower arm"}, {8, "torso"},           {11, "left upper leg"},
        {12, "right upper leg"}, {13, "left lower leg"}, {14, "right lower leg"},
    };
    for (const auto& [bone, name] : names)
        EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_bone_name(bone)), name) << bone;
    for (int bone : {-1, 0, 1, 2, 3, 9, 10, 15, 1000})
        EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_bone_name(bone)), "") << bone;
}

TEST(KYBodyModeMarkupOcclusionSingleTest, OcclusionTexts)
{
    struct Case {
        int first, second, state;
        const char* want;
    };
    const Case cases[] = {
        {8, 6, -1, "torso in front of left lower arm"},
        {8, 6, 1, "torso behind left lower arm"},
        {8, 6, 0, "torso ? left lower arm"},
        {13, 14, 7, "left lower leg ? right lower leg"},
        // A bone without a name leaves its part of the text empty.
        {2, 8, -1, " in front of torso"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(c.first, c.second, c.state)), c.want)
            << c.first << " " << c.second << " " << c.state;
    // Between two people the people are named, numbered from 1.
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_person_name(0)), "person 1");
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_person_name(2)), "person 3");
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(
                  KYBodyModeMarkupOcclusionSingle::inq_person_name(1).to_q_string(),
                  KYBodyModeMarkupOcclusionSingle::inq_person_name(0).to_q_string(), -1)),
              "person 2 in front of person 1");
    // Names holding "%" are taken as they stand.
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(QString("a %2"), QString("b"), 1)),
              "a %2 behind b");
}
