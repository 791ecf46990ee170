#pragma once
// Numbers 0, 1, 2, … standing for texts that `text_of` gives back, found again by their text. One
// flat table of 8-byte slots: tens of thousands of entries stay in cache, where a node each would not.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv {

// The hash a TextIndex files a text under.
inline std::uint32_t text_hash(std::string_view text) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

template <class TextOf>
class TextIndex {
 public:
  explicit TextIndex(TextOf text_of) : text_of_(std::move(text_of)) {}

  // Room for `count` texts without growing, so a slot's place is known before the text is added.
  void reserve(std::size_t count) {
    while ((count + 1) * 2 > slots_.size()) grow();
  }
  // Asks for the cache line where a text of this hash will be looked for; with a reserved index, a
  // caller adding many texts asks a few ahead, so the table need not fit in cache.
  void prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The number already standing for the text, or `number` (the count so far) after adding it.
  std::uint32_t find_or_add(std::string_view text, std::uint32_t number) { return find_or_add(text, text_hash(text), number); }
  // The same for a text whose text_hash() is known.
  std::uint32_t find_or_add(std::string_view text, std::uint32_t hash, std::uint32_t number) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = slots_[place(text, hash)];
    if (slot.number_plus_one != 0) return slot.number_plus_one - 1;
    slot = {number + 1, hash};
    ++used_;
    return number;
  }
  bool contains(std::string_view text) const {
    if (slots_.empty()) return false;
    return slots_[place(text, text_hash(text))].number_plus_one != 0;
  }

 private:
  struct Slot {
    std::uint32_t number_plus_one = 0;  // 0: empty
    std::uint32_t hash = 0;             // kept, so growing never hashes a text again
  };
  std::size_t place(std::string_view text, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].number_plus_one != 0 &&
           (slots_[at].hash != hash || text_of_(slots_[at].number_plus_one - 1) != text))
      at = (at + 1) & mask;
    return at;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number_plus_one == 0) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].number_plus_one != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }
  TextOf text_of_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace zorv
