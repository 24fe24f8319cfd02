// ZWMemory: a write stream whose bytes are appended to a caller-owned ZData.
#pragma once

#include "ZLibrary/Core/ZWStream.h"

class ZData;

class ZWMemory : public ZWStream
{
public:
    // Empties the target; it must outlive the stream.
    explicit ZWMemory(ZData* target);
    ~ZWMemory() override = default;

    ZWMemory(const ZWMemory&) = delete;
    ZWMemory& operator=(const ZWMemory&) = delete;

    bool write_data(const unsigned char* data, int n) override;

    ZData* inq_target() const { return target; }

private:
    ZData* target;
};
