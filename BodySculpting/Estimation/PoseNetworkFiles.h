// PoseNetworkFiles: the installed pose networks of the data folder's
// "pose_networks" folder, and the manifest that vouches for them
// (VFileManifest): a graph is trusted only when its file has exactly the
// size and digest its line names, so that a missing, cut or altered file is
// refused before any of it reaches the network importer.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFileManifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace BodySculpting {

class PoseNetworkFiles
{
public:
    using Entry = HLXVisionLib::VFileManifest::Entry;

    // The graph files, as the manifest names them.
    static const char* const multipose_graph;
    static const char* const blazepose_graph;
    static const char* const efficientpose_graph;
    // MoveNet Thunder, run on one person's square where the others see the
    // person poorly; not needed by s_inq_installed.
    static const char* const thunder_graph;

    // The largest manifest and graph file accepted.
    static constexpr int64_t max_manifest_bytes = HLXVisionLib::VFileManifest::max_manifest_bytes;
    static constexpr int64_t max_graph_bytes = HLXVisionLib::VFileManifest::max_file_bytes;

    // The networks' folder inside a data folder.
    static HLXVisionLib::VString s_folder(const HLXVisionLib::VString& data_folder);

    // Parses manifest text. A line that is not three fields, a name with a
    // path separator or repeated, a size that is not a decimal number in
    // (0, max_graph_bytes], or a digest that is not 64 hex digits makes the
    // whole manifest invalid: a warning and false.
    static bool s_parse_manifest(const std::string& text, std::vector<Entry>* entries);
    // Reads and parses folder/manifest.txt; false (with a warning) when it
    // is missing, too large or invalid.
    static bool s_read_manifest(const HLXVisionLib::VString& folder, std::vector<Entry>* entries);
    // Whether folder/name is listed in the manifest and has its size and
    // digest. Warns naming what is wrong.
    static bool s_check_graph(const HLXVisionLib::VString& folder, const std::string& name);
    // Whether the manifest and all three graphs check.
    static bool s_inq_installed(const HLXVisionLib::VString& folder);
    // Throws std::runtime_error "Failed to load compute graph at\n\"<path>\""
    // for folder/name unless it checks; returns that path.
    static HLXVisionLib::VString s_checked_graph_path(const HLXVisionLib::VString& folder, const std::string& name);

    // Lower-case hex SHA-256 of the bytes.
    static std::string s_sha256(const std::string& bytes);
};

}  // namespace BodySculpting
