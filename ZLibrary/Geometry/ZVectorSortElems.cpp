#include "ZLibrary/Geometry/ZVectorSortElems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZLibrary/Geometry/ZVector.h"

ZVectorSortElems::ZVectorSortElems(ZVector const& v) : n(v.inq_size()), idx(nullptr)
{
    if (n <= 0) {
        n = 0;
        return;
    }
    idx = new int[n];
    for (int i = 0; i < n; ++i)
        idx[i] = i;
    // Largest first. NaN compares with nothing, so NaN elements are ranked
    // after all others to keep the order a strict weak ordering; equal
    // elements keep their index order. The comparison reads only v.
    double const* d = v.inq_data();
    std::stable_sort(idx, idx + n, [d](int a, int b) {
        bool na = std::isnan(d[a]);
        bool nb = std::isnan(d[b]);
        if (na || nb)
            return !na && nb;
        return d[a] > d[b];
    });
}

ZVectorSortElems::ZVectorSortElems(ZVectorSortElems const& o) : n(o.n), idx(nullptr)
{
    if (n > 0) {
        idx = new int[n];
        std::memcpy(idx, o.idx, sizeof(int) * size_t(n));
    }
}

ZVectorSortElems& ZVectorSortElems::operator=(ZVectorSortElems const& o)
{
    if (this == &o)
        return *this;
    int* ni = nullptr;
    if (o.n > 0) {
        ni = new int[o.n];
        std::memcpy(ni, o.idx, sizeof(int) * size_t(o.n));
    }
    delete[] idx;
    idx = ni;
    n = o.n;
    return *this;
}

ZVectorSortElems::~ZVectorSortElems()
{
    delete[] idx;
}
