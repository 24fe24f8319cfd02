// For the stream tests and the fuzz corpus check: the shared trees, a
// field-by-field comparison at single precision, and a writer of records by
// hand for damaged input.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderInit.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/Source/Sliders/SliderTrees.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace slidertest {

// Rounds to float and widens back, giving the value a double has after being stored in four bytes.
// 0.25 comes through unchanged, while 0.3 becomes about 0.30000001, so comparing a read field with
// the raw double would fail.
inline double single(double x)
{
    return static_cast<double>(static_cast<float>(x));
}

// Only the first argument is rounded, so the in-memory array must come first and the one from the
// stream second. Two empty arrays match whatever their row and column counts are. A failed ASSERT
// leaves this function alone; the caller carries on with its next field.
inline void expect_same_array(const HLXVisionLib::VArray& written, const HLXVisionLib::VArray& read)
{
    ASSERT_EQ(written.inq_no_elements(), read.inq_no_elements());
    if (written.inq_is_empty())
        return;
    ASSERT_EQ(written.inq_no_rows(), read.inq_no_rows());
    ASSERT_EQ(written.inq_no_cols(), read.inq_no_cols());
    for (unsigned int i = 0; i < written.inq_no_elements(); ++i)
        ASSERT_EQ(single(written.inq_data_ptr()[i]), read.inq_data_ptr()[i]) << i;
}

// Every stored field of both trees, the read one at single precision.
inline void expect_same_tree(const KYBodySliderBase& w, const KYBodySliderBase& r)
{
    // Traces pile up through the recursion, so a failure names every node from the root down to
    // the one that differs.
    SCOPED_TRACE(w.name.to_std_string());
    // The later casts of r are used without a null test and rely on this check having returned
    // early when the kinds differ.
    ASSERT_EQ(w.inq_kind(), r.inq_kind());
    EXPECT_EQ(w.name, r.name);
    EXPECT_EQ(w.depth, r.depth);
    EXPECT_EQ(single(w.offset), r.offset);
    EXPECT_EQ(single(w.slider_value), r.slider_value);
    // The flag is cut to an integer before the comparison, so fractions are lost: 0.5 on the
    // golden tree's "slim" is expected back as 0, and 1.0 on "chest" as 1.
    EXPECT_EQ(static_cast<int>(w.disabled_flag) != 0 ? 1.0 : 0.0, r.disabled_flag);
    EXPECT_EQ(r.control, nullptr);
    expect_same_array(w.element_mask, r.element_mask);
    expect_same_array(w.origin_vector, r.origin_vector);
    expect_same_array(w.opacity_mask, r.opacity_mask);
    if (const auto* wc = dynamic_cast<const KYBodySliderCurve*>(&w)) {
        const auto* rc = dynamic_cast<const KYBodySliderCurve*>(&r);
        expect_same_array(wc->target_vector, rc->target_vector);
        expect_same_array(wc->target_axis, rc->target_axis);
        expect_same_array(wc->mean_target_axis, rc->mean_target_axis);
        EXPECT_EQ(single(wc->min_no_unit_vectors), rc->min_no_unit_vectors);
        EXPECT_EQ(single(wc->max_no_unit_vectors), rc->max_no_unit_vectors);
        EXPECT_EQ(single(wc->mean_target_axis_norm), rc->mean_target_axis_norm);
        EXPECT_EQ(single(wc->gamma), rc->gamma);
    } else if (const auto* ws = dynamic_cast<const KYBodySliderSkeleton*>(&w)) {
        const auto* rs = dynamic_cast<const KYBodySliderSkeleton*>(&r);
        ASSERT_EQ(ws->origin_skeleton.inq_no_vertices(), rs->origin_skeleton.inq_no_vertices());
        ASSERT_EQ(ws->origin_skeleton.inq_no_edges(), rs->origin_skeleton.inq_no_edges());
        for (unsigned int j = 0; j < ws->origin_skeleton.inq_no_vertices(); ++j) {
            EXPECT_EQ(single(ws->origin_skeleton.inq_vertex_position(static_cast<int>(j)).x),
                      rs->origin_skeleton.inq_vertex_position(static_cast<int>(j)).x);
            EXPECT_EQ(ws->origin_skeleton.inq_vertex(j)->name, rs->origin_skeleton.inq_vertex(j)->name);
        }
        expect_same_array(ws->origin_edge_vectors, rs->origin_edge_vectors);
        expect_same_array(ws->target_edge_vectors, rs->target_edge_vectors);
        EXPECT_EQ(ws->anchor_vertex, rs->anchor_vertex);
        EXPECT_EQ(single(ws->min_no_unit_vectors), rs->min_no_unit_vectors);
        EXPECT_EQ(single(ws->max_no_unit_vectors), rs->max_no_unit_vectors);
    } else if (const auto* wm = dynamic_cast<const KYBodySliderCompound*>(&w)) {
        const auto* rm = dynamic_cast<const KYBodySliderCompound*>(&r);
        expect_same_array(wm->search_start_vector, rm->search_start_vector);
        expect_same_array(wm->search_direction, rm->search_direction);
        ASSERT_EQ(wm->components.size(), rm->components.size());
        for (size_t i = 0; i < wm->components.size(); ++i) {
            // A component carries no parent link after reading, whereas a child below must point
            // back at the very node that lists it.
            EXPECT_EQ(rm->components[i]->parent, nullptr);
            expect_same_tree(*wm->components[i], *rm->components[i]);
        }
    }
    ASSERT_EQ(w.children.size(), r.children.size());
    for (size_t i = 0; i < w.children.size(); ++i) {
        EXPECT_EQ(r.children[i]->parent, &r);
        expect_same_tree(*w.children[i], *r.children[i]);
    }
}

// One record written field by field from the record table, independently
// of the sliders' own writers, so that tests can damage any field.
class Record
{
public:
    // The kind is not checked, so a record of an unknown kind can be made too. The name pointer is
    // kept, not copied, and must live until bytes() has run.
    Record(int kind, const char* name) : kind_(kind), name_(name) {}
    static Record root(const char* name) { return Record(SLIDER_KIND_ROOT, name); }
    static Record curve(const char* name) { return Record(SLIDER_KIND_CURVE, name); }
    // A skeleton slider over two joints; broken: its bone names a joint the
    // record does not hold.
    static Record skeleton(const char* name, bool broken)
    {
        Record r(SLIDER_KIND_SKELETON, name);
        r.broken_ = broken;
        return r;
    }
    // A compound of n curve records.
    static Record compound(const char* name, int n)
    {
        Record r(SLIDER_KIND_COMPOUND, name);
        r.components_ = n;
        return r;
    }
    // n records, each the only child of the one before.
    static Record chain(int n)
    {
        // Each level turns its tail into bytes before the next one wraps it. A bare root named "c"
        // takes 98 bytes, so chain(3) gives 294. An n of 1 or less gives one record, and the depth
        // field stays 0 at every level.
        Record r = root("c");
        if (n > 1)
            r.child(chain(n - 1));
        return r;
    }

    Record& child(const Record& c)
    {
        // The child is turned into bytes here, so changes made to c afterwards do not reach this
        // record; damage a child before adding it.
        children_.push_back(c.bytes());
        return *this;
    }
    Record& count(int n)
    {
        // From now on this number is written instead of the real number of children. The separate
        // has_count_ lets even 0 be claimed for a record that does have children.
        count_ = n;
        has_count_ = true;
        return *this;
    }
    Record& offset(double v) { offset_ = v; return *this; }
    Record& value(double v) { value_ = v; return *this; }
    Record& gamma(double v) { gamma_ = v; return *this; }
    Record& disabled(int v) { disabled_ = v; return *this; }
    Record& depth(int v) { depth_ = v; return *this; }
    Record& limits(double lo, double hi) { lo_ = lo; hi_ = hi; return *this; }
    Record& mask(const std::vector<double>& v) { mask_ = v; return *this; }

    // Common fields come first, then those of the kind, then the child count and the children. A
    // compound's components sit before that count, each a complete record with a child count of
    // its own. For an unknown kind the bytes stop after the common fields, so its children are
    // left out too.
    QByteArray bytes() const
    {
        QByteArray b = i32(kind_) + arr(mask_) + arr({}) + i32(depth_) + text(name_) + f32(offset_) + f32(value_) +
                       arr({}) + i32(disabled_);
        if (kind_ == SLIDER_KIND_CURVE) {
            b += arr({}) + arr({}) + arr({}) + f32(lo_) + f32(hi_) + f32(0) + f32(gamma_);
        } else if (kind_ == SLIDER_KIND_SKELETON) {
            b += i32(2) + joint("a", 0, 0) + joint("b", 0, 10) + i32(1) + text("a") + text(broken_ ? "zz" : "b") +
                 text("bone") + QByteArray(1, 1) + f64(0) + arr({}) + arr({});
            // {0, 10} is the way from joint a at (0, 0) to joint b at (0, 10), in line with the
            // joints above.
            b += arr({0, 10}) + arr({0, 12}) + i32(0) + f32(lo_) + f32(hi_);
        } else if (kind_ == SLIDER_KIND_COMPOUND) {
            b += arr({}) + arr({}) + i32(components_);
            for (int i = 0; i < components_; ++i)
                b += curve("part").bytes();
        } else if (kind_ != SLIDER_KIND_ROOT) {
            return b;  // an unknown kind: nothing a reader could know
        }
        b += i32(has_count_ ? count_ : static_cast<int>(children_.size()));
        for (const QByteArray& c : children_)
            b += c;
        return b;
    }

private:
    static QByteArray i32(int v)
    {
        // Most significant byte first: 5 gives 00 00 00 05 and -1 gives FF FF FF FF. Shifting the
        // unsigned copy keeps negative values well defined.
        const uint32_t u = static_cast<uint32_t>(v);
        const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                           static_cast<char>(u)};
        return QByteArray(b, 4);
    }
    static QByteArray f32(double v)
    {
        const float f = static_cast<float>(v);
        uint32_t u = 0;
        // Copies the bit pattern, not the number: 1.0 becomes 3F800000 and goes out as 3F 80 00
        // 00.
        std::memcpy(&u, &f, 4);
        return i32(static_cast<int>(u));
    }
    static QByteArray f64(double v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &v, 8);
        return i32(static_cast<int>(u >> 32)) + i32(static_cast<int>(u & 0xffffffffu));
    }
    static QByteArray text(const char* t) { return QByteArray(t) + QByteArray(1, '\0'); }
    static QByteArray arr(const std::vector<double>& v)
    {
        // Both forms open with six integers, 24 bytes. The second is 0 for an empty array and 1
        // otherwise; the third then holds the length and the floats follow, so {0, 10} takes 32
        // bytes.
        if (v.empty())
            return i32(5) + i32(0) + i32(1) + i32(1) + i32(1) + i32(1);
        QByteArray b = i32(5) + i32(1) + i32(static_cast<int>(v.size())) + i32(1) + i32(1) + i32(1);
        for (double x : v)
            b += f32(x);
        return b;
    }
    static QByteArray joint(const char* name, double x, double y)
    {
        return text(name) + QByteArray(1, 1) + QByteArray(1, 1) + f32(x) + f32(y) + QByteArray(1, 1);
    }

    int kind_;
    const char* name_;
    double offset_ = 0.0, value_ = 0.5, gamma_ = 1.0, lo_ = -1.0, hi_ = 1.0;
    int disabled_ = 0;
    int depth_ = 0;
    int count_ = 0;
    bool has_count_ = false;
    bool broken_ = false;
    int components_ = 0;
    std::vector<double> mask_;
    std::vector<QByteArray> children_;
};

}  // namespace slidertest
