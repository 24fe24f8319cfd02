#include "SkinHairFinder/Segmentation/TrainingFolds.h"

#include "SkinHairFinder/Learning/LearningLog.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace SkinHair {

std::string TrainingFolds::s_group(const std::string& name, const std::string& root, const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.has_parent_path() ? root + ":" + folder.generic_string() : name;
}

std::vector<int> TrainingFolds::s_folds(const std::vector<std::string>& groups, int no_folds)
{
    std::vector<int> out(groups.size(), 0);
    if (no_folds < 1) {
        LearningLog::s_message(LearningLog::WARNING,
                               "TrainingFolds::s_folds -- " + std::to_string(no_folds) + " folds; all in fold 0\n",
                               "TrainingFolds");
        return out;
    }
    std::vector<std::string> order;
    std::map<std::string, std::vector<size_t>> members;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (members.count(groups[i]) == 0)
            order.push_back(groups[i]);
        members[groups[i]].push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return members[a].size() > members[b].size();
    });
    std::vector<size_t> sizes(static_cast<size_t>(no_folds), 0);
    for (const std::string& g : order) {
        const size_t k = static_cast<size_t>(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
        for (size_t i : members[g])
            out[i] = static_cast<int>(k);
        sizes[k] += members[g].size();
    }
    return out;
}

}  // namespace SkinHair
