// VRoc: error statistics of the scores a binary classifier gives a labelled
// set. Label 1 marks a positive sample, label 0 a negative one; a sample is
// accepted when its score lies above the threshold. The false rejection rate
// (FRR) is the share of positives rejected, the false acceptance rate (FAR)
// the share of negatives accepted.
//
// The scores are held reordered by label, the negatives' block first; the
// queries sort each block ascending in place and walk the samples in
// ascending order of score (among equal scores the positives first).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"

namespace HLXVisionLib {

class VRoc
{
public:
    VRoc();
    VRoc(const VArray& scores, const VArray& labels);

    // Both vectors of the same length: the pairs stored by label, true.
    // Otherwise a warning, false, and no statistics (both counts 0).
    bool initialise(const VArray& scores, const VArray& labels);

    // "Threshold\tfrr\t\tfar\n", then for no_rows 0 one line per sample of
    // the walk (score, FRR, FAR after passing it), else a sweep of about
    // no_rows thresholds from the smallest score to past the largest. The
    // header alone, with a warning, without statistics.
    VString inq_roc_string(unsigned int no_rows);
    // The FRR where the walk first brings the FAR to at most far (0 < far
    // < 1); -1 with a warning otherwise, without statistics, or when the
    // labels hold one class only.
    double inq_frr(double far);
    // The mean of FAR and FRR where the FAR first falls to the FRR or below,
    // and the score of the first negative not yet passed there; -1 with a
    // warning without statistics or when the labels hold one class only.
    double inq_eer();
    double inq_eer_threshold();

    // Labels only 0 and 1, both vectors of one length (else a warning and
    // 0). The share of samples correct when scores above threshold mean
    // class 1, in percent.
    static double compute_percent_correct(const VArray& scores, const VArray& labels, double threshold);
    // 100 (1 - equal error rate); labels of one class warn and give 0.
    static double compute_equal_error_percent(const VArray& scores, const VArray& labels);
    // The percentage correct at the best threshold of the walk.
    static double compute_best_error_percent(const VArray& scores, const VArray& labels);

    unsigned int inq_no_samples() const { return no_samples; }
    unsigned int inq_no_negatives() const { return no_negatives; }

private:
    bool has_state() const;
    void sort_blocks();
    // The equal-error walk over sorted blocks; false when a class is empty.
    static bool eer_walk(const double* neg, unsigned int nn, const double* pos, unsigned int np, double* far,
                         double* frr, unsigned int* passed_negatives);

    VArray scores;
    VArray labels;
    unsigned int no_samples = 0;
    unsigned int no_negatives = 0;
};

}  // namespace HLXVisionLib
