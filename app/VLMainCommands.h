// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The names of the main frame's commands, menus and tool bars. What each command is called,
/// shows and does, and where it sits, is the table in VLMainCommands.cpp: a new command is an
/// enumerator here, a row there and, when it has one, a place in a menu or on a tool bar.

#include "editing/ToolState.h"

namespace vl {

/// Every command of the main frame; each enumerator is its action's object name.
enum class TCommandId : int {
  // File
  ActNewPic,
  ActOpenPic,
  ActBrowseDir,
  ActPicSave,
  ActPicSaveAs,
  ActCloseChild,
  ActCloseAllChildren,
  ActPrintPic,
  ActFileExit,
  // Edit
  ActUndo,
  ActRedo,
  ActCutPic,
  ActCopyPic,
  ActPasteIntoPic,
  ActPasteAsNew,
  ActPasteClever,
  ActClearClipboard,
  ActSelectAll,
  // View
  ActViewerStartStop,
  ActCbViewerStartStop,
  ActShowHideZoomGrid,
  ActColourManagedDisplay,
  ActGoNext,
  ActGoPrevious,
  ActGoFirst,
  ActGoLast,
  ActFullScreen,
  ActFileToolbar,
  ActEditToolbar,
  ActViewToolbar,
  ActImageToolbar,
  ActColourToolbar,
  ActBrowseToolbar,
  ActToolsToolbar,
  // Image
  ActFlipPic,
  ActMirrorPic,
  ActRotatePic,
  ActCropPic,
  ActClearPic,
  ActEnlargePicCanvas,
  ActResizePic,
  ActResamplePic,
  ActBlurPic,
  ActPicProperties,
  // Colour
  ActBrightenPic,
  ActGammaCorrectPic,
  ActAdjustRGBPic,
  ActGreyScalePic,
  ActNegativePic,
  // Browse
  ActBrwsrRefresh,
  ActBrwsrRebuild,
  ActBrwsrShowTV,
  ActBrwsrSortByName,
  ActBrwsrSortByDate,
  ActBrwsrSortByType,
  ActBrwsrSortBySize,
  ActBrwsrSortByDateTaken,
  ActBrwsrSortAsc,
  ActBrwsrSortDesc,
  ActBrwsrOpenImage,
  ActBrwsrCopyImage,
  ActBrwsrMoveImage,
  ActBrwsrDeleteImage,
  ActBrwsrRenameImage,
  ActBrwsrRenameImages,
  ActBrwsrRotateLeft,
  ActBrwsrRotateRight,
  ActBrwsrFlip,
  ActBrwsrMirror,
  ActBrwsrApplyOrientation,
  ActBrwsrSlideShow,
  ActBrwsrSlideShowLoop,
  // Window and Help
  ActWindowCascade,
  ActWindowTileHorizontal,
  ActWindowTileVertical,
  ActWindowMinimizeAll,
  ActWindowArrangeAll,
  ActAbout,
  // Tools, in tool index order (TToolIndex)
  ActPen,
  ActFill,
  ActSpecialPen,
  ActSprayCan,
  ActShapes,
  ActAddText,
  ActDropper,
  ActDrag,
  ActZoom,
  ActSelectRect,
  ActSelectFreehand,
  ActMagicWand,
};
inline constexpr int kCommandCount = static_cast<int>(TCommandId::ActMagicWand) + 1;

/// The command of a tool.
constexpr TCommandId ToolCommand(TToolIndex tool) {
  return static_cast<TCommandId>(static_cast<int>(TCommandId::ActPen) + tool);
}
/// Whether the command selects a tool.
constexpr bool IsToolCommand(TCommandId command) {
  return command >= TCommandId::ActPen && command <= TCommandId::ActMagicWand;
}
static_assert(ToolCommand(tiMagicWand) == TCommandId::ActMagicWand);

/// The menus of the menu bar and their submenus.
enum class TMenuId : int {
  File,
  Edit,
  Paste,  ///< the Edit menu's "Paste" submenu
  View,
  Toolbars,  ///< the View menu's "Toolbars" submenu
  Image,
  Effects,  ///< the Image menu's "Effects" submenu
  Colour,
  Browse,
  Window,
  Help,
};
inline constexpr int kMenuCount = static_cast<int>(TMenuId::Help) + 1;

/// The tool bars, in the order they are laid out.
enum class TToolBarId : int {
  File,
  Tools,
  Edit,
  View,
  Image,
  Colour,
  Browser,
};
inline constexpr int kToolBarCount = static_cast<int>(TToolBarId::Browser) + 1;

}  // namespace vl
