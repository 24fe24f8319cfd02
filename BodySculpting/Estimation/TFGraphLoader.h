// TFGraphLoader: finds and parses network graph files, plain (".pb") or
// scrambled (".zsd"). A name without an extension stands for either: the
// existence check prefers ".zsd", the reader ".pb" (the two agree whenever
// only one of them is installed).
#pragma once

#include "HLXVisionLib/Base/VString.h"

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace BodySculpting {

class TFGraphLoader
{
public:
    static bool graph_file_exists(const HLXVisionLib::VString& path);
    // Parses the graph file into *message; true, or throws std::runtime_error
    // "Failed to load compute graph at\n\"<path>\"".
    static bool read_binary_proto(const HLXVisionLib::VString& path, google::protobuf::MessageLite* message);
};

}  // namespace BodySculpting
