// ZImageExtraInformation: the pixel density of an image.
#pragma once

class ZImageExtraInformation
{
public:
    enum density_unit_t {
        density_none = 0,      // the densities give only the aspect ratio
        density_per_inch = 1,
        density_per_cm = 2
    };

    // Unit density_none, 96 pixels per unit both ways.
    ZImageExtraInformation();
    ZImageExtraInformation(density_unit_t unit, double x_density, double y_density);

    density_unit_t inq_density_unit() const { return density_unit; }
    double inq_x_density() const { return x_density; }
    double inq_y_density() const { return y_density; }

    density_unit_t density_unit;
    double x_density;
    double y_density;
};
