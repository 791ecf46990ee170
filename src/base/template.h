#pragma once
// Fills the "{}" slots of the system's fixed texts. Unlike fmt, "{{" and "}}" are ordinary text, so
// texts that show placeholders such as {{vault:NAME}} pass through unchanged.
#include <initializer_list>
#include <string>
#include <string_view>

namespace zorv {

// Replaces the slots in order with the values; slots beyond the values stay as "{}".
std::string fill_template(std::string_view text, std::initializer_list<std::string_view> values);
// Replaces every slot with the same value.
std::string fill_every_slot(std::string_view text, std::string_view value);

}  // namespace zorv
