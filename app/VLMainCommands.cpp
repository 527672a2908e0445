// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VLMainCommands.h"

#include <iterator>
#include <span>

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

#include "app/AdjustCommands.h"
#include "app/VLMain.h"
#include "browser/VLBrwsrChildWn.h"
#include "documents/VLPicChildWn.h"
#include "editing/VLPicEditOps.h"

namespace vl {
using enum TCommandId;

namespace {

// How a command's action starts. Without kEnabled it starts disabled, and EnableCommands or
// the clipboard state enables it when there is something to work on; the commands whose work
// is not there yet stay disabled.
constexpr unsigned kPlain = 0;
constexpr unsigned kCheck = 1;             // carries a check mark, off at start
// The value is 3, since it contains kCheck. A test for any common bit would also match plain
// kCheck, so CreateCommands compares the masked style with the whole of kChecked.
constexpr unsigned kChecked = 2 | kCheck;  // carries a check mark, on at start
// The bits 1, 2 and 4 are separate, so styles combine with |: kChecked | kEnabled is 7, a command
// that starts both checked and enabled.
constexpr unsigned kEnabled = 4;           // enabled from the start whatever the window
// The value is 5: checkable and enabled but not checked, so creating the actions makes no tool
// current.
constexpr unsigned kTool = kCheck | kEnabled;

// What the command does when it is triggered (or, for Toggled, when its check mark changes;
// for Triggered, when the user's trigger has set its check mark, which it is given).
// A picture handler runs on the active picture window and does nothing without one. Every
// handler runs guarded: no exception crosses the event loop.
struct THandler {
  // Plain function pointers keep the command table constexpr. A lambda converts to one only if it
  // captures nothing, which is why each handler is given the frame, and where needed the picture
  // window, as a parameter. A row with {} leaves all four null and gets no connection from its
  // handler.
  void (*Frame)(TVermiluxMain&) = nullptr;
  void (*Picture)(TVermiluxMain&, TVLPicChildWin&) = nullptr;
  void (*Toggled)(TVermiluxMain&, bool) = nullptr;
  // Unlike Toggled, this does not run when code calls setChecked, so a mark restored or corrected
  // by the program does not start the command's work.
  void (*Triggered)(TVermiluxMain&, bool) = nullptr;
};
// These four helpers fill one pointer each and leave the others null, so a row states by the
// helper's name which signal it answers and what its handler receives.
constexpr THandler OnFrame(void (*handler)(TVermiluxMain&)) {
  return {.Frame = handler};
}
constexpr THandler OnPicture(void (*handler)(TVermiluxMain&, TVLPicChildWin&)) {
  return {.Picture = handler};
}
constexpr THandler OnToggled(void (*handler)(TVermiluxMain&, bool)) {
  return {.Toggled = handler};
}
constexpr THandler OnTriggeredCheck(void (*handler)(TVermiluxMain&, bool)) {
  return {.Triggered = handler};
}

// One command as plain data. CreateCommands turns each row into one QAction and reads the first
// character of Keys and Glyph without a null test, so a command without them needs an empty
// string, not a null pointer.
struct TCommandRow {
  TCommandId Id;
  const char* Name;
  const char* Caption;
  const char* Keys;   // shortcuts, "; " between two; "" for none
  const char* Glyph;  // the glyph's resource name under ":/glyphs/"; "" for none
  unsigned Style;
  THandler Handler;
};

// Proves at compile time that row i holds the command whose value is i. Rows with the ids 0, 2, 1
// fail at i = 1, because 2 is not 1; a repeated or skipped id fails in the same way.
template <std::size_t N>
constexpr bool InIdOrder(const TCommandRow (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(rows[i].Id) != i) return false;
  // The loop alone would accept a table that lacks its last rows: ids 0, 1, 2 pass it even when
  // there are five commands. The count closes that gap.
  return N == kCommandCount;
}

}  // namespace

// Makes the actions from one table and connects them. It has to run before CreateMenus and
// CreateToolBars, which place these same actions in menus and on bars. The table stands inside the
// member function, so its lambdas have the class's own access to the frame's members. A new
// command needs its row at the position of its enum value.
void TVermiluxMain::CreateCommands() {
  using TFrame = TVermiluxMain;
  using TPicture = TVLPicChildWin;
  using TBrowser = TVLBrowserChildWn;
  // In TCommandId order.
  static constexpr TCommandRow kCommands[] = {
      // File
      {ActNewPic, "ActNewPic", "&New", "Ctrl+N", "NEW", kEnabled,
       OnFrame([](TFrame& f) { f.NewPicDialog(); })},
      {ActOpenPic, "ActOpenPic", "&Open", "Ctrl+O", "OPEN", kEnabled,
       OnFrame([](TFrame& f) { f.OpenPicDialog(); })},
      {ActBrowseDir, "ActBrowseDir", "Browse...", "Ctrl+B", "BROWSE", kEnabled,
       OnFrame([](TFrame& f) { f.BrowseDirCommand(); })},
      {ActPicSave, "ActPicSave", "&Save", "Ctrl+S", "SAVE", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.SavePicture(&p); })},
      {ActPicSaveAs, "ActPicSaveAs", "Save &As...", "Ctrl+Shift+S", "SAVEAS", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.SavePictureAs(&p); })},
      {ActCloseChild, "ActCloseChild", "&Close", "", "", kPlain,
       OnFrame([](TFrame& f) { f.mdiArea_->closeActiveSubWindow(); })},
      {ActCloseAllChildren, "ActCloseAllChildren", "Close All", "", "", kPlain,
       OnFrame([](TFrame& f) { f.CloseAllDocuments(); })},
      {ActPrintPic, "ActPrintPic", "&Print", "Ctrl+P", "PRINT", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.PrintPictureOf(p); })},
      {ActFileExit, "ActFileExit", "E&xit", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.close(); })},
      // Edit
      {ActUndo, "ActUndo", "Undo", "Ctrl+Z; Esc", "UNDO", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.UndoLast(); })},
      {ActRedo, "ActRedo", "Redo", "Ctrl+Y; Ctrl+Shift+Z", "", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.RedoLast(); })},
      {ActCutPic, "ActCutPic", "Cu&t", "Ctrl+X; Shift+Del", "CUT", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.CopyOrCutPicture(p, TClipboardCommand::Cut); })},
      {ActCopyPic, "ActCopyPic", "&Copy", "Ctrl+C", "COPY", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.CopyOrCutPicture(p, TClipboardCommand::Copy); })},
      {ActPasteIntoPic, "ActPasteIntoPic", "&Paste into Picture", "Ctrl+V; Shift+Ins", "PASTE",
       kPlain, OnPicture([](TFrame& f, TPicture& p) { f.PasteIntoPicture(p); })},
      {ActPasteAsNew, "ActPasteAsNew", "Paste as &New Picture", "", "", kPlain,
       OnFrame([](TFrame& f) { f.PasteAsNew(); })},
      {ActPasteClever, "ActPasteClever", "Paste Clever", "", "PASTE", kPlain,
       OnFrame([](TFrame& f) { f.PasteClever(); })},
      {ActClearClipboard, "ActClearClipboard", "Clear Clipboard", "", "CLEARCLIPBOARD", kPlain,
       OnFrame([](TFrame& f) { f.ClearClipboard(); })},
      {ActSelectAll, "ActSelectAll", "Select All", "Ctrl+A", "", kPlain,
       OnFrame([](TFrame& f) { f.SelectAllCommand(); })},
      // View
      {ActViewerStartStop, "ActViewerStartStop", "Viewer", "", "VIEWER", kCheck | kEnabled,
       OnTriggeredCheck([](TFrame& f, bool show) { f.ViewerStartStop(show); })},
      {ActCbViewerStartStop, "ActCbViewerStartStop", "Clipboard Viewer", "", "CBVIEWER",
       kCheck | kEnabled,
       OnTriggeredCheck([](TFrame& f, bool show) { f.CbViewerStartStop(show); })},
      // On until the settings say otherwise; picture windows read its check mark.
      {ActShowHideZoomGrid, "ActShowHideZoomGrid", "Zoom grid", "", "ZOOMGRID", kChecked | kEnabled,
       OnToggled([](TFrame& f, bool show) { f.ApplyZoomGrid(show); })},
      // On until the settings say otherwise; picture windows read its check mark.
      {ActColourManagedDisplay, "ActColourManagedDisplay", "Colour managed display", "", "",
       kChecked | kEnabled, OnToggled([](TFrame& f, bool on) { f.ApplyColourManagement(on); })},
      // The picture window's neighbours in its directory (VLMainGo.cpp).
      {ActGoNext, "ActGoNext", "Next Picture", "Space; PgDown", "", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.GoToPicture(p, TGoStep::Next); })},
      {ActGoPrevious, "ActGoPrevious", "Previous Picture", "Backspace; PgUp", "", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.GoToPicture(p, TGoStep::Previous); })},
      {ActGoFirst, "ActGoFirst", "First Picture", "Home", "", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.GoToPicture(p, TGoStep::First); })},
      {ActGoLast, "ActGoLast", "Last Picture", "End", "", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.GoToPicture(p, TGoStep::Last); })},
      {ActFullScreen, "ActFullScreen", "Full Screen", "F11", "", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.ToggleFullScreen(p); })},
      // The toolbar commands are tied to their bars with the bars (CreateToolBars).
      {ActFileToolbar, "ActFileToolbar", "File Toolbar", "", "", kChecked | kEnabled, {}},
      {ActEditToolbar, "ActEditToolbar", "Edit Toolbar", "", "", kChecked | kEnabled, {}},
      {ActViewToolbar, "ActViewToolbar", "View Toolbar", "", "", kChecked | kEnabled, {}},
      {ActImageToolbar, "ActImageToolbar", "Image Toolbar", "", "", kChecked | kEnabled, {}},
      {ActColourToolbar, "ActColourToolbar", "Colour Toolbar", "", "", kChecked | kEnabled, {}},
      {ActBrowseToolbar, "ActBrowseToolbar", "Browse Toolbar", "", "", kChecked | kEnabled, {}},
      {ActToolsToolbar, "ActToolsToolbar", "Tools Toolbar", "", "", kChecked | kEnabled, {}},
      // Image
      {ActFlipPic, "ActFlipPic", "Flip", "", "FLIP", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.EditOps().FlipPic(); })},
      {ActMirrorPic, "ActMirrorPic", "Mirror", "", "MIRROR", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.EditOps().MirrorPic(); })},
      {ActRotatePic, "ActRotatePic", "Rotate", "", "ROTATE", kPlain,
       OnPicture([](TFrame& f, TPicture& p) {
         // The background colour and the settings are read when the command runs, so a colour
         // chosen after start-up is the one used.
         RunRotateCommand(&f, p, ToolState().BackgroundColour, f.Settings());
       })},
      {ActCropPic, "ActCropPic", "Crop Picture", "", "", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.EditOps().CropPic(); })},
      {ActClearPic, "ActClearPic", "Clear", "Del", "CLEAR", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.EditOps().ClearPic(); })},
      {ActEnlargePicCanvas, "ActEnlargePicCanvas", "Enlarge canvas", "", "ENLARGE", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.EnlargeCanvasDialog(p); })},
      {ActResizePic, "ActResizePic", "Resize", "", "RESIZE", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.SizeDialog(p, TSizeChange::Resize); })},
      {ActResamplePic, "ActResamplePic", "Resample", "", "RESAMPLE", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.SizeDialog(p, TSizeChange::Resample); })},
      {ActBlurPic, "ActBlurPic", "Blur Picture", "", "BLUR", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { RunBlurCommand(&f, p, f.Settings()); })},
      // The picture's source file as it is on disk (VLMainProperties.cpp).
      {ActPicProperties, "ActPicProperties", "Properties...", "", "", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { f.ShowPictureProperties(p); })},
      // Colour
      {ActBrightenPic, "ActBrightenPic", "Adjust Brightness", "", "BRIGHTEN", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { RunBrightnessCommand(&f, p, f.Settings()); })},
      {ActGammaCorrectPic, "ActGammaCorrectPic", "Gamma Correct", "", "GAMMA", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { RunGammaCommand(&f, p, f.Settings()); })},
      {ActAdjustRGBPic, "ActAdjustRGBPic", "Adjust RGB", "", "RGB", kPlain,
       OnPicture([](TFrame& f, TPicture& p) { RunAdjustRGBCommand(&f, p, f.Settings()); })},
      {ActGreyScalePic, "ActGreyScalePic", "Grey Scale", "", "GREYSCALE", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.EditOps().GreyScalePic(); })},
      {ActNegativePic, "ActNegativePic", "Negative Image", "", "NEGATIVE", kPlain,
       OnPicture([](TFrame&, TPicture& p) { p.EditOps().NegativePic(); })},
      // Browse: each acts on the active browser window (BrowserCommand).
      {ActBrwsrRefresh, "ActBrwsrRefresh", "Refresh", "", "REFRESH", kPlain,
       OnFrame([](TFrame& f) { f.BrowserCommand([](TBrowser& b) { b.RefreshBrowser(); }); })},
      {ActBrwsrRebuild, "ActBrwsrRebuild", "Rebuild thumbnails", "", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserCommand([](TBrowser& b) { b.RebuildThumbnails(); }); })},
      // Checked until the settings say otherwise; new browser windows follow it.
      {ActBrwsrShowTV, "ActBrwsrShowTV", "Show Directories", "", "SHOWTREE", kChecked,
       OnFrame([](TFrame& f) {
         // Qt flips the check mark before it emits triggered, so this reads the state the user has
         // just asked for. The inner lambda may capture show because BrowserCommand takes a
         // std::function; the outer one must stay without captures to fit the table.
         const bool show = f.Action(ActBrwsrShowTV)->isChecked();
         f.BrowserCommand([show](TBrowser& b) { b.ShowDirectories(show); });
       })},
      {ActBrwsrSortByName, "ActBrwsrSortByName", "Sort by name", "", "SORTNAME", kPlain,
       OnFrame([](TFrame& f) { f.SortCommand(TSortKey::Name); })},
      {ActBrwsrSortByDate, "ActBrwsrSortByDate", "Sort by date", "", "SORTDATE", kPlain,
       OnFrame([](TFrame& f) { f.SortCommand(TSortKey::Date); })},
      {ActBrwsrSortByType, "ActBrwsrSortByType", "Sort by type", "", "SORTTYPE", kPlain,
       OnFrame([](TFrame& f) { f.SortCommand(TSortKey::Type); })},
      {ActBrwsrSortBySize, "ActBrwsrSortBySize", "Sort by size", "", "SORTSIZE", kPlain,
       OnFrame([](TFrame& f) { f.SortCommand(TSortKey::Size); })},
      {ActBrwsrSortByDateTaken, "ActBrwsrSortByDateTaken", "Sort by date taken", "", "", kPlain,
       OnFrame([](TFrame& f) { f.SortCommand(TSortKey::DateTaken); })},
      {ActBrwsrSortAsc, "ActBrwsrSortAsc", "Sort ascending", "", "SORTASC", kChecked,
       OnFrame([](TFrame& f) { f.BrowserCommand([](TBrowser& b) { b.SetSortDirection(true); }); })},
      {ActBrwsrSortDesc, "ActBrwsrSortDesc", "Sort descending", "", "SORTDESC", kCheck,
       OnFrame(
           [](TFrame& f) { f.BrowserCommand([](TBrowser& b) { b.SetSortDirection(false); }); })},
      {ActBrwsrOpenImage, "ActBrwsrOpenImage", "Open picture", "", "OPENPICTURE", kPlain,
       OnFrame(
           [](TFrame& f) { f.BrowserCommand([&f](TBrowser& b) { f.OpenBrowserSelection(b); }); })},
      {ActBrwsrCopyImage, "ActBrwsrCopyImage", "Copy picture", "", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserFileCommand(&TFrame::CopySelectionCommand); })},
      {ActBrwsrMoveImage, "ActBrwsrMoveImage", "Move picture", "", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserFileCommand(&TFrame::MoveSelectionCommand); })},
      {ActBrwsrDeleteImage, "ActBrwsrDeleteImage", "Delete picture", "", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserFileCommand(&TFrame::DeleteSelectionCommand); })},
      {ActBrwsrRenameImage, "ActBrwsrRenameImage", "Rename picture", "", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserFileCommand(&TFrame::RenamePictureCommand); })},
      {ActBrwsrRenameImages, "ActBrwsrRenameImages", "Rename pictures", "", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserFileCommand(&TFrame::RenamePicturesCommand); })},
      // The turns of the selected files, JPEGs losslessly.
      {ActBrwsrRotateLeft, "ActBrwsrRotateLeft", "Rotate Left", "", "", kPlain,
       OnFrame([](TFrame& f) { f.TurnSelectionCommand(TFileTurn::RotateLeft); })},
      {ActBrwsrRotateRight, "ActBrwsrRotateRight", "Rotate Right", "", "", kPlain,
       OnFrame([](TFrame& f) { f.TurnSelectionCommand(TFileTurn::RotateRight); })},
      {ActBrwsrFlip, "ActBrwsrFlip", "Flip", "", "", kPlain,
       OnFrame([](TFrame& f) { f.TurnSelectionCommand(TFileTurn::Flip); })},
      {ActBrwsrMirror, "ActBrwsrMirror", "Mirror", "", "", kPlain,
       OnFrame([](TFrame& f) { f.TurnSelectionCommand(TFileTurn::Mirror); })},
      {ActBrwsrApplyOrientation, "ActBrwsrApplyOrientation", "Apply Exif orientation losslessly",
       "", "", kPlain, OnFrame([](TFrame& f) { f.TurnSelectionCommand(TFileTurn::Upright); })},
      // The selected pictures (or all) one after another in full screen (VLMainSlideShow.cpp).
      {ActBrwsrSlideShow, "ActBrwsrSlideShow", "Slide Show", "F5", "", kPlain,
       OnFrame([](TFrame& f) { f.BrowserCommand([&f](TBrowser& b) { f.StartSlideShow(b); }); })},
      // Off until the settings say otherwise; remembered as soon as it changes.
      {ActBrwsrSlideShowLoop, "ActBrwsrSlideShowLoop", "Loop Slide Show", "", "", kCheck | kEnabled,
       OnTriggeredCheck([](TFrame& f, bool loop) { f.KeepSlideShowLoop(loop); })},
      // Window and Help
      {ActWindowCascade, "ActWindowCascade", "&Cascade", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.CascadeDocuments(); })},
      {ActWindowTileHorizontal, "ActWindowTileHorizontal", "Tile &Horizontally", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.TileWindows(TTileOrientation::Horizontal); })},
      {ActWindowTileVertical, "ActWindowTileVertical", "Tile &Vertically", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.TileWindows(TTileOrientation::Vertical); })},
      {ActWindowMinimizeAll, "ActWindowMinimizeAll", "&Minimize All", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.MinimizeAll(); })},
      {ActWindowArrangeAll, "ActWindowArrangeAll", "&Arrange All", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.ArrangeAll(); })},
      {ActAbout, "ActAbout", "About...", "", "", kEnabled,
       OnFrame([](TFrame& f) { f.ShowAbout(); })},
      // Tools: each makes its tool current (SelectTool).
      {ActPen, "ActPen", "Pen", "", "PEN", kTool, {}},
      {ActFill, "ActFill", "Fill", "", "FILL", kTool, {}},
      {ActSpecialPen, "ActSpecialPen", "Special Pen", "", "SPECIALPEN", kTool, {}},
      {ActSprayCan, "ActSprayCan", "Spray Can", "", "SPRAYCAN", kTool, {}},
      {ActShapes, "ActShapes", "Shapes", "", "SHAPES", kTool, {}},
      {ActAddText, "ActAddText", "Text", "", "TEXT", kTool, {}},
      {ActDropper, "ActDropper", "Dropper", "", "DROPPER", kTool, {}},
      {ActDrag, "ActDrag", "Drag", "", "DRAG", kTool, {}},
      {ActZoom, "ActZoom", "Zoom", "", "ZOOM", kTool, {}},
      {ActSelectRect, "ActSelectRect", "Select Rect", "", "SELECTRECT", kTool, {}},
      {ActSelectFreehand, "ActSelectFreehand", "Select Freehand", "", "SELECTFREEHAND", kTool, {}},
      {ActMagicWand, "ActMagicWand", "Magic Wand", "", "MAGICWAND", kTool, {}},
  };
  // A missing or repeated id would leave a slot of actions_ unfilled for a command that menus and
  // bars refer to. This stops the build instead.
  static_assert(InIdOrder(kCommands));

  // A QActionGroup is exclusive by default, so checking one tool unchecks the one before it. It
  // must exist before the loop, which adds the tool actions to it as they are made.
  toolGroup_ = new QActionGroup(this);
  for (const TCommandRow& row : kCommands) {
    // The window is the parent and deletes the action; actions_, the groups, the menus and the
    // bars only refer to it.
    auto* action = new QAction(row.Caption, this);
    action->setObjectName(row.Name);
    // The string may hold several shortcuts: "Ctrl+Z; Esc" gives two, and the first is the one a
    // menu displays. A shortcut works only once its action has been added to a widget, so a
    // command with keys must also have a place in a menu or on a bar.
    if (*row.Keys) action->setShortcuts(QKeySequence::listFromString(row.Keys));
    if (*row.Glyph) action->setIcon(QIcon(QStringLiteral(":/glyphs/") + row.Glyph));
    action->setCheckable(row.Style & kCheck);
    // This runs before the signals are connected, so an action that starts checked does not call
    // its Toggled handler while the window is being built. For the style kCheck | kEnabled, which
    // is 5, the masked value is 1 and not 3, so the action starts unchecked.
    action->setChecked((row.Style & kChecked) == kChecked);
    action->setEnabled(row.Style & kEnabled);
    actions_[static_cast<int>(row.Id)] = action;
    // Tool rows have an empty handler, so this is their one connection. It uses triggered, which
    // an exclusive group still emits when the current tool is clicked again, and which a
    // setChecked from code does not emit.
    if (IsToolCommand(row.Id)) {
      toolGroup_->addAction(action);
      connect(action, &QAction::triggered, this,
              [this, action] { RunGuarded([&] { SelectTool(action); }); });
    }
    // The four tests are independent, and a null pointer makes no connection. The function pointer
    // is captured by value because row is a reference that ends with this turn of the loop.
    // Passing this as the context ends the connection when the window is destroyed.
    if (auto run = row.Handler.Frame)
      connect(action, &QAction::triggered, this, [this, run] { RunGuarded([&] { run(*this); }); });
    // No picture window is stored in the connection. PictureCommand supplies one at each trigger,
    // so the same connection serves whichever picture is active then.
    if (auto run = row.Handler.Picture)
      connect(action, &QAction::triggered, this,
              [this, run] { PictureCommand([&](TVLPicChildWin& p) { run(*this, p); }); });
    // The bool is the state after the click: switching the viewer on passes true, and clicking
    // again passes false.
    if (auto run = row.Handler.Triggered)
      connect(action, &QAction::triggered, this,
              [this, run](bool checked) { RunGuarded([&] { run(*this, checked); }); });
    // Here a change made by code counts as well: setChecked(false) on a checked Zoom grid runs
    // ApplyZoomGrid(false). Setting the state it already has emits nothing and so runs nothing.
    if (auto run = row.Handler.Toggled)
      connect(action, &QAction::toggled, this,
              [this, run](bool on) { RunGuarded([&] { run(*this, on); }); });
  }
  // Made after the loop because it needs both finished actions. Ascending starts checked, so from
  // the start exactly one of the two is checked, and SortCommand relies on that when it reads
  // ascending alone. The sort keys stay outside the group because they carry no check mark.
  auto* sortDirection = new QActionGroup(this);
  sortDirection->addAction(Action(ActBrwsrSortAsc));
  sortDirection->addAction(Action(ActBrwsrSortDesc));
}

// ---- menus and tool bars ------------------------------------------------------------------

namespace {

// An empty tag type. Its only use is to select the TPlace constructor for separators, so that
// kSeparator can stand in a list between command and menu ids.
struct TSeparator {};
constexpr TSeparator kSeparator;

// One place in a menu or on a tool bar: a command, a separator or (in a menu) a submenu.
struct TPlace {
  enum class TKind { Command, Separator, Submenu };
  // The constructors are deliberately not explicit in effect: a list can name bare ids, and the
  // type of each id picks its kind. ActNewPic becomes a Command and TMenuId::Paste becomes a
  // Submenu.
  constexpr TPlace(TCommandId command) : Kind(TKind::Command), Command(command) {}
  constexpr TPlace(TMenuId submenu) : Kind(TKind::Submenu), Submenu(submenu) {}
  constexpr TPlace(TSeparator) : Kind(TKind::Separator) {}
  TKind Kind;
  // Meaningful only when Kind is Command; otherwise it is zero. Zero is itself a real command,
  // ActNewPic, the first row of the table, so Kind has to be tested before this field is used.
  TCommandId Command{};
  TMenuId Submenu{};
};

constexpr TPlace kFileMenu[] = {ActNewPic,  ActOpenPic,   ActBrowseDir,  kSeparator,
                                ActPicSave, ActPicSaveAs, ActCloseChild, ActCloseAllChildren,
                                kSeparator, ActPrintPic,  kSeparator,    ActFileExit};
// TMenuId::Paste opens a submenu at this place, which FillMenu fills from kPasteMenu before it
// goes on to ActClearClipboard.
constexpr TPlace kEditMenu[] = {ActUndo,           ActRedo,    kSeparator,
                                ActCutPic,         ActCopyPic, TMenuId::Paste,
                                ActClearClipboard, kSeparator, ActSelectAll};
constexpr TPlace kPasteMenu[] = {ActPasteIntoPic, ActPasteAsNew};
constexpr TPlace kViewMenu[] = {ActViewerStartStop,      ActCbViewerStartStop, ActShowHideZoomGrid,
                                ActColourManagedDisplay, kSeparator,           ActGoNext,
                                ActGoPrevious,           ActGoFirst,           ActGoLast,
                                ActFullScreen,           kSeparator,           TMenuId::Toolbars};
// Each of these commands is also the ShowCommand of one row in kToolBars. That link gives it its
// effect, because its row in kCommands has no handler.
constexpr TPlace kToolbarsMenu[] = {ActFileToolbar,  ActEditToolbar,   ActViewToolbar,
                                    ActImageToolbar, ActColourToolbar, ActBrowseToolbar,
                                    ActToolsToolbar};
constexpr TPlace kImageMenu[] = {ActFlipPic,      ActMirrorPic, ActRotatePic,        kSeparator,
                                 ActCropPic,      ActClearPic,  ActEnlargePicCanvas, ActResizePic,
                                 ActResamplePic,  kSeparator,   TMenuId::Effects,    kSeparator,
                                 ActPicProperties};
constexpr TPlace kEffectsMenu[] = {ActBlurPic};
constexpr TPlace kColourMenu[] = {ActBrightenPic, ActGammaCorrectPic, ActAdjustRGBPic,
                                  ActGreyScalePic, ActNegativePic};
constexpr TPlace kBrowseMenu[] = {
    ActBrwsrRefresh,     ActBrwsrRebuild,     ActBrwsrShowTV,
    kSeparator,          ActBrwsrSortByName,  ActBrwsrSortByDate,
    ActBrwsrSortByType,  ActBrwsrSortBySize,  ActBrwsrSortByDateTaken,
    ActBrwsrSortAsc,     ActBrwsrSortDesc,    kSeparator,
    ActBrwsrOpenImage,   ActBrwsrCopyImage,   ActBrwsrMoveImage,
    ActBrwsrDeleteImage, ActBrwsrRenameImage, ActBrwsrRenameImages,
    kSeparator,          ActBrwsrRotateLeft,  ActBrwsrRotateRight,
    ActBrwsrFlip,        ActBrwsrMirror,      ActBrwsrApplyOrientation,
    kSeparator,          ActBrwsrSlideShow,   ActBrwsrSlideShowLoop};
// The document windows follow when the menu opens.
constexpr TPlace kWindowMenu[] = {ActWindowCascade, ActWindowTileHorizontal, ActWindowTileVertical,
                                  ActWindowMinimizeAll, ActWindowArrangeAll};
constexpr TPlace kHelpMenu[] = {ActAbout};

// Places is a view, not a copy. It lets lists of different lengths share one row type, and it
// stays valid because the lists have static storage.
struct TMenuRow {
  TMenuId Id;
  const char* Title;
  std::span<const TPlace> Places;
};
// In TMenuId order.
constexpr TMenuRow kMenus[] = {
    {TMenuId::File, "&File", kFileMenu},
    {TMenuId::Edit, "&Edit", kEditMenu},
    {TMenuId::Paste, "Paste", kPasteMenu},
    {TMenuId::View, "View", kViewMenu},
    {TMenuId::Toolbars, "Toolbars", kToolbarsMenu},
    {TMenuId::Image, "Image", kImageMenu},
    {TMenuId::Effects, "Effects", kEffectsMenu},
    {TMenuId::Colour, "Colour", kColourMenu},
    {TMenuId::Browse, "Browse", kBrowseMenu},
    {TMenuId::Window, "&Window", kWindowMenu},
    {TMenuId::Help, "Help", kHelpMenu},
};
// This checks the number of rows but not their order. FillMenu and CreateMenus use the id as an
// index into kMenus, so a row moved out of TMenuId order would give a menu the title and entries
// of another.
static_assert(std::size(kMenus) == kMenuCount);
// Only top-level menus belong here. Paste, Toolbars and Effects are reached as submenus of Edit,
// View and Image, which accounts for the other three of the eleven rows. Listing one here as well
// would build it twice and keep only the later one in menus_.
constexpr TMenuId kMenuBar[] = {TMenuId::File,   TMenuId::Edit,   TMenuId::View,   TMenuId::Image,
                                TMenuId::Colour, TMenuId::Browse, TMenuId::Window, TMenuId::Help};

constexpr TPlace kFileBar[] = {ActNewPic,    ActOpenPic, ActBrowseDir, ActPicSave,
                               ActPicSaveAs, kSeparator, ActPrintPic};
// None of the menu lists holds a tool, so of the places defined here this bar is the only one that
// offers them.
constexpr TPlace kToolsBar[] = {ActPen,    ActFill,       ActSpecialPen,     ActSprayCan,
                                ActShapes, ActAddText,    ActDropper,        ActDrag,
                                ActZoom,   ActSelectRect, ActSelectFreehand, ActMagicWand};
// ActPasteClever is on this bar but in none of the menu lists, which offer the two separate pastes
// instead.
constexpr TPlace kEditBar[] = {ActUndo, ActCutPic, ActCopyPic, ActPasteClever, ActClearClipboard};
constexpr TPlace kViewBar[] = {ActCbViewerStartStop, ActViewerStartStop, ActShowHideZoomGrid};
constexpr TPlace kImageBar[] = {ActFlipPic,  ActMirrorPic,        ActRotatePic, kSeparator,
                                ActClearPic, ActEnlargePicCanvas, ActResizePic, ActResamplePic};
constexpr TPlace kColourBar[] = {ActBrightenPic, ActGammaCorrectPic, ActAdjustRGBPic,
                                 ActGreyScalePic, ActNegativePic};
// These actions are in kBrowseMenu too. Both places hold the same QAction, so when
// EnableBrowserCommands disables one, its menu entry and its button change together.
constexpr TPlace kBrowserBar[] = {
    ActBrwsrOpenImage,  kSeparator,         ActBrwsrRefresh,    ActBrwsrShowTV,  ActBrwsrSortByName,
    ActBrwsrSortByDate, ActBrwsrSortByType, ActBrwsrSortBySize, ActBrwsrSortAsc, ActBrwsrSortDesc};

// Whether a tool bar goes on after the one before it or starts a new line of tool bars.
enum class TBarLine { Continue, Break };

struct TToolBarRow {
  TToolBarId Id;
  // Becomes the object name, by which QMainWindow::saveState and restoreState recognise a bar. It
  // has to be unique, and a changed name no longer matches a layout saved under the old one.
  const char* Name;
  const char* Title;
  TCommandId ShowCommand;  // shows and hides the bar, and follows it
  TBarLine Line;
  // May hold commands and separators only. CreateToolBars treats whatever is not a separator as a
  // command, so a submenu place, whose Command is zero, would put New on the bar.
  std::span<const TPlace> Places;
};
// In TToolBarId order, which is the order of the bars.
constexpr TToolBarRow kToolBars[] = {
    {TToolBarId::File, "FileToolBar", "File", ActFileToolbar, TBarLine::Continue, kFileBar},
    {TToolBarId::Tools, "ToolsToolBar", "Tools", ActToolsToolbar, TBarLine::Continue, kToolsBar},
    {TToolBarId::Edit, "EditToolBar", "Edit", ActEditToolbar, TBarLine::Continue, kEditBar},
    {TToolBarId::View, "ViewToolBar", "View", ActViewToolbar, TBarLine::Continue, kViewBar},
    {TToolBarId::Image, "ImageToolBar", "Image", ActImageToolbar, TBarLine::Break, kImageBar},
    {TToolBarId::Colour, "ColourToolBar", "Colour", ActColourToolbar, TBarLine::Continue,
     kColourBar},
    {TToolBarId::Browser, "BrowserToolBar", "Browser", ActBrowseToolbar, TBarLine::Continue,
     kBrowserBar},
};
// A row's position sets where its bar appears, while its Id sets the slot in toolBars_. Reordering
// rows therefore moves bars on screen without mixing up later lookups.
static_assert(std::size(kToolBars) == kToolBarCount);

}  // namespace

// Creates the top-level menus from left to right as listed in kMenuBar; FillMenu creates the
// submenus on its way through each list.
void TVermiluxMain::CreateMenus() {
  for (TMenuId id : kMenuBar)
    FillMenu(menuBar()->addMenu(kMenus[static_cast<int>(id)].Title), id);
  // Stands after the loop because the Window menu is in menus_ only once FillMenu has stored it.
  // aboutToShow comes before each opening, so the list of documents is rebuilt in time to be seen.
  connect(Menu(TMenuId::Window), &QMenu::aboutToShow, this, &TVermiluxMain::RebuildWindowMenu);
}

// Stores the menu under its id, then adds its places in order, calling itself for a submenu. The
// recursion ends because the lists of Paste, Toolbars and Effects hold commands only. A list that
// led back to its own menu would never finish.
void TVermiluxMain::FillMenu(QMenu* menu, TMenuId id) {
  menus_[static_cast<int>(id)] = menu;
  for (const TPlace& place : kMenus[static_cast<int>(id)].Places) {
    switch (place.Kind) {
      case TPlace::TKind::Command:
        // Adding an action does not hand over ownership, so one action can appear in a menu and on
        // a bar with a single enabled state and check mark.
        menu->addAction(Action(place.Command));
        break;
      case TPlace::TKind::Separator:
        menu->addSeparator();
        break;
      case TPlace::TKind::Submenu:
        // The new menu belongs to its parent menu, and the nested call records it in menus_ as
        // well. In the Edit menu this adds Paste after Copy, fills it with its two commands and
        // returns to the rest of the Edit list.
        FillMenu(menu->addMenu(kMenus[static_cast<int>(place.Submenu)].Title), place.Submenu);
        break;
    }
  }
}

// Builds the bars in the order of their rows: File, Tools, Edit and View on the first line, then
// Image, Colour and Browser on the second.
void TVermiluxMain::CreateToolBars() {
  for (const TToolBarRow& row : kToolBars) {
    // A break affects the bars added after it, so it has to come before addToolBar for the bar
    // that starts the new line.
    if (row.Line == TBarLine::Break) addToolBarBreak();
    auto* bar = new TXToolBar(row.Title, this);
    addToolBar(bar);
    bar->setObjectName(row.Name);
    bar->setIconSize(QSize(16, 16));
    // Each command in the bar lists has a glyph in kCommands. A button whose action has no icon
    // would show its caption instead, even in this style.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const TPlace& place : row.Places) {
      if (place.Kind == TPlace::TKind::Separator)
        bar->addSeparator();
      else
        bar->addAction(Action(place.Command));
    }
    toolBars_[static_cast<int>(row.Id)] = bar;
    // This links later changes only and copies no state now. The show commands already start
    // checked.
    ConnectToolbarCommand(Action(row.ShowCommand), bar);
  }
}

// Ties command and bar together in both directions. Unchecking the command hides the bar; the
// bar's report then calls setChecked(false), which changes nothing and emits nothing, so the
// circle ends. isHidden is used because isVisible is also false while the window around the bar is
// not shown, which would clear the mark of a bar the user never hid.
void TVermiluxMain::ConnectToolbarCommand(QAction* command, TXToolBar* toolBar) {
  connect(command, &QAction::toggled, toolBar, &QWidget::setVisible);
  // A tool bar hidden or shown some other way (closed while floating) sets the check mark.
  connect(toolBar, &TXToolBar::OnVisibleChange, command,
          [command](TXToolBar* bar) { command->setChecked(!bar->isHidden()); });
}

}  // namespace vl
