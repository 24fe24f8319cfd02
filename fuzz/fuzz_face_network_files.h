// Feeds arbitrary bytes to the face networks' folder as its manifest.txt
// and one graph file, then asks the folder for every graph the face
// networks name. The bytes before the first NUL are the manifest; the bytes
// after it, when there is a NUL, are the lips network's graph file (without
// one that file is absent). Whatever is read must be the graph file's bytes
// exactly, and only when the manifest parses and its line for the graph has
// that size and digest; a graph whose line matches must be read. Shared by
// the libFuzzer harness and the regression test over its corpus.
#pragma once

#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFileManifest.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

inline void fuzz_face_network_files_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// data_folder must exist; its face_networks folder is made here.
inline void fuzz_face_network_files_one(const uint8_t* data, size_t size, const std::string& data_folder)
{
    using fuzz_support::check;
    using HLXFaceLib::FaceNetworkFiles;
    using HLXVisionLib::VFileManifest;
    using HLXVisionLib::VString;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t nul = bytes.find('\0');
    const std::string manifest = bytes.substr(0, nul);
    const bool has_graph = nul != std::string::npos;
    const std::string graph = has_graph ? bytes.substr(nul + 1) : std::string();

    const std::string folder = FaceNetworkFiles::s_folder(VString(data_folder)).to_std_string();
    ::mkdir(folder.c_str(), 0700);
    const std::string graph_path = VFileManifest::s_join(VString(folder), FaceNetworkFiles::face_mesh_lips_graph);
    fuzz_support::write_file(VFileManifest::s_join(VString(folder), VFileManifest::manifest_name),
                             reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
    if (has_graph)
        fuzz_support::write_file(graph_path, reinterpret_cast<const uint8_t*>(graph.data()), graph.size());
    else
        std::remove(graph_path.c_str());

    // The parse: every entry it keeps is a plain, single, sized and digested name.
    std::vector<VFileManifest::Entry> entries;
    const bool parsed = VFileManifest::s_parse(manifest, &entries);
    if (parsed) {
        check(!entries.empty());
        std::set<std::string> names;
        for (const VFileManifest::Entry& e : entries) {
            check(!e.name.empty() && e.name != "." && e.name != "..");
            check(e.name.find('/') == std::string::npos && e.name.find('\\') == std::string::npos);
            check(names.insert(e.name).second);
            check(e.size > 0 && e.size <= VFileManifest::max_file_bytes);
            check(e.sha256.size() == 64 && std::all_of(e.sha256.begin(), e.sha256.end(), [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                  }));
        }
    }
    // The folder's reading gives the same entries, when the manifest is small enough.
    std::vector<VFileManifest::Entry> read;
    const bool read_ok = VFileManifest::s_read(VString(folder), &read);
    check(read_ok == (parsed && int64_t(manifest.size()) <= VFileManifest::max_manifest_bytes));
    check(!read_ok || read.size() == entries.size());

    const char* const graphs[] = {FaceNetworkFiles::face_box_graph,
                                  FaceNetworkFiles::iris_graph,
                                  FaceNetworkFiles::person_matte_graph,
                                  FaceNetworkFiles::gender_graph,
                                  FaceNetworkFiles::age_graph,
                                  FaceNetworkFiles::face_mesh_graph,
                                  FaceNetworkFiles::face_mesh_lips_graph,
                                  FaceNetworkFiles::face_mesh_left_eye_graph,
                                  FaceNetworkFiles::face_mesh_right_eye_graph};
    for (const char* name : graphs) {
        std::string got = "unchanged";
        const bool ok = FaceNetworkFiles::s_read_graph(VString(data_folder), name, &got);
        check(ok == FaceNetworkFiles::s_check_graph(VString(data_folder), name));
        const bool present = has_graph && std::string(name) == FaceNetworkFiles::face_mesh_lips_graph;
        const auto line = std::find_if(read.begin(), read.end(),
                                       [&](const VFileManifest::Entry& e) { return e.name == name; });
        const bool matches = read_ok && present && line != read.end() && line->size == int64_t(graph.size()) &&
                             line->sha256 == VFileManifest::s_sha256(graph);
        check(ok == matches);
        // A refused read leaves the caller's bytes alone.
        check(ok ? got == graph : got == "unchanged");
    }
}
