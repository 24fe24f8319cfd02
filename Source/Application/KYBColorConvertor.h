// KYBColorConvertor: converts the pictures the canvases display from the
// photograph's colour space (its embedded ICC profile, else sRGB) into the
// main display's (ZICC::get_default_monitor_profile; sRGB when the display
// has none), through ZColorConvertor and the engine installed there.
//
// The pair of profiles is resolved on the first conversion and cached: the
// display's profile is asked of the platform only then. reset_cache drops
// the pair (the session calls it after loading a photograph); a photograph
// whose profile differs from the cached one rebuilds the pair as well.
//
// The constructor's flag: install ZColorConvertor's LittleCMS engine when no
// engine is installed yet (without an engine ZColorConvertor passes pixels
// through unchanged); the destructor removes that engine again while it is
// still the installed one. GUI thread.
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"

#include <memory>

class ZColorConvertorEngineBase;
class ZGeneralPixelMap;
class ZICC;
class ZImageMetaData;

class KYBColorConvertor
{
public:
    explicit KYBColorConvertor(bool install_engine);
    ~KYBColorConvertor();

    KYBColorConvertor(const KYBColorConvertor&) = delete;
    KYBColorConvertor& operator=(const KYBColorConvertor&) = delete;

    // Converts the whole map in place (four-channel maps of 8 or 16 bits per
    // sample; others are left alone). view and picture say which part of the
    // photograph the map shows; the conversion is per pixel, so they do not
    // change it. A null map, or a map without pixels, does nothing.
    void convert_to_monitor_space(ZGeneralPixelMap* map, const ZImageMetaData* meta,
                                  const HLXVisionLib::VRect& view, const HLXVisionLib::VRect& picture);
    void reset_cache();
    // Whether a profile pair is cached.
    bool inq_cached() const { return cache != nullptr; }

private:
    struct Cache;
    std::shared_ptr<Cache> cache;
    // The engine this object installed, if any.
    const ZColorConvertorEngineBase* installed_engine = nullptr;
};
