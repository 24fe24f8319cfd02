// The manifest of the installed pose networks and the check of each graph
// against it: sizes and SHA-256 digests, malformed manifests, and files
// that are missing, cut or altered.
#include "BodySculpting/Estimation/PoseNetworkFiles.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using BodySculpting::PoseNetworkFiles;
using HLXVisionLib::VString;

namespace {

// Truncates on open, so each call replaces the whole file; the refusal test counts on that to put
// good bytes back over damaged ones.
void write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The digest comes from the code under test, so a wrong hash would agree with itself here; only
// the tests against published vectors and Python catch that.
std::string line(const std::string& name, const std::string& bytes)
{
    return name + " " + std::to_string(bytes.size()) + " " + PoseNetworkFiles::s_sha256(bytes) + "\n";
}

const std::string kDigest(64, 'a');

}  // namespace

// FIPS 180-2's examples, and a million 'a's, against the published digests.
TEST(PoseNetworkFiles, Sha256MatchesThePublishedTestVectors)
{
    EXPECT_EQ(PoseNetworkFiles::s_sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(PoseNetworkFiles::s_sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes plus the 0x80 mark and the 8-byte length make 65, one more than a block holds, so
    // the padding spills into a second block.
    EXPECT_EQ(PoseNetworkFiles::s_sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1000000 is exactly 15625 blocks of 64, so the padding gets a block of its own.
    EXPECT_EQ(PoseNetworkFiles::s_sha256(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PoseNetworkFiles, ManifestLinesParseOrTheWholeManifestIsRefused)
{
    std::vector<PoseNetworkFiles::Entry> entries;
    // CRLF, a blank line and the largest allowed size must all pass.
    ASSERT_TRUE(PoseNetworkFiles::s_parse_manifest("a.pb 12 " + kDigest + "\r\n\nb.pb 1073741824 " +
                                                       std::string(64, '0') + "\n",
                                                   &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.pb");
    EXPECT_EQ(entries[0].size, 12);
    EXPECT_EQ(entries[0].sha256, kDigest);
    EXPECT_EQ(entries[1].size, PoseNetworkFiles::max_graph_bytes);

    // Each row from "two fields" on departs from a good line in one respect. 99999999999999999999
    // does not fit in 64 bits, so it tries the number conversion as well as the limit that
    // 1073741825 just exceeds.
    const struct
    {
        const char* what;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"only blank lines", "\n\n"},
        {"two fields", "a.pb 12\n"},
        {"four fields", "a.pb 12 " + kDigest + " x\n"},
        {"a path", "../a.pb 12 " + kDigest + "\n"},
        {"a sub-folder", "sub/a.pb 12 " + kDigest + "\n"},
        {"a repeated name", "a.pb 12 " + kDigest + "\na.pb 13 " + kDigest + "\n"},
        {"size zero", "a.pb 0 " + kDigest + "\n"},
        {"negative size", "a.pb -5 " + kDigest + "\n"},
        {"size too large", "a.pb 1073741825 " + kDigest + "\n"},
        {"size far too large", "a.pb 99999999999999999999 " + kDigest + "\n"},
        {"size not decimal", "a.pb 0x10 " + kDigest + "\n"},
        {"short digest", "a.pb 12 " + std::string(63, 'a') + "\n"},
        {"upper-case digest", "a.pb 12 " + std::string(64, 'A') + "\n"},
        {"digest not hex", "a.pb 12 " + std::string(63, 'a') + "g\n"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        // Starts with an entry, so a refusal that cleared the output, or added the good first line
        // of "a repeated name", would show.
        std::vector<PoseNetworkFiles::Entry> kept = {{"x", 1, kDigest}};
        EXPECT_FALSE(PoseNetworkFiles::s_parse_manifest(b.text, &kept));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].name, "x");
    }
}

// A tiny installed set: each graph checks only with its exact bytes; a
// missing, cut or altered graph or manifest is refused, and construction
// of the checked path throws the loader's message naming the path.
TEST(PoseNetworkFiles, GraphsCheckOnlyWithTheirSizeAndDigest)
{
    kytest::ScratchDir dir;
    const std::string graphs[3] = {PoseNetworkFiles::multipose_graph, PoseNetworkFiles::blazepose_graph,
                                   PoseNetworkFiles::efficientpose_graph};
    // The first body is 17 bytes long; the size alteration further down searches for that number.
    const std::string bodies[3] = {"first graph bytes", std::string(5000, '\x07'), "third"};
    std::string manifest;
    for (int i = 0; i < 3; ++i) {
        write(dir.file(graphs[i]), bodies[i]);
        manifest += line(graphs[i], bodies[i]);
    }
    write(dir.file("manifest.txt"), manifest);
    const VString folder(dir.path());
    EXPECT_TRUE(PoseNetworkFiles::s_inq_installed(folder));
    EXPECT_EQ(PoseNetworkFiles::s_checked_graph_path(folder, graphs[1]).to_std_string(), dir.file(graphs[1]));
    EXPECT_FALSE(PoseNetworkFiles::s_check_graph(folder, "other.pb"));

    // Call it with the damage in place: it expects the single check, the whole-set check and the
    // path call all to refuse. One bad graph is enough to spoil the set.
    const auto expect_refused = [&](const std::string& name) {
        EXPECT_FALSE(PoseNetworkFiles::s_check_graph(folder, name));
        EXPECT_FALSE(PoseNetworkFiles::s_inq_installed(folder));
        try {
            PoseNetworkFiles::s_checked_graph_path(folder, name);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Failed to load compute graph at\n\"" + dir.file(name) + "\"");
        }
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(graphs[i]);
        const std::string path = dir.file(graphs[i]);
        std::remove(path.c_str());
        expect_refused(graphs[i]);
        write(path, bodies[i].substr(0, bodies[i].size() - 1));
        expect_refused(graphs[i]);
        // One byte too many: the manifest's bytes are all there, but followed by another.
        write(path, bodies[i] + "x");
        expect_refused(graphs[i]);
        std::string flipped = bodies[i];
        // Keeps the length and changes one bit, so only the digest can tell. "third" becomes
        // "thhrd".
        flipped[flipped.size() / 2] ^= 0x01;
        write(path, flipped);
        expect_refused(graphs[i]);
        // Restored before the next graph, so that its refusals have no other cause; the check also
        // shows that a refusal does not stick.
        write(path, bodies[i]);
        EXPECT_TRUE(PoseNetworkFiles::s_check_graph(folder, graphs[i]));
    }
    // The manifest missing, cut, with a size or a digest altered.
    const std::string mpath = dir.file("manifest.txt");
    std::remove(mpath.c_str());
    expect_refused(graphs[0]);
    // Takes the final newline and 19 digits, leaving the third graph's digest with 45 of 64.
    write(mpath, manifest.substr(0, manifest.size() - 20));
    expect_refused(graphs[2]);
    std::string altered = manifest;
    // The graph and its digest still agree, so the size alone must cause the refusal.
    altered.replace(altered.find(" 17 "), 4, " 18 ");
    write(mpath, altered);
    expect_refused(graphs[0]);
    altered = manifest;
    const size_t digest_at = altered.find(PoseNetworkFiles::s_sha256(bodies[1]));
    // Swaps in another valid hex digit, so the line still parses and the refusal must come from
    // comparing digests.
    altered[digest_at] = altered[digest_at] == '0' ? '1' : '0';
    write(mpath, altered);
    expect_refused(graphs[1]);
    // A manifest larger than any real one is not read.
    write(mpath, manifest + std::string(PoseNetworkFiles::max_manifest_bytes, '\n'));
    // The added newlines are only blank lines, which the parser skips, so the length alone is at
    // fault.
    expect_refused(graphs[0]);
    write(mpath, manifest);
    EXPECT_TRUE(PoseNetworkFiles::s_inq_installed(folder));
}

// The digests agree with Python's hashlib over the same bytes.
TEST(PoseNetworkFiles, Sha256AgreesWithPython)
{
#ifdef KY_PYTHON
    const QString python = QString::fromUtf8(KY_PYTHON);
#else
    const QString python;
#endif
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy was found by the build");
    std::string bytes;
    // The i / 13 term breaks the 256-byte cycle that i * 7919 alone would give. The length leaves
    // 32 bytes in the last block.
    for (int i = 0; i < 100000; ++i)
        bytes += char((i * 7919 + i / 13) & 0xff);
    QProcess p;
    p.start(python, {"-c", "import sys,hashlib; print(hashlib.sha256(sys.stdin.buffer.read()).hexdigest())"});
    ASSERT_TRUE(p.waitForStarted());
    p.write(bytes.data(), qint64(bytes.size()));
    // Python's read() returns only at end of input; without this the wait below would time out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(), PoseNetworkFiles::s_sha256(bytes));
}
