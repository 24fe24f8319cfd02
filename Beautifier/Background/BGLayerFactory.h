// BGLayerFactory: makes a default background layer of a type.
#pragma once

#include <memory>

#include "Beautifier/Background/BGLayer.h"

class BGLayerFactory
{
public:
    // A new default layer of type 1 (flat colour), 2 (gradient) or 3
    // (picture) with that owner; empty for any other type (original
    // photograph layers are made by the background model itself).
    static std::shared_ptr<BGLayer> make_bglayer(BGLayer::type_t type, KYBackground* owner);
};
