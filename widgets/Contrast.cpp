#include "widgets/Contrast.h"

#include <cmath>

namespace lumarc {

namespace {

// How far antialiasing draws the thin strokes of small text into the
// background: a vertical stem of a 9-pixel font that falls between pixels.
constexpr double kThinStroke = 0.2;

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double amount)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * amount),
                            float(a.greenF() + (b.greenF() - a.greenF()) * amount),
                            float(a.blueF() + (b.blueF() - a.blueF()) * amount));
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background)
{
    if (ContrastRatio(colour, background) >= kReadableContrast)
        return colour;
    // Towards white or black, whichever the background stands further from;
    // a little past the goal, as the mixed colour is drawn in whole steps.
    const QColor end = ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                                   : QColor(Qt::black);
    for (int step = 1; step <= 40; ++step) {
        const QColor mixed = Mix(colour, end, step / 40.0);
        if (ContrastRatio(mixed, background) >= kReadableContrast + 0.2)
            return mixed;
    }
    return end;
}

QColor SubduedOn(const QColor& text, const QColor& background)
{
    const QColor readable = ReadableOn(text, background);
    // The furthest mix towards the background that is still readable where
    // the thin strokes of small text are drawn a fifth of the way into the
    // background by antialiasing.
    for (int step = 10; step > 0; --step) {
        const QColor mixed = Mix(readable, background, step / 20.0);
        if (ContrastRatio(Mix(mixed, background, kThinStroke), background) >= kReadableContrast)
            return mixed;
    }
    return readable;
}

} // namespace lumarc
