// Inner loops of the dense matrix code (ZMatrix, ZSymTriDiagMat), written so
// that every element receives exactly the operations of the plain loop, in
// the same order: one multiplication and one addition per term, never fused
// (the build forbids contraction). Vectors only ever run across independent
// elements, so the values are those of the plain loops whatever the vector
// width. On x86-64 an AVX2 build of each loop is chosen at run time when the
// processor has it; both builds give the same bits.
#pragma once

namespace zmatrix {

// p (rows x cols, row by row) := a (rows x inner) * b (inner x cols): each
// element is summed from +0.0 over k ascending, p_ij = (..(0 + a_i0 b_0j) +
// a_i1 b_1j) + ...), blocked over rows, columns and k (a partial sum is
// stored and resumed exactly). team: the rows are shared out on the OpenMP
// thread team; the values do not depend on it.
void product(const double* a, const double* b, double* p, int rows, int inner, int cols,
             bool team);

// y[j] += x * r[j] for j < n (each element one multiplication, one addition).
void axpy(double* y, const double* r, double x, int n);
// y[j] += x[k] * z[k * ldz + j] for k = 0 .. nk - 1 in turn, for j < n: the
// transposed matrix-vector product with each element summed over k
// ascending onto its present value.
void accumulate_rows(double* y, const double* z, long ldz, const double* x, int nk, int n);
// y[j] -= x * r[j] for j < n.
void axmy(double* y, const double* r, double x, int n);
// z[k] -= (f * e[k] + g * v[k]) for k < n: one row of the rank-2 update of
// the tridiagonal reduction.
void rank2_row(double* z, const double* e, const double* v, double f, double g, int n);
// The plane rotation of two rows: for k < n, t = y[k], y[k] = s x[k] + c t,
// x[k] = c x[k] - s t.
void rotate(double* x, double* y, double s, double c, int n);

// Whether the processor-specific builds above are used (when the processor
// has them); for comparing both in tests.
void set_simd_enabled(bool on);
bool inq_simd_active();

}  // namespace zmatrix
