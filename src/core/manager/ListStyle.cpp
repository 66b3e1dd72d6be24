/*
 * Picks a row's background; the kind is tested first, so a selected "Get more..." row stays white.
 */
#include "manager/ListStyle.h"

namespace wisplets {

Rgb RowBackground(size_t index, RowSelection selection, RowKind kind) {
  if (kind == RowKind::GetMore) return kEvenRowColour;
  if (selection == RowSelection::Selected) return kSelectedRowColour;
  return index % 2 == 1 ? kOddRowColour : kEvenRowColour;
}

}  // namespace wisplets
