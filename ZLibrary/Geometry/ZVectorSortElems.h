// Order of a vector's elements by value, largest first.
#pragma once

class ZVector;

class ZVectorSortElems
{
public:
    explicit ZVectorSortElems(ZVector const& v);
    ZVectorSortElems(ZVectorSortElems const& o);
    ZVectorSortElems& operator=(ZVectorSortElems const& o);
    ~ZVectorSortElems();

    int inq_size() const { return n; }
    // Index in the sorted vector of the element at rank r (0 = largest).
    int inq_rank(int r) const { return idx[r]; }

private:
    int n;
    int* idx;
};
