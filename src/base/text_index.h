#pragma once
// Numbers 0, 1, 2, … standing for texts that `text_of` gives back, found again by their text. One
// flat table of 8-byte slots: tens of thousands of entries stay in cache, where a node each would not.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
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
    std::size_t size = std::max<std::size_t>(16, slots_.size());
    while ((count + 1) * 2 > size) size *= 2;
    if (size != slots_.size()) resize(size);
  }

  // The number already standing for the text, or `number` (the count so far) after adding it.
  std::uint32_t find_or_add(std::string_view text, std::uint32_t number) { return find_or_add(text, text_hash(text), number); }
  // The same for a text whose text_hash() is known.
  std::uint32_t find_or_add(std::string_view text, std::uint32_t hash, std::uint32_t number) {
    return add(hash, number, [text] { return text; });
  }
  // The same for the text `text_of(number)` gives, read only if another text has the same hash.
  std::uint32_t find_or_add_own(std::uint32_t hash, std::uint32_t number) {
    return add(hash, number, [this, number] { return text_of_(number); });
  }
  bool contains(std::string_view text) const {
    if (slots_.empty()) return false;
    return slots_[place(text_hash(text), [text] { return text; })].number_plus_one != 0;
  }

 private:
  struct Slot {
    std::uint32_t number_plus_one = 0;  // 0: empty
    std::uint32_t hash = 0;             // kept, so growing never hashes a text again
  };
  template <class Text>
  std::uint32_t add(std::uint32_t hash, std::uint32_t number, const Text& text) {
    if ((used_ + 1) * 2 > slots_.size()) resize(std::max<std::size_t>(16, slots_.size() * 2));
    Slot& slot = slots_[place(hash, text)];
    if (slot.number_plus_one != 0) return slot.number_plus_one - 1;
    slot = {number + 1, hash};
    ++used_;
    return number;
  }
  template <class Text>
  std::size_t place(std::uint32_t hash, const Text& text) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].number_plus_one != 0 &&
           (slots_[at].hash != hash || text_of_(slots_[at].number_plus_one - 1) != text()))
      at = (at + 1) & mask;
    return at;
  }
  void resize(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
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

// For each text, whether it is the first with its bytes. The texts are split by hash into parts of a
// few thousand, each looked up in a table of its own, and a text is read (`text_of(k)` gives the k-th)
// only when another has its hash: one table for all of them would miss the cache on nearly every
// look-up once it outgrows it, so time would grow faster than the count.
template <class TextOf>
std::vector<char> first_occurrences(std::span<const std::uint32_t> hashes, const TextOf& text_of) {
  const std::size_t n = hashes.size();
  unsigned bits = 0;
  while (bits < 16 && (n >> bits) > 4096) ++bits;
  const auto part_of = [bits](std::uint32_t h) { return static_cast<std::size_t>((std::uint64_t{h} << bits) >> 32); };
  std::vector<std::uint32_t> start((std::size_t{1} << bits) + 1, 0);
  for (const std::uint32_t h : hashes) ++start[part_of(h) + 1];
  for (std::size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
  struct Entry {
    std::uint32_t hash;
    std::uint32_t k;
  };
  // Each part's texts in their first order, so the first of equal texts is the one kept.
  std::vector<Entry> parted(n);
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < n; ++k) parted[next[part_of(hashes[k])]++] = {hashes[k], k};
  }
  std::vector<char> first(n, 0);
  for (std::size_t p = 0; p + 1 < start.size(); ++p) {
    const Entry* part = parted.data() + start[p];
    const auto count = static_cast<std::uint32_t>(start[p + 1] - start[p]);
    TextIndex seen([part, &text_of](std::uint32_t i) { return std::string_view(text_of(part[i].k)); });
    seen.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) first[part[i].k] = seen.find_or_add_own(part[i].hash, i) == i;
  }
  return first;
}

// The same for texts already listed.
inline std::vector<char> first_occurrences(std::span<const std::string_view> texts, std::span<const std::uint32_t> hashes) {
  return first_occurrences(hashes.first(texts.size()), [texts](std::size_t k) { return texts[k]; });
}

}  // namespace zorv
