/*
 * Supplies what the two-label classifiers share: creation by type name, evaluation of a whole set,
 * and the probability of a single sample. classify_set first fills the results and then builds the
 * ROC statistics from them, which the result string reads later. Derived kinds supply the training
 * and the classification of one sample.
 */
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VClassifyGMM.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTanBagging.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProjBagging.h"
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"

#include <algorithm>

namespace HLXVisionLib {

VClassifyBinaryBase::VClassifyBinaryBase()
{
    n_labels = 2;
}

VClassifyBinaryBase::~VClassifyBinaryBase() = default;

// A new kind needs an entry here as well as a branch in new_instance, which turns away names that
// are not listed.
std::vector<VString> VClassifyBinaryBase::inq_object_types()
{
    return {VString("VClassifyLogReg"),         VString("VClassifyLogBoostArcTan"),
            VString("VClassifyLogBoostRBFProj"), VString("VClassifyLogRegBagging"),
            VString("VClassifyLogBoostArcTanBagging"), VString("VClassifyLogBoostRBFProjBagging"),
            VString("VClassifyGMM")};
}

std::shared_ptr<VClassifyBinaryBase> VClassifyBinaryBase::new_instance(const VString& type)
{
    const std::vector<VString> types = inq_object_types();
    // This comparison comes before the lower-casing, so a listed name in other capitals is refused
    // even though the keys below would match it.
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        VWarn("VClassifyBinaryBase::new_instance -- proposed type is not valid\n");
        return nullptr;
    }
    const VString key = type.inq_lower_case();
    std::shared_ptr<VClassifyBinaryBase> c;
    if (key == VString("vclassifylogreg"))
        c = std::make_shared<VClassifyLogReg>();
    else if (key == VString("vclassifylogboostarctan"))
        c = std::make_shared<VClassifyLogBoostArcTan>();
    else if (key == VString("vclassifylogboostrbfproj"))
        c = std::make_shared<VClassifyLogBoostRBFProj>();
    else if (key == VString("vclassifylogregbagging"))
        c = std::make_shared<VClassifyLogRegBagging>();
    else if (key == VString("vclassifylogboostarctanbagging"))
        c = std::make_shared<VClassifyLogBoostArcTanBagging>();
    else if (key == VString("vclassifylogboostrbfprojbagging"))
        c = std::make_shared<VClassifyLogBoostRBFProjBagging>();
    else if (key == VString("vclassifygmm"))
        c = std::make_shared<VClassifyGMM>();
    // The kinds of the list not held yet give the same warning.
    if (!c)
        VWarn("VClassifyBinaryBase::new_instance -- proposed type is not valid\n");
    return c;
}

VArray VClassifyBinaryBase::classify_set(const VArray& data, const VArray& labels)
{
    classify_all(data, labels);
    // Row 1 holds p, the second value of each [1 - p, p] pair, so the samples have to be
    // classified before this.
    roc.initialise(results.inq_row(1), labels);
    return results;
}

VString VClassifyBinaryBase::inq_results_string()
{
    return roc.inq_roc_string(0);
}

// Kinds that use validation data override this. A kind whose three-argument version forwards here
// must override it too, or the two would call each other without end.
bool VClassifyBinaryBase::train_classifier(const VArray& data, const VArray& labels, const VArray&, const VArray&,
                                           unsigned int no_labels)
{
    return train_classifier(data, labels, no_labels);
}

double VClassifyBinaryBase::inq_probability(const VArray& x)
{
    const VArray q = classify_one(x);
    // A short or empty answer counts as undecided, so in a bagging mean it pulls towards 0.5
    // instead of failing.
    return q.inq_no_elements() >= 2 ? q.inq_data_ptr()[1] : 0.5;
}

}  // namespace HLXVisionLib
