#include "HLXVisionLib/Models/VShapeClusteredBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include <cstdio>

namespace HLXVisionLib {

VShapeClusteredBase::VShapeClusteredBase() = default;

VShapeClusteredBase::~VShapeClusteredBase() = default;

void VShapeClusteredBase::delete_shape_models()
{
    sub_models.clear();
}

VShapeBase* VShapeClusteredBase::inq_shape_model(unsigned int i) const
{
    return i < sub_models.size() ? sub_models[i].get() : nullptr;
}

bool VShapeClusteredBase::replace_shape_models(unsigned int count,
                                               const std::function<std::unique_ptr<VShapeBase>()>& make)
{
    delete_shape_models();
    for (unsigned int i = 0; i < count; ++i) {
        std::unique_ptr<VShapeBase> m = make();
        m->copy_config(template_model.get());
        sub_models.push_back(std::move(m));
    }
    return true;
}

VXmlNode VShapeClusteredBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VShapeClusteredBase");
    node.add_child(clustering.write_config_to_xml(doc));
    if (template_model)
        node.add_child(template_model->write_config_to_xml(doc));
    return node;
}

bool VShapeClusteredBase::read_config_from_xml(const VXmlNode& node)
{
    const VXmlNode first = node.inq_first_child();
    if (!clustering.read_config_from_xml(first))
        return false;
    initialise();
    return template_model->read_config_from_xml(first.inq_next_sibling());
}

VXmlNode VShapeClusteredBase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, inq_sub_component_name());
    node.add_child(clustering.write_params_to_xml(doc, path));
    for (size_t i = 0; i < sub_models.size(); ++i) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), "_%d", static_cast<int>(i));
        node.add_child(sub_models[i]->write_params_to_xml(doc, path.inq_insert_before_extension(VString(suffix))));
    }
    return node;
}

bool VShapeClusteredBase::read_params_from_xml(const VXmlNode& node)
{
    VXmlNode child = node.inq_first_child();
    if (!clustering.read_params_from_xml(child))
        return false;
    const unsigned int K = clustering.inq_no_templates();
    initialise();
    create_shape_models(K);
    bool ok = true;
    for (unsigned int i = 0; i < K && ok; ++i) {
        child = child.inq_next_sibling();
        ok = sub_models[i]->read_params_from_xml(child);
    }
    if (ok)
        no_points = K > 0 ? sub_models[0]->no_points : 0;
    return ok;
}

bool VShapeClusteredBase::train(const VArray& data)
{
    clustering.train(data);
    const unsigned int K = clustering.inq_no_templates();
    initialise();
    create_shape_models(K);
    if (K == 0)
        return true;
    VArray labels;
    clustering.align(data, &labels);
    const unsigned int cols = data.inq_no_cols(), rows = data.inq_no_rows();
    if (labels.inq_no_elements() != cols)
        return false;
    bool ok = true;
    for (unsigned int i = 0; i < K && ok; ++i) {
        std::vector<unsigned int> mine;
        for (unsigned int c = 0; c < cols; ++c)
            if (static_cast<unsigned int>(labels.inq_data_ptr()[c]) == i)
                mine.push_back(c);
        VArray X(rows, static_cast<unsigned int>(mine.size()));
        for (unsigned int r = 0; r < rows; ++r)
            for (size_t c = 0; c < mine.size(); ++c)
                X.inq_data_ptr()[static_cast<size_t>(r) * mine.size() + c] =
                    data.inq_data_ptr()[static_cast<size_t>(r) * cols + mine[c]];
        ok = sub_models[i]->train(X);
    }
    if (ok)
        no_points = static_cast<int>(rows / 2);
    return ok;
}

VShapeBase* VShapeClusteredBase::model_for_cluster(unsigned int i, const char* who) const
{
    if (i >= sub_models.size()) {
        VWarn(VString(who) + VString(" -- there is no shape model for the cluster\n"));
        return nullptr;
    }
    return sub_models[i].get();
}

VPoint2DVec VShapeClusteredBase::predict(const VPoint2DVec& partial)
{
    VShapeBase* m = model_for_cluster(clustering.inq_cluster_index(*partial.inq_p_points()),
                                      "VShapeClusteredBase::predict");
    return m != nullptr ? m->predict(partial) : VPoint2DVec();
}

VPoint2DVec VShapeClusteredBase::fit(std::vector<VConfidenceMapBase*> maps)
{
    std::vector<VPoint2D> maxima;
    for (const VConfidenceMapBase* map : maps) {
        if (map == nullptr) {
            VWarn("VShapeClusteredBase::fit -- a confidence map is missing\n");
            return VPoint2DVec();
        }
        maxima.push_back(map->inq_max_position());
    }
    VShapeBase* m = model_for_cluster(clustering.inq_cluster_index(maxima), "VShapeClusteredBase::fit");
    return m != nullptr ? m->fit(std::vector<VConfidenceMapBase*>(maps)) : VPoint2DVec();
}

}  // namespace HLXVisionLib
