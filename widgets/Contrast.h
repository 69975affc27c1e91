#pragma once
// Text colours taken from the palette and kept readable on it: at least the
// contrast ratio of 4.5:1 that WCAG AA asks of body text, on light and dark
// colour schemes alike.
#include <QColor>

namespace lumarc {

inline constexpr double kReadableContrast = 4.5;

// The WCAG contrast ratio of two colours, from 1 (the same) to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// The colour itself when it is readable on the background; otherwise the
// same hue made lighter (on a dark background) or darker (on a light one)
// until it is.
QColor ReadableOn(const QColor& colour, const QColor& background);
// A subdued version of the text colour: as far towards the background as it
// can go while it stays readable on it, also in the thin, antialiased
// strokes of small text.
QColor SubduedOn(const QColor& text, const QColor& background);

} // namespace lumarc
