// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the thumbnail database's entries: names as people read them, the order a
// rebuild keeps, and sorting by a key.
#include "browser/PicDBSort.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <QCollator>
#include <QLocale>

#include "browser/FileNameCoding.h"
#include "browser/PicDB.h"
#include "browser/PicDBCapture.h"

namespace vl {
namespace {

// Names ignoring case, numbers by their value as people read them (img2 before img10): the
// user's collation in numeric mode. The C locale's collation compares plain code points and
// knows no numeric mode, so there the digit runs are compared here.
class TNameCollation {
 public:
  TNameCollation() {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
    plain_ = collator_.locale().language() == QLocale::C;
  }
  int Compare(const QString& a, const QString& b) const {
    return plain_ ? PlainNaturalCompare(a, b) : collator_.compare(a, b);
  }

 private:
  static int PlainNaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      if (a[i].isDigit() && b[j].isDigit()) {
        if (const int c = CompareNumbers(a, i, b, j); c != 0) return c;
        continue;
      }
      const char16_t x = a[i++].toCaseFolded().unicode(), y = b[j++].toCaseFolded().unicode();
      if (x != y) return x < y ? -1 : 1;
    }
    return (i < a.size()) - (j < b.size());
  }
  // Compares the digit runs at i and j by value and moves both past them.
  static int CompareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j) {
    const auto run = [](const QString& s, qsizetype& at) {
      while (at + 1 < s.size() && s[at] == u'0' && s[at + 1].isDigit())
        ++at;  // leading zeros count for nothing
      const qsizetype begin = at;
      while (at < s.size() && s[at].isDigit())
        ++at;
      return QStringView(s).mid(begin, at - begin);
    };
    const QStringView x = run(a, i), y = run(b, j);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
  }

  QCollator collator_;  // the user's locale
  bool plain_ = false;
};

/// Text after the last dot, dot included; empty without a dot.
QString DottedExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

}  // namespace

/// Sorts file names ignoring case in the user's collation, numbers by their value; names it
/// calls equal are ordered by
/// their bytes, so that the order never depends on the sort itself.
void SortByName(std::vector<std::string>& names) {
  const TNameCollation collation;
  std::vector<std::pair<QString, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& n : names)
    keyed.emplace_back(DecodeFileName(n), std::move(n));
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const int c = collation.Compare(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = std::move(keyed[i].second);
}

/// Puts the names that `order` holds first, as it orders them; the others (sorted already)
/// follow in their order.
void KeepOrder(std::vector<std::string>& names, const std::vector<std::string>& order) {
  std::unordered_map<std::string_view, std::size_t> place;
  place.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    place.emplace(order[i], i);
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const auto pa = place.find(a);
    const auto pb = place.find(b);
    const std::size_t ia = pa == place.end() ? order.size() : pa->second;
    const std::size_t ib = pb == place.end() ? order.size() : pb->second;
    return ia < ib;
  });
}

bool TCustomPictureDB::SortPictures(TSortKey key, TSortOrder order) {
  try {
    sortKey_ = key;
    const TNameCollation collation;
    struct TKeyed {
      std::unique_ptr<TFileRecord> entry;
      QString name;
      QString type;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(items_.size());
    for (auto& item : items_) {
      TKeyed k{std::move(item), {}, {}};
      k.name = DecodeFileName(k.entry->Name);
      if (key == TSortKey::Type) k.type = DottedExtension(k.name);
      keyed.push_back(std::move(k));
    }
    // Every comparison ends in the names; names the collation calls equal (differing in case
    // only) are ordered by their bytes so that the order never depends on the sort itself.
    const auto byName = [&](const TKeyed& a, const TKeyed& b) {
      const int c = collation.Compare(a.name, b.name);
      if (c != 0) return c;
      return a.entry->Name.compare(b.entry->Name);
    };
    const auto compare = [&](const TKeyed& a, const TKeyed& b) -> int {
      switch (key) {
        case TSortKey::Name:
          break;
        case TSortKey::Date:
          if (a.entry->FileDate != b.entry->FileDate)
            return a.entry->FileDate < b.entry->FileDate ? -1 : 1;
          break;
        case TSortKey::Type:
          if (const int c = collation.Compare(a.type, b.type); c != 0) return c;
          break;
        case TSortKey::DateTaken:
          if (const int c = CompareDatesTaken(*a.entry, *b.entry); c != 0) return c;
          break;
        case TSortKey::Size: {
          const std::int64_t pa = std::int64_t{a.entry->Width} * a.entry->Height;
          const std::int64_t pb = std::int64_t{b.entry->Width} * b.entry->Height;
          if (pa != pb) return pa < pb ? -1 : 1;
          break;
        }
      }
      return byName(a, b);
    };
    const bool ascending = order == TSortOrder::Ascending;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
      return ascending ? compare(a, b) < 0 : compare(b, a) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
      items_[i] = std::move(keyed[i].entry);
    modified_ = true;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vl
