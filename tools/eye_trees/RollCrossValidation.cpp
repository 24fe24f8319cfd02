/*
 * Measures how well roll trees read faces of people they were not grown on, comparing two variants
 * of the training. s_run varies the faces and s_run_sizes the tree size; both compute each face's
 * samples once, pool them per left-out person, grow an X and Y pair and run the roll stage on that
 * person's turned crops. Each gives a flat list of Read, with variant 0 or 1, which s_summarise
 * reduces to means and a winner and s_table prints. All state lives in the calls, so the functions
 * share nothing but s_turns.
 */
#include "tools/eye_trees/RollCrossValidation.h"

#include "EyeFinder/Chain/EyeDetectionChain.h"
#include "tools/eye_trees/OrientationSamples.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace EyeTrees {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

const double RollCrossValidation::s_turns[3] = {-20, 0, 20};

double RollCrossValidation::s_wrapped_degrees(double radians)
{
    // A stage result that is no number scores 90, the largest error possible here, so a failed
    // read counts against its trees instead of dropping out of the mean.
    if (!std::isfinite(radians))
        return 90;
    // An eye line turned by 180 degrees is the same line, so angles are compared modulo 180. fmod
    // keeps the sign and leaves (-180, 180), which one shift brings into range: a stage of 85
    // against a roll of -85 differs by 170, which becomes -10, an error of 10 degrees.
    double d = std::fmod(radians * 180 / kPi, 180.0);
    if (d > 90)
        d -= 180;
    else if (d <= -90)
        d += 180;
    return d;
}

RollCrossValidation::Summary RollCrossValidation::s_summarise(const std::vector<Read>& reads)
{
    Summary out;
    // Maps a person to its index in out.persons; the vector keeps the order of first appearance,
    // which the map, sorted by name, would lose.
    std::map<std::string, std::size_t> row;
    for (const Read& r : reads) {
        if (r.variant < 0 || r.variant > 1)
            continue;
        auto it = row.find(r.person);
        if (it == row.end()) {
            it = row.emplace(r.person, out.persons.size()).first;
            out.persons.push_back(PersonRow());
            out.persons.back().person = r.person;
        }
        PersonRow& p = out.persons[it->second];
        // mean holds the sum of errors until the loop below divides it by no_reads.
        p.mean[r.variant] += r.error;
        ++p.no_reads[r.variant];
    }
    int counted[2] = {0, 0};
    // Averaging twice keeps a person with many faces from outweighing the others: errors 2 and 4
    // for one person and 9 for another give (3 + 9) / 2 = 6, where the plain mean of the reads
    // would be 5.
    for (PersonRow& p : out.persons)
        for (int v = 0; v < 2; ++v)
            if (p.no_reads[v] > 0) {
                p.mean[v] /= p.no_reads[v];
                out.mean[v] += p.mean[v];
                ++counted[v];
            }
    for (int v = 0; v < 2; ++v)
        if (counted[v] > 0)
            out.mean[v] /= counted[v];
    if (counted[0] > 0 && counted[1] > 0 && out.mean[0] != out.mean[1])
        out.winner = out.mean[0] < out.mean[1] ? 0 : 1;
    return out;
}

std::vector<RollCrossValidation::Read> RollCrossValidation::s_run(const EyeTreeTrainer& trainer,
                                                                  const std::vector<std::string>& persons,
                                                                  const std::vector<bool>& roll,
                                                                  const std::vector<bool>& group, bool verbose)
{
    const IrisDetector::ParametersAll& params = IrisDetector::defaultParameters;
    const int n = trainer.no_faces();
    CV_Assert(static_cast<int>(persons.size()) == n && static_cast<int>(roll.size()) == n &&
              static_cast<int>(group.size()) == n);
    // Every face's samples once; a fold appends those it trains on.
    std::vector<EyeTreeLearner::Samples> samples(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1)
    // Each iteration writes its own element of samples, so the threads need no lock, and the order
    // in which they finish does not change the result.
    for (int i = 0; i < n; ++i)
        samples[static_cast<std::size_t>(i)] = trainer.orientation_samples(params.orientation, i);
    std::vector<std::string> order;
    std::set<std::string> seen;
    // Faces without a person are never left out, so they get no fold of their own; insert's second
    // is true at a name's first appearance, which keeps the order of the faces.
    for (int i = 0; i < n; ++i)
        if (!persons[static_cast<std::size_t>(i)].empty() && seen.insert(persons[static_cast<std::size_t>(i)]).second)
            order.push_back(persons[static_cast<std::size_t>(i)]);
    std::vector<Read> reads;
    // Folds whose training faces are the same share their trees (the
    // "without" folds of the group's persons).
    std::map<std::vector<bool>, IrisDetector::Trees> grown;
    for (const std::string& person : order)
        for (int variant = 0; variant < 2; ++variant) {
            std::vector<bool> use(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                // All faces of the left-out person go, not just the one being read, since other
                // pictures of the same person would flatter the result. An empty name differs from
                // every person here, so such a face stays in whenever roll or group admits it.
                use[k] = persons[k] != person && (roll[k] || (variant == 0 && group[k]));
            }
            // Take face A in roll and faces B and C in group, each another person. Leaving out B
            // or C without the group gives the same mask, A alone, so the second fold reuses the
            // first one's trees and six folds need five growths.
            auto it = grown.find(use);
            if (it == grown.end()) {
                EyeTreeLearner::Samples all;
                all.width = static_cast<std::size_t>(OrientationSamples::s_no_features(params.orientation));
                for (int i = 0; i < n; ++i)
                    if (use[static_cast<std::size_t>(i)]) {
                        const EyeTreeLearner::Samples& s = samples[static_cast<std::size_t>(i)];
                        // The three arrays are appended together and in face order, so that each
                        // vector stays in step with its X and Y targets.
                        all.vectors.insert(all.vectors.end(), s.vectors.begin(), s.vectors.end());
                        all.targets.insert(all.targets.end(), s.targets.begin(), s.targets.end());
                        all.second_targets.insert(all.second_targets.end(), s.second_targets.begin(),
                                                  s.second_targets.end());
                    }
                IrisDetector::Trees trees;
                trainer.grow_orientation_trees(all, params.orientation, EyeTreeTrainer::s_no_orientation_trees,
                                               &trees.orientationX, &trees.orientationY);
                it = grown.emplace(use, std::move(trees)).first;
            }
            for (int i = 0; i < n; ++i) {
                // Roll and group are not asked here: any face of the left-out person is read,
                // except those the trainer marks as detection only.
                if (persons[static_cast<std::size_t>(i)] != person || trainer.inq_detection_only(i))
                    continue;
                const FaceLabels& labels = trainer.inq_labels(i);
                for (double turn : s_turns) {
                    const OrientationSamples::Crop crop =
                        OrientationSamples::s_crop(trainer.inq_face_picture(i), labels, turn * kPi / 180);
                    const double stage = IrisDetector::easyDetectOrientation(
                        IrisDetector::SourceImage(crop.bgr, 0, {0}, crop.expected_eye_distance), it->second, params,
                        nullptr);
                    // crop.roll is the eye line's angle in the turned crop, so the turn is already
                    // part of it and must not be added again.
                    const double error = std::fabs(s_wrapped_degrees(stage - crop.roll));
                    reads.push_back({person, variant, error});
                    if (verbose)
                        std::printf("eye_trees: roll-cv %s %s face %d turned %+.0f: eye line %.1f, stage %.1f, "
                                    "error %.1f deg\n",
                                    variant == 0 ? "with" : "without", person.c_str(), i, turn,
                                    s_wrapped_degrees(crop.roll), s_wrapped_degrees(stage), error);
                }
            }
            std::fflush(stdout);
        }
    return reads;
}

// Differs from s_run in what varies: the training faces of a fold are the same for both variants,
// so they are pooled once per person, outside the variant loop, and only the settings passed to
// the growth change.
std::vector<RollCrossValidation::Read> RollCrossValidation::s_run_sizes(const EyeTreeTrainer& trainer,
                                                                        const std::vector<std::string>& persons,
                                                                        const std::vector<bool>& trains, bool verbose)
{
    const IrisDetector::ParametersAll& params = IrisDetector::defaultParameters;
    const int n = trainer.no_faces();
    CV_Assert(static_cast<int>(persons.size()) == n && static_cast<int>(trains.size()) == n);
    std::vector<EyeTreeLearner::Samples> samples(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < n; ++i)
        samples[static_cast<std::size_t>(i)] = trainer.orientation_samples(params.orientation, i);
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i)
        if (!persons[static_cast<std::size_t>(i)].empty() && seen.insert(persons[static_cast<std::size_t>(i)]).second)
            order.push_back(persons[static_cast<std::size_t>(i)]);
    EyeTreeLearner::Settings sizes[2] = {trainer.inq_settings().trees, trainer.inq_settings().trees};
    // Starting from a copy of the trainer's settings keeps everything but depth and leaf size
    // equal, so a difference in error comes from the size alone.
    sizes[1].max_depth = 6;
    sizes[1].min_leaf = 64;
    std::vector<Read> reads;
    for (const std::string& person : order) {
        EyeTreeLearner::Samples all;
        all.width = static_cast<std::size_t>(OrientationSamples::s_no_features(params.orientation));
        for (int i = 0; i < n; ++i)
            if (persons[static_cast<std::size_t>(i)] != person && trains[static_cast<std::size_t>(i)]) {
                const EyeTreeLearner::Samples& s = samples[static_cast<std::size_t>(i)];
                all.vectors.insert(all.vectors.end(), s.vectors.begin(), s.vectors.end());
                all.targets.insert(all.targets.end(), s.targets.begin(), s.targets.end());
                all.second_targets.insert(all.second_targets.end(), s.second_targets.begin(), s.second_targets.end());
            }
        for (int variant = 0; variant < 2; ++variant) {
            // Fresh trees for each variant; the pair is used for this person's reads and then
            // dropped, with no store of grown trees as in s_run.
            IrisDetector::Trees trees;
            trainer.grow_orientation_trees(all, params.orientation, EyeTreeTrainer::s_no_orientation_trees,
                                           &trees.orientationX, &trees.orientationY, &sizes[variant]);
            for (int i = 0; i < n; ++i) {
                if (persons[static_cast<std::size_t>(i)] != person || trainer.inq_detection_only(i))
                    continue;
                const FaceLabels& labels = trainer.inq_labels(i);
                for (double turn : s_turns) {
                    const OrientationSamples::Crop crop =
                        OrientationSamples::s_crop(trainer.inq_face_picture(i), labels, turn * kPi / 180);
                    const double stage = IrisDetector::easyDetectOrientation(
                        IrisDetector::SourceImage(crop.bgr, 0, {0}, crop.expected_eye_distance), trees, params,
                        nullptr);
                    const double error = std::fabs(s_wrapped_degrees(stage - crop.roll));
                    reads.push_back({person, variant, error});
                    if (verbose)
                        std::printf("eye_trees: roll-size-cv depth %d leaf %d %s face %d turned %+.0f: eye line %.1f, "
                                    "stage %.1f, error %.1f deg\n",
                                    sizes[variant].max_depth, sizes[variant].min_leaf, person.c_str(), i, turn,
                                    s_wrapped_degrees(crop.roll), s_wrapped_degrees(stage), error);
                }
            }
            std::fflush(stdout);
        }
    }
    return reads;
}

std::string RollCrossValidation::s_table(const Summary& summary)
{
    // The heading is spaced to match the row formats below: 20 characters for the name, then
    // columns of 6, 11 and 12. A change to one width needs the same change in the heading and in
    // the last row.
    std::string out = "person                reads        with      without (mean abs roll error, deg)\n";
    char line[160];
    for (const PersonRow& p : summary.persons) {
        // The reads column shows the count of variant 0. A mean without any reads prints as 0.00,
        // its initial value, not as a perfect score.
        std::snprintf(line, sizeof(line), "%-20s %6d %11.2f %12.2f\n", p.person.c_str(), p.no_reads[0], p.mean[0],
                      p.mean[1]);
        out += line;
    }
    std::snprintf(line, sizeof(line), "%-20s %6s %11.2f %12.2f\nlower: %s\n", "mean of persons", "", summary.mean[0],
                  summary.mean[1], summary.winner == 0 ? "with" : summary.winner == 1 ? "without" : "neither");
    out += line;
    return out;
}

}  // namespace EyeTrees
