// Placeholder expansion and redaction against a real vault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/state.h"
#include "support/app_fixture.h"
#include "vault/placeholders.h"
#include "vault/vault.h"

namespace zorv::vault {
namespace {

using testing::AppFixture;

// Each test gets a fresh app whose vault is set up under "1234", which leaves it unlocked, and
// holds a fixed set of entries.
class PlaceholderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vault_setup(state(), vault(), "1234"));
    // TOKEN exists both globally and in /p, so lookups from /p must prefer the project entry.
    store("TOKEN", "global-token", std::nullopt);
    store("TOKEN", "project-token", "/p");
    store("OTHER", "other-project-secret", "/other");
    // A stored value that itself contains placeholder syntax.
    store("NESTED", "a{{vault:TOKEN}}b", std::nullopt);
    store("X", "x-value", "/p");
    // A name containing the closing braces, so "{{vault:X}}Y}}" has two candidate matches starting
    // at one opener.
    store("X}}Y", "xy-value", "/p");
    store("DAMAGED", "damaged-value", "/p");
    auto db = lock_db(state());
    // Overwrites the sealed hex with text that is not hex, so this one entry can no longer be
    // decrypted although its row still exists.
    ASSERT_TRUE(db && (*db)->exec("UPDATE vault SET value = 'zz' WHERE name = 'DAMAGED'"));
  }
  void store(std::string_view name, std::string_view value, std::optional<std::string_view> project) {
    ASSERT_TRUE(vault_store_secret(state(), vault(), name, value, "", project));
  }
  AppState& state() { return app.ctx().state; }
  VaultState& vault() { return app.ctx().vault; }
  // Defaults to project /p and to no redaction set.
  std::string expand(std::string_view text, std::string_view project = "/p", RedactionSet* set = nullptr) {
    return expand_vault_placeholders(state(), vault(), project, text, set);
  }

  AppFixture app;
};

TEST_F(PlaceholderTest, ExpansionTable) {
  struct Case {
    std::string name;
    std::string text;
    std::string expanded;
  };
  // Names match exactly, with no case folding or trimming; anything unknown, unclosed or
  // undecryptable stays as written while the rest of the text still expands, and substituted
  // values are never scanned again.
  const std::vector<Case> cases = {
      {"project entry over the global one", "echo {{vault:TOKEN}}", "echo project-token"},
      {"two occurrences", "{{vault:TOKEN}}{{vault:TOKEN}} {{vault:X}}", "project-tokenproject-token x-value"},
      {"name in lower case", "{{vault:token}}", "{{vault:token}}"},
      {"blank after the colon", "{{vault: TOKEN}}", "{{vault: TOKEN}}"},
      {"unknown name", "{{vault:NOPE}} {{vault:TOKEN}}", "{{vault:NOPE}} project-token"},
      {"another project's entry", "{{vault:OTHER}}", "{{vault:OTHER}}"},
      {"unclosed", "{{vault:TOKEN}", "{{vault:TOKEN}"},
      {"opener inside a placeholder-like text", "{{vault:{{vault:X}}", "{{vault:x-value"},
      {"a value holding a placeholder is not expanded again", "[{{vault:NESTED}}]", "[a{{vault:TOKEN}}b]"},
      {"the longest placeholder starting here", "{{vault:X}}Y}}", "xy-value"},
      {"a value that cannot be decrypted stays a placeholder", "{{vault:DAMAGED}} {{vault:X}}",
       "{{vault:DAMAGED}} x-value"},
      {"no placeholder", "plain text", "plain text"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expand(c.text), c.expanded);
  }
  // Global entries expand in every project; other projects' entries in none.
  EXPECT_EQ(expand("{{vault:TOKEN}} {{vault:X}}", "/q"), "global-token {{vault:X}}");
  // An entry of another project expands when that project is the one asked for.
  EXPECT_EQ(expand("{{vault:OTHER}}", "/other"), "other-project-secret");

  // Once locked, every case comes back exactly as written, including the ones that expanded above.
  vault_lock(vault());
  for (const auto& c : cases) {
    SCOPED_TRACE("locked: " + c.name);
    EXPECT_EQ(expand(c.text), c.text);
  }
}

TEST_F(PlaceholderTest, SubstitutedValuesAreRedactedBackToTheirPlaceholders) {
  RedactionSet set;
  // Each substitution made records its value together with the placeholder that produced it.
  EXPECT_EQ(expand("A={{vault:TOKEN}} B={{vault:X}}Y}}", "/p", &set), "A=project-token B=xy-value");
  // x-value stays because only X}}Y was expanded in that text, never X.
  EXPECT_EQ(set.redact("out: project-token, xy-value, x-value"), "out: {{vault:TOKEN}}, {{vault:X}}Y}}, x-value");
  // Locking does not forget what this task has already seen.
  vault_lock(vault());
  EXPECT_EQ(set.redact("project-token"), "{{vault:TOKEN}}");
}

TEST_F(PlaceholderTest, VisibleValuesJoinTheSetOnlyWhileUnlocked) {
  RedactionSet locked_set;
  vault_lock(vault());
  // While locked nothing can be decrypted, so nothing is added.
  add_visible_vault_values(state(), vault(), "/p", locked_set);
  EXPECT_TRUE(locked_set.empty());

  ASSERT_TRUE(vault_unlock(state(), vault(), "1234"));
  RedactionSet set;
  add_visible_vault_values(state(), vault(), "/p", set);
  // Every decryptable entry visible from /p joins: the global TOKEN value too, under the same
  // placeholder as the project one; another project's entry does not, nor the damaged entry.
  EXPECT_EQ(set.redact("global-token project-token other-project-secret x-value damaged-value"),
            "{{vault:TOKEN}} {{vault:TOKEN}} other-project-secret {{vault:X}} damaged-value");
}

// redact replaces longer values before shorter ones in a single pass, so placeholders it inserts
// are never matched again.
TEST(RedactionSet, LongestValueFirstInOnePass) {
  RedactionSet set;
  set.add("abc", "{{vault:SHORT}}");  // too short to redact
  set.add("secret", "{{vault:S}}");
  set.add("secret-long", "{{vault:L}}");
  set.add("secret", "{{vault:S2}}");  // already held: keeps its first placeholder
  set.add("vault", "{{vault:V}}");    // text put in is never looked at again
  // secret-long is taken whole before secret can match inside it, while secret-lon only contains
  // secret.
  EXPECT_EQ(set.redact("abc secret secret-long secret-lon"),
            "abc {{vault:S}} {{vault:L}} {{vault:S}}-lon");
  EXPECT_EQ(set.redact(""), "");
}

}  // namespace
}  // namespace zorv::vault
