// ZcDataCache: the shading data of each face class, made once per shading
// name (FaceInfo::inq_shading_model_name) and shared. The colour profile
// does not enter the data, so faces of one class share it whatever their
// profile.
#pragma once

#include "Beautifier/Makeup/ZcData.h"
#include "Beautifier/ModelData/FaceInfo.h"
#include "ZLibrary/Core/ZUString.h"

#include <QMutex>

#include <map>
#include <memory>

class ZICC;

class ZcDataCache
{
public:
    static ZcDataCache& inq_global();

    ZcDataCache() = default;
    ZcDataCache(const ZcDataCache&) = delete;
    ZcDataCache& operator=(const ZcDataCache&) = delete;

    // Safe to call from several threads.
    std::shared_ptr<const ZcData> load_zc(const FaceInfo& info, const ZICC* icc);
    // Forgets every entry; data still held elsewhere lives on.
    void clear_cache();
    int inq_no_entries() const;

private:
    std::map<ZUString, std::shared_ptr<const ZcData>> entries;
    mutable QMutex mutex;
};
