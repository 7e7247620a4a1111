#include "engine/DesignSize.h"

#include <wx/window.h>

#include <algorithm>

namespace designsize {

namespace {
// Average letter of the design font, in pixels.
constexpr int kDesignLetterWidth = 6;
constexpr int kDesignLetterHeight = 13;

// The average letter of the window's font: four horizontal and eight vertical dialog
// units.
wxSize LetterSize(const wxWindow* window) {
    return window->ConvertDialogToPixels(wxSize(4, 8));
}

int Scale(int designed, int letter, int designLetter) {
    if (designed == wxDefaultCoord)
        return designed;
    return std::max(designed, (designed * letter + designLetter / 2) / designLetter);
}
}  // namespace

wxSize Scaled(const wxWindow* window, const wxSize& designed) {
    const wxSize letter = LetterSize(window);
    return wxSize(Scale(designed.x, letter.x, kDesignLetterWidth),
                  Scale(designed.y, letter.y, kDesignLetterHeight));
}

int ScaledWidth(const wxWindow* window, int designed) {
    return Scale(designed, LetterSize(window).x, kDesignLetterWidth);
}

int ScaledHeight(const wxWindow* window, int designed) {
    return Scale(designed, LetterSize(window).y, kDesignLetterHeight);
}

}  // namespace designsize
