/*
 * Lets the user pick a brightness percentage, which the base class holds as a double. The
 * overrides here turn that value into a track bar position and into the spin edit's number, and
 * read it back from the typed text. ApplyEffect brightens the small preview, while the Preview
 * button asks the document window to brighten with the same percentage.
 */
#include "dialogs/AdjBrightDlg.h"

#include <QLineEdit>

#include "controls/TextRoutines.h"
#include "controls/XSpinEdits.h"
#include "imaging/Adjustments.h"

namespace vl {

TAdjBrightDialog::TAdjBrightDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TTrackBarAdjDialog(owner, win, std::move(settings)) {
  setWindowTitle(tr("Adjust Brightness"));
  bFactorSpin_ = new TXSpinEdit(SettingsPanel());
  bFactorSpin_->setObjectName(QStringLiteral("BFactorSpin"));
  bFactorSpin_->setToolTip(tr("Brightness factor"));
  // The edit takes wider numbers than the range, so that a typed 250 is held as 100; four
  // characters, so that -100 fits.
  bFactorSpin_->setRange(-999, 9999);
  bFactorSpin_->Editor()->setMaxLength(4);
  AddValueControls(tr("Brightness (%)"), bFactorSpin_, -100, 100);
  connect(bFactorSpin_, &QSpinBox::textChanged, this, [this] { SpinEditChange(); });
  // This has to follow the controls: it puts the Preview button below them and makes the reduced
  // copy before the starting value is set.
  PrepareDialog();
  StartWith(10);
}

// The cast drops any fraction towards zero, so 12.7 becomes 12 and -12.7 becomes -12.
int TAdjBrightDialog::ValueToPosition(double value) const {
  return static_cast<int>(value);
}

double TAdjBrightDialog::PositionToValue(int position) const {
  return position;
}

double TAdjBrightDialog::ClampValue(double value) const {
  return Clamp(value, -100.0, 100.0);
}

std::optional<double> TAdjBrightDialog::SpinValue() const {
  if (const auto value = IntegerFromText(bFactorSpin_->cleanText())) return *value;
  return std::nullopt;
}

void TAdjBrightDialog::SetSpinValue(double value) {
  bFactorSpin_->setValue(static_cast<int>(value));
}

void TAdjBrightDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyBrighten(preview, Percent(), {}, mask);
}

// Text that is not an integer leaves the dialog open after the message, so the entry can be
// corrected.
void TAdjBrightDialog::OKButtonClick() {
  if (!IsIntegerText(bFactorSpin_->cleanText())) {
    ShowInvalidMessage(tr("The brightness factor is invalid"));
    return;
  }
  accept();
}

void TAdjBrightDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewBrighten(Percent()); });
}

}  // namespace vl
