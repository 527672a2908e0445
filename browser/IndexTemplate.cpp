// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/IndexTemplate.h"

#include <QCoreApplication>

namespace vl {
namespace {

bool IsIndexLetter(QChar c) {
  return c == u'd' || c == u'D';
}

/// One piece of a template: literal text, or the index directive with its width.
struct TDirective {
  // Callers test this field alone: a default-constructed value means the "%" begins no index
  // directive.
  qsizetype Start = -1;  ///< where the directive starts; -1 when there is none
  qsizetype Length = 0;
  int Width = 0;
};

/// The directive that starts at `at` (a "%"), or one with Start -1 when the text there is no
/// index directive. "%d" and "%.Nd" are index directives.
TDirective IndexDirectiveAt(const QString& text, qsizetype at) {
  qsizetype i = at + 1;
  int width = 0;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    const qsizetype digits = i;
    // isDigit also accepts digits of other scripts, so the range check keeps the subtraction of
    // '0' valid. The width bound stops the loop after 9999 at the latest, so the int cannot
    // overflow; a digit still left then fails the letter test below.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128 && width < 1000)
      width = width * 10 + (text[i++].unicode() - u'0');
    if (i == digits) return {};
  }
  if (i >= text.size() || !IsIndexLetter(text[i])) return {};
  return {at, i + 1 - at, width};
}

QString Tr(const char* text) {
  return QCoreApplication::translate("IndexTemplate", text);
}

}  // namespace

QString ExpandIndexTemplate(const QString& nameTemplate, int count) {
  // A count of 120 has three digits, so "%d" becomes "%.3d"; a count below 1 is taken as 1.
  const int width = static_cast<int>(QString::number(count < 1 ? 1 : count).size());
  for (qsizetype i = 0; i + 1 < nameTemplate.size(); ++i) {
    if (nameTemplate[i] != u'%') continue;
    if (nameTemplate[i + 1] == u'%') {
      ++i;  // "%%" is a percent sign, not the start of a directive
      continue;
    }
    if (IsIndexLetter(nameTemplate[i + 1])) {
      QString expanded = nameTemplate;
      // Only the first directive is widened. A second one stays in the text for IndexTemplateError
      // to refuse.
      return expanded.replace(i, 2, QStringLiteral("%.%1d").arg(width));
    }
  }
  return nameTemplate;
}

QString IndexTemplateError(const QString& expanded, const QString& typed) {
  const QString& quoted = typed.isEmpty() ? expanded : typed;
  if (expanded.contains(u'/')) return Tr("A file name cannot contain \"/\": \"%1\".").arg(quoted);
  bool haveIndex = false;
  for (qsizetype i = 0; i < expanded.size(); ++i) {
    if (expanded[i] != u'%') continue;
    if (i + 1 < expanded.size() && expanded[i + 1] == u'%') {
      ++i;
      continue;
    }
    const TDirective directive = IndexDirectiveAt(expanded, i);
    // A second index directive is refused just like an unknown one, so "%d-%d" fails at its second
    // half.
    if (directive.Start < 0 || haveIndex) {
      const QString shown = expanded.mid(i, directive.Start < 0 ? 2 : directive.Length);
      // Both texts go into one arg call, so a "%2" typed by the user is not taken for a place
      // marker.
      return Tr("The template \"%1\" cannot be used: \"%2\" is not allowed in it. Use %d once "
                "for the index and %% for a percent sign.")
          .arg(quoted, shown);
    }
    haveIndex = true;
    // The loop adds the last step itself: "%.3d" at 0 has length 4, so i becomes 3 and then 4.
    i += directive.Length - 1;
  }
  if (!haveIndex) return Tr("The template \"%1\" has no place for the index (%d).").arg(quoted);
  return {};
}

QString FormatIndexTemplate(const QString& expanded, int index) {
  QString name;
  for (qsizetype i = 0; i < expanded.size(); ++i) {
    if (expanded[i] != u'%') {
      name += expanded[i];
      continue;
    }
    if (i + 1 < expanded.size() && expanded[i + 1] == u'%') {
      name += u'%';
      ++i;
      continue;
    }
    const TDirective directive = IndexDirectiveAt(expanded, i);
    if (directive.Start < 0) {
      name += expanded[i];
      continue;
    }
    // The width is a minimum: with width 3, index 7 gives "007" and 1234 stays whole.
    name += QStringLiteral("%1").arg(index, directive.Width, 10, QChar(u'0'));
    i += directive.Length - 1;
  }
  return name;
}

QStringList IndexedNames(const QString& nameTemplate, const QStringList& oldNames, QString* error) {
  const QString expanded = ExpandIndexTemplate(nameTemplate, static_cast<int>(oldNames.size()));
  QString refused = IndexTemplateError(expanded, nameTemplate);
  // Written on success too, which clears an older message.
  if (error) *error = refused;
  if (!refused.isEmpty()) return {};
  QStringList names;
  for (qsizetype i = 0; i < oldNames.size(); ++i) {
    const qsizetype dot = oldNames[i].lastIndexOf(u'.');
    // "a.tar.gz" keeps only ".gz", a name without a dot adds nothing, and ".hidden" counts wholly
    // as extension.
    names << FormatIndexTemplate(expanded, static_cast<int>(i + 1)) +
                 (dot < 0 ? QString() : oldNames[i].mid(dot));
  }
  return names;
}

}  // namespace vl
