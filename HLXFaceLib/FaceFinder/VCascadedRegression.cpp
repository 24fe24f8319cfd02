/*
 * Loads landmark models from a data folder and hands them to sessions that do the fitting. init
 * resolves the file, sorts its models into main cascade, refiners and initialiser, then puts the
 * face mesh in as initialiser; its status gates what follows. new_session builds a complete
 * face-finder session around a regression session, while inq_ky_features uses a regression session
 * alone for detections the caller already has. Sessions are handed the engine's own model objects,
 * so a change to those objects is shared with sessions already running.
 */
#include "HLXFaceLib/FaceFinder/VCascadedRegression.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/FaceFinder/VCascadedRegressionFFSession.h"
#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VFFInitCR.h"
#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <exception>
#include <stdexcept>

namespace HLXFaceLib {

using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;

const char* const VCascadedRegression::s_refine_file = "cr/cr_refine_mp_jr_mr_er.bin.bin";
const char* const VCascadedRegression::s_updater_file = "track/cr_updater.bin";
const char* const VCascadedRegression::s_side_model_file = "/cr/sm51.bin";

VCascadedRegression::VCascadedRegression() : VFaceFinderBase(ZUString()) {}

// The shared pointer takes over the raw one, so the caller must neither delete the model nor give
// it to a second engine.
VCascadedRegression::VCascadedRegression(VCascadedRegressionModelBase* model)
    : VFaceFinderBase(ZUString()), main_model(model)
{
}

VCascadedRegression::VCascadedRegression(const VString& folder, CR_MODEL model)
    : VFaceFinderBase(folder.to_z_u_string()), cr_model(model)
{
}

VCascadedRegression::VCascadedRegression(const ZUString& folder) : VFaceFinderBase(folder), cr_model(CR_MODEL_REFINE) {}

VCascadedRegression::~VCascadedRegression() = default;

VString VCascadedRegression::inq_cr_filename() const
{
    const char* file = cr_model == CR_MODEL_REFINE ? s_refine_file : cr_model == CR_MODEL_UPDATER ? s_updater_file : nullptr;
    if (!file)
        return VString();
    return HLXVisionLib::VDir::add_slash(VString(data_folder)) + file;
}

int VCascadedRegression::init()
{
    // main_model doubles as the success flag. Each failure is thrown, and the handler clears
    // main_model, which makes the status 2 even when the landmark file loaded and only the mesh
    // networks were not ready.
    try {
        const VString path = inq_cr_filename();
        if (!VFile::exists(path))
            throw std::runtime_error((VString("VCascadedRegression::init file ") + path + " not found").to_std_string());
        load_cr_model(path);
        if (!main_model)
            throw std::runtime_error((VString("VCascadedRegression::init file ") + path + " holds no landmark model").to_std_string());
        // Must follow load_cr_model, which may have set a sparse cascade as initialiser; the mesh
        // takes its place.
        install_initialiser();
    } catch (const std::exception& e) {
        VWarn(VString("VCascadedRegression::init() - error: ") + e.what() + "\n");
        main_model.reset();
    }
    init_status = main_model ? 0 : 2;
    return init_status;
}

void VCascadedRegression::install_initialiser()
{
    auto mesh = std::make_shared<VFFInitFaceMesh>(HLXVisionLib::VDir::add_slash(VString(data_folder)));
    mesh->init();
    if (!mesh->inq_ready())
        throw std::runtime_error((VString("the face mesh networks are not installed in ") + VString(data_folder)).to_std_string());
    // Assigned only once the mesh is ready, so a throw above leaves the previous initialiser in
    // place.
    initialiser = std::move(mesh);
}

std::shared_ptr<VCascadedRegressionModelBase> VCascadedRegression::load_model(VFile* file)
{
    return VCascadedRegressionModelFile::load_model(file);
}

void VCascadedRegression::load_cr_model(const VString& path)
{
    VFile file(path, VFile::READ);
    std::shared_ptr<VCascadedRegressionModelBase> sparse;
    // Models are read one after another until load_model returns null, so the file may hold them
    // in any number.
    while (std::shared_ptr<VCascadedRegressionModelBase> m = load_model(&file)) {
        if (auto* updater = dynamic_cast<VCascadedRegressionModelUpdater*>(m.get()))
            updater->set_shape_model(shape_model);
        // Sparseness is tested before the name, so a sparse model called "refiner" still becomes
        // the initialiser. Of several sparse or several main models the last one read wins, while
        // refiners gather in file order: sparse, main, refiner, refiner gives one initialiser, one
        // main model and two refiners.
        if (m->inq_is_sparse()) {
            initialiser = std::make_shared<VFFInitCR>(m, shape_model);
            sparse = m;
        } else if (m->inq_modelname() == VString("refiner")) {
            refiners.push_back(m);
        } else {
            main_model = m;
        }
    }
    // A sparse cascade alone is the main model, and then no initialiser.
    if (!main_model && sparse && dynamic_cast<VFFInitCR*>(initialiser.get())) {
        main_model = sparse;
        initialiser.reset();
    }
    file.close();
}

void VCascadedRegression::set_shape_model(std::shared_ptr<const VFaceShapeModelBase> model)
{
    shape_model = std::move(model);
    // The initialiser and an updater main model were given the shape model when the file was read,
    // so a new one has to be passed on to both. Later sessions receive it in
    // new_feature_finder_session.
    if (auto* cr = dynamic_cast<VFFInitCR*>(initialiser.get()))
        cr->set_shape_model(shape_model);
    if (auto* updater = dynamic_cast<VCascadedRegressionModelUpdater*>(main_model.get()))
        updater->set_shape_model(shape_model);
}

std::shared_ptr<VCascadedRegressionSession> VCascadedRegression::new_feature_finder_session(std::shared_ptr<const VImage> image) const
{
    if (init_status != 0)
        return nullptr;
    auto session = std::make_shared<VCascadedRegressionSession>(main_model, std::move(image), initialiser, refiners);
    session->set_shape_model(shape_model);
    return session;
}

std::shared_ptr<VFaceFinderSessionBase> VCascadedRegression::new_session(std::shared_ptr<const VImage> image) const
{
    if (init_status != 0) {
        VWarn("VCascadedRegression::new_session -- the engine is not initialised\n");
        return nullptr;
    }
    // The image is copied into both arguments, not moved into one, because the order in which
    // arguments are evaluated is not specified and a move could leave the other with null.
    auto session = std::make_shared<VCascadedRegressionFFSession>(data_folder, image, new_feature_finder_session(image),
                                                                  nullptr, attribute_prediction_model, main_model);
    if (!session->inq_ready()) {
        VWarn("VCascadedRegression::new_session -- no session: the side shape model cannot be used\n");
        return nullptr;
    }
    session->set_detector_pool(inq_detector_pool());
    return session;
}

void VCascadedRegression::img_gray_to_rgb(std::shared_ptr<const VImage>& image) const
{
    // Only the caller's pointer is redirected to the new copy; the grey image itself stays as it
    // was. Null and images with another layer count pass through.
    if (image && image->inq_no_layers() == 1)
        image = std::make_shared<const VImage>(image->inq_gray_to_rgb());
}

VPoint2DVec VCascadedRegression::inq_ky_features(const VImage& image, const VFaceResult& face) const
{
    std::vector<VPoint2DVec> points = inq_ky_features(image, std::vector<VFaceResult>{face});
    return points.empty() ? VPoint2DVec() : points[0];
}

std::vector<VPoint2DVec> VCascadedRegression::inq_ky_features(const VImage& image, const std::vector<VFaceResult>& faces) const
{
    // Sized before any test, so the result has one entry per face, in the same order, even on an
    // early return.
    std::vector<VPoint2DVec> out(faces.size());
    if (init_status != 0)
        return out;
    // Borrows the caller's image without copying: the empty deleter keeps the shared pointer from
    // freeing it. The session made from it must therefore not outlive this call, and as a local it
    // is dropped on return.
    std::shared_ptr<const VImage> shared(&image, [](const VImage*) {});
    img_gray_to_rgb(shared);
    std::shared_ptr<VCascadedRegressionSession> session = new_feature_finder_session(shared);
    if (!session)
        return out;
    // A face without a result leaves its own entry empty and the rest go on: if the second of
    // three fails, entries 0 and 2 still hold points.
    for (size_t i = 0; i < faces.size(); ++i)
        if (auto r = session->inq_face_result(faces[i], 999))
            out[i] = r->features;
    return out;
}

}  // namespace HLXFaceLib
