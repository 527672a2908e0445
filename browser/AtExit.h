// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A scope's last step, run also while an exception passes.

namespace vl {

/// Runs its function when it goes.
template <class TFunction>
struct TAtExit {
  TFunction Function;
  ~TAtExit() { Function(); }
};
template <class TFunction>
TAtExit(TFunction) -> TAtExit<TFunction>;

}  // namespace vl
