// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The date taken and camera of the thumbnail database's entries: the order of sorting by date
/// taken, the texts the browser shows, and the dates and times in the user's formats.

#include <cstdint>

#include <QDate>
#include <QString>
#include <QTime>

#include "browser/PicDBFile.h"

namespace vl {

/// An entry's moment when sorting by date taken: its date taken, else its file's date, as
/// wall-clock seconds (CivilSeconds); an entry with neither comes before every other.
std::int64_t DateTakenSortTime(const TFileRecord& entry);
/// -1, 0 or 1 as DateTakenSortTime orders the two.
int CompareDatesTaken(const TFileRecord& a, const TFileRecord& b);

/// The date in the user's short date format and the time in the long one without time zone;
/// the time is left out when it is exactly midnight.
QString LocalDateTimeText(const QDate& date, const QTime& time);
/// Make and model as one text: the model alone when it begins with the make or the make's first
/// word (as "NIKON D750" of "NIKON CORPORATION" does), either alone when the other is missing.
QString CameraText(const TCaptureInfo& capture);

}  // namespace vl
