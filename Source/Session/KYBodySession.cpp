#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "Source/Application/KYBColorConvertor.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VWaitCursor.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Session/KYBodySessionStreamRead.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Core/ZWStream.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUndoStack>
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
    filedialog_folder = QSettings().value(QStringLiteral("filedialogFolder")).toString();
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
    // A running autosave holds only its own copies; it ends before we go.
    end_autosave();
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

// --- Opening ---------------------------------------------------------------------

namespace {

KYBodySignals* hub_of(KYBodyMain* main)
{
    return main ? main->inq_signals() : nullptr;
}

bool is_project_extension(const QString& local)
{
    const QString suffix = QFileInfo(local).suffix();
    return suffix.compare(QLatin1String("kyw"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("kyb"), Qt::CaseInsensitive) == 0;
}

void repaint(KYBodyCanvas* canvas)
{
    if (canvas)
        canvas->update();
}

}  // namespace

QString KYBodySession::inq_load_status_message(unsigned int status)
{
    switch (status) {
    case 2:
        return tr("Image file not found.");
    case 3:
        return tr("Image file is invalid or corrupt.");
    case 4:
        return tr("Failed to convert RAW image file.");
    case 6:
        return tr("Image is too small.  Must be at least 300x300 pixels");
    default:
        return tr("unknown error");
    }
}

void KYBodySession::show_overlay(const QString& text, double percentage) const
{
    if (main && main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(VString(text), percentage);
}

void KYBodySession::hide_overlay() const
{
    if (main && main->inq_modal_dlg())
        main->inq_modal_dlg()->hide_dialog();
}

void KYBodySession::discard_project()
{
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->clear();
    set_project(nullptr);
}

void KYBodySession::show_load_failed(const VString& path, unsigned int status)
{
    const QString text = tr("Failed to open image:") + "\n" + QDir::toNativeSeparators(path.to_q_string()) +
                         "\n\n" + inq_load_status_message(status);
    if (KYBodySignals* hub = hub_of(main))
        emit hub->showMessageDialog(tr("Load failed"), text);
}

bool KYBodySession::open(QString path, bool is_autosave, QString id)
{
    // The id is taken once the previous document is closed, since closing
    // clears it.
    const VString local = prepare_to_open(path);
    tutorial_id = id;
    if (KYBodySignals* hub = hub_of(main))
        emit hub->setTutorial(tutorial_id);
    KYBodySignals* hub = hub_of(main);
    bool ok = false;
    if (!is_autosave && !is_project_extension(local.to_q_string())) {
        ok = new_project(local);
    } else {
        if (hub)
            emit hub->hideHelpPanel();
        ok = open_project(local.to_q_string(), is_autosave);
        if (!is_autosave)
            filename = path;
        if (ok && is_autosave) {
            // The reopened autosave counts as unsaved work.
            set_modified(true);
            return true;
        }
    }
    if (ok) {
        set_modified(false);
        if (tutorial_id.isEmpty())
            update_filedialog_folder(local.to_q_string());
        return true;
    }
    if (main && main->inq_analytics())
        main->inq_analytics()->end_session();
    if (hub)
        emit hub->showHomePage();
    return false;
}

VString KYBodySession::prepare_to_open(QString path)
{
    const QString local = QUrl(path).toLocalFile();
    image_path = VString();
    VWaitCursor busy(true);
    if (project)
        close();
    if (main && main->inq_analytics())
        main->inq_analytics()->start_session();
    return VString(local);
}

bool KYBodySession::load_photograph(const VString& path)
{
    show_overlay(tr("initializing project"), -1);
    discard_project();
    auto opened = std::make_unique<BodySculpting::BodyModelProject>(path);
    const unsigned int status = opened->inq_image_status();
    if (status != 0) {
        show_load_failed(path, status);
        if (main)
            main->goto_left_mode(QStringLiteral("NULL"));
        hide_overlay();
        return false;
    }
    set_project(std::move(opened));
    return true;
}

bool KYBodySession::new_project(const VString& path)
{
    if (!load_photograph(path))
        return false;
    lite_mode = false;
    image_path = path;
    initialise_after_load(QString(), QString(), HLXVisionLib::VRect(), false);
    hide_overlay();
    return true;
}

bool KYBodySession::open_project(QString path, bool is_autosave)
{
    discard_project();
    set_project(std::make_unique<BodySculpting::BodyModelProject>());
    show_overlay(tr("loading project"), 10);
    lite_mode = false;
    shape_slider_data = ZData();
    sliders_from_project = false;
    current_body_index = 0;
    session_value = 0;

    QString mode_name;
    HLXVisionLib::VRect zoom;
    bool ok = false;
    QString cause;
    {
        BodySculpting::ImageManipulator* manipulator = inq_image_manipulator();
        KYBodySessionStreamRead reader(project.get(), manipulator, this);
        try {
            ZRFile file(ZFileLocation(path, false));
            const int read = reader.read_stream(&file, true);
            ok = read == 0 && project->inq_image_status() == 0;
            if (read != 0)
                cause = tr("The file is not a project this version can read (reader result %1).").arg(read);
            else if (!ok)
                cause = tr("The project's photograph could not be read.");
        } catch (const ZException& e) {
            ok = false;
            cause = ZStringQt(e.get_description());
        }
        mode_name = reader.inq_mode_name();
        zoom = reader.inq_zoom_rect();
    }
    if (ok) {
        const int persons = static_cast<int>(project->inq_no_body_models());
        if (current_body_index < 0 || current_body_index >= std::max(persons, 1))
            current_body_index = 0;
        if (main && !mode_name.isEmpty() && !main->find_mode(mode_name, 2))
            mode_name = QStringLiteral("EDIT_SHAPE");
    } else {
        // The manipulator was made over the project that failed: both go.
        discard_project();
        lite_mode = false;
        shape_slider_data = ZData();
        sliders_from_project = false;
        current_body_index = 0;
        session_value = 0;
    }
    if (project) {
        image_path = VString(path);
        if (!project->inq_curve_stats_initialised())
            project->init_curve_stats(true);
        initialise_after_load(path, mode_name, zoom, is_autosave);
        return true;
    }
    if (KYBodySignals* hub = hub_of(main))
        emit hub->showMessageDialog(tr("Warning"), tr("Failed to read project file from: %1\n").arg(path) + cause);
    hide_overlay();
    return false;
}

KYBodyTutorial* KYBodySession::inq_tutorial() const
{
    if (tutorial_id.isEmpty() || !main || !main->inq_tutorial_manager())
        return nullptr;
    return main->inq_tutorial_manager()->inq_tutorial(tutorial_id);
}

bool KYBodySession::inq_opening_view(HLXVisionLib::VRect* view) const
{
    if (opening && view)
        *view = opening_view;
    return opening;
}

void KYBodySession::initialise_after_load(QString file_name, QString mode_name, HLXVisionLib::VRect zoom,
                                          bool is_autosave)
{
    // Until the canvases are given this document's view (at the end), an
    // autosave or save made on the way (the modes entered below make one)
    // stores the view it opens to, not the one they still show.
    struct Opening
    {
        KYBodySession* session;
        Opening(KYBodySession* s, const HLXVisionLib::VRect& view) : session(s)
        {
            session->opening = true;
            session->opening_view = view;
        }
        ~Opening()
        {
            session->opening = false;
            session->opening_view = HLXVisionLib::VRect();
        }
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
    } opening_guard(this, zoom);
    KYBodySignals* hub = hub_of(main);
    if (!is_autosave && hub) {
        QString title;
        if (lite_mode)
            title = file_name + " (" + tr("Lite Mode") + ")";
        else if (!using_tutorial())
            title = file_name;
        else
            title = QStringLiteral("Tutorial: %1").arg(inq_tutorial() ? inq_tutorial()->inq_title() : QString());
        emit hub->updateTitleBarFilename(title);
    }
    if (hub)
        emit hub->closeSliderHierarchy();
    if (!is_autosave) {
        filename = file_name;
        set_modified(false);
    }
    if (hub)
        emit hub->sessionStarted();
    mode_progress->reset_changed_flags();
    if (!main)
        return;
    main->reset_modes();
    // The sliders read with the project belong to it: the reset above is
    // for a tree left from the document before.
    if (KYBodySliderControl* control = sliders_from_project ? inq_shape_slider_control() : nullptr)
        control->initialised_flag = control->inq_root() != nullptr;
    sliders_from_project = false;
    if (main->inq_session_info())
        main->inq_session_info()->reset();
    if (main->inq_color_convertor())
        main->inq_color_convertor()->reset_cache();
    if (hub)
        emit hub->configureInterface(lite_mode);
    if (using_tutorial() && main->inq_tutorial_manager())
        valid_tutorial = main->inq_tutorial_manager()->validate_tutorial(tutorial_id, image_path.to_q_string());

    KYBodyCanvasViewManager* view = main->inq_view_manager();
    if (project->inq_no_body_models() == 0 && !lite_mode) {
        if (hub)
            emit hub->projectOpenedOrClosed();
        main->goto_right_mode(QStringLiteral("MARKUP_FACE"), true);
        main->goto_left_mode(QStringLiteral("NULL"));
        main->new_canvas_image(main->inq_right_canvas(), HLXVisionLib::VRect());
        main->new_canvas_image(main->inq_left_canvas(), HLXVisionLib::VRect());
        if (view)
            view->change_canvas_visibility(VString("RIGHT_CANVAS_ONLY"));
        main->update_undo_redo_menu();
        main->goto_navigator_mode(QStringLiteral("NAVIGATOR"));
        if (view)
            view->set_to_picture();
        if (hub)
            emit hub->resetQMLCumulativeMarkupStage(1);
        repaint(main->inq_left_canvas());
        repaint(main->inq_right_canvas());
        repaint(main->inq_navigator_canvas());
        return;
    }

    project->inq_bone_priorities()->set_individual_model_priorities();
    show_overlay(tr("calculating skin map"), 30);
    if (lite_mode)
        project->initialise_skin_maps(true);
    HLXVisionLib::VTimer timer;
    timer.start();
    main->init_modes();
    if (main->inq_analytics())
        main->inq_analytics()->send_loading_time(VString("InitModesFromFile"), timer.inq_time());
    show_overlay(tr("applying changes"), 80);
    if (BodySculpting::ImageManipulator* manipulator = inq_image_manipulator())
        manipulator->apply_photometric_pipeline_to_original_image(true, true, true, 0);

    const QString mode = mode_name.isEmpty() ? QStringLiteral("EDIT_SHAPE") : mode_name;
    main->goto_right_mode(mode, false);
    main->new_canvas_image(main->inq_right_canvas(), HLXVisionLib::VRect());
    main->new_canvas_image(main->inq_left_canvas(), HLXVisionLib::VRect());
    if (hub)
        emit hub->enableZoomToFace(true);
    const bool both = mode == QLatin1String("EDIT_SKIN") || mode == QLatin1String("EDIT_CONSTRAINTS") ||
                      (mode == QLatin1String("EDIT_FACE") && !using_tutorial());
    if (view)
        view->change_canvas_visibility(VString(both ? "BOTH_CANVASES" : "RIGHT_CANVAS_ONLY"));
    main->goto_navigator_mode(QStringLiteral("NAVIGATOR"));
    main->update_undo_redo_menu();
    mode_progress->set_been_in_markup_modes(true);
    if (hub) {
        emit hub->resetQMLCumulativeMarkupStage(6);
        if (using_tutorial())
            emit hub->closeAllEditSections();
    }
    if (view)
        view->set_to_picture();
    if (hub)
        emit hub->projectOpenedOrClosed();
    repaint(main->inq_left_canvas());
    repaint(main->inq_right_canvas());
    repaint(main->inq_navigator_canvas());
    HLXVisionLib::VRect target = zoom;
    if (target.inq_is_empty() && main->inq_right_mode())
        target = main->inq_right_mode()->inq_previous_view_rect();
    if (view && !target.inq_is_empty())
        view->animate_to_canvas_view(target, false, 1000);
}

KYBodySliderControl* KYBodySession::inq_shape_slider_control() const
{
    auto* shape = main ? qobject_cast<KYBodyModeEditShape*>(main->find_mode(QStringLiteral("EDIT_SHAPE"), RIGHT_IMAGE))
                       : nullptr;
    return shape ? shape->inq_slider_control() : nullptr;
}

void KYBodySession::write_shape_sliders(ZWStream& out) const
{
    if (const KYBodySliderControl* control = inq_shape_slider_control()) {
        if (control->inq_initialised())
            control->write_sliders_to_stream(out);
        return;
    }
    out.put(shape_slider_data);
}

bool KYBodySession::read_shape_sliders(const ZData& bytes)
{
    ZRMemory payload(bytes);
    if (KYBodySliderControl* control = inq_shape_slider_control()) {
        if (!control->read_sliders_from_stream(payload))
            return false;
        sliders_from_project = true;
        return true;
    }
    const std::unique_ptr<KYBodySliderBase> tree = KYBodySliderBase::read_slider_tree(payload);
    if (!payload.is_good() || !slider_tree_arrays_agree(tree.get()))
        return false;
    shape_slider_data = bytes;
    return true;
}
