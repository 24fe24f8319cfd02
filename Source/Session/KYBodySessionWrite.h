// KYBodySessionWrite: writes the session's project file so that the file it
// replaces is never lost. The stream is assembled in memory, written to a
// temporary beside the target (its name with "+" appended) and moved over
// the target only once it is complete and on storage (ZSafeFileWriter).
// Any failure throws the core exception and leaves the target as it was,
// with no temporary left behind.
//
//   KYBodySessionWrite(session).write(ZFileLocation(path, false), true);
//
// GUI thread, but for write_prepared.
#pragma once

#include "Source/Session/KYBodySessionStreamWrite.h"
#include "ZLibrary/Core/ZData.h"

#include <memory>
#include <vector>

class KYBodySession;
class ZFileLocation;

class KYBodySessionWrite
{
public:
    explicit KYBodySessionWrite(KYBodySession* session);

    // Throws ZException (or a subclass) when the file cannot be written,
    // and, with the image included, ZFileException (missing_file or
    // open_read_failed, naming the photograph) when the photograph's file
    // cannot be read any more; the target is not touched then.
    void write(const ZFileLocation& target, bool include_image);

    // The whole stream of the session in memory.
    static void write_to_memory(KYBodySession* session, bool include_image, ZData* out);
    // The bytes to target through a temporary; throws as write does.
    static void write_file(const ZFileLocation& target, const ZData& bytes);

    // A write in two parts: the GUI thread's (the stream with the picture
    // objects only copied out), then the encoding and the file, which need
    // nothing of the session and may run on a worker. The file holds the
    // bytes write() would have written.
    struct Prepared
    {
        ZData written;
        std::vector<KYBodySessionStreamWrite::Deferred> deferred;
    };
    // Throws as write does for a photograph that cannot be read.
    static std::shared_ptr<Prepared> prepare(KYBodySession* session, bool include_image);
    static void write_prepared(const ZFileLocation& target, const Prepared& prepared);

private:
    KYBodySession* session;
};
