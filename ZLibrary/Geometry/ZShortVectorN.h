// Vector of 16-bit signed integers standing for reals in fixed point. The
// number of fraction bits is never stored: conversions take it from the
// caller as a shift s, and a real v is held as the integer nearest to v * 2^s.
//
// Storage is allocated for the count rounded up to a multiple of 4 and the
// elements past the count are 0, so that kernels may work in groups of four.
#pragma once

struct ZByteVectorN;
class ZVector;
class ZMatrix33;
class ZKV;
class ZKVInteger;
class ZString;
class ZWStream;
class ZRStream;

// Real to 16-bit fixed point: ceil(x - 0.5) (halves go down), saturated to
// -32768 .. 32767; NaN gives -32768. x is the value already scaled by 2^s.
short zfixed16(double x);

class ZShortVectorN
{
public:
    // Largest count accepted from a stream.
    static constexpr int max_stream_count = 9999999;

    ZShortVectorN() : n(0), v(nullptr) {}
    // n elements; their values are unspecified until written.
    explicit ZShortVectorN(int n);
    // n elements copied from src (unspecified when src is null).
    ZShortVectorN(int n, short const* src);
    ZShortVectorN(ZShortVectorN const& o);
    ZShortVectorN(ZShortVectorN&& o) noexcept;
    // n elements of src from start; a negative n takes the rest of src.
    ZShortVectorN(ZShortVectorN const& src, int start, int n);
    // The bytes sign-extended.
    explicit ZShortVectorN(ZByteVectorN const& b);
    // From an integer key-value entry (any count), low 16 bits of each value;
    // an entry of another kind throws the document's wrong-type error.
    explicit ZShortVectorN(ZKV const* kv);
    // Real to fixed point with scale 2^s (s may be negative).
    ZShortVectorN(ZVector const& rv, int s);
    ~ZShortVectorN();

    // Equal counts copy into the existing storage.
    ZShortVectorN& operator=(ZShortVectorN const& o);
    ZShortVectorN& operator=(ZShortVectorN&& o) noexcept;

    // Replaces the storage by n elements copied from src; returns true.
    bool init(int n, short const* src);
    // Releases the storage, then reads kv as the constructor does.
    void init(ZKV const* kv);
    // New decimal integer entry owned by the caller.
    ZKVInteger* store(ZString const& name) const;

    int inq_size() const { return n; }
    int no_elements() const { return n; }
    bool is_empty() const { return n == 0; }
    short* inq_data() { return v; }
    short const* inq_data() const { return v; }
    short& operator[](int i) { return v[i]; }
    short const& operator[](int i) const { return v[i]; }

    // Nothing when n equals the count; otherwise new storage of n
    // unspecified elements (old values are not kept). Returns true.
    bool set_size(int n);
    void set_zero();
    void fill(short x);
    // Lowers the count when n is below it; the storage stays.
    void truncate(int n);
    // Adds the elements of o after the existing ones.
    void append(ZShortVectorN const& o);
    // Writes o over elements pos .. pos + count(o) - 1; the count stays.
    void insert(ZShortVectorN const& o, int pos);
    // Inserts count zero elements before element pos.
    void insert_elements(int pos, int count);
    // Removes elements start .. start + count - 1.
    void remove_elements(int start, int count);
    // this[i] = src[start + i] for i < count; a negative count takes the
    // rest of src from start. The count of this vector does not change.
    void copy_from(ZShortVectorN const& src, int start, int count);
    // e += ceil((to - e) * t - 0.5) per element, in 16 bits. Nothing for
    // t == 0, differing counts or an empty vector.
    void interpolate_to(ZShortVectorN const& to, double t);

    // 32-bit sums (wrapping).
    int inq_sum_elements() const;
    int inq_sum_sqr_elements() const;

    // Element-wise with 16-bit wrap-around, over this vector's count.
    ZShortVectorN& operator+=(ZShortVectorN const& o);
    ZShortVectorN& operator-=(ZShortVectorN const& o);
    // Each element times f, truncated toward zero, kept in 16 bits.
    ZShortVectorN& operator*=(double f);
    bool operator==(ZShortVectorN const& o) const;
    bool operator!=(ZShortVectorN const& o) const { return !(*this == o); }

    // count(rv) elements with scale 2^s (s may be negative).
    void set_vector(ZVector const& rv, int s);
    // n elements from the first n of rv with scale 2^s.
    void set_vector(ZVector const& rv, int n, int s);
    // out gets count elements e_i / 2^s (previous contents discarded).
    void get_vector(ZVector* out, int s) const;
    // Maps the interleaved points (x0, y0, x1, y1, ...) through m, each
    // coordinate taken with s fraction bits; a last odd element stays.
    void transform(ZMatrix33 const& m, int s);

    // Count as a 32-bit integer, then 16-bit elements (big-endian).
    void store(ZWStream& s) const;
    // False, with the vector unchanged, for a count below 0, above
    // max_stream_count or beyond the bytes the stream has left; false after
    // the first element the stream fails on.
    bool load(ZRStream& s);
    int inq_store_size() const { return 2 * n + 4; }

private:
    void release();
    bool check_operand(ZShortVectorN const& o, int line) const;

    int n;
    short* v;
};
