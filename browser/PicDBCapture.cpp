// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDBCapture.h"

#include <limits>

#include <QLocale>

#include "browser/PicDB.h"
#include "imaging/Parallel.h"

namespace vl {
namespace {

/// The user's long time format without the time-zone part, which a time of day in a list
/// does not need.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString result;
  bool quoted = false;
  for (QChar c : format) {
    // Text between apostrophes is literal, so a t inside it is kept; a doubled apostrophe toggles
    // twice and leaves the state as it was. "HH:mm:ss t" becomes "HH:mm:ss" once the trailing
    // space is trimmed.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    result += c;
  }
  return result.trimmed();
}

std::optional<std::int64_t> CivilSecondsOfDosDateTime(std::int32_t dosDateTime) {
  // Unsigned, because a year from 2044 on sets the top bit and a signed shift would make the year
  // negative.
  const auto v = static_cast<std::uint32_t>(dosDateTime);
  // Seconds are stored halved, so odd ones are lost. 0x5A2163C5 unpacks to 2025-01-01 12:30:10.
  return CivilSeconds(static_cast<int>(v >> 25) + 1980, static_cast<int>(v >> 21 & 15),
                      static_cast<int>(v >> 16 & 31), static_cast<int>(v >> 11 & 31),
                      static_cast<int>(v >> 5 & 63), static_cast<int>(v & 31) * 2);
}

}  // namespace

std::int64_t DateTakenSortTime(const TFileRecord& entry) {
  if (entry.Capture.DateTaken) return *entry.Capture.DateTaken;
  // Entries without a usable date share the smallest value, so they compare equal to one another.
  return CivilSecondsOfDosDateTime(entry.FileDate)
      .value_or(std::numeric_limits<std::int64_t>::min());
}

int CompareDatesTaken(const TFileRecord& a, const TFileRecord& b) {
  const std::int64_t ta = DateTakenSortTime(a), tb = DateTakenSortTime(b);
  // Compared rather than subtracted: a difference with the smallest 64-bit value could overflow.
  return ta < tb ? -1 : ta > tb ? 1 : 0;
}

QString LocalDateTimeText(const QDate& date, const QTime& time) {
  const QLocale locale;
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (time != QTime(0, 0))
    text += QLatin1Char(' ') + locale.toString(time, LongTimeFormatWithoutZone(locale));
  return text;
}

QString CameraText(const TCaptureInfo& capture) {
  const QString make = QString::fromUtf8(capture.Make).trimmed();
  const QString model = QString::fromUtf8(capture.Model).trimmed();
  if (make.isEmpty() || model.isEmpty()) return make.isEmpty() ? model : make;
  const QString firstWord = make.section(QLatin1Char(' '), 0, 0);
  // The space after the first word makes it match whole words only: make "Acme Corp" takes model
  // "Acme X1" alone, but gives "Acme Corp Acmelite 2" for "Acmelite 2".
  if (model.startsWith(make, Qt::CaseInsensitive) ||
      model.startsWith(firstWord + QLatin1Char(' '), Qt::CaseInsensitive))
    return model;
  return make + QLatin1Char(' ') + model;
}

// ---------------------------------------------------------------------------------------------
// TCustomPictureDB: the entries' date taken and camera

QString TCustomPictureDB::GetDateTakenText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  // There is no fallback to the file's date here, unlike in DateTakenSortTime, so an entry may
  // sort by a date that this text leaves empty.
  if (!entry || !entry->Capture.DateTaken) return {};
  const TCivilTime t = CivilTimeOf(*entry->Capture.DateTaken);
  return LocalDateTimeText(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
}

QString TCustomPictureDB::GetCameraText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  return entry ? CameraText(entry->Capture) : QString();
}

// Needs one fate for each entry, in the order of items_, as EntryFates returns them. Entries to be
// remade are skipped because storing a new thumbnail sets their capture too.
void TCustomPictureDB::ReadMissingCaptures(const std::vector<TEntryFate>& fates) {
  std::vector<TFileRecord*> missing;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (fates[i] == TEntryFate::Keep && !items_[i]->CaptureKnown)
      missing.push_back(items_[i].get());
  if (missing.empty()) return;
  // Opening each file for its tags alone: on all cores, as the thumbnails are made.
  ParallelFor(0, static_cast<int>(missing.size()), 1, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      TFileRecord& entry = *missing[static_cast<std::size_t>(i)];
      entry.Capture = ReadCaptureInfo(directory_ + entry.Name);
      // Set even when the file yielded no tags, so that it is not opened again for them.
      entry.CaptureKnown = true;
    }
  });
  modified_ = true;
}

}  // namespace vl
