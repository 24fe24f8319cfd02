#include "Source/Application/KYBColorConvertor.h"

#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZColorConvertorEngineLCMS.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"

struct KYBColorConvertor::Cache
{
    ZColorConvertor::icc_ptr from;
    ZColorConvertor::icc_ptr to;
    bool needed = false;
};

namespace {

// The photograph's profile; a null profile (sRGB) when it carries none.
ZColorConvertor::icc_ptr photograph_profile(const ZImageMetaData* meta)
{
    if (meta && meta->inq_icc())
        return meta->inq_icc();
    return std::make_shared<const ZICC>();
}

}  // namespace

KYBColorConvertor::KYBColorConvertor(bool install_engine)
{
    if (install_engine && !ZColorConvertor::inq_engine()) {
        ZColorConvertor::set_engine(std::make_unique<ZColorConvertorEngineLCMS>());
        installed_engine = ZColorConvertor::inq_engine();
    }
}

KYBColorConvertor::~KYBColorConvertor()
{
    if (installed_engine && ZColorConvertor::inq_engine() == installed_engine)
        ZColorConvertor::set_engine(nullptr);
}

void KYBColorConvertor::convert_to_monitor_space(ZGeneralPixelMap* map, const ZImageMetaData* meta,
                                                 const HLXVisionLib::VRect&, const HLXVisionLib::VRect&)
{
    if (!map || map->inq_is_empty())
        return;
    ZColorConvertor::icc_ptr from = photograph_profile(meta);
    if (!cache || !ZICC::inq_match(cache->from, from)) {
        auto fresh = std::make_shared<Cache>();
        fresh->from = std::move(from);
        fresh->to = ZICC::get_default_monitor_profile();
        fresh->needed = ZColorConvertor::inq_transform_needed(fresh->from, fresh->to);
        cache = std::move(fresh);
    }
    if (cache->needed)
        ZColorConvertor::transform(*map, cache->from, cache->to);
}

void KYBColorConvertor::reset_cache()
{
    cache.reset();
}
