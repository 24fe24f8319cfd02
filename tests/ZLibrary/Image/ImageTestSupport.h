// Test helpers for pixel maps: build maps from pictures written top row
// first, as on paper, compare maps against such pictures, and capture the
// internal-error reports of the image code.
//
// A picture is a list of rows, top row first; each row is a list of pixels
// and each pixel a list of samples in memory order (grey: one sample; colour:
// blue, green, red, alpha). Map row y holds picture row height - 1 - y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace imgtest {

typedef std::vector<uint64_t> Px;           // samples of one pixel
typedef std::vector<std::vector<Px>> Pic;   // rows, top first

// Every pixel format a general map can have.
inline constexpr zpixelformat_t k_all_formats[] = {zpf_y8,    zpf_y16, zpf_rgb16, zpf_bgra8, zpf_bgra16,
                                                   zpf_bgrx8, zpf_yf,  zpf_yd,    zpf_bgraf, zpf_bgrad};

// The rectangle from (l, t) to (r, b).
inline ZIntRect rect(int l, int t, int r, int b)
{
    return ZIntRect(ZIntVector2(l, t), ZIntVector2(r, b));
}

// A w x h picture whose every pixel is v.
inline Pic filled(int w, int h, Px v)
{
    return Pic(size_t(h), std::vector<Px>(size_t(w), v));
}

// A w x h picture whose pixel at map position (x, y) has samples
// base + 10 * y + x + 1 + 50 * i for sample i (n samples); with the
// defaults a grey picture counting 10 * y + x + 1.
inline Pic numbered(int w, int h, int n = 1, uint64_t base = 0)
{
    Pic p;
    for (int r = 0; r < h; ++r) {
        std::vector<Px> row;
        int y = h - 1 - r;
        for (int x = 0; x < w; ++x) {
            Px px;
            for (int i = 0; i < n; ++i)
                px.push_back(base + uint64_t(10 * y + x + 1 + 50 * i));
            row.push_back(px);
        }
        p.push_back(row);
    }
    return p;
}

// Grey picture from rows of values, top row first.
inline Pic grey(std::vector<std::vector<uint64_t>> const& rows)
{
    Pic p;
    for (auto const& r : rows) {
        std::vector<Px> row;
        for (uint64_t v : r)
            row.push_back(Px{v});
        p.push_back(row);
    }
    return p;
}

// Size of one sample of a format in bytes (the rgb16 word counts as one
// 2-byte sample, the unused byte of bgrx8 as a fourth sample).
inline int sample_bytes(zpixelformat_t f)
{
    switch (f) {
    case zpf_y8: case zpf_bgra8: case zpf_bgrx8: return 1;
    case zpf_y16: case zpf_bgra16: case zpf_rgb16: return 2;
    case zpf_yf: case zpf_bgraf: return 4;
    case zpf_yd: case zpf_bgrad: return 8;
    }
    return 1;
}
inline int sample_count(zpixelformat_t f)
{
    switch (f) {
    case zpf_y8: case zpf_y16: case zpf_rgb16: case zpf_yf: case zpf_yd: return 1;
    default: return 4;
    }
}

// Sample i of pixel (x, y) as an unsigned integer of the sample's width.
inline uint64_t sample(ZGeneralPixelMap const& m, int x, int y, int i)
{
    int sb = sample_bytes(m.pixelformat);
    uint64_t v = 0;
    std::memcpy(&v, m.inq_pixel(x, y) + i * sb, size_t(sb));
    return v;
}
inline void set_sample(ZGeneralPixelMap& m, int x, int y, int i, uint64_t v)
{
    int sb = sample_bytes(m.pixelformat);
    std::memcpy(m.inq_pixel(x, y) + i * sb, &v, size_t(sb));
}

// Writes a picture into an existing map (picture and map of one size).
inline void fill_from(ZGeneralPixelMap& m, Pic const& pic)
{
    int h = int(pic.size());
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < int(pic[size_t(r)].size()); ++x) {
            Px const& px = pic[size_t(r)][size_t(x)];
            for (int i = 0; i < int(px.size()); ++i)
                set_sample(m, x, h - 1 - r, i, px[size_t(i)]);
        }
}

// A new owning map of the picture's size in the given format.
inline ZGeneralPixelMap make_map(zpixelformat_t f, Pic const& pic)
{
    int h = int(pic.size());
    int w = h > 0 ? int(pic[0].size()) : 0;
    ZGeneralPixelMap m(w, h, f);
    m.clear();
    fill_from(m, pic);
    return m;
}

// A map over foreign memory whose stride is wider than its rows, the
// padding filled with pad; storage must outlive the map.
inline ZGeneralPixelMap make_strided(zpixelformat_t f, Pic const& pic,
                                     std::vector<unsigned char>& storage, int extra = 7,
                                     unsigned char pad = 0xEE)
{
    int h = int(pic.size());
    int w = h > 0 ? int(pic[0].size()) : 0;
    int bpp = ZGeneralPixelMap::inq_bytes_per_pixel(f);
    int bpr = w * bpp + extra;
    storage.assign(size_t(bpr) * size_t(h) + 1, pad);
    ZGeneralPixelMap m;
    m.wrap(w, h, storage.data(), bpr, f, false);
    for (int y = 0; y < h; ++y)
        std::memset(m.inq_row(y), 0, size_t(w * bpp));
    fill_from(m, pic);
    return m;
}

// The map as a picture, top row first.
inline Pic picture(ZGeneralPixelMap const& m)
{
    Pic p;
    int n = sample_count(m.pixelformat);
    for (int y = m.height - 1; y >= 0; --y) {
        std::vector<Px> row;
        for (int x = 0; x < m.width; ++x) {
            Px px;
            for (int i = 0; i < n; ++i)
                px.push_back(sample(m, x, y, i));
            row.push_back(px);
        }
        p.push_back(row);
    }
    return p;
}

inline std::string to_text(Pic const& p)
{
    std::ostringstream o;
    for (auto const& row : p) {
        o << "  ";
        for (auto const& px : row) {
            if (px.size() == 1) {
                o << px[0] << ' ';
            } else {
                o << '(';
                for (size_t i = 0; i < px.size(); ++i)
                    o << (i ? "," : "") << px[i];
                o << ") ";
            }
        }
        o << '\n';
    }
    return o.str();
}

// gtest assertion: EXPECT_TRUE(imgtest::matches(map, picture)).
inline ::testing::AssertionResult matches(ZGeneralPixelMap const& m, Pic const& expected)
{
    Pic got = picture(m);
    if (got == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "map " << m.width << "x" << m.height << " is\n"
                                         << to_text(got) << "expected\n" << to_text(expected);
}

// Fills the pixels of every row (not the row padding) with deterministic
// pseudo-random bytes.
inline void scramble(ZGeneralPixelMap& m, unsigned seed)
{
    for (int y = 0; y < m.height; ++y) {
        unsigned char* r = m.inq_row(y);
        for (int i = 0; i < m.width * m.bytes_per_pixel; ++i) {
            seed = seed * 1103515245u + 12345u;
            r[i] = (unsigned char)(seed >> 16);
        }
    }
}

// The pixel bytes of every row, row padding left out.
inline std::vector<unsigned char> bytes_of(ZGeneralPixelMap const& m)
{
    std::vector<unsigned char> b;
    for (int y = 0; y < m.height; ++y)
        b.insert(b.end(), m.inq_row(y), m.inq_row(y) + m.width * m.bytes_per_pixel);
    return b;
}

// Coordinates from everywhere, extreme values included, in a fixed
// pseudo-random order that the seed chooses.
class ExtremeInts
{
public:
    explicit ExtremeInts(uint32_t seed) : m_state(seed) {}
    int operator()()
    {
        static const int values[] = {INT32_MIN, INT32_MIN + 1, -1000000, -7, -1, 0, 1, 2, 3, 5, 9,
                                     1000000, INT32_MAX - 1, INT32_MAX};
        const int n = int(sizeof(values) / sizeof(values[0]));
        m_state = m_state * 1664525u + 1013904223u;
        return values[(m_state >> 8) % unsigned(n)];
    }

private:
    uint32_t m_state;
};

// Records every internal-error report while alive; restores the previous
// sink afterwards.
class WarnCapture : public ZProgramErrorOutput
{
public:
    struct Report
    {
        std::string text;
        std::string source;
        int line;
    };

    WarnCapture() : m_previous(ZProgramErrorOutput::inq_output())
    {
        ZProgramErrorOutput::set_output(this);
    }
    ~WarnCapture() override { ZProgramErrorOutput::set_output(m_previous); }
    WarnCapture(WarnCapture const&) = delete;
    WarnCapture& operator=(WarnCapture const&) = delete;

    int warn_impl(const ZUString& t, const char* f, int l) override
    {
        std::string s;
        for (int i = 0; i < t.inq_nchars(); ++i)
            s += char(t.inq_char_at(i));
        reports.push_back(Report{s, f ? f : "", l});
        return 0;
    }
    int fatal_impl(const ZUString& t, const char* f, int l) override { return warn_impl(t, f, l); }

    int count() const { return int(reports.size()); }
    // True when some report carries that text, source and line.
    bool has(std::string const& text, std::string const& source, int line) const
    {
        for (auto const& r : reports)
            if (r.text == text && r.source == source && r.line == line)
                return true;
        return false;
    }

    std::vector<Report> reports;

private:
    ZProgramErrorOutput* m_previous;
};

}  // namespace imgtest
