/*
 * Turns a stated resolution into a page size in points. The constructors keep a resolution only
 * when both densities are usable, and the size methods divide pixels by the density in its unit,
 * falling back to one point per pixel.
 */
#include "platform/pdf/ImageResolution.h"

#include <cmath>

namespace qv::platform {
namespace {

constexpr double kPointsPerInch = 72.0;
// 72 points per inch over 0.0254 metres per inch.
constexpr double kPointsPerMetre = 2834.645669291339;

// Rejects NaN, infinities, zero and negatives, so PerInch and PerMetre never hand ToPoints a zero
// density.
bool Usable(double value) noexcept {
    return std::isfinite(value) && value > 0;
}

ImageResolution Make(ImageResolution::Unit unit, double x, double y) noexcept {
    if (!Usable(x) || !Usable(y)) return {};
    return {unit, x, y};
}

double ToPoints(int pixels, ImageResolution::Unit unit, double density) noexcept {
    switch (unit) {
        case ImageResolution::Unit::DotsPerInch:
            // At 300 dots per inch, 2550 pixels give 2550 × 72 / 300 = 612 points.
            return pixels * kPointsPerInch / density;
        case ImageResolution::Unit::DotsPerMetre:
            return pixels * kPointsPerMetre / density;
        case ImageResolution::Unit::None:
            break;
    }
    return pixels;
}

}  // namespace

ImageResolution ImageResolution::PerInch(double x, double y) noexcept {
    return Make(Unit::DotsPerInch, x, y);
}

ImageResolution ImageResolution::PerMetre(double x, double y) noexcept {
    return Make(Unit::DotsPerMetre, x, y);
}

double ImageResolution::WidthInPoints(int pixels) const noexcept {
    return ToPoints(pixels, unit, x);
}

double ImageResolution::HeightInPoints(int pixels) const noexcept {
    return ToPoints(pixels, unit, y);
}

}  // namespace qv::platform
