#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <QUrl>

#include <exception>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelEstimator;
using HLXVisionLib::VString;

const char* const KYBodySession::s_point_estimation_version = "PointEstimation-20180220";
const char* const KYBodySession::s_level_none = "None";
const char* const KYBodySession::s_level_bones_only = "BonesOnly";
const char* const KYBodySession::s_level_bones_and_curves = "BonesAndCurves";
const char* const KYBodySession::s_network_name = "pe.zsd";

KYBodySession::KYBodySession(KYBodyMain* m) : main(m), mode_progress(std::make_unique<KYBodyModeProgress>())
{
    const VString folder(ZDataPath::inq_app_folder_path().inq_path());
    const VString network(s_network_name);
    if (!BodyModelEstimator::inq_available(folder, network))
        return;
    const bool estimate_curves = VString(s_level_bones_and_curves) == VString("BonesAndCurves");
    try {
        body_model_estimator = std::make_shared<BodyModelEstimator>(folder, network, estimate_curves, 8, 48.0);
    } catch (const std::exception& e) {
        ZProgramErrorOutput::do_warn(ZUString(e.what()), "Source/Session/KYBodySession", 148);
        body_model_estimator.reset();
    }
}

KYBodySession::~KYBodySession()
{
    // The controller's manipulator works on the project: it goes first.
    if (project && main)
        main->reset_image_manipulator();
    mode_progress.reset();
    project.reset();
    body_model_estimator.reset();
}

void KYBodySession::set_project(std::unique_ptr<BodySculpting::BodyModelProject> new_project)
{
    if (main)
        main->reset_image_manipulator();
    project = std::move(new_project);
}

QString KYBodySession::url_to_local_path(QString url) const
{
    return QUrl(url).toLocalFile();
}

QString KYBodySession::local_path_to_url(QString path) const
{
    return QUrl::fromLocalFile(path).toString();
}

void KYBodySession::set_modified(bool value)
{
    if (!using_tutorial() && main && main->inq_signals())
        emit main->inq_signals()->updateTitleBarModified(value);
    modified = value;
}

namespace {

BodyModel* person_at(BodySculpting::BodyModels* models, int index)
{
    if (!models || index < 0 || static_cast<unsigned int>(index) >= models->inq_no_body_models())
        return nullptr;
    return models->inq_body_model(static_cast<unsigned int>(index));
}

}  // namespace

BodyModel* KYBodySession::inq_current_body_model() const
{
    return project ? person_at(project->inq_body_models(), current_body_index) : nullptr;
}

BodyModel* KYBodySession::inq_current_body_model_warped() const
{
    return project ? person_at(project->inq_warped_body_models(), current_body_index) : nullptr;
}

BodySculpting::Skeleton* KYBodySession::inq_current_skeleton() const
{
    BodyModel* model = inq_current_body_model();
    return model ? model->inq_skeleton() : nullptr;
}

BodySculpting::Skeleton* KYBodySession::inq_current_skeleton_warped() const
{
    BodyModel* model = inq_current_body_model_warped();
    return model ? model->inq_skeleton() : nullptr;
}

BodySculpting::BodyModelFace* KYBodySession::inq_current_face() const
{
    BodyModel* model = inq_current_body_model();
    return model ? model->inq_face() : nullptr;
}

BodySculpting::ImageManipulator* KYBodySession::inq_image_manipulator() const
{
    return main ? main->inq_image_manipulator() : nullptr;
}
