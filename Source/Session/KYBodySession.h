// KYBodySession: the open document. At most one photograph or body project
// is open at a time; the main controller creates one session at start-up
// and keeps it for the life of the process (the QML context property
// "session"). The session owns the body project, the record of visited
// markup stages (the mode progress) and the body model estimator, and knows
// the file name, the running tutorial and the flags behind the window title
// and the save prompt. It reports to QML only through the signal hub.
//
// A file is open exactly when the project is set. The estimator exists only
// when the data folder holds the pose network ("pe.zsd" or the installed
// keypoint networks) and it could be built; without it the markup stages
// fall back to manual markup.
//
// GUI thread; the estimator is used by the body-fitting stage on the
// mode-initialiser thread while the GUI thread waits.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZData.h"

#include <QObject>
#include <QString>
#include <QRect>
#include <QUrl>

#include <memory>

class KYBodyMain;
class KYBodySliderControl;
class KYBodyModeProgress;
class KYBodyTutorial;
class QPagedPaintDevice;
class ZData;
class ZTmpPath;
class ZWStream;

namespace BodySculpting {
class BodyModel;
class BodyModelEstimator;
class BodyModelFace;
class BodyModelProject;
class ImageManipulator;
class Skeleton;
}  // namespace BodySculpting

class KYBodySession : public QObject
{
    Q_OBJECT

public:
    // The point-estimation levels; the estimator is built at the last.
    static const char* const s_point_estimation_version;  // "PointEstimation-20180220"
    static const char* const s_level_none;                // "None"
    static const char* const s_level_bones_only;          // "BonesOnly"
    static const char* const s_level_bones_and_curves;    // "BonesAndCurves"
    // The network file looked for in the data folder.
    static const char* const s_network_name;  // "pe.zsd"

    explicit KYBodySession(KYBodyMain* main);
    // Deletes the project and the mode progress, then releases the
    // estimator.
    ~KYBodySession() override;

    KYBodySession(const KYBodySession&) = delete;
    KYBodySession& operator=(const KYBodySession&) = delete;

    // --- Invoked from QML -------------------------------------------------------
    Q_INVOKABLE bool inq_file_is_open() const { return project != nullptr; }
    Q_INVOKABLE bool inq_modified() const { return modified; }
    // A project is open and has unsaved changes.
    Q_INVOKABLE bool inq_can_save() const { return project != nullptr && modified; }
    Q_INVOKABLE QString inq_filename() const { return filename; }
    Q_INVOKABLE QString inq_tutorial_id() const { return tutorial_id; }
    Q_INVOKABLE bool using_tutorial() const { return !tutorial_id.isEmpty(); }
    // The two markup tutorials, by their ids "markup1" and "markup2".
    Q_INVOKABLE bool using_markup_tutorial() const { return tutorial_id == QLatin1String("markup1"); }
    Q_INVOKABLE bool using_markup_tutorial2() const { return tutorial_id == QLatin1String("markup2"); }
    // The local file of QUrl(url); the file URL string of a local path.
    Q_INVOKABLE QString url_to_local_path(QString url) const;
    Q_INVOKABLE QString local_path_to_url(QString path) const;

    // --- Opening ------------------------------------------------------------------
    // A photograph, or a project (".kyw", ".kyb", any case) or any autosave;
    // path is a file URL. The file name keeps the caller's form. False when
    // nothing could be opened (the message is shown, the home page follows).
    Q_INVOKABLE bool open(QString path, bool is_autosave = false, QString tutorial_id = QString());
    // The prepared project of the tutorial; false for an unknown id or a
    // tutorial without a project (nothing changes then).
    Q_INVOKABLE bool open_tutorial(QString tutorial_id);
    // A photograph straight into the warp tools with one person built from a face far outside it.
    Q_INVOKABLE bool open_lite(QString path);
    // The lite document becomes a new full one on the same picture.
    Q_INVOKABLE void newFromLiteMode();

    // --- Saving, autosave, closing ------------------------------------------------
    // path: a file URL; the extension becomes "kyw". True when written (or
    // no project is open). A failure shows "Error" and leaves the modified
    // flag as it was.
    Q_INVOKABLE bool save_project(QString path, bool include_image = true, bool is_autosave = false);
    Q_INVOKABLE void save_thumbnail(QString q_filename);
    Q_INVOKABLE void open_autosaved_project();
    Q_INVOKABLE void delete_autosave_file();
    Q_INVOKABLE bool autosave_file_exists() const;
    // Ends the document without asking.
    Q_INVOKABLE void close();

    // --- Export and print -----------------------------------------------------------
    Q_INVOKABLE bool export_image_as(QString path, double jpeg_quality = 90, bool tiff_lzw_compressed = true);
    Q_INVOKABLE void print_image();
    // The rendered picture on one page of device, fitted to its viewport;
    // false when there is nothing to print or the device cannot be painted.
    bool print_to(QPagedPaintDevice* device);
    // Where a w x h picture goes on a W x H viewport: the largest rectangle
    // of the picture's aspect (in integers), centred.
    static QRect inq_print_rect(int w, int h, int W, int H);

    // --- Paths the dialogs propose ------------------------------------------------------
    Q_INVOKABLE QUrl inq_project_url() const;
    Q_INVOKABLE QUrl inq_dir_url() const;
    Q_INVOKABLE QString inq_project_filepath() const;
    Q_INVOKABLE QUrl inq_session_file_url(QString extension = QString()) const;

    // --- Document ---------------------------------------------------------------
    KYBodyMain* inq_main() const { return main; }
    BodySculpting::BodyModelProject* inq_project() const { return project.get(); }
    // Makes the project the open document (null: none is open). The
    // controller's image manipulator, made over the old project, is reset
    // before that project goes.
    void set_project(std::unique_ptr<BodySculpting::BodyModelProject> new_project);
    KYBodyModeProgress* inq_mode_progress() const { return mode_progress.get(); }
    int inq_current_body_index() const { return current_body_index; }
    void set_current_body_index(int index) { current_body_index = index; }
    int inq_session_value() const { return session_value; }
    void set_session_value(int value) { session_value = value; }
    const HLXVisionLib::VString& inq_image_path() const { return image_path; }
    bool inq_lite_mode() const { return lite_mode; }
    bool inq_valid_tutorial() const { return valid_tutorial; }
    const QString& inq_filedialog_folder() const { return filedialog_folder; }

    // Unless a tutorial runs, emits updateTitleBarModified(value) first.
    void set_modified(bool value);
    void set_lite_mode(bool value) { lite_mode = value; }

    // --- Opening, the steps -------------------------------------------------------
    // The local path of the URL, after closing what is open.
    HLXVisionLib::VString prepare_to_open(QString path);
    bool new_project(const HLXVisionLib::VString& path);
    bool new_project_lite(const HLXVisionLib::VString& path);
    bool open_project(QString path, bool is_autosave);
    void initialise_after_load(QString file_name, QString mode_name, HLXVisionLib::VRect zoom, bool is_autosave);
    // While initialise_after_load runs, the canvases have not been given
    // the new document's view yet and may still show the one before: true,
    // with the view the document opens to (zoom, empty for the mode's
    // previous view or else the whole picture), which a project written in
    // the meantime stores. False at any other time.
    bool inq_opening_view(HLXVisionLib::VRect* view) const;
    // The translated message of a photograph's load status.
    static QString inq_load_status_message(unsigned int status);

    // --- Autosave -------------------------------------------------------------------
    // Called by each edit mode once it has initialised: rewrites the
    // autosave file when it is missing or at least the threshold old;
    // never in plug-in mode or a tutorial. The GUI thread only copies the
    // document out (KYBodySessionWrite::prepare); a worker encodes and
    // writes it, one at a time: a call while one runs does nothing. A
    // failure shows "Error" through the hub on the GUI thread.
    void autosave_project_if_necessary();
    // Returns once no autosave runs (reporting a failure of the one that
    // ran). Saving, closing and the autosave's own file calls wait first.
    void wait_for_autosave() const;
    bool inq_autosave_running() const;
    // "autosave.kyw" in the writable local data folder (made when create
    // is set); empty when there is none.
    QString inq_autosave_path(bool create) const;

    // The folder the open dialogs start in; stored as "filedialogFolder".
    void update_filedialog_folder(QString path);
    // Every shape change undone: warped persons from the originals, no
    // bulges, zero brush offsets, neutral shape sliders.
    void reset_all_shape_changes();
    // Through the face manipulator, when there is one; false otherwise.
    bool get_ky_face_editor_data(ZData* data);
    bool set_ky_face_editor_data(ZData* data);

    // The slider control of the controller's "EDIT_SHAPE" mode; null
    // without a controller or that mode.
    KYBodySliderControl* inq_shape_slider_control() const;
    // The shape sliders (project object 0x2200). With a slider control
    // they are its tree: written while it is initialised for the open
    // document (nothing otherwise, so a tree left from another picture is
    // never stored), and read into it. Without a control the object's
    // bytes are checked as a slider tree and kept as they were read, to be
    // written back the same. A record that does not read as a tree is
    // refused (false) and changes nothing.
    void write_shape_sliders(ZWStream& out) const;
    bool read_shape_sliders(const ZData& bytes);
    void set_shape_slider_data(const ZData& data) { shape_slider_data = data; }
    const ZData& inq_shape_slider_data() const { return shape_slider_data; }

    // The running tutorial (null when none runs or the id is unknown).
    KYBodyTutorial* inq_tutorial() const;

    // The original or warped person at the current index, their skeletons
    // and the original's face; null without a project or when the index is
    // not below the number of persons.
    BodySculpting::BodyModel* inq_current_body_model() const;
    BodySculpting::BodyModel* inq_current_body_model_warped() const;
    BodySculpting::Skeleton* inq_current_skeleton() const;
    BodySculpting::Skeleton* inq_current_skeleton_warped() const;
    BodySculpting::BodyModelFace* inq_current_face() const;
    // The controller's image manipulator.
    BodySculpting::ImageManipulator* inq_image_manipulator() const;

    const std::shared_ptr<BodySculpting::BodyModelEstimator>& inq_body_model_estimator() const
    {
        return body_model_estimator;
    }
    void set_using_body_model_estimator(bool value) { using_body_model_estimator = value; }
    // False whenever there is no estimator.
    bool inq_using_body_model_estimator() const { return using_body_model_estimator && body_model_estimator; }

private:
    void show_load_failed(const HLXVisionLib::VString& path, unsigned int status);
    // The old document dropped and the photograph at path made the project,
    // behind the overlay; a load that fails shows "Load failed", returns
    // the left mode to "NULL" and gives false with no project.
    bool load_photograph(const HLXVisionLib::VString& path);
    void show_overlay(const QString& text, double percentage) const;
    void hide_overlay() const;
    // Drops the project, the undo history and the manipulator.
    void discard_project();
    // Shows the failure of a finished autosave, once.
    void report_autosave() const;
    // Waits for a running autosave without reporting (the hub may be gone).
    void end_autosave();

    KYBodyMain* main;
    std::unique_ptr<BodySculpting::BodyModelProject> project;
    int current_body_index = 0;
    int session_value = 0;
    QString filename;
    QString tutorial_id;
    std::unique_ptr<KYBodyModeProgress> mode_progress;
    bool modified = false;
    HLXVisionLib::VString image_path;
    bool lite_mode = false;
    QString filedialog_folder;
    bool valid_tutorial = false;
    std::shared_ptr<BodySculpting::BodyModelEstimator> body_model_estimator;
    bool using_body_model_estimator = true;
    ZData shape_slider_data;
    // The project being opened gave the slider control its tree; the
    // modes' reset before the document is initialised must not drop it.
    bool sliders_from_project = false;
    // The picture a lite document made full was written to ("KYB-"), held
    // while that document is open (start-up removes it later).
    std::unique_ptr<ZTmpPath> lite_picture;
    // See inq_opening_view.
    bool opening = false;
    HLXVisionLib::VRect opening_view;
    struct AutosaveJob;
    mutable std::shared_ptr<AutosaveJob> autosave_job;
};
