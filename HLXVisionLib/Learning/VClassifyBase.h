// VClassifyBase: the interface of every trainable classifier. Data sets
// hold one sample per column; labels are the integers 0 .. n-1 stored as
// doubles, one per sample. Classifying one sample gives a column of class
// probabilities, one row per label.
//
// File frame: an XML document whose root "classifier" carries "type" (the
// sub-component name) and holds the settings element, then the parameters
// element (only when it holds something); kinds with side files name them
// from the XML path (".xml" replaced by ".bin").
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VClassifyBase : public VPipelineComponentBase
{
public:
    VClassifyBase();
    ~VClassifyBase() override;

    virtual bool inq_is_multi_class() const = 0;
    virtual bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) = 0;
    virtual VArray classify_one(const VArray& x) = 0;
    virtual VArray classify_set(const VArray& data, const VArray& labels) = 0;
    virtual VString inq_results_string() = 0;
    virtual std::shared_ptr<VClassifyBase> clone() const = 0;

    // The binary factory first, then the multi-class one.
    static std::shared_ptr<VClassifyBase> new_instance(const VString& type);
    // The binary names, then the multi-class ones.
    static std::vector<VString> inq_object_types();

    // results: n_labels rows, one column per sample (labels unused).
    void classify_all(const VArray& data, const VArray& labels);

    VXmlNode write_to_xml(VXmlDoc& doc);
    VXmlNode write_to_xml(VXmlDoc& doc, VString path);
    // Prints "Saving classifier"; false only when the document cannot be
    // written.
    bool save(VString path);
    // Reads the frame back into this object; every failure warns (texts in
    // the source) and gives false.
    bool load(VString path);
    // The older loader: the kinds named "VBinClassLogReg",
    // "VBinClassLogBoostArcTan", "VBinClassLogBoostRBFProj" (any case), as a
    // plain object the caller owns; null otherwise.
    static VClassifyBase* load_classifier(VString path);
    static VClassifyBase* load_classifier(VXmlNode& node);

    unsigned int inq_n_labels() const { return n_labels; }
    const VArray& inq_results() const { return results; }

protected:
    unsigned int n_labels = 0;
    VArray results;
};

}  // namespace HLXVisionLib
