#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace tarnwick::winapp {

// A copy of this program's dialog template `templateId` for DialogBoxIndirectParamW: as
// written, or with a smaller font when the dialog would not fit the work area of the
// monitor `owner` is on (a small screen, or a large DPI setting). Empty when the template
// cannot be found.
std::vector<std::uint8_t> FittedDialogTemplate(int templateId, HWND owner);

// Moves `window` to the middle of its owner (of the work area when it has none, or its
// owner is minimised or hidden), kept inside the owner's monitor's work area.
void CentreOverOwner(HWND window);

}  // namespace tarnwick::winapp
