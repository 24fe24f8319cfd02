// Fixed-point vectors and matrices read from arbitrary bytes, and run-length
// masks built from arbitrary run lists. A read must stay inside the data and
// a successful one store back to the bytes it consumed; mask operations must
// agree with a position-by-position model of the same mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortMatrixMN.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

class QuietSink : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

// A refused load ends the check. After an accepted one, the stored bytes must equal the start of
// the input; bytes left over behind them are allowed.
template <class T>
void round_trip(const uint8_t* data, size_t size, T& value)
{
    ZData in(reinterpret_cast<const unsigned char*>(data), int(size));
    ZRMemory r(in);
    if (!value.load(r))
        return;
    // The inner scope destroys the writer before out is measured and compared.
    ZData out;
    {
        ZWMemory w(&out);
        value.store(w);
    }
    size_t used = size_t(out.inq_nbytes());
    // The length is tested first, so memcmp stays inside the input.
    if (used > size || std::memcmp(out.inq_data(), data, used) != 0)
        std::abort();
}

// Expands the runs to one flag per position. Runs alternate outside and inside, starting outside:
// 2, 3, 1 gives 0 0 1 1 1 0. A negative run aborts, as its cast to size_t would be huge, so masks
// calls this only on valid lists.
std::vector<bool> decode(ZRunLengthMask const& m)
{
    std::vector<bool> out;
    ZShortVectorN const& r = m.inq_runs();
    for (int k = 0; k < r.inq_size(); ++k) {
        if (r[k] < 0)
            std::abort();
        out.insert(out.end(), size_t(r[k]), k % 2 == 1);
    }
    return out;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void masks(const uint8_t* data, size_t size)
{
    // Two run lists: the first byte says how many runs the first one has.
    if (size < 1)
        return;
    // With a first byte of 35, three runs go to a and the rest to b; either list may end up empty.
    size_t na = data[0] % 32;
    ++data;
    --size;
    std::vector<short> ra, rb;
    for (size_t i = 0; i + 1 < size; i += 2) {
        // Mostly short runs, so that the model stays small.
        int x = (data[i] << 8) | data[i + 1];
        // The top two bits pick the kind of run: 0x0045 gives 5, 0x8005 also gives 5 but can reach
        // 16383, and 0xC001 gives -16385.
        short run = (x & 0x8000) ? short(x & 0x7fff) : short(x & 0x1f);
        if ((x & 0xc000) == 0xc000)
            run = short(-run);
        (ra.size() < na ? ra : rb).push_back(run);
    }
    ZRunLengthMask a(ZShortVectorN(int(ra.size()), ra.data()));
    ZRunLengthMask b(ZShortVectorN(int(rb.size()), rb.data()));
    bool valid = true;
    for (short r : ra)
        valid = valid && r >= 0;
    for (short r : rb)
        valid = valid && r >= 0;

    // Data operations refuse bad runs and short arrays; they must never
    // reach outside the arrays.
    ZShortVectorN small(5);
    small.set_zero();
    ZShortVectorN packed;
    // These calls come before the test of valid, so that negative runs reach them too.
    a.pack(small, packed, 1);
    a.add_data(packed, 2, &small);
    ZShortMatrixMN model(3, 2);
    a.fp_multiply_and_add_data(model, ZShortVectorN(2), 12, 1, &small);
    if (!valid)
        return;

    std::vector<bool> ma = decode(a), mb = decode(b);
    if (ma.size() > 200000 || mb.size() > 200000)
        return;
    check(int(ma.size()) == a.inq_total_length());

    ZRunLengthMask c(a);
    c.compact();
    check(decode(c) == ma);
    ZRunLengthMask inv(a);
    inv.invert();
    std::vector<bool> mi = decode(inv);
    check(mi.size() == ma.size());
    for (size_t i = 0; i < ma.size(); ++i)
        check(mi[i] != ma[i]);

    // The expected index counts the inside positions before p: flags 0 1 1 0 1 give -1 0 1 -1 2.
    int packed_idx = 0;
    for (size_t p = 0; p < ma.size() && p < 300; ++p) {
        check(a.is_inside(int(p)) == ma[p]);
        check(a.inq_packed_idx(int(p)) == (ma[p] ? packed_idx++ : -1));
    }

    if (ma.size() == mb.size() && ma.size() <= 4096) {
        // packed_both keeps a's flags only where b is inside. For a = 1 0 1 1 and b = 0 1 1 1,
        // both is 0 0 1 1 and packed_both is 0 1 1; combining b with the packed mask must restore
        // both.
        std::vector<bool> both, packed_both;
        for (size_t i = 0; i < ma.size(); ++i) {
            both.push_back(ma[i] && mb[i]);
            if (mb[i])
                packed_both.push_back(ma[i]);
        }
        check(decode(a.inq_intersection(b, false)) == both);
        ZRunLengthMask pk = a.inq_intersection(b, true);
        check(decode(pk) == packed_both);
        check(decode(b.inq_combine_with(pk)) == both);
        if (ma.size() <= 512) {
            std::vector<bool> either;
            for (size_t i = 0; i < ma.size(); ++i)
                either.push_back(ma[i] || mb[i]);
            check(decode(a.inq_union(b)) == either);
        }
    }

    if (ma.size() <= 4096) {
        ZRunLengthMask s(a);
        for (size_t i = 0; i < 64; ++i) {
            // p runs up to ma.size() itself, one past the last position, where set_inside must
            // change nothing. This block alters ma, the model, so comparisons with a belong before
            // it.
            int p = int((i * 7919) % (ma.size() + 1));
            s.set_inside(p);
            if (size_t(p) < ma.size())
                ma[size_t(p)] = true;
            check(decode(s) == ma);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietSink sink;
    ZProgramErrorOutput::set_output(&sink);
    // The upper limit also keeps the cast of size to int in round_trip in range.
    if (size < 1 || size > (1u << 20))
        return 0;
    switch (data[0] % 3) {
    case 0: {
        ZShortVectorN v(3);
        round_trip(data + 1, size - 1, v);
        break;
    }
    case 1: {
        ZShortMatrixMN m(2, 2);
        round_trip(data + 1, size - 1, m);
        break;
    }
    default:
        masks(data + 1, size - 1);
        break;
    }
    return 0;
}
