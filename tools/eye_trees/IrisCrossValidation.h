// IrisCrossValidation: how large the iris-radius trees should be, judged on
// the training faces alone by leaving one person out at a time. For every
// training person (faces too small for irises left aside) the default
// set's two radius trees are grown without that person, once for every
// tree size of s_variants, on the radius samples train() makes; the eye
// processing stage then measures the person's upright faces from the
// labels' corners with the installed segmentation, iris-centre and pupil
// trees and the fold's radius trees, as the default set runs. The error of
// an eye is |found radius / labelled radius - 1| (1 when the stage finds no
// iris). The installed sets other than the radius trees have seen every
// training person; they are the same in every variant, so they do not
// favour one.
//
// The rule, fixed before any figure was seen: the variant with the lower
// mean error over the left-out persons, each person weighted equally (a
// person's error the mean over its eyes), wins; on a tie the earlier one.
#pragma once

#include "EyeFinder/Trees/Trees.h"
#include "tools/eye_trees/EyeTreeTrainer.h"

#include <string>
#include <vector>

namespace EyeTrees {

class IrisCrossValidation
{
public:
    // A radius tree size (depth limit and least samples a leaf) and whether
    // the trees also learn on the pixels outside the eye outline
    // (EyeTreeSamples::s_segmentation's radius_beyond_outline).
    struct Variant {
        int max_depth;
        int min_leaf;
        bool beyond_outline;
    };
    static const std::vector<Variant> s_variants;

    // One eye: the person, the variant and its radius and centre errors
    // (the centre in labelled radii).
    struct Read {
        std::string person;
        int variant = 0;
        double radius_error = 0;
        double centre_error = 0;
    };
    struct PersonRow {
        std::string person;
        std::vector<int> no_reads;
        std::vector<double> mean, centre;  // per variant
    };
    struct Summary {
        std::vector<PersonRow> persons;  // in order of first appearance
        std::vector<double> mean;        // the persons' mean radius errors averaged, per variant
        std::vector<double> centre_mean; // the same for the centre errors
        int winner = -1;                 // the lowest mean (the earlier on a tie); -1 without reads
        int centre_winner = -1;          // the same by the centre errors
    };

    static Summary s_summarise(const std::vector<Read>& reads, int no_variants);

    // The reads of every training person of trainer (persons[i] the person
    // of face i; empty: a face of no person, never read); installed holds
    // the segmentation, iris-centre and pupil trees of the default set.
    static std::vector<Read> s_run(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons,
                                   const IrisDetector::Trees& installed, bool verbose);

    // The same for the iris-centre trees (eye_trees --iris-centre-cv): for
    // every training person the centre trees (DX and DY) and the radius
    // trees are grown without the person, once learning the centre on the
    // eye's pixels alone (variant 0) and once on the lid pixels within the
    // same reach too (variant 1), the radius trees as train() grows them;
    // installed gives the segmentation and pupil trees. The rule, fixed
    // before any figure was seen: the lower mean centre error over the
    // persons wins (centre_winner), on a tie the eye's pixels alone.
    static std::vector<Read> s_run_centre(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons,
                                          const IrisDetector::Trees& installed, bool verbose);
    // The same with the centre and radius trees learning on the trainer's
    // copies of every person (variant 0) or on twice as many augmented
    // copies (variant 1, eye_trees --iris-copies-cv). The rule, fixed before
    // any figure was seen: twice as many win only when they lower the mean
    // centre error and do not raise the mean radius error.
    static std::vector<Read> s_run_copies(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons,
                                          const IrisDetector::Trees& installed, bool verbose);

    // The table as text, the variants named by names (s_variant_names: the
    // tree sizes of s_run).
    static std::string s_table(const Summary& summary, const std::vector<std::string>& names);
    static std::vector<std::string> s_variant_names();
};

}  // namespace EyeTrees
