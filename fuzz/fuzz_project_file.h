// Feeds arbitrary bytes to the project file's reader. The first byte picks
// the reader: odd reads without a session, as the command-line export does;
// even reads with the session of a controller. The rest is the stream.
// Whatever the bytes, the read ends with a result and no crash or
// allocation of a stated size; a read to its end that reports a loaded
// picture holds it, and a stored "EDIT_BACKGROUND" reads as another mode. Shared by the libFuzzer
// harness and the regression test over its corpus; any inconsistency
// aborts.
#pragma once

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionStreamRead.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz_project_file_detail {

using fuzz_support::check;

inline void read_alone(const ZData& input)
{
    BodySculpting::BodyModelProject project;
    BodySculpting::ImageManipulator manipulator(&project);
    KYBodySessionStreamRead reader(&project, &manipulator, nullptr);
    ZRMemory in(input);
    const int result = reader.read_stream(&in, true);
    check(result >= 0);
    // A finished read that reports a loaded picture holds it; a picture
    // with another load status (too small, say) is left to the opener,
    // which refuses it.
    if (result == 0 && project.inq_image_status() == 0)
        check(project.inq_image_data()->inq_p_original_image_z() != nullptr);
}

inline void read_with_session(const ZData& input, KYBodyMain* main)
{
    KYBodySession* session = main->inq_session();
    session->set_project(std::make_unique<BodySculpting::BodyModelProject>());
    session->set_current_body_index(0);
    {
        KYBodySessionStreamRead reader(session->inq_project(), session->inq_image_manipulator(), session);
        ZRMemory in(input);
        const int result = reader.read_stream(&in, true);
        check(result >= 0);
        if (result == 0 && !reader.inq_mode_name().isEmpty())
            check(reader.inq_mode_name() != QLatin1String("EDIT_BACKGROUND"));
    }
    session->set_project(nullptr);
    check(session->inq_image_manipulator() == nullptr);
}

}  // namespace fuzz_project_file_detail

// main: a controller for the reads with a session (null: those are skipped).
inline void fuzz_project_file_one(const uint8_t* data, size_t size, KYBodyMain* main)
{
    if (size == 0)
        return;
    const ZData input(data + 1, static_cast<int>(size - 1));
    if (data[0] & 1)
        fuzz_project_file_detail::read_alone(input);
    else if (main)
        fuzz_project_file_detail::read_with_session(input, main);
}
