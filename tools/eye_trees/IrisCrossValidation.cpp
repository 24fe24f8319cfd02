/*
 * Scores iris trees on people they have not learned from: in each fold the trees under test are
 * grown on everybody else's faces and then measure the left-out person's eyes. The run methods
 * gather every face's samples first, since a fold only changes which faces are pooled. s_run
 * replaces the radius trees alone, while s_run_centre and s_run_copies share iris_folds, which
 * replaces centre and radius trees. The resulting reads, one per eye and variant, go through
 * s_summarise into s_table. The variant number ties these steps together, as it indexes the
 * samples or sizes, the means and the names.
 */
#include "tools/eye_trees/IrisCrossValidation.h"

#include "EyeFinder/Detectors/EyeProcessing.h"
#include "EyeFinder/Support/EdgeFeatures.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "tools/eye_trees/EyeTreeSamples.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace EyeTrees {

// A Read's variant is an index into this list, and s_variant_names follows the same order. The
// order also settles ties, since s_summarise keeps the earlier variant, so the size the trainer
// uses by default, on the eye's pixels alone, comes first. The last entry differs from the first
// in the pixels only, which keeps that comparison apart from the one of sizes.
const std::vector<IrisCrossValidation::Variant> IrisCrossValidation::s_variants = {
    {8, 16, false}, {6, 64, false}, {4, 256, false}, {8, 16, true}};

IrisCrossValidation::Summary IrisCrossValidation::s_summarise(const std::vector<Read>& reads, int no_variants)
{
    Summary out;
    const std::size_t nv = static_cast<std::size_t>(std::max(0, no_variants));
    out.mean.assign(nv, 0);
    out.centre_mean.assign(nv, 0);
    // Holds positions in out.persons and not pointers, because push_back may move the rows. The
    // rows themselves stay in order of first appearance, which the map's sorted order would lose.
    std::map<std::string, std::size_t> row;
    for (const Read& r : reads) {
        // A read outside the range is dropped before its person gets a row, so the index v below
        // stays within the vectors of nv entries.
        if (r.variant < 0 || r.variant >= no_variants)
            continue;
        auto it = row.find(r.person);
        if (it == row.end()) {
            it = row.emplace(r.person, out.persons.size()).first;
            PersonRow p;
            p.person = r.person;
            p.no_reads.assign(nv, 0);
            p.mean.assign(nv, 0);
            p.centre.assign(nv, 0);
            out.persons.push_back(p);
        }
        PersonRow& p = out.persons[it->second];
        const std::size_t v = static_cast<std::size_t>(r.variant);
        p.mean[v] += r.radius_error;
        p.centre[v] += r.centre_error;
        ++p.no_reads[v];
    }
    // Counts, per variant, the persons who have at least one read of it. A person without any adds
    // nothing to that variant's mean, and the divisor shrinks accordingly.
    std::vector<int> counted(nv, 0);
    for (PersonRow& p : out.persons)
        for (std::size_t v = 0; v < nv; ++v)
            if (p.no_reads[v] > 0) {
                p.mean[v] /= p.no_reads[v];
                p.centre[v] /= p.no_reads[v];
                out.mean[v] += p.mean[v];
                out.centre_mean[v] += p.centre[v];
                ++counted[v];
            }
    for (std::size_t v = 0; v < nv; ++v) {
        // A variant nobody was read with keeps a mean of 0, which would beat every real error, so
        // it must be passed over before the winners are chosen.
        if (counted[v] == 0)
            continue;
        out.mean[v] /= counted[v];
        out.centre_mean[v] /= counted[v];
        // The strict comparison leaves a tie with the earlier variant. The test for a negative
        // winner comes first, as -1 must not be used as an index.
        if (out.winner < 0 || out.mean[v] < out.mean[static_cast<std::size_t>(out.winner)])
            out.winner = static_cast<int>(v);
        if (out.centre_winner < 0 || out.centre_mean[v] < out.centre_mean[static_cast<std::size_t>(out.centre_winner)])
            out.centre_winner = static_cast<int>(v);
    }
    return out;
}

namespace {

// The person's faces measured with trees; reads of that variant appended.
void read_person(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons, const std::string& person,
                 const IrisDetector::Trees& trees, int variant, const char* name, bool verbose,
                 std::vector<IrisCrossValidation::Read>* reads)
{
    using namespace IrisDetector;
    // The stage runs with the default parameters, the same table the run methods pass to
    // iris_samples, so the trees are read under the settings their samples were made for.
    const ParametersAll& params = defaultParameters;
    for (int i = 0; i < trainer.no_faces(); ++i) {
        if (persons[static_cast<std::size_t>(i)] != person || trainer.inq_detection_only(i))
            continue;
        const UprightFace face = EyeTreeSamples::s_upright(trainer.inq_face_picture(i), trainer.inq_labels(i), 0, 1);
        std::vector<DetectedEye> eyes = EyeTreeSamples::s_corner_eyes(face, params.cornersDetection);
        // The eyes start from the labels' corners, so corner detection adds no error of its own
        // and the variants differ only by the trees passed in. The results are written into eyes,
        // whose entry k is compared with label k below.
        processEyes<EdgeFeatures>(eyes, SourceImage(face.rgba, 1, {0}, face.labels.inq_eye_distance()), true, true,
                                  params.eyeProcessing, trees.eyeSegmentation, trees.irisSegmentation,
                                  trees.irisCenterDX, trees.irisCenterDY, trees.irisRadius, trees.pupil, nullptr);
        for (std::size_t k = 0; k < 2; ++k) {
            const EyeLabel& l = face.labels.eyes[k];
            IrisCrossValidation::Read r{person, variant, 1, 1};
            // Both errors start at 1, and an eye without a found iris keeps them, so a variant
            // cannot gain by failing on hard eyes. The test of the label also keeps a zero radius
            // out of the divisions.
            if (eyes[k].hasIris && l.iris_radius > 0) {
                // The iris is an ellipse, so its radius is taken as the mean length of its two
                // axis vectors. Axes of 10.4 and 11.6 give 11, which against a labelled radius of
                // 10 is an error of 0.1; a centre 3 pixels off in x and 4 in y is then 0.5 radii
                // off.
                const double found = (cv::norm(eyes[k].iris.axis1) + cv::norm(eyes[k].iris.axis2)) / 2;
                r.radius_error = std::fabs(found / l.iris_radius - 1);
                r.centre_error =
                    std::hypot(eyes[k].iris.center[0] - l.iris_centre.x, eyes[k].iris.center[1] - l.iris_centre.y) /
                    l.iris_radius;
            }
            reads->push_back(r);
            if (verbose)
                std::printf("eye_trees: iris-cv %s %s face %d eye %zu: radius error %.3f, centre %.3f R\n", name,
                            person.c_str(), i, k, r.radius_error, r.centre_error);
        }
    }
    std::fflush(stdout);
}

// Vectors and targets must be appended together and in the same face order, since they correspond
// by position. The width is not carried over: to keeps its own.
void append_samples(EyeTreeLearner::Samples& to, const EyeTreeLearner::Samples& from)
{
    to.vectors.insert(to.vectors.end(), from.vectors.begin(), from.vectors.end());
    to.targets.insert(to.targets.end(), from.targets.begin(), from.targets.end());
}

// Lists the persons to leave out, in order of their first usable face, which fixes the order of
// the folds and of the reads. The insertion into seen stands last in the condition, so a
// detection-only face does not mark its person as done and a later, larger face can still bring
// the person in.
std::vector<std::string> persons_in_order(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons)
{
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (int i = 0; i < trainer.no_faces(); ++i)
        if (!persons[static_cast<std::size_t>(i)].empty() && !trainer.inq_detection_only(i) &&
            seen.insert(persons[static_cast<std::size_t>(i)]).second)
            order.push_back(persons[static_cast<std::size_t>(i)]);
    return order;
}

}  // namespace

namespace {

// Leave-one-person-out folds of the iris-centre and radius trees grown on
// each variant's samples (samples[v][i]: face i's), read on the person.
std::vector<IrisCrossValidation::Read> iris_folds(const EyeTreeTrainer& trainer, const std::vector<std::string>& persons,
                                                  const IrisDetector::Trees& installed,
                                                  const std::vector<std::vector<IrisSamples>>& samples,
                                                  const std::vector<std::string>& names, bool verbose)
{
    using namespace IrisDetector;
    const int n = trainer.no_faces();
    const EyeTreeLearner learner(trainer.inq_settings().trees);
    const std::uint32_t seed = trainer.inq_settings().seed;
    const int nt = EyeTreeTrainer::s_no_iris_trees;
    std::vector<IrisCrossValidation::Read> reads;
    for (const std::string& person : persons_in_order(trainer, persons))
        for (std::size_t v = 0; v < samples.size(); ++v) {
            // The pool is built anew for each fold and variant. Faces with an empty person name
            // differ from every left-out person, so they are learned from in all folds though they
            // are never read.
            IrisSamples all;
            for (int i = 0; i < n; ++i)
                if (persons[static_cast<std::size_t>(i)] != person) {
                    const IrisSamples& s = samples[v][static_cast<std::size_t>(i)];
                    append_samples(all.dx, s.dx);
                    append_samples(all.dy, s.dy);
                    append_samples(all.radius, s.radius);
                }
            // Starts from a copy, so installed stays as it was for the next fold and the
            // segmentation and pupil trees are the same in every variant. The three sets are given
            // their full size here because the parallel loop below writes its trees by index, and
            // growing a vector there would move entries other threads are writing.
            Trees trees = installed;
            trees.irisCenterDX.assign(nt, TreeClassifier<unsigned char>());
            trees.irisCenterDY.assign(nt, TreeClassifier<unsigned char>());
            trees.irisRadius.assign(nt, TreeClassifier<unsigned char>());
#pragma omp parallel for schedule(dynamic, 1)
            // One flat loop over all trees lets the threads share the three sets evenly. With nt =
            // 2, j = 3 gives set 1 and t = 1, the second DY tree with seed + 611. The seeds depend
            // neither on the fold nor on the variant, so variants differ by their samples and not
            // by their draws.
            for (int j = 0; j < 3 * nt; ++j) {
                const int set = j / nt, t = j % nt;
                const std::size_t k = static_cast<std::size_t>(t);
                const std::uint32_t u = static_cast<std::uint32_t>(t);
                if (set == 0)
                    trees.irisCenterDX[k] = learner.grow(all.dx, seed + 600 + u);
                else if (set == 1)
                    trees.irisCenterDY[k] = learner.grow(all.dy, seed + 610 + u);
                else
                    trees.irisRadius[k] = learner.grow(all.radius, seed + 700 + u);
            }
            // Runs after the parallel loop has ended, when all trees are in place, and on one
            // thread, so reads are appended in a fixed order.
            read_person(trainer, persons, person, trees, static_cast<int>(v), names[v].c_str(), verbose, &reads);
        }
    return reads;
}

}  // namespace

// Only the centre's pixel choice changes between the variants; the radius samples follow
// s_radius_beyond_outline in both. The choice false comes first, as variant 0, so that a tie goes
// to the eye's pixels alone.
std::vector<IrisCrossValidation::Read> IrisCrossValidation::s_run_centre(const EyeTreeTrainer& trainer,
                                                                         const std::vector<std::string>& persons,
                                                                         const IrisDetector::Trees& installed,
                                                                         bool verbose)
{
    const IrisDetector::ParametersAll& params = IrisDetector::defaultParameters;
    const int n = trainer.no_faces();
    CV_Assert(static_cast<int>(persons.size()) == n);
    std::vector<std::vector<IrisSamples>> samples(2, std::vector<IrisSamples>(static_cast<std::size_t>(n)));
    for (int beyond = 0; beyond < 2; ++beyond) {
#pragma omp parallel for schedule(dynamic, 1)
        for (int i = 0; i < n; ++i)
            samples[static_cast<std::size_t>(beyond)][static_cast<std::size_t>(i)] =
                trainer.iris_samples(params, i, EyeTreeTrainer::s_radius_beyond_outline, beyond != 0);
    }
    return iris_folds(trainer, persons, installed, samples, {"centre in the eye", "centre beyond the outline"}, verbose);
}

// Changes the number of copies for centre and radius trees alike, for example 12 against 24. Its
// rule needs both errors, so the two means have to be compared directly: a radius winner of 0 can
// also stand for a tie, which the rule allows.
std::vector<IrisCrossValidation::Read> IrisCrossValidation::s_run_copies(const EyeTreeTrainer& trainer,
                                                                         const std::vector<std::string>& persons,
                                                                         const IrisDetector::Trees& installed,
                                                                         bool verbose)
{
    const IrisDetector::ParametersAll& params = IrisDetector::defaultParameters;
    const int n = trainer.no_faces();
    CV_Assert(static_cast<int>(persons.size()) == n);
    const int copies[2] = {trainer.inq_settings().no_copies, 2 * trainer.inq_settings().no_copies};
    std::vector<std::vector<IrisSamples>> samples(2, std::vector<IrisSamples>(static_cast<std::size_t>(n)));
    for (int v = 0; v < 2; ++v) {
#pragma omp parallel for schedule(dynamic, 1)
        for (int i = 0; i < n; ++i)
            samples[static_cast<std::size_t>(v)][static_cast<std::size_t>(i)] =
                trainer.iris_samples(params, i, EyeTreeTrainer::s_radius_beyond_outline,
                                     EyeTreeTrainer::s_centre_beyond_outline, copies[v]);
    }
    return iris_folds(trainer, persons, installed, samples,
                      {std::to_string(copies[0]) + " copies", std::to_string(copies[1]) + " copies"}, verbose);
}

// Unlike iris_folds, this keeps the installed centre trees and changes the learner's settings from
// variant to variant.
std::vector<IrisCrossValidation::Read> IrisCrossValidation::s_run(const EyeTreeTrainer& trainer,
                                                                  const std::vector<std::string>& persons,
                                                                  const IrisDetector::Trees& installed, bool verbose)
{
    using namespace IrisDetector;
    const ParametersAll& params = defaultParameters;
    const int n = trainer.no_faces();
    CV_Assert(static_cast<int>(persons.size()) == n);
    // Every face's radius samples once for each pixel choice.
    std::vector<EyeTreeLearner::Samples> samples[2];
    // Tree size does not affect the samples, so two sets serve all variants: index 0 for the eye's
    // pixels alone and 1 for those beyond the outline too. Only the radius part is kept, which is
    // why the centre choice is simply false.
    for (int beyond = 0; beyond < 2; ++beyond) {
        samples[beyond].resize(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1)
        for (int i = 0; i < n; ++i)
            samples[beyond][static_cast<std::size_t>(i)] = trainer.iris_samples(params, i, beyond != 0, false).radius;
    }
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i)
        if (!persons[static_cast<std::size_t>(i)].empty() && !trainer.inq_detection_only(i) &&
            seen.insert(persons[static_cast<std::size_t>(i)]).second)
            order.push_back(persons[static_cast<std::size_t>(i)]);
    std::vector<Read> reads;
    for (const std::string& person : order) {
        // Pooled once per person, outside the loop over variants, because the three variants
        // without beyond_outline all learn from pooled[0].
        EyeTreeLearner::Samples pooled[2];
        for (int beyond = 0; beyond < 2; ++beyond)
            for (int i = 0; i < n; ++i)
                if (persons[static_cast<std::size_t>(i)] != person) {
                    const EyeTreeLearner::Samples& s = samples[beyond][static_cast<std::size_t>(i)];
                    pooled[beyond].vectors.insert(pooled[beyond].vectors.end(), s.vectors.begin(), s.vectors.end());
                    pooled[beyond].targets.insert(pooled[beyond].targets.end(), s.targets.begin(), s.targets.end());
                }
        for (std::size_t variant = 0; variant < s_variants.size(); ++variant) {
            const EyeTreeLearner::Samples& all = pooled[s_variants[variant].beyond_outline ? 1 : 0];
            // Depth and leaf size are replaced in a copy, so the subsample share and any other
            // learner setting stay the trainer's.
            EyeTreeLearner::Settings settings = trainer.inq_settings().trees;
            settings.max_depth = s_variants[variant].max_depth;
            settings.min_leaf = s_variants[variant].min_leaf;
            const EyeTreeLearner learner(settings);
            Trees trees = installed;
            trees.irisRadius.assign(EyeTreeTrainer::s_no_iris_trees, TreeClassifier<unsigned char>());
#pragma omp parallel for schedule(dynamic, 1)
            for (int t = 0; t < EyeTreeTrainer::s_no_iris_trees; ++t)
                trees.irisRadius[static_cast<std::size_t>(t)] =
                    learner.grow(all, trainer.inq_settings().seed + 700 + static_cast<std::uint32_t>(t));
            for (int i = 0; i < n; ++i) {
                if (persons[static_cast<std::size_t>(i)] != person || trainer.inq_detection_only(i))
                    continue;
                const UprightFace face = EyeTreeSamples::s_upright(trainer.inq_face_picture(i), trainer.inq_labels(i), 0, 1);
                std::vector<DetectedEye> eyes = EyeTreeSamples::s_corner_eyes(face, params.cornersDetection);
                processEyes<EdgeFeatures>(eyes, SourceImage(face.rgba, 1, {0}, face.labels.inq_eye_distance()), true,
                                          true, params.eyeProcessing, trees.eyeSegmentation, trees.irisSegmentation,
                                          trees.irisCenterDX, trees.irisCenterDY, trees.irisRadius, trees.pupil,
                                          nullptr);
                for (std::size_t k = 0; k < 2; ++k) {
                    const EyeLabel& l = face.labels.eyes[k];
                    Read r{person, static_cast<int>(variant), 1, 1};
                    if (eyes[k].hasIris && l.iris_radius > 0) {
                        const double found = (cv::norm(eyes[k].iris.axis1) + cv::norm(eyes[k].iris.axis2)) / 2;
                        r.radius_error = std::fabs(found / l.iris_radius - 1);
                        r.centre_error = std::hypot(eyes[k].iris.center[0] - l.iris_centre.x,
                                                    eyes[k].iris.center[1] - l.iris_centre.y) /
                                         l.iris_radius;
                    }
                    reads.push_back(r);
                    if (verbose)
                        std::printf("eye_trees: iris-cv depth %d leaf %d%s %s face %d eye %zu: radius error %.3f, "
                                    "centre %.3f R\n",
                                    s_variants[variant].max_depth, s_variants[variant].min_leaf,
                                    s_variants[variant].beyond_outline ? " beyond" : "", person.c_str(), i, k,
                                    r.radius_error, r.centre_error);
                }
            }
            // Flushed after each variant so that the progress of a long run shows even when the
            // output goes to a file.
            std::fflush(stdout);
        }
    }
    return reads;
}

// Gives names such as "depth 8, leaf 16, beyond the outline", in the order of s_variants so that
// name v belongs to variant v.
std::vector<std::string> IrisCrossValidation::s_variant_names()
{
    std::vector<std::string> names;
    for (const Variant& v : s_variants)
        names.push_back("depth " + std::to_string(v.max_depth) + ", leaf " + std::to_string(v.min_leaf) +
                        (v.beyond_outline ? ", beyond the outline" : ""));
    return names;
}

// Prints a row per person, then the centre means and last the radius means with their variant
// names. A cell such as 0.150 (0.178, 4) is the radius error, the centre error and the number of
// eyes; a count of 0 means that its zeros are no measurement.
std::string IrisCrossValidation::s_table(const Summary& summary, const std::vector<std::string>& names)
{
    std::string out = "person               (mean |radius / label - 1| per variant; centre error in R)\n";
    // The buffer is reused for every piece, and snprintf cuts what does not fit, so a very long
    // name is shortened and never overruns it.
    char line[256];
    for (const PersonRow& p : summary.persons) {
        std::snprintf(line, sizeof(line), "%-20s", p.person.c_str());
        out += line;
        for (std::size_t v = 0; v < p.mean.size(); ++v) {
            std::snprintf(line, sizeof(line), "  %6.3f (%5.3f, %d)", p.mean[v], p.centre[v], p.no_reads[v]);
            out += line;
        }
        out += "\n";
    }
    out += "centre, persons     ";
    for (std::size_t v = 0; v < summary.centre_mean.size(); ++v) {
        std::snprintf(line, sizeof(line), "  %6.3f", summary.centre_mean[v]);
        out += line;
    }
    std::snprintf(line, sizeof(line), "\nlower centre error: %d\n", summary.centre_winner);
    out += line;
    out += "mean of persons     ";
    for (std::size_t v = 0; v < summary.mean.size(); ++v) {
        // Too short a list of names gives "?" for the remaining variants in place of an access
        // past its end.
        std::snprintf(line, sizeof(line), "  %6.3f (%s)", summary.mean[v], v < names.size() ? names[v].c_str() : "?");
        out += line;
    }
    std::snprintf(line, sizeof(line), "\nlower: %d\n", summary.winner);
    out += line;
    return out;
}

}  // namespace EyeTrees
