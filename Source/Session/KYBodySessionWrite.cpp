#include "Source/Session/KYBodySessionWrite.h"

#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VString.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionStreamWrite.h"
#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>

KYBodySessionWrite::KYBodySessionWrite(KYBodySession* s) : session(s) {}

namespace {

// A project with its picture holds the bytes of the photograph's file, read
// at the save. When that file is gone (moved or deleted since it was
// opened, its disk unplugged), the project would hold no picture and could
// not be opened again: the save fails, naming the photograph, before any
// file is touched.
void require_photograph(KYBodySession* session, bool include_image)
{
    const BodySculpting::BodyModelProject* project = session ? session->inq_project() : nullptr;
    const BodySculpting::ImageData* image = project ? project->inq_image_data() : nullptr;
    if (!include_image || !image || !image->inq_original_image_exists() ||
        image->inq_original_file_name().inq_is_empty())
        return;
    const QString photograph = image->inq_original_file_name().to_q_string();
    const QFileInfo info(photograph);
    if (!info.isFile())
        throw ZFileException(ZFileLocation(photograph, false), ZFileException::missing_file);
    if (!info.isReadable())
        throw ZFileException(ZFileLocation(photograph, false), ZFileException::open_read_failed);
}

}  // namespace

void KYBodySessionWrite::write(const ZFileLocation& target, bool include_image)
{
    require_photograph(session, include_image);
    ZData bytes;
    write_to_memory(session, include_image, &bytes);
    write_file(target, bytes);
}

void KYBodySessionWrite::write_to_memory(KYBodySession* session, bool include_image, ZData* out)
{
    ZWMemory memory(out);
    KYBodySessionStreamWrite(session, include_image).write_stream(&memory);
}

std::shared_ptr<KYBodySessionWrite::Prepared> KYBodySessionWrite::prepare(KYBodySession* session, bool include_image)
{
    require_photograph(session, include_image);
    auto prepared = std::make_shared<Prepared>();
    ZWMemory memory(&prepared->written);
    KYBodySessionStreamWrite(session, include_image, &prepared->written, &prepared->deferred).write_stream(&memory);
    return prepared;
}

void KYBodySessionWrite::write_prepared(const ZFileLocation& target, const Prepared& prepared)
{
    write_file(target, KYBodySessionStreamWrite::finish(prepared.written, prepared.deferred));
}

void KYBodySessionWrite::write_file(const ZFileLocation& target, const ZData& bytes)
{
    // The writer removes its temporary on every failure and when it goes
    // without commit; the target is replaced only by commit.
    ZSafeFileWriter file(target);
    file.open();
    FILE* stream = file.inq_stream();
    const size_t n = static_cast<size_t>(bytes.inq_nbytes());
    errno = 0;
    if (n > 0 && std::fwrite(bytes.inq_data(), 1, n, stream) != n) {
        const int err = errno != 0 ? errno : EIO;
        file.discard();
        throw ZCrtErrorException(file.inq_write_location(), err);
    }
    file.commit();
}
