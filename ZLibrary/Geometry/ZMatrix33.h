// 3x3 matrix used as a homogeneous plane transform (and as a small 3-D
// rotation). Row-major elements m[0..8]; points are column vectors
// multiplied from the right, so an affine map keeps its linear part in
// m0, m1, m3, m4 and its translation in m2, m5.
#pragma once

#include <QPointF>

#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Geometry/ZVector3.h"

class ZRect;
class ZQuad;

class ZMatrix33
{
public:
    enum ZMatrix33_init : int
    {
        ZMatrix33_identity = 0,
        ZMatrix33_zero = 1
    };
    enum ZMatrix33_init_d : int
    {
        ZMatrix33_rotation = 0,
        ZMatrix33_rotation_x = 1,
        ZMatrix33_rotation_y = 2,
        ZMatrix33_rotation_z = 3,
        ZMatrix33_uniform_scale = 4
    };
    enum ZMatrix33_init_v : int
    {
        ZMatrix33_translation = 0,
        ZMatrix33_scale_xy = 1
    };
    enum ZMatrix33_init_dv : int
    {
        ZMatrix33_rotation_about = 0,
        ZMatrix33_uniform_scale_about = 1
    };
    enum ZMatrix33_init_vv : int
    {
        ZMatrix33_scale_xy_about = 0
    };
    enum ZMatrix33_init_vdd : int
    {
        ZMatrix33_translate_rotate_scale = 0
    };

    double m[9];

    // Elements unset.
    ZMatrix33() {}
    // A kind outside the listed values warns and leaves the matrix unset.
    explicit ZMatrix33(ZMatrix33_init k);
    ZMatrix33(ZMatrix33_init_d k, double a);
    ZMatrix33(ZMatrix33_init_v k, ZVector2 const& v);
    ZMatrix33(ZMatrix33_init_dv k, double a, ZVector2 const& c);
    ZMatrix33(ZMatrix33_init_vv k, ZVector2 const& s, ZVector2 const& c);
    ZMatrix33(ZMatrix33_init_vdd k, ZVector2 const& t, double a, double s);
    // [a, b, 0; c, d, 0; 0, 0, 1].
    ZMatrix33(double a, double b, double c, double d);
    ZMatrix33(double m0, double m1, double m2, double m3, double m4, double m5,
              double m6, double m7, double m8);
    ZMatrix33(ZMatrix33 const& o) = default;
    ZMatrix33& operator=(ZMatrix33 const& o) = default;

    double& operator[](int i) { return m[i]; }
    double operator[](int i) const { return m[i]; }

    void set_identity();
    void set_zero();
    void set_rotation(double a);
    void set_scale(double s);
    // Kinds 1 to 3 only; any other kind leaves the matrix unchanged.
    void set_3d_rotation(ZMatrix33_init_d k, double a);
    void set_translation(ZVector2 const& t);
    void set_scale(ZVector2 const& s);
    void set_rotation(double a, ZVector2 const& c);
    void set_scale(double s, ZVector2 const& c);
    void set_scale(ZVector2 const& s, ZVector2 const& c);
    void set_translate_rotate_scale(ZVector2 t, double a, double s);

    ZVector3 inq_row(int i) const;
    ZVector3 inq_col(int i) const;
    void set_row(int i, ZVector3 const& v);
    void set_col(int i, ZVector3 const& v);

    double inq_determinant() const;
    ZMatrix33 inq_transpose() const;
    void transpose();
    // Exact inverse; throws ZException("ZMATH", 2) when the determinant is
    // exactly 0 (invert then leaves the matrix unchanged).
    ZMatrix33 inq_inverse() const;
    void invert();

    // this x b: applied to points, b acts first.
    ZMatrix33 operator*(ZMatrix33 const& b) const;
    ZMatrix33& operator*=(ZMatrix33 const& b);
    // Affine image; the bottom row is ignored.
    ZVector2 operator*(ZVector2 const& p) const;
    QPointF operator*(QPointF const& p) const;
    // Linear part only, for displacements.
    ZVector2 vector_transform(ZVector2 const& v) const;
    ZVector3 operator*(ZVector3 const& v) const;

    bool inq_is_translate_scale_only() const;
    double find_2d_scale() const;
    // Splits a similarity into translation, angle and scale; returns whether
    // the matrix is one. The outputs are written in either case.
    bool decompose_affine(ZVector2* t, double* a, double* s) const;
    // The similarity mapping src[0], src[1] onto dst[0], dst[1] (a plain
    // translation when either pair coincides).
    void find_transform(ZVector2 const* src, ZVector2 const* dst);
};

// Each corner mapped by the point product; a null argument gives a null quad.
ZQuad operator*(ZMatrix33 const& m, ZQuad const& q);
ZQuad operator*(ZMatrix33 const& m, ZRect const& r);
