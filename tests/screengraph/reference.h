#pragma once
// Straightforward versions of the preview and the call search, one fresh substring search per test
// as the rules are worded. The module's one-pass versions must agree with them on any text.
#include <string>
#include <string_view>
#include <vector>

#include "screengraph/model.h"

namespace zorv::screengraph::reference {

ScreenPreview preview(std::string_view text);
// The tree as the rules build it, cut to the first `max_nodes` nodes in pre-order.
std::vector<WidgetNode> tree(std::string_view text, std::size_t max_nodes);
// Names of `names` (other than `own`) called in `text`, sorted.
std::vector<std::string> calls(std::string_view text, const std::vector<std::string>& names, std::string_view own);

}  // namespace zorv::screengraph::reference
