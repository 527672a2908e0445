/*
 * Keeps the one shared tool state and a table of registered cursors, each created on first use, so
 * callers need no set-up order between them.
 */
#include "documents/ToolState.h"

#include <map>

namespace vl {

TToolState& ToolState() {
  static TToolState state;
  return state;
}

namespace {
std::map<TCursorId, QCursor>& Cursors() {
  static std::map<TCursorId, QCursor> cursors;
  return cursors;
}
}  // namespace

void RegisterToolCursor(TCursorId id, const QCursor& cursor) {
  // Registering an identifier again replaces its cursor.
  Cursors()[id] = cursor;
}

QCursor ToolCursorFor(TCursorId id) {
  // Looked up with find because operator[] would add an entry for an unknown identifier.
  const auto found = Cursors().find(id);
  return found != Cursors().end() ? found->second : QCursor(Qt::ArrowCursor);
}

}  // namespace vl
