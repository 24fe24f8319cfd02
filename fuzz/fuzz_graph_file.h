// Feeds arbitrary bytes to the graph loader as a plain graph file (".pb"):
// parsed into our part of the graph schema, or refused with the loader's
// error; the same bytes go to the pose networks' manifest parser, which
// accepts only well-formed entries. Shared by the libFuzzer harness and the regression test over its
// corpus. The importer of OpenCV that sessions hand graphs to is not ours
// and is not driven here.
#pragma once

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "BodySculpting/Estimation/TFGraphLoader.h"
#include "BodySculpting/Estimation/network_graph.pb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

inline void fuzz_graph_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<BodySculpting::PoseNetworkFiles::Entry> entries;
    if (BodySculpting::PoseNetworkFiles::s_parse_manifest(std::string(reinterpret_cast<const char*>(data), size),
                                                          &entries)) {
        std::set<std::string> names;
        for (const auto& e : entries)
            if (e.size <= 0 || e.size > BodySculpting::PoseNetworkFiles::max_graph_bytes || e.sha256.size() != 64 ||
                e.name.empty() || e.name.find('/') != std::string::npos || !names.insert(e.name).second)
                std::abort();
    }
    tensorflow::GraphDef graph;
    try {
        BodySculpting::TFGraphLoader::read_binary_proto(HLXVisionLib::VString(path), &graph);
    } catch (const std::runtime_error&) {
        return;
    }
    // A parsed graph serialises again, and reads back to as many nodes.
    std::string bytes;
    if (!graph.SerializeToString(&bytes))
        std::abort();
    tensorflow::GraphDef again;
    if (!again.ParseFromString(bytes) || again.node_size() != graph.node_size())
        std::abort();
}
