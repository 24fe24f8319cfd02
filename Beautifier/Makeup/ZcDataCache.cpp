#include "Beautifier/Makeup/ZcDataCache.h"

#include <QMutexLocker>

ZcDataCache& ZcDataCache::inq_global()
{
    static ZcDataCache cache;
    return cache;
}

std::shared_ptr<const ZcData> ZcDataCache::load_zc(const FaceInfo& info, const ZICC*)
{
    QMutexLocker lock(&mutex);
    const ZUString name = info.inq_shading_model_name();
    auto it = entries.find(name);
    if (it != entries.end())
        return it->second;
    auto data = std::make_shared<const ZcData>(name);
    entries[name] = data;
    return data;
}

void ZcDataCache::clear_cache()
{
    QMutexLocker lock(&mutex);
    entries.clear();
}

int ZcDataCache::inq_no_entries() const
{
    QMutexLocker lock(&mutex);
    return int(entries.size());
}
