// Feeds arbitrary bytes to the body models collection's readers: the first
// byte picks the stream, the legacy binary file (through a temporary file)
// or the XML form, the rest is the input. The collection read into holds
// one person beforehand; a refused input leaves exactly that person, an
// accepted one holds persons each of the standard skeleton and the curve
// table's five sets (as the person fuzz harness checks them), bears copies
// and the gathering queries, and reads back from its own written form with
// the same count. Shared by the libFuzzer harness and the regression test
// over its corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Model/BodyModels.h"
#include "fuzz/fuzz_body_model.h"

namespace fuzz_body_models_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;
using fuzz_support::check;

struct Target {
    Target() : first(new BodyModel(nullptr)) { models.push_back(first); }
    void refused() const
    {
        check(models.inq_no_body_models() == 1 && models[0u] == first);
        fuzz_body_model_detail::as_made(*first);
    }
    BodyModels models;
    BodyModel* first;
};

inline void query(BodyModels& m)
{
    for (unsigned int i = 0; i < m.inq_no_body_models(); ++i)
        fuzz_body_model_detail::keeps_layout(*m[i]);
    BodyModels copy(m);
    check(copy.inq_no_body_models() == m.inq_no_body_models());
    for (unsigned int i = 0; i < copy.inq_no_body_models(); ++i)
        fuzz_body_model_detail::keeps_layout(*copy[i]);
    const unsigned int n = m.inq_no_body_models();
    check(copy.inq_curve_sets().size() == 5 * n);
    check(copy.inq_skeleton_bones().size() == 15 * n);
    check(copy.inq_face_points().inq_no_points() == 2 * n);
    check(copy.inq_curves_initialised());
    const std::vector<BodyCurve*> curves = copy.inq_curves();
    for (size_t k = 0; k < curves.size(); ++k) {
        const int g = copy.inq_bone_index(static_cast<int>(k));
        check(g >= 0 && g < static_cast<int>(15 * n));
        check(copy.inq_body_model_index(copy.inq_curve_set(curves[k])) == g / 15);
    }
    copy.inq_longest_bone_length();
    copy.reparameterise();
    copy.delete_body_model(0);
    check(copy.inq_no_body_models() + (n > 0 ? 1 : 0) == n);
}

inline void stream_form(const uint8_t* data, size_t size)
{
    Target t;
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    const bool ok = t.models.read_from_stream(in);
    check(ok == in.is_good());
    if (!ok) {
        t.refused();
        return;
    }
    query(t.models);
    ZData again;
    {
        ZWMemory out(&again);
        t.models.write_to_stream(out);
    }
    BodyModels back;
    ZRMemory in2(again);
    check(back.read_from_stream(in2));
    check(back.inq_no_body_models() == t.models.inq_no_body_models());
}

inline void file_form(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_support::write_file(path, data, size);
    Target t;
    bool ok = false;
    {
        VFile f(VString(path.c_str()), VFile::READ);
        ok = t.models.read_binary(f, (size & 1) != 0, 64);
    }
    if (!ok) {
        t.refused();
        return;
    }
    query(t.models);
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        check(t.models.write_binary(f));
    }
    BodyModels back;
    VFile f(VString(path.c_str()), VFile::READ);
    check(back.read_binary(f, true, 1000000));
    check(back.inq_no_body_models() == t.models.inq_no_body_models());
}

inline void xml_form(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    Target t;
    if (!t.models.read_from_xml(doc.inq_root(), (size & 1) != 0)) {
        t.refused();
        return;
    }
    query(t.models);
    VXmlDoc out;
    out.set_root(t.models.write_to_xml(out));
    BodyModels back;
    check(back.read_from_xml(out.inq_root(), false));
    check(back.inq_no_body_models() == t.models.inq_no_body_models());
}

}  // namespace fuzz_body_models_detail

inline void fuzz_body_models_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_body_models_one(const uint8_t* data, size_t size, const std::string& path)
{
    if (size < 1 || size > (1u << 20))
        return;
    switch (data[0] % 3) {
    case 0:
        fuzz_body_models_detail::stream_form(data + 1, size - 1);
        break;
    case 1:
        fuzz_body_models_detail::file_form(data + 1, size - 1, path);
        break;
    default:
        fuzz_body_models_detail::xml_form(data + 1, size - 1);
        break;
    }
}
