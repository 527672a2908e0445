// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VLPinnedFrm.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMoveEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/XPanels.h"

namespace vl {

namespace {

// The value names under a pane's key.
constexpr char kValPinned[] = "Pinned";
constexpr char kValLeft[] = "Left";
constexpr char kValTop[] = "Top";
constexpr char kValWidth[] = "Width";
constexpr char kValHeight[] = "Height";
constexpr char kValXDiff[] = "XDiff";
constexpr char kValYDiff[] = "YDiff";
// Whether the pane was docked, so that a restart finds it where it was.
constexpr char kValDocked[] = "Docked";

constexpr char kPinHint[] = "%1 Viewer %2 Vermilux window|%1 Viewer %2 Vermilux window";

QSize PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualSize() : QSize(1024, 768);
}

std::function<QSize()>& ScreenSizeSource() {
  static std::function<QSize()> source = PrimaryScreenSize;
  return source;
}

QSize ScreenSize() {
  return ScreenSizeSource()();
}

// The window's size with its frame; before the window is made, the platform knows no frame.
QSize WindowSize(const QWidget& window) {
  return window.windowHandle() ? window.frameGeometry().size() : window.size();
}

}  // namespace

TVLBasePinnedForm::TVLBasePinnedForm(TDockingPanel* targetPanel, const QString& settingsKey,
                                     QWidget* mainFrame, TSettingsOpener settings)
    : TDockingPanelClient(targetPanel, mainFrame),
      mainFrame_(mainFrame),
      settingsKey_(settingsKey),
      settings_(std::move(settings)) {
  resize(kDesignedClientWidth, kDesignedClientHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  clientArea_ = new QWidget(this);
  clientArea_->setObjectName("ClientArea");
  column->addWidget(clientArea_, 1);
  pinButtonPanel_ = new TXPanel(this);
  pinButtonPanel_->setObjectName("PinButtonPanel");
  pinButtonPanel_->SetBevelOuter(TPanelBevel::None);
  pinButtonPanel_->setFixedHeight(kPinButtonPanelHeight);
  column->addWidget(pinButtonPanel_);
  auto* buttons = new QHBoxLayout(pinButtonPanel_);
  buttons->setContentsMargins(0, kButtonTop, 0, 0);
  buttons->setSpacing(1);
  buttons->addStretch(1);
  pinSB_ = new QToolButton(pinButtonPanel_);
  pinSB_->setObjectName("PinSB");
  pinSB_->setCheckable(true);
  pinSB_->setAutoRaise(true);
  pinSB_->setIcon(QIcon(QStringLiteral(":/glyphs/PIN")));
  pinSB_->setFixedSize(kButtonWidth, kButtonHeight);
  buttons->addWidget(pinSB_, 0, Qt::AlignTop);
  connect(pinSB_, &QToolButton::clicked, this, &TVLBasePinnedForm::PinSBClick);

  savedWidth_ = width();
  savedHeight_ = height();
  UpdatePinHint();
  if (settingsKey_.trimmed().isEmpty())
    SetPinned(pinSB_->isChecked());
  else
    WithSettings(TOpenKeyMode::Existing, [this](TSettingsStore& s) { LoadPaneSettings(s); });
  resize(savedWidth_, savedHeight_);
  if (savedLeft_ >= 0 && savedTop_ >= 0) {
    move(ClampLeft(savedLeft_), ClampTop(savedTop_));
    placed_ = true;
  }
  if (savedDocked_) DockToPanel();
}

void TVLBasePinnedForm::SetScreenSizeSource(std::function<QSize()> source) {
  ScreenSizeSource() = source ? std::move(source) : PrimaryScreenSize;
}

TVLBasePinnedForm::~TVLBasePinnedForm() {
  mainFrame_ = nullptr;
  if (!settingsSaved_) SaveSettings();
}

void TVLBasePinnedForm::SaveSettings() {
  settingsSaved_ = true;
  WithSettings(TOpenKeyMode::MayCreate, [this](TSettingsStore& s) { SavePaneSettings(s); });
}

bool TVLBasePinnedForm::WithSettings(TOpenKeyMode mode,
                                     const std::function<void(TSettingsStore&)>& body) {
  if (settingsKey_.trimmed().isEmpty() || !settings_) return false;
  std::unique_ptr<TSettingsStore> store = settings_();
  if (!store || !store->OpenKey(settingsKey_, mode)) return false;
  body(*store);
  return true;
}

void TVLBasePinnedForm::LoadPaneSettings(TSettingsStore& store) {
  if (store.ValueExists(kValPinned)) SetPinned(store.ReadBool(kValPinned));
  if (store.ValueExists(kValLeft)) savedLeft_ = store.ReadInteger(kValLeft);
  if (store.ValueExists(kValTop)) savedTop_ = store.ReadInteger(kValTop);
  if (store.ValueExists(kValWidth))
    savedWidth_ = std::max(store.ReadInteger(kValWidth), static_cast<int>(kMinExtent));
  if (store.ValueExists(kValHeight))
    savedHeight_ = std::max(store.ReadInteger(kValHeight), static_cast<int>(kMinExtent));
  if (store.ValueExists(kValXDiff)) xDiff_ = store.ReadInteger(kValXDiff);
  if (store.ValueExists(kValYDiff)) yDiff_ = store.ReadInteger(kValYDiff);
  if (store.ValueExists(kValDocked)) savedDocked_ = store.ReadBool(kValDocked);
}

void TVLBasePinnedForm::SavePaneSettings(TSettingsStore& store) {
  store.WriteBool(kValPinned, pinned_);
  // A docked pane keeps its floating place for the next time it floats.
  const QRect floating =
      Docked() ? QRect(savedLeft_, savedTop_, savedWidth_, savedHeight_) : QRect(pos(), size());
  store.WriteInteger(kValLeft, floating.left());
  store.WriteInteger(kValTop, floating.top());
  store.WriteInteger(kValWidth, floating.width());
  store.WriteInteger(kValHeight, floating.height());
  store.WriteInteger(kValXDiff, xDiff_);
  store.WriteInteger(kValYDiff, yDiff_);
  store.WriteBool(kValDocked, Docked());
}

void TVLBasePinnedForm::DockToPanel() {
  if (!Docked() && isWindow()) {
    // Where the pane floated, for the settings.
    savedLeft_ = x();
    savedTop_ = y();
    savedWidth_ = width();
    savedHeight_ = height();
  }
  TDockingPanelClient::DockToPanel();
}

void TVLBasePinnedForm::SetDocked(bool value) {
  // Dragged out of the panel: the drop is the pane's new place, from which the offset is
  // taken once the pane is a window there (its move reaches it only when it is shown).
  if (!value && Docked()) takeOffsetAtShow_ = true;
  TDockingPanelClient::SetDocked(value);
  pinSB_->setVisible(!value);
}

void TVLBasePinnedForm::SetPinned(bool value) {
  if (pinned_ == value) return;
  pinned_ = value;
  pinSB_->setChecked(value);
  UpdatePinHint();
}

void TVLBasePinnedForm::PinSBClick() {
  pinned_ = pinSB_->isChecked();
  UpdatePinHint();
}

void TVLBasePinnedForm::UpdatePinHint() {
  const bool down = pinSB_->isChecked();
  SetHint(pinSB_,
          QString::fromLatin1(kPinHint).arg(down ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                                            down ? QStringLiteral("from") : QStringLiteral("to")));
}

void TVLBasePinnedForm::AddPanelButton(QToolButton* button) {
  auto* buttons = static_cast<QHBoxLayout*>(pinButtonPanel_->layout());
  button->setParent(pinButtonPanel_);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setAutoRaise(true);
  buttons->insertWidget(panelButtons_++, button, 0, Qt::AlignTop);
}

int TVLBasePinnedForm::ClampLeft(int x) const {
  const int limit = ScreenSize().width() - WindowSize(*this).width();
  if (x < 0) return 0;
  return x <= limit ? x : limit;
}

int TVLBasePinnedForm::ClampTop(int y) const {
  const int limit = ScreenSize().height() - WindowSize(*this).height();
  if (y < 0) return 0;
  return y <= limit ? y : limit;
}

bool TVLBasePinnedForm::ProgramMove() const {
  return moving_ || showing_ || TDockingPanelClient::ProgramMove();
}

void TVLBasePinnedForm::MovePaneTo(int x, int y) {
  if (moving_) return;
  struct TMoving {
    bool& Flag;
    ~TMoving() { Flag = false; }
  } moving{moving_ = true};
  const int left = ClampLeft(x);
  const int top = ClampTop(y);
  if (left != pos().x() || top != pos().y()) move(left, top);
}

QPoint TVLBasePinnedForm::PinnedPosition() const {
  return {mainFrame_->x() + mainFrame_->width() - xDiff_ - width(), mainFrame_->y() - yDiff_};
}

void TVLBasePinnedForm::FollowMainFrame() {
  if (!pinned_ || Docked() || !mainFrame_) return;
  const QPoint to = PinnedPosition();
  MovePaneTo(to.x(), to.y());
}

// Left and top are the window's, frame included (where move puts it); widths are the client's.
// The platform tells the frame's size only once the window is on the screen, so an offset
// measured with the frame would shift by it between a hidden pane and a shown one.
void TVLBasePinnedForm::RecordOffset() {
  if (!mainFrame_ || moving_ || showing_ || Docked() || !isWindow()) return;
  xDiff_ = (mainFrame_->x() + mainFrame_->width()) - (x() + width());
  yDiff_ = mainFrame_->y() - y();
}

void TVLBasePinnedForm::setVisible(bool visible) {
  if (visible && isHidden() && isWindow() && mainFrame_) {
    if (!placed_) {
      // No place of its own yet: centred on the main frame.
      QRect frame(QPoint(), WindowSize(*this));
      frame.moveCenter(mainFrame_->frameGeometry().center());
      MovePaneTo(frame.left(), frame.top());
      placed_ = true;
    }
    if (takeOffsetAtShow_)
      RecordOffset();
    else if (pinned_)
      FollowMainFrame();
    takeOffsetAtShow_ = false;
  }
  // The moves and sizes the show delivers are the program's, not the user's.
  showing_ = true;
  TDockingPanelClient::setVisible(visible);
  showing_ = false;
}

void TVLBasePinnedForm::closeEvent(QCloseEvent* event) {
  TDockingPanelClient::closeEvent(event);
  if (event->isAccepted()) DoPaneClosed();
}

void TVLBasePinnedForm::DoPaneClosed() {
  if (OnPaneClosed) OnPaneClosed(this);
}

void TVLBasePinnedForm::moveEvent(QMoveEvent* event) {
  TDockingPanelClient::moveEvent(event);
  RecordOffset();
}

void TVLBasePinnedForm::resizeEvent(QResizeEvent* event) {
  TDockingPanelClient::resizeEvent(event);
  RecordOffset();
}

}  // namespace vl
