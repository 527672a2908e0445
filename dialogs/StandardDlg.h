// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The three dialogs that ask for picture dimensions, on their own base `TSizeDialog`:
/// `TNewPicForm`, `TResizePicForm` and
/// `TEnlargeCanvasForm`.

#include <functional>
#include <map>

#include <QDialog>

#include "controls/AdvancedCombos.h"
#include "controls/StandardDialog.h"
#include "imaging/Types.h"

class QAction;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vl {

class TXBitmap;

/// The base of the dialogs that ask for picture dimensions: a group box whose form starts with
/// the Width and Height edits. A typed size counts when its edit loses the focus (or at OK):
/// one below the minimum keeps the size held, or with RaiseToMinimum becomes the minimum; the
/// edit then shows the size held. OK needs a whole number in both edits.
class TSizeDialog : public TStandardDialog {
  Q_OBJECT
 public:
  int NewWidth() const { return newWidth_; }
  int NewHeight() const { return newHeight_; }
  QLineEdit* WidthEdit() const { return widthEdit_; }
  QLineEdit* HeightEdit() const { return heightEdit_; }

 protected:
  struct TSizeRules {
    int MinWidth = 1;
    int MinHeight = 1;
    bool RaiseToMinimum = false;
    const char* InvalidMessage = "";  ///< at OK, when an edit holds no whole number
  };

  TSizeDialog(QWidget* owner, const QString& groupTitle, int width, int height,
              const TSizeRules& rules);

  QGroupBox* Group() const { return group_; }
  /// For the rows below the two edits.
  QFormLayout* Form() const { return form_; }
  const TSizeRules& Rules() const { return rules_; }

  void OKButtonClick() override;
  /// A whole number typed goes to SetNewWidth, anything else is left for OK to refuse.
  virtual void WidthEditExit();
  virtual void HeightEditExit();
  void SetNewWidth(long long value);
  void SetNewHeight(long long value);

 private:
  int Accepted(long long value, int held, int minimum) const;

  TSizeRules rules_;
  int newWidth_;
  int newHeight_;
  QGroupBox* group_;
  QFormLayout* form_;
  QLineEdit* widthEdit_;
  QLineEdit* heightEdit_;
};

/// "New Picture": the size (600 x 400 unless given) and the canvas colour of a new picture.
class TNewPicForm : public TSizeDialog {
  Q_OBJECT
 public:
  static constexpr int kDefaultWidth = 600;
  static constexpr int kDefaultHeight = 400;

  /// Sizes of 0 or less mean 600 and 400. The colour list offers the given foreground and
  /// background colours first and selects the background colour.
  TNewPicForm(QWidget* owner, int width, int height, TColor foreground = clBlack,
              TColor background = clWhite);

  /// The colour of the selected entry of `ColourCombo`.
  TColor SelectedColour() const;
  TColourComboSel* ColourCombo() const { return colourCombo_; }

 private:
  TColourComboSel* colourCombo_;
};

/// "Resize Picture" / "Resample Picture" (the caller sets the caption): a new size for a
/// picture, optionally keeping the aspect ratio width / height.
class TResizePicForm : public TSizeDialog {
  Q_OBJECT
 public:
  /// Throws std::runtime_error "Invalid picture dimensions" without a picture or with an
  /// empty one.
  TResizePicForm(QWidget* owner, const TXBitmap* picture);

  double Ratio() const { return ratio_; }

  QCheckBox* AspRatioCBox() const { return aspRatioCBox_; }
  QLineEdit* AspRatioEdit() const { return aspRatioEdit_; }

 protected:
  void AspRatioCBoxClick();
  void WidthEditExit() override;
  void HeightEditExit() override;
  void AspRatioEditExit();

 private:
  void SetRatio(double value);
  /// While the box is ticked: the height follows a valid width, else the width a valid height.
  void KeepRatio();
  void HeightFromWidth();
  void WidthFromHeight();

  double ratio_ = 1;
  QCheckBox* aspRatioCBox_;
  QLineEdit* aspRatioEdit_;
};

/// "Enlarge canvas": a new canvas size no smaller than the current one, centred or not.
class TEnlargeCanvasForm : public TSizeDialog {
  Q_OBJECT
 public:
  /// Throws std::runtime_error "Invalid picture dimensions" for a size of 0 or less.
  TEnlargeCanvasForm(QWidget* owner, int width, int height);

  int MinWidth() const { return Rules().MinWidth; }
  int MinHeight() const { return Rules().MinHeight; }
  bool CenterPicture() const;

  QCheckBox* CenterPicCBox() const { return centerPicCBox_; }

 private:
  QCheckBox* centerPicCBox_;
};

}  // namespace vl
