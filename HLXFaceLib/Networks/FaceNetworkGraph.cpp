#include "HLXFaceLib/Networks/FaceNetworkGraph.h"

#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXVisionLib/Base/VDnnImportLock.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFileManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <exception>
#include <list>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace HLXFaceLib {

using HLXVisionLib::VFileManifest;
using HLXVisionLib::VOpenCVThreadBackend;
using HLXVisionLib::VString;

struct FaceNetworkGraph::Loaded
{
    cv::dnn::Net net;
};

namespace {

// The launch preloads by folder and file, each holding its graph until an
// object takes it.
struct PreloadTable
{
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::future<std::unique_ptr<FaceNetworkGraph::Loaded>>> pending;
};

PreloadTable& preload_table()
{
    static PreloadTable table;
    return table;
}

// The threads reading graphs. Each is kept until it is joined: by a later
// start once its read is done, or by s_end_reads (or, last, when this goes
// at exit, too late for OpenCV's statics but never leaving a thread
// joinable).
struct ReadThreads
{
    struct Reader
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex;
    bool ended = false;
    std::list<Reader> readers;

    // The readers, all or only those whose read is done, taken out.
    std::list<Reader> take(bool only_done)
    {
        std::list<Reader> taken;
        for (auto it = readers.begin(); it != readers.end();) {
            auto next = std::next(it);
            if (!only_done || it->done->load())
                taken.splice(taken.end(), readers, it);
            it = next;
        }
        return taken;
    }
    static void join(std::list<Reader>* taken)
    {
        for (Reader& r : *taken)
            r.thread.join();
        taken->clear();
    }
    ~ReadThreads()
    {
        std::list<Reader> all = take(false);
        join(&all);
    }
};

ReadThreads& read_threads()
{
    static ReadThreads threads;
    return threads;
}

// One spelling of a folder, so that "data" and "data/" meet.
std::string folder_key(const VString& data_folder)
{
    return QDir::cleanPath(QDir(data_folder.to_q_string()).absolutePath()).toStdString();
}

}  // namespace

FaceNetworkGraph::FaceNetworkGraph(std::string file, std::vector<std::string> outputs)
    : file_name(std::move(file)), output_names(std::move(outputs))
{
}

FaceNetworkGraph::~FaceNetworkGraph()
{
    // A preload still running finishes before its result is dropped.
    if (pending.valid())
        pending.wait();
}

std::unique_ptr<FaceNetworkGraph::Loaded> FaceNetworkGraph::s_read(const VString& data_folder,
                                                                   const std::string& file_name)
{
    std::string bytes;
    if (!FaceNetworkFiles::s_read_graph(data_folder, file_name, &bytes))
        return nullptr;
    // The files are read and checked side by side, the imports one at a
    // time (with every other graph the process imports).
    HLXVisionLib::VDnnImportLock import_lock;
    try {
        auto loaded = std::make_unique<Loaded>();
        loaded->net = cv::dnn::readNetFromTensorflow(bytes.data(), bytes.size());
        if (loaded->net.empty())
            return nullptr;
        loaded->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        loaded->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return loaded;
    } catch (const std::exception& e) {
        VWarn("FaceNetworkGraph::s_read -- %s cannot be imported: %s\n", file_name.c_str(), e.what());
        return nullptr;
    }
}

std::future<std::unique_ptr<FaceNetworkGraph::Loaded>> FaceNetworkGraph::s_start_read(const VString& data_folder,
                                                                                     const std::string& file_name)
{
    ReadThreads& threads = read_threads();
    std::list<ReadThreads::Reader> finished;
    std::future<std::unique_ptr<Loaded>> result;
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        if (threads.ended)
            return {};
        static std::once_flag guard;
        std::call_once(guard, [] { qAddPostRoutine(&FaceNetworkGraph::s_end_reads); });
        finished = threads.take(true);
        std::promise<std::unique_ptr<Loaded>> promise;
        result = promise.get_future();
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([promise = std::move(promise), data_folder, file_name, done]() mutable {
                try {
                    promise.set_value(s_read(data_folder, file_name));
                } catch (...) {
                    promise.set_exception(std::current_exception());
                }
                done->store(true);
            });
            threads.readers.push_back({std::move(thread), done});
        } catch (const std::system_error& e) {
            VWarn("FaceNetworkGraph -- no thread to read %s on (%s): it is read when it is needed\n",
                  file_name.c_str(), e.what());
            result = {};
        }
    }
    ReadThreads::join(&finished);
    return result;
}

void FaceNetworkGraph::s_end_reads()
{
    ReadThreads& threads = read_threads();
    std::list<ReadThreads::Reader> all;
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        threads.ended = true;
        all = threads.take(false);
    }
    ReadThreads::join(&all);
    // What nobody took goes while OpenCV is whole.
    PreloadTable& table = preload_table();
    std::map<std::pair<std::string, std::string>, std::future<std::unique_ptr<Loaded>>> untaken;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        untaken.swap(table.pending);
    }
}

void FaceNetworkGraph::preload(const VString& data_folder)
{
    if (net || pending.valid())
        return;
    pending = s_take_preloaded(data_folder, file_name);
    if (pending.valid())
        return;
    pending = s_start_read(data_folder, file_name);
}

void FaceNetworkGraph::s_preload_installed(const VString& data_folder)
{
    std::vector<VFileManifest::Entry> entries;
    const std::string manifest = VFileManifest::s_join(FaceNetworkFiles::s_folder(data_folder), VFileManifest::manifest_name);
    if (!QFileInfo::exists(QString::fromStdString(manifest)) ||
        !VFileManifest::s_read(FaceNetworkFiles::s_folder(data_folder), &entries))
        return;
    PreloadTable& table = preload_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const VFileManifest::Entry& e : entries) {
        auto key = std::make_pair(folder_key(data_folder), e.name);
        if (table.pending.count(key))
            continue;
        std::future<std::unique_ptr<Loaded>> read = s_start_read(data_folder, e.name);
        if (read.valid())
            table.pending[key] = std::move(read);
    }
}

bool FaceNetworkGraph::s_inq_preloaded(const VString& data_folder, const std::string& file_name)
{
    PreloadTable& table = preload_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.pending.count(std::make_pair(folder_key(data_folder), file_name)) > 0;
}

std::future<std::unique_ptr<FaceNetworkGraph::Loaded>> FaceNetworkGraph::s_take_preloaded(const VString& data_folder,
                                                                                         const std::string& file_name)
{
    PreloadTable& table = preload_table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.pending.find(std::make_pair(folder_key(data_folder), file_name));
    if (it == table.pending.end())
        return {};
    std::future<std::unique_ptr<Loaded>> taken = std::move(it->second);
    table.pending.erase(it);
    return taken;
}

bool FaceNetworkGraph::load(const VString& data_folder)
{
    if (net)
        return true;
    if (!pending.valid())
        pending = s_take_preloaded(data_folder, file_name);
    std::unique_ptr<Loaded> loaded = pending.valid() ? pending.get() : s_read(data_folder, file_name);
    if (!loaded) {
        if (!warned)
            VWarn("FaceNetworkGraph::load -- the face network %s is not installed\n", file_name.c_str());
        warned = true;
        return false;
    }
    net = std::make_unique<cv::dnn::Net>(std::move(loaded->net));
    return true;
}

bool FaceNetworkGraph::s_inq_installed(const VString& data_folder, const std::string& file_name)
{
    return FaceNetworkFiles::s_check_graph(data_folder, file_name);
}

cv::Mat FaceNetworkGraph::s_nhwc_to_nchw(const cv::Mat& blob)
{
    CV_Assert(blob.dims == 4 && blob.size[0] == 1 && blob.type() == CV_32F);
    const int rows = blob.size[1], cols = blob.size[2], chans = blob.size[3];
    const int dims[4] = {1, chans, rows, cols};
    cv::Mat out(4, dims, CV_32F);
    const cv::Mat in = blob.isContinuous() ? blob : blob.clone();
    const float* src = in.ptr<float>();
    float* dst = out.ptr<float>();
    const size_t plane = size_t(rows) * cols;
    for (size_t p = 0; p < plane; ++p)
        for (int c = 0; c < chans; ++c)
            dst[c * plane + p] = src[p * chans + c];
    return out;
}

cv::Mat FaceNetworkGraph::s_nchw_to_nhwc(const cv::Mat& blob)
{
    CV_Assert(blob.dims == 4 && blob.size[0] == 1 && blob.type() == CV_32F);
    const int chans = blob.size[1], rows = blob.size[2], cols = blob.size[3];
    const int dims[4] = {1, rows, cols, chans};
    cv::Mat out(4, dims, CV_32F);
    const cv::Mat in = blob.isContinuous() ? blob : blob.clone();
    const float* src = in.ptr<float>();
    float* dst = out.ptr<float>();
    const size_t plane = size_t(rows) * cols;
    for (int c = 0; c < chans; ++c)
        for (size_t p = 0; p < plane; ++p)
            dst[p * chans + c] = src[c * plane + p];
    return out;
}

bool FaceNetworkGraph::run(const cv::Mat& input, std::vector<cv::Mat>* outputs)
{
    if (!net) {
        VWarn("FaceNetworkGraph::run -- the face network %s is not loaded\n", file_name.c_str());
        return false;
    }
    if (input.empty() || input.dims != 4 || input.size[0] != 1 || input.type() != CV_32F) {
        VWarn("FaceNetworkGraph::run -- %s takes one float blob of batch, rows, columns and channels\n",
              file_name.c_str());
        return false;
    }
    try {
        net->setInput(s_nhwc_to_nchw(input));
        std::vector<cv::Mat> raw;
        {
            std::optional<VOpenCVThreadBackend::OneThreadAsTeam> own_thread;
            if (alone)
                own_thread.emplace(cv::getNumThreads());
            net->forward(raw, output_names);
        }
        if (raw.size() != output_names.size()) {
            VWarn("FaceNetworkGraph::run -- %s gave %d outputs for %d names\n", file_name.c_str(), int(raw.size()),
                  int(output_names.size()));
            return false;
        }
        std::vector<cv::Mat> result;
        result.reserve(raw.size());
        for (const cv::Mat& m : raw)
            result.push_back(m.dims == 4 ? s_nchw_to_nhwc(m) : m.clone());
        *outputs = std::move(result);
        return true;
    } catch (const std::exception& e) {
        VWarn("FaceNetworkGraph::run -- %s failed: %s\n", file_name.c_str(), e.what());
        return false;
    }
}

}  // namespace HLXFaceLib
