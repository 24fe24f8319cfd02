// The bilinear resize of byte planes as OpenCV's cv::resize makes it with
// INTER_LINEAR, byte for byte, with the planes of one picture worked side by
// side: their sample positions and weights are found once, each source row
// is filtered across in every plane while the positions are at hand, and the
// thread team splits the output into bands of rows of all planes (instead of
// one plane a thread, which left most of a large team idle).
//
// The arithmetic is OpenCV's fixed-point one for 8-bit pictures:
//  - a column's position is (x + 0.5) * scale - 0.5 in double precision,
//    rounded to float, split into a whole column and a fraction; its two
//    weights are (1 - f) * 2048 and f * 2048, each rounded to the nearest
//    short (ties to even). Columns left of the first and right of the last
//    take that column alone (weights 2048, 0); rows the same way, except
//    that a row position outside the picture keeps its fraction and both its
//    rows are clamped to the edge;
//  - the row pass gives s = a0 * p[x] + a1 * p[x + 1] for each output column;
//  - the column pass gives ((b0 * (s0 >> 4)) >> 16) + ((b1 * (s1 >> 4)) >> 16),
//    plus 2, shifted right by 2.
// An exact halving of both sides is OpenCV's area average instead: each
// 2 x 2 square's sum plus 2, shifted right by 2. OpenCV makes the same bytes
// for every channel count, so each plane here is the plane's own cv::resize.
// The same size is a copy in OpenCV and is not handled here (inq_is_own is
// false).
#pragma once

#include <cstdint>
#include <vector>

namespace HLXVisionLib {

class VImageLinearResize
{
public:
    // A resize from src_cols x src_rows to dst_cols x dst_rows (all > 0).
    VImageLinearResize(int src_cols, int src_rows, int dst_cols, int dst_rows);

    // False for the same size (a copy) and for sizes of no pixels.
    bool inq_is_own() const { return m_own; }

    // Resizes `layers` planes: src[l] holds src_rows rows of src_cols bytes,
    // one after another, and dst[l] receives dst_rows rows of dst_cols
    // bytes. The team follows the thread policy; the bytes never depend on
    // it. Does nothing when inq_is_own is false.
    void run(const unsigned char* const* src, unsigned char* const* dst, int layers) const;

    // Output rows [row0, row1) of every plane, on the calling thread.
    void run_rows(const unsigned char* const* src, unsigned char* const* dst, int layers, int row0,
                  int row1) const;

    // Whether the processor's vector instructions may be used (they are by
    // default, where the processor has them); the plain code gives the same
    // bytes. For comparing the two.
    static void s_allow_vector_code(bool allow);

private:
    // One filtered source row of every plane into out[l] (dst_cols values of
    // s >> 4 each).
    void filter_row(const unsigned char* const* src, int layers, int row, int16_t* const* out) const;

    int m_src_cols, m_src_rows, m_dst_cols, m_dst_rows;
    bool m_own;
    // An exact halving of both sides.
    bool m_halve;
    // Per output column: its first source column and the weights
    // a0 | a1 << 16 (for pairs of 16-bit lanes).
    std::vector<int32_t> m_xofs;
    std::vector<int32_t> m_alpha;
    // Output columns [0, m_xmax) blend two source columns, the rest copy the
    // last one.
    int m_xmax;
    bool m_words;
    // Whether the vector code reads each column's pair of bytes as a word
    // (columns far apart); otherwise the first m_blocks blocks of eight
    // output columns are shuffled out of
    // m_windows windows of 16 source bytes each: the windows' first columns
    // and the 16 byte positions each window gives (0x80 for none).
    int m_blocks;
    int m_windows;
    std::vector<int32_t> m_win_ofs;
    std::vector<uint8_t> m_win_mask;
    // Per output row: its first source row (unclamped) and the weights b0, b1.
    std::vector<int32_t> m_yofs;
    std::vector<int16_t> m_beta;
};

}  // namespace HLXVisionLib
