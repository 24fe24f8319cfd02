// KYFaceFinderEngine: the face editor's one face-finder engine per process.
// The program starts it at launch (start): the engine is made on the data
// folder and initialised on a thread of its own; the finder's first search
// waits for that (inq_engine). Without a start, the first inq_engine starts
// it on the application folder and waits.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <memory>

namespace HLXFaceLib {
class VFaceFinderBase;
}

class KYFaceFinderEngine
{
public:
    KYFaceFinderEngine() = delete;

    // Makes the engine on the folder and initialises it on a thread of its
    // own; returns at once. A second start (another folder) replaces the
    // first once that one is done.
    static void start(const HLXVisionLib::VString& data_folder);
    // The engine after its initialisation (status 0 or 2); null only when
    // none could be made.
    static std::shared_ptr<HLXFaceLib::VFaceFinderBase> inq_engine();
    // The folder the engine was started on; empty before a start.
    static HLXVisionLib::VString inq_data_folder();
};
