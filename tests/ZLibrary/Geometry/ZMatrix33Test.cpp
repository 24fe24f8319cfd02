#include "ZLibrary/Geometry/ZMatrix33.h"

#include <cmath>
#include <gtest/gtest.h>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

using M = ZMatrix33;

void expect_matrix(ZMatrix33 const& m, std::initializer_list<double> want, double tol = 1e-12)
{
    int i = 0;
    for (double w : want)
    {
        EXPECT_NEAR(m.m[i], w, tol) << "element " << i;
        ++i;
    }
}

void expect_point(ZVector2 const& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

}  // namespace

TEST(ZMatrix33, KindConstructors)
{
    double const a = 0.3, c = std::cos(a), s = std::sin(a);
    expect_matrix(M(M::ZMatrix33_identity), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_zero), {0, 0, 0, 0, 0, 0, 0, 0, 0});
    expect_matrix(M(M::ZMatrix33_rotation, a), {c, -s, 0, s, c, 0, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_rotation_x, a), {1, 0, 0, 0, c, -s, 0, s, c});
    expect_matrix(M(M::ZMatrix33_rotation_y, a), {c, 0, s, 0, 1, 0, -s, 0, c});
    expect_matrix(M(M::ZMatrix33_rotation_z, a), {c, -s, 0, s, c, 0, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_uniform_scale, 3.0), {3, 0, 0, 0, 3, 0, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_translation, ZVector2(2, 5)), {1, 0, 2, 0, 1, 5, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_scale_xy, ZVector2(2, 5)), {2, 0, 0, 0, 5, 0, 0, 0, 1});
    ZVector2 const ctr(2, 3);
    expect_matrix(M(M::ZMatrix33_rotation_about, a, ctr),
                  {c, -s, 3 * s + 2 * (1 - c), s, c, 3 * (1 - c) - 2 * s, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_uniform_scale_about, 4.0, ctr), {4, 0, -6, 0, 4, -9, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_scale_xy_about, ZVector2(2, 3), ctr), {2, 0, -2, 0, 3, -6, 0, 0, 1});
    expect_matrix(M(M::ZMatrix33_translate_rotate_scale, ZVector2(3, 4), a, 2.0),
                  {2 * c, -2 * s, 3, 2 * s, 2 * c, 4, 0, 0, 1});
    expect_matrix(M(1, 2, 3, 4), {1, 2, 0, 3, 4, 0, 0, 0, 1});
    expect_matrix(M(1, 2, 3, 4, 5, 6, 7, 8, 9), {1, 2, 3, 4, 5, 6, 7, 8, 9});
}

TEST(ZMatrix33, BadKindsWarnWithTheirLine)
{
    struct Case
    {
        int line;
        void (*make)();
    };
    Case const cases[] = {
        {108, [] { M m(static_cast<M::ZMatrix33_init>(2)); (void)m; }},
        {128, [] { M m(static_cast<M::ZMatrix33_init_d>(5), 1.0); (void)m; }},
        {128, [] { M m(static_cast<M::ZMatrix33_init_d>(-1), 1.0); (void)m; }},
        {145, [] { M m(static_cast<M::ZMatrix33_init_v>(2), ZVector2()); (void)m; }},
        {162, [] { M m(static_cast<M::ZMatrix33_init_dv>(2), 1.0, ZVector2()); (void)m; }},
        {177, [] { M m(static_cast<M::ZMatrix33_init_vv>(1), ZVector2(), ZVector2()); (void)m; }},
        {193, [] { M m(static_cast<M::ZMatrix33_init_vdd>(1), ZVector2(), 1.0, 1.0); (void)m; }},
    };
    for (Case const& c : cases)
    {
        GeomWarnCapture cap;
        c.make();
        EXPECT_EQ(cap.count, 1) << c.line;
        EXPECT_EQ(cap.text, "Invalid constructor value for ZMatrix33.");
        EXPECT_EQ(cap.file, "ZMatrix33");
        EXPECT_EQ(cap.line, c.line);
    }
    GeomWarnCapture quiet;
    M ok(M::ZMatrix33_rotation, 1.0);
    EXPECT_EQ(quiet.count, 0);
}

TEST(ZMatrix33, Setters)
{
    M m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    m.set_identity();
    expect_matrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    m.set_zero();
    expect_matrix(m, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    m.set_scale(2.0);
    expect_matrix(m, {2, 0, 0, 0, 2, 0, 0, 0, 1});
    m.set_translation(ZVector2(1, 2));
    expect_matrix(m, {1, 0, 1, 0, 1, 2, 0, 0, 1});
    m.set_scale(ZVector2(3, 4));
    expect_matrix(m, {3, 0, 0, 0, 4, 0, 0, 0, 1});
    m.set_scale(2.0, ZVector2(1, 1));
    expect_matrix(m, {2, 0, -1, 0, 2, -1, 0, 0, 1});
    m.set_scale(ZVector2(2, 3), ZVector2(1, 1));
    expect_matrix(m, {2, 0, -1, 0, 3, -2, 0, 0, 1});
    m.set_rotation(M_PI);
    expect_matrix(m, {-1, 0, 0, 0, -1, 0, 0, 0, 1});
    m.set_rotation(M_PI, ZVector2(1, 1));
    expect_matrix(m, {-1, 0, 2, 0, -1, 2, 0, 0, 1});
    m.set_translate_rotate_scale(ZVector2(5, 6), 0.0, 3.0);
    expect_matrix(m, {3, 0, 5, 0, 3, 6, 0, 0, 1});

    m.set_3d_rotation(M::ZMatrix33_rotation_x, M_PI / 2);
    expect_matrix(m, {1, 0, 0, 0, 0, -1, 0, 1, 0});
    M const before = m;
    m.set_3d_rotation(M::ZMatrix33_uniform_scale, 5.0);  // not a 3-D rotation kind
    expect_matrix(m, {before.m[0], before.m[1], before.m[2], before.m[3], before.m[4],
                      before.m[5], before.m[6], before.m[7], before.m[8]}, 0.0);
}

TEST(ZMatrix33, RowsColumnsAndTranspose)
{
    M m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.inq_row(1), ZVector3(4, 5, 6));
    EXPECT_EQ(m.inq_col(2), ZVector3(3, 6, 9));
    m.set_row(0, ZVector3(-1, -2, -3));
    m.set_col(1, ZVector3(10, 11, 12));
    expect_matrix(m, {-1, 10, -3, 4, 11, 6, 7, 12, 9}, 0.0);
    expect_matrix(m.inq_transpose(), {-1, 4, 7, 10, 11, 12, -3, 6, 9}, 0.0);
    m.transpose();
    expect_matrix(m, {-1, 4, 7, 10, 11, 12, -3, 6, 9}, 0.0);
}

TEST(ZMatrix33, PointProducts)
{
    expect_point(M(M::ZMatrix33_rotation, M_PI / 2) * ZVector2(1, 0), 0, 1);

    M const m(2, 3, 5, 7, 11, 13, 0, 0, 1);
    expect_point(m * ZVector2(1, 2), 13, 42, 0.0);
    // The bottom row is ignored: no perspective division.
    M const odd(2, 3, 5, 7, 11, 13, 1, 1, 1);
    expect_point(odd * ZVector2(1, 2), 13, 42, 0.0);
    expect_point(m.vector_transform(ZVector2(1, 2)), 8, 29, 0.0);

    QPointF const q = m * QPointF(1, 2);
    EXPECT_EQ(q, QPointF(13, 42));

    ZVector3 const v = odd * ZVector3(1, 2, 3);
    EXPECT_EQ(v, ZVector3(23, 68, 6));

    ZVector2 const fixed(1, 1);
    for (double a : {0.1, 1.0, 2.5, -4.0})
    {
        ZVector2 const r = M(M::ZMatrix33_rotation_about, a, fixed) * fixed;
        expect_point(r, 1, 1);
    }
}

TEST(ZMatrix33, ProductsCompose)
{
    M const a(M::ZMatrix33_translation, ZVector2(5, 0));
    M const b(M::ZMatrix33_uniform_scale, 2.0);
    expect_point((a * b) * ZVector2(1, 1), 7, 2);
    expect_point((b * a) * ZVector2(1, 1), 12, 2);

    M const g(1, 2, 3, 4, 5, 6, 7, 8, 10);
    M const h(0, 1, 2, 3, 4, 5, 6, 7, 9);
    M const gh = g * h;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(gh.m[3 * i + j], g.inq_row(i).inq_dot_product(h.inq_col(j)));

    M c = a;
    c *= b;
    expect_point(c * ZVector2(1, 1), 7, 2);
}

TEST(ZMatrix33, InverseAndSingularMatrix)
{
    M const id(M::ZMatrix33_identity);
    expect_matrix(id.inq_inverse(), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0);

    M const g(2, 1, 3, 0, 4, 5, 1, 0, 6);
    M const gi = g.inq_inverse();
    expect_matrix(g * gi, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    expect_matrix(gi * g, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    M const trs(M::ZMatrix33_translate_rotate_scale, ZVector2(3, -2), 0.7, 2.5);
    ZVector2 const p(1.5, -4);
    expect_point(trs.inq_inverse() * (trs * p), p.x, p.y);

    M const singular(1, 2, 0, 2, 4, 0, 0, 0, 1);
    try
    {
        singular.inq_inverse();
        ADD_FAILURE() << "no exception";
    }
    catch (ZException& e)
    {
        EXPECT_STREQ(e.tag, "ZMATH");
        EXPECT_EQ(e.error_id, 2);
    }

    M s = singular;
    EXPECT_THROW(s.invert(), ZException);
    expect_matrix(s, {1, 2, 0, 2, 4, 0, 0, 0, 1}, 0.0);

    M t = trs;
    t.invert();
    expect_point(t * (trs * p), p.x, p.y);
}

TEST(ZMatrix33, ScaleQueries)
{
    EXPECT_TRUE(M(2, 0, 0, 3).inq_is_translate_scale_only());
    EXPECT_TRUE(M(2, 0, 7, 0, 3, 8, 1, 1, 1).inq_is_translate_scale_only());
    EXPECT_FALSE(M(2, 1e-300, 0, 3).inq_is_translate_scale_only());
    EXPECT_FALSE(M(2, 0, -1e-300, 3).inq_is_translate_scale_only());

    EXPECT_NEAR(M(M::ZMatrix33_translate_rotate_scale, ZVector2(1, 1), 0.4, 3.0).find_2d_scale(), 3.0,
                1e-12);
    EXPECT_EQ(M(1, 0, 0, -1).find_2d_scale(), 0.0);  // a mirror has no similarity scale
}

TEST(ZMatrix33, DecomposeAffine)
{
    ZVector2 t;
    double a = 9, s = 9;
    M const trs(M::ZMatrix33_translate_rotate_scale, ZVector2(3, 4), -0.5, 2.0);
    EXPECT_TRUE(trs.decompose_affine(&t, &a, &s));
    expect_point(t, 3, 4);
    EXPECT_NEAR(a, -0.5, 1e-12);
    EXPECT_NEAR(s, 2.0, 1e-12);

    EXPECT_TRUE(M(M::ZMatrix33_translate_rotate_scale, ZVector2(0, 0), 2.0, 0.5).decompose_affine(&t, &a, &s));
    EXPECT_NEAR(a, 2.0, 1e-12);
    EXPECT_NEAR(s, 0.5, 1e-12);

    EXPECT_FALSE(M(1, 1, 0, 0, 1, 0, 0, 0, 1).decompose_affine(&t, &a, &s));
    EXPECT_FALSE(M(1, 0, 0, 0, 1, 0, 0, 1, 1).decompose_affine(&t, &a, &s));

    // A zero linear part gives angle 0; outputs are written anyway.
    a = 9;
    EXPECT_TRUE(M(0, 0, 5, 0, 0, 6, 0, 0, 1).decompose_affine(&t, &a, &s));
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(s, 0.0);
    expect_point(t, 5, 6);
}

TEST(ZMatrix33, FindTransformFromTwoPoints)
{
    ZVector2 const src[2] = {ZVector2(0, 0), ZVector2(1, 0)};
    ZVector2 const dst[2] = {ZVector2(2, 2), ZVector2(2, 4)};
    M m;
    m.find_transform(src, dst);
    expect_point(m * ZVector2(1, 0), 2, 4);
    expect_point(m * ZVector2(0, 1), 0, 2);
    expect_point(m * ZVector2(0, 0), 2, 2);

    ZVector2 const src2[2] = {ZVector2(1, 2), ZVector2(4, 6)};
    ZVector2 const dst2[2] = {ZVector2(-1, 0), ZVector2(3, 7)};
    m.find_transform(src2, dst2);
    expect_point(m * src2[0], dst2[0].x, dst2[0].y);
    expect_point(m * src2[1], dst2[1].x, dst2[1].y);

    ZVector2 const same[2] = {ZVector2(1, 1), ZVector2(1, 1)};
    m.find_transform(same, dst);
    expect_matrix(m, {1, 0, 1, 0, 1, 1, 0, 0, 1}, 0.0);

    ZVector2 const dsame[2] = {ZVector2(3, 3), ZVector2(3, 3)};
    m.find_transform(src, dsame);
    expect_matrix(m, {1, 0, 3, 0, 1, 3, 0, 0, 1}, 0.0);

    // A source pair so close that its squared length underflows.
    ZVector2 const tiny[2] = {ZVector2(0, 0), ZVector2(1e-200, 0)};
    m.find_transform(tiny, dst);
    for (double e : m.m)
        EXPECT_TRUE(std::isfinite(e));
}

TEST(ZMatrix33, TransformsPointVectors)
{
    ZVector v{1, 2, 3, 4, 5};
    v.transform(M(M::ZMatrix33_translation, ZVector2(10, 20)));
    EXPECT_EQ(v[0], 11.0);
    EXPECT_EQ(v[1], 22.0);
    EXPECT_EQ(v[2], 13.0);
    EXPECT_EQ(v[3], 24.0);
    EXPECT_EQ(v[4], 5.0);  // a lone trailing element is not a point

    ZVector one{7};
    one.transform(M(M::ZMatrix33_translation, ZVector2(10, 20)));
    EXPECT_EQ(one[0], 7.0);
    ZVector none;
    none.transform(M(M::ZMatrix33_identity));
    EXPECT_EQ(none.inq_size(), 0);
}
