/*
 * Holds the session, the undo stack, the modes and the window's canvases together, and moves the
 * program from one mode to the next. A mode change looks up the new mode by name and picture, ends
 * the running one, stores the new pointer and then begins the new mode. The right, left and
 * navigator pictures have a current mode each, and a right mode also sets the left one. Picture
 * data is reached through the session's project, which is null while nothing is open. The canvases
 * are null until init_qml_connections() has found them.
 */
#include "Source/Application/KYBodyMain.h"

#include "BodySculpting/Manipulation/ImageAnimation.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "Source/Application/KYBColorConvertor.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyFileDragDrop.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Application/KYBodySystemInfo.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VWaitCursor.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "Source/EditModes/KYBodyModeEditFace.h"
#include "Source/EditModes/KYBodyModeEditPicture.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "Source/EditModes/KYBodyModeEditView.h"
#include "Source/Modes/CommandChangeMode.h"
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"
#include "Source/Modes/KYBodyModeMarkupFace.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"
#include "Source/Modes/KYBodyModeMarkupSkeleton.h"
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"
#include "Source/Modes/KYBodyModeNavigator.h"
#include "Source/Modes/KYBodyModeNull.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Services/Cleanup.h"
#include "Source/Services/UpdateChecker.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Tutorial/KYBodyLaunchWebHelp.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialManagerCreator.h"
#include "Source/Tutorial/KYBodyVideoDownloadManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QMetaObject>
#include <QUndoStack>

#include <cstdio>

using BodySculpting::BodyModelProject;
using BodySculpting::BodyModelWarper;
using BodySculpting::ImageManipulator;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

KYBodyMain::KYBodyMain(KYBodySettings* s, KYBodyAnalytics* a, const VString& path, bool plugin)
    : QObject(nullptr), settings(s), system_info(std::make_unique<KYBodySystemInfo>()), analytics(a)
{
    // A path that does not exist is dropped without a message. startup_path then stays empty and
    // loadCommandLineFile() returns false.
    if (!path.inq_is_empty() && HLXVisionLib::VFile::exists(path))
        startup_path = path;
    plugin_mode = plugin;

    // The order matters from here on: the signal hub must exist before the first menu update
    // below, and the video manager needs the finished tutorial manager.
    session = std::make_unique<KYBodySession>(this);
    view_manager = std::make_unique<KYBodyCanvasViewManager>(this);
    signal_hub = std::make_unique<KYBodySignals>(this);
    cursor = std::make_unique<KYBodyCursor>(Qt::ArrowCursor);
    UpdateChecker::inq_global();
    tutorial_manager.reset(KYBodyTutorialManagerCreator::create());
    video_download_manager = std::make_unique<KYBodyVideoDownloadManager>(tutorial_manager.get());
    color_convertor = std::make_unique<KYBColorConvertor>(true);
    session_info = std::make_unique<KYBodySessionInfo>(this);
    web_help = std::make_unique<KYBodyLaunchWebHelp>(nullptr);
    modal_dlg = std::make_unique<KYBodyModalDlg>();

    main_window_position = VPoint2D(0.0, 0.0, true);

    undo_stack = std::make_unique<QUndoStack>();
    // Qt accepts a limit only while the stack is empty, so it is set before the first command.
    // With 10, an eleventh command pushes out the oldest.
    undo_stack->setUndoLimit(10);
    // The stack's signals fire on changes only, so the first state, nothing to undo or redo, is
    // sent by hand.
    update_undo_redo_menu();
    connect(undo_stack.get(), &QUndoStack::canRedoChanged, this, &KYBodyMain::update_undo_redo_menu);
    connect(undo_stack.get(), &QUndoStack::canUndoChanged, this, &KYBodyMain::update_undo_redo_menu);

    body_model_warper = std::make_unique<BodyModelWarper>(1.0);
    // "KYB-" is also the start of the name exportAnimation() gives its film.
    Cleanup::delete_temporary_files(QStringLiteral("KYB-"), true);
    // Last, because the modes receive this object and may use any member made above.
    create_modes();
}

KYBodyMain::~KYBodyMain()
{
    // Commands refer to modes and to the project: they go first, without
    // telling the menus or the modes.
    undo_stack->disconnect();
    // Deletes the commands while the modes and the project they refer to still exist.
    undo_stack->clear();
    undo_stack.reset();
    // The manipulator works on the session's project: it goes before it.
    image_manipulator.reset();
    session.reset();
    view_manager.reset();
    signal_hub.reset();
    modal_dlg.reset();
    cursor.reset();
    session_info.reset();
    body_model_warper.reset();
    web_help.reset();
    settings.reset();
    // The video manager works for the tutorial manager: it goes first.
    video_download_manager.reset();
    tutorial_manager.reset();
    color_convertor.reset();
    // The modes are children of this object and go with its base. Their
    // pointers are cleared so that nothing reaches them on the way.
    current_left_mode = current_right_mode = current_navigator_mode = nullptr;
}

// The mode becomes a Qt child of this object, so the base destructor deletes it and the list can
// hold plain pointers. The order of adding is the order in which lookups search.
void KYBodyMain::add_mode(KYBodyModeBase* mode)
{
    mode->setParent(this);
    modes.push_back(mode);
}

void KYBodyMain::create_modes()
{
    // A second call replaces the table rather than adding a copy of it.
    current_left_mode = current_right_mode = current_navigator_mode = nullptr;
    // A deleted child removes itself from its parent, so the base destructor will not delete it a
    // second time.
    for (KYBodyModeBase* mode : modes)
        delete mode;
    modes.clear();
    // Three objects of one class differ by their picture. For this reason find_mode() compares the
    // image type as well as the name.
    add_mode(new KYBodyModeNull(this, NAVIGATOR_IMAGE));
    add_mode(new KYBodyModeNull(this, LEFT_IMAGE));
    add_mode(new KYBodyModeNull(this, RIGHT_IMAGE));
    add_mode(new KYBodyModeMarkupFace(this));
    add_mode(new KYBodyModeNavigator(this));
    add_mode(new KYBodyModeMarkupOcclusionSingle(this));
    add_mode(new KYBodyModeMarkupView(this));
    add_mode(new KYBodyModeMarkupAdjustCurve(this));
    add_mode(new KYBodyModeMarkupViewMaybeAdjust(this));
    add_mode(new KYBodyModeMarkupSkeleton(this));
    add_mode(new KYBodyModeEditView(this));
    add_mode(new KYBodyModeEditShape(this));
    add_mode(new KYBodyModeEditTools(this));
    add_mode(new KYBodyModeEditFace(this));
    add_mode(new KYBodyModeEditSkin(this));
    add_mode(new KYBodyModeEditPicture(this));
    add_mode(new KYBodyModeEditConstraints(this));
    current_left_mode = current_right_mode = current_navigator_mode = nullptr;
}

// --- QML --------------------------------------------------------------------------

QObject* KYBodyMain::find_qml_object(const VString& name) const
{
    if (!qml_root)
        return nullptr;
    const QString wanted = name.to_q_string();
    // findChild() looks at descendants only, so the root's own name is tested first.
    if (qml_root->objectName() == wanted)
        return qml_root;
    return qml_root->findChild<QObject*>(wanted, Qt::FindChildrenRecursively);
}

void KYBodyMain::init_qml_connections(QObject* root)
{
    // Stored even when null; find_qml_object() then answers null.
    qml_root = root;
    if (!root)
        return;
    // The second argument is a typed null pointer that merely tells the lambda which class to look
    // for; it is never dereferenced. An object with the right name but another class is not
    // returned.
    auto find = [root](const char* name, auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        if (root->objectName() == QLatin1String(name))
            if (T* self = qobject_cast<T*>(root))
                return self;
        return root->findChild<T*>(QLatin1String(name), Qt::FindChildrenRecursively);
    };
    right_canvas = find("right_canvas", static_cast<KYBodyCanvas*>(nullptr));
    left_canvas = find("left_canvas", static_cast<KYBodyCanvas*>(nullptr));
    navigator_canvas = find("navigator_canvas", static_cast<KYBodyCanvas*>(nullptr));
    right_image_canvas = find("right_image_canvas", static_cast<KYBodyImageCanvas*>(nullptr));
    left_image_canvas = find("left_image_canvas", static_cast<KYBodyImageCanvas*>(nullptr));
    navigator_image_canvas = find("navigator_image_canvas", static_cast<KYBodyImageCanvas*>(nullptr));
    // The drop item is outside the check below: it is kept even when a canvas is missing. While it
    // is null, a file-open event only sets the start-up file.
    drag_drop = find("drag_drop", static_cast<KYBodyFileDragDrop*>(nullptr));

    // The six canvases are taken together or not at all. With one missing, all are set to null, so
    // later code does not run with half a window.
    if (!left_canvas || !right_canvas || !navigator_canvas || !left_image_canvas || !right_image_canvas ||
        !navigator_image_canvas) {
        VWarn("KYBodyMain::init_qml_connections -- a canvas item of the window is missing\n");
        left_canvas = right_canvas = navigator_canvas = nullptr;
        left_image_canvas = right_image_canvas = navigator_image_canvas = nullptr;
        return;
    }
    // The image canvases come first because each drawing canvas is handed its image canvas when it
    // is initialised.
    left_image_canvas->initialise(this);
    right_image_canvas->initialise(this);
    navigator_image_canvas->initialise(this);
    right_canvas->initialise(this, right_image_canvas);
    left_canvas->initialise(this, left_image_canvas);
    navigator_canvas->initialise(this, navigator_image_canvas);
    if (navigator_canvas->inq_controller())
        navigator_canvas->inq_controller()->set_pan_enabled(false);

    for (KYBodyCanvas* item : {left_canvas.data(), right_canvas.data(), navigator_canvas.data()}) {
        // A null window means that the item has been taken out of its window. The modes are ended
        // at this moment, while the canvas still exists.
        connect(item, &QQuickItem::windowChanged, this,
                [this](QQuickWindow* window) {
                    if (!window)
                        canvas_left_window();
                });
        // The unique connection keeps a second call with the same item from connecting this slot
        // twice.
        connect(item, &QObject::destroyed, this, &KYBodyMain::canvas_item_destroyed, Qt::UniqueConnection);
    }
    for (KYBodyImageCanvas* item : {left_image_canvas.data(), right_image_canvas.data(), navigator_image_canvas.data()})
        connect(item, &QObject::destroyed, this, &KYBodyMain::canvas_item_destroyed, Qt::UniqueConnection);
}

// Like its five neighbours, null before init_qml_connections() has run and after it has found the
// window incomplete, so callers have to test the result.
KYBodyCanvas* KYBodyMain::inq_left_canvas() const
{
    return left_canvas.data();
}

KYBodyCanvas* KYBodyMain::inq_right_canvas() const
{
    return right_canvas.data();
}

KYBodyCanvas* KYBodyMain::inq_navigator_canvas() const
{
    return navigator_canvas.data();
}

KYBodyImageCanvas* KYBodyMain::inq_left_image_canvas() const
{
    return left_image_canvas.data();
}

KYBodyImageCanvas* KYBodyMain::inq_right_image_canvas() const
{
    return right_image_canvas.data();
}

KYBodyImageCanvas* KYBodyMain::inq_navigator_image_canvas() const
{
    return navigator_image_canvas.data();
}

KYBodyFileDragDrop* KYBodyMain::inq_drag_drop() const
{
    return drag_drop.data();
}

void KYBodyMain::canvas_left_window()
{
    // A right mode ends its left mode too; ending an ended mode does nothing.
    KYBodyModeBase* const ending[] = {current_right_mode, current_left_mode, current_navigator_mode};
    // The current modes are copied above and cleared before the first one ends, so code reached
    // from end_mode() already finds no current mode. The closing loop names the base class's
    // end_mode() explicitly, which passes by a mode's own override.
    current_left_mode = current_right_mode = current_navigator_mode = nullptr;
    for (KYBodyModeBase* mode : ending)
        end_current_mode(mode, QStringLiteral("NULL"));
    // Some modes stay bound to their canvas when they end (the navigator,
    // the skeleton stage, which the next mode clears): with the canvas
    // going they are unbound too.
    for (KYBodyModeBase* mode : modes)
        if (mode && mode->inq_canvas())
            mode->KYBodyModeBase::end_mode(VString("NULL"));
}

// destroyed is sent from the QObject destructor, when the canvas part of the item is already gone.
// The modes are therefore only forgotten here; ending them could touch that canvas.
void KYBodyMain::canvas_item_destroyed()
{
    current_left_mode = current_right_mode = current_navigator_mode = nullptr;
}

// --- Modes ------------------------------------------------------------------------

QObject* KYBodyMain::inq_mode(QString name) const
{
    // The image type is not compared, so of several modes with one handle the first added is
    // returned.
    for (KYBodyModeBase* mode : modes)
        if (mode->inq_handle() == name)
            return mode;
    return nullptr;
}

KYBodyModeBase* KYBodyMain::find_mode(const QString& name, int image_type) const
{
    // Both the picture and the name must fit: a left mode's name asked for with RIGHT_IMAGE gives
    // null.
    for (KYBodyModeBase* mode : modes)
        if (mode->inq_image_type() == image_type && mode->inq_handle() == name)
            return mode;
    return nullptr;
}

KYBodyModeBase* KYBodyMain::inq_mode(const KYBodyCanvasController* controller) const
{
    return inq_mode_for_controller(controller);
}

KYBodyModeBase* KYBodyMain::inq_mode_for_controller(const KYBodyCanvasController* controller) const
{
    // Tested first because a canvas without a controller would otherwise match a null argument.
    if (!controller)
        return nullptr;
    if (right_canvas && controller == right_canvas->inq_controller())
        return current_right_mode;
    if (left_canvas && controller == left_canvas->inq_controller())
        return current_left_mode;
    if (navigator_canvas && controller == navigator_canvas->inq_controller())
        return current_navigator_mode;
    return nullptr;
}

KYBodyCanvasController* KYBodyMain::inq_controller(KYBodyCanvas* canvas) const
{
    return canvas ? canvas->inq_controller() : nullptr;
}

// A missing session counts as no open project, so callers may use the project without testing the
// session again.
bool KYBodyMain::inq_project_open() const
{
    return session && session->inq_project();
}

// There is no test for the mode already running: asking for the current right mode ends it and
// begins it anew. goto_left_mode() differs in this.
bool KYBodyMain::goto_right_mode(const QString& name, bool update_display_objects)
{
    // The mode is found before anything ends, so that an unknown name
    // leaves the current mode running.
    KYBodyModeBase* next = find_mode(name, RIGHT_IMAGE);
    if (!next) {
        VWarn(VString("KYBodyMain::goto_right_mode -- no right mode \"") + VString(name) + "\"\n");
        return false;
    }
    // The ending mode is told the name of its successor.
    end_current_mode(current_right_mode, name);
    report_mode_change(name);

    VWaitCursor wait;
    current_right_mode = next;
    // The left mode comes with the right one and may be null. Its begin_mode() is not called here.
    // Both pointers are set before the right mode begins, so code called from there sees the new
    // pair.
    current_left_mode = next->inq_associated_left_mode();
    next->begin_mode(VString(next->inq_handle()));
    if (update_display_objects) {
        if (KYBodyCanvasController* c = inq_controller(right_canvas))
            c->update_display_objects();
        // The left mode, its canvas and the canvas's controller may each be missing, so each is
        // tested before the next is asked for.
        if (current_left_mode)
            if (KYBodyCanvas* left = current_left_mode->inq_canvas())
                if (KYBodyCanvasController* c = left->inq_controller())
                    c->update_display_objects();
    }
    if (right_canvas)
        right_canvas->update();
    return true;
}

bool KYBodyMain::goto_left_mode(const QString& name)
{
    // False has two meanings: the mode is already running, or no left mode has this name. In both
    // cases the current mode goes on undisturbed.
    if (current_left_mode && current_left_mode->inq_handle() == name)
        return false;
    // Found before the current mode ends, so that an unknown name leaves it
    // running.
    KYBodyModeBase* next = find_mode(name, LEFT_IMAGE);
    if (!next)
        return false;
    end_current_mode(current_left_mode, name);

    VWaitCursor wait;
    current_left_mode = next;
    next->begin_mode(VString());
    show_original_picture(left_canvas);
    return true;
}

bool KYBodyMain::goto_navigator_mode(const QString& name)
{
    KYBodyModeBase* next = find_mode(name, NAVIGATOR_IMAGE);
    if (!next)
        return false;
    // The canvas gets its size before the picture is given to it below. The "NULL" mode skips this
    // step.
    if (name != QLatin1String("NULL") && navigator_canvas)
        navigator_canvas->resize_content();
    end_current_mode(current_navigator_mode, name);
    current_navigator_mode = next;
    next->begin_mode(VString());
    show_original_picture(navigator_canvas);
    // Raised last, after the mode has begun and the picture is set, so that the repaint below
    // finds the mode ready.
    next->set_ready_to_draw_flag(true);
    if (navigator_canvas)
        navigator_canvas->update();
    return true;
}

void KYBodyMain::end_current_mode(KYBodyModeBase* mode, const QString& next_name)
{
    if (!mode)
        return;
    // Lowered before end_mode(), so the mode is already marked as not ready to draw while it ends.
    mode->set_ready_to_draw_flag(false);
    mode->end_mode(VString(next_name));
}

void KYBodyMain::show_original_picture(KYBodyCanvas* canvas)
{
    KYBodyCanvasController* c = inq_controller(canvas);
    // Covers a missing canvas too, as inq_controller() answers null for it. The project must be
    // tested before its image data is used in the next step.
    if (!inq_project_open() || !c)
        return;
    c->new_image(session->inq_project()->inq_image_data()->inq_original_image_rect());
    c->update_canvas();
}

void KYBodyMain::new_canvas_image(KYBodyCanvas* canvas, VRect rect)
{
    if (!inq_project_open() || !canvas)
        return;
    // An empty rectangle stands for the whole original picture; another one is passed on as it is.
    if (rect.inq_is_empty())
        rect = session->inq_project()->inq_image_data()->inq_original_image_rect();
    if (KYBodyCanvasController* c = canvas->inq_controller())
        c->new_image(rect);
    canvas->update();
}

void KYBodyMain::init_modes()
{
    KYBodyModeProgress* progress = session->inq_mode_progress();
    // The processing state spans the whole loop and is taken back at the end, after the undo stack
    // and the dialog have been dealt with.
    progress->set_processing(true);
    for (KYBodyModeBase* mode : modes) {
        HLXVisionLib::VTimer timer;
        timer.start();
        // The first time, a mode is set up from scratch. After editing has been reached once, it
        // is told what changed and decides for itself: with a new skeleton alone, the five flags
        // are false, false, true, false, false.
        if (progress->inq_been_in_editing_mode())
            mode->reinitialise_if_necessary(progress->inq_face_changed(), progress->inq_gender_changed(),
                                            progress->inq_skeleton_changed(), progress->inq_curves_changed(),
                                            progress->inq_occlusions_changed());
        else
            mode->init();
        const VString handle(mode->inq_handle());
        timer.print_time(handle);
        // The label is made from the handle, for example "InitMode_MARKUP_FACE".
        report_loading_time(VString("InitMode_") + handle, timer.inq_time());
    }
    // Commands recorded before refer to the state the modes had then, so they are dropped. If
    // there was something to undo or redo, the stack's signals refresh the menus.
    undo_stack->clear();
    modal_dlg->hide_dialog();
    progress->set_processing(false);
}

void KYBodyMain::reset_modes()
{
    // QML is told after the loop, so its handlers read values that are already reset.
    for (KYBodyModeBase* mode : modes)
        mode->reset();
    emit signal_hub->resetQMLAfterProjectClose();
}

void KYBodyMain::report_mode_change(const QString& name) const
{
    if (analytics)
        analytics->mode_changed(VString(name));
}

void KYBodyMain::report_loading_time(const VString& label, double seconds) const
{
    if (analytics)
        analytics->send_loading_time(label, seconds);
}

// --- Image manipulator ---------------------------------------------------------------

ImageManipulator* KYBodyMain::inq_image_manipulator()
{
    // Made on first use and then kept. It works on the project that was open at that time, so
    // reset_image_manipulator() has to be called before another project takes its place. Without a
    // project the result is null.
    if (!image_manipulator && inq_project_open())
        image_manipulator = std::make_unique<ImageManipulator>(session->inq_project());
    return image_manipulator.get();
}

void KYBodyMain::reset_image_manipulator()
{
    image_manipulator.reset();
}

void KYBodyMain::set_plugin_filename(const VString& path)
{
    // A missing file leaves the earlier start-up path in place. Nothing is opened here; that
    // happens when loadCommandLineFile() is called.
    if (!path.inq_is_empty() && HLXVisionLib::VFile::exists(path))
        startup_path = path;
}

// --- Start-up file and plug-in mode ------------------------------------------------

bool KYBodyMain::loadCommandLineFile()
{
    if (startup_path.inq_is_empty())
        return false;
    // True tells that an open was requested. It may still be waiting for the layout, and its
    // success is not reported.
    open_startup_file(s_startup_layout_waits);
    return true;
}

void KYBodyMain::open_startup_file(int waits_left)
{
    // The window asks right after showing itself, before its layout has
    // given the canvas a size; a picture fitted then stays out of shape.
    // The open waits for the size (a turn of the event loop at a time, a
    // bounded number of times).
    if (right_canvas && (right_canvas->width() < 1.0 || right_canvas->height() < 1.0) && waits_left > 0) {
        // The count falls by one per turn: a call with 2 is followed by 1 and then 0, and at 0 the
        // file is opened whatever the size. A missing canvas does not wait at all. The timer is
        // bound to this object and dies with it.
        QPointer<KYBodyMain> self(this);
        QTimer::singleShot(s_startup_layout_wait_ms, this, [self, waits_left] {
            if (self)
                self->open_startup_file(waits_left - 1);
        });
        return;
    }
    // The path is read only now, so a start-up file set during the wait is the one opened.
    const QString url = QUrl::fromLocalFile(startup_path.to_q_string()).toString();
    // The recent-files entry that follows does not depend on whether the open succeeded; plug-in
    // mode leaves it out.
    session->open(url, false, QString());
    if (!plugin_mode)
        emit signal_hub->addRecentFile(url);
}

bool KYBodyMain::savePluginImage()
{
    if (!plugin_mode)
        return false;
    // Outside the edit modes there is nothing to write, which counts as success. False is left for
    // a run that is not in plug-in mode and for a failed export.
    if (!current_right_mode || !current_right_mode->inq_handle().contains(QLatin1String("EDIT")))
        return true;
    // The export goes to the file that was opened, so the picture replaces its own source.
    const QString url = QUrl::fromLocalFile(startup_path.to_q_string()).toString();
    bool written = false;
    // The quality is a whole or a real number, as the session declares it.
    const QMetaObject* meta = session->metaObject();
    bool invoked = false;
    // The signature is looked up before the call because invokeMethod() matches argument types
    // exactly: a double does not fit an int parameter. The direct connection makes the call finish
    // here, so written holds its answer.
    if (meta->indexOfMethod("export_image_as(QString,double,bool)") >= 0)
        invoked = QMetaObject::invokeMethod(session.get(), "export_image_as", Qt::DirectConnection,
                                            Q_RETURN_ARG(bool, written), Q_ARG(QString, url), Q_ARG(double, 90.0),
                                            Q_ARG(bool, true));
    else if (meta->indexOfMethod("export_image_as(QString,int,bool)") >= 0)
        invoked = QMetaObject::invokeMethod(session.get(), "export_image_as", Qt::DirectConnection,
                                            Q_RETURN_ARG(bool, written), Q_ARG(QString, url), Q_ARG(int, 90),
                                            Q_ARG(bool, true));
    if (!invoked)
        VWarn("KYBodyMain::savePluginImage -- the session cannot export\n");
    // Both must hold: the method was found and called, and it reported a written file.
    return invoked && written;
}

QString KYBodyMain::inq_plugin_installer_path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Vantage Filter Plugin");
}

void KYBodyMain::run_plugin_installer()
{
    const QString path = inq_plugin_installer_path();
    // An empty message is the sign of success below, so one left from an earlier attempt has to go
    // first.
    plugin_installer_message.clear();
    if (QFile::exists(path)) {
        if (!QProcess::startDetached(QStringLiteral("open"), {path}))
            plugin_installer_message = tr("Failed to launch the plug-in installer:");
    } else {
        plugin_installer_message = tr("Could not find plug-in installer:");
    }
    if (plugin_installer_message.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QStringLiteral("<p>") + plugin_installer_message + QStringLiteral("<br>") + path +
                        QStringLiteral("</p><p>") + tr("Please try re-installing the application.") +
                        QStringLiteral("</p>"));
    box.setObjectName(QStringLiteral("plugin_installer_message"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void KYBodyMain::exportAnimation()
{
    BodyModelProject* project = session ? session->inq_project() : nullptr;
    if (!project)
        return;
    // Not null here: a project is open, so the manipulator is made if there is none yet.
    ImageManipulator* manipulator = inq_image_manipulator();
    // The name is fixed, so a further export goes to the same file in the temporary folder.
    const QString path = QDir::temp().filePath(QStringLiteral("KYB-animation.mov"));
    last_animation_frame = BodySculpting::ImageAnimation::save_animation(project->inq_image_data(), manipulator,
                                                                         VString(path), 5000, 1000);
}

// --- Undo -------------------------------------------------------------------------

void KYBodyMain::update_undo_redo_menu()
{
    // The constructor calls this directly, and the stack's signals call it later; without a stack
    // or a hub there is nothing to report.
    if (!undo_stack || !signal_hub)
        return;
    const int index = undo_stack->index();
    const int count = undo_stack->count();
    // index is the number of commands in effect. With three commands and one undone it is 2 of 3,
    // so both entries are enabled; with all three undone it is 0 and only redo is left.
    emit signal_hub->updateUndoRedo(index > 0 && count > 0, count > 0 && index < count);
}

void KYBodyMain::undo()
{
    undo_stack->undo();
}

void KYBodyMain::redo()
{
    undo_stack->redo();
}

// --- Invoked from QML ------------------------------------------------------------------

void KYBodyMain::setMainWindowPosition(int x, int y)
{
    main_window_position = VPoint2D(double(x), double(y), true);
}

void KYBodyMain::gotoCoreMarkupStage(int markup_stage)
{
    // Stages 1 and 2 share the face mode. Stage 1 lets the face be edited; stage 2 locks it and
    // asks for the male or female choice. The flag is set after the mode has begun, and the face
    // is then drawn again to show it.
    auto face_stage = [this](bool editable) {
        goto_right_mode(QStringLiteral("MARKUP_FACE"), true);
        if (!editable)
            emit signal_hub->showMaleFemaleDialog(true);
        if (auto* face = qobject_cast<KYBodyModeMarkupFace*>(find_mode(QStringLiteral("MARKUP_FACE"), RIGHT_IMAGE))) {
            face->set_face_editable(editable);
            face->draw();
        }
        if (right_canvas)
            right_canvas->update();
    };
    switch (markup_stage) {
    case 1:
        face_stage(true);
        break;
    case 2:
        face_stage(false);
        break;
    case 3:
        goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true);
        break;
    case 4:
        goto_right_mode(QStringLiteral("MARKUP_ADJUST_CURVE"), true);
        break;
    case 5:
        goto_right_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"), true);
        break;
    case 6:
        goto_right_mode(QStringLiteral("MARKUP_VIEW"), true);
        break;
    // Other numbers leave the current mode as it is.
    default:
        break;
    }
}

void KYBodyMain::gotoRightMode(QString mode_name)
{
    // Without a running right mode there is nothing an undo could return to, and a change to the
    // same mode would add an empty step.
    if (!current_right_mode || current_right_mode->inq_handle() == mode_name)
        return;
    // A name no right mode has would stack an undo step that does nothing.
    if (!find_mode(mode_name, RIGHT_IMAGE)) {
        VWarn(VString("KYBodyMain::gotoRightMode -- no right mode \"") + VString(mode_name) + "\"\n");
        return;
    }
    // push() runs the command's redo() at once and takes ownership of it, so nothing more is
    // called here to change the mode.
    undo_stack->push(new CommandChangeMode(current_right_mode, mode_name));
}

void KYBodyMain::returnToEdit(QString mode_name)
{
    // The timeline is set before the view mode begins, so the target mode is already known to it
    // when it starts.
    if (auto* view = qobject_cast<KYBodyModeMarkupView*>(find_mode(QStringLiteral("MARKUP_VIEW"), RIGHT_IMAGE)))
        view->set_timeline(1100, mode_name);
    // Called directly and not through gotoRightMode(), so this change leaves no undo step.
    goto_right_mode(QStringLiteral("MARKUP_VIEW"), true);
    BodyModelProject* project = session->inq_project();
    if (!project)
        return;
    project->update_curve_visibility(0.3, 0.0);
    project->update_bone_validity(project->inq_image_data()->inq_original_image_rect(), 0.3);
    // Repeated with the same values so that the final curve visibility is worked out after the
    // bones have their new validity.
    project->update_curve_visibility(0.3, 0.0);
    // The user has been told that going back to the markup erases every
    // edit: rebuilding the warped models alone left the shape sliders showing
    // their old values (and the tool strokes' offsets in the mesh) over an
    // unedited picture. The session's reset rebuilds the models first and
    // then clears the rest the same way.
    session->reset_all_shape_changes();
}

void KYBodyMain::drawEditModeWarpedImage(bool draw_warped)
{
    if (!current_right_mode)
        return;
    // The flag comes first, because the canvas image and the drawing that follow are made anew for
    // it.
    current_right_mode->set_draw_warped(draw_warped);
    current_right_mode->update_canvas_image();
    current_right_mode->draw();
}

void KYBodyMain::startOrStopAnimation()
{
    // qobject_cast gives null both for no mode and for one that is not an edit mode, so either
    // case ends here.
    auto* edit = qobject_cast<KYBodyModeEditBase*>(current_right_mode);
    if (!edit)
        return;
    if (edit->inq_animation_running())
        edit->stop_animation();
    else
        edit->start_animation();
}

void KYBodyMain::passKeyStrokeFromQML(int key, bool pressed)
{
    if (!current_right_mode)
        return;
    // Made on the stack and handed over by a plain call, outside Qt's event queue, so the mode
    // must not keep the pointer. It carries no modifiers and no text; a mode can go by the key
    // code alone.
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
    if (pressed)
        current_right_mode->key_press(&event);
    else
        current_right_mode->key_release(&event);
}

QString KYBodyMain::inqUpdateVersion() const
{
    UpdateChecker* checker = UpdateChecker::inq_global();
    // Without a checker the answer is the fixed "no updates" text, so QML gets a usable string
    // either way.
    return checker ? checker->inq_update_result() : QString::fromLatin1(UpdateChecker::s_no_updates);
}

void KYBodyMain::launchHelp(QString page_name)
{
    if (!web_help)
        return;
    // "contents" is the one reserved name; other names are opened as a topic.
    if (page_name == QLatin1String("contents"))
        web_help->open_contents();
    else
        web_help->open_topic(page_name);
}

void KYBodyMain::nextButtonPressed()
{
    std::printf("Next button pressed\n");
    std::fflush(stdout);
    if (!current_right_mode)
        return;
    // What the button does depends on the running mode: the skeleton stage moves on to the curves,
    // the curve stage steps to its next set, and other modes ignore it.
    const QString handle = current_right_mode->inq_handle();
    if (handle == QLatin1String("MARKUP_ADJUST_CURVE"))
        step_curve_set("nextCurveSet");
    else if (handle == QLatin1String("MARKUP_SKELETON"))
        goto_right_mode(QStringLiteral("MARKUP_ADJUST_CURVE"), true);
}

void KYBodyMain::prevButtonPressed()
{
    std::printf("Prev button pressed\n");
    std::fflush(stdout);
    // Steps back within the curve sets only; unlike the next button, this one does not change the
    // mode.
    if (current_right_mode && current_right_mode->inq_handle() == QLatin1String("MARKUP_ADJUST_CURVE"))
        step_curve_set("prevCurveSet");
}

void KYBodyMain::step_curve_set(const char* method)
{
    // The curve stage's own invokable steps through its curve sets.
    if (!QMetaObject::invokeMethod(current_right_mode, method))
        VWarn("KYBodyMain -- the curve stage does not step its curve sets (%s)\n", method);
}

void KYBodyMain::gotoSkeletonMode()
{
    // Goes straight to the mode, so unlike gotoRightMode() it records no undo step.
    goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true);
}
