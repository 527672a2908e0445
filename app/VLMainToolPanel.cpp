// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VLMainToolPanel.h"

#include "imaging/ViewMapping.h"

#include <algorithm>

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/VLMain.h"
#include "app/XMLRegFile.h"
#include "controls/AdvancedCombos.h"
#include "controls/RecentColorsGrd.h"
#include "controls/SettingsKeys.h"
#include "controls/TextRoutines.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "controls/XSpinEdits.h"
#include "dialogs/XExtDlgs.h"
#include "documents/VLPicChildWn.h"
#include "imaging/Canvas.h"

namespace vl {
namespace {

// Builds the tool-settings pages and the colour panel, and ties their controls to the shared
// ToolState(). Controls are seeded first and connected afterwards; from then on their signals
// write straight into the tool state. Foreground and background changes from the swatches,
// spectrum, recent colours and swap button all meet in SetColour, which refreshes the dependent
// controls. That step uses widgets from both CreatePages and CreateColourPanel, so both must have
// run before a colour is set. Recent texts and recent colours are loaded and stored through a
// settings file.
constexpr int kPictureSize = 16;
constexpr int kRecentCols = 5, kRecentRows = 3, kRecentCell = 12;

// The copy owns its pixels, so the picture stays valid after the caller's local bitmap is
// destroyed.
QImage ImageOf(const TXBitmap& bitmap) {
  return BitmapImage(bitmap).copy();
}

// The pictures of the pen-shape box: the footprints themselves.
QList<QImage> PenShapePictures() {
  QList<QImage> pictures;
  // The order must match kShapeNames, because picture i is shown beside item i and the combo index
  // is cast to TPenShape. Footprints are 14 pixels wide, two less than the picture size.
  for (const TPenShape shape : {TPenShape::Round, TPenShape::Square, TPenShape::Triangle,
                                TPenShape::LeftSlash, TPenShape::RightSlash})
    pictures << ImageOf(MakePenFootprint(kPictureSize - 2, shape));
  return pictures;
}

// Picture i shows TShapeKind value i. ApplyShapeSettings casts the combo index back to that enum,
// so the enum, these pictures and the item names in CreatePages must keep one order.
QList<QImage> ShapePictures() {
  QList<QImage> pictures;
  for (int kind = 0; kind < 5; ++kind) {
    TXBitmap bitmap(kPictureSize, kPictureSize);
    TCanvas canvas(bitmap);
    canvas.FillRect({0, 0, kPictureSize, kPictureSize});
    // Cleared only after the background fill, so the shapes below are drawn as outlines and their
    // interiors keep the background.
    canvas.Brush.Style = TBrushStyle::Clear;
    switch (static_cast<TShapeKind>(kind)) {
      case TShapeKind::Line:
        canvas.MoveTo(2, 13);
        canvas.LineTo(14, 2);
        break;
      case TShapeKind::Square:
        canvas.Rectangle(3, 3, 14, 14);
        break;
      case TShapeKind::Rectangle:
        canvas.Rectangle(1, 4, 15, 12);
        break;
      case TShapeKind::Circle:
        canvas.Ellipse(2, 2, 15, 15);
        break;
      case TShapeKind::Ellipse:
        canvas.Ellipse(1, 4, 16, 13);
        break;
    }
    pictures << ImageOf(bitmap);
  }
  return pictures;
}

// The special pen's actions: a band of grey tones as each action leaves it.
QList<QImage> ActionPictures() {
  // Action 0 takes its picture from the resources; the loop draws those for actions 1 to 3, giving
  // four pictures for the four items.
  QList<QImage> pictures{QImage(QStringLiteral(":/glyphs/SPECIALPEN"))};
  for (int action = 1; action < 4; ++action) {
    TXBitmap bitmap(kPictureSize, kPictureSize);
    for (int y = 0; y < kPictureSize; ++y)
      for (int x = 0; x < kPictureSize; ++x) {
        // A horizontal ramp from 0 at x = 0 to 255 at x = 15, in steps of 17.
        const int v = x * 255 / (kPictureSize - 1);
        // Rows 5 to 10 show the action's effect; the rows above and below keep the plain ramp for
        // comparison.
        const bool band = y >= 5 && y < 11;
        int shown = v;
        // At x = 5 the ramp value is 85: smudging gives 85 / 64 * 64 + 32 = 96, brightening 85 +
        // 170 / 2 = 170, darkening 42. The largest smudged value is 224, so the narrowing to eight
        // bits below loses nothing.
        if (band && action == 1) shown = (v / 64) * 64 + 32;  // smudged: flattened steps
        if (band && action == 2) shown = v + (255 - v) / 2;
        if (band && action == 3) shown = v / 2;
        const auto grey = static_cast<uint8_t>(shown);
        bitmap.SetPixel(x, y, RGBColor(grey, grey, grey));
      }
    pictures << ImageOf(bitmap);
  }
  return pictures;
}

TXSpinEdit* NewSpin(QWidget* parent, const char* name, int min, int max, int value) {
  auto* spin = new TXSpinEdit(parent);
  spin->setObjectName(QLatin1String(name));
  // The range has to come before the value, because a spin box clamps a value to the range in
  // force; with Qt's default maximum of 99, a width of 200 would be cut down.
  spin->setRange(min, max);
  spin->setValue(value);
  return spin;
}

// A spin edit's value reaches the tool state only while its text is a whole number.
template <class Apply>
void OnValidValue(TXSpinEdit* spin, Apply apply) {
  // The spin edit is also the connection's context, so the connection ends with it. The handler
  // passes on spin->value() rather than the typed number, which keeps the result inside the spin's
  // range.
  QObject::connect(spin, &QSpinBox::textChanged, spin, [spin, apply](const QString& text) {
    if (IsIntegerText(text.trimmed())) apply(spin->value());
  });
}

// A control with its label centred above it.
void AddLabelled(QHBoxLayout* row, const QString& caption, QWidget* control,
                 QLabel** labelOut = nullptr) {
  // The label is created without a parent. It gets one, and with it an owner, when the column
  // joins the row of a page further down.
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  auto* label = new QLabel(caption);
  label->setAlignment(Qt::AlignHCenter);
  column->addWidget(label);
  column->addWidget(control);
  row->addLayout(column);
  // Handed out for captions that are changed or greyed later, such as the special pen's last
  // setting.
  if (labelOut) *labelOut = label;
}

// Pages are appended, so the order of calls decides each page's index in the stack. ShowPageFor
// uses TPage values as those indices.
QWidget* NewPage(QStackedWidget* pages, const char* name, QHBoxLayout** rowOut) {
  auto* page = new QWidget(pages);
  page->setObjectName(QLatin1String(name));
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 0, 4, 0);
  pages->addWidget(page);
  *rowOut = row;
  return page;
}

// Item i gets picture i, so both lists need the same order. The first item is selected before the
// caller connects its handlers, so building the box does not trigger them.
TAdvancedComboBox* NewPictureCombo(QWidget* parent, const char* name, const QStringList& items,
                                   const QList<QImage>& pictures) {
  auto* combo = new TAdvancedComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->addItems(items);
  combo->SetImages(pictures);
  combo->setCurrentIndex(0);
  return combo;
}

// Shared by both pen-shape boxes. An item's position is cast to TPenShape, so a new shape must
// take the same place here, in PenShapePictures and in the enum.
const QStringList kShapeNames{QStringLiteral("Round"), QStringLiteral("Square"),
                              QStringLiteral("Triangle"), QStringLiteral("Left Slash"),
                              QStringLiteral("Right Slash")};

}  // namespace

// The frame is the QObject parent, so this object cannot outlive it and the frame_ reference stays
// usable.
TToolPanel::TToolPanel(TVermiluxMain& frame, TXPanel* settingsPanel, TCollapsingPanel* sidePanel)
    : QObject(&frame), frame_(frame), sidePanel_(sidePanel) {
  CreatePages(settingsPanel);
  CreateColourPanel(sidePanel);
}

TToolPanel::~TToolPanel() = default;

// The NewPage calls must follow the order of TPage; a page inserted or moved here needs the same
// change in the enum.
void TToolPanel::CreatePages(TXPanel* settingsPanel) {
  auto* layout = new QHBoxLayout(settingsPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(settingsPanel);
  pages_->setObjectName(QStringLiteral("ToolPages"));
  layout->addWidget(pages_);
  layout->addStretch(1);
  TToolState& state = ToolState();
  QHBoxLayout* row = nullptr;

  QWidget* page = NewPage(pages_, "PenSheet", &row);
  PenWidthSpin = NewSpin(page, "PenWidthSpin", 1, 500, state.PenWidth);
  PenShapeCombo = NewPictureCombo(page, "PenShapeCombo", kShapeNames, PenShapePictures());
  AddLabelled(row, tr("Width"), PenWidthSpin);
  AddLabelled(row, tr("Shape"), PenShapeCombo);
  // SetPen takes width and shape together, so each handler passes its own new value and the other
  // one as it stands in the tool state.
  OnValidValue(PenWidthSpin, [](int w) { ToolState().SetPen(w, ToolState().PenShape); });
  connect(PenShapeCombo, &QComboBox::currentIndexChanged, this, [](int i) {
    // A combo reports index -1 when nothing is selected, which is no pen shape.
    if (i >= 0) ToolState().SetPen(ToolState().PenWidth, static_cast<TPenShape>(i));
  });

  page = NewPage(pages_, "FillSheet", &row);
  FillTolerSpin = NewSpin(page, "FillTolerSpin", 0, 255, state.FillTolerance);
  AddLabelled(row, tr("Tolerance"), FillTolerSpin);
  OnValidValue(FillTolerSpin, [](int v) { ToolState().FillTolerance = v; });

  page = NewPage(pages_, "SpecialPenSheet", &row);
  SpecPenActionCombo = NewPictureCombo(
      page, "SpecPenActionCombo",
      {tr("Colour Replace"), tr("Smudge"), tr("Brighten"), tr("Darken")}, ActionPictures());
  SpecPenWidthSpin = NewSpin(page, "SpecPenWidthSpin", 1, 500, state.SpecialPenWidth);
  SpecPenShapeCombo = NewPictureCombo(page, "SpecPenShapeCombo", kShapeNames, PenShapePictures());
  // One spin edit serves two settings. It starts as the tolerance, matching the initially selected
  // Colour Replace, and SpecPenActionSelect changes its caption, range and value for the other
  // actions.
  SpecPenSetting1Spin = NewSpin(page, "SpecPenSetting1Spin", 0, 255, state.SpecialPenTolerance);
  AddLabelled(row, tr("Action"), SpecPenActionCombo);
  AddLabelled(row, tr("Width"), SpecPenWidthSpin);
  AddLabelled(row, tr("Shape"), SpecPenShapeCombo);
  AddLabelled(row, tr("Tolerance"), SpecPenSetting1Spin, &SpecPenSetting1Label);
  connect(SpecPenActionCombo, &QComboBox::currentIndexChanged, this,
          [this] { SpecPenActionSelect(); });
  OnValidValue(SpecPenWidthSpin,
               [](int w) { ToolState().SetSpecialPen(w, ToolState().SpecialPenShape); });
  connect(SpecPenShapeCombo, &QComboBox::currentIndexChanged, this, [](int i) {
    if (i >= 0) ToolState().SetSpecialPen(ToolState().SpecialPenWidth, static_cast<TPenShape>(i));
  });
  // The current action decides which field receives the number, so tolerance and opacity keep
  // separate values when the user switches between actions.
  OnValidValue(SpecPenSetting1Spin, [](int v) {
    TToolState& s = ToolState();
    (s.SpecialPenAction == TSpecialPenAction::ColourReplace ? s.SpecialPenTolerance
                                                            : s.SpecialPenOpacity) = v;
  });

  page = NewPage(pages_, "SprayCanSheet", &row);
  SprayCanWidthSpin = NewSpin(page, "SprayCanWidthSpin", 1, 500, state.SprayWidth);
  SprayCanOpacitySpin = NewSpin(page, "SprayCanOpacitySpin", 0, 100, state.SprayOpacity);
  SprayCanDiffusionSpin = NewSpin(page, "SprayCanDiffusionSpin", 0, 100, state.SprayDiffusion);
  AddLabelled(row, tr("Width"), SprayCanWidthSpin);
  AddLabelled(row, tr("Opacity"), SprayCanOpacitySpin);
  AddLabelled(row, tr("Diffusion"), SprayCanDiffusionSpin);
  OnValidValue(SprayCanWidthSpin, [](int w) { ToolState().SetSprayWidth(w); });
  OnValidValue(SprayCanOpacitySpin, [](int v) { ToolState().SprayOpacity = v; });
  OnValidValue(SprayCanDiffusionSpin, [](int v) { ToolState().SprayDiffusion = v; });

  page = NewPage(pages_, "ShapesSheet", &row);
  ShapeWidthSpin = NewSpin(page, "ShapeWidthSpin", 1, 500, state.ShapeBorderWidth);
  ShapeShapeCombo = NewPictureCombo(
      page, "ShapeShapeCombo",
      {tr("Line"), tr("Square"), tr("Rectangle"), tr("Circle"), tr("Ellipse")}, ShapePictures());
  ShapeStyleCombo = new QComboBox(page);
  ShapeStyleCombo->setObjectName(QStringLiteral("ShapeStyleCombo"));
  // ApplyShapeSettings tests for index 1 as Filled, so these two items must keep their order.
  ShapeStyleCombo->addItems({tr("Outlined"), tr("Filled")});
  AddLabelled(row, tr("Border"), ShapeWidthSpin);
  AddLabelled(row, tr("Shape"), ShapeShapeCombo);
  AddLabelled(row, tr("Style"), ShapeStyleCombo);
  OnValidValue(ShapeWidthSpin, [](int w) { ToolState().ShapeBorderWidth = w; });
  connect(ShapeShapeCombo, &QComboBox::currentIndexChanged, this, [this] { ApplyShapeSettings(); });
  connect(ShapeStyleCombo, &QComboBox::currentIndexChanged, this, [this] { ApplyShapeSettings(); });

  // This page has no controls, but it must exist: without it the zoom, selection and magic wand
  // pages would each sit one index too low.
  NewPage(pages_, "AddTextSheet", &row);

  page = NewPage(pages_, "ZoomSheet", &row);
  ZoomCombo = new QComboBox(page);
  ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
  // Smallest first: the reductions, then 1:1 .. 15:1, then Fit.
  for (int zoom = kSmallestZoomLevel; zoom <= kMaxMagnification; zoom = ZoomLevelIn(zoom)) {
    // The level travels as item data, so the handler below and ShowZoom need not parse the text.
    ZoomCombo->addItem(QString::fromStdString(ZoomLevelText(zoom)), zoom);
    // Leaves before ZoomLevelIn is asked to step past the maximum, so the loop ends whatever it
    // would return there.
    if (zoom == kMaxMagnification) break;
  }
  // Fit is stored as 0, the value that both the handler below and ShowZoom use for it.
  ZoomCombo->addItem(tr("Fit"), 0);
  AddLabelled(row, tr("Zoom"), ZoomCombo);
  // The activated signal comes from a user's choice, not from setCurrentIndex. ShowZoom can
  // therefore move the box without sending a zoom back to the picture.
  connect(ZoomCombo, &QComboBox::activated, this, [this](int i) {
    TVLPicChildWin* picture = frame_.ActivePictureWindow();
    const int zoom = ZoomCombo->itemData(i).toInt();
    if (!picture) return;
    // A fitted picture may already have the chosen level. SetZoom is still called then, so that
    // picking a fixed level counts as a choice even though the number is the same.
    if (zoom == 0)
      picture->ZoomToFit();
    else if (picture->Zoom() != zoom || picture->Fitted())
      picture->SetZoom(zoom, -1, -1);
  });

  page = NewPage(pages_, "SelectionSheet", &row);
  TransSelBtn = new QToolButton(page);
  TransSelBtn->setObjectName(QStringLiteral("TransSelBtn"));
  TransSelBtn->setCheckable(true);
  TransSelBtn->setIcon(QIcon(QStringLiteral(":/glyphs/SELECTRECT")));
  TransSelBtn->setToolTip(tr("Transparent selection"));
  TransColCombo = new TColourComboSel(page);
  TransColCombo->setObjectName(QStringLiteral("TransColCombo"));
  TransColCombo->setToolTip(tr("Transparent selection colour"));
  // Item 0 is the foreground and item 1 the background. SetForegroundColour and
  // SetBackgroundColour pass these positions to SetColour to recolour the matching item.
  TransColCombo->AddColour(tr("Foreground Colour"), state.ForegroundColour);
  TransColCombo->AddColour(tr("Background Colour"), state.BackgroundColour);
  TransColCombo->setCurrentIndex(1);
  row->addWidget(TransSelBtn);
  AddLabelled(row, tr("Transparent colour"), TransColCombo, &SelectionLabel1);
  connect(TransSelBtn, &QToolButton::toggled, this, [this] { ApplyTransparentSelection(); });
  connect(TransColCombo, &QComboBox::currentIndexChanged, this,
          [](int i) { ToolState().TransparentIsForeground = i == 0; });
  // The toggled signal fires on a change only, so the starting state is applied by hand: the
  // button is unchecked, transparency goes off, and the label and colour box are greyed.
  ApplyTransparentSelection();

  page = NewPage(pages_, "MagicWandSheet", &row);
  MagicWandTolerSpin = NewSpin(page, "MagicWandTolerSpin", 0, 255, state.MagicWandTolerance);
  AddLabelled(row, tr("Tolerance"), MagicWandTolerSpin);
  OnValidValue(MagicWandTolerSpin, [](int v) { ToolState().MagicWandTolerance = v; });
  // Added once the pages are filled, so the stretch comes last in each row and pushes the controls
  // to the left.
  for (int i = 0; i < pages_->count(); ++i)
    pages_->widget(i)->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
}

void TToolPanel::SpecPenActionSelect() {
  TToolState& state = ToolState();
  // With no selection the index is -1, which max turns into 0, the Colour Replace item. Item order
  // must match TSpecialPenAction.
  state.SpecialPenAction =
      static_cast<TSpecialPenAction>(std::max(0, SpecPenActionCombo->currentIndex()));
  const bool tolerance = state.SpecialPenAction == TSpecialPenAction::ColourReplace;
  // Taken from the tool state before the range changes, as the spin edit still shows the previous
  // mode's number.
  const int value = tolerance ? state.SpecialPenTolerance : state.SpecialPenOpacity;
  SpecPenSetting1Label->setText(tolerance ? tr("Tolerance") : tr("Opacity"));
  // The new maximum may clamp the value shown: the mode's own value is put back after it.
  const QSignalBlocker blocker(SpecPenSetting1Spin);
  // Going from tolerance 200 to opacity 50, the new maximum first clamps the display to 100. The
  // blocker keeps that 100 from being written as the opacity, and then 50 is shown. In the other
  // direction the maximum must rise to 255 before 200 can be set.
  SpecPenSetting1Spin->setMaximum(tolerance ? 255 : 100);
  SpecPenSetting1Spin->setValue(value);
}

// Runs for a change in either box and reads both, so kind and style are stored as a pair.
void TToolPanel::ApplyShapeSettings() {
  TToolState& state = ToolState();
  state.ShapeKind = static_cast<TShapeKind>(std::max(0, ShapeShapeCombo->currentIndex()));
  state.ShapeStyle =
      ShapeStyleCombo->currentIndex() == 1 ? TShapeStyle::Filled : TShapeStyle::Outlined;
  // The cursor depends on kind and style, but it is replaced only while the shapes tool is in use;
  // otherwise another tool's cursor would be overwritten.
  if (state.CurrentTool == tiShapes)
    frame_.SetToolCursor(ShapeCursor(state.ShapeKind, state.ShapeStyle));
}

void TToolPanel::ApplyTransparentSelection() {
  const bool on = TransSelBtn->isChecked();
  ToolState().TransparentSelection = on;
  SelectionLabel1->setEnabled(on);
  TransColCombo->setEnabled(on);
}

void TToolPanel::ShowPageFor(TToolIndex tool) {
  // Indexed by tool, so its order must follow TToolIndex and the tool must lie in 0 to 11. Tools 7
  // and 8 share the zoom page, 9 and 10 the selection page, and -1 leaves the current page
  // showing.
  static constexpr int kPageOf[] = {pgPen,    pgFill,      pgSpecialPen, pgSprayCan,
                                    pgShapes, pgAddText,   -1,           pgZoom,
                                    pgZoom,   pgSelection, pgSelection,  pgMagicWand};
  const int page = kPageOf[tool];
  if (page >= 0) pages_->setCurrentIndex(page);
}

void TToolPanel::ShowZoom(int zoom, bool fitted) {
  // Fit is looked up as 0 whatever the actual level is. A level that is not in the list gives -1,
  // and the box keeps its present item.
  const int index = ZoomCombo->findData(fitted ? 0 : zoom);
  if (index >= 0) ZoomCombo->setCurrentIndex(index);
}

// ---- the colour panel -------------------------------------------------------------------

namespace {
// What screen readers call a control and what its tooltip says.
void Describe(QWidget* control, const QString& name, const QString& tip) {
  control->setAccessibleName(name);
  control->setToolTip(tip);
}

// The swatch must stay a direct child of its raised frame, because PickColourWithDialog reaches
// the frame through parentWidget() to make it look pressed.
TColourShow* NewSwatch(QWidget* parent, QVBoxLayout* column, const char* name, const QString& hint,
                       TColor colour) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(2, 2, 2, 2);
  auto* show = new TColourShow(frame);
  show->setObjectName(QLatin1String(name));
  show->setStatusTip(hint);
  show->setFixedSize(30, 20);
  show->SetColour(colour);
  inner->addWidget(show);
  column->addWidget(frame, 0, Qt::AlignHCenter);
  return show;
}
}  // namespace

void TToolPanel::CreateColourPanel(TCollapsingPanel* sidePanel) {
  auto* panel = new QWidget(sidePanel);
  panel->setObjectName(QStringLiteral("ColourPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(3);
  const TToolState& state = ToolState();
  FGColourShow = NewSwatch(panel, column, "FGColourShow",
                           tr("'Click' to select a new foreground colour"), state.ForegroundColour);
  SwapColoursBut = new QToolButton(panel);
  SwapColoursBut->setObjectName(QStringLiteral("SwapColoursBut"));
  SwapColoursBut->setText(QStringLiteral("\u21C5"));
  SwapColoursBut->setStatusTip(tr("Swap Foreground and BackGround colours around"));
  Describe(FGColourShow, tr("Foreground colour"), tr("Foreground colour: click to choose another"));
  Describe(SwapColoursBut, tr("Swap colours"), tr("Swap the foreground and background colours"));
  column->addWidget(SwapColoursBut, 0, Qt::AlignHCenter);
  BGColourShow = NewSwatch(panel, column, "BGColourShow",
                           tr("'Click' to select a new background colour"), state.BackgroundColour);
  ColourSpectrum = new TColourSpectrum(panel);
  ColourSpectrum->setObjectName(QStringLiteral("ColourSpectrum"));
  ColourSpectrum->setStatusTip(tr("Select a colour"));
  Describe(BGColourShow, tr("Background colour"), tr("Background colour: click to choose another"));
  Describe(ColourSpectrum, tr("Colour spectrum"), tr("Colour spectrum: click to pick a colour"));
  // As wide as the side bar leaves it.
  ColourSpectrum->setFixedHeight(80);
  ColourSpectrum->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ColourSpectrum->setCursor(ToolCursorFor(crSmallDropper));
  column->addWidget(ColourSpectrum);
  RecentColorsGrid = new TRecentColorsGrid(panel);
  RecentColorsGrid->setObjectName(QStringLiteral("RecentColorsGrid"));
  RecentColorsGrid->setStatusTip(tr("Select a recently used colour"));
  Describe(RecentColorsGrid, tr("Recent colours"), tr("Recently used colours"));
  RecentColorsGrid->SetColorColCount(kRecentCols);
  RecentColorsGrid->SetColorRowCount(kRecentRows);
  RecentColorsGrid->SetColorColWidth(kRecentCell);
  RecentColorsGrid->SetColorRowHeight(kRecentCell);
  RecentColorsGrid->setCursor(ToolCursorFor(crSmallDropper));
  column->addWidget(RecentColorsGrid, 0, Qt::AlignHCenter);

  RGBPanel = new QFrame(panel);
  RGBPanel->setObjectName(QStringLiteral("RGBPanel"));
  auto* readout = new QVBoxLayout(RGBPanel);
  readout->setContentsMargins(0, 0, 0, 0);
  readout->setSpacing(0);
  RedLabel = new QLabel(RGBPanel);
  GreenLabel = new QLabel(RGBPanel);
  BlueLabel = new QLabel(RGBPanel);
  ColourShow = new TColourShow(RGBPanel);
  ColourShow->setFixedHeight(10);
  // The casts give the list one element type, which the differing widget classes would not provide
  // by themselves.
  for (QWidget* w : {static_cast<QWidget*>(RedLabel), static_cast<QWidget*>(GreenLabel),
                     static_cast<QWidget*>(BlueLabel), static_cast<QWidget*>(ColourShow)})
    readout->addWidget(w);
  // Stays hidden until ShowColourReadout has a colour to show.
  RGBPanel->hide();
  column->addWidget(RGBPanel);
  column->addStretch(1);
  // A widget can have one layout only, so an existing one is reused and a new one is made just
  // when there is none.
  if (auto* layout = sidePanel->layout())
    layout->addWidget(panel);
  else
    (new QVBoxLayout(sidePanel))->addWidget(panel);

  for (QObject* watched : {static_cast<QObject*>(FGColourShow), static_cast<QObject*>(BGColourShow),
                           static_cast<QObject*>(ColourSpectrum)})
    watched->installEventFilter(this);
  connect(SwapColoursBut, &QToolButton::clicked, this, [this] {
    // Both colours are copied first, since the first call overwrites the foreground. With black
    // and white, reading it afterwards would give white for both.
    const TColor foreground = ToolState().ForegroundColour;
    const TColor background = ToolState().BackgroundColour;
    SetForegroundColour(background, TSpectrumMark::Mark);
    SetBackgroundColour(foreground, TSpectrumMark::Mark);
  });
  RecentColorsGrid->OnColorDown = [this](TRecentColorsGrid*, Qt::MouseButton button,
                                         Qt::KeyboardModifiers, TColor colour) {
    // A left press sets the foreground; any other button sets the background, as on the spectrum.
    if (button == Qt::LeftButton)
      SetForegroundColour(colour, TSpectrumMark::Mark);
    else
      SetBackgroundColour(colour, TSpectrumMark::Mark);
  };
  RecentColorsGrid->OnMouseLeave = [this](QWidget*) { HideColourReadout(); };
  FGColourShow->OnMouseEnter = [this](QWidget*) {
    ShowColourReadout(ToolState().ForegroundColour);
  };
  BGColourShow->OnMouseEnter = [this](QWidget*) {
    ShowColourReadout(ToolState().BackgroundColour);
  };
  FGColourShow->OnMouseLeave = [this](QWidget*) { HideColourReadout(); };
  BGColourShow->OnMouseLeave = [this](QWidget*) { HideColourReadout(); };
  ColourSpectrum->OnMouseLeave = [this](QWidget*) { HideColourReadout(); };
  // Without tracking, Qt sends move events only while a button is held, and the readout would not
  // follow a hovering pointer.
  RecentColorsGrid->setMouseTracking(true);
  RecentColorsGrid->installEventFilter(this);
  ColourSpectrum->setMouseTracking(true);
  // While the side panel is collapsed, its bar shows the two current colours in place of the
  // hidden swatches.
  sidePanel->OnDrawSizingBar = [this](TCollapsingPanel*, QPainter& painter, const QRect& bar) {
    DrawCollapsedBar(painter, bar);
  };
}

bool TToolPanel::eventFilter(QObject* watched, QEvent* event) {
  // Other event types are passed on here, which also makes the cast to QMouseEvent below valid.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
    return QObject::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  if (watched == ColourSpectrum) {
    // The press sets the colour and then, like a move, updates the readout. The event still goes
    // on to the spectrum itself.
    if (type == QEvent::MouseButtonPress) SpectrumPress(at, mouse->button());
    ShowColourReadout(ColourSpectrum->PixelColour(at.x(), at.y()));
  } else if (watched == RecentColorsGrid && type == QEvent::MouseMove) {
    ShowColourReadout(RecentColorsGrid->ColourAtPoint(at.x(), at.y()));
  } else if (type == QEvent::MouseButtonPress &&
             (watched == FGColourShow || watched == BGColourShow)) {
    // The comparison above proves that the watched object is one of the two swatches, so the cast
    // holds. The press is consumed, as the dialog has already dealt with it.
    PickColourWithDialog(static_cast<TColourShow*>(watched), watched == FGColourShow);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TToolPanel::SpectrumPress(QPoint at, Qt::MouseButton button) {
  const TColor colour = ColourSpectrum->PixelColour(at.x(), at.y());
  // A negative colour means there is none at this point; the mark and the current colours then
  // stay as they are.
  if (colour < 0) return;
  // The mark goes to the exact point pressed. NoMark below then keeps SetColour from placing it
  // again by colour.
  ColourSpectrum->SetMarkPoint(at);
  if (button == Qt::LeftButton)
    SetForegroundColour(colour, TSpectrumMark::NoMark);
  else
    SetBackgroundColour(colour, TSpectrumMark::NoMark);
}

void TToolPanel::PickColourWithDialog(TColourShow* show, bool foreground) {
  auto* frame = qobject_cast<QFrame*>(show->parentWidget());
  // The frame looks pressed while the modal dialog is open. It is raised again before the result
  // is checked, so cancelling does not leave it sunken.
  if (frame) frame->setFrameShadow(QFrame::Sunken);
  const TColor current = foreground ? ToolState().ForegroundColour : ToolState().BackgroundColour;
  const QColor chosen = QColorDialog::getColor(QColorOf(current), &frame_);
  if (frame) frame->setFrameShadow(QFrame::Raised);
  // A cancelled dialog returns an invalid colour, and nothing changes.
  if (!chosen.isValid()) return;
  // QColor's channels are 0..255.
  const TColor colour =
      RGBColor(static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()),
               static_cast<uint8_t>(chosen.blue()));
  if (foreground)
    SetForegroundColour(colour, TSpectrumMark::Mark);
  else
    SetBackgroundColour(colour, TSpectrumMark::Mark);
}

void TToolPanel::SetForegroundColour(TColor colour, TSpectrumMark mark) {
  SetColour(ToolState().ForegroundColour, FGColourShow, 0, colour, mark);
}

void TToolPanel::SetBackgroundColour(TColor colour, TSpectrumMark mark) {
  SetColour(ToolState().BackgroundColour, BGColourShow, 1, colour, mark);
}

void TToolPanel::SetColour(TColor& current, TColourShow* show, int transparentItem, TColor colour,
                           TSpectrumMark mark) {
  // Setting the same colour again must not push it into the recent colours.
  if (colour == current) return;
  // Has to precede the assignment: current refers to the tool state's own field, so the replaced
  // colour is gone after the next line.
  RecentColorsGrid->Promote(current);
  current = colour;
  show->SetColour(colour);
  if (mark == TSpectrumMark::Mark) ColourSpectrum->SetSpectrumColour(colour);
  TransColCombo->SetItemColour(transparentItem, colour);
  // The collapsed bar paints both colours itself and would otherwise keep showing the old one; an
  // expanded panel needs no such repaint.
  if (!sidePanel_->Expanded()) sidePanel_->update();
}

void TToolPanel::ShowColourReadout(TColor colour) {
  // With a negative colour the last readout stays as it was, rather than showing meaningless
  // channels.
  if (colour < 0) return;
  RedLabel->setText(QStringLiteral("R: %1").arg(RedOf(colour)));
  GreenLabel->setText(QStringLiteral("G: %1").arg(GreenOf(colour)));
  BlueLabel->setText(QStringLiteral("B: %1").arg(BlueOf(colour)));
  ColourShow->SetColour(colour);
  RGBPanel->show();
}

void TToolPanel::HideColourReadout() {
  RGBPanel->hide();
}

void TToolPanel::DrawCollapsedBar(QPainter& painter, const QRect& bar) {
  if (sidePanel_->Expanded()) return;
  const int l = bar.left(), t = bar.top(), r = bar.left() + bar.width(), w = bar.width();
  // A bar at 0,0 with width 10 gives corners 2,2 and 7,7, both inclusive, so a square of 6 pixels.
  // The lower square starts 8 pixels further down, which leaves a gap of 2.
  const QRect upper(QPoint(l + 2, t + 2), QPoint(r - 2 - 1, t + w - 2 - 1));
  const QRect lower = upper.translated(0, w - 2);
  for (const auto& [rect, colour] : {std::pair{upper, ToolState().ForegroundColour},
                                     std::pair{lower, ToolState().BackgroundColour}}) {
    painter.fillRect(rect, QColorOf(colour));
    // A sunken outer edge: shadow top and left, highlight bottom and right.
    painter.setPen(sidePanel_->palette().color(QPalette::Dark));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // The light lines are drawn last, so they cover the dark ones at the top-right and bottom-left
    // corners.
    painter.setPen(sidePanel_->palette().color(QPalette::Light));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
  }
}

// ---- the add-text dialog and the stored values -------------------------------------------

TAddTextDialog& TToolPanel::AddTextDialog() {
  // Created on first use and then kept, so its recent texts last between calls. Until then the
  // pointer is null, which WriteSettings checks.
  if (!addTextDialog_) {
    addTextDialog_ = new TAddTextDialog(&frame_);
    addTextDialog_->setObjectName(QStringLiteral("AddTextDialog"));
  }
  return *addTextDialog_;
}

void TToolPanel::ReadSettings(TXMLRegistryFile& settings) {
  if (settings.OpenKey(QString::fromLatin1(kKeyRecentText), TOpenKeyMode::Existing)) {
    TAddTextDialog& dialog = AddTextDialog();
    // The maximum must be set before the texts are read, because it limits the loop below.
    if (settings.ValueExists(QString::fromLatin1(kValMaxRecentList)))
      dialog.SetMaxRecent(settings.ReadInteger(QString::fromLatin1(kValMaxRecentList)));
    QStringList texts;
    // Reads consecutive numbers until the maximum is reached or a number is missing. If the third
    // is absent, a stored fourth is not read.
    for (int n = kRecentTextFirstNumber; texts.size() < dialog.MaxRecent(); ++n) {
      const QString name = NumberedValueName(kValRecentTextStem, n);
      if (!settings.ValueExists(name)) break;
      texts << settings.ReadString(name);
    }
    dialog.SetRecentTexts(texts);
  }
  if (settings.OpenKey(QString::fromLatin1(kKeyRecentColours), TOpenKeyMode::Existing))
    for (int i = 0; i < kRecentColourCount; ++i) {
      const QString name = NumberedValueName(kValColourStem, kRecentColourFirstNumber + i);
      // Each number belongs to a fixed cell, so a missing value leaves that cell as it is and
      // reading goes on with the next.
      if (settings.ValueExists(name)) RecentColorsGrid->SetColourAt(i, settings.ReadInteger(name));
    }
}

void TToolPanel::WriteSettings(TXMLRegistryFile& settings) const {
  // Tests the pointer instead of calling AddTextDialog(), which would create the dialog just to
  // save it. If it was never created, no text values are written.
  if (settings.OpenKey(QString::fromLatin1(kKeyRecentText), TOpenKeyMode::MayCreate) &&
      addTextDialog_) {
    settings.WriteInteger(QString::fromLatin1(kValMaxRecentList), addTextDialog_->MaxRecent());
    const QStringList& texts = addTextDialog_->RecentTexts();
    for (int i = 0; i < texts.size(); ++i)
      settings.WriteString(NumberedValueName(kValRecentTextStem, kRecentTextFirstNumber + i),
                           texts[i]);
  }
  // Cells are written by position under the same numbers that ReadSettings uses, so each colour
  // returns to its own cell.
  if (settings.OpenKey(QString::fromLatin1(kKeyRecentColours), TOpenKeyMode::MayCreate))
    for (int i = 0; i < kRecentColourCount; ++i)
      settings.WriteInteger(NumberedValueName(kValColourStem, kRecentColourFirstNumber + i),
                            static_cast<int>(RecentColorsGrid->GetColourAt(i)));
}

}  // namespace vl
