// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata blocks of HEIF, AVIF and JPEG XL files, read through libheif and libjxl:
// ReadBoxedMetadata and what it reads them with.
#include <jxl/decode.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/ColourProfile.h"
#include "imaging/ExifOrientation.h"
#include "imaging/PictureColour.h"
#include "imaging/PictureMetadata.h"

namespace vl {

namespace {

/// An Exif block larger than this is not read (a JPEG's can hold 64 kB; phones write a few).
constexpr std::size_t kMaxExifPayload = 1 << 20;
/// An XMP packet larger than this is not read (edit histories make large ones).
constexpr std::size_t kMaxXmpPacket = 8 << 20;
/// A JPEG XL box is taken in by pieces that double from this size.
constexpr std::size_t kFirstBoxPiece = 4096;

bool StartsTiff(TBytes block) {
  return block.size() >= 8 &&
         (std::memcmp(block.data(), "II*\0", 4) == 0 || std::memcmp(block.data(), "MM\0*", 4) == 0);
}

/// The TIFF structure of an ISO media file's Exif item or a JPEG XL Exif box: behind the first
/// four bytes, which give the offset of the TIFF header from their end, and an "Exif\0\0" some
/// writers leave in front of it. None when what is there is no TIFF structure.
std::vector<std::uint8_t> TiffOfExifPayload(const std::vector<std::uint8_t>& payload) {
  if (payload.size() < 4) return {};
  const std::uint64_t skip = std::uint64_t{payload[0]} << 24 | std::uint64_t{payload[1]} << 16 |
                             std::uint64_t{payload[2]} << 8 | payload[3];
  if (skip > payload.size() - 4) return {};
  TBytes tiff = TBytes(payload).subspan(static_cast<std::size_t>(4 + skip));
  if (tiff.size() >= 6 && IsExifBlock(tiff.first(6))) tiff = tiff.subspan(6);
  if (!StartsTiff(tiff)) return {};
  return {tiff.begin(), tiff.end()};
}

/// A profile kept only when it describes red-green-blue pixels, as the decoded picture has
/// them: a grey profile does not fit the saved file.
std::vector<std::uint8_t> RgbProfile(std::vector<std::uint8_t> icc) {
  constexpr std::size_t kColourSpaceAt = 16;
  if (icc.size() < 128 || std::memcmp(icc.data() + kColourSpaceAt, "RGB ", 4) != 0) return {};
  return icc;
}

// ---- HEIF and AVIF ------------------------------------------------------------------------

/// libheif reading through a TPictureFileReader: only the boxes it needs.
struct THeifReading {
  const TPictureFileReader& File;
  std::uint64_t Position = 0;

  static std::int64_t GetPosition(void* self) {
    return static_cast<std::int64_t>(static_cast<THeifReading*>(self)->Position);
  }
  static int Read(void* data, std::size_t size, void* self) {
    auto& r = *static_cast<THeifReading*>(self);
    if (r.File.ReadAt(r.Position, static_cast<std::uint8_t*>(data), size) != size) return 1;
    r.Position += size;
    return 0;
  }
  static int Seek(std::int64_t position, void* self) {
    auto& r = *static_cast<THeifReading*>(self);
    if (position < 0 || static_cast<std::uint64_t>(position) > r.File.Size()) return 1;
    r.Position = static_cast<std::uint64_t>(position);
    return 0;
  }
  static heif_reader_grow_status WaitForFileSize(std::int64_t size, void* self) {
    const auto& r = *static_cast<THeifReading*>(self);
    return size >= 0 && static_cast<std::uint64_t>(size) <= r.File.Size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
  }
};

struct THeifPrimary {
  heif_context* Context = heif_context_alloc();
  heif_image_handle* Handle = nullptr;
  ~THeifPrimary() {
    heif_image_handle_release(Handle);
    heif_context_free(Context);
  }
  THeifPrimary() = default;
  THeifPrimary(const THeifPrimary&) = delete;
  THeifPrimary& operator=(const THeifPrimary&) = delete;
};

/// The bytes of metadata item `id`; none when larger than `most` or unreadable.
std::vector<std::uint8_t> HeifItem(const heif_image_handle* handle, heif_item_id id,
                                   std::size_t most) {
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size == 0 || size > most) return {};
  std::vector<std::uint8_t> bytes(size);
  if (heif_image_handle_get_metadata(handle, id, bytes.data()).code != heif_error_Ok) return {};
  return bytes;
}

/// The first item of `type` (and content type, for "mime" items) whose bytes `take` accepts.
template <typename Take>
std::vector<std::uint8_t> FirstHeifItem(const heif_image_handle* handle, const char* type,
                                        const char* contentType, std::size_t most, Take&& take) {
  constexpr int kMostItems = 16;
  heif_item_id ids[kMostItems];
  const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, kMostItems);
  for (int i = 0; i < count && i < kMostItems; ++i) {
    if (contentType) {
      const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
      if (!content || std::strcmp(content, contentType) != 0) continue;
    }
    std::vector<std::uint8_t> block = take(HeifItem(handle, ids[i], most));
    if (!block.empty()) return block;
  }
  return {};
}

std::vector<std::uint8_t> HeifProfile(const heif_image_handle* handle) {
  const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0 || size > kMaxEmbeddedProfile) return {};
  std::vector<std::uint8_t> icc(size);
  if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return {};
  return RgbProfile(std::move(icc));
}

/// The profile of the picture's coded colour description, for a picture without an ICC profile:
/// the formats it is saved to know profiles only, so its colours go there as one.
std::vector<std::uint8_t> HeifCodedProfile(const heif_image_handle* handle) {
  const std::optional<TCodedColour> coded = HeifCodedColour(handle);
  return coded ? CodedColourProfile(*coded) : std::vector<std::uint8_t>{};
}

TPictureMetadata HeifBlocks(const heif_image_handle* handle, TBoxedBlocks wanted) {
  TPictureMetadata blocks;
  blocks.Exif = FirstHeifItem(handle, "Exif", nullptr, kMaxExifPayload, TiffOfExifPayload);
  if (wanted == TBoxedBlocks::ExifOnly) return blocks;
  blocks.Xmp = FirstHeifItem(handle, "mime", "application/rdf+xml", kMaxXmpPacket,
                             [](std::vector<std::uint8_t> packet) { return packet; });
  blocks.Icc = HeifProfile(handle);
  if (blocks.Icc.empty()) blocks.Icc = HeifCodedProfile(handle);
  return blocks;
}

/// The blocks of the primary picture of a context read by `read`.
template <typename Read>
TPictureMetadata HeifMetadata(Read&& read, TBoxedBlocks wanted) {
  THeifPrimary heif;
  if (!heif.Context || read(heif.Context).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(heif.Context, &heif.Handle).code != heif_error_Ok)
    return {};
  return HeifBlocks(heif.Handle, wanted);
}

TPictureMetadata HeifMetadata(const TPictureFileReader& file, TBoxedBlocks wanted) {
  static const heif_reader reader{1, THeifReading::GetPosition, THeifReading::Read,
                                  THeifReading::Seek, THeifReading::WaitForFileSize};
  THeifReading reading{file};
  return HeifMetadata(
      [&](heif_context* context) {
        return heif_context_read_from_reader(context, &reader, &reading, nullptr);
      },
      wanted);
}

TPictureMetadata HeifMetadata(TBytes file, TBoxedBlocks wanted) {
  return HeifMetadata(
      [&](heif_context* context) {
        return heif_context_read_from_memory_without_copy(context, file.data(), file.size(),
                                                          nullptr);
      },
      wanted);
}

// ---- JPEG XL --------------------------------------------------------------------------------

struct TJxlDecoder {
  JxlDecoder* Decoder = JxlDecoderCreate(nullptr);
  ~TJxlDecoder() {
    if (Decoder) JxlDecoderDestroy(Decoder);
  }
  TJxlDecoder() = default;
  TJxlDecoder(const TJxlDecoder&) = delete;
  TJxlDecoder& operator=(const TJxlDecoder&) = delete;
};

bool IsSrgb(const JxlColorEncoding& colour) {
  return colour.color_space == JXL_COLOR_SPACE_RGB && colour.white_point == JXL_WHITE_POINT_D65 &&
         colour.primaries == JXL_PRIMARIES_SRGB &&
         colour.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

/// The profile of the pixels as the decoder gives them (the file's own, or one libjxl makes of
/// its coded colour description); none for sRGB, which needs none.
std::vector<std::uint8_t> JxlProfile(const JxlDecoder* decoder) {
  JxlColorEncoding colour;
  if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                         &colour) == JXL_DEC_SUCCESS &&
      IsSrgb(colour))
    return {};
  std::size_t size = 0;
  if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
          JXL_DEC_SUCCESS ||
      size == 0 || size > kMaxEmbeddedProfile)
    return {};
  std::vector<std::uint8_t> icc(size);
  if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(),
                                     icc.size()) != JXL_DEC_SUCCESS)
    return {};
  return RgbProfile(std::move(icc));
}

/// Takes in the "Exif" and "xml " boxes of a JPEG XL file (unpacked when stored compressed)
/// and its colour profile; no pixels are decoded.
class TJxlBoxReader {
 public:
  TJxlBoxReader(JxlDecoder* decoder, TBoxedBlocks wanted) : decoder_(decoder), wanted_(wanted) {}

  TPictureMetadata Read() {
    for (;;) {
      const JxlDecoderStatus status = JxlDecoderProcessInput(decoder_);
      if (status == JXL_DEC_COLOR_ENCODING) {
        blocks_.Icc = JxlProfile(decoder_);
      } else if (status == JXL_DEC_BOX) {
        FinishBox();
        StartBox();
      } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
        if (!GrowBox()) break;
      } else {
        // The end of the whole boxes JxlMetadata gives (the decoder waits for more), or an
        // error: a box being taken in is complete only at the end.
        if (status == JXL_DEC_SUCCESS || status == JXL_DEC_NEED_MORE_INPUT) FinishBox();
        break;
      }
    }
    if (into_) into_->clear();
    blocks_.Exif = TiffOfExifPayload(exifPayload_);
    return std::move(blocks_);
  }

 private:
  void StartBox() {
    JxlBoxType type;
    if (JxlDecoderGetBoxType(decoder_, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    if (std::memcmp(type, "Exif", 4) == 0 && exifPayload_.empty()) {
      into_ = &exifPayload_;
      most_ = kMaxExifPayload;
    } else if (std::memcmp(type, "xml ", 4) == 0 && blocks_.Xmp.empty() &&
               wanted_ == TBoxedBlocks::All) {
      into_ = &blocks_.Xmp;
      most_ = kMaxXmpPacket;
    } else {
      return;
    }
    into_->resize(kFirstBoxPiece);
    JxlDecoderSetBoxBuffer(decoder_, into_->data(), into_->size());
  }

  /// A box larger than its block may be is left out, and the boxes after it still read; false
  /// when libjxl asks for room with no box being taken in.
  bool GrowBox() {
    if (!into_) return false;
    const std::size_t used = into_->size() - JxlDecoderReleaseBoxBuffer(decoder_);
    if (into_->size() >= most_) {
      into_->clear();
      into_->shrink_to_fit();
      into_ = nullptr;
      return true;
    }
    into_->resize(std::min(into_->size() * 2, most_));
    JxlDecoderSetBoxBuffer(decoder_, into_->data() + used, into_->size() - used);
    return true;
  }

  void FinishBox() {
    if (!into_) return;
    into_->resize(into_->size() - JxlDecoderReleaseBoxBuffer(decoder_));
    into_ = nullptr;
  }

  JxlDecoder* decoder_;
  TBoxedBlocks wanted_;
  TPictureMetadata blocks_;
  std::vector<std::uint8_t> exifPayload_;
  std::vector<std::uint8_t>* into_ = nullptr;  ///< the block whose box is being taken in
  std::size_t most_ = 0;
};

std::uint64_t Big32(const std::uint8_t* p) {
  return std::uint64_t{p[0]} << 24 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 8 | p[3];
}

/// The length of the part of a JPEG XL container made of whole boxes (all of a bare
/// codestream, which has none). A file cut inside a box then ends where the box began.
std::size_t WholeBoxes(TBytes file) {
  static constexpr std::uint8_t kContainer[12] = {0,   0,   0,  12, 'J',  'X',
                                                  'L', ' ', 13, 10, 0x87, 10};
  if (file.size() < sizeof kContainer || std::memcmp(file.data(), kContainer, 12) != 0)
    return file.size();
  std::size_t at = 0;
  while (file.size() - at >= 8) {
    std::uint64_t size = Big32(&file[at]), header = 8;
    if (size == 0) return file.size();  // the last box, up to the end of the file
    if (size == 1) {
      if (file.size() - at < 16) break;
      size = Big32(&file[at + 8]) << 32 | Big32(&file[at + 12]);
      header = 16;
    }
    if (size < header || size > file.size() - at) break;
    at += static_cast<std::size_t>(size);
  }
  return at;
}

TPictureMetadata JxlMetadata(TBytes file, TBoxedBlocks wanted) {
  TJxlDecoder d;
  if (!d.Decoder) return {};
  const int events = JXL_DEC_BOX | (wanted == TBoxedBlocks::All ? JXL_DEC_COLOR_ENCODING : 0);
  // The input is left open, as the picture reader leaves it: libjxl then prints nothing about
  // a file cut short. It is given whole boxes only, so that a box still being taken in when the
  // decoder asks for more is complete.
  if (JxlDecoderSubscribeEvents(d.Decoder, events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetDecompressBoxes(d.Decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d.Decoder, file.data(), WholeBoxes(file)) != JXL_DEC_SUCCESS)
    return {};
  return TJxlBoxReader(d.Decoder, wanted).Read();
}

std::vector<std::uint8_t> WholeFile(const TPictureFileReader& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

bool MetadataInBoxes(TPictureFormat format) {
  return format == TPictureFormat::Heif || format == TPictureFormat::Avif ||
         format == TPictureFormat::Jxl;
}

TPictureMetadata ReadBoxedMetadata(const TPictureFileReader& file, TPictureFormat format,
                                   TBoxedBlocks wanted) {
  try {
    if (format == TPictureFormat::Heif || format == TPictureFormat::Avif)
      return HeifMetadata(file, wanted);
    if (format == TPictureFormat::Jxl) return JxlMetadata(WholeFile(file), wanted);
  } catch (...) {
    // A file that cannot be read, or no memory for a block: the file has none.
  }
  return {};
}

TPictureMetadata ReadBoxedMetadata(TBytes file, TPictureFormat format, TBoxedBlocks wanted) {
  try {
    if (format == TPictureFormat::Heif || format == TPictureFormat::Avif)
      return HeifMetadata(file, wanted);
    if (format == TPictureFormat::Jxl) return JxlMetadata(file, wanted);
  } catch (...) {
  }
  return {};
}

}  // namespace vl
