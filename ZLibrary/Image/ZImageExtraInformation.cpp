/*
 * Without arguments the density is 96 by 96 with no unit, which expresses just square pixels.
 */
#include "ZLibrary/Image/ZImageExtraInformation.h"

ZImageExtraInformation::ZImageExtraInformation() : density_unit(density_none), x_density(96.0), y_density(96.0) {}

ZImageExtraInformation::ZImageExtraInformation(density_unit_t unit, double x_density, double y_density)
    : density_unit(unit), x_density(x_density), y_density(y_density)
{
}
