// The desktop wallpaper, set through the running desktop's own settings (GSettings for the GNOME
// family: GNOME, Unity, Budgie, Cinnamon, MATE). No program is started and no shell is used.
#pragma once

#include <string>

namespace vyxPlatform {

// Makes the picture at `path` (an existing regular file; made absolute) the wallpaper. False, with a
// log line, when the file is missing, the desktop is not one of the known ones, or its settings
// schema is not installed.
bool SetDesktopWallpaper(const std::string& path);
// The wallpaper the known desktop's settings name now (a file URI or path); empty when unknown.
std::string GetDesktopWallpaper();

}  // namespace vyxPlatform
