// FaceNetworkGraph: one installed face network, run through OpenCV's dnn.
// The graph is read from the data folder's face_networks/ only when it
// passes its manifest check; the converter named each output after the dnn
// layer that computes it, so outputs are asked for by those names.
//
// Loading may start on a thread of its own (preload); load waits for it.
// At launch the program starts reading every graph of the data folder at
// once (s_preload_installed): the first graph object of that folder and file
// takes what was read, waiting for it if it is not done; later objects read
// their own. A missing, damaged or unreadable graph leaves the network "not
// installed" with one warning: run then fails, and nothing throws.
//
// Ending: a read left running when the process ends would meet OpenCV's
// and Qt's statics being destroyed under it (a crash or a hang at exit).
// s_end_reads waits for every read still running on a thread of its own
// and drops the launch preloads nobody took; from then on preloads start
// nothing and loads read on their caller's thread. The program calls it
// on its way out; the first read started registers it to run when the
// Qt application object goes, so every process with one (the tests, the
// tools) ends cleanly too. A process without one calls it itself.
//
// Inputs and outputs are float blobs in batch, rows, columns, channels
// order: dnn computes in batch, channels, rows, columns, so four-dimensional
// blobs are permuted on the way in and out. One caller at a time: the
// estimator that owns a graph serialises its calls.
//
// Threads: a forward pass is a long row of short layer loops (ten to a
// hundred microseconds each on one core), and every loop on a team wakes
// the team's sleeping workers (VThreadPolicy.h), which costs more than such
// a loop. A graph can run its loops on its caller's thread alone
// (set_alone), with the outputs of the caller's team (dnn is told that
// team's size: VOpenCVThreadBackend::OneThreadAsTeam); callers with several
// independent inputs run them side by side, each on a graph of its own. A
// smaller team for the loops is no way out: OpenMP ends the workers a
// smaller team leaves out and starts them again for the caller's next
// whole-team loop.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HLXFaceLib {

class FaceNetworkGraph
{
public:
    FaceNetworkGraph(std::string file_name, std::vector<std::string> output_names);
    ~FaceNetworkGraph();
    FaceNetworkGraph(const FaceNetworkGraph&) = delete;
    FaceNetworkGraph& operator=(const FaceNetworkGraph&) = delete;

    // Starts reading the graph of the data folder on a thread of its own;
    // returns at once. A second preload or load replaces nothing once a
    // graph is loaded.
    void preload(const HLXVisionLib::VString& data_folder);
    // Reads the graph (or takes what a preload read, waiting for it); false
    // with one warning when it is not installed. Loading again after a
    // success does nothing.
    bool load(const HLXVisionLib::VString& data_folder);
    // Whether a load succeeded.
    bool inq_installed() const { return net != nullptr; }
    // Whether the data folder holds the graph, as its manifest says.
    static bool s_inq_installed(const HLXVisionLib::VString& data_folder, const std::string& file_name);
    // Starts reading each graph the data folder's face-network manifest
    // lists, on a thread of its own, for the first graph object of that
    // folder and file to take; returns at once. Nothing happens (and no
    // warning is given) when the folder has no valid manifest.
    static void s_preload_installed(const HLXVisionLib::VString& data_folder);
    // Whether a launch preload of that folder and file waits to be taken.
    static bool s_inq_preloaded(const HLXVisionLib::VString& data_folder, const std::string& file_name);
    // Waits for the reads running on threads of their own and drops the
    // launch preloads not taken; later preloads start nothing (a load then
    // reads on its own thread). Safe to call more than once.
    static void s_end_reads();

    const std::string& inq_file_name() const { return file_name; }
    const std::vector<std::string>& inq_output_names() const { return output_names; }

    // Computes the outputs of one input blob: CV_32F with dims {1, rows,
    // columns, channels}, already normalised. Four-dimensional outputs come
    // back as {1, rows, columns, channels}, the others as dnn gives them, in
    // the order of the output names. False with a warning when the graph is
    // not loaded, the input is not such a blob or dnn fails; *outputs is
    // then left as it was.
    bool run(const cv::Mat& input, std::vector<cv::Mat>* outputs);

    // Whether run's layer loops stay on the calling thread (default off:
    // they run on the team OpenCV gives the caller). Either way the outputs
    // are those of the caller's team (cv::getNumThreads), bit for bit: dnn's
    // outputs on one thread and on a team can differ in the last bits.
    void set_alone(bool on) { alone = on; }
    bool inq_alone() const { return alone; }

    // {1, rows, columns, channels} <-> {1, channels, rows, columns}.
    static cv::Mat s_nhwc_to_nchw(const cv::Mat& blob);
    static cv::Mat s_nchw_to_nhwc(const cv::Mat& blob);

    // A read graph (opaque outside the runner).
    struct Loaded;

private:
    static std::unique_ptr<Loaded> s_read(const HLXVisionLib::VString& data_folder, const std::string& file_name);
    // Starts s_read on a thread of its own, kept until s_end_reads joins it;
    // invalid (nothing started) once s_end_reads ran.
    static std::future<std::unique_ptr<Loaded>> s_start_read(const HLXVisionLib::VString& data_folder,
                                                             const std::string& file_name);
    // What a launch preload of that folder and file is reading (invalid when
    // there was none, or another object took it).
    static std::future<std::unique_ptr<Loaded>> s_take_preloaded(const HLXVisionLib::VString& data_folder,
                                                                 const std::string& file_name);

    std::string file_name;
    std::vector<std::string> output_names;
    std::future<std::unique_ptr<Loaded>> pending;
    std::unique_ptr<cv::dnn::Net> net;
    bool alone = false;
    bool warned = false;
};

}  // namespace HLXFaceLib
