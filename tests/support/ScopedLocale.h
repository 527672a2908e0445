// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The application's default locale set for as long as the object lives; the previous one
/// comes back when it goes.

#include <QLocale>

namespace vltest {

class TScopedDefaultLocale {
 public:
  explicit TScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TScopedDefaultLocale() { QLocale::setDefault(previous_); }
  TScopedDefaultLocale(const TScopedDefaultLocale&) = delete;
  TScopedDefaultLocale& operator=(const TScopedDefaultLocale&) = delete;

 private:
  QLocale previous_;  // a default-constructed QLocale is the default at construction
};

}  // namespace vltest
