// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's clipboard: up to ten copied pictures kept on the system clipboard itself in
/// the private format "Tarvik_Progs Vermilux", the newest one also offered as plain image data
/// so that any other program can paste it. There is no copy of the list in the program: each
/// operation reads the private block, changes it and puts it back in one use of the clipboard.

#include <functional>
#include <memory>
#include <string>

#include "clipboard/CBWatcher.h"
#include "clipboard/VLClipbrdStream.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The name of the private clipboard format.
inline constexpr const char* kVLClipboardFormatName = "Tarvik_Progs Vermilux";
/// The MIME type the private format travels under on this platform (see VLClipbrd.cpp).
extern const char* const kVLClipboardMimeType;
/// The change event the program's windows receive from AppClipboard.
inline constexpr int kVLClipboardChangeMessage = 1034;

/// What PriorityFormat finds on the clipboard.
enum TVLClipboardFormat : int {
  cfNoFormat = 0,         ///< the clipboard is empty
  cfForeignFormats = -1,  ///< only formats this program does not understand (text, say)
  cfBitmap = 2,           ///< image data, without our private block
  cfVermilux = 0xC000,    ///< the private block
};

class TClipboardUse;

class TVLClipboard : public TClipboardChangeNotifier {
 public:
  /// Whether the private format can be used; without it only plain image data is copied and
  /// seen, and deleting or promoting an item does nothing.
  enum class TPrivateFormat { Registered, Unavailable };

  /// Callback of EnumVLClipboardItems. The bitmap is reused for every call and owned by the
  /// enumeration: copy what you keep. Clear `continueEnum` to stop.
  using TEnumItemsCallback = std::function<void(
      TVLClipboardStream::TItemId id, const TXBitmap& bitmap, TColor colour, bool& continueEnum)>;
  /// Shows an error message to the user; the default shows a message box.
  using TErrorReporter = std::function<void(const std::string& message)>;

  explicit TVLClipboard(int changeMessage = kVLClipboardChangeMessage,
                        TPrivateFormat privateFormat = TPrivateFormat::Registered);
  ~TVLClipboard() override;

  /// Empties the system clipboard: every format, also other programs' data.
  void Clear();
  static TColor DefaultTransparentColour() { return TVLClipboardStream::kNoTransparentColour; }
  /// The first understood format present (private block, then image data); cfNoFormat for an
  /// empty clipboard, cfForeignFormats when it holds only other formats.
  TVLClipboardFormat PriorityFormat() const;
  /// True when there is something to paste.
  bool HasItems() const { return PriorityFormat() > 0; }

  /// Puts the picture in front of the list (taking in a foreign bitmap on the clipboard as an
  /// item with colour -1 first) and offers it as image data. Nothing without a picture. Throws
  /// EXBitmapError when the picture cannot be encoded; the clipboard is then unchanged.
  void CopyBitmap(const TXBitmap* bitmap, TColor colour);
  void CopyPicture(const TXBitmap* bitmap) { CopyBitmap(bitmap, DefaultTransparentColour()); }
  /// Loads the first item (or a foreign bitmap, colour -1); with anything else on the
  /// clipboard the outputs stay as they are. Throws the errors of GetFirstItem, and a
  /// runtime_error naming the reason when a foreign bitmap cannot be a picture.
  void PasteFirst(TXBitmap* bitmap, TColor& colour);
  /// Id < 0 (the entry shown for a foreign bitmap) empties the clipboard. Else the item is
  /// removed; when it was not found or was the last one, the clipboard is emptied.
  void DeleteItem(TVLClipboardStream::TItemId id);
  /// Makes the item the first one and offers it as image data.
  void PromoteItem(TVLClipboardStream::TItemId id);
  /// Calls back for each item, newest first (a foreign bitmap is one item with id -1 and
  /// colour -1; an item whose picture cannot be read comes with an empty bitmap). An error is
  /// reported as "ENumVLClipboardItems error" and its message.
  void EnumVLClipboardItems(const TEnumItemsCallback& callback);

  void SetErrorReporter(TErrorReporter reporter) { errorReporter_ = std::move(reporter); }

 private:
  TVLClipboardFormat PriorityFormat(const TClipboardUse& use) const;
  bool GetSystemBitmap(const TClipboardUse& use, TXBitmap& bitmap) const;
  bool PutSystemBitmap(TClipboardUse& use, const TXBitmap& bitmap) const;
  bool ReadPrivateData(const TClipboardUse& use, TVLClipboardStream& stream) const;
  bool WritePrivateData(TClipboardUse& use, const TVLClipboardStream& stream) const;
  void ImportSystemBitmap(const TClipboardUse& use, TVLClipboardStream& stream) const;
  void ReportError(const std::string& message) const;

  bool privateRegistered_;
  TErrorReporter errorReporter_;
};

/// The program's one clipboard, valid while a TAppClipboardScope lives. Throws
/// std::logic_error when there is none.
TVLClipboard& AppClipboard();

/// Creates AppClipboard (with ChangeMessage 1034) for its own lifetime; start-up makes one
/// after the QApplication and before the main frame.
class TAppClipboardScope {
 public:
  TAppClipboardScope();
  ~TAppClipboardScope();
  TAppClipboardScope(const TAppClipboardScope&) = delete;
  TAppClipboardScope& operator=(const TAppClipboardScope&) = delete;

 private:
  std::unique_ptr<TVLClipboard> clipboard_;
};

}  // namespace vl
