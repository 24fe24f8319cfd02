// VCircleIterator: the linear indices (row * columns + column) of the grid
// pixels inside a circle, row by row from the top and left to right: a pixel
// is visited when ceil(cy - r) <= row < floor(cy + r) and
// ceil(cx - h) <= column < floor(cx + h), h = sqrt(r² - (row - cy)²).
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"

namespace HLXVisionLib {

class VArray;
class VCircle;
class VImage;

class VCircleIterator
{
public:
    VCircleIterator(const VImage& image, const VCircle& c);
    VCircleIterator(const VArray& a, const VCircle& c);
    VCircleIterator(const VArrayInt& a, const VCircle& c);
    VCircleIterator(int rows, int cols, const VCircle& c);

    void init(const VImage& image, const VCircle& c);
    void init(const VArray& a, const VCircle& c);
    void init(const VArrayInt& a, const VCircle& c);
    // A circle with a non-finite field yields nothing.
    void init(int rows, int cols, const VCircle& c);

    // The next index, or -1 once the pixels are used up.
    int inq_next_index();
    // The span of the current row; returns its first column, or the current
    // row when the rows are used up.
    int new_row();

    static VArrayInt inq_all_indices(const VImage& image, const VCircle& c);
    static VArrayInt inq_all_indices(int rows, int cols, const VCircle& c);
    // The pixels where the outline crosses each row and each column, with
    // truncated bounds; ascending, each once.
    static VArrayInt inq_all_boundary_indices(int rows, int cols, const VCircle& c);

private:
    // The column span of the current row; empty where the circle does not
    // reach the row.
    void row_span();

    double centre_x = 0.0;
    double centre_y = 0.0;
    double radius2 = 0.0;
    int first_row = 0;
    int end_row = 0;
    int first_col = 0;
    int end_col = 0;
    int current_col = -1;
    int current_row = 0;
    int no_cols = 0;
};

}  // namespace HLXVisionLib
