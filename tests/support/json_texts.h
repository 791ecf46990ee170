#pragma once
// Texts near valid JSON, for checking that a one-pass reader accepts exactly what the JSON library
// accepts. The damage is drawn from the forms the readers treat specially: a NUL and junk after the
// document, byte-order marks, \u escapes, numbers at and beyond the range of a double, bytes that are
// not UTF-8, control characters and stray punctuation.
#include <random>
#include <string>
#include <vector>

namespace zorv::testing {

// The pieces mutate_json inserts; exposed so a table test can name each one.
const std::vector<std::string>& json_hazards();

// `text` with one to three random edits: a hazard inserted, put in place of a few bytes or appended,
// a byte removed, or a NUL and junk after the end.
std::string mutate_json(std::string text, std::mt19937& rng);

// A random JSON value (objects, lists, texts with escapes, numbers of every form), at most `depth`
// levels deep, using `keys` as object keys; compact or spread out with white space.
std::string random_json(std::mt19937& rng, const std::vector<std::string>& keys, int depth);

}  // namespace zorv::testing
