/*
 * Maps a layer type to a new object of the matching class, which lets the readers in BGLayer
 * create layers without knowing the derived classes.
 */
#include "Beautifier/Background/BGLayerFactory.h"

#include "Beautifier/Background/BGFlatColorLayer.h"
#include "Beautifier/Background/BGGradientColorLayer.h"
#include "Beautifier/Background/BGImageLayer.h"

std::shared_ptr<BGLayer> BGLayerFactory::make_bglayer(BGLayer::type_t type, KYBackground* owner)
{
    switch (type) {
    case BGLayer::type_flat_color:
        return std::make_shared<BGFlatColorLayer>(owner);
    case BGLayer::type_gradient_color:
        return std::make_shared<BGGradientColorLayer>(owner);
    case BGLayer::type_image:
        return std::make_shared<BGImageLayer>(owner);
    // BGLayer's readers rule these types out beforehand and use the result without a null test.
    default:
        return nullptr;
    }
}
