// Dense vector of 32-bit integers: index lists (three per triangle of a
// mesh), labels, and fixed-point values exchanged with ZVector.
#pragma once

#include <initializer_list>

class ZVector;
class ZShortVectorN;
class ZKV;
class ZKVInteger;
class ZString;
class ZWStream;
class ZRStream;

class ZIntVector
{
public:
    ZIntVector() : n(0), v(nullptr) {}
    // n elements, contents unspecified.
    explicit ZIntVector(int n);
    // n elements copied from p (unspecified when p is null).
    ZIntVector(int n, int const* p);
    ZIntVector(std::initializer_list<int> l);
    ZIntVector(ZIntVector const& o);
    ZIntVector(ZIntVector&& o) noexcept;
    // n elements of o from start; a negative n takes everything from start on.
    ZIntVector(ZIntVector const& o, int start, int n);
    // Real to fixed point with shift fraction bits, rounded to nearest with
    // halves down.
    ZIntVector(ZVector const& rv, int shift);
    // Defined with ZShortVectorN.
    explicit ZIntVector(ZShortVectorN const& sv);
    // kv must be an integer key-value (any count).
    explicit ZIntVector(ZKV const* kv);
    ~ZIntVector();

    ZIntVector& operator=(ZIntVector const& o);
    ZIntVector& operator=(ZIntVector&& o) noexcept;

    // Only for a vector that owns no array.
    void init(int n, int const* p);
    // Empties the vector first.
    void init(ZKV const* kv);
    // New key-value entry owned by the caller.
    ZKVInteger* store(ZString const& name) const;

    int inq_size() const { return n; }
    int no_elements() const { return n; }
    bool is_empty() const { return n == 0; }
    int* inq_data() { return v; }
    int const* inq_data() const { return v; }
    int& operator[](int i) { return v[i]; }
    int const& operator[](int i) const { return v[i]; }

    void set_size(int n);
    void truncate(int n);
    void insert_elements(int pos, int count);
    void remove_elements(int pos, int count);
    // this[i] = o[start + i]; a negative count means count(o) - start.
    void copy_from(ZIntVector const& o, int start, int count);
    void set_zero();
    void fill(int x);

    ZIntVector& operator+=(ZIntVector const& o);
    ZIntVector& operator-=(ZIntVector const& o);
    ZIntVector operator+(ZIntVector const& o) const;
    ZIntVector operator-(ZIntVector const& o) const;
    ZIntVector& operator*=(int k);
    // Truncates toward zero.
    ZIntVector& operator/=(int k);
    // Different counts are unequal.
    bool operator==(ZIntVector const& o) const;
    bool operator!=(ZIntVector const& o) const;

    int inq_sum_square() const;
    int inq_max_abs() const;

    // Count as one int, then the elements.
    void store(ZWStream& s) const;
    bool load(ZRStream& s);

private:
    void release();
    bool check_operand(ZIntVector const& o, int line) const;

    int n;
    int* v;
};
