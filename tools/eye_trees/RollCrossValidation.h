// RollCrossValidation: whether a group of training faces (dlib's example
// faces, in eye_trees --roll-cv) helps the face-roll set, judged on the
// training faces alone by leaving one person out at a time: for every
// training person the roll trees (the default set's) are grown without that
// person, once with the group ("with") and once without it ("without"), the
// other roll faces in both, and the roll stage reads the person's faces
// turned by -20, 0 and +20 degrees, cut out as the tool's samples are. The error of a read is the
// absolute difference to the turned eye line (the labels'), in degrees, up
// to the half turn.
//
// The rule, fixed before any figure was seen: the set with the lower mean
// error over the left-out persons, each person weighted equally (a
// person's error the mean over its faces and turns), wins.
//
// The small lfw faces of the roll set train in every fold (they have no
// person names; none of them is a listed person).
#pragma once

#include "tools/eye_trees/EyeTreeTrainer.h"

#include <string>
#include <vector>

namespace EyeTrees {

class RollCrossValidation
{
public:
    // One read: the person, the set (0 with the group, 1 without) and the
    // error in degrees.
    struct Read {
        std::string person;
        int variant = 0;
        double error = 0;
    };
    struct PersonRow {
        std::string person;
        int no_reads[2] = {0, 0};
        double mean[2] = {0, 0};
    };
    struct Summary {
        std::vector<PersonRow> persons;  // in order of first appearance
        double mean[2] = {0, 0};         // the persons' means averaged
        int winner = -1;                 // the lower mean; -1 without reads or on a tie
    };

    // The turns the left-out faces are read at, degrees.
    static const double s_turns[3];

    // The per-person means and the persons' mean of each set; a person
    // without reads of a set does not count for that set.
    static Summary s_summarise(const std::vector<Read>& reads);

    // The difference of two roll angles (radians) in degrees, in (-90, 90].
    static double s_wrapped_degrees(double radians);

    // The reads of every training person of trainer: persons[i] the person
    // of trainer's face i (empty: a face of no person, trained in every
    // fold it is a roll face of), roll[i] whether it trains the roll set in
    // both sets, group[i] whether it is one of the group (then it trains
    // the first set only).
    static std::vector<Read> s_run(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons,
                                   const std::vector<bool>& roll, const std::vector<bool>& group, bool verbose);

    // The roll trees' size the same way (eye_trees --roll-size-cv): for
    // every training person the roll trees are grown without that person on
    // the faces that train them (trains[i]), once at the trainer's depth and
    // leaf size (variant 0, "with" in the table) and once at depth 6 with
    // leaves of 64 (variant 1). The rule, fixed before any figure was seen:
    // the lower mean wins, on a tie the trainer's size.
    static std::vector<Read> s_run_sizes(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons,
                                         const std::vector<bool>& trains, bool verbose);

    // The table as text.
    static std::string s_table(const Summary& summary);
};

}  // namespace EyeTrees
