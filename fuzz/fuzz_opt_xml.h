// Reads arbitrary bytes as an XML document and hands its root and first
// children to every reader of the table below, then uses what was read
// once: the 3-D transforms map points and arrays, compose, invert and write
// their parameters back. Shared by the libFuzzer harness and the regression
// test over its corpus; further readers join the table. Any inconsistency
// aborts.
#pragma once

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz_opt_xml_detail {

using namespace HLXVisionLib;

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_opt_xml: %s\n", what);
        std::abort();
    }
}

inline bool is_size(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_rows() == rows && a.inq_no_cols() == cols && a.inq_no_elements() == rows * cols;
}

// What a 3-D transform read must hold whatever the document said, and one
// use of each of its operations.
template <typename T>
void use_transform(const T& t)
{
    check(is_size(t.inq_rotation_matrix(), 3, 3), "a rotation matrix of another size was kept");
    const std::vector<VPoint3D> points{VPoint3D(0, 0, 0), VPoint3D(1.5, -2, 3), VPoint3D(1e6, 7, -1)};
    check(t.apply_to_vec(points).size() == points.size(), "the list mapping lost points");
    const VArray a = t.apply_to_array(VPoint3D::point_vector_to_array(points));
    check(a.inq_no_cols() == points.size(), "the array mapping lost points");
    (void)(t * a);
    const T inverse = t.inq_inverse();
    (void)t.apply(inverse).apply(points[1]);
    VXmlDoc doc;
    check(doc.set_root(t.write_params_to_xml(doc, "")), "the parameters were not written");
    T copy;
    check(copy.read_params_from_xml(doc.inq_root()), "written parameters did not read back");
    check(copy.inq_rotation_matrix().inq_no_elements() == 9, "the read-back rotation lost its size");
}

inline void read_rotation(const VXmlNode& node)
{
    VTransform3DRot r;
    r.read_params_from_xml(node);
    use_transform(r);
}

inline void read_euclidean(const VXmlNode& node)
{
    VTransform3DEuc e;
    e.read_params_from_xml(node);
    check(is_size(e.inq_translation_vector(), 3, 1), "a translation of another size was kept");
    use_transform(e);
    (void)e.to_quat_trans();
}

using Reader = void (*)(const VXmlNode&);

// Every reader the harness drives, in order.
inline const std::vector<Reader>& readers()
{
    static const std::vector<Reader> table{read_rotation, read_euclidean};
    return table;
}

}  // namespace fuzz_opt_xml_detail

inline void fuzz_opt_xml_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_opt_xml_detail;
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    std::vector<VXmlNode> nodes{doc.inq_root()};
    for (VXmlNode c = doc.inq_root().inq_first_child(); !c.is_empty() && nodes.size() < 8; c = c.inq_next_sibling())
        nodes.push_back(c);
    for (const VXmlNode& node : nodes)
        for (Reader read : readers())
            read(node);
}

inline QtMessageHandler fuzz_opt_xml_silence()
{
    return qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
