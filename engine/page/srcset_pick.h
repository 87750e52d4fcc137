#pragma once

#include <QString>
#include <QStringView>

namespace pagrove {

// Which picture of a srcset a browser shows at a device pixel ratio of 1 in a window the width
// of kViewportWidth CSS pixels (the size the kept pages are compared at).

inline constexpr double kViewportWidth = 1280;
inline constexpr double kViewportHeight = 900;
inline constexpr double kFontSize = 16;  // px of 1em and 1rem

// The address (as written) of the candidate of srcset that is shown: each candidate's density
// is its "Nx", or its "Nw" divided by the width that sizes gives (100vw without one), or 1
// without a descriptor; src, when not empty, joins as 1x when srcset has no width and no 1x
// candidate. Of equal densities the first counts. The pick is the candidate of the smallest
// density not below 1, else the one of the largest. Candidates whose descriptors a browser
// refuses are left out; empty when none is left.
QString pickSrcsetCandidate(QStringView srcset, QStringView sizes, QStringView src = {});

// The width in CSS pixels that a sizes attribute gives: the size of its first entry whose media
// condition holds (or that has none); 100vw when no entry applies.
double sizesWidth(QStringView sizes);

// Whether a media query list (a <source media>, a sizes condition) holds in that window on a
// screen: types all/screen, and the features width, height (min-/max- and range forms with
// px, em, rem, vw, vh), orientation, resolution and pixel ratio, prefers-color-scheme (light)
// and prefers-reduced-motion (no-preference), joined by and, or, not and commas. Anything else
// does not hold, as a browser treats a query it cannot read.
bool mediaMatches(QStringView media);

}  // namespace pagrove
