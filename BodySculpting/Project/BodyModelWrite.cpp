#include "BodySculpting/Project/BodyModelWrite.h"

#include "BodySculpting/Project/BodyModelStreamWrite.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZWFile.h"

namespace BodySculpting {

BodyModelWrite::BodyModelWrite(const BodyModel* model) : model(model) {}

bool BodyModelWrite::write(const ZFileLocation& location) const
{
    ZFileLocation temporary = location;
    temporary.add_new_file_suffix();
    bool written = false;
    try {
        ZWFile out;
        out.create_open(temporary);
        BodyModelStreamWrite writer(model);
        writer.write_stream(&out);
        written = out.is_good();
        out.close(true);
    } catch (...) {
        ZFile::delete_file(temporary);
        throw;
    }
    if (!written) {
        ZFile::delete_file(temporary);
        VWarn(HLXVisionLib::VString("BodyModelWrite::write -- the model could not be written to ") +
                            HLXVisionLib::VString(location.inq_path()) + "\n");
        return false;
    }
    // One rename replaces the old file: there is no moment without either.
    bool moved = false;
    try {
        moved = ZFile(temporary).rename_to_ex(location, true);
    } catch (...) {
        ZFile::delete_file(temporary);
        throw;
    }
    if (!moved) {
        ZFile::delete_file(temporary);
        VWarn(HLXVisionLib::VString("BodyModelWrite::write -- the new file could not replace ") +
              HLXVisionLib::VString(location.inq_path()) + "\n");
    }
    return moved;
}

}  // namespace BodySculpting
