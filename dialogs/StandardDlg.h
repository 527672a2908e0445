#pragma once
/// The three dialogs that ask for picture dimensions: `TNewPicForm`, `TResizePicForm` and
/// `TEnlargeCanvasForm`.

#include <functional>
#include <map>

#include <QDialog>

#include "controls/AdvancedCombos.h"
#include "controls/StandardDialog.h"
#include "imaging/Types.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vl {

class TXBitmap;

/// "New Picture": the size (600 x 400 unless given) and the canvas colour of a new picture.
class TNewPicForm : public TStandardDialog {
  Q_OBJECT
 public:
  static constexpr int kDefaultWidth = 600;
  static constexpr int kDefaultHeight = 400;

  /// Sizes of 0 or less mean 600 and 400. The colour list offers the given foreground and
  /// background colours first and selects the background colour.
  TNewPicForm(QWidget* owner, int width, int height, TColor foreground = clBlack,
              TColor background = clWhite);

  int NewWidth() const { return newWidth_; }
  int NewHeight() const { return newHeight_; }
  /// The colour of the selected entry of `ColourCombo`.
  TColor SelectedColour() const;

  QLineEdit* WidthEdit() const { return widthEdit_; }
  QLineEdit* HeightEdit() const { return heightEdit_; }
  TColourComboSel* ColourCombo() const { return colourCombo_; }

 protected:
  void OKButtonClick() override;
  void WidthEditExit();
  void HeightEditExit();

 private:
  void SetNewWidth(int value);
  void SetNewHeight(int value);

  int newWidth_ = kDefaultWidth;
  int newHeight_ = kDefaultHeight;
  QLineEdit* widthEdit_;
  QLineEdit* heightEdit_;
  TColourComboSel* colourCombo_;
};

/// "Resize Picture" / "Resample Picture" (the caller sets the caption): a new size for a
/// picture, optionally keeping the aspect ratio width / height.
class TResizePicForm : public TStandardDialog {
  Q_OBJECT
 public:
  /// Throws std::runtime_error "Invalid picture dimensions" without a picture or with an
  /// empty one.
  TResizePicForm(QWidget* owner, const TXBitmap* picture);

  int NewWidth() const { return newWidth_; }
  int NewHeight() const { return newHeight_; }
  double Ratio() const { return ratio_; }

  QLineEdit* WidthEdit() const { return widthEdit_; }
  QLineEdit* HeightEdit() const { return heightEdit_; }
  QCheckBox* AspRatioCBox() const { return aspRatioCBox_; }
  QLineEdit* AspRatioEdit() const { return aspRatioEdit_; }

 protected:
  void OKButtonClick() override;
  void AspRatioCBoxClick();
  void WidthEditExit();
  void HeightEditExit();
  void AspRatioEditExit();

 private:
  void SetNewWidth(long long value);
  void SetNewHeight(long long value);
  void SetRatio(double value);
  /// While the box is ticked: the height follows a valid width, else the width a valid height.
  void KeepRatio();
  void HeightFromWidth();
  void WidthFromHeight();

  int newWidth_ = 0;
  int newHeight_ = 0;
  double ratio_ = 1;
  QLineEdit* widthEdit_;
  QLineEdit* heightEdit_;
  QCheckBox* aspRatioCBox_;
  QLineEdit* aspRatioEdit_;
};

/// "Enlarge canvas": a new canvas size no smaller than the current one, centred or not.
class TEnlargeCanvasForm : public TStandardDialog {
  Q_OBJECT
 public:
  /// Throws std::runtime_error "Invalid picture dimensions" for a size of 0 or less.
  TEnlargeCanvasForm(QWidget* owner, int width, int height);

  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  int NewWidth() const { return newWidth_; }
  int NewHeight() const { return newHeight_; }
  bool CenterPicture() const;

  QLineEdit* WidthEdit() const { return widthEdit_; }
  QLineEdit* HeightEdit() const { return heightEdit_; }
  QCheckBox* CenterPicCBox() const { return centerPicCBox_; }

 protected:
  void OKButtonClick() override;
  void WidthEditExit();
  void HeightEditExit();

 private:
  void SetNewWidth(int value);
  void SetNewHeight(int value);

  int minWidth_;
  int minHeight_;
  int newWidth_;
  int newHeight_;
  QLineEdit* widthEdit_;
  QLineEdit* heightEdit_;
  QCheckBox* centerPicCBox_;
};

}  // namespace vl
