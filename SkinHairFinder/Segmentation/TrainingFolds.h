// TrainingFolds: the folds over pictures the finder's training works in
// (tools/shf_train): which pictures make one group, and each picture's
// fold, whole groups to one fold.
//
// A group is the crops in one folder below a top folder of a picture root
// (johns/John_Savage/...: one person, often one sitting); any other
// picture is a group of its own. Folds over pictures by index alone would
// spread one person's crops over every fold, so that responses taken "out
// of fold" came from forests that had seen that person's hair and skin.
#pragma once

#include <string>
#include <vector>

namespace SkinHair {

class TrainingFolds
{
public:
    // The group of the picture `name`, whose file is `path` inside the
    // root named `root`: "root:folder" when the path's folder lies below
    // a top folder of the root, else the name.
    static std::string s_group(const std::string& name, const std::string& root, const std::string& path);
    // Each picture's fold (0 .. no_folds - 1), given the pictures' groups:
    // the groups taken largest first (in order of first appearance among
    // equals), each to the fold holding the fewest pictures so far (the
    // lowest on a tie). With no_folds < 1: one warning, every picture in
    // fold 0.
    static std::vector<int> s_folds(const std::vector<std::string>& groups, int no_folds);
};

}  // namespace SkinHair
