/*
 * Counts sit in one flat row-major vector of k * k cells, the actual class choosing the row and
 * the predicted class the column. The list form of accumulate feeds the single-pair form, which
 * drops pairs out of range, and the readers check their indices again before they touch a cell.
 * Sums and accuracy are worked out from the cells at each call, so no cached total has to be kept
 * in step.
 */
#include "SkinHairFinder/Learning/ConfusionMatrix.h"

#include <algorithm>

namespace SkinHair {

// k is declared before counts and so is initialised first, which the size k * k needs. A negative
// class count becomes 0 and gives an empty matrix.
ConfusionMatrix::ConfusionMatrix(int no_classes)
    : k(std::max(no_classes, 0)), counts(static_cast<size_t>(k) * static_cast<size_t>(k), 0)
{
}

void ConfusionMatrix::accumulate(int actual, int predicted)
{
    if (actual < 0 || actual >= k || predicted < 0 || predicted >= k)
        return;
    // With k = 3 the pair (1, 2) goes to cell 1 * 3 + 2 = 5.
    ++counts[static_cast<size_t>(actual) * static_cast<size_t>(k) + static_cast<size_t>(predicted)];
}

void ConfusionMatrix::accumulate(const std::vector<int>& actual, const std::vector<int>& predicted)
{
    const size_t n = std::min(actual.size(), predicted.size());
    for (size_t i = 0; i < n; ++i)
        accumulate(actual[i], predicted[i]);
}

void ConfusionMatrix::clear()
{
    std::fill(counts.begin(), counts.end(), 0);
}

std::int64_t ConfusionMatrix::row_sum(int r) const
{
    if (r < 0 || r >= k)
        return 0;
    std::int64_t s = 0;
    for (int c = 0; c < k; ++c)
        s += counts[static_cast<size_t>(r) * static_cast<size_t>(k) + static_cast<size_t>(c)];
    return s;
}

std::int64_t ConfusionMatrix::inq_entry(int r, int c) const
{
    if (r < 0 || r >= k || c < 0 || c >= k)
        return 0;
    return counts[static_cast<size_t>(r) * static_cast<size_t>(k) + static_cast<size_t>(c)];
}

std::int64_t ConfusionMatrix::inq_total() const
{
    std::int64_t s = 0;
    for (std::int64_t v : counts)
        s += v;
    return s;
}

double ConfusionMatrix::accuracy() const
{
    const std::int64_t total = inq_total();
    if (total == 0)
        return 0.0;
    std::int64_t diagonal = 0;
    for (int r = 0; r < k; ++r)
        diagonal += inq_entry(r, r);
    return double(diagonal) / double(total);
}

void ConfusionMatrix::write(std::ostream& out) const
{
    out << "--- confusion matrix: (actual, predicted) ---\n";
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c)
            out << '\t' << inq_entry(r, c);
        out << '\n';
    }
    out << '\n';
}

}  // namespace SkinHair
