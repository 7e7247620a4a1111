// The windows were designed in pixels for the standard Windows dialog font (8-point
// MS Shell Dlg at 96 dots per inch, whose average letter is 6 pixels wide and 13 high).
// At the same pixel sizes a system with larger letters cuts their texts and shows fewer
// rows, so every designed size is taken as dialog units of that font and turned into
// pixels of the window's own font. A size never shrinks below its designed pixels, and
// wxDefaultCoord (let the toolkit choose) stays as it is.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace designsize {

wxSize Scaled(const wxWindow* window, const wxSize& designed);
int ScaledWidth(const wxWindow* window, int designed);
int ScaledHeight(const wxWindow* window, int designed);

}  // namespace designsize
