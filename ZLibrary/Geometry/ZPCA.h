// Principal components of a set of examples held as the columns of a d x N
// data matrix. The outputs are, in order: the mean (d), the modes (d x K,
// column k scaled by the standard deviation along it), the scores (N x K),
// the samples and the eigenvalues, modes by descending eigenvalue, with
// K = d when d < N and N - 1 otherwise. The eigen-problem is solved on the
// d x d scatter matrix when there are fewer variables than examples and on
// the N x N Gram matrix otherwise. Any output pointer may be null.
#pragma once

class ZMatrix;
class ZStatusPanel;
class ZVector;

class ZPCA
{
public:
    // With use_given_mean and a mean of d elements, that mean is used as it
    // is. A panel may abort the work between steps.
    static void do_PCA(ZMatrix const& x, ZVector* mean, ZMatrix* modes, ZMatrix* scores,
                       ZMatrix* samples, ZVector* values, bool use_given_mean,
                       ZStatusPanel* panel = nullptr);
    // Variables weighted by w (one weight per variable); mean and modes come
    // back in x's units.
    static void do_weighted_PCA(ZVector const& w, ZMatrix const& x, ZVector* mean,
                                ZMatrix* modes, ZMatrix* scores, ZMatrix* samples,
                                ZVector* values);
    // About the mean weighted by example (one weight per example).
    static void do_example_weighted_PCA(ZVector const& w, ZMatrix const& x, ZVector* mean,
                                        ZMatrix* modes, ZMatrix* scores, ZMatrix* samples,
                                        ZVector* values);
    // Examples scaled by w about the plain mean; score rows scaled by w.
    static void do_biased_PCA(ZVector const& w, ZMatrix const& x, ZVector* mean,
                              ZMatrix* modes, ZMatrix* scores, ZMatrix* samples,
                              ZVector* values, ZStatusPanel* panel = nullptr);
    // out := the pseudo-inverse of m's first n mutually orthogonal columns
    // (n = -1: all).
    static void cut_down_and_invert(ZMatrix const& m, int n, ZMatrix* out);
};
