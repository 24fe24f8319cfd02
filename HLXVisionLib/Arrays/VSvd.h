// The Golub-Reinsch singular value decomposition on 1-based column storage,
// and its entry point for the core library's matrices.
//
// svdcmp: a has n + 1 column pointers, each to m + 1 doubles; a[j][i] is
// element (row i, column j), i = 1..m, j = 1..n (index 0 unused). w has
// n + 1 entries, v n + 1 pointers to n + 1 doubles. On return a holds the
// left singular vectors (a[k][i] component i of vector k), w[k] the
// singular values (non-negative, unsorted) and v[k][j] component j of the
// k-th right singular vector: A(i, j) = sum_k a[k][i] w[k] v[k][j]. A
// value that has not converged after 30 sweeps keeps its last sweep.
#pragma once

class ZMatrix;

namespace HLXVisionLib {

void svdcmp(double** a, int m, int n, double* w, double** v);
// sqrt(a^2 + b^2) without overflow or destructive underflow.
double svd_pythag(double a, double b);
// A (m x n) is read; U (m x n), W (at least n x n) and V (n x n) come with
// their sizes and receive the unsorted factors, A = U W V^T: the columns of
// V are the right singular vectors. Only the diagonal of W is written.
void compute_svd(ZMatrix* A, ZMatrix* U, ZMatrix* W, ZMatrix* V);

}  // namespace HLXVisionLib
