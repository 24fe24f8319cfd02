// Feeds arbitrary bytes to the program's reading of a project file: the
// stream reader over a fresh project of the session (the libFuzzer harness
// and the regression test), or the session's whole opener, which also sets
// up every section (the regression test; too slow under the fuzzer's
// instrumentation). A file that opens is saved with its picture; that file
// must open again, and saved again it must be the same file, object by
// object and byte for byte (but for what is written and never read, see
// below): a difference is something the first save lost or changed, which
// the user would find missing after reopening. Shared by the libFuzzer
// harness and the regression test over its corpus; any inconsistency
// aborts, after naming the first object that differs.
#pragma once

#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionStreamRead.h"
#include "Source/Session/KYBodySessionWrite.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_project_round_trip_detail {

using fuzz_support::check;

struct Object
{
    int type = 0;
    size_t begin = 0, size = 0;
};

// The container's objects after its 10-byte head (magic, version); a
// length beyond the bytes ends the walk.
inline std::vector<Object> objects_of(const ZData& d)
{
    const unsigned char* s = d.inq_data();
    const size_t n = d.inq_nbytes() > 0 ? static_cast<size_t>(d.inq_nbytes()) : 0;
    std::vector<Object> out;
    size_t pos = 10;
    while (pos + 3 <= n) {
        Object o;
        o.type = (s[pos] << 8) | s[pos + 1];
        pos += 2;
        const unsigned char b = s[pos];
        if (b < 0x80) {
            o.size = b;
            pos += 1;
        } else if (b < 0xC0) {
            if (pos + 2 > n)
                break;
            o.size = (static_cast<size_t>(b & 0x3F) << 8) | s[pos + 1];
            pos += 2;
        } else {
            if (pos + 4 > n)
                break;
            o.size = (static_cast<size_t>(b & 0x3F) << 24) | (static_cast<size_t>(s[pos + 1]) << 16) |
                     (static_cast<size_t>(s[pos + 2]) << 8) | s[pos + 3];
            pos += 4;
        }
        if (o.type == 0 || pos + o.size > n)
            break;
        o.begin = pos;
        out.push_back(o);
        pos += o.size;
    }
    return out;
}

// The hands and feet (0x1500) are written but never read: each opening
// works them out again from the curves, which the file keeps as floats, so
// after the first opening they may move in the last bit. They are compared
// by size alone; nothing of theirs can be lost by a save.
const int hands_feet_object = 0x1500;
// The retexturer's smoothing record (0x1750) is the smoothed layer kept so
// that an opening need not smooth it again; a save writes it only once the
// layer has been smoothed, so the second save may hold it where the first
// did not. Where both hold it, it is compared.
const int smoothing_record_object = 0x1750;

inline std::vector<Object> without_record_unless_both(std::vector<Object> a, const std::vector<Object>& b)
{
    const auto is_record = [](const Object& o) { return o.type == smoothing_record_object; };
    if (std::none_of(b.begin(), b.end(), is_record))
        a.erase(std::remove_if(a.begin(), a.end(), is_record), a.end());
    return a;
}

// Aborts unless the two saves are the same objects, of the same bytes but
// for the hands and feet and a smoothing record only one holds, naming the first object (type, sizes, first
// differing byte) that is not.
inline void check_same_file(const ZData& first, const ZData& second)
{
    if (first.inq_nbytes() == second.inq_nbytes() &&
        std::equal(first.inq_data(), first.inq_data() + first.inq_nbytes(), second.inq_data()))
        return;
    const std::vector<Object> all_a = objects_of(first), all_b = objects_of(second);
    const std::vector<Object> a = without_record_unless_both(all_a, all_b);
    const std::vector<Object> b = without_record_unless_both(all_b, all_a);
    bool same = a.size() == b.size();
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        if (i >= a.size() || i >= b.size()) {
            std::fprintf(stderr, "saved again: %zu objects, saved before %zu\n", b.size(), a.size());
            break;
        }
        const unsigned char* pa = first.inq_data() + a[i].begin;
        const unsigned char* pb = second.inq_data() + b[i].begin;
        if (a[i].type == b[i].type && a[i].size == b[i].size &&
            (a[i].type == hands_feet_object || std::equal(pa, pa + a[i].size, pb)))
            continue;
        same = false;
        size_t at = 0;
        while (at < a[i].size && at < b[i].size && pa[at] == pb[at])
            ++at;
        std::fprintf(stderr,
                     "saved again: object %zu (0x%04x, %zu bytes) differs from the one saved before (0x%04x, %zu bytes) "
                     "at byte %zu\n",
                     i, b[i].type, b[i].size, a[i].type, a[i].size, at);
        break;
    }
    check(same);
}

inline ZData saved(KYBodySession* session)
{
    ZData out;
    KYBodySessionWrite::write_to_memory(session, true, &out);
    return out;
}

// The file opened through the session's opener (the program's own path,
// which also sets up every section; slow under the fuzzer's
// instrumentation), or read by the stream reader into a fresh project of
// the session, as the opener does first; true when it opened with its
// picture.
inline bool open(KYBodySession* session, const uint8_t* data, size_t size, const QString& folder,
                 const char* name, bool through_opener)
{
    if (through_opener) {
        const std::string path = QDir(folder).filePath(name).toStdString();
        fuzz_support::write_file(path, data, size);
        return session->open(QUrl::fromLocalFile(QString::fromStdString(path)).toString()) && session->inq_project();
    }
    session->set_project(std::make_unique<BodySculpting::BodyModelProject>());
    session->set_current_body_index(0);
    const ZData bytes(data, static_cast<int>(size));
    KYBodySessionStreamRead reader(session->inq_project(), session->inq_image_manipulator(), session);
    ZRMemory in(bytes);
    return reader.read_stream(&in, true) == 0 && session->inq_project()->inq_image_status() == 0;
}

}  // namespace fuzz_project_round_trip_detail

// main: the controller whose session opens the files; folder: a scratch
// folder of the caller's, where the files the opener opens are written.
//
// Through the opener the second save is compared with the third: opening a
// file whose constraints lack the image-border region adds it (the
// constraint section does when it is set up), its outline traced from the
// unwarped mesh points, while reading it back traces the outline from the
// border grid, and the outline is written but never read. So only from the
// second save on is the file the one a reopening gives.
inline void fuzz_project_round_trip_one(const uint8_t* data, size_t size, KYBodyMain* main, const QString& folder,
                                        bool through_opener)
{
    using namespace fuzz_project_round_trip_detail;
    KYBodySession* session = main->inq_session();
    if (!open(session, data, size, folder, "input.kyw", through_opener)) {
        session->close();
        return;
    }
    const int persons = static_cast<int>(session->inq_project()->inq_no_body_models());
    std::vector<ZData> saves{saved(session)};
    const int wanted = through_opener ? 3 : 2;
    while (static_cast<int>(saves.size()) < wanted) {
        // What was saved opens, with the persons that were open.
        const ZData& last = saves.back();
        check(open(session, last.inq_data(), static_cast<size_t>(last.inq_nbytes()), folder, "saved.kyw",
                   through_opener));
        check(static_cast<int>(session->inq_project()->inq_no_body_models()) == persons);
        saves.push_back(saved(session));
    }
    session->close();
    // FUZZ_ROUND_TRIP_DUMP=FOLDER keeps the saves there (save1.kyw, ...)
    // for a look.
    if (const char* dump = std::getenv("FUZZ_ROUND_TRIP_DUMP"))
        for (size_t i = 0; i < saves.size(); ++i)
            fuzz_support::write_file(QDir(dump).filePath(QString("save%1.kyw").arg(i + 1)).toStdString(),
                                     saves[i].inq_data(), static_cast<size_t>(saves[i].inq_nbytes()));
    check_same_file(saves[saves.size() - 2], saves.back());
}
