// VCascadedRegressionModelFile: the landmark model file, a sequence of
// type-tagged model records (int32 type: 0 frontal, 1 refiner, 2 multi-yaw,
// 3 updater, then the kind's body) with no header and no count, read until
// a record cannot be read. Models after a damaged record are not loaded.
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VCascadedRegressionModelFile
{
public:
    // One record: null when the type cannot be read, is not one of the four,
    // or the body fails.
    static std::shared_ptr<VCascadedRegressionModelBase> load_model(HLXVisionLib::VFile* file);
    // Every record up to the first that fails; empty (with a warning) when
    // the file cannot be opened.
    static std::vector<std::shared_ptr<VCascadedRegressionModelBase>> load_models(const HLXVisionLib::VString& path);
    // The records in order; false when the file cannot be written.
    static bool write_models(const HLXVisionLib::VString& path,
                             const std::vector<std::shared_ptr<const VCascadedRegressionModelBase>>& models);
};

}  // namespace HLXFaceLib
