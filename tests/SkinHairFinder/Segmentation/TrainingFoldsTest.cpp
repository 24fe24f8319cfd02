// The folds of the finder's training: one person's crops (one folder below
// a root's top folder) make one group, other pictures a group each; a group
// never spans two folds; groups go largest first to the fold with the
// fewest pictures (worked out by hand on a small case); on the committed
// training list no person is split and the folds stay within one person's
// crops of each other in size; no folds is refused with a warning.
#include "SkinHairFinder/Segmentation/TrainingFolds.h"

#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace SkinHair;

TEST(TrainingFolds, GroupsAreOnePersonsFolderOrThePictureItself)
{
    struct Case
    {
        const char *name, *root, *path, *group;
    };
    const Case cases[] = {
        {"John_Savage_000264_01099001", "dlib", "johns/John_Savage/000264_01099001.jpg", "dlib:johns/John_Savage"},
        {"John_Simm_000305_00470162", "dlib", "johns/John_Simm/000305_00470162.jpg", "dlib:johns/John_Simm"},
        {"2007_007763", "dlib", "faces/2007_007763.jpg", "2007_007763"},
        {"bald_guys", "dlib", "faces/bald_guys.jpg", "bald_guys"},
        {"grace_hopper", "mpl", "grace_hopper.jpg", "grace_hopper"},
        {"deep", "x", "a/b/c/d.png", "x:a/b/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrainingFolds::s_group(c.name, c.root, c.path), c.group) << c.path;
}

TEST(TrainingFolds, WholeGroupsGoLargestFirstToTheSmallestFold)
{
    // Groups a (3), b (1), c (1), d (2), e (2) into two folds, by hand:
    // a -> 0 (3, 0); d -> 1 (3, 2); e -> 1 (3, 4); b -> 0 (4, 4); c -> 0 (tie: 5, 4).
    const std::vector<std::string> groups = {"a", "b", "a", "d", "c", "a", "e", "d", "e"};
    const std::vector<int> expected = {0, 0, 0, 1, 0, 0, 1, 1, 1};
    EXPECT_EQ(TrainingFolds::s_folds(groups, 2), expected);
    // One fold holds everything; as many folds as pictures puts one in each.
    EXPECT_EQ(TrainingFolds::s_folds(groups, 1), std::vector<int>(groups.size(), 0));
    const std::vector<std::string> singles = {"p", "q", "r", "s"};
    std::vector<int> spread = TrainingFolds::s_folds(singles, 4);
    std::sort(spread.begin(), spread.end());
    EXPECT_EQ(spread, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(TrainingFolds::s_folds({}, 4).empty());
}

TEST(TrainingFolds, TheTrainingListKeepsEachPersonInOneFold)
{
    std::ifstream in(kytest::source_dir() + "/tools/shf_data/training_pictures.txt");
    ASSERT_TRUE(in) << "no training list";
    std::vector<std::string> groups, persons;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string name, root, path;
        ASSERT_TRUE(bool(words >> name >> root >> path)) << line;
        groups.push_back(TrainingFolds::s_group(name, root, path));
        // The person of an lfw crop, read from its name: all but the last
        // two "_"-parts (John_Savage_000264_01099001).
        const size_t last = name.rfind('_'), before = last == std::string::npos ? last : name.rfind('_', last - 1);
        persons.push_back(path.rfind("johns/", 0) == 0 && before != std::string::npos ? name.substr(0, before) : name);
    }
    ASSERT_GE(groups.size(), 40u);
    const int no_folds = 4;
    const std::vector<int> folds = TrainingFolds::s_folds(groups, no_folds);
    ASSERT_EQ(folds.size(), groups.size());
    std::map<std::string, std::set<int>> person_folds;
    std::map<std::string, int> person_size;
    std::vector<int> sizes(no_folds, 0);
    for (size_t i = 0; i < folds.size(); ++i) {
        ASSERT_GE(folds[i], 0);
        ASSERT_LT(folds[i], no_folds);
        person_folds[persons[i]].insert(folds[i]);
        ++person_size[persons[i]];
        ++sizes[size_t(folds[i])];
    }
    int largest = 0, crops_of_people = 0;
    for (const auto& p : person_folds) {
        EXPECT_EQ(p.second.size(), 1u) << p.first << " is split over folds";
        largest = std::max(largest, person_size[p.first]);
        crops_of_people += person_size[p.first] > 1;
    }
    EXPECT_GE(crops_of_people, 5);  // the five lfw people
    const auto [low, high] = std::minmax_element(sizes.begin(), sizes.end());
    EXPECT_GT(*low, 0);
    EXPECT_LE(*high - *low, largest);
}

TEST(TrainingFolds, NoFoldsWarnsAndPutsEverythingInFoldZero)
{
    learningtest::Warnings warnings;
    EXPECT_EQ(TrainingFolds::s_folds({"a", "b"}, 0), (std::vector<int>{0, 0}));
    EXPECT_EQ(TrainingFolds::s_folds({"a"}, -3), (std::vector<int>{0}));
    EXPECT_EQ(warnings.count("TrainingFolds::s_folds"), 2);
}
