// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The name template of "Rename pictures": the index directive "%d" where the number goes and
/// "%%" for a percent sign. The template is typed by the user, so it is read here and never
/// handed to a printf-style formatter; any other "%" directive is refused.

#include <QString>
#include <QStringList>

namespace vl {

/// Replaces the first index directive "%d" (the d in either case) by "%.Wd", W being the
/// number of decimal digits of `count`, so that the indexes 1 to `count` line up.
QString ExpandIndexTemplate(const QString& nameTemplate, int count);

/// Why the expanded template cannot name files (empty when it can): a directive other than
/// the one index directive and "%%", a missing index directive, or a "/". The message quotes
/// `typed`, the template as the user wrote it, when given.
QString IndexTemplateError(const QString& expanded, const QString& typed = {});

/// The expanded template with the index in place of its directive, zero-padded to the
/// directive's width, and "%" for "%%". Only for a template IndexTemplateError accepts.
QString FormatIndexTemplate(const QString& expanded, int index);

/// The new names of "Rename pictures": for the i-th of `oldNames` (from 1) the template
/// formatted with i, followed by that name's own extension (from its last dot). Empty, with
/// `error` set, when the template cannot name files; nothing is renamed then.
QStringList IndexedNames(const QString& nameTemplate, const QStringList& oldNames, QString* error);

}  // namespace vl
