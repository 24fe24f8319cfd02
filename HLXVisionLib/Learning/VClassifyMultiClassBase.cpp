/*
 * Turns a type name into a multi-class classifier and gives these classifiers a common way to
 * classify a whole set. The factory builds the single-model kinds itself and hands the
 * one-against-all names on to the factory of VClassifyOAABase. Set classification runs through
 * classify_all and hands back the results member, so a call changes the object as well as
 * returning a value.
 */
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VClassifyBayesian.h"
#include "HLXVisionLib/Learning/VClassifyNearestNeighbour.h"
#include "HLXVisionLib/Learning/VClassifyOAABase.h"
#include "HLXVisionLib/Learning/VClassifySVM.h"
#include "HLXVisionLib/Learning/VClassifyTree.h"
#include "HLXVisionLib/Learning/VTreeDiscreteLogReg.h"

namespace HLXVisionLib {

VClassifyMultiClassBase::VClassifyMultiClassBase() = default;

VClassifyMultiClassBase::~VClassifyMultiClassBase() = default;

std::vector<VString> VClassifyMultiClassBase::inq_object_types()
{
    // Each name here is accepted by new_instance; the alternative file names it also takes are not
    // listed. A new kind has to be added in both places, and a one-against-all kind in
    // VClassifyOAABase too.
    return {VString("VClassifyTree"),
            VString("VClassifySVM"),
            VString("VClassifyBayesian"),
            VString("VTreeDiscreteLogReg"),
            VString("VClassifyNearestNeighbour"),
            VString("VClassifyLogBoostArcTanOAA"),
            VString("VClassifyLogBoostRBFProjOAA"),
            VString("VClassifyLogRegOAA")};
}

std::shared_ptr<VClassifyMultiClassBase> VClassifyMultiClassBase::new_instance(const VString& type)
{
    // "BayesianClassifier", "SupportVectorMachine" and "ClassificationTree"
    // are the names these kinds write into their files, so a file read back
    // by its type finds the kind.
    if (type == VString("VClassifyBayesian") || type == VString("BayesianClassifier"))
        return std::make_shared<VClassifyBayesian>();
    if (type == VString("VTreeDiscreteLogReg"))
        return std::make_shared<VTreeDiscreteLogReg>();
    if (type == VString("VClassifySVM") || type == VString("SupportVectorMachine"))
        return std::make_shared<VClassifySVM>();
    if (type == VString("VClassifyTree") || type == VString("ClassificationTree"))
        return std::make_shared<VClassifyTree>();
    if (type == VString("VClassifyNearestNeighbour"))
        return std::make_shared<VClassifyNearestNeighbour>();
    // The ensemble factory compares the name again with its own list, so a name added to this
    // condition alone would still end in an empty pointer.
    if (type == VString("VClassifyLogBoostArcTanOAA") || type == VString("VClassifyLogBoostRBFProjOAA")
        || type == VString("VClassifyLogRegOAA"))
        return VClassifyOAABase::new_instance(type);
    VWarn("VClassifyMultiClassBase::new_instance -- proposed type is not valid\n");
    return nullptr;
}

VArray VClassifyMultiClassBase::classify_set(const VArray& data, const VArray& labels)
{
    classify_all(data, labels);
    return results;
}

VString VClassifyMultiClassBase::inq_results_string()
{
    return VString("Todo - write code to return stats for multi-class case");
}

}  // namespace HLXVisionLib
