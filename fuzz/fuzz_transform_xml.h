// Reads arbitrary bytes as an XML document and the parameters of every kind
// of plane transform from its first elements, then maps points, arrays and
// a small image with each, inverts and composes them and writes them back,
// checking that the written parameters read back the same. Shared by the
// libFuzzer harness and the regression test over its corpus. Any
// inconsistency aborts.
#pragma once

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_transform_xml_detail {

using namespace HLXVisionLib;

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_transform_xml: %s\n", what);
        std::abort();
    }
}

// Every property of both elements holds the same text.
inline void same_properties(const VXmlNode& a, const VXmlNode& b)
{
    const std::vector<VString> names = a.inq_property_names();
    check(names == b.inq_property_names(), "written properties differ");
    for (const VString& n : names) {
        VString u, v;
        a.inq_prop_val(n, &u);
        b.inq_prop_val(n, &v);
        check(u == v, "a parameter does not read back as written");
    }
}

inline void exercise(VTransform2DBase& t)
{
    const std::vector<VPoint2D> points{VPoint2D(0, 0), VPoint2D(3.5, -2), VPoint2D(1e6, 7), VPoint2D(4, 4, false)};
    const std::vector<VPoint2D> mapped = t.apply_to_vec(points);
    check(mapped.size() == points.size() && !mapped[3].inq_is_set(), "an unset point did not pass through");
    const VArray a = t.apply_to_array(VArray(points));
    check(a.inq_no_cols() == points.size(), "the array mapping lost points");
    VArray image(6, 5);
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = i;
    const VArray warped = t.apply_to_image(image, VRect(7, 4));
    check(warped.inq_is_empty() || (warped.inq_no_cols() == 7 && warped.inq_no_rows() == 4), "wrong warp size");
    t.apply_to_image(VImage(3, 4, 3), VRect(5, 5));

    // Written and read back into a fresh transform of the kind, the
    // parameters come back as they were written.
    VXmlDoc first, second;
    check(first.set_root(t.write_params_to_xml(first, "")), "the parameters were not written");
    std::unique_ptr<VTransform2DBase> copy(VTransform2DBase::new_instance(t.inq_type()));
    check(copy && copy->read_params_from_xml(first.inq_root()), "the parameters were not read");
    check(second.set_root(copy->write_params_to_xml(second, "")), "the parameters were not written again");
    same_properties(first.inq_root(), second.inq_root());
}

template <typename T>
void invert_and_compose(const T& t)
{
    const T inverse = t.inq_inverse();
    const T product = t * inverse;
    const VTransform2DProj projective = t * VTransform2DProj(1, 0.5, 2, 0, 1, 3, 0.01, 0, 1);
    (void)product.apply(VPoint2D(1, 2));
    (void)projective.apply(VPoint2D(1, 2));
}

}  // namespace fuzz_transform_xml_detail

inline void fuzz_transform_xml_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_transform_xml_detail;
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    // The root and its first children, as components nest their transforms.
    std::vector<VXmlNode> nodes{doc.inq_root()};
    for (VXmlNode c = doc.inq_root().inq_first_child(); !c.is_empty() && nodes.size() < 8; c = c.inq_next_sibling())
        nodes.push_back(c);
    for (const VXmlNode& node : nodes) {
        VTransform2DEuc e;
        VTransform2DSim s;
        VTransform2DAff a;
        VTransform2DProj p;
        VTransform2DBase* kinds[] = {&e, &s, &a, &p};
        for (VTransform2DBase* t : kinds) {
            check(t->read_params_from_xml(node), "reading parameters failed");
            exercise(*t);
        }
        invert_and_compose(e);
        invert_and_compose(s);
        invert_and_compose(a);
        invert_and_compose(p);
        (void)(e * s * a).apply(VPoint2D(2, 3));
    }
}

inline QtMessageHandler fuzz_transform_xml_silence()
{
    return qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
