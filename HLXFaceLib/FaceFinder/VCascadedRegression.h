// VCascadedRegression: the face-finder engine of the system. init reads the
// landmark model file of the data folder (the main cascade and its
// refiners; a sparse cascade alone serves as main cascade) and installs the
// face mesh as the point initialiser; each session then finds faces with
// the multi-view detector, places landmarks on each detection with a
// regression session started from the mesh, completes them to 51 points
// with the side shape model ("cr/sm51.bin") and hands the faces over.
//
// init warns "VCascadedRegression::init() - error: " and the cause (a model
// file not found, not readable, without a main model, or the mesh networks
// not installed) and gives status 2; sessions are refused until the status
// is 0. The engine is not changed after init except by set_shape_model,
// which must not run beside sessions.
#pragma once

#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VFile;
class VImage;
}  // namespace HLXVisionLib

namespace HLXFaceLib {

class VCascadedRegressionSession;
class VFaceResult;
class VFaceShapeModelBase;
class VFFInitBase;

// Which landmark model file the engine reads.
enum CR_MODEL { CR_MODEL_REFINE = 0, CR_MODEL_UPDATER = 1, CR_MODEL_NONE = 2 };

class VCascadedRegression : public VFaceFinderBase
{
public:
    // The model file under the data folder of each choice.
    static const char* const s_refine_file;   // "cr/cr_refine_mp_jr_mr_er.bin.bin"
    static const char* const s_updater_file;  // "track/cr_updater.bin"
    // The side shape model, taken after the folder's text as it is.
    static const char* const s_side_model_file;  // "/cr/sm51.bin"
    // The points of a finished face.
    static constexpr unsigned s_no_face_points = 51;

    // No folder, no model file.
    VCascadedRegression();
    // Around a given model (owned), no folder and no model file.
    explicit VCascadedRegression(VCascadedRegressionModelBase* model);
    VCascadedRegression(const HLXVisionLib::VString& folder, CR_MODEL model);
    // The refine model of the folder.
    explicit VCascadedRegression(const ZUString& folder);
    ~VCascadedRegression() override;

    // The folder with a trailing separator and the model file; empty for
    // CR_MODEL_NONE.
    HLXVisionLib::VString inq_cr_filename() const;
    int init() override;
    // Reads the models of the file (see the class comment); throws the
    // file's exception when it cannot be opened.
    void load_cr_model(const HLXVisionLib::VString& path);
    static std::shared_ptr<VCascadedRegressionModelBase> load_model(HLXVisionLib::VFile* file);
    void set_shape_model(std::shared_ptr<const VFaceShapeModelBase> model);

    // A regression session on the image; null unless the engine is ready.
    std::shared_ptr<VCascadedRegressionSession> new_feature_finder_session(std::shared_ptr<const HLXVisionLib::VImage> image) const;
    // A face-finder session; null with a warning unless the engine is ready
    // and the side shape model can be read.
    std::shared_ptr<VFaceFinderSessionBase> new_session(std::shared_ptr<const HLXVisionLib::VImage> image) const override;
    // A grey image replaced by its RGB copy.
    void img_gray_to_rgb(std::shared_ptr<const HLXVisionLib::VImage>& image) const;

    // The cascade's points for a detection (no completion); empty point
    // sets when the engine is not ready or a fit fails.
    HLXVisionLib::VPoint2DVec inq_ky_features(const HLXVisionLib::VImage& image, const VFaceResult& face) const;
    std::vector<HLXVisionLib::VPoint2DVec> inq_ky_features(const HLXVisionLib::VImage& image,
                                                           const std::vector<VFaceResult>& faces) const;

    const std::shared_ptr<VCascadedRegressionModelBase>& inq_main_model() const { return main_model; }
    const std::vector<std::shared_ptr<VCascadedRegressionModelBase>>& inq_refiners() const { return refiners; }
    const std::shared_ptr<VFFInitBase>& inq_initialiser() const { return initialiser; }
    CR_MODEL inq_cr_model() const { return cr_model; }

protected:
    // Installs the point initialiser (the face mesh); throws
    // std::runtime_error when it cannot be used.
    virtual void install_initialiser();
    void set_initialiser(std::shared_ptr<VFFInitBase> init) { initialiser = std::move(init); }

private:
    std::shared_ptr<VCascadedRegressionModelBase> main_model;
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> refiners;
    std::shared_ptr<const VFaceShapeModelBase> shape_model;
    std::shared_ptr<VFFInitBase> initialiser;
    CR_MODEL cr_model = CR_MODEL_NONE;
};

}  // namespace HLXFaceLib
