// VDnnImportLock: while an object lives, no other thread of the process
// imports a network graph into OpenCV's dnn. dnn's importers share tables of
// their own without a lock, so two graphs imported at once (the face
// networks' launch preload beside a pose network, say) can corrupt them: a
// crash in the reader, or nodes lost. Reading and checking the files can go
// on side by side; only the import itself holds the lock.
//
//   {
//       VDnnImportLock lock;
//       net = cv::dnn::readNetFromTensorflow(bytes.data(), bytes.size());
//   }
#pragma once

#include <mutex>

namespace HLXVisionLib {

class VDnnImportLock
{
public:
    VDnnImportLock();
    ~VDnnImportLock() = default;
    VDnnImportLock(const VDnnImportLock&) = delete;
    VDnnImportLock& operator=(const VDnnImportLock&) = delete;

private:
    static std::mutex& s_mutex();

    std::lock_guard<std::mutex> lock;
};

}  // namespace HLXVisionLib
