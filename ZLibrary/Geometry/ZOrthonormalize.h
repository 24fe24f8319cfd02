// Orthonormal columns by classical Gram-Schmidt.
#pragma once

class ZMatrix;

class ZOrthonormalize
{
public:
    // A matrix of a's shape whose columns are a's columns made orthonormal,
    // each reduced against the earlier results with coefficients taken
    // against the input column. A column of length zero (a zero column, or
    // one that depends exactly on the earlier ones) is reported and left
    // zero.
    static ZMatrix compute(ZMatrix const& a);
};
