// A colour engine for tests: records every call and marks what it converts
// (each pixel-map byte, colour component or vector element gets a fixed
// change), so a test sees both that and what the facade passed on.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZColorConvertorEngineBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZRGBColour.h"

namespace colourtest {

struct Call
{
    std::string op;
    std::shared_ptr<ZICC const> from;
    std::shared_ptr<ZICC const> to;
    const void* target;
    int width;
    int height;
};

class RecordingEngine : public ZColorConvertorEngineBase
{
public:
    explicit RecordingEngine(std::vector<Call>* log, int* destroyed = nullptr)
        : m_log(log), m_destroyed(destroyed)
    {
    }
    ~RecordingEngine() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    bool needed_answer = true;

    bool inq_transform_needed(const icc_ptr& from, const icc_ptr& to) override
    {
        m_log->push_back(Call{"needed", from, to, nullptr, 0, 0});
        return needed_answer;
    }
    // Adds 1 to every colour byte (8-bit maps) of the map.
    void transform(ZGeneralPixelMap& map, const icc_ptr& from, const icc_ptr& to) override
    {
        m_log->push_back(Call{"map", from, to, map.inq_data(), map.inq_width(), map.inq_height()});
        if (map.inq_bytes_per_sample() != 1)
            return;
        int spp = map.inq_bytes_per_pixel();
        for (int y = 0; y < map.inq_height(); ++y)
            for (int x = 0; x < map.inq_width(); ++x)
                for (int k = 0; k < (spp == 4 ? 3 : spp); ++k)
                    ++map.inq_pixel(x, y)[k];
    }
    void transform(ZRGBColour& c, const icc_ptr& from, const icc_ptr& to) override
    {
        m_log->push_back(Call{"colour", from, to, &c, 0, 0});
        c.red += 0.125f;
    }
    void transform(ZVector& v, const icc_ptr& from, const icc_ptr& to) override
    {
        m_log->push_back(Call{"vector", from, to, &v, v.inq_size(), 0});
        for (int i = 0; i < v.inq_size(); ++i)
            v[i] += 1.0;
    }

private:
    std::vector<Call>* m_log;
    int* m_destroyed;
};

// Installs a recording engine for the lifetime of a test and removes it
// afterwards, so that no other test sees an engine.
class EngineScope
{
public:
    EngineScope()
    {
        auto e = std::make_unique<RecordingEngine>(&calls);
        engine = e.get();
        ZColorConvertor::set_engine(std::move(e));
    }
    ~EngineScope() { ZColorConvertor::set_engine(nullptr); }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

    std::vector<Call> calls;
    RecordingEngine* engine;
};

}  // namespace colourtest
