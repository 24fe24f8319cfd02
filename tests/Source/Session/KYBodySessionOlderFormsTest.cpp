// Projects of older object types: warp constraints stored as 0x2100 to
// 0x2102 and faces stored as 0x1400. The older records are made from a
// current file by the layout their readers take: each opens, saves in the
// current type, and saving that again gives the same file.
#include "Source/Session/KYBodySession.h"

#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"

#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace sessiontest;

namespace {

using Bytes = std::vector<unsigned char>;

// A walk over a big-endian record.
struct Cursor
{
    const Bytes& b;
    size_t at = 0;
    bool ok = true;

    Bytes take(size_t n)
    {
        if (!ok || at + n > b.size()) {
            ok = false;
            return {};
        }
        Bytes out(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        return out;
    }
    unsigned int u32()
    {
        const Bytes v = take(4);
        return v.size() == 4 ? (unsigned(v[0]) << 24) | (unsigned(v[1]) << 16) | (unsigned(v[2]) << 8) | v[3] : 0u;
    }
    // A line-segment list: its count, then 18 bytes a segment.
    Bytes segments()
    {
        const size_t start = at;
        const unsigned int n = u32();
        take(18u * n);
        return Bytes(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(at));
    }
};

void append(Bytes* out, const Bytes& part)
{
    out->insert(out->end(), part.begin(), part.end());
}

// The current constraint record (0x2103) written in the older type's
// layout: the older layouts have no line patches (all three) and no
// per-region spacing and stickiness (0x2100, 0x2101: they are global, in
// the header, taken here from the last border and the last other region;
// 0x2102: per region); the interface's fields after the set are the same.
// Regions are image borders and linear regions (the kinds the document
// has; asserted). line_patches counts the patches left out.
Bytes older_constraints(const Bytes& current, int type, int* line_patches)
{
    Cursor c{current};
    const Bytes max_weight = c.take(4);
    const Bytes weights = c.take(17);  // function, parameter, scale, cut-off, path flag
    const unsigned int n = c.u32();
    Bytes regions;
    Bytes border_spacing, border_stickiness, other_spacing, other_stickiness;
    *line_patches = 0;
    for (unsigned int i = 0; i < n && c.ok; ++i) {
        const Bytes kind = c.take(4);
        const bool border = kind == Bytes({0, 0, 0, 2});
        EXPECT_TRUE(border || kind == Bytes({0, 0, 0, 0})) << "region " << i << " is of another kind";
        append(&regions, kind);
        append(&regions, c.segments());
        const Bytes brush = c.take(1);
        append(&regions, brush);
        if (brush == Bytes({1})) {
            // The brushed region's length, as its own reader finds it.
            const ZData rest(QByteArray(reinterpret_cast<const char*>(current.data() + c.at),
                                        static_cast<int>(current.size() - c.at)));
            ZRMemory in(rest);
            const long long before = in.inq_known_nbytes_left();
            HLXVisionLib::VCharCompressedArray array;
            EXPECT_TRUE(array.read_from_stream(in));
            append(&regions, c.take(static_cast<size_t>(before - in.inq_known_nbytes_left())));
        }
        append(&regions, c.take(14));  // strength, width, height, manual, mergable
        const Bytes spacing = c.take(4), stickiness = c.take(4);
        (border ? border_spacing : other_spacing) = spacing;
        (border ? border_stickiness : other_stickiness) = stickiness;
        if (type == 0x2102) {
            append(&regions, spacing);
            append(&regions, stickiness);
        }
        const unsigned int patches = c.u32();
        *line_patches += static_cast<int>(patches);
        for (unsigned int k = 0; k < patches && c.ok; ++k) {
            c.take(20);
            c.take(8u * c.u32());
        }
        if (border) {
            const unsigned int outlines = c.u32();
            regions.insert(regions.end(), {static_cast<unsigned char>(outlines >> 24),
                                           static_cast<unsigned char>(outlines >> 16),
                                           static_cast<unsigned char>(outlines >> 8),
                                           static_cast<unsigned char>(outlines)});
            for (unsigned int k = 0; k < outlines; ++k)
                append(&regions, c.segments());
        } else {
            append(&regions, c.take(4));  // transformation type
        }
    }
    // The interface's own fields follow the set (limb indices, detected
    // lines, picture rectangle), the same in every type.
    const Bytes trailer = c.take(current.size() - c.at);
    EXPECT_TRUE(c.ok);
    if (other_spacing.empty()) {
        other_spacing = border_spacing;
        other_stickiness = border_stickiness;
    }
    Bytes out;
    if (type == 0x2102) {
        append(&out, max_weight);
    } else {
        // Spacing of other regions, the weight, border spacing, border
        // stickiness, stickiness of other regions.
        append(&out, other_spacing);
        append(&out, max_weight);
        append(&out, border_spacing);
        append(&out, border_stickiness);
        append(&out, other_stickiness);
    }
    append(&out, weights);
    out.insert(out.end(), {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                           static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    append(&out, regions);
    append(&out, trailer);
    return out;
}

// The current faces record (0x1401: per face its points, rectangle, six
// integers, six reals of which the sixth is the yaw, female flag) in the
// older form of 0x1400: points, yaw, rectangle, female flag.
Bytes older_faces(const Bytes& current)
{
    Cursor c{current};
    Bytes out;
    while (c.ok && c.at < current.size()) {
        const size_t start = c.at;
        const unsigned int n = c.u32();
        c.take(9u * n);
        append(&out, Bytes(current.begin() + static_cast<long>(start), current.begin() + static_cast<long>(c.at)));
        const Bytes rect = c.take(21);
        c.take(24);
        const Bytes reals = c.take(24);
        const Bytes female = c.take(1);
        if (!c.ok)
            break;
        append(&out, Bytes(reals.begin() + 20, reals.end()));
        append(&out, rect);
        append(&out, female);
    }
    EXPECT_TRUE(c.ok) << "the faces record ends inside a face";
    return out;
}

// s with the objects of one type given another type and payload.
Bytes retyped(const Bytes& s, int from, int to, const Bytes& payload)
{
    auto objects = objects_of(s);
    for (auto& o : objects)
        if (o.first == from) {
            o.first = to;
            o.second = payload;
        }
    return stream_of(objects);
}

// A saved, opened and saved again document: the file the older forms are
// made from, past the reader's recomputations.
struct OlderForms : SessionFixture
{
    Bytes current;

    OlderForms()
    {
        make_document(write_picture(dir, "older.png", 420, 340, false));
        EXPECT_NE(build_sliders(0.7), nullptr);
        EXPECT_TRUE(session()->save_project(url("first.kyw")));
        EXPECT_TRUE(session()->open(url("first.kyw")));
        EXPECT_TRUE(session()->save_project(url("current.kyw")));
        current = file_bytes(path("current.kyw"));
    }

    // Opens the bytes, saves them, opens and saves that again; the first
    // save, after checking that the second equals it.
    Bytes open_and_save_twice(const Bytes& file)
    {
        write_file(path("older.kyw"), file);
        if (!session()->open(url("older.kyw")))
            return {};
        EXPECT_TRUE(session()->save_project(url("saved.kyw")));
        const Bytes saved = file_bytes(path("saved.kyw"));
        EXPECT_TRUE(session()->open(url("saved.kyw")));
        EXPECT_TRUE(session()->save_project(url("again.kyw")));
        EXPECT_TRUE(file_bytes(path("again.kyw")) == saved) << "a second save differs from the first";
        return saved;
    }
};

}  // namespace

TEST(KYBodySessionOlderForms, OlderConstraintTypesOpenAndSaveAsTheCurrentOne)
{
    OlderForms s;
    const Bytes constraints = payload_of(s.current, 0x2103);
    ASSERT_FALSE(constraints.empty());
    for (int type : {0x2102, 0x2101, 0x2100}) {
        SCOPED_TRACE(type);
        int line_patches = 0;
        const Bytes older = older_constraints(constraints, type, &line_patches);
        ASSERT_LT(older.size(), constraints.size());
        const Bytes saved = s.open_and_save_twice(retyped(s.current, 0x2103, type, older));
        ASSERT_FALSE(saved.empty()) << "the older file does not open";
        EXPECT_EQ(types_of(saved), types_of(s.current));
        // Without line patches to leave out, the older record holds all
        // the current one does.
        if (line_patches == 0) {
            EXPECT_EQ(payload_of(saved, 0x2103), constraints);
        }
    }
}

TEST(KYBodySessionOlderForms, OlderFacesTypeOpensAndSavesAsTheCurrentOne)
{
    OlderForms s;
    const Bytes faces = payload_of(s.current, 0x1401);
    ASSERT_FALSE(faces.empty());
    const Bytes older = older_faces(faces);
    ASSERT_LT(older.size(), faces.size());
    const Bytes saved = s.open_and_save_twice(retyped(s.current, 0x1401, 0x1400, older));
    ASSERT_FALSE(saved.empty()) << "the older file does not open";
    EXPECT_TRUE(saved == s.current);
}
