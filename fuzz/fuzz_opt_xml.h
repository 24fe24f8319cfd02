// Reads arbitrary bytes as an XML document and hands its root and first
// children to every reader of the table below, then uses what was read
// once: the 3-D transforms map points and arrays, compose, invert and write
// their parameters back; the search controller, a tunable object's
// parameter list and a single searchable parameter write and read back the
// same and drive a short search (whose log goes to the folder log_folder()
// names, the working directory while it is empty).
// Shared by the libFuzzer harness and the regression test over its corpus;
// further readers join the table. Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Optimisation/VOptControl.h"
#include "HLXVisionLib/Optimisation/VOptObject.h"
#include "HLXVisionLib/Optimisation/VOptParam.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// The folder the short searches write their logs to.
inline VString& log_folder()
{
    static VString folder;
    return folder;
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

inline void check_that(bool ok)
{
    check(ok, "a search form read back differently or left its ranges");
}

inline bool same_number(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline void check_same(const VOptParam& a, const VOptParam& b)
{
    check_that(a.inq_name() == b.inq_name());
    check_that(a.inq_quant_flag() == b.inq_quant_flag());
    check_that(a.inq_no_values() == b.inq_no_values());
    check_that(a.inq_values().size() == b.inq_values().size());
    for (size_t i = 0; i < a.inq_values().size(); ++i)
        check_that(same_number(a.inq_values()[i], b.inq_values()[i]));
    check_that(a.inq_text_values() == b.inq_text_values());
    check_that(a.inq_state() == b.inq_state());
}

// An object holding parameters read from XML; it accepts every state whose
// first position is odd, so that searches meet refusals too.
class Held : public VOptObject
{
public:
    VString inq_opt_object_name() override { return opt_object_name; }
    unsigned int inq_opt_no_params() override { return static_cast<unsigned int>(opt_params.size()); }
    bool inq_opt_parameter_set_valid() override { return opt_params.empty() || opt_params[0].inq_state() % 2 == 1; }
};

// A short search over the object: every accepted state lies inside the
// parameters' ranges, and the search ends within its limit.
inline void short_search(VOptControl& control, const std::shared_ptr<Held>& object)
{
    control.set_max_iterations(std::min(control.inq_max_iterations(), 40u));
    control.set_log_folder(log_folder());
    check_that(control.store_opt_object(object));
    bool ok = control.inq_first_state();
    unsigned int rounds = 0;
    while (ok && !control.finished()) {
        for (const VOptParam& p : object->opt_params)
            check_that(p.inq_state() >= 1 && p.inq_state() <= p.inq_no_values());
        ok = control.inq_next_state(static_cast<double>(rounds % 7));
        check_that(++rounds <= 2000);
    }
    check_that(control.inq_iteration() <= control.inq_max_iterations() + 1 || !ok);
}

inline void read_controller(const VXmlNode& node)
{
    VOptControl c;
    if (!c.read_from_xml(node))
        return;
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(c.write_to_xml(doc));
    VOptControl again;
    check_that(again.read_from_xml(holder.inq_root()));
    check_that(again.inq_method() == c.inq_method());
    check_that(again.inq_start_from_initial_values() == c.inq_start_from_initial_values());
    check_that(again.inq_max_iterations() == c.inq_max_iterations());
    auto object = std::make_shared<Held>();
    object->opt_object_name = "held";
    object->opt_params.resize(2);
    object->opt_params[0].initialise("a", 1.0, 5.0, 1.0, 2.0);
    object->opt_params[1].initialise("b", std::vector<VString>{"x", "y", "z"}, VString("y"));
    object->no_opt_params = 2;
    short_search(c, object);
}

inline void read_object(const VXmlNode& node)
{
    auto object = std::make_shared<Held>();
    if (!object->read_opt_from_xml(node))
        return;
    check_that(object->opt_params.size() == object->no_opt_params);
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(object->write_opt_to_xml(doc));
    auto again = std::make_shared<Held>();
    check_that(again->read_opt_from_xml(holder.inq_root()));
    check_that(again->opt_params.size() == object->opt_params.size());
    for (size_t i = 0; i < object->opt_params.size(); ++i)
        check_same(object->opt_params[i], again->opt_params[i]);
    if (object->opt_params.empty())
        return;
    VOptControl c;
    c.set_method(VOptControl::BRUTE, false);
    short_search(c, object);
}

inline void read_parameter(const VXmlNode& node)
{
    VOptParam p;
    if (!p.read_opt_from_xml(node))
        return;
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(p.write_opt_to_xml(doc));
    VOptParam again;
    check_that(again.read_opt_from_xml(holder.inq_root()));
    check_same(p, again);
    const unsigned int n = std::min(p.inq_no_values(), 64u);
    for (unsigned int k = 1; k <= n; ++k) {
        check_that(p.set_state_from_opt(k));
        double d = 0.0;
        VString s;
        p.inq_current_val(&d);
        check_that(p.inq_current_val(&s) || p.inq_current_val_as_string().inq_is_empty());
    }
    p.inq_opt_initial_state();
}

using Reader = void (*)(const VXmlNode&);

// Every reader the harness drives, in order.
inline const std::vector<Reader>& readers()
{
    static const std::vector<Reader> table{read_rotation, read_euclidean, read_controller, read_object,
                                          read_parameter};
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
