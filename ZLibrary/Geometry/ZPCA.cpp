/*
 * Centres the examples, solves a symmetric eigen-problem on the smaller of two product matrices,
 * and derives modes and scores from its eigenvectors. do_PCA does this work; the weighted variants
 * prepare a scaled copy or a mean of their own, call it, and where needed undo or apply the
 * weights on its outputs. Outputs the caller does not want are replaced by local objects, since
 * later steps read them. An abort returns at once, so outputs may then be partly filled or
 * unscaled.
 */
#include "ZLibrary/Geometry/ZPCA.h"

#include <cmath>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Core/ZStatusPanelSubRange.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZPCA", line);
}

// Without a panel the work cannot be aborted.
bool aborted(ZStatusPanel* panel)
{
    return panel && panel->inq_abort();
}

// Row averages of x.
void row_means(ZMatrix const& x, ZVector* mean)
{
    int d = x.inq_rows();
    // n must be above 0 for the division below; both callers return earlier when there are no
    // columns.
    int n = x.inq_cols();
    mean->set_size(d, true);
    for (int r = 0; r < d; ++r) {
        double s = 0.0;
        double const* row = x.inq_row_ptr(r);
        for (int i = 0; i < n; ++i)
            s += row[i];
        (*mean)[r] = s / n;
    }
}

}  // namespace

void ZPCA::do_PCA(ZMatrix const& x, ZVector* mean_out, ZMatrix* modes_out, ZMatrix* scores_out,
                  ZMatrix* samples_out, ZVector* values_out, bool use_given_mean,
                  ZStatusPanel* panel)
{
    int d = x.inq_rows();
    int n = x.inq_cols();
    // Returns before any output is touched, so the caller's objects keep their former contents.
    if (n == 0) {
        warn("Oh dear, called do_PCA with no modes!", 47);
        return;
    }
    ZVector local_mean, local_values;
    ZMatrix local_modes, local_scores, local_samples;
    // The outputs must be distinct objects: samples, for instance, is read while modes is being
    // filled.
    ZVector& mean = mean_out ? *mean_out : local_mean;
    ZVector& values = values_out ? *values_out : local_values;
    ZMatrix& modes = modes_out ? *modes_out : local_modes;
    ZMatrix& scores = scores_out ? *scores_out : local_scores;
    ZMatrix& samples = samples_out ? *samples_out : local_samples;

    // A given mean of the wrong size is replaced by the row averages without a warning.
    if (!(use_given_mean && mean.inq_size() == d))
        row_means(x, &mean);

    // The examples about the mean, one per column.
    ZMatrix xc(d, n);
    for (int r = 0; r < d; ++r) {
        double const* row = x.inq_row_ptr(r);
        double* crow = xc.inq_row_ptr(r);
        double mr = mean[r];
        for (int i = 0; i < n; ++i)
            crow[i] = row[i] - mr;
    }
    // Applied to modes and scores at the end, while values stays undivided. For n = 9 and an
    // eigenvalue of 36 the variance is 4, the mode has length 6 / 3 = 2 and the score column
    // length 1 / 3.
    double scale = 1.0 / std::sqrt(double(n));

    // Both matrices have the same non-zero eigenvalues, so the smaller one will do: 3 variables
    // and 500 examples need only a 3 x 3 problem. d == n takes the Gram branch.
    if (d < n) {
        // Scatter matrix, d x d.
        ZMatrix s(d, d);
        for (int r = 0; r < d; ++r) {
            double const* ra = xc.inq_row_ptr(r);
            for (int c = 0; c <= r; ++c) {
                double const* rb = xc.inq_row_ptr(c);
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    sum += ra[i] * rb[i];
                s(r, c) = sum;
                s(c, r) = sum;
            }
        }
        if (aborted(panel))
            return;
        modes.set_size(d, d);
        values.set_size(d, true);
        s.inq_eigenvectors_of_symmetric(&modes, &values, nullptr);
        if (aborted(panel))
            return;
        samples.set_size(n, d);
        for (int k = 0; k < d; ++k) {
            // Rounding can leave an eigenvalue slightly negative, and its square root would be
            // NaN. Anything below 1e-10 counts as zero here, giving zero mode and sample columns;
            // values keeps the number as solved.
            double lambda = values[k] < 1e-10 ? 0.0 : values[k];
            double root = std::sqrt(lambda);
            for (int r = 0; r < d; ++r)
                modes(r, k) *= root;
            // The mode already carries the factor root, so dividing by lambda leaves the
            // projection over root: a projection of 3 with lambda = 36 gives 3 * 6 / 36 = 0.5.
            // Sample columns thus have unit length, as in the other branch.
            double f = lambda == 0.0 ? 0.0 : 1.0 / lambda;
            for (int i = 0; i < n; ++i) {
                double sum = 0.0;
                for (int r = 0; r < d; ++r)
                    sum += xc(r, i) * modes(r, k);
                samples(i, k) = f * sum;
            }
        }
        if (aborted(panel))
            return;
        // Copied before the final scaling, which changes scores but not samples.
        scores = samples;
        if (aborted(panel))
            return;
    } else {
        // Gram matrix, N x N.
        ZMatrix g(n, n);
        for (int k = 0; k < n; ++k) {
            if (panel) {
                panel->show_progress(k * 0.8 / n);
                if (panel->inq_abort())
                    return;
            }
            for (int l = 0; l <= k; ++l) {
                double sum = 0.0;
                for (int r = 0; r < d; ++r)
                    sum += xc(r, k) * xc(r, l);
                g(k, l) = sum;
                g(l, k) = sum;
            }
        }
        if (aborted(panel))
            return;
        // The eigen-solver's share of the progress follows the 0.8 that the Gram loop works up to.
        ZStatusPanelSubRange sub(panel, 0.8, 0.9);
        g.inq_eigenvectors_of_symmetric(&samples, &values, &sub);
        if (aborted(panel))
            return;
        // Examples centred on their own average sum to zero, so the Gram matrix has rank n - 1 at
        // most and its last eigenvalue carries no mode. samples and values still keep all n
        // entries; a single example yields no modes.
        int kk = n - 1;
        scores.set_size(n, kk);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < kk; ++k)
                scores(i, k) = samples(i, k);
        if (aborted(panel))
            return;
        // Multiplying the centred data by a unit eigenvector gives a column of length root lambda,
        // so no extra root factor is needed here.
        modes.set_size(d, kk);
        for (int r = 0; r < d; ++r) {
            double const* crow = xc.inq_row_ptr(r);
            for (int k = 0; k < kk; ++k) {
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    sum += crow[i] * samples(i, k);
                modes(r, k) = sum;
            }
        }
        if (aborted(panel))
            return;
    }
    modes *= scale;
    scores *= scale;
}

void ZPCA::do_weighted_PCA(ZVector const& w, ZMatrix const& x, ZVector* mean_out,
                           ZMatrix* modes_out, ZMatrix* scores, ZMatrix* samples,
                           ZVector* values)
{
    int d = x.inq_rows();
    // Variables without a weight are left unscaled: with d = 5 and three weights, rows 3 and 4
    // count as weight one. Surplus weights are ignored.
    int count = w.inq_size() < d ? w.inq_size() : d;
    if (w.inq_size() > d)
        warn("More variable weights than variables.", 171);
    ZVector local_mean;
    ZMatrix local_modes;
    ZVector& mean = mean_out ? *mean_out : local_mean;
    ZMatrix& modes = modes_out ? *modes_out : local_modes;

    ZMatrix xw(x);
    bool zero_weight = false;
    for (int r = 0; r < count; ++r) {
        double* row = xw.inq_row_ptr(r);
        for (int i = 0; i < x.inq_cols(); ++i)
            row[i] *= w[r];
        if (w[r] == 0.0)
            zero_weight = true;
    }
    if (x.inq_cols() == 0) {
        do_PCA(xw, &mean, &modes, scores, samples, values, false, nullptr);
        return;
    }
    // No panel is passed, so the call cannot stop half way and modes has its d rows for the loop
    // below.
    do_PCA(xw, &mean, &modes, scores, samples, values, false, nullptr);
    if (zero_weight) {
        // A variable of weight zero takes no part: its mode elements stay
        // 0.0 and its mean is the plain average.
        warn("Variable of weight zero in a weighted analysis.", 194);
    }
    for (int r = 0; r < count; ++r) {
        // The scaled row is all zeros, so its average is lost and 0 / 0 would give NaN; the mean
        // is taken from x again.
        if (w[r] == 0.0) {
            double s = 0.0;
            double const* row = x.inq_row_ptr(r);
            for (int i = 0; i < x.inq_cols(); ++i)
                s += row[i];
            mean[r] = s / x.inq_cols();
            continue;
        }
        // Undoes the scaling: with weight 2 a value of 3 was analysed as 6, and 6 / 2 returns to
        // x's units. Scores, samples and values stay those of the weighted data.
        mean[r] /= w[r];
        double* mrow = modes.inq_row_ptr(r);
        for (int k = 0; k < modes.inq_cols(); ++k)
            mrow[k] /= w[r];
    }
}

void ZPCA::do_example_weighted_PCA(ZVector const& w, ZMatrix const& x, ZVector* mean_out,
                                   ZMatrix* modes, ZMatrix* scores, ZMatrix* samples,
                                   ZVector* values)
{
    ZVector local_mean;
    ZVector& mean = mean_out ? *mean_out : local_mean;
    if (x.inq_cols() == 0) {
        do_PCA(x, &mean, modes, scores, samples, values, false, nullptr);
        return;
    }
    if (w.inq_size() < x.inq_cols()) {
        warn("Fewer example weights than examples.", 226);
        return;
    }
    double total = 0.0;
    for (int i = 0; i < x.inq_cols(); ++i)
        total += w[i];
    // Weights such as 1 and -1 cancel out, and the division by total below would fail.
    if (total == 0.0 || !std::isfinite(total)) {
        // No usable weighting: the analysis falls back to the plain mean.
        warn("Example weights do not give a mean.", 235);
        do_PCA(x, &mean, modes, scores, samples, values, false, nullptr);
        return;
    }
    // Values 2 and 6 with weights 1 and 3 give 20 / 4 = 5. The weights enter through the mean
    // alone; the examples go into do_PCA unscaled.
    mean = x * w;
    mean /= total;
    do_PCA(x, &mean, modes, scores, samples, values, true, nullptr);
}

void ZPCA::do_biased_PCA(ZVector const& w, ZMatrix const& x, ZVector* mean_out,
                         ZMatrix* modes, ZMatrix* scores_out, ZMatrix* samples,
                         ZVector* values, ZStatusPanel* panel)
{
    int n = x.inq_cols();
    ZVector local_mean;
    ZMatrix local_scores;
    ZVector& mean = mean_out ? *mean_out : local_mean;
    ZMatrix& scores = scores_out ? *scores_out : local_scores;
    if (n == 0) {
        do_PCA(x, &mean, modes, &scores, samples, values, false, panel);
        return;
    }
    if (w.inq_size() < n) {
        warn("Fewer example weights than examples.", 259);
        return;
    }
    // Taken from x before scaling and then handed over as the given mean, so do_PCA subtracts it
    // from the scaled examples: weight 2, value 3 and mean 1 give 2 * 3 - 1 = 5.
    row_means(x, &mean);
    ZMatrix xw(x);
    for (int r = 0; r < x.inq_rows(); ++r) {
        double* row = xw.inq_row_ptr(r);
        for (int i = 0; i < n; ++i)
            row[i] *= w[i];
    }
    do_PCA(xw, &mean, modes, &scores, samples, values, true, panel);
    // An aborted do_PCA may return before scores is sized, so only rows that exist are scaled.
    int rows = scores.inq_rows() < n ? scores.inq_rows() : n;
    for (int i = 0; i < rows; ++i) {
        double* srow = scores.inq_row_ptr(i);
        for (int k = 0; k < scores.inq_cols(); ++k)
            srow[k] *= w[i];
    }
}

void ZPCA::cut_down_and_invert(ZMatrix const& m, int n, ZMatrix* out)
{
    m.inq_pseudo_inverse_orthogonal(out, n);
}
