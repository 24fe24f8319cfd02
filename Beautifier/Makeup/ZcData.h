// ZcData: the shading data of one face class, shared read-only by every
// engine that retouches a face of that class. No shading file is installed,
// so the data is the class's shading name alone; the shading model measures
// what it needs from the face itself.
#pragma once

#include "ZLibrary/Core/ZUString.h"

class ZcData
{
public:
    explicit ZcData(const ZUString& name) : name(name) {}

    const ZUString& inq_name() const { return name; }

private:
    ZUString name;
};
