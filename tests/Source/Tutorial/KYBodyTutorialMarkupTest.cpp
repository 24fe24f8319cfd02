// The depth order a tutorial's description stores for its markup stages:
// read back item by item, the parts the fixture puts in front at the later
// positions, and orders that are not permutations refused with a warning
// while the tutorial itself stays.
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialManagerCreator.h"
#include "Source/Tutorial/KYBodyTutorialMarkup.h"
#include "tests/Source/Tutorial/TutorialTestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using tutorialtest::TutorialFixture;

const QByteArray s_groups = R"({"groups": [
  {"title": "Getting started", "description": "The basics", "sequenced": true, "tutorials": ["markup1", "markup2"]},
  {"title": "Learn more", "description": "More tools", "tutorials": ["broken"]}
]})";

// One person of 15 bones; bone 9 (a forearm) lies across bone 1 (the torso)
// and bones 11 and 14 (the legs) cross with 14 in front.
const std::vector<int> s_markup1_order = {3, 2, 0, 1, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 9};
// Two people: the second stands in front of the first wholly.
std::vector<int> markup2_order()
{
    std::vector<int> order;
    for (int i = 0; i < 30; ++i)
        order.push_back(i);
    return order;
}

QByteArray description(const std::vector<int>& order)
{
    QByteArray text = R"({"title": "Markup", "session_type": 0, "markup_priority": [)";
    for (size_t i = 0; i < order.size(); ++i)
        text += (i ? ", " : "") + QByteArray::number(order[i]);
    return text + "]}";
}

class TutorialMarkup : public TutorialFixture
{
protected:
    std::unique_ptr<KYBodyTutorialManager> create()
    {
        return std::unique_ptr<KYBodyTutorialManager>(KYBodyTutorialManagerCreator::create(folder.path()));
    }
};

}  // namespace

TEST_F(TutorialMarkup, StoredOrderReadBackByTutorialId)
{
    write("tutorials.json", s_groups);
    write("markup1/tutorial.json", description(s_markup1_order));
    write("markup2/tutorial.json", description(markup2_order()));
    write("broken/tutorial.json", R"({"title": "No markup", "session_type": 0})");
    spinetest::QtLogCapture capture;
    auto manager = create();
    EXPECT_TRUE(capture.messages().empty());
    const KYBodyTutorial* one = manager->inq_tutorial("markup1");
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(one->inq_markup().has_priority());
    const HLXVisionLib::VPriority p = one->inq_markup().inq_priority();
    ASSERT_EQ(p.inq_no_items(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(p.inq_item(i), s_markup1_order[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(p.inq_priority(s_markup1_order[static_cast<size_t>(i)]), i) << i;
    }
    // The parts built in front stand later.
    EXPECT_GT(p.inq_priority(9), p.inq_priority(1));
    EXPECT_GT(p.inq_priority(14), p.inq_priority(11));
    // A copy: changing it leaves the tutorial's order alone.
    HLXVisionLib::VPriority copy = one->inq_markup().inq_priority();
    copy.send_to_back(9);
    EXPECT_EQ(one->inq_markup().inq_priority().inq_priority(9), 14);

    const HLXVisionLib::VPriority two = manager->inq_tutorial("markup2")->inq_markup().inq_priority();
    ASSERT_EQ(two.inq_no_items(), 30);
    for (int bone = 0; bone < 15; ++bone)
        EXPECT_GT(two.inq_priority(15 + bone), two.inq_priority(bone));
    EXPECT_FALSE(manager->inq_tutorial("broken")->inq_markup().has_priority());
    EXPECT_EQ(manager->inq_tutorial("broken")->inq_markup().inq_priority().inq_no_items(), 0);
}

TEST_F(TutorialMarkup, OrdersThatAreNotPermutationsAreRefused)
{
    const std::vector<QByteArray> bad = {
        R"([0, 1, 1])",          R"([0, 2])",     R"([-1, 0])",        R"([0, 1.5])",
        R"([0, "1"])",           R"([1e20, 0])",  R"([])",             R"("0, 1")",
        R"([0, 1, null])",       R"({"a": 0})",
    };
    for (const QByteArray& order : bad) {
        write("tutorials.json", s_groups);
        write("markup1/tutorial.json", R"({"title": "Markup", "session_type": 0, "markup_priority": )" + order + "}");
        spinetest::QtLogCapture capture;
        auto manager = create();
        const KYBodyTutorial* t = manager->inq_tutorial("markup1");
        ASSERT_NE(t, nullptr) << order.constData();
        EXPECT_FALSE(t->inq_markup().has_priority()) << order.constData();
        int warnings = 0;
        for (const auto& m : capture.messages())
            warnings += m.text.find("markup depth order") != std::string::npos;
        EXPECT_EQ(warnings, 1) << order.constData();
    }
    // Too many items for any picture.
    std::vector<int> huge;
    for (int i = 0; i <= KYBodyTutorialMarkup::max_items; ++i)
        huge.push_back(i);
    EXPECT_FALSE(KYBodyTutorialMarkup::is_valid_order(huge));
    huge.pop_back();
    EXPECT_TRUE(KYBodyTutorialMarkup::is_valid_order(huge));
    EXPECT_EQ(KYBodyTutorialMarkup(huge).inq_priority().inq_item(KYBodyTutorialMarkup::max_items - 1),
              KYBodyTutorialMarkup::max_items - 1);
    EXPECT_FALSE(KYBodyTutorialMarkup(std::vector<int>{0, 0}).has_priority());
}
