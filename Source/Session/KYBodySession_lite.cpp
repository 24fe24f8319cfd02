// The session's lite mode and tutorials.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Image/ZPngImageWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

using HLXVisionLib::VString;

bool KYBodySession::open_lite(QString path)
{
    tutorial_id.clear();
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (hub)
        emit hub->setTutorial(tutorial_id);
    const VString local = prepare_to_open(path);
    const bool ok = new_project_lite(local);
    if (ok) {
        set_modified(false);
        update_filedialog_folder(local.to_q_string());
    } else {
        if (main && main->inq_analytics())
            main->inq_analytics()->end_session();
        if (hub)
            emit hub->showHomePage();
    }
    return ok;
}

bool KYBodySession::new_project_lite(const VString& path)
{
    using namespace BodySculpting;
    if (!load_photograph(path))
        return false;
    lite_mode = true;

    // One person from a face far outside the picture: the body is built
    // and the warp tools work, while nothing of it shows.
    const HLXVisionLib::VRect image_rect = project->inq_image_data()->inq_original_image_rect();
    const int w = project->inq_image_data()->inq_original_image_width();
    const int h = project->inq_image_data()->inq_original_image_height();
    const double side = static_cast<double>(std::max(w, h) / 10);
    HLXFaceLib::VFaceResult face;
    face.rect = HLXVisionLib::VRect(HLXVisionLib::VPoint2D(-100000.0, -100000.0, true), side, side, 0.0);
    project->add_new_body(face);
    image_path = path;

    const BodyCurveEstimator estimator(project.get(), 100.0, 200.0, 0.8);
    project->inq_body_models()->init_curve_sets(&estimator);
    project->update_bone_validity(image_rect, 0.0);
    project->update_curve_validity();
    if (project->inq_no_warped_body_models() == 0)
        project->initialise_warped_body_models(false);
    if (BodyModel* current = inq_current_body_model())
        current->update_curve_sets();
    {
        BodyModelsPrioritiesSetter setter(project.get(), true);
        project->inq_bone_priorities()->set(setter.inq_priority(), true);
    }
    if (!project->inq_curve_stats_initialised())
        project->init_curve_stats(false);
    initialise_after_load(QString(), QStringLiteral("EDIT_TOOLS"), image_rect, false);
    hide_overlay();
    return true;
}

void KYBodySession::newFromLiteMode()
{
    std::unique_ptr<ZTmpPath> picture;
    if (project && QFileInfo(image_path.to_q_string()).suffix() == QLatin1String("kyw")) {
        // The lite document came from a project file: its picture goes to a
        // temporary PNG, which start-up removes later. The new document is
        // that photograph: the file is held while it is open, so that the
        // start-up clean-up of another running copy leaves it.
        try {
            picture = std::make_unique<ZTmpPath>(ZUString("KYB-"), ZUString("png"));
            ZPngImageWriter().write_image(picture->inq_location(), project->inq_image_data()->inq_p_original_image_z());
            image_path = VString(QString(ZStringQt(picture->inq_location().inq_path())));
        } catch (const ZException&) {
            if (picture)
                picture->delete_file();
            picture.reset();
        }
    }
    const VString remembered = image_path;
    close();
    if (new_project(remembered) && picture && picture->hold_file())
        lite_picture = std::move(picture);
    lite_mode = false;
}

bool KYBodySession::open_tutorial(QString id)
{
    KYBodyTutorialManager* manager = main ? main->inq_tutorial_manager() : nullptr;
    KYBodyTutorial* tutorial = manager ? manager->inq_tutorial(id) : nullptr;
    if (!tutorial || tutorial->inq_session_type() == 0)
        return false;
    const QString path = QStringLiteral("%1/%2/%3").arg(manager->inq_folder(), id, tutorial->inq_session_filename());
    const bool ok = open(QUrl::fromLocalFile(path).toString(), false, id);
    if (KYBodyTutorialProgress* progress = tutorial->inq_progress())
        progress->set_session_opened(true);
    return ok;
}
