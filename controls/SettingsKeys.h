// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Every key path and value name of the settings file, so that readers and writers agree.
///
/// Key paths lie below the root element "Settings". Each value says who reads and writes it,
/// its type and what the program uses when it is missing. Readers test `ValueExists` before
/// reading a value whose absence keeps their default.

#include <QString>

namespace vl {

// ---- "Vermilux\Main": the main frame ----------------------------------------------------
inline constexpr char kKeyMain[] = "Vermilux\\Main";
/// Main frame, integers: the normal (not maximised) placement. Absent: centred on the
/// desktop at the frame's default size.
inline constexpr char kValWinNormLeft[] = "WinNormLeft";
inline constexpr char kValWinNormTop[] = "WinNormTop";
inline constexpr char kValWinNormRight[] = "WinNormRight";
inline constexpr char kValWinNormBottom[] = "WinNormBottom";
/// Picture windows' undo histories, integer 1 to 100: how many changes each keeps. Absent: 5.
inline constexpr char kValUndoLimit[] = "UndoLimit";
/// Main frame, boolean. Absent: not maximised.
inline constexpr char kValWinMaximized[] = "WinMaximized";
/// Opening a picture file, integer: above this many pixels the frame asks before it opens one.
/// Absent: the readers' own limit (kMaxPicturePixels).
inline constexpr char kValMaxPicturePixels[] = "MaxPicturePixels";
/// Save dialog and saving, boolean: saved files carry the metadata of the file the picture was
/// read from. Absent: yes.
inline constexpr char kValKeepMetadata[] = "KeepMetadata";
/// Main frame and picture view, boolean: pictures with a colour profile are shown converted to
/// sRGB. Absent: yes.
inline constexpr char kValColourManaged[] = "ColourManaged";
/// Main frame and picture view, boolean. Absent: yes.
inline constexpr char kValShowZoomGrid[] = "ShowZoomGrid";
/// Opening a picture file, boolean: a picture larger than its window opens at the largest
/// reduction that shows it whole. Absent: yes.
inline constexpr char kValOpenFitted[] = "OpenFitted";
/// Pane commands and Viewer pane, boolean. Absent: no.
inline constexpr char kValViewerIsVisible[] = "ViewerIsVisible";
/// Pane commands and Clipboard Viewer, boolean. Absent: no.
inline constexpr char kValCbViewerIsVisible[] = "CbViewerIsVisible";
/// Browser commands and browser window, boolean. Absent: yes.
inline constexpr char kValBrowserTreeVisible[] = "BrowserTreeVisible";

// ---- "Vermilux\Main\Recent_Files": the recent-files menu -----------------------------------
inline constexpr char kKeyRecentFiles[] = "Vermilux\\Main\\Recent_Files";
/// Recent-files commands and menu, integer. Absent: 5.
inline constexpr char kValMaxFileList[] = "MaxFileList";

// ---- "Vermilux\Main\Recent_Text": texts of the add-text dialog -----------------------------
inline constexpr char kKeyRecentText[] = "Vermilux\\Main\\Recent_Text";
/// Main frame and add-text dialog, integer. Absent: 10, and no recent text is read.
inline constexpr char kValMaxRecentList[] = "MaxRecentList";
/// Main frame and add-text dialog, strings "RecentText1", "RecentText2", ... read up to
/// "MaxRecentList", stopping at the first missing number. Absent: no recent text.
inline constexpr char kValRecentTextStem[] = "RecentText";
inline constexpr int kRecentTextFirstNumber = 1;

// ---- "Vermilux\Main\Colour_Panel": the colour panel ----------------------------------------
inline constexpr char kKeyColourPanel[] = "Vermilux\\Main\\Colour_Panel";
/// Tool and colour settings, boolean. Absent: yes.
inline constexpr char kValExpanded[] = "Expanded";
/// Tool and colour settings, boolean. Absent: no.
inline constexpr char kValLocked[] = "Locked";

// ---- "Vermilux\Main\Recent_Colours": the recent-colours grid -------------------------------
inline constexpr char kKeyRecentColours[] = "Vermilux\\Main\\Recent_Colours";
/// Tool and colour settings and the recent-colours grid, integers (colours) "Colour0" ..
/// "Colour14", one per cell row by row; a missing one is skipped. Absent: the cell keeps its
/// initial colour.
inline constexpr char kValColourStem[] = "Colour";
inline constexpr int kRecentColourFirstNumber = 0;
inline constexpr int kRecentColourCount = 15;

// ---- "Vermilux\Viewer" and "Vermilux\CbViewer": the two pinned panes -----------------------
inline constexpr char kKeyViewer[] = "Vermilux\\Viewer";
inline constexpr char kKeyCbViewer[] = "Vermilux\\CbViewer";
/// Docking panes (both keys), boolean. Absent: the pane's initial state.
inline constexpr char kValPinned[] = "Pinned";
/// Docking panes (both keys), integers. Absent: the pane's initial values.
inline constexpr char kValLeft[] = "Left";
inline constexpr char kValTop[] = "Top";
inline constexpr char kValXDiff[] = "XDiff";
inline constexpr char kValYDiff[] = "YDiff";
/// Docking panes (both keys), integers read as at least kMinPaneExtent. Absent: the pane's
/// initial size.
inline constexpr char kValWidth[] = "Width";
inline constexpr char kValHeight[] = "Height";
inline constexpr int kMinPaneExtent = 100;
/// Viewer pane ("Vermilux\Viewer" only), boolean. Absent: the frame button's initial state.
inline constexpr char kValDisplayFrame[] = "DisplayFrame";

// ---- "Vermilux\Picture_Browser": the browser window ----------------------------------------
inline constexpr char kKeyPictureBrowser[] = "Vermilux\\Picture_Browser";
/// Browser window, integer (colour). Absent: the system highlight colour.
inline constexpr char kValSelectColour[] = "SelectColour";

// ---- "Vermilux\Picture_Browser\Recent_Dirs": the browser's recent directories --------------
inline constexpr char kKeyRecentDirs[] = "Vermilux\\Picture_Browser\\Recent_Dirs";
/// Browser window, strings "Dir1" .. "Dir5" read in turn, stopping at the first missing
/// number; all directories of the list are written from "Dir1" upward. Absent: none.
inline constexpr char kValDirStem[] = "Dir";
inline constexpr int kRecentDirFirstNumber = 1;
inline constexpr int kRecentDirReadCount = 5;

// ---- "Vermilux\Browser": looking through the browser's pictures ----------------------------
inline constexpr char kKeyBrowser[] = "Vermilux\\Browser";
/// Slide show, integer 1 to 3600: the seconds each picture stays, counted from when it is on
/// the screen; the show's keys change it. Absent: 4.
inline constexpr char kValSlideShowInterval[] = "SlideShowInterval";
/// Slide show and its Browse menu item, boolean: after the last picture the first comes
/// again. Absent: no, the show ends.
inline constexpr char kValSlideShowLoop[] = "SlideShowLoop";

// ---- "Vermilux\Dialogs": the adjustment dialogs --------------------------------------------
inline constexpr char kKeyDialogs[] = "Vermilux\\Dialogs";
/// Adjustment dialogs, integers. Absent: the dialog is centred on the main frame.
inline constexpr char kValWinLeft[] = "WinLeft";
inline constexpr char kValWinTop[] = "WinTop";

/// A numbered value's name: the stem followed by the number in decimal ("RecentText3").
inline QString NumberedValueName(const char* stem, int number) {
  return QString::fromLatin1(stem) + QString::number(number);
}

}  // namespace vl
