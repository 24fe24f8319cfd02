// BodyCurveSetComputeStats: a prior for the outline curves of one person
// from a set of training bodies. For one of the person's curve sets every
// training body is weighted by how closely its skeleton matches the
// person's over the bones of that set, and a full Gaussian is fitted to the
// set's spline positions (each knot's distance from its bone) in the
// training bodies. The Gaussian becomes the prior of the set's positioner.
//
// The training vectors hold one column per body, each laid out as the shape
// vector (BodyModelVectoriser): the 32 skeleton coordinates, then each curve
// set's magnitude and offsets blocks. Only the skeleton rows and the
// magnitude rows of the set asked about are read. Training vectors whose
// row count is not the standard shape-vector length (648) count as
// missing: a warning, and the object is not initialised. A body whose
// skeleton rows are not finite cannot be posed and is passed over.
//
// The object poses its own reference model (standard skeleton, standard
// curve sets) on each training skeleton in turn, so calls on one object
// must not overlap. Copies own a matcher and a reference model of their
// own. Building the reference model warns nothing: its skeleton, made from
// a face rectangle, has every joint below the neck at the origin until it
// is posed, and the degenerate bone frames that gives are expected.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <memory>
#include <vector>

namespace BodySculpting {

class BodyCurveSet;
class BodyModel;
class BodyModels;
class Skeleton;
class SkeletonMatcher;

class BodyCurveSetComputeStats
{
public:
    // Reads the training vectors from a file of floats (VArray's float
    // file form). A missing file warns "BodyCurveSetComputeStats::
    // BodyCurveSetComputeStats -- Cannot read data file" with its path; a
    // file that cannot be read, or whose array is not of the standard
    // length, warns likewise. Either way the object is not initialised.
    BodyCurveSetComputeStats(const HLXVisionLib::VString& path, bool male);
    // A copy of the given training vectors; not male.
    explicit BodyCurveSetComputeStats(const HLXVisionLib::VArray& training);
    // One column per person of the collection (their shape vectors); not
    // male.
    explicit BodyCurveSetComputeStats(const BodyModels* models);
    BodyCurveSetComputeStats(const BodyCurveSetComputeStats& other);
    BodyCurveSetComputeStats& operator=(const BodyCurveSetComputeStats& other);
    ~BodyCurveSetComputeStats();

    // True when there are training vectors.
    bool inq_initialised() const { return !training_vectors.inq_is_empty(); }
    bool inq_male() const { return male; }
    const HLXVisionLib::VArray& inq_training_vectors() const { return training_vectors; }
    double inq_weight_decay() const { return weight_decay; }
    double inq_regulariser() const { return regulariser; }
    void set_regulariser(double r) { regulariser = r; }
    const BodyModel* inq_reference_model() const { return reference_model.get(); }

    // The weighted Gaussian over the spline positions of set for a person
    // with that skeleton. Each training body's distance from the person
    // (asymmetric, over the joints of the set's bones) becomes its ratio; a
    // distance below 0.1, or one that cannot be measured, counts as 1000.
    // The ratios are divided by their smallest. When the object is not
    // initialised, the set is none of the standard ones, or no training body
    // survives the filters, the data-free smooth_gauss of set (with a
    // warning). A null set warns and gives an empty Gaussian.
    HLXVisionLib::VProbModelMVarGauss inq_stats(const Skeleton& skeleton, const BodyCurveSet* set);
    // inq_stats of every set for the same person, in the sets' order. The
    // sets are fitted on the process's threads when the work is large
    // enough (a body fit asks for all of a person's sets at once); each
    // Gaussian is the one inq_stats gives for its set alone.
    std::vector<HLXVisionLib::VProbModelMVarGauss> inq_stats(const Skeleton& skeleton,
                                                             const std::vector<BodyCurveSet*>& sets);
    // The weighted fit for the reference model's set of that index, given
    // one ratio per training body (a row or column). Bodies with an invalid
    // curve in the set, a spline position outside [-1e-6, 10] or a value
    // that is not finite are dropped; weights are exp(-decay (ratio - 1));
    // above 300 bodies only those above the weight at percentile entry
    // floor(30000 / count) are kept; weights are raised to at least 0.01.
    // When no fit can be made (no body left, or too few for a covariance)
    // the smooth prior of that set, with a warning; wrong arguments warn and
    // give an empty Gaussian. ok, when given, tells whether a fit was made.
    HLXVisionLib::VProbModelMVarGauss compute_gaussian(const HLXVisionLib::VArray& ratios, int set_index,
                                                       bool* ok = nullptr);
    // A smooth, data-free Gaussian over the set's spline positions from the
    // curve parameters its positioner holds: per curve the smooth function
    // of mean mean_dist, amplitude 10 mean_dist, width sqrt(no_splines / 2)
    // and diagonal factor 0.05, the curves stacked block-diagonally, then
    // the largest covariance element added to every element. A null set
    // warns and gives an empty Gaussian.
    static HLXVisionLib::VProbModelMVarGauss smooth_gauss(const BodyCurveSet* set);

    // The standard shape-vector length the training vectors must have.
    static int s_inq_training_rows();

private:
    // The reference model: standard skeleton in the rectangle of centre
    // (100, 100), 25 x 25, with the bone order and the curve table's sets.
    void initialise_model();
    // Training vectors of the wrong shape are dropped with a warning.
    void check_training(const char* where);
    // Per training body, whether it can serve the set's fit: its skeleton
    // can be set, every curve of the set is valid on it and its spline
    // positions lie in [-1e-6, 10]. The training bodies never change, so
    // this is worked out once per set (the body fit asks for every person).
    const std::vector<char>& usable_training_bodies(int set_index, const std::vector<int>& first_rows);
    // The first row of each curve of the reference model's set in the
    // training vectors.
    std::vector<int> first_rows_of(int set_index) const;
    // inq_stats on the given working copies of the reference skeleton and
    // the matcher, with the set's usable bodies already worked out, so that
    // several sets can be fitted at once.
    HLXVisionLib::VProbModelMVarGauss stats_of(const Skeleton& skeleton, const BodyCurveSet* set, int index,
                                               Skeleton* reference, SkeletonMatcher* work_matcher) const;
    HLXVisionLib::VProbModelMVarGauss gaussian_of(const HLXVisionLib::VArray& ratios, int set_index,
                                                  const std::vector<char>& usable_bodies, bool* ok) const;

    HLXVisionLib::VArray training_vectors;
    std::unique_ptr<SkeletonMatcher> matcher;
    double weight_decay = 0.5;
    double regulariser = 0.0;
    std::unique_ptr<BodyModel> reference_model;
    bool male = false;
    std::vector<std::vector<char>> usable;
};

}  // namespace BodySculpting
