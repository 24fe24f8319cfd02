/*
 * Runs the converter program into a temporary file and keeps that file only when it holds
 * something. convert() works on a local ZTmpPath and hands it to converted as its last step, so
 * converted is either null or a non-empty result, and inq_converted_path() needs no other flag.
 */
#include "BodySculpting/Project/RawConvertor.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"

#include <QFileInfo>
#include <QString>

namespace BodySculpting {

using HLXVisionLib::VString;

namespace {

VString path_text(const ZFileLocation& location)
{
    return VString(QString(ZStringQt(location.inq_path())));
}

}  // namespace

RawConvertor::RawConvertor(const ZFileLocation& raw_file) : raw_file(raw_file) {}

// Defined here because unique_ptr must see the whole ZTmpPath to delete it, and the header only
// declares that class.
RawConvertor::~RawConvertor() = default;

bool RawConvertor::inq_raw_supported()
{
    const QFileInfo program(ZRawImageConvertor::find_raw_loader_path());
    return program.isFile() && program.isExecutable();
}

bool RawConvertor::convert()
{
    // An earlier TIFF is deleted first, so after a failed repeat the path is empty rather than
    // that of the old result.
    converted.reset();
    if (!inq_raw_supported()) {
        VWarn("RawConvertor::convert -- no RAW converter is installed\n");
        return false;
    }
    // Declared outside the try block because the check below still needs it; on an early return
    // its destructor removes the file.
    std::unique_ptr<ZTmpPath> tiff;
    try {
        tiff.reset(new ZTmpPath(ZUString("KYR-"), ZUString("tiff")));
        tiff->set_delete_on_destroy(true);
        ZRawImageConvertor convertor;
        convertor.convert_raw_to_tiff(raw_file, tiff->inq_location());
    } catch (const ZException& e) {
        VWarn(VString("RawConvertor::convert -- could not convert ") + path_text(raw_file) + ": " +
              VString(e.get_description()) + "\n");
        return false;
    }
    // The temporary name was reserved as an empty file: a converter that
    // reports success without writing leaves it empty.
    const QFileInfo result(QString(ZStringQt(tiff->inq_location().inq_path())));
    if (!result.isFile() || result.size() == 0) {
        VWarn(VString("RawConvertor::convert -- the converter left no picture for ") + path_text(raw_file) + "\n");
        return false;
    }
    converted = std::move(tiff);
    return true;
}

ZFileLocation RawConvertor::inq_converted_path() const
{
    return converted ? converted->inq_location() : ZFileLocation();
}

}  // namespace BodySculpting
