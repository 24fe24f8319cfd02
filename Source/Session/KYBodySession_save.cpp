// The session's saving, autosave, closing, export and print.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/VWaitCursor.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodyImageExporter.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Session/KYBodySessionWrite.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUndoStack>

#include <memory>

using HLXVisionLib::VString;

namespace {

KYBodySignals* hub_of(KYBodyMain* main)
{
    return main ? main->inq_signals() : nullptr;
}

// The local path of a file URL text, its extension made "kyw".
QString project_path_of(const QString& url)
{
    QString local = QUrl::fromLocalFile(QUrl(url).toLocalFile()).toLocalFile();
    const QFileInfo info(local);
    if (info.suffix() != QLatin1String("kyw")) {
        const QString base = info.suffix().isEmpty() ? local : local.left(local.size() - info.suffix().size() - 1);
        local = base + ".kyw";
    }
    return local;
}

// path with its extension replaced (or added).
QString with_extension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    return base + "." + extension;
}

}  // namespace

// An autosave on its worker: the target, the worker's result (empty when
// the file was written, else the failure) and whether it was shown.
struct KYBodySession::AutosaveJob
{
    QString target;
    QFuture<bool> future;
    std::unique_ptr<QFutureWatcher<bool>> watcher;
    bool reported = false;
};

bool KYBodySession::save_project(QString path, bool include_image, bool is_autosave)
{
    wait_for_autosave();
    show_overlay(is_autosave ? tr("autosaving project") : tr("saving project"), -1);
    const QString local = project_path_of(path);
    bool result = true;
    KYBodySignals* hub = hub_of(main);
    if (project) {
        try {
            // A path that names no local file writes nothing.
            if (local.isEmpty() || !QUrl(path).isLocalFile())
                throw ZFileException(ZFileLocation(path, false), ZFileException::open_write_failed);
            project->update_curve_visibility(0.3, 0.0);
            KYBodySessionWrite(this).write(ZFileLocation(local, false), include_image);
            if (!is_autosave) {
                filename = path;
                if (hub) {
                    if (lite_mode)
                        emit hub->updateTitleBarFilename(local + QStringLiteral(" (%1)").arg(tr("Lite Mode")));
                    else
                        emit hub->updateTitleBarFilename(local);
                }
                set_modified(false);
                if (hub)
                    emit hub->setFilePath(QFileInfo(local).absolutePath());
            }
        } catch (const ZException& e) {
            // The writer's own text says why (no room, no permission, a
            // folder that is not there); the old file is left as it was.
            if (hub)
                emit hub->showMessageDialog(tr("Error"), tr("Failed to write project file to %1\n").arg(local) +
                                                             ZStringQt(e.get_description()));
            result = false;
        }
    }
    hide_overlay();
    if (result && !is_autosave)
        delete_autosave_file();
    return result;
}

QString KYBodySession::inq_autosave_path(bool create) const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        return QString();
    if (create && !QDir(folder).exists() && !QDir().mkpath(folder))
        return QString();
    return QDir(folder).filePath(QStringLiteral("autosave.kyw"));
}

void KYBodySession::autosave_project_if_necessary()
{
    if ((main && main->inqPluginMode()) || using_tutorial())
        return;
    const QString path = inq_autosave_path(true);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.exists()) {
        const int threshold = main && main->inq_settings() ? main->inq_settings()->inq_autosave_threshold() : 300;
        const qint64 age = info.lastModified().secsTo(QDateTime::currentDateTime());
        if (age < threshold)
            return;
    }
    if (!project || inq_autosave_running())
        return;
    report_autosave();
    std::shared_ptr<KYBodySessionWrite::Prepared> prepared;
    try {
        project->update_curve_visibility(0.3, 0.0);
        prepared = KYBodySessionWrite::prepare(this, true);
    } catch (const ZException&) {
        if (KYBodySignals* hub = hub_of(main))
            emit hub->showMessageDialog(tr("Error"), tr("Failed to write project file to %1\n").arg(path));
        return;
    }
    auto job = std::make_shared<AutosaveJob>();
    job->target = path;
    job->future = QtConcurrent::run([prepared, path]() {
        try {
            KYBodySessionWrite::write_prepared(ZFileLocation(path, false), *prepared);
            return true;
        } catch (const ZException&) {
            return false;
        } catch (const std::exception&) {
            return false;
        }
    });
    job->watcher = std::make_unique<QFutureWatcher<bool>>();
    QObject::connect(job->watcher.get(), &QFutureWatcher<bool>::finished, this, [this] { report_autosave(); });
    job->watcher->setFuture(job->future);
    autosave_job = job;
}

void KYBodySession::end_autosave()
{
    if (autosave_job)
        autosave_job->future.waitForFinished();
    autosave_job.reset();
}

bool KYBodySession::inq_autosave_running() const
{
    return autosave_job && !autosave_job->future.isFinished();
}

void KYBodySession::wait_for_autosave() const
{
    if (!autosave_job)
        return;
    autosave_job->future.waitForFinished();
    report_autosave();
}

void KYBodySession::report_autosave() const
{
    if (!autosave_job || !autosave_job->future.isFinished() || autosave_job->reported)
        return;
    autosave_job->reported = true;
    if (!autosave_job->future.result())
        if (KYBodySignals* hub = hub_of(main))
            emit hub->showMessageDialog(tr("Error"), tr("Failed to write project file to %1\n").arg(autosave_job->target));
}

void KYBodySession::open_autosaved_project()
{
    wait_for_autosave();
    const QString path = inq_autosave_path(true);
    if (path.isEmpty())
        return;
    if (!project) {
        open(QUrl::fromLocalFile(path).toString(), true, QString());
        return;
    }
    // Closing the open document deletes the autosave file: it is read from
    // a copy.
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(QStringLiteral("KYB-XXXXXX.kyw")));
    if (!copy.open())
        return;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly) || copy.write(source.readAll()) != source.size() || !copy.flush())
        return;
    copy.close();
    open(QUrl::fromLocalFile(copy.fileName()).toString(), true, QString());
}

bool KYBodySession::autosave_file_exists() const
{
    wait_for_autosave();
    const QString path = inq_autosave_path(false);
    return !path.isEmpty() && QFileInfo::exists(path);
}

void KYBodySession::delete_autosave_file()
{
    wait_for_autosave();
    const QString path = inq_autosave_path(false);
    if (!path.isEmpty())
        QFile::remove(path);
}

void KYBodySession::close()
{
    wait_for_autosave();
    if (KYBodyTutorial* tutorial = inq_tutorial())
        tutorial->write_progress();
    tutorial_id.clear();
    KYBodySignals* hub = hub_of(main);
    if (hub)
        emit hub->setTutorial(tutorial_id);
    mode_progress->reset_all();
    // The manipulator was made over the project: set_project drops it first.
    set_project(nullptr);
    lite_picture.reset();
    if (hub) {
        emit hub->updateTitleBarFilename(QString());
        emit hub->updateTitleBarModified(false);
    }
    modified = false;
    image_path = VString();
    filename.clear();
    lite_mode = false;
    shape_slider_data = ZData();
    sliders_from_project = false;
    current_body_index = 0;
    session_value = 0;
    if (main) {
        main->goto_right_mode(QStringLiteral("NULL"), true);
        main->goto_left_mode(QStringLiteral("NULL"));
        main->goto_navigator_mode(QStringLiteral("NULL"));
        main->reset_modes();
        if (main->inq_analytics())
            main->inq_analytics()->end_session();
    }
    if (hub)
        emit hub->projectOpenedOrClosed();
    delete_autosave_file();
    if (main) {
        if (main->inq_undo_stack())
            main->inq_undo_stack()->clear();
        main->reset_image_manipulator();
    }
}

QString KYBodySession::inq_project_filepath() const
{
    if (!filename.isEmpty())
        return filename;
    if (image_path.inq_is_empty())
        return QString();
    return with_extension(image_path.to_q_string(), QStringLiteral("kyw"));
}

QUrl KYBodySession::inq_project_url() const
{
    return QUrl::fromLocalFile(inq_project_filepath());
}

QUrl KYBodySession::inq_dir_url() const
{
    return QUrl::fromLocalFile(QFileInfo(inq_project_filepath()).path());
}

QUrl KYBodySession::inq_session_file_url(QString extension) const
{
    if (extension.isEmpty())
        return inq_project_url();
    const QString base = !filename.isEmpty() ? QUrl(filename).path() : inq_project_filepath();
    const QFileInfo info(base);
    return QUrl::fromLocalFile(QDir(info.path()).filePath(info.completeBaseName() + "." + extension));
}

void KYBodySession::update_filedialog_folder(QString path)
{
    if (main && main->inqPluginMode())
        return;
    filedialog_folder = QFileInfo(path).absolutePath();
    QSettings().setValue(QStringLiteral("filedialogFolder"), filedialog_folder);
    if (KYBodySignals* hub = hub_of(main))
        emit hub->setFilePath(filedialog_folder);
}

bool KYBodySession::export_image_as(QString path, double jpeg_quality, bool tiff_lzw_compressed)
{
    if (!project)
        return false;
    if (main && main->inq_session_info())
        main->inq_session_info()->maybe_write_info(main, true);
    // An export over the photograph itself (plug-in mode writes its result
    // back to the file it was given) would otherwise become the original
    // that every later project save stores.
    if (!KYBodyImageExporter::keep_original_if_replaced(path, project->inq_image_data()))
        return false;
    return KYBodyImageExporter::export_image(path, project->inq_image_data(), inq_image_manipulator(), jpeg_quality,
                                             tiff_lzw_compressed);
}

void KYBodySession::print_image()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(tr("Kelvary Body - Print Image"));
    dialog.setModal(true);
    if (dialog.exec() == QDialog::Accepted)
        print_to(&printer);
}

QRect KYBodySession::inq_print_rect(int w, int h, int W, int H)
{
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return QRect();
    if (static_cast<long long>(H) * w < static_cast<long long>(W) * h) {
        const int drawn = static_cast<int>(static_cast<long long>(H) * w / h);
        return QRect((W - drawn) / 2, 0, drawn, H);
    }
    const int drawn = static_cast<int>(static_cast<long long>(W) * h / w);
    return QRect(0, (H - drawn) / 2, W, drawn);
}

bool KYBodySession::print_to(QPagedPaintDevice* device)
{
    BodySculpting::ImageManipulator* manipulator = inq_image_manipulator();
    if (!device || !manipulator)
        return false;
    VWaitCursor busy(true);
    // As an export renders: the picture the sections draw from is given back
    // without the adjustments the full render bakes into it.
    std::unique_ptr<ZGeneralPixelMap> rendered(KYBodyImageExporter::render_keeping_retextured(
        project ? project->inq_image_data() : nullptr, manipulator));
    if (!rendered || rendered->inq_width() <= 0 || rendered->inq_height() <= 0)
        return false;
    ZGeneralPixelMap eight(*rendered, zpf_bgra8);
    rendered.reset();
    // Pixel maps keep row 0 at the bottom.
    const QImage wrapped(eight.inq_data(), eight.inq_width(), eight.inq_height(), eight.inq_bytes_per_row(),
                         QImage::Format_RGB32);
    const QImage upright = wrapped.mirrored(false, true);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRect viewport = painter.viewport();
    const QRect target = inq_print_rect(upright.width(), upright.height(), viewport.width(), viewport.height());
    painter.drawImage(target, upright);
    painter.end();
    return true;
}

void KYBodySession::save_thumbnail(QString q_filename)
{
    if (!project || !project->inq_image_data())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || (!QDir(folder).exists() && !QDir().mkpath(folder)))
        return;
    std::unique_ptr<ZGeneralPixelMap> thumb(project->inq_image_data()->new_thumbnail(true, lite_mode));
    if (!thumb || thumb->inq_width() <= 0)
        return;
    ZGeneralPixelMap eight(*thumb, zpf_bgra8);
    const QImage wrapped(eight.inq_data(), eight.inq_width(), eight.inq_height(), eight.inq_bytes_per_row(),
                         QImage::Format_RGB32);
    wrapped.mirrored(false, true).save(folder + "/" + q_filename);
}

void KYBodySession::reset_all_shape_changes()
{
    if (!project)
        return;
    project->initialise_warped_body_models(true);
    BodySculpting::BodyModels* warped = project->inq_warped_body_models();
    for (unsigned int i = 0; warped && i < warped->inq_no_body_models(); ++i)
        warped->inq_body_model(i)->inq_bulges()->clear();
    BodySculpting::ImageManipulator* manipulator = inq_image_manipulator();
    if (manipulator && manipulator->inq_has_image_warper()) {
        BodySculpting::ImageMeshes& meshes = manipulator->inq_image_warper()->inq_image_meshes();
        const unsigned int n = meshes.inq_brush_offsets().inq_no_points();
        HLXVisionLib::VPoint2DVec zero;
        for (unsigned int i = 0; i < n; ++i)
            zero.push_back(HLXVisionLib::VPoint2D(0.0, 0.0, true));
        meshes.set_brush_offsets(zero, true);
    }
    // The shape sliders as a fresh markup has them: no offsets, and values
    // read from the reset person rather than those of the tree read or
    // dragged before. Without a control, the tree kept from the file holds
    // the old offsets and values: it is dropped, and the shape section
    // builds its tree anew as for any fresh markup.
    if (KYBodySliderControl* control = inq_shape_slider_control()) {
        control->reset_offset_vector();
        BodySculpting::BodyModel* person = inq_current_body_model_warped();
        if (control->inq_initialised() && person)
            control->update_sliders_from_model(person);
    } else {
        shape_slider_data = ZData();
    }
}

bool KYBodySession::get_ky_face_editor_data(ZData* data)
{
    BodySculpting::ImageManipulator* manipulator = inq_image_manipulator();
    if (!manipulator || !manipulator->inq_has_face_manipulator())
        return false;
    return manipulator->inq_face_manipulator()->get_ky_face_editor_data(data);
}

bool KYBodySession::set_ky_face_editor_data(ZData* data)
{
    BodySculpting::ImageManipulator* manipulator = inq_image_manipulator();
    if (!manipulator || !manipulator->inq_has_face_manipulator())
        return false;
    return manipulator->inq_face_manipulator()->set_ky_face_editor_data(data);
}
