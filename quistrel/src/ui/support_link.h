#pragma once

#include "ui/rich_text.h"

namespace quistrel::ui {

// "For assistance, please visit the Quenmar Support Center." with the centre's
// name underlined in the accent colour.
SharedRichText make_support_link_text();

}  // namespace quistrel::ui
