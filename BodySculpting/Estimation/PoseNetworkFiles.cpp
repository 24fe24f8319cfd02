/*
 * Names the pose-network graphs and checks them against the manifest in their folder. Parsing,
 * hashing and checking are handed on to VFileManifest; what is added here is the folder's name,
 * the set of graphs that counts as installed, and s_checked_graph_path, which turns a failed check
 * into an exception.
 */
#include "BodySculpting/Estimation/PoseNetworkFiles.h"

#include <stdexcept>

namespace BodySculpting {

using HLXVisionLib::VFileManifest;
using HLXVisionLib::VString;

const char* const PoseNetworkFiles::multipose_graph = "movenet-multipose-256.pb";
const char* const PoseNetworkFiles::blazepose_graph = "blazepose-full-256.pb";
const char* const PoseNetworkFiles::efficientpose_graph = "efficientpose-368.pb";
const char* const PoseNetworkFiles::thunder_graph = "movenet-thunder-256.pb";

VString PoseNetworkFiles::s_folder(const VString& data_folder)
{
    return VString(VFileManifest::s_join(data_folder, "pose_networks"));
}

std::string PoseNetworkFiles::s_sha256(const std::string& bytes)
{
    return VFileManifest::s_sha256(bytes);
}

bool PoseNetworkFiles::s_parse_manifest(const std::string& text, std::vector<Entry>* entries)
{
    return VFileManifest::s_parse(text, entries);
}

bool PoseNetworkFiles::s_read_manifest(const VString& folder, std::vector<Entry>* entries)
{
    return VFileManifest::s_read(folder, entries);
}

bool PoseNetworkFiles::s_check_graph(const VString& folder, const std::string& name)
{
    return VFileManifest::s_check(folder, name);
}

bool PoseNetworkFiles::s_inq_installed(const VString& folder)
{
    // Stops at the first graph that fails, so the ones after it are not checked in that call.
    // thunder_graph is left out, and its absence does not change the answer.
    for (const char* name : {multipose_graph, blazepose_graph, efficientpose_graph})
        if (!s_check_graph(folder, name))
            return false;
    return true;
}

VString PoseNetworkFiles::s_checked_graph_path(const VString& folder, const std::string& name)
{
    // Joined before the check so that the exception can name the path.
    const std::string path = VFileManifest::s_join(folder, name);
    if (!s_check_graph(folder, name))
        throw std::runtime_error("Failed to load compute graph at\n\"" + path + "\"");
    return VString(path);
}

}  // namespace BodySculpting
