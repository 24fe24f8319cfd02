/*
 * Turns a stream of tagged records into model objects and back. Loading reads the int tag, creates
 * the matching kind and lets its virtual read take the body from the same file position, so the
 * next tag is found only if a body consumes just what it wrote. load_models repeats this until a
 * null comes back, and write_models sends its models through the base's write, which puts the tag
 * first.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelMultiYaw.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

namespace HLXFaceLib {

using HLXVisionLib::VFile;
using HLXVisionLib::VString;

std::shared_ptr<VCascadedRegressionModelBase> VCascadedRegressionModelFile::load_model(VFile* file)
{
    int type = -1;
    if (!file || !file->read(&type))
        return nullptr;
    std::shared_ptr<VCascadedRegressionModelBase> model;
    switch (type) {
    case VCascadedRegressionModelBase::FRONTAL:
        model = std::make_shared<VCascadedRegressionModelFrontal>();
        break;
    case VCascadedRegressionModelBase::REFINER:
        model = std::make_shared<VCascadedRegressionModelRefiner>();
        break;
    case VCascadedRegressionModelBase::MULTI_YAW:
        model = std::make_shared<VCascadedRegressionModelMultiYaw>();
        break;
    case VCascadedRegressionModelBase::UPDATER:
        model = std::make_shared<VCascadedRegressionModelUpdater>();
        break;
    default:
        return nullptr;
    }
    // A body that fails drops the partly filled model, and the file position stays where reading
    // stopped; nothing here searches for the next tag.
    if (!model->read(file))
        return nullptr;
    return model;
}

std::vector<std::shared_ptr<VCascadedRegressionModelBase>> VCascadedRegressionModelFile::load_models(
    const VString& path)
{
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> out;
    VFile file;
    try {
        file.open(path, VFile::READ);
    } catch (const HLXVisionLib::VException&) {
        VWarn(VString("VCascadedRegressionModelFile::load_models -- cannot open ") + path + "\n");
        return out;
    }
    // The end of the file and a bad record both give null and end the loop alike; the models read
    // before are kept.
    while (auto m = load_model(&file))
        out.push_back(m);
    return out;
}

bool VCascadedRegressionModelFile::write_models(
    const VString& path, const std::vector<std::shared_ptr<const VCascadedRegressionModelBase>>& models)
{
    VFile file;
    try {
        file.open(path, VFile::WRITE);
    } catch (const HLXVisionLib::VException&) {
        VWarn(VString("VCascadedRegressionModelFile::write_models -- cannot open ") + path + "\n");
        return false;
    }
    // A null entry or a failed write stops here, with the earlier records already handed to the
    // file.
    for (const auto& m : models)
        if (!m || !m->write(&file))
            return false;
    return file.flush();
}

}  // namespace HLXFaceLib
