#include "controls/AppGlobals.h"

namespace vl {

TProgramValues& ProgramValues() {
  static TProgramValues values;
  return values;
}

}  // namespace vl
