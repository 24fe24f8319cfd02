/*
 * Finds the brightest local average in a region: a pixel visited with enough weight has a small
 * box around it averaged, and the best box so far is kept in the caller's four ints. The box sums
 * stay in the object between calls, together with the map and bounds they belong to, so
 * process_pixel can have add_block touch just the strips that changed. The record's score is
 * compared before it is ever written, so the caller has to set it before the walk.
 */
#include "Beautifier/PixelOps/FindWhitePointPixelOperation.h"

#include "Beautifier/PixelOps/ColourSamples.h"

#include <algorithm>

template <class T>
void FindWhitePointPixelOperation<T>::add_block(const ZGeneralPixelMap* map, long long c0, long long c1, long long r0,
                                                long long r1, int sign)
{
    for (long long r = r0; r <= r1; ++r)
        for (long long c = c0; c <= c1; ++c) {
            const unsigned char* p = map->inq_pixel(int(c), int(r));
            for (int k = 0; k < 3; ++k)
                m_sum[k] += sign * ColourSamples<T>::read(p, k);
        }
}

template <class T>
void FindWhitePointPixelOperation<T>::process_pixel(double w, double, double, double, ZGeneralPixelMap* map, int x,
                                                    int y, int, int, int half_height, Extra extra, int xa, int xb,
                                                    int ya, int yb)
{
    int* record = reinterpret_cast<int*>(extra);
    // Returning here leaves the sums and the stored bounds matching each other, so the next
    // accepted pixel can still build on them.
    if (w < 0.3 || !record)
        return;
    const long long b = std::max(1, half_height / 8);
    const long long c0 = std::max<long long>(x - b, xa), c1 = std::min<long long>(x + b, (long long)xb - 1);
    const long long r0 = std::max<long long>(y - b, ya), r1 = std::min<long long>(y + b, (long long)yb - 1);
    if (c0 > c1 || r0 > r1)
        return;
    // The sums of the box: carried from the last box when it shares the
    // columns or the rows and overlaps, else summed anew.
    const long long* o = m_box;
    // The + 1 admits boxes that merely touch. With a gap the strips below would take away rows
    // never added: old rows 0..4 and new rows 7..11 would subtract 0..6.
    const bool same_columns = m_has_box && m_map == map && o[0] == c0 && o[1] == c1 && r0 <= o[3] + 1 && o[2] <= r1 + 1;
    const bool same_rows = m_has_box && m_map == map && o[2] == r0 && o[3] == r1 && c0 <= o[1] + 1 && o[0] <= c1 + 1;
    if (same_columns) {
        if (r0 > o[2])
            add_block(map, c0, c1, o[2], r0 - 1, -1);
        if (r0 < o[2])
            add_block(map, c0, c1, r0, o[2] - 1, 1);
        if (r1 > o[3])
            add_block(map, c0, c1, o[3] + 1, r1, 1);
        if (r1 < o[3])
            add_block(map, c0, c1, r1 + 1, o[3], -1);
    } else if (same_rows) {
        if (c0 > o[0])
            add_block(map, o[0], c0 - 1, r0, r1, -1);
        if (c0 < o[0])
            add_block(map, c0, o[0] - 1, r0, r1, 1);
        if (c1 > o[1])
            add_block(map, o[1] + 1, c1, r0, r1, 1);
        if (c1 < o[1])
            add_block(map, c1 + 1, o[1], r0, r1, -1);
    } else {
        m_sum[0] = m_sum[1] = m_sum[2] = 0;
        add_block(map, c0, c1, r0, r1, 1);
    }
    m_map = map;
    m_has_box = true;
    m_box[0] = c0, m_box[1] = c1, m_box[2] = r0, m_box[3] = r1;

    // At least 1, since empty boxes have returned above.
    const long long count = (c1 - c0 + 1) * (r1 - r0 + 1);
    int mean[3];
    for (int k = 0; k < 3; ++k)
        mean[k] = int(m_sum[k] / count);
    const int score = mean[0] + mean[1] + mean[2];
    // On a tie the box found earlier stays.
    if (score > record[3]) {
        record[0] = mean[0];
        record[1] = mean[1];
        record[2] = mean[2];
        record[3] = score;
    }
}

template class FindWhitePointPixelOperation<unsigned char>;
template class FindWhitePointPixelOperation<unsigned short>;
