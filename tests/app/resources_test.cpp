// Embedded texts must reach the program byte for byte: a changed line end, a lost final newline or an
// edit to a prompt text shows up here as a changed length or hash.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "base/resources.h"
#include "base/template.h"

namespace zorv {
namespace {

// Lower-case hex, two characters per byte, high nibble first; for example, byte 0xAB becomes "ab".
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// One expected resource: its name, its exact byte length and the hex SHA-256 of its bytes.
struct Pinned {
  std::string_view name;
  std::size_t length;
  std::string_view sha256;
};

// Entries must stay in the same order as all_resources(), because the name lists are compared
// element by element.
constexpr Pinned kPinned[] = {
    {"agent/system_prompt.txt", 388, "556f516a0dfa5b9e73d5c814bd6f8c267d227c8b5d283d613451a539a6fc6f9a"},
    {"backend/summary_instruction.txt", 356, "e53a50451dae81ace54c8770a9cdd1973331c18a4eec26c89d2bc57d26dbf0e5"},
    {"test_agent/repair_prompt.txt", 344, "483373ee6330dbb1eb86a0f764c79494baaa61ff79cf7e8698fe04cefb9385b6"},
    {"worker/agnostic_rules.txt", 858, "b6f64757265684537855072c6225289a9d49a698e9d6cd0ac7db7c44cb1b50cb"},
    {"worker/checkpoint.txt", 122, "e25c333f2e0e08ced2c353ac5d0c05a7fca664b2e659025c448529ebe9297f31"},
    {"worker/environment_setup.txt", 2382, "c51917c5c46597df0aca908e98c9ba2f6a4107c16bdbc50d0f26dd39d5e563ff"},
    {"worker/failure_playbook.txt", 1895, "c355c2f233ae08a08fb45bf911b473cccdafaf3d931d09a14f1d3fcfdf036702"},
    {"worker/identity_branded.txt", 781, "bd0755cd7bb95b565f05d06754b11bc4882ddf6b2a407bc0382c7b21e6732130"},
    {"worker/identity_generic.txt", 706, "46893e4d7b5a4660d3a35469dc25dd0beaae356fd1ec8f78fd1afd6dd654ac89"},
    {"worker/no_tool_reminder.txt", 642, "d6f5d9a5bb88a1e1398c2924cfe0b97bdbf541d202bed6ff2d34d54fff9c5a42"},
    {"worker/plan_mode.txt", 2978, "6f0d54d58923c952e8377adac1a4b432baea1a1f0e18246423302bf7647570af"},
    {"worker/platform_linux.txt", 816, "cd6e7e77d8d9ea7918f8a430d066e27391cbe3ced05244ad23e85549b1d113e1"},
    {"worker/platform_windows.txt", 1039, "4581c8053f590eda2ecf6f51111ef34dd734d018ac04b549f828850447fac3bb"},
    {"worker/read_only_guidance.txt", 316, "adf44a6d9be8f3029803c8b81c2be7e0bc5247737540c33155cc47937611c3f1"},
    {"worker/repeat_refusal.txt", 200, "7641cd2b0663a7bd6776e038840b3eea3116cce62fa4e10017d8f9e1d2e4a7a3"},
    {"worker/security_vault.txt", 397, "57650c0a0d40f468c1a11f6677fc22827cd37fe668f94cc76c3dd49d4f6a3be8"},
    {"worker/stop_failures.txt", 243, "365ee4d46e73bf7b7a650e23b0eecd993f32add216d08ac85014e05028880c3b"},
    {"worker/stop_no_tool_call.txt", 141, "9bbd1cc17f78ffb5efd43ddd92e31b2fe5978f65cc7894c67ccedfbb5125c3af"},
    {"worker/stop_repeating.txt", 100, "879b0924c4290260fca9d82f2ee4d818a2f47fc2141613d572206c823a5b2c46"},
    {"worker/tool_use.txt", 10224, "91c1cdd39f6ef847c3499f199d974c1d3305ab385c47ddbe037acfe2baec1808"},
    {"worker/version_control.txt", 500, "ff3af0d628aa127cf51c39e6242ea24bd16ebe27d62f9bcc0c6654eb9ef0f3f0"},
};

TEST(Resources, EveryResourceIsPinnedByLengthAndHash) {
  std::vector<std::string_view> embedded;
  for (const auto& r : all_resources()) embedded.push_back(r.name);
  std::vector<std::string_view> pinned;
  for (const auto& p : kPinned) pinned.push_back(p.name);
  // Compared as whole vectors, so an added, removed, renamed or reordered resource fails here
  // before any hash is checked.
  EXPECT_EQ(embedded, pinned) << "a resource was added or removed without pinning it here";

  for (const auto& p : kPinned) {
    SCOPED_TRACE(std::string(p.name));
    const auto bytes = find_resource(p.name);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), p.length);
    EXPECT_EQ(sha256_hex(*bytes), p.sha256);
  }
}

TEST(Resources, LookupOfUnknownNameFindsNothing) {
  EXPECT_FALSE(find_resource("worker/none.txt").has_value());
  // A folder-like name is not a prefix match; the unknown lookup gives the empty text.
  EXPECT_EQ(resource_text("worker"), "");
}

// Slots are filled left to right, and inserted values are not scanned again ("x {} y" stays). "{{"
// and "}}" are kept literally. Slots beyond the values stay "{}", and extra values are ignored.
// fill_every_slot puts the one value into every slot.
TEST(Template, FillsSlotsInOrderAndKeepsDoubleBraces) {
  EXPECT_EQ(fill_template("[{}] Result:\n{}", {"read_file", "x {} y"}), "[read_file] Result:\nx {} y");
  EXPECT_EQ(fill_template("- {{vault:{}}}\n", {"API_KEY"}), "- {{vault:API_KEY}}\n");
  EXPECT_EQ(fill_template("{} and {}", {"one"}), "one and {}");
  EXPECT_EQ(fill_template("no slots", {"unused"}), "no slots");
  EXPECT_EQ(fill_every_slot("{}/{}:{}", "/p"), "/p//p:/p");
}

}  // namespace
}  // namespace zorv
