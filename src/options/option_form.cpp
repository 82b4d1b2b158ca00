// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/option_form.h"

#include "options/controls.h"

namespace lumari {

// Items are only appended: a second call repeats every item, and a list without fixed items gets
// none.
void FillList(OptionForm& form, int listId) {
  for (std::string_view item : ListItems(listId)) form.AddListItem(listId, item);
}

}  // namespace lumari
