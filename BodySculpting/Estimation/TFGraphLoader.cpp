/*
 * Resolves a graph path to a file on disk and parses it into a protobuf message. The extension
 * picks the reader: ".zsd" goes through the unscrambling stream, anything else is read as plain
 * binary. The two parsers report failure as false, and read_binary_proto turns that into one
 * exception naming the path. A path without an extension is first completed, then handled like a
 * full one.
 */
#include "BodySculpting/Estimation/TFGraphLoader.h"

#include "BodySculpting/Estimation/ScrambledFileReader.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/message_lite.h>

#include <fstream>
#include <stdexcept>

namespace BodySculpting {

using HLXVisionLib::VString;

namespace {

// The coded stream's limit: graphs of up to 1 GiB.
const int kTotalBytesLimit = 0x40000000;

ZFileLocation location_of(const VString& path)
{
    return ZFileLocation(path.to_q_string(), false);
}

QString extension_of(const ZFileLocation& loc)
{
    return VString(loc.inq_extension()).to_q_string();
}

VString with_extension(const VString& path, const char* ext)
{
    ZFileLocation loc = location_of(path);
    loc.set_extension(ZUString(ext));
    return VString(loc.inq_path());
}

bool exists(const VString& path)
{
    return ZFile::inq_exists(location_of(path));
}

bool parse_scrambled(const VString& path, google::protobuf::MessageLite* message)
{
    try {
        // The order of these three objects matters: each reads from the one before it, and the
        // coded stream hands unread bytes back when destroyed, so it must go first.
        ZRFile file(location_of(path));
        ScrambledFileReader reader(&file);
        google::protobuf::io::CodedInputStream coded(&reader);
        coded.SetTotalBytesLimit(kTotalBytesLimit);
        // A parse that stops at a stray end-group tag instead of the end of the data counts as a
        // failure too.
        return message->ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
    } catch (const ZException&) {
        // File errors become a plain false, so the caller reports them in the same way as a
        // malformed graph.
        return false;
    }
}

bool parse_plain(const VString& path, google::protobuf::MessageLite* message)
{
    std::ifstream in(path.to_std_string(), std::ios::binary);
    if (!in)
        return false;
    google::protobuf::io::IstreamInputStream raw(&in);
    google::protobuf::io::CodedInputStream coded(&raw);
    coded.SetTotalBytesLimit(kTotalBytesLimit);
    return message->ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
}

bool parse(const VString& path, google::protobuf::MessageLite* message)
{
    const QString ext = extension_of(location_of(path));
    if (ext == ".zsd")
        return parse_scrambled(path, message);
    return parse_plain(path, message);
}

}  // namespace

bool TFGraphLoader::graph_file_exists(const VString& path)
{
    if (!extension_of(location_of(path)).isEmpty())
        return exists(path);
    return exists(with_extension(path, ".zsd")) || exists(with_extension(path, ".pb"));
}

bool TFGraphLoader::read_binary_proto(const VString& path, google::protobuf::MessageLite* message)
{
    // A null message skips this branch and reaches the throw below. Otherwise the call recurses
    // just once, since the completed path has an extension: "sm" becomes "sm.pb" if that exists,
    // else "sm.zsd", whether or not it is there.
    if (message && extension_of(location_of(path)).isEmpty()) {
        // Either form: the plain file when it is there, else the scrambled
        // one (whose failure then names the ".zsd" path).
        const VString pb = with_extension(path, ".pb");
        return read_binary_proto(exists(pb) ? pb : with_extension(path, ".zsd"), message);
    }
    if (!message || !parse(path, message))
        throw std::runtime_error("Failed to load compute graph at\n\"" + path.to_std_string() + "\"");
    return true;
}

}  // namespace BodySculpting
