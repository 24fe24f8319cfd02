// KYFaceFinderEngine: the face editor's one face-finder engine per process.
// The program starts it at launch (start): the engine is made on the data
// folder and initialised on a thread of its own; the finder's first search
// waits for that (inq_engine). Without a start, the first inq_engine starts
// it on the application folder and waits. The same thread makes the face
// classifier step of the folder (its gender and child/adult classifiers,
// their networks loaded), so that the first face found does not wait for it
// on the caller's thread.
//
// The program ends it on its way out (end), while OpenCV and Qt are whole:
// an initialisation still running is waited for (it cannot be cut short),
// and the engine and classifiers go then unless a caller still holds them.
// The first start also has it ended in ~QCoreApplication, so any process
// with an application object ends it before static destruction. After the
// end nothing starts: inq_engine and inq_classifier_step give null.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <memory>
#include <thread>

namespace HLXFaceLib {
class FaceClassifierStep;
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
    // The classifier step made beside the engine (waiting for it like
    // inq_engine); null only when none could be made. Not safe for two
    // callers at a time (KYFaceClassifier serialises them).
    static std::shared_ptr<HLXFaceLib::FaceClassifierStep> inq_classifier_step();
    // The thread the current classifier step was made on (waits like
    // inq_engine).
    static std::thread::id inq_classifier_thread();
    // The folder the engine was started on; empty before a start.
    static HLXVisionLib::VString inq_data_folder();
    // Waits for the initialisation thread and drops the engine and the
    // classifier step; later starts start nothing. A second call does
    // nothing.
    static void end();
};
