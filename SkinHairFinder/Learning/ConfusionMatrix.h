// ConfusionMatrix: K x K counts of (actual, predicted) class pairs. Pairs
// with a class outside 0 .. K-1 (an unknown class -1, say) are not counted.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace SkinHair {

class ConfusionMatrix
{
public:
    explicit ConfusionMatrix(int no_classes = 0);

    // Adds 1 per pair; the two lists are taken up to the shorter one.
    void accumulate(const std::vector<int>& actual, const std::vector<int>& predicted);
    void accumulate(int actual, int predicted);
    void clear();

    int no_rows() const { return k; }
    std::int64_t row_sum(int r) const;
    std::int64_t inq_entry(int r, int c) const;
    std::int64_t inq_total() const;
    // Diagonal sum / total; 0 for an empty matrix.
    double accuracy() const;
    // "--- confusion matrix: (actual, predicted) ---", one line per actual
    // class (a tab, the counts separated by tabs), then an empty line.
    void write(std::ostream& out) const;

private:
    int k = 0;
    std::vector<std::int64_t> counts;
};

}  // namespace SkinHair
