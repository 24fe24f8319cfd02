// VProbModelDir: a Dirichlet distribution over K categories, kept as its
// concentration parameters alpha (a K x 1 column). It is the prior of the
// categorical model's maximum-a-posteriori and Bayesian fits.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class VProbModelDir
{
public:
    // alpha a single zero, K = 0.
    VProbModelDir();

    // Stores alpha; K becomes its number of rows.
    bool set(const VArray& alpha);
    // alpha_i; an index at or beyond K warns and gives false.
    bool set(unsigned int i, double value);
    // alpha_i; an index at or beyond K warns and gives -1.
    double inq(unsigned int i) const;
    // The sum of all of alpha.
    double inq_sum() const;
    // K copies of value.
    bool set_uniform(unsigned int K, double value);

    unsigned int inq_no_categories() const { return K; }
    const VArray& inq_alpha() const { return alpha; }

private:
    VArray alpha;
    unsigned int K = 0;
};

}  // namespace HLXVisionLib
