// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The frame's tool-settings pages (one per tool, under the tool bars) and the colour panel of
/// the side bar: every control that sets the program-wide tool state. The main frame owns one
/// and forwards the tools' colour requests to it.

#include <array>

#include <QObject>
#include <QStringList>

#include "documents/VLChildClasses.h"
#include "editing/ToolState.h"
#include "imaging/Types.h"

class QComboBox;
class QFont;
class QFrame;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace vl {

class TAddTextDialog;
class TAdvancedComboBox;
class TCollapsingPanel;
class TColourComboSel;
class TColourShow;
class TColourSpectrum;
class TRecentColorsGrid;
class TVermiluxMain;
class TXMLRegistryFile;
class TXPanel;
class TXSpinEdit;

class TToolPanel : public QObject {
  Q_OBJECT
 public:
  /// The settings pages go into settingsPanel, the colour panel into sidePanel.
  TToolPanel(TVermiluxMain& frame, TXPanel* settingsPanel, TCollapsingPanel* sidePanel);
  ~TToolPanel() override;

  /// The page of a tool (the Dropper keeps the page shown).
  void ShowPageFor(TToolIndex tool);
  /// The zoom box follows the active picture window (a zoom level, or Fit).
  void ShowZoom(int zoom, bool fitted);

  void SetForegroundColour(TColor colour, TSpectrumMark mark);
  void SetBackgroundColour(TColor colour, TSpectrumMark mark);
  void ShowColourReadout(TColor colour);
  void HideColourReadout();
  TAddTextDialog& AddTextDialog();

  /// The recent texts (with their maximum) and the recent colours.
  void ReadSettings(TXMLRegistryFile& settings);
  void WriteSettings(TXMLRegistryFile& settings) const;

  // The controls, by their names.
  QStackedWidget* Pages() const { return pages_; }
  TXSpinEdit* PenWidthSpin = nullptr;
  TAdvancedComboBox* PenShapeCombo = nullptr;
  TXSpinEdit* FillTolerSpin = nullptr;
  TAdvancedComboBox* SpecPenActionCombo = nullptr;
  TXSpinEdit* SpecPenWidthSpin = nullptr;
  TAdvancedComboBox* SpecPenShapeCombo = nullptr;
  QLabel* SpecPenSetting1Label = nullptr;
  TXSpinEdit* SpecPenSetting1Spin = nullptr;
  TXSpinEdit* SprayCanWidthSpin = nullptr;
  TXSpinEdit* SprayCanOpacitySpin = nullptr;
  TXSpinEdit* SprayCanDiffusionSpin = nullptr;
  TXSpinEdit* ShapeWidthSpin = nullptr;
  TAdvancedComboBox* ShapeShapeCombo = nullptr;
  QComboBox* ShapeStyleCombo = nullptr;
  QComboBox* ZoomCombo = nullptr;
  QToolButton* TransSelBtn = nullptr;
  QLabel* SelectionLabel1 = nullptr;
  TColourComboSel* TransColCombo = nullptr;
  TXSpinEdit* MagicWandTolerSpin = nullptr;
  TColourShow* FGColourShow = nullptr;
  TColourShow* BGColourShow = nullptr;
  QToolButton* SwapColoursBut = nullptr;
  TColourSpectrum* ColourSpectrum = nullptr;
  TRecentColorsGrid* RecentColorsGrid = nullptr;
  QFrame* RGBPanel = nullptr;
  QLabel* RedLabel = nullptr;
  QLabel* GreenLabel = nullptr;
  QLabel* BlueLabel = nullptr;
  TColourShow* ColourShow = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum TPage {
    pgPen,
    pgFill,
    pgSpecialPen,
    pgSprayCan,
    pgShapes,
    pgAddText,
    pgZoom,
    pgSelection,
    pgMagicWand,
    pgCount
  };
  void CreatePages(TXPanel* settingsPanel);
  void CreateColourPanel(TCollapsingPanel* sidePanel);
  void SpecPenActionSelect();
  void ApplyShapeSettings();
  void ApplyTransparentSelection();
  void PickColourWithDialog(TColourShow* show, bool foreground);
  void SpectrumPress(QPoint at, Qt::MouseButton button);
  /// Current (the foreground or background colour) becomes colour: the replaced one to the
  /// recent colours, the swatch and the transparent-colour item updated.
  void SetColour(TColor& current, TColourShow* show, int transparentItem, TColor colour,
                 TSpectrumMark mark);
  void DrawCollapsedBar(QPainter& painter, const QRect& bar);

  TVermiluxMain& frame_;
  TCollapsingPanel* sidePanel_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  TAddTextDialog* addTextDialog_ = nullptr;
};

}  // namespace vl
