// The main window's column headings: the visual library's simple labels with a raised 3D
// caption. Made here, in a unit of their own, because the labels' painters name their button
// states as the window framework's bitmap buttons do, and the window holds both.
#pragma once

#include "Controls.h"

class TVLKSimpleLabel;

namespace app {

// A centred heading of a fixed size at Left, Top, 200 wide: maroon ground, bold serif caption
// of FontHeight pixels. A title (24 pixels and more) is raised: $404080 with a light edge
// ($E8FAFF) 4 pixels deep. A smaller one (the organisation and submitter numbers) shows its
// text light and whole, with a $404080 edge one pixel deep, so it stays legible.
TVLKSimpleLabel* NewHeading(TWinControl* Parent, const String& Name, const String& Caption,
                            Integer Left, Integer Top, Integer Height, Integer FontHeight);
// The heading as a control (its caption, place and font).
TControl* HeadingControl(TVLKSimpleLabel* Heading);

}  // namespace app
