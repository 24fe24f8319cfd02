// VShapeClusteredBase: a mixture of single shape priors of one kind. A
// k-template Procrustes clustering (VKProcrustes) groups the training
// shapes; one sub-model of the kind is trained per cluster on its own
// columns of the unaligned data, and every prediction or fit goes to the
// sub-model of the cluster whose template best matches the set points or
// the maps' maxima. A template model of the kind, never trained, holds the
// settings every sub-model takes on creation (through its copy_config);
// the concrete kinds fix the kind and create the template model.
//
// Predictions and fits before any training or model reading, or with a
// cluster index past the sub-models, warn and give an empty list.
//
// Settings element "VShapeClusteredBase": the clustering's settings
// element, then the template model's. Learnt element named after the kind:
// the clustering's learnt element, then sub-model i's learnt element
// written for the model path with "_i" inserted before its extension (its
// side files named from that path). The model is read after the settings.
#pragma once

#include "HLXVisionLib/Features/VKProcrustes.h"
#include "HLXVisionLib/Models/VShapeBase.h"

#include <functional>
#include <memory>
#include <vector>

namespace HLXVisionLib {

class VShapeClusteredBase : public VShapeBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeClusteredBase();
    ~VShapeClusteredBase() override;

    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // The clustering's settings from the first child, then, when they
    // read, the template model's from the next; the latter's result.
    bool read_config_from_xml(const VXmlNode& node) override;
    // False when the clustering's node, or a sub-model's, does not read;
    // sub-models after a failing one are not read.
    bool read_params_from_xml(const VXmlNode& node) override;

    // Trains the clustering, recreates one sub-model per template and
    // trains sub-model i on the columns of cluster i, stopping at the first
    // that fails (false). True without clusters.
    bool train(const VArray& data) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;

    // Creates the template model when there is none; true.
    virtual bool initialise() = 0;
    // Replaces the sub-models by count new ones of the kind, each taking
    // the template model's settings; true.
    virtual bool create_shape_models(unsigned int count) = 0;
    void delete_shape_models();

    unsigned int inq_no_shape_models() const { return static_cast<unsigned int>(sub_models.size()); }
    VShapeBase* inq_shape_model(unsigned int i) const;
    VShapeBase* inq_template_model() const { return template_model.get(); }
    const VKProcrustes& inq_clustering() const { return clustering; }
    VKProcrustes& inq_clustering() { return clustering; }

protected:
    // delete_shape_models, then count models from make, each given the
    // template's settings.
    bool replace_shape_models(unsigned int count, const std::function<std::unique_ptr<VShapeBase>()>& make);
    // The sub-model of cluster i; a warning and null past the sub-models.
    VShapeBase* model_for_cluster(unsigned int i, const char* who) const;

    std::vector<std::unique_ptr<VShapeBase>> sub_models;
    std::unique_ptr<VShapeBase> template_model;
    VKProcrustes clustering;
};

}  // namespace HLXVisionLib
