// Feeds arbitrary bytes, parsed as an XML document, to the readers of model
// components: read_component_from_xml (settings only: no side file is
// opened) and read_opt_component_from_xml, whose searchable parameters must
// come out with as many entries as their count and write and read back to
// the same values. A component made from its settings trains and projects
// small data in the promised shapes (the discriminant kind with three
// identities); a component of any other kind writes its settings, reads
// them back as the same kind and writes the same element again. Shared by the libFuzzer harness and the
// regression test over its corpus. The segment descriptors have no factory
// caller: every document also goes straight to each colour kind's settings
// reader, whose bins and length must stay consistent and whose descriptors
// of a small picture must come out in that length. Dense maps made from
// their settings compute on a small colour picture and answer every pixel
// in their length (or not at all); region descriptors of a modest region
// describe one in theirs. Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"
#include "HLXVisionLib/Features/VSegmentDescriptorColorHistogram.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWSIFT.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWTexton.h"
#include "HLXVisionLib/Features/VSegmentDescriptorColorMULTI.h"
#include "HLXVisionLib/Features/VWordsDenseSift.h"
#include "HLXVisionLib/Features/VWordsTexton.h"
#include "HLXVisionLib/Features/VTopoBase.h"
#include "HLXVisionLib/Features/VTopoSIFT2Scale.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VDimRedBase.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Models/VDimRedLDA.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Optimisation/VOptParam.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fuzz_component_xml_detail {

using namespace HLXVisionLib;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline bool same_number(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline void check_same(const VOptParam& a, const VOptParam& b)
{
    check(a.inq_name() == b.inq_name());
    check(a.inq_quant_flag() == b.inq_quant_flag());
    check(a.inq_no_values() == b.inq_no_values());
    check(a.inq_values().size() == b.inq_values().size());
    for (size_t i = 0; i < a.inq_values().size(); ++i)
        check(same_number(a.inq_values()[i], b.inq_values()[i]));
    check(a.inq_text_values() == b.inq_text_values());
    check(a.inq_state() == b.inq_state());
}

inline VArray sample_data(unsigned int D, unsigned int N)
{
    VArray X(D, N);
    for (unsigned int i = 0; i < D * N; ++i)
        X.inq_data_ptr()[i] = static_cast<double>((i * 37u) % 11u) - 5.0 + 0.01 * i;
    return X;
}

// The parameters element written from the component, read into a fresh
// component of the same kind, written and read again: the two reads agree.
inline void opt_round_trip(const std::shared_ptr<VPipelineComponentBase>& c)
{
    check(c->opt_params.size() == c->no_opt_params);
    for (const VOptParam& p : c->opt_params)
        check(p.inq_no_values() == (p.inq_quant_flag() ? p.inq_values().size() : p.inq_text_values().size()));
    VXmlDoc doc;
    VXmlDoc first;
    first.set_root(c->write_opt_to_xml(doc));
    const std::shared_ptr<VPipelineComponentBase> once =
        VPipelineComponentBase::read_opt_component_from_xml(first.inq_root());
    check(once != nullptr);
    check(once->opt_params.size() == c->opt_params.size());
    VXmlDoc second;
    second.set_root(once->write_opt_to_xml(doc));
    const std::shared_ptr<VPipelineComponentBase> twice =
        VPipelineComponentBase::read_opt_component_from_xml(second.inq_root());
    check(twice != nullptr);
    check(twice->opt_params.size() == once->opt_params.size());
    for (size_t i = 0; i < once->opt_params.size(); ++i)
        check_same(once->opt_params[i], twice->opt_params[i]);
}

// A shape prior read from its settings writes and reads its element back
// as the same kind, trains on a small array, and completes and fits shapes
// in the promised sizes (or refuses them with an empty list).
inline void use_shape(const std::shared_ptr<VShapeBase>& s)
{
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(s->write_component_config_to_xml(doc));
    const std::shared_ptr<VShapeBase> again =
        std::dynamic_pointer_cast<VShapeBase>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(again->inq_sub_component_name() == s->inq_sub_component_name());
    s->train(sample_data(6, 5));
    VPoint2DVec partial(3);
    partial.set(0, VPoint2D(1.0, 2.0));
    const unsigned int predicted = s->predict(partial).inq_no_points();
    check(predicted == 3 || predicted == 0);
    std::vector<double> confidences(4, 1.0);
    check(s->fit(std::vector<VConfidenceMapBase*>{}, &confidences).inq_no_points() == confidences.size());
}

// Any other kind: its settings written, read back as the same kind and
// written again give the same element.
inline bool same_element(const VXmlNode& a, const VXmlNode& b)
{
    if (a.is_empty() || b.is_empty())
        return a.is_empty() == b.is_empty();
    if (!(a.inq_name() == b.inq_name()) || a.inq_property_names() != b.inq_property_names())
        return false;
    for (const VString& name : a.inq_property_names()) {
        VString x, y;
        a.inq_prop_val(name, &x);
        b.inq_prop_val(name, &y);
        if (!(x == y))
            return false;
    }
    VXmlNode ca = a.inq_first_child(), cb = b.inq_first_child();
    for (; !ca.is_empty() && !cb.is_empty(); ca = ca.inq_next_sibling(), cb = cb.inq_next_sibling())
        if (!same_element(ca, cb))
            return false;
    return ca.is_empty() && cb.is_empty();
}

inline void use_other_settings(const std::shared_ptr<VPipelineComponentBase>& c)
{
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(c->write_component_config_to_xml(doc));
    const std::shared_ptr<VPipelineComponentBase> again =
        VPipelineComponentBase::read_component_from_xml(holder.inq_root(), false);
    check(again != nullptr);
    check(again->inq_sub_component_name() == c->inq_sub_component_name());
    VXmlDoc second;
    second.set_root(again->write_component_config_to_xml(doc));
    check(same_element(holder.inq_root(), second.inq_root()));
}

// A 5 x 6 colour picture through the map; every pixel's descriptor has the
// map's length or is empty. The two-scale map's region is bounded first.
inline void use_topo(const std::shared_ptr<VTopoBase>& map)
{
    const std::shared_ptr<VTopoSIFT2Scale> two = std::dynamic_pointer_cast<VTopoSIFT2Scale>(map);
    if (two) {
        const VRegionDescriptorSIFT2Scale& r = two->inq_region_descriptor();
        if (static_cast<double>(r.inq_region_width()) * r.inq_region_height() > 4096.0)
            return;
    }
    VArray picture(5, 6, 3);
    for (unsigned int i = 0; i < picture.inq_no_elements(); ++i)
        picture.inq_data_ptr()[i] = static_cast<double>((i * 29u) % 256u);
    map->compute(picture);
    const int length = map->inq_descriptor_length();
    for (int y = -1; y <= 5; ++y)
        for (int x = -1; x <= 6; ++x) {
            const VArray d = map->inq_descriptor(x, y);
            check(d.inq_is_empty() || static_cast<int>(d.inq_no_elements()) == length);
            for (unsigned int k = 0; k < d.inq_no_elements(); ++k)
                check(!std::isnan(d.inq_data_ptr()[k]));
        }
}

// A region of the descriptor's own size is described in its length; a
// descriptor whose region is unset (its length follows no region yet) or
// oversized is only round-tripped.
inline void use_region_descriptor(const std::shared_ptr<VRegionDescriptorBase>& d)
{
    const int w = d->inq_region_width(), h = d->inq_region_height();
    if (w <= 0 || h <= 0 || static_cast<double>(w) * h > 4096.0 || d->inq_descriptor_length() > (1u << 16))
        return;
    VArray region(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    for (unsigned int i = 0; i < region.inq_no_elements(); ++i)
        region.inq_data_ptr()[i] = static_cast<double>((i * 41u) % 256u);
    const VArray v = d->compute(region);
    check(v.inq_is_empty() || v.inq_no_elements() == d->inq_descriptor_length());
}

inline void use_settings(const std::shared_ptr<VPipelineComponentBase>& c)
{
    if (const std::shared_ptr<VTopoBase> map = std::dynamic_pointer_cast<VTopoBase>(c))
        use_topo(map);
    if (const std::shared_ptr<VRegionDescriptorBase> r = std::dynamic_pointer_cast<VRegionDescriptorBase>(c))
        use_region_descriptor(r);
    const std::shared_ptr<VShapeBase> shape = std::dynamic_pointer_cast<VShapeBase>(c);
    if (shape) {
        use_shape(shape);
        return;
    }
    const std::shared_ptr<VDimRedBase> d = std::dynamic_pointer_cast<VDimRedBase>(c);
    if (!d) {
        use_other_settings(c);
        return;
    }
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(d->write_component_config_to_xml(doc));
    const std::shared_ptr<VDimRedBase> again =
        std::dynamic_pointer_cast<VDimRedBase>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    check(again != nullptr);
    check(again->inq_output_dimensions() == d->inq_output_dimensions());
    const VArray X = sample_data(3, 12);
    const std::shared_ptr<VDimRedKMeans> km = std::dynamic_pointer_cast<VDimRedKMeans>(d);
    if (km) {
        check(again->inq_sub_component_name() == "KMeans");
        if (km->inq_max_iterations() > 200)
            return;
        const double r = km->train(X);
        check(r == 1.0 || r == 1e30);
        const VArray labels = km->reduce_dim(X);
        check(labels.inq_no_elements() == 12);
        return;
    }
    const std::shared_ptr<VDimRedLDA> lda = std::dynamic_pointer_cast<VDimRedLDA>(d);
    if (lda) {
        // Three identities of four samples; more output dimensions than
        // identities are lowered to two.
        VArray ids(1, 12);
        for (unsigned int j = 0; j < 12; ++j)
            ids.inq_data_ptr()[j] = j % 3;
        check(again->inq_sub_component_name() == "VDimRedLDA");
        check(std::dynamic_pointer_cast<VDimRedLDA>(again)->inq_no_dim_pca() == lda->inq_no_dim_pca());
        const double err = lda->train(X, ids);
        check(std::isfinite(err) && err >= 0.0);
        if (lda->inq_projection().inq_is_empty())
            return;
        const unsigned int out = static_cast<unsigned int>(lda->inq_output_dimensions());
        check(out >= 1 && out <= 3);
        const VArray Y = lda->reduce_dim(X);
        check(Y.inq_no_rows() == out && Y.inq_no_cols() == 12);
        check(lda->reconstruct(Y).inq_no_rows() == 3);
        return;
    }
    if (d->inq_output_dimensions() > 64)
        return;
    d->train(X);
    const VArray Y = d->reduce_dim(X);
    if (d->inq_output_dimensions() == 0) {
        check(Y == X);
        return;
    }
    check(Y.inq_no_rows() == static_cast<unsigned int>(d->inq_output_dimensions()) && Y.inq_no_cols() == 12);
    check(d->reconstruct(Y).inq_no_rows() == 3);
}

// The colour segment descriptors' settings readers on any node: the bins
// stay in 1 .. 256 and the length follows the settings; a 5 x 4 picture's
// mask and superpixel descriptors come out in that length.
inline void use_segment_descriptors(const VXmlNode& root)
{
    VArray picture(4, 5, 3);
    for (unsigned int i = 0; i < picture.inq_no_elements(); ++i)
        picture.inq_data_ptr()[i] = static_cast<double>((i * 53u) % 300u) - 20.0;
    VArrayInt labels(4, 5);
    for (unsigned int i = 0; i < labels.inq_no_elements(); ++i)
        labels.inq_data_ptr()[i] = static_cast<int>(i % 3);
    VArrayInt mask = VArrayInt::zeros_array(4, 5, 1);
    mask.inq_data_ptr()[6] = 1;
    const VSegmentation segments(labels, 3);

    for (const VSegmentColorHistogramTypes type : {V_COLOR_HISTOGRAM_JOINT, V_COLOR_HISTOGRAM_PER_CHANNEL}) {
        VSegmentDescriptorColorHistogram h(type);
        check(h.read_config_from_xml(root));
        const int b = h.inq_no_bins();
        check(b >= 1 && b <= 256);
        check(h.inq_descriptor_length() == (h.inq_use_joint_histogram() ? b * b * b : 3 * b));
        if (b > 32)
            continue;
        check(h.precompute(picture));
        check(static_cast<int>(h.inq_descriptor_binary_mask(VSegmentation(mask)).inq_no_elements()) ==
              h.inq_descriptor_length());
        const VArray per = h.compute_descriptor_superpixel_map(picture, segments);
        check(static_cast<int>(per.inq_no_rows()) == h.inq_descriptor_length() && per.inq_no_cols() == 3);
    }
    VSegmentDescriptorColorMULTI m(V_SEGMENT_COLOR_RGB_LAB_HSV_STD_LOCATION);
    check(m.read_config_from_xml(root));
    const int spaces = int(m.inq_use_rgb()) + int(m.inq_use_lab()) + int(m.inq_use_hsv());
    check(m.inq_descriptor_length() == 3 * spaces * (m.inq_use_std() ? 2 : 1) + (m.inq_use_location() ? 2 : 0));
    if (!m.precompute(picture)) {
        check(spaces == 0);
        return;
    }
    check(static_cast<int>(m.inq_descriptor_binary_mask(VSegmentation(mask)).inq_no_elements()) ==
          m.inq_descriptor_length());
    const VArray per = m.compute_descriptor_superpixel_map(picture, segments);
    check(static_cast<int>(per.inq_no_rows()) == m.inq_descriptor_length() && per.inq_no_cols() == 3);
}

// The dictionaries' and bag-of-words descriptors' settings readers on any
// node: the descriptor length follows the dictionary's word count, the grid
// step stays at least 1, and an untrained dictionary answers untrained.
inline void use_word_settings(const VXmlNode& root)
{
    VWordsDenseSift sift(100);
    check(sift.read_config_from_xml(root));
    check(sift.feature_length == 128 && !sift.inq_is_trained());
    VWordsTexton texton(100);
    check(texton.read_config_from_xml(root));
    check(texton.feature_length == 17 && !texton.inq_is_trained());
    VSegmentDescriptorBoWSIFT bow_sift;
    VSegmentDescriptorBoWTexton bow_texton;
    for (VSegmentDescriptorBoWBase* bow : {static_cast<VSegmentDescriptorBoWBase*>(&bow_sift),
                                           static_cast<VSegmentDescriptorBoWBase*>(&bow_texton)}) {
        bow->read_config_from_xml(root);
        check(bow->inq_grid_step_size() >= 1);
        check(bow->inq_descriptor_length() == static_cast<int>(bow->inq_dictionary()->no_clusters));
        check(!bow->inq_is_trained());
    }
}

}  // namespace fuzz_component_xml_detail

inline QtMessageHandler fuzz_component_xml_silence()
{
    return qInstallMessageHandler(fuzz_component_xml_detail::quiet_messages);
}

inline void fuzz_component_xml_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_component_xml_detail;
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    const VXmlNode root = doc.inq_root();
    const std::shared_ptr<VPipelineComponentBase> configured = VPipelineComponentBase::read_component_from_xml(root, false);
    if (configured)
        use_settings(configured);
    const std::shared_ptr<VPipelineComponentBase> searched = VPipelineComponentBase::read_opt_component_from_xml(root);
    if (searched)
        opt_round_trip(searched);
    use_segment_descriptors(root);
    use_word_settings(root);
}
