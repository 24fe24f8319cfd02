// Dense vector of doubles. Also used as a point vector: 2k elements holding
// k points as x0, y0, x1, y1, ...
#pragma once

#include <initializer_list>

#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Geometry/ZVector3.h"

class ZIntVector;
class ZShortVectorN;
class ZMatrix33;
class ZKV;
class ZKVFloat;
class ZString;

class ZVector
{
public:
    ZVector() : n(0), v(nullptr) {}
    // n elements, all 0.0.
    explicit ZVector(int n);
    ZVector(ZVector const& o);
    ZVector(ZVector&& o) noexcept;
    // n elements of o from start; a negative n, or one reaching past the end,
    // takes everything from start on.
    ZVector(ZVector const& o, int start, int n);
    ZVector(std::initializer_list<double> l);
    explicit ZVector(ZVector3 const& p);
    // Fixed point with shift fraction bits to real.
    ZVector(ZIntVector const& iv, int shift);
    // Defined with ZShortVectorN.
    ZVector(ZShortVectorN const& sv, int shift);
    // kv must be a float key-value (any count).
    explicit ZVector(ZKV const* kv);
    ~ZVector();

    ZVector& operator=(ZVector const& o);
    ZVector& operator=(ZVector&& o) noexcept;

    // Releases the own array first, then takes kv's count and values.
    void init(ZKV const* kv);
    // New key-value entry owned by the caller.
    ZKVFloat* store(ZString const& name) const;

    int inq_size() const { return n; }
    int no_elements() const { return n; }
    bool is_empty() const { return n == 0; }
    double* inq_data() { return v; }
    double const* inq_data() const { return v; }
    double& operator[](int i) { return v[i]; }
    double const& operator[](int i) const { return v[i]; }
    // Element 0 (0.0 for an empty vector).
    operator double() const { return n > 0 ? v[0] : 0.0; }

    // Point i of a point vector.
    ZVector2 inq_point(int i) const { return ZVector2(v[2 * i], v[2 * i + 1]); }
    void set_point(int i, ZVector2 const& p) { v[2 * i] = p.x; v[2 * i + 1] = p.y; }
    int no_points() const { return n / 2; }

    // Growth reallocates; unless discard, old elements are kept and new
    // ones are 0.0. A smaller n only lowers the count.
    void set_size(int n, bool discard);
    void shrink(int n);
    void append(ZVector const& o);
    void insert_element(int i, double x);
    void insert_element_at_end(double x);
    void remove_element(int i);
    void remove_elements(int i, int count);
    // First count elements of o to positions start...; count -1 means all
    // of o, any other count below 1 copies nothing.
    void set_sub_vector(ZVector const& o, int start, int count);

    void set_zero();
    void fill(double x);
    void set_to_square();
    void set_to_sqrt();
    void set_to_abs();
    // Floor at x (NaN stays NaN).
    void set_to_max(double x);
    // Ceiling at x (NaN stays NaN).
    void set_to_min(double x);
    void add(double x);
    ZVector& operator*=(double k);
    ZVector& operator/=(double k);
    ZVector& operator+=(ZVector const& o);
    ZVector& operator-=(ZVector const& o);
    void multiply_elements_by(ZVector const& o);
    void divide_elements_by(ZVector const& o);
    // this[i] += s * o[i].
    void add_scaled(double s, ZVector const& o);

    ZVector operator+(ZVector const& o) const;
    ZVector operator-(ZVector const& o) const;
    ZVector operator-() const;
    ZVector operator*(double k) const;
    ZVector operator/(double k) const;
    // Over this vector's count; an empty left operand equals anything.
    bool operator==(ZVector const& o) const;
    bool operator!=(ZVector const& o) const;

    double length_sqd() const;
    double length() const;
    double calc_sum() const;
    double inq_dot_product(ZVector const& o) const;
    // Population mean and standard deviation.
    void calc_mean_and_sd(double& mean, double& sd) const;
    // Weighted Gaussian smoothing with kernel exp(-d^2 / s) over radius
    // ceil(4 s - 0.5); w holds one weight per element.
    void blur(double s, ZVector const& w);

    // Adds d to every point of a point vector.
    void add_offset(ZVector2 const& d);
    // Maps every point of a point vector; defined with ZMatrix33.
    void transform(ZMatrix33 const& m);

private:
    void release();
    bool check_operand(ZVector const& o, int line) const;

    int n;
    double* v;
};

ZVector operator*(double k, ZVector const& o);

// Cross product of the first three elements of a and b.
ZVector cross_product(ZVector& a, ZVector& b);
