// Extract3DFrom2D: non-rigid structure from motion. A 2F x P measurement
// matrix (rows 2j, 2j + 1 the x and y of frame j, one column per point) is
// factorised by the singular value decomposition into per-frame motion and
// K 3-D basis shapes; each frame's motion splits into K basis weights and
// one rotation (its first singular triple), is completed to 3-D by cross
// products and rebuilds the frame's 3-D points.
//
// The measurement matrix's singular components are used in the order
// compute_svd returns them (unsorted); a frame's rotation is the dominant
// singular triple of its K x 6 motion blocks, signed so that basis 0's
// weight is not negative. Every intermediate matrix is kept for queries. Degenerate
// input (fewer than three points, no basis asked for, values that are not
// finite) warns and gives zero 3-D points with identity rotations; a frame
// of zero size keeps scale 1 where it would divide.
#pragma once

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <memory>

class ZRunLengthMask;
class ZRunLengthMaskArray;
class ZStatusPanel;

// Mean of the squares of all elements (0 for an empty matrix).
double get_matrix_len(ZMatrix& m);

class Extract3DFrom2D
{
public:
    Extract3DFrom2D();
    ~Extract3DFrom2D();
    Extract3DFrom2D(const Extract3DFrom2D&) = delete;
    Extract3DFrom2D& operator=(const Extract3DFrom2D&) = delete;

    // shapes: 2P x F (x, y of point i in rows 2i, 2i + 1, one frame per
    // column). For every part: mean 3-D shape (3P), per-frame offsets from
    // it (3P x F), per-frame motion relative to frame 0 (12 rows a part:
    // the 3 x 3 rotation row by row, tx, ty, scale) and the part's origin
    // (tx, ty, scale of frame 0).
    void convert_2D_matrix_to_offsets(const ZMatrix& shapes, int no_bases, ZRunLengthMaskArray& parts, ZVector& mean,
                                      ZMatrix& offsets, ZMatrix& motions, ZVector& origins, ZStatusPanel* panel);
    // One point set: 3P x F, centred and scaled; the per-frame centre and
    // scale (relative to frame 0) come back in tx, ty and scale.
    ZMatrix convert_2D_matrix(const ZMatrix& shapes, int no_bases, ZVector& tx, ZVector& ty, ZVector& scale,
                              ZStatusPanel* panel);
    // As convert_2D_matrix_to_offsets, but each part's frames (turned by
    // the plain inverse of frame 0's rotation) go through a principal
    // component analysis: its first no_modes directions become blendshape
    // columns (3P x E no_modes) and their per-frame coefficients rows of the
    // weights (E no_modes x F); the mean holds each part's frame-0 centre,
    // the motions' scale row scale - 1. Reports that it is the lesser entry.
    void convert_2D_matrix_to_blendshapes(const ZMatrix& shapes, int no_bases, ZRunLengthMaskArray& parts,
                                          int no_modes, ZVector& mean, ZMatrix& blendshapes, ZMatrix& weights,
                                          ZMatrix& motions, ZVector& origins);
    // Part by part, each part's centre added back to x, y and its scale to z.
    ZMatrix convert_2D_matrix(const ZMatrix& shapes, int no_bases, ZRunLengthMaskArray& parts);

    // Steps.
    void init(ZMatrix* w);
    void compute_UWV();
    const ZMatrix& compute(ZMatrix* w);
    void compute_weights_and_rotations(ZStatusPanel* panel);
    void extract_weights_and_rotations();
    void compute_3D_Q();
    void compute_3D_tracking_matrix();
    void enforce_orthogonality();
    void compute_orthogonality_matrix();
    double compute_residual(const ZMatrix& q) const;
    void extend_bases();
    void delete_zmatrices();

    // Queries.
    int inq_n_points() const { return point_total; }
    int inq_basis_number() const { return basis_total; }
    int inq_n_frames() const { return frame_total; }
    int inq_max_bases() const { return max_bases; }
    // Rows r, r + 1, r + 2 of the bases (3 x P); empty out of range.
    ZMatrix inq_basis(int r) const;
    ZMatrix inq_frame_rotation(int frame) const;
    ZMatrix inq_frame_rotation33(int frame) const;
    // A basis at or beyond K reads basis 0; 0 out of range.
    double inq_weight(int frame, int basis) const;
    ZMatrix inq_muo_3D_points(int frame) const;
    // The last orthogonality search's step when it stopped (0 before).
    double inq_orthogonality_step() const { return orthogonality_step; }
    const ZMatrix* inq_orthogonality() const { return orthogonality.get(); }
    const ZMatrix* inq_bases() const { return bases.get(); }
    const ZMatrix* inq_svd_w() const { return svd_w.get(); }
    const ZMatrix* inq_tracking_3d() const { return tracking_3d.get(); }
    const ZMatrix* inq_motion_3d() const { return motion_3d.get(); }
    // False after degenerate input (see the class comment).
    bool inq_valid() const { return valid; }

    void set_basis(int basis, const ZMatrix& m);
    void set_frame_rotation(int frame, const ZMatrix& m);

private:
    // One part's recovery turned into frame 0's orientation.
    struct PartRecovery {
        int points = 0;
        ZMatrix shape;          // 3Pi x F, every frame turned back
        ZVector mean;           // 3Pi, over the frames
        ZVector tx, ty, scale;  // per frame, absolute
        ZMatrix first_inverse;  // inverse of frame 0's rotation
    };
    bool recover_part(const ZMatrix& shapes, int no_bases, const ZRunLengthMask& mask, bool orthonormal,
                      ZStatusPanel* panel, PartRecovery& out);
    static bool part_fits(const ZRunLengthMask& mask, int part, int p, const char* where);
    // The part's origin (frame 0's centre and scale) and per frame its
    // rotation relative to frame 0, translation from frame 0 and scale
    // (less frame 0's when scale_offset).
    void write_motions(const PartRecovery& r, int part, bool scale_offset, ZMatrix& motions,
                       ZVector& origins) const;
    // G = U W and the K x 6 block matrix of frame j.
    ZMatrix frame_blocks(const ZMatrix& g, int frame) const;
    // Their decomposition, each pair's sign fixed by basis 0.
    void block_svd(const ZMatrix& g, int frame, ZMatrix* u, ZMatrix* w, ZMatrix* v) const;
    void set_neutral();

    std::unique_ptr<ZMatrix> shape_matrix;
    int row_total = 0;
    int point_total = 0;
    int frame_total = 0;
    int max_bases = 0;
    int basis_total = 0;
    std::unique_ptr<ZMatrix> svd_u, svd_w, svd_v;
    std::unique_ptr<ZMatrix> bases;
    std::unique_ptr<ZMatrix> basis_weights;
    std::unique_ptr<ZMatrix> frame_rotations;
    std::unique_ptr<ZMatrix> motion_3d;
    std::unique_ptr<ZMatrix> tracking_3d;
    std::unique_ptr<ZMatrix> orthogonality;
    double orthogonality_step = 0.0;
    bool valid = false;
    static constexpr int fallback_basis = 0;
};
