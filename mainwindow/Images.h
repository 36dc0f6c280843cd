// The main window's images, drawn by the program itself: the image list of the lists,
// buttons and menus, and the tray icon with its animation frames.
#pragma once

#include <QIcon>

namespace stowlark {

// Indexes of the image list.
enum ImageIndex : int {
    ImgConfigActive = 0,
    ImgGroup = 1,
    ImgError = 2,
    ImgRefresh = 3,
    ImgExit = 4,
    ImgStart = 5,
    ImgAbout = 6,
    ImgHelp = 7,
    ImgSwitch = 8,
    ImgConfigInactive = 9,
    ImgProgram = 10,
    ImgGlobalLog = 11,
    ImgButtons = 12,
    ImgFont = 13,
    ImgDescriptions = 14,
    ImgPanels = 15,
    ImgOptions = 16,
    ImgHide = 17,
    ImgHomepage = 18,
    ImgMenuItem = 19,
    ImgWarning = 20,
    ImageCount = 21
};

// The image at an index of the image list; an empty icon outside it.
QIcon MainImage(int index);
// The program's own icon (window, tray at rest and About box), in several sizes.
QIcon ProgramIcon();
// The glyph of the plug-ins' button.
QIcon PluginGlyph();
// The image of a plug-in's new button whose own image cannot be loaded.
QIcon DefaultButtonGlyph();
// The tray icon's animation frames while a run is busy.
constexpr int TrayFrameCount = 4;
QIcon TrayFrame(int frame);

}  // namespace stowlark
