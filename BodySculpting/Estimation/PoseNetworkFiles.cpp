#include "BodySculpting/Estimation/PoseNetworkFiles.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <QCryptographicHash>
#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace BodySculpting {

using HLXVisionLib::VString;

const char* const PoseNetworkFiles::multipose_graph = "movenet-multipose-256.pb";
const char* const PoseNetworkFiles::blazepose_graph = "blazepose-full-256.pb";
const char* const PoseNetworkFiles::efficientpose_graph = "efficientpose-368.pb";

namespace {

std::string join(const VString& folder, const std::string& name)
{
    std::string f = folder.to_std_string();
    if (!f.empty() && f.back() != '/')
        f += '/';
    return f + name;
}

// The whole file when it exists and holds at most max_bytes; false
// otherwise (nothing larger is read).
bool read_file(const std::string& path, int64_t max_bytes, std::string* bytes, bool* too_large)
{
    *too_large = false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    if (size > max_bytes) {
        *too_large = true;
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes->resize(size_t(size));
    if (size > 0 && !in.read(&(*bytes)[0], size))
        return false;
    return true;
}

bool is_decimal(const std::string& s)
{
    return !s.empty() && s.size() <= 12 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_digest(const std::string& s)
{
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

VString PoseNetworkFiles::s_folder(const VString& data_folder)
{
    return VString(join(data_folder, "pose_networks"));
}

std::string PoseNetworkFiles::s_sha256(const std::string& bytes)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), int(bytes.size())), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

bool PoseNetworkFiles::s_parse_manifest(const std::string& text, std::vector<Entry>* entries)
{
    std::vector<Entry> parsed;
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string name, size, digest, extra;
        fields >> name >> size >> digest;
        const bool more = static_cast<bool>(fields >> extra);
        if (name.empty() || digest.empty() || more) {
            VWarn("PoseNetworkFiles::s_parse_manifest -- line %d is not a name, a size and a digest\n", number);
            return false;
        }
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
            name == "..") {
            VWarn("PoseNetworkFiles::s_parse_manifest -- line %d names a path, not a file\n", number);
            return false;
        }
        if (!names.insert(name).second) {
            VWarn("PoseNetworkFiles::s_parse_manifest -- line %d repeats a name\n", number);
            return false;
        }
        if (!is_decimal(size) || std::stoll(size) <= 0 || std::stoll(size) > max_graph_bytes) {
            VWarn("PoseNetworkFiles::s_parse_manifest -- line %d has no valid size\n", number);
            return false;
        }
        if (!is_digest(digest)) {
            VWarn("PoseNetworkFiles::s_parse_manifest -- line %d has no valid SHA-256\n", number);
            return false;
        }
        parsed.push_back({name, std::stoll(size), digest});
    }
    if (parsed.empty()) {
        VWarn("PoseNetworkFiles::s_parse_manifest -- the manifest lists no graph\n");
        return false;
    }
    *entries = std::move(parsed);
    return true;
}

bool PoseNetworkFiles::s_read_manifest(const VString& folder, std::vector<Entry>* entries)
{
    const std::string path = join(folder, "manifest.txt");
    std::string text;
    bool too_large = false;
    if (!read_file(path, max_manifest_bytes, &text, &too_large)) {
        VWarn("PoseNetworkFiles::s_read_manifest -- %s %s\n", path.c_str(),
              too_large ? "is too large for a manifest" : "cannot be read");
        return false;
    }
    return s_parse_manifest(text, entries);
}

bool PoseNetworkFiles::s_check_graph(const VString& folder, const std::string& name)
{
    std::vector<Entry> entries;
    if (!s_read_manifest(folder, &entries))
        return false;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    if (it == entries.end()) {
        VWarn("PoseNetworkFiles::s_check_graph -- the manifest does not list %s\n", name.c_str());
        return false;
    }
    const std::string path = join(folder, name);
    std::string bytes;
    bool too_large = false;
    if (!read_file(path, it->size, &bytes, &too_large)) {
        VWarn("PoseNetworkFiles::s_check_graph -- %s %s\n", path.c_str(),
              too_large ? "is larger than the manifest says" : "cannot be read");
        return false;
    }
    if (int64_t(bytes.size()) != it->size) {
        VWarn("PoseNetworkFiles::s_check_graph -- %s has %lld bytes, the manifest says %lld\n", path.c_str(),
              static_cast<long long>(bytes.size()), static_cast<long long>(it->size));
        return false;
    }
    if (s_sha256(bytes) != it->sha256) {
        VWarn("PoseNetworkFiles::s_check_graph -- %s does not have the SHA-256 the manifest says\n", path.c_str());
        return false;
    }
    return true;
}

bool PoseNetworkFiles::s_inq_installed(const VString& folder)
{
    for (const char* name : {multipose_graph, blazepose_graph, efficientpose_graph})
        if (!s_check_graph(folder, name))
            return false;
    return true;
}

VString PoseNetworkFiles::s_checked_graph_path(const VString& folder, const std::string& name)
{
    const std::string path = join(folder, name);
    if (!s_check_graph(folder, name))
        throw std::runtime_error("Failed to load compute graph at\n\"" + path + "\"");
    return VString(path);
}

}  // namespace BodySculpting
