// KYBodyCommandLineImageExporter: the command-line export of plug-in mode.
// Reads a saved project file without any window or session and writes its
// edited picture, rendered at full resolution, as an uncompressed TIFF
// beside it under the same name ("<name>.tiff").
//
//   KYBodyCommandLineImageExporter::export_image(VString("/p/walk.kyw"));   // writes /p/walk.tiff
//
// A file that cannot be read or written prints "Unable to export image"
// and writes nothing; core-library exceptions stop here, others pass on.
#pragma once

#include "HLXVisionLib/Base/VString.h"

class KYBodyCommandLineImageExporter
{
public:
    static void export_image(const HLXVisionLib::VString& path);
    // The same, telling whether the TIFF was written.
    static bool try_export_image(const HLXVisionLib::VString& path);
};
