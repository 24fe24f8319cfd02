// VAlgorithms: graph and contour routines of the warping engine.
//
// The shortest-path relaxations measure distances between constraint
// regions and from points to regions through one intermediate region; the
// contour tracer turns a binary mask into its outer borders and holes by a
// raster scan with border following.
//
//   VContourVec outer;
//   std::vector<VContourVec> holes;
//   VAlgorithms::trace_contour(mask, &outer, &holes, nullptr);
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VArrayF;
class VCharCompressedArray;
class VImage;

// Follows one border of the byte mask (rows x cols, non-zero foreground)
// from pixel (x, y), writing the border's label into the pixels it walks and
// -1 into the background pixels it looks at. labels must be a rows x cols
// array; the border comes back as a closed contour of the pixels met first
// with this label.
VContour trace_border(const unsigned char* mask, int rows, int cols, VArray* labels, int x, int y, bool outer);

class VAlgorithms
{
public:
    // One pass through every intermediate node of the symmetric cost table:
    // D(i, j) = min(W(i, j), min_k W(k, i) + W(k, j)), the lower triangle
    // mirrored from the upper one, the diagonal as in W. A new array owned by
    // the caller; a table that is not square warns and gives an empty one.
    static VArray* floyd_warshall(const VArray& W);
    // A (nodes x targets) lowered through the node table B (nodes x nodes):
    // R(j, l) = min(A(j, l), min_i B(i, j) + A(i, l)). A new array owned by
    // the caller; a B of the wrong size warns and gives A unrelaxed.
    static VArray* floyd_warshall(const VArray& A, const VArray& B);

    // Every border of the mask: the outer borders in scan order, then the
    // holes grouped by the part that bounds them (the two-level hierarchy of
    // OpenCV's RETR_CCOMP). outer receives the outer borders, holes one list
    // per outer border, labels the part number (1, 2, ...) of every border
    // pixel, -1 on background next to a border, 0 elsewhere; each may be
    // null. Without labels the walks label a buffer that each thread keeps
    // for its later calls (four bytes a pixel of the largest mask up to 2^25
    // pixels), so a caller that traces mask after mask pays no allocation;
    // a caller that wants labels does best to pass the same array each time.
    static VContourVec trace_contour(const unsigned char* mask, int rows, int cols, VContourVec* outer,
                                     std::vector<VContourVec>* holes, VArray* labels);
    // The same on layer 0 of the image.
    static VContourVec trace_contour(const VImage& image, VContourVec* outer, std::vector<VContourVec>* holes,
                                     VArray* labels);
    // The same on the mask's region of interest, every contour in image
    // coordinates; the labels plus 1 (0 on background next to a border, 1 on
    // untouched pixels) as a mask over the same boxes.
    static VContourVec trace_contour(const VCharCompressedArray& mask, VContourVec* outer,
                                     std::vector<VContourVec>* holes, VCharCompressedArray* labels);

    // Infinite Feature Selection: a score per row (feature) of X, whose
    // columns are samples, the row sums of all paths of length one or more
    // through the features' adjacency alpha max(s_i, s_j) + (1 - alpha)
    // (1 - |rho_ij|), s the spreads scaled to a largest of 1 and rho their
    // correlations; paths weighted by (0.9 / largest eigenvalue)^length. Fewer
    // than two samples warn and give an empty array.
    static VArray infinite_feature_selection(const VArrayF& X, double alpha);
};

}  // namespace HLXVisionLib
