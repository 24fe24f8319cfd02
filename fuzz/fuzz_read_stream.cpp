// Runs a sequence of binary and text reads, chosen by the input, over the
// rest of the input cut into chunks of a size the input chooses. Nothing may
// read outside the chunks (each chunk is its own exact-size allocation), the
// offset must match the bytes consumed, and a failed state must stick.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRMemoryPos.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Swallows the library's error reports, since malformed input is the normal case here; returning 0
// is all it does.
class QuietSink : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Runs one read picked by op % 24, discarding the value. The same byte also sets the lengths
// below: op 35 gives case 11 with 35 bytes, op 60 gives case 12 with a skip of 60 % 50 = 10.
void run_op(ZRMemory& r, int op)
{
    unsigned char b = 0;
    unsigned short us = 0;
    unsigned int ui = 0;
    int i = 0;
    float f = 0;
    ZString s;
    ZUString w;
    QString q;
    ZData d;
    unsigned char block[64];
    switch (op % 24) {
    case 0: r.get(&b); break;
    case 1: r.get(&us); break;
    case 2: r.get(&ui); break;
    case 3: r.get(&f); break;
    case 4: r.get_packedint(&ui); break;
    case 5: r.get(&s, true); break;
    case 6: r.get(&w, true); break;
    case 7: r.get(&q); break;
    case 8: { int n = 0; r.get_utf8(&q, &n); break; }
    case 9: d.load(r); break;
    case 10: s.load(r); break;
    // The length is at most 63, so it fits the 64-byte block; the count reported may be shorter,
    // never longer.
    case 11: { int n = 0; r.get(block, op % 64, true, &n); check(n <= op % 64); break; }
    case 12: r.skip_nbytes(op % 50); break;
    case 13: { const int n = r.peek_bytes(block, 64); check(n <= 64); break; }
    case 14: r.read_uint(); break;
    case 15: r.read_int(); break;
    case 16: r.read_float(); break;
    case 17: r.read_line(&s); break;
    case 18: r.read_line(&w); break;
    case 19: r.read_alnum(&s); break;
    case 20: r.read_to(";,\n", &s); break;
    case 21: { double x; unsigned char c; short h; r >> i >> x >> c >> h >> s; break; }
    case 22: { bool t; char c; r >> t >> c; r.skip_to_eol(); break; }
    // Seeks back to a position taken before the read. On a stream that has already failed, the
    // caller's checks require that even this seek changes neither state nor offset.
    case 23: { ZRMemoryPos p(r); r.peek(); r.read_char(); r.seek(p); break; }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 16))
        return 0;
    static QuietSink sink;
    ZProgramErrorOutput::set_output(&sink);

    const int chunk = 1 + data[0] % 16;
    const int nops = 1 + data[1] % 16;
    // The two header bytes and the operations must fit, which keeps nbody from going negative; it
    // may be zero, and the reads then run on an empty stream.
    if (size < 2u + static_cast<size_t>(nops))
        return 0;
    const uint8_t* ops = data + 2;
    const uint8_t* body = ops + nops;
    const int nbody = static_cast<int>(size - 2 - static_cast<size_t>(nops));

    // Owns the chunks that the stream is given by raw pointer, so it is declared before r and
    // destroyed after it. Ten body bytes with a chunk size of 4 become chunks of 4, 4 and 2.
    std::vector<std::unique_ptr<ZData>> parts;
    for (int pos = 0; pos < nbody; pos += chunk) {
        const int n = nbody - pos < chunk ? nbody - pos : chunk;
        parts.push_back(std::make_unique<ZData>(body + pos, n));
    }
    ZRMemory r;
    for (const auto& p : parts)
        r.add_data(p.get());

    for (int k = 0; k < nops; ++k) {
        const rstreamerr_t before = r.inq_state();
        const long long offset = r.inq_offset();
        run_op(r, ops[k]);
        check(r.inq_offset() >= 0 && r.inq_offset() <= nbody);
        // Holds after failed reads too: consumed and remaining bytes add up to the body.
        check(r.inq_offset() + r.inq_nbytes_left() == nbody);
        // Applies only when the stream had failed before this operation; the read that first fails
        // may still move the offset.
        if (before != rstreamerr_none) {
            check(r.inq_state() == before);
            check(r.inq_offset() == offset);
        }
    }
    ZProgramErrorOutput::set_output(nullptr);
    return 0;
}
