#pragma once

namespace qv::platform {

// The resolution an image file states, in the unit it states it in. A page
// drawn from the image is sized from this; no usable resolution means one
// point per pixel.
struct ImageResolution {
    enum class Unit { None, DotsPerInch, DotsPerMetre };

    Unit unit = Unit::None;
    double x = 0;
    double y = 0;

    // Both values must be positive and finite, else the result states none.
    static ImageResolution PerInch(double x, double y) noexcept;
    static ImageResolution PerMetre(double x, double y) noexcept;

    double WidthInPoints(int pixels) const noexcept;
    double HeightInPoints(int pixels) const noexcept;
};

}  // namespace qv::platform
