// KYBodyMain: the application controller. It owns the open document (the
// session), the signal hub, the modal overlay, the undo stack, the seventeen
// interaction modes and the services the modes, canvas controllers and
// commands reach through their back-pointer to it. It alone switches the
// current mode of each of the three canvases (left, right, navigator).
//
// Start-up creates one after the settings and the analytics wrapper; the QML
// items are connected later (init_qml_connections). Until then the canvas
// pointers are null and no mode is current. Everything runs on the GUI
// thread.
//
// Mode table (create_modes), in this order:
//    1-3 "NULL" of the navigator, left and right canvas, 4 "MARKUP_FACE",
//    5 "NAVIGATOR" (navigator), 6 "MARKUP_OCCLUSIONS_SINGLE", 7 "MARKUP_VIEW",
//    8 "MARKUP_ADJUST_CURVE", 9 "MARKUP_VIEW_MAYBE_ADJUST",
//   10 "MARKUP_SKELETON", 11 "EDIT_VIEW" (left), 12 "EDIT_SHAPE",
//   13 "EDIT_TOOLS", 14 "EDIT_FACE", 15 "EDIT_SKIN", 16 "EDIT_PICTURE",
//   17 "EDIT_CONSTRAINTS"; every other one on the right canvas.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QUndoStack;

class KYBColorConvertor;
class KYBodyAnalytics;
class KYBodyCanvas;
class KYBodyCanvasController;
class KYBodyCanvasViewManager;
class KYBodyCursor;
class KYBodyFileDragDrop;
class KYBodyImageCanvas;
class KYBodyLaunchWebHelp;
class KYBodyModalDlg;
class KYBodyModeBase;
class KYBodySession;
class KYBodySessionInfo;
class KYBodySettings;
class KYBodySignals;
class KYBodySystemInfo;
class KYBodyTutorialManager;
class KYBodyVideoDownloadManager;

namespace BodySculpting {
class BodyModelWarper;
class ImageManipulator;
}  // namespace BodySculpting

class KYBodyMain : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the settings; the analytics wrapper is not owned.
    // The start-up path is kept only when the file exists.
    KYBodyMain(KYBodySettings* settings, KYBodyAnalytics* analytics, const HLXVisionLib::VString& startup_path,
               bool plugin_mode);
    ~KYBodyMain() override;

    KYBodyMain(const KYBodyMain&) = delete;
    KYBodyMain& operator=(const KYBodyMain&) = delete;

    // The mode table above (the constructor makes it; a later call replaces
    // it); the three current modes are left null.
    void create_modes();

    // The first object under the QML root (recursively) of that object
    // name; null before init_qml_connections or when none matches.
    QObject* find_qml_object(const HLXVisionLib::VString& name) const;
    // Stores the root, finds the six canvas items and the drop item by
    // object name and initialises the canvases.
    void init_qml_connections(QObject* root);

    // The first mode in creation order with that handle, whatever its
    // canvas kind ("NULL" gives the navigator's null mode); null if none.
    Q_INVOKABLE QObject* inq_mode(QString name) const;
    // The current mode of the canvas whose controller this is; null for any
    // other controller (and before a mode is current).
    KYBodyModeBase* inq_mode(const KYBodyCanvasController* controller) const;
    KYBodyModeBase* inq_mode_for_controller(const KYBodyCanvasController* controller) const;
    // The first mode of that handle and canvas kind; null if none.
    KYBodyModeBase* find_mode(const QString& name, int image_type) const;
    const std::vector<KYBodyModeBase*>& inq_modes() const { return modes; }

    // Created from the session's project on first use; null while no
    // project is open.
    BodySculpting::ImageManipulator* inq_image_manipulator();
    void reset_image_manipulator();

    // The mode switches of the three canvases: the old mode ends, the named
    // one of that canvas kind begins. A name no mode of the kind has gives
    // false (for the right canvas with a warning) and ends nothing; the left
    // switch to the current left mode's name does nothing and gives false.
    bool goto_right_mode(const QString& name, bool update_display_objects);
    bool goto_left_mode(const QString& name);
    bool goto_navigator_mode(const QString& name);

    // With a project open: the canvas's controller takes the rectangle (the
    // original picture rectangle when empty) as its picture, and the canvas
    // is repainted.
    void new_canvas_image(KYBodyCanvas* canvas, HLXVisionLib::VRect rect);

    void init_modes();
    void reset_modes();

    // --- Accessors --------------------------------------------------------------
    KYBodySession* inq_session() const { return session.get(); }
    KYBodySignals* inq_signals() const { return signal_hub.get(); }
    KYBodySettings* inq_settings() const { return settings.get(); }
    KYBodyModalDlg* inq_modal_dlg() const { return modal_dlg.get(); }
    // The QML items: null before init_qml_connections and once QML has
    // deleted the item.
    KYBodyCanvas* inq_left_canvas() const;
    KYBodyCanvas* inq_right_canvas() const;
    KYBodyCanvas* inq_navigator_canvas() const;
    KYBodyImageCanvas* inq_left_image_canvas() const;
    KYBodyImageCanvas* inq_right_image_canvas() const;
    KYBodyImageCanvas* inq_navigator_image_canvas() const;
    KYBodyFileDragDrop* inq_drag_drop() const;
    KYBodyModeBase* inq_left_mode() const { return current_left_mode; }
    KYBodyModeBase* inq_right_mode() const { return current_right_mode; }
    KYBodyModeBase* inq_main_mode() const { return current_right_mode; }
    KYBodyModeBase* inq_navigator_mode() const { return current_navigator_mode; }
    QUndoStack* inq_undo_stack() const { return undo_stack.get(); }
    KYBodyCanvasViewManager* inq_view_manager() const { return view_manager.get(); }
    KYBodyCursor* inq_cursor() const { return cursor.get(); }
    KYBodyAnalytics* inq_analytics() const { return analytics; }
    KYBodySessionInfo* inq_session_info() const { return session_info.get(); }
    KYBColorConvertor* inq_color_convertor() const { return color_convertor.get(); }
    BodySculpting::BodyModelWarper* inq_body_model_warper() const { return body_model_warper.get(); }
    KYBodyTutorialManager* inq_tutorial_manager() const { return tutorial_manager.get(); }
    KYBodyVideoDownloadManager* inq_video_download_manager() const { return video_download_manager.get(); }
    KYBodyLaunchWebHelp* inq_web_help() const { return web_help.get(); }
    const KYBodySystemInfo& inq_system_info() const { return *system_info; }
    QObject* inq_qml_root() const { return qml_root.data(); }
    const HLXVisionLib::VPoint2D& inq_main_window_position() const { return main_window_position; }
    const HLXVisionLib::VString& inq_startup_path() const { return startup_path; }

    // Keeps the path when the file exists, else leaves the stored one.
    void set_plugin_filename(const HLXVisionLib::VString& path);

public slots:
    // Emits updateUndoRedo(can undo, can redo) on the signal hub.
    void update_undo_redo_menu();

public:
    // --- Invoked from QML ---------------------------------------------------------
    Q_INVOKABLE void setMainWindowPosition(int x, int y);
    Q_INVOKABLE void gotoCoreMarkupStage(int markup_stage);
    // Undoable right-mode switch; nothing when no right mode is current or
    // the name is the current one.
    Q_INVOKABLE void gotoRightMode(QString mode_name);
    Q_INVOKABLE void returnToEdit(QString mode_name);
    Q_INVOKABLE void drawEditModeWarpedImage(bool draw_warped);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void startOrStopAnimation();
    Q_INVOKABLE void passKeyStrokeFromQML(int key, bool pressed);
    // "contents" opens the help contents, any other name that topic.
    Q_INVOKABLE void launchHelp(QString page_name);
    Q_INVOKABLE void nextButtonPressed();
    Q_INVOKABLE void prevButtonPressed();
    Q_INVOKABLE void gotoSkeletonMode();
    Q_INVOKABLE bool inqPluginMode() const { return plugin_mode; }
    Q_INVOKABLE bool inqCommandLineFile() const { return !startup_path.inq_is_empty(); }
    // Opens the start-up file through the session (not as an autosave,
    // outside any tutorial) and, unless in plug-in mode, announces it as a
    // recent file. False when there is no start-up file, else true whether
    // or not it opened (the session reports its own errors). While the right
    // canvas has no size yet (the window not laid out) the open waits for it,
    // s_startup_layout_wait_ms at a time, at most s_startup_layout_waits
    // times.
    Q_INVOKABLE bool loadCommandLineFile();
    static constexpr int s_startup_layout_waits = 100;
    static constexpr int s_startup_layout_wait_ms = 10;
    // Plug-in mode: exports the edited picture over the start-up file (JPEG
    // quality 90, LZW for TIFF). True when the plug-in may be returned to:
    // the picture was written, or no edit section was reached yet, so the
    // plug-in's file stays as it was. False outside plug-in mode and when
    // the export failed (the window stays open, nothing is lost).
    Q_INVOKABLE bool savePluginImage();
    // Opens the "Vantage Filter Plugin" folder beside the program with the
    // system's opener; a missing folder or a failed start is reported in a
    // warning box.
    Q_INVOKABLE void run_plugin_installer();
    // Developer aid: the animation frame of the open project (nothing is
    // written).
    Q_INVOKABLE void exportAnimation();
    // The installer folder and, after the last call of run_plugin_installer,
    // the message it showed (empty when the opener started).
    static QString inq_plugin_installer_path();
    const QString& inq_plugin_installer_message() const { return plugin_installer_message; }
    HLXVisionLib::VRect inq_last_animation_frame() const { return last_animation_frame; }
    // The update checker's result; the home page offers the update unless
    // it is "no updates".
    Q_INVOKABLE QString inqUpdateVersion() const;
    // Always true: QML picks the macOS wording of its hints from it.
    Q_INVOKABLE bool inqOSX() const { return true; }

private:
    void add_mode(KYBodyModeBase* mode);
    KYBodyCanvasController* inq_controller(KYBodyCanvas* canvas) const;
    bool inq_project_open() const;
    // Clears the mode's ready-to-draw flag and ends it (nothing for null).
    static void end_current_mode(KYBodyModeBase* mode, const QString& next_name);
    // With a project open: the canvas's controller takes the original
    // picture rectangle and the canvas is updated.
    void show_original_picture(KYBodyCanvas* canvas);
    // Analytics, when there is a wrapper: the right mode switched to; a
    // loading time in seconds.
    void report_mode_change(const QString& name) const;
    void report_loading_time(const HLXVisionLib::VString& label, double seconds) const;
    void open_startup_file(int waits_left);
    // Calls the curve stage's invokable of that name.
    void step_curve_set(const char* method);
    // A canvas item leaves its window (the window closes) while it still
    // exists: the current modes end on it, so that none keeps a canvas the
    // window is about to delete.
    void canvas_left_window();
    // A canvas item was deleted: the modes bound to it can no longer be
    // ended on it; they are forgotten as current modes.
    void canvas_item_destroyed();

    std::unique_ptr<KYBodySession> session;
    std::unique_ptr<KYBodySignals> signal_hub;
    std::unique_ptr<KYBodyVideoDownloadManager> video_download_manager;
    std::unique_ptr<KYBodyTutorialManager> tutorial_manager;
    std::unique_ptr<KYBodySettings> settings;
    // QML owns the items and may delete them before this object (a window
    // closed during a render): the pointers clear themselves.
    QPointer<KYBodyCanvas> left_canvas;
    QPointer<KYBodyCanvas> right_canvas;
    QPointer<KYBodyCanvas> navigator_canvas;
    QPointer<KYBodyImageCanvas> left_image_canvas;
    QPointer<KYBodyImageCanvas> right_image_canvas;
    QPointer<KYBodyImageCanvas> navigator_image_canvas;
    std::vector<KYBodyModeBase*> modes;
    std::unique_ptr<QUndoStack> undo_stack;
    KYBodyModeBase* current_left_mode = nullptr;
    KYBodyModeBase* current_right_mode = nullptr;
    KYBodyModeBase* current_navigator_mode = nullptr;
    std::unique_ptr<BodySculpting::BodyModelWarper> body_model_warper;
    std::unique_ptr<BodySculpting::ImageManipulator> image_manipulator;
    std::unique_ptr<KYBodyCanvasViewManager> view_manager;
    std::unique_ptr<KYBodyModalDlg> modal_dlg;
    std::unique_ptr<KYBodySystemInfo> system_info;
    QPointer<QObject> qml_root;
    HLXVisionLib::VPoint2D main_window_position{0.0, 0.0, true};
    std::unique_ptr<KYBodyCursor> cursor;
    QPointer<KYBodyFileDragDrop> drag_drop;
    HLXVisionLib::VString startup_path;
    bool plugin_mode = false;
    std::unique_ptr<KYBodyLaunchWebHelp> web_help;
    std::unique_ptr<KYBColorConvertor> color_convertor;
    KYBodyAnalytics* analytics = nullptr;
    std::unique_ptr<KYBodySessionInfo> session_info;
    QString plugin_installer_message;
    HLXVisionLib::VRect last_animation_frame;
};
