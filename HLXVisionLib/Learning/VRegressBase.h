// VRegressBase: the interface of every trainable regressor. Data sets hold
// one sample per column and one feature per row; targets of a single-output
// regressor are a row with one value per sample, those of a multi-output
// regressor one row per output. Every prediction also yields a second value
// per output (a confidence or spread the kind defines; 0 where it has none).
//
// File frame: an XML document whose root "regressor" carries "type" (the
// sub-component name) and holds the settings element, then the parameters
// element (only when it is not empty); side files derive their names from
// the XML path.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegressBase : public VPipelineComponentBase
{
public:
    VRegressBase();
    ~VRegressBase() override;

    virtual bool train_regressor(const VArray& data, const VArray& targets) = 0;
    // Predictions of every column, with the error statistics against the
    // targets; second, when given, receives the second values.
    virtual VArray predict_set(const VArray& data, const VArray& targets, VArray* second) = 0;
    virtual VArray predict_set(const VArray& data, VArray* second) = 0;
    virtual VString inq_stats_string() = 0;
    virtual double inq_mean_error() = 0;
    virtual double inq_mean_sq_error() = 0;
    // The error at a percentile (0 to 100; outside it the smallest or the
    // largest error).
    virtual double inq_percentile_error(double percentile) = 0;
    // The share, in percent, of samples whose error is at most bound.
    virtual double inq_percent_better_than(double bound) = 0;
    virtual bool inq_trained() const = 0;

    // The kind named by type, compared in lower case ("VRegressLinear",
    // "VRegressBoostArcTan", "VRegressBoostRBFProj", the Gaussian-process
    // kinds, the logistic-regression trees, "VRegressKNN"); a name holding
    // "_Multi" goes to the multi-output factory. No match: empty, no
    // warning.
    static std::shared_ptr<VRegressBase> new_instance(const VString& type);
    static std::vector<VString> inq_object_types();

    VXmlNode write_to_xml(VXmlDoc& doc, VString path);
    // Prints "Saving regressor"; false only when the document cannot be
    // written.
    bool save(VString path);
    // Reads the frame back into this object (see the texts in the source).
    bool load(VString path);
    static std::shared_ptr<VRegressBase> load_regressor(VString path);
    static std::shared_ptr<VRegressBase> load_regressor(VXmlNode* node);

protected:
    // Statistics over an ascending row of n errors; n = 0 gives NaN for the
    // means and 0 for the share.
    static double mean_of(const double* e, unsigned int n);
    static double mean_sq_of(const double* e, unsigned int n);
    static double percentile_of(const double* e, unsigned int n, double p);
    static double percent_better_of(const double* e, unsigned int n, double x);
    // "%3.3f\t\t%3.3f\n" for p = 0 .. 100.
    static VString percentile_lines(const double* e, unsigned int n);

    unsigned int no_outputs = 0;
    VArray predictions;
    VArray second_outputs;
};

}  // namespace HLXVisionLib
