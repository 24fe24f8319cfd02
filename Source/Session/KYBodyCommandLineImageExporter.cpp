#include "Source/Session/KYBodyCommandLineImageExporter.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Session/KYBodySessionStreamRead.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <QDebug>
#include <QFileInfo>

#include <memory>

using HLXVisionLib::VString;

void KYBodyCommandLineImageExporter::export_image(const VString& path)
{
    try_export_image(path);
}

bool KYBodyCommandLineImageExporter::try_export_image(const VString& path)
{
    using namespace BodySculpting;
    BodyModelProject project;
    ImageManipulator manipulator(&project);
    try {
        int result = -1;
        {
            KYBodySessionStreamRead reader(&project, &manipulator, nullptr);
            ZRFile file(ZFileLocation(path.to_q_string(), false));
            result = reader.read_stream(&file, true);
        }
        // A stream that stops early or holds no picture has nothing to export.
        if (result != 0 || project.inq_image_status() != 0) {
            qDebug() << "Unable to export image";
            return false;
        }
        if (!project.inq_curve_stats_initialised())
            project.init_curve_stats(true);
        project.inq_bone_priorities()->set_individual_model_priorities();
        project.initialise_skin_maps(false);
        std::unique_ptr<ZGeneralPixelMap> rendered(manipulator.render_full_resolution_image());
        if (!rendered) {
            qDebug() << "Unable to export image";
            return false;
        }
        const QFileInfo info(path.to_q_string());
        const QString target = info.suffix().isEmpty()
                                   ? info.filePath() + ".tiff"
                                   : info.filePath().left(info.filePath().size() - info.suffix().size()) + "tiff";
        ZTiffImageWriter(false).write_image(ZFileLocation(target, false), rendered.get());
        return true;
    } catch (const ZException&) {
        qDebug() << "Unable to export image";
        return false;
    }
}
