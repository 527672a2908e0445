// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/VLClipbrd.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>

#include "imaging/BitmapUtils.h"

namespace vl {

// The private format is the format named kVLClipboardFormatName. On Windows Qt registers a
// clipboard format by that very name; elsewhere clipboards name their formats by MIME types,
// so the block travels under a MIME type of our own (an X11 target of the same name), which
// every running copy of the program understands.
#ifdef Q_OS_WIN
const char* const kVLClipboardMimeType =
    "application/x-qt-windows-mime;value=\"Tarvik_Progs Vermilux\"";
#else
const char* const kVLClipboardMimeType = "application/x-vermilux-clipboard";
#endif

/// One use of the system clipboard: reads see the clipboard as this use has left it so far,
/// and what it puts is handed to the clipboard in one piece when the use is closed. A use that
/// ends by an exception changes nothing, so a failed copy never loses the list.
class TClipboardUse {
 public:
  TClipboardUse() : clipboard_(QGuiApplication::clipboard()) {}
  TClipboardUse(const TClipboardUse&) = delete;
  TClipboardUse& operator=(const TClipboardUse&) = delete;

  const QMimeData* Data() const {
    return pending_ ? pending_.get() : clipboard_->mimeData(QClipboard::Clipboard);
  }
  /// Takes the clipboard over with nothing on it.
  void Empty() { pending_ = std::make_unique<QMimeData>(); }
  /// What will be put; Qt replaces the clipboard's whole content, so formats put without
  /// emptying first replace what was there as well.
  QMimeData& Pending() {
    if (!pending_) pending_ = std::make_unique<QMimeData>();
    return *pending_;
  }
  void Close() {
    if (!pending_) return;
    if (pending_->formats().isEmpty())
      clipboard_->clear(QClipboard::Clipboard);
    else
      clipboard_->setMimeData(pending_.release(), QClipboard::Clipboard);
    pending_.reset();
  }

 private:
  QClipboard* clipboard_;
  std::unique_ptr<QMimeData> pending_;
};

namespace {

QString PrivateMimeType() {
  return QString::fromLatin1(kVLClipboardMimeType);
}

QImage ImageOf(const TXBitmap& bitmap) {
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888)
      .copy();
}

// Pictures here have no alpha: transparent parts of a foreign image are laid on white, as
// they would look on a page, rather than showing whatever colour their pixels carry.
bool BitmapOf(const QImage& image, TXBitmap& bitmap) {
  if (image.isNull()) return false;
  const bool alpha = image.hasAlphaChannel();
  const QImage rows =
      image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_BGR888);
  if (rows.isNull()) return false;
  TXBitmap result(rows.width(), rows.height());
  const std::size_t rowBytes = static_cast<std::size_t>(rows.width()) * 3;
  for (int y = 0; y < rows.height(); ++y) {
    if (alpha)
      RgbaRowOnWhite(rows.constScanLine(y), result.ScanLine(y), rows.width());
    else
      std::memcpy(result.ScanLine(y), rows.constScanLine(y), rowBytes);
  }
  bitmap = std::move(result);
  return true;
}

}  // namespace

TVLClipboard::TVLClipboard(int changeMessage, TPrivateFormat privateFormat)
    : TClipboardChangeNotifier(changeMessage),
      privateRegistered_(privateFormat == TPrivateFormat::Registered) {}

TVLClipboard::~TVLClipboard() = default;

TVLClipboardFormat TVLClipboard::PriorityFormat(const TClipboardUse& use) const {
  const QMimeData* data = use.Data();
  if (!data || data->formats().isEmpty()) return cfNoFormat;
  if (privateRegistered_ && data->hasFormat(PrivateMimeType())) return cfVermilux;
  if (data->hasImage()) return cfBitmap;
  return cfForeignFormats;
}

TVLClipboardFormat TVLClipboard::PriorityFormat() const {
  TClipboardUse use;
  return PriorityFormat(use);
}

namespace {

// Why the clipboard's image gave no picture, from what an image reader says of its bytes.
std::string UnreadableImageReason(const QMimeData& data) {
  QString reason = QStringLiteral("its image data cannot be read");
  for (const QString& format : data.formats()) {
    if (!format.startsWith(QLatin1String("image/"))) continue;
    QByteArray bytes = data.data(format);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.read().isNull()) continue;
    reason = size.isValid() ? QStringLiteral("its %1 x %2 pixel image cannot be read (%3)")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(reader.errorString())
                            : reader.errorString();
    break;
  }
  return reason.toStdString();
}

// The clipboard's image as a picture; throws with the reason when it cannot be one.
void ReadSystemBitmap(const QMimeData& data, TXBitmap& bitmap) {
  const std::string refused = "The picture on the clipboard cannot be pasted: ";
  bool made = false;
  try {
    made = BitmapOf(qvariant_cast<QImage>(data.imageData()), bitmap);
  } catch (const std::exception& e) {
    throw std::runtime_error(refused + e.what());  // larger than a picture may be, or no memory
  }
  if (!made) throw std::runtime_error(refused + UnreadableImageReason(data) + ".");
}

}  // namespace

bool TVLClipboard::GetSystemBitmap(const TClipboardUse& use, TXBitmap& bitmap) const {
  const QMimeData* data = use.Data();
  if (!data || !data->hasImage()) return false;
  try {
    ReadSystemBitmap(*data, bitmap);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVLClipboard::PutSystemBitmap(TClipboardUse& use, const TXBitmap& bitmap) const {
  if (bitmap.Empty()) return false;
  const QImage image = ImageOf(bitmap);
  if (image.isNull()) return false;
  use.Pending().setImageData(image);
  return true;
}

bool TVLClipboard::ReadPrivateData(const TClipboardUse& use, TVLClipboardStream& stream) const {
  const QMimeData* data = use.Data();
  const QByteArray block = data ? data->data(PrivateMimeType()) : QByteArray();
  stream.Assign(
      TVLClipboardStream::TByteSpan(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                    static_cast<std::size_t>(block.size())));
  return true;
}

bool TVLClipboard::WritePrivateData(TClipboardUse& use, const TVLClipboardStream& stream) const {
  try {
    const std::vector<std::uint8_t>& bytes = stream.Bytes();
    use.Pending().setData(PrivateMimeType(), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<qsizetype>(bytes.size())));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TVLClipboard::ImportSystemBitmap(const TClipboardUse& use, TVLClipboardStream& stream) const {
  TXBitmap bitmap;
  if (GetSystemBitmap(use, bitmap)) stream.AddItem(bitmap, DefaultTransparentColour());
}

void TVLClipboard::Clear() {
  QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void TVLClipboard::CopyBitmap(const TXBitmap* bitmap, TColor colour) {
  if (!bitmap || bitmap->Empty()) return;
  TClipboardUse use;
  if (privateRegistered_) {
    TVLClipboardStream stream;
    if (PriorityFormat(use) == cfBitmap)
      ImportSystemBitmap(use, stream);
    else
      ReadPrivateData(use, stream);
    use.Empty();
    stream.AddItem(*bitmap, colour);
    WritePrivateData(use, stream);
  } else {
    use.Empty();
  }
  PutSystemBitmap(use, *bitmap);
  use.Close();
}

void TVLClipboard::PasteFirst(TXBitmap* bitmap, TColor& colour) {
  if (!bitmap) return;
  TClipboardUse use;
  switch (PriorityFormat(use)) {
    case cfVermilux: {
      TVLClipboardStream stream;
      ReadPrivateData(use, stream);
      stream.GetFirstItem(*bitmap, colour);
      break;
    }
    case cfBitmap:
      ReadSystemBitmap(*use.Data(), *bitmap);
      colour = DefaultTransparentColour();
      break;
    default:
      break;
  }
}

void TVLClipboard::DeleteItem(TVLClipboardStream::TItemId id) {
  TClipboardUse use;
  if (id < 0) {
    use.Empty();
  } else if (PriorityFormat(use) == cfVermilux) {
    TVLClipboardStream stream;
    ReadPrivateData(use, stream);
    TXBitmap first;
    TColor colour = DefaultTransparentColour();
    if (!stream.DeleteItem(id, &first, colour) || stream.ItemCount() <= 0) {
      use.Empty();
    } else {
      WritePrivateData(use, stream);
      PutSystemBitmap(use, first);
    }
  }
  use.Close();
}

void TVLClipboard::PromoteItem(TVLClipboardStream::TItemId id) {
  TClipboardUse use;
  if (PriorityFormat(use) != cfVermilux) return;
  TVLClipboardStream stream;
  ReadPrivateData(use, stream);
  // An item that is missing or already first leaves the list as it is: the clipboard keeps
  // its content, the first item's picture among it, and nobody hears of a change.
  std::size_t start = 0, end = 0;
  if (!stream.FindItem(id, start, end) || start == TVLClipboardStream::kCountSize) return;
  TXBitmap moved;
  TColor colour = DefaultTransparentColour();
  stream.MoveItemToFront(id, &moved, colour);
  WritePrivateData(use, stream);
  PutSystemBitmap(use, moved);
  use.Close();
}

void TVLClipboard::EnumVLClipboardItems(const TEnumItemsCallback& callback) {
  if (!callback) return;
  TClipboardUse use;
  TXBitmap bitmap;
  bool continueEnum = true;
  try {
    switch (PriorityFormat(use)) {
      case cfBitmap:
        if (GetSystemBitmap(use, bitmap))
          callback(-1, bitmap, DefaultTransparentColour(), continueEnum);
        break;
      case cfVermilux: {
        TVLClipboardStream stream;
        ReadPrivateData(use, stream);
        const std::int32_t count = stream.ItemCount();
        stream.SetPosition(TVLClipboardStream::kCountSize);
        for (std::int32_t i = 0; i < count && continueEnum; ++i) {
          TVLClipboardStream::TItemId id = 0;
          TColor colour = 0;
          // An item whose picture cannot be read is still an item: it comes empty.
          if (stream.ReadItemOrSkip(id, bitmap, colour) == TVLClipboardStream::TItemRead::End)
            break;
          callback(id, bitmap, colour, continueEnum);
        }
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& e) {
    ReportError(std::string("ENumVLClipboardItems error") + e.what());
  }
}

void TVLClipboard::ReportError(const std::string& message) const {
  if (errorReporter_) {
    errorReporter_(message);
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                        QString::fromStdString(message));
}

namespace {
TVLClipboard* appClipboard = nullptr;
}  // namespace

TVLClipboard& AppClipboard() {
  if (!appClipboard) throw std::logic_error("AppClipboard used outside its lifetime");
  return *appClipboard;
}

TAppClipboardScope::TAppClipboardScope()
    : clipboard_(std::make_unique<TVLClipboard>(kVLClipboardChangeMessage)) {
  appClipboard = clipboard_.get();
}

TAppClipboardScope::~TAppClipboardScope() {
  appClipboard = nullptr;
}

}  // namespace vl
