// VProbModelCat: a categorical distribution over the labels 0 to K - 1,
// kept with the log of every probability so that scoring is a lookup. The
// probabilities are taken as they are given (set does not normalise them);
// the fits produce values that sum to 1.
//
// A label in a data array is a double truncated toward zero to a category
// index; negative labels, labels that are not numbers and labels at or
// above K belong to no category.
//
// File form (write / read): K as an unsigned int, then the probability
// array.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Models/VProbModelDir.h"

#include <vector>

namespace HLXVisionLib {

class VFile;

class VProbModelCat
{
public:
    // Both arrays a single zero, K = 0.
    VProbModelCat();

    // A row or column vector of probabilities, stored unchanged with their
    // logs; K becomes its element count. Anything else warns and gives
    // false with the model unchanged.
    bool set(const VArray& probabilities);

    // Label i's probability or log-probability; i at or beyond K warns and
    // gives -1.
    double inq_prob(unsigned int i) const;
    double inq_log_prob(unsigned int i) const;
    // One log-probability per element of data, as a 1 x N row; a label that
    // belongs to no category warns and scores -1.
    VArray inq_log_prob(const VArray& data) const;
    double inq_total_log_prob(const VArray& data) const;
    double inq_max_prob() const;
    // The first index of the largest log-probability.
    unsigned int inq_max_prob_index() const;

    // One label drawn by the probabilities; K - 1 when the draw lies beyond
    // their sum, and the largest unsigned value when there are no categories.
    unsigned int inq_sample() const;
    // A 1 x n row of independent draws; a negative n warns and gives an
    // empty array.
    VArrayInt inq_samples(int n) const;

    // The fits count the labels of data among K categories and give the
    // total log-probability of the counted labels under the result. Labels
    // that belong to no category are left out of the counts and of N, with
    // one warning per fit. A fit without a finite estimate (the
    // denominator below is 0) warns, changes nothing and gives 0.
    //   fit_map: p_k = (n_k + alpha_k - 1) / (sum alpha + N - K)
    //   fit_ml: the prior of K ones, p_k = n_k / N
    //   fit_bayes: alpha_k + 1 in a copy of the prior, p_k = (n_k + alpha_k) / (sum alpha + N)
    //   fit_bayes_uniform_prior: p_k = (n_k + 1) / (N + K)
    double fit_ml(const VArray& data, unsigned int K);
    double fit_map(const VArray& data, unsigned int K, VProbModelDir prior);
    double fit_bayes(const VArray& data, unsigned int K, VProbModelDir prior);
    double fit_bayes_uniform_prior(const VArray& data, unsigned int K);
    double fit_ml(const std::vector<unsigned int>& data, unsigned int K);
    double fit_map(const std::vector<unsigned int>& data, unsigned int K, VProbModelDir prior);
    double fit_bayes(const std::vector<unsigned int>& data, unsigned int K, VProbModelDir prior);
    double fit_bayes_uniform_prior(const std::vector<unsigned int>& data, unsigned int K);

    // K, then the probabilities; false at the first step that fails.
    bool write(VFile* file) const;
    // K, then the probabilities (skipped when K cannot be read); the logs
    // are recomputed from whatever probabilities there are. A K that is not
    // the number of probabilities read, or probabilities that are not a
    // vector, warn and leave the default model (false).
    bool read(VFile* file);

    // One category of probability 1.
    static VProbModelCat create_single_var_instance();

    unsigned int inq_no_categories() const { return K; }
    const VArray& inq_probabilities() const { return probabilities; }
    const VArray& inq_log_probabilities() const { return log_probabilities; }

private:
    // The category of a label, or false when it belongs to none.
    bool label_index(double label, unsigned int* index) const;
    void recompute_logs();

    VArray probabilities;
    VArray log_probabilities;
    unsigned int K = 0;
};

}  // namespace HLXVisionLib
