// The four 16x16 ball pictures of the test panel, kept inside the program under the
// resource names "ZQ_ICO_BALL_GRAY", "ZQ_ICO_BALL_GREEN", "ZQ_ICO_BALL_RED" and
// "ZQ_ICO_BALL_YELLOW".
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/string.h>

namespace resources {

// The picture of the named resource; an invalid bitmap for an unknown name.
wxBitmap LoadBallBitmap(const wxString& resourceName);
wxIcon LoadBallIcon(const wxString& resourceName);

}  // namespace resources
