// The vault through its commands on a real database: state, scopes and order, sealed storage, damaged
// rows and an interrupted set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "store/state.h"
#include "support/app_fixture.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "vault/crypto.h"
#include "vault/vault.h"

namespace zorv::vault {
namespace {

using testing::AppFixture;

// Reply of the commands that need the key while the vault is locked.
constexpr std::string_view kLocked = "Vault is locked — unlock it first";

// "<ok>" for a success, else the error reply's message.
std::string error_of(const Reply& r) { return r.ok ? "<ok>" : r.value.value("message", std::string("<no message>")); }

// Runs raw SQL through the app's own connection, under the same lock the commands take.
void exec_sql(AppFixture& app, std::string_view sql) {
  auto db = lock_db(app.ctx().state);
  ASSERT_TRUE(db);
  auto done = (*db)->exec(sql);
  ASSERT_TRUE(done) << done.error().text;
}

// The first `columns` columns of every row the query returns, as text ("NULL" for a null).
std::vector<std::vector<std::string>> query(AppFixture& app, std::string_view sql, int columns = 1) {
  // A failure to lock, prepare or step ends the loop with the rows read so far, possibly none.
  std::vector<std::vector<std::string>> rows;
  auto db = lock_db(app.ctx().state);
  if (!db) return rows;
  auto st = (*db)->prepare(sql);
  if (!st) return rows;
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    std::vector<std::string> cols;
    for (int c = 0; c < columns; ++c) {
      if (st->column_is_null(c)) {
        cols.push_back("NULL");
        continue;
      }
      // Text when the column yields it, otherwise its integer value in decimal.
      cols.push_back(st->column_text(c).value_or(std::to_string(st->column_int64(c))));
    }
    rows.push_back(std::move(cols));
  }
  return rows;
}

// Leaving projectPath out, as a null project does, makes the entry global.
Json upsert_args(std::string name, std::string value, std::optional<std::string> project = std::nullopt,
                 std::string label = "") {
  Json a{{"name", std::move(name)}, {"value", std::move(value)}, {"label", std::move(label)}};
  if (project) a["projectPath"] = *project;
  return a;
}

// Finds the name in vault_list for that project, global entries only when the project is null, and
// gives "" when it is absent.
std::string id_of(AppFixture& app, std::string_view name, const Json& project_path = nullptr) {
  const Reply r = app.call("vault_list", project_path.is_null() ? Json::object() : Json{{"projectPath", project_path}});
  for (const auto& e : r.value)
    if (e["name"] == name) return e["id"].get<std::string>();
  return {};
}

// Drives one vault through a sequence of commands, checking each reply and the status after it.
TEST(Vault, StateSequence) {
  AppFixture app;
  struct Step {
    std::string command;
    Json args;
    std::string reply;  // "<ok>" or the error message
    Json status;        // vault_status afterwards
  };
  // vault_status replies [initialized, unlocked].
  const Json fresh = Json::array({false, false});
  const Json open = Json::array({true, true});
  const Json closed = Json::array({true, false});
  // The minimum length counts the passphrase with surrounding blanks removed ("  123  " is three
  // characters), yet the key comes from the passphrase as typed, so only " 1234 " opens. A wrong
  // passphrase leaves an open vault open, a second lock is still success, and a locked reveal
  // reports the lock before looking up its id.
  const std::vector<Step> steps = {
      {"vault_status", {}, "<ok>", fresh},
      {"vault_unlock", {{"passphrase", "1234"}}, "Vault not set up", fresh},
      {"vault_upsert", upsert_args("K", "value"), std::string(kLocked), fresh},
      {"vault_setup", {{"passphrase", "  123  "}}, "PIN/passphrase must be at least 4 characters", fresh},
      {"vault_setup", {{"passphrase", "\t \n"}}, "PIN/passphrase must be at least 4 characters", fresh},
      {"vault_setup", {{"passphrase", " 1234 "}}, "<ok>", open},
      {"vault_setup", {{"passphrase", "99999"}}, "Vault already initialized", open},
      {"vault_upsert", upsert_args("K", "value-1"), "<ok>", open},
      {"vault_unlock", {{"passphrase", "1234"}}, "Incorrect PIN/passphrase", open},
      {"vault_lock", {}, "<ok>", closed},
      {"vault_lock", {}, "<ok>", closed},
      {"vault_upsert", upsert_args("K", "value-2"), std::string(kLocked), closed},
      {"vault_reveal", {{"id", "no-such-id"}}, std::string(kLocked), closed},
      {"vault_unlock", {{"passphrase", "1234"}}, "Incorrect PIN/passphrase", closed},
      {"vault_unlock", {{"passphrase", " 1234"}}, "Incorrect PIN/passphrase", closed},
      {"vault_unlock", {{"passphrase", " 1234 "}}, "<ok>", open},
      {"vault_reveal", {{"id", "no-such-id"}}, "entry not found", open},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    SCOPED_TRACE(std::to_string(i) + " " + s.command + " " + s.args.dump());
    const Reply r = app.call(s.command, s.args);
    EXPECT_EQ(error_of(r), s.reply);
    // Every command but vault_status replies null on success.
    if (s.reply == "<ok>" && s.command != "vault_status") {
      EXPECT_EQ(r.value, nullptr);
    }
    EXPECT_EQ(app.call("vault_status").value, s.status);
  }
  // The key survived the wrong passphrases; the locked upsert wrote nothing.
  EXPECT_EQ(app.call("vault_reveal", {{"id", id_of(app, "K")}}).value, "value-1");
  EXPECT_EQ(query(app, "SELECT count(*) FROM vault").at(0).at(0), "1");
  // Nothing about the vault goes out as an event.
  EXPECT_TRUE(app.sink().events().empty());
}

// Type errors name the argument and the JSON type but never the value, so a passphrase or secret
// sent as a number does not come back in the reply.
TEST(Vault, APassphraseOfTheWrongTypeIsNotEchoed) {
  AppFixture app;
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"vault_setup", {{"passphrase", 987654}},
       "invalid args `passphrase` for command `vault_setup`: invalid type: integer, expected a string"},
      {"vault_unlock", {{"passphrase", 98.765}},
       "invalid args `passphrase` for command `vault_unlock`: invalid type: floating point, expected a string"},
      {"vault_upsert", {{"name", "N"}, {"label", ""}, {"value", 987654}},
       "invalid args `value` for command `vault_upsert`: invalid type: integer, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply r = app.call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, c.error);
  }
}

TEST(Vault, FourCharacterPinsCountCharactersNotBytesAndAreTakenAsGiven) {
  // Each is four characters but more than four bytes, or four characters once the blanks are
  // removed; the same string, blanks included, unlocks.
  for (const std::string pin : {"ümlä", "🔑🔑🔑🔑", "  a  b "}) {
    SCOPED_TRACE(pin);
    AppFixture app;
    EXPECT_EQ(error_of(app.call("vault_setup", {{"passphrase", pin}})), "<ok>");
    app.call("vault_lock");
    EXPECT_EQ(error_of(app.call("vault_unlock", {{"passphrase", pin}})), "<ok>");
  }
  // Three emoji between blanks are three characters though twelve bytes, so set-up refuses.
  AppFixture app;
  EXPECT_EQ(error_of(app.call("vault_setup", {{"passphrase", " 🔑🔑🔑 "}})),
            "PIN/passphrase must be at least 4 characters");
}

// A second upsert of the same name and project must update the one row, not add another.
TEST(Vault, UpsertKeepsIdAndCreationTime) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  // Pins the clock so stored timestamps are exact; the two upserts are 60 seconds apart.
  platform::pin_clock_for_tests(platform::SysTime(std::chrono::seconds(1'700'000'000)));
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("TOKEN", "first", "/p", "one")).ok);
  const Json before = app.call("vault_list", {{"projectPath", "/p"}}).value;
  platform::pin_clock_for_tests(platform::SysTime(std::chrono::seconds(1'700'000'060)));
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("TOKEN", "second", "/p", "two")).ok);
  // Unpins the clock so nothing after this test sees the fixed time.
  platform::pin_clock_for_tests(std::nullopt);

  const Json after = app.call("vault_list", {{"projectPath", "/p"}}).value;
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["id"], before[0]["id"]);
  // created_at keeps the first upsert's time and updated_at moves by exactly the 60 seconds, both
  // in UTC with an explicit offset.
  EXPECT_EQ(after[0]["created_at"], "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(after[0]["updated_at"], "2023-11-14T22:14:20+00:00");
  EXPECT_EQ(after[0]["label"], "two");
  // Keys in this order, and never the value.
  std::vector<std::string> keys;
  for (const auto& [k, v] : after[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "label", "project_path", "created_at", "updated_at"}));
  EXPECT_EQ(app.call("vault_reveal", {{"id", after[0]["id"]}}).value, "second");
}

// Checks which entries each projectPath sees and the order vault_list gives them.
TEST(Vault, ScopeAndOrder) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  // A global row stored with "" by an older build counts as global.
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("legacy", "v-legacy")).ok);
  // Rewrites the row to hold '' instead of NULL as its project path.
  exec_sql(app, "UPDATE vault SET project_path = '' WHERE name = 'legacy'");
  // Names are case-sensitive, so token and TOKEN are separate entries; beta stored with "" goes in
  // as global.
  for (const auto& [name, project] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"token", std::nullopt},
           {"TOKEN", "/p"},
           {"TOKEN", std::nullopt},
           {"Zed", "/p"},
           {"Alpha", "/other"},
           {"beta", ""},
       }) {
    ASSERT_TRUE(app.call("vault_upsert", upsert_args(name, "v-" + name + project.value_or("-global"), project)).ok);
  }
  // The empty project path is stored as the global scope, and names the same logical entry.
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("legacy", "v-legacy-2", std::nullopt)).ok);
  // "" as projectPath updates the global TOKEN instead of adding a row.
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("TOKEN", "v-TOKEN-global-2", "")).ok);
  // Four rows, and only TOKEN in /p and the legacy row keep a non-null project_path: beta went in
  // as NULL, and the upserts with "" or no project found the existing global rows, leaving
  // legacy's '' in place.
  EXPECT_EQ(query(app, "SELECT count(*), count(project_path) FROM vault WHERE name IN ('beta', 'TOKEN', 'legacy')", 2),
            (std::vector<std::vector<std::string>>{{"4", "2"}}));

  auto listed = [&](const Json& args) {
    std::vector<std::string> out;
    for (const auto& e : app.call("vault_list", args).value)
      out.push_back(e["name"].get<std::string>() + "@" + (e["project_path"].is_null() ? "global" : e["project_path"].get<std::string>()));
    return out;
  };
  const std::vector<std::string> global = {"TOKEN@global", "beta@global", "legacy@global", "token@global"};
  struct Case {
    std::string name;
    Json args;
    std::vector<std::string> names;
  };
  // Names sort by byte value, capitals first, and a project entry comes before the global entry of
  // the same name; a project sees its own entries plus all global ones, and /p/sub inherits
  // nothing from /p.
  const std::vector<Case> cases = {
      {"no project", Json::object(), global},
      {"null project", {{"projectPath", nullptr}}, global},
      {"empty project", {{"projectPath", ""}}, global},
      {"this project", {{"projectPath", "/p"}},
       {"TOKEN@/p", "TOKEN@global", "Zed@/p", "beta@global", "legacy@global", "token@global"}},
      {"another project", {{"projectPath", "/other"}},
       {"Alpha@/other", "TOKEN@global", "beta@global", "legacy@global", "token@global"}},
      {"a project without entries", {{"projectPath", "/p/sub"}}, global},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.args), c.names);
  }
  // The upsert without a project reached the row holding ''.
  EXPECT_EQ(app.call("vault_reveal", {{"id", id_of(app, "legacy")}}).value, "v-legacy-2");
}

TEST(Vault, StoredValuesAreFreshlySealedHex) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  // Empty, one byte, 100 bytes, and a value with an embedded NUL, which the explicit length of 4
  // keeps.
  for (const std::string& value : {std::string(), std::string("x"), std::string(100, 'v'), std::string("ä\0b", 4)}) {
    SCOPED_TRACE(value.size());
    ASSERT_TRUE(app.call("vault_upsert", upsert_args("A", value, "/1")).ok);
    ASSERT_TRUE(app.call("vault_upsert", upsert_args("B", value, "/1")).ok);
    const auto rows = query(app, "SELECT value FROM vault WHERE project_path = '/1' ORDER BY name");
    ASSERT_EQ(rows.size(), 2u);
    // Two hex digits per byte of nonce, tag and plaintext, with 40 bytes of overhead.
    EXPECT_EQ(rows[0][0].size(), 2 * (40 + value.size()));
    EXPECT_EQ(rows[0][0].find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(rows[0][0], rows[1][0]);
    // The first 48 hex digits, 24 bytes, are the nonce; two equal values stored under A and B must
    // not share one.
    EXPECT_NE(rows[0][0].substr(0, 48), rows[1][0].substr(0, 48));  // fresh nonces
    EXPECT_EQ(app.call("vault_reveal", {{"id", id_of(app, "A", "/1")}}).value, value);
  }
  // Empty names, labels and values are taken as given.
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("", "", "/empty", "")).ok);
  const Json empty = app.call("vault_list", {{"projectPath", "/empty"}}).value;
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0]["name"], "");
  EXPECT_EQ(app.call("vault_reveal", {{"id", empty[0]["id"]}}).value, "");
  // The verifier is sealed the same way: 13 marker bytes.
  EXPECT_EQ(query(app, "SELECT length(value) FROM vault_meta WHERE key = 'verifier'").at(0).at(0),
            std::to_string(2 * (40 + 13)));
  // The salt is 16 bytes, stored as 32 hex digits.
  EXPECT_EQ(query(app, "SELECT length(value) FROM vault_meta WHERE key = 'salt'").at(0).at(0), "32");
}

// Corrupts one entry's stored hex in several ways and checks that only that entry fails, each time
// with its own message.
TEST(Vault, ADamagedRowFailsAloneWithItsOwnError) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("GOOD", "good-value")).ok);
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("BAD", "bad-value")).ok);
  const std::string bad = id_of(app, "BAD");
  const std::string stored = query(app, "SELECT value FROM vault WHERE name = 'BAD'").at(0).at(0);
  // Changes one hex digit, so the blob keeps its length but not its bytes.
  auto flip = [](std::string hex, std::size_t at) {
    hex[at] = hex[at] == '0' ? '1' : '0';
    return hex;
  };
  std::string upper = stored;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string not_utf8;
  {
    // Holds the vault's mutex while reading its key directly, since the running app shares that
    // key.
    std::lock_guard l(app.ctx().vault.mutex);
    // Validly sealed under the vault key, but its plaintext is not UTF-8.
    not_utf8 = hex_encode(*vault_encrypt(*app.ctx().vault.key, "\xc3\x28"));
  }
  struct Case {
    std::string name;
    std::string stored;
    std::string reply;
  };
  // Upper-case hex still opens. 46 digits are 23 bytes, short of a nonce, so corrupt; 48 digits
  // are a nonce with no tag and fail to authenticate like any altered blob.
  const std::vector<Case> cases = {
      {"upper-case hex", upper, "<ok>"},
      {"flipped digit in the nonce", flip(stored, 3), "decryption failed — wrong PIN?"},
      {"flipped digit in the tag", flip(stored, stored.size() - 1), "decryption failed — wrong PIN?"},
      {"not hex", "zz" + stored.substr(2), "bad hex"},
      {"odd length", stored.substr(1), "bad hex"},
      {"shorter than a nonce", stored.substr(0, 46), "corrupt vault blob"},
      {"nonce only", stored.substr(0, 48), "decryption failed — wrong PIN?"},
      {"not UTF-8 inside", not_utf8, "invalid utf8 in vault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto db = lock_db(app.ctx().state);
      auto st = (*db)->prepare("UPDATE vault SET value = ?1 WHERE name = 'BAD'");
      // Each case overwrites BAD's value in place, so no case builds on the one before.
      ASSERT_TRUE(st && st->bind(1, c.stored) && st->run());
    }
    const Reply r = app.call("vault_reveal", {{"id", bad}});
    EXPECT_EQ(error_of(r), c.reply);
    if (r.ok) {
      EXPECT_EQ(r.value, "bad-value");
    }
    // The other entry still opens and the list still shows both, so one bad row breaks neither.
    EXPECT_EQ(app.call("vault_reveal", {{"id", id_of(app, "GOOD")}}).value, "good-value");
    EXPECT_EQ(app.call("vault_list").value.size(), 2u);
  }
}

// Delete needs no key, and an unknown id is still a success with a null reply.
TEST(Vault, DeleteWorksLockedAndIgnoresUnknownIds) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("A", "a-value")).ok);
  ASSERT_TRUE(app.call("vault_upsert", upsert_args("B", "b-value")).ok);
  app.call("vault_lock");
  const Reply gone = app.call("vault_delete", {{"id", id_of(app, "A")}});
  EXPECT_TRUE(gone.ok);
  EXPECT_EQ(gone.value, nullptr);
  const Reply unknown = app.call("vault_delete", {{"id", "no-such-id"}});
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.value, nullptr);
  const Json left = app.call("vault_list").value;
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["name"], "B");
}

// The trigger aborts only the insert of the verifier, which set-up writes after the salt.
TEST(Vault, ASetUpThatFailsBetweenSaltAndVerifierLeavesNothing) {
  AppFixture app;
  exec_sql(app,
           "CREATE TRIGGER no_verifier BEFORE INSERT ON vault_meta WHEN NEW.key = 'verifier' "
           "BEGIN SELECT RAISE(ABORT, 'verifier refused'); END");
  const Reply r = app.call("vault_setup", {{"passphrase", "1234"}});
  // The trigger's message comes back as a database error.
  EXPECT_EQ(error_of(r), "database error: verifier refused");
  EXPECT_EQ(app.call("vault_status").value, Json::array({false, false}));
  // No salt row remains, so salt and verifier are written together or not at all.
  EXPECT_EQ(query(app, "SELECT count(*) FROM vault_meta").at(0).at(0), "0");

  exec_sql(app, "DROP TRIGGER no_verifier");
  // With the trigger gone, set-up starts from scratch and the new vault reopens.
  EXPECT_EQ(error_of(app.call("vault_setup", {{"passphrase", "1234"}})), "<ok>");
  app.call("vault_lock");
  EXPECT_EQ(error_of(app.call("vault_unlock", {{"passphrase", "1234"}})), "<ok>");
}

// Two copies of the program on one data folder set the vault up at the same moment: one of them
// sets it up, the other is told it already is, never given a database error.
TEST(Vault, TwoCopiesSettingUpAtOnceGiveOneVaultAndOneAlreadyInitialized) {
  // Three rounds give the threads several chances to interleave differently.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    testing::TempDir dir;
    testing::RecordingSink sink_a, sink_b;
    // Two independent app instances on one data directory, each with its own connection and vault
    // state.
    auto a = setup_app(SetupOptions{testing::test_deployment(), dir.path(), &sink_a});
    auto b = setup_app(SetupOptions{testing::test_deployment(), dir.path(), &sink_b});
    ASSERT_TRUE(a && b);
    std::string said_a, said_b;
    {
      std::jthread first([&] { auto r = vault_setup((*a)->state, (*a)->vault, "1111"); said_a = r ? "<ok>" : r.error().text; });
      std::jthread second([&] { auto r = vault_setup((*b)->state, (*b)->vault, "2222"); said_b = r ? "<ok>" : r.error().text; });
    }
    // Whichever copy succeeded chose the passphrase that now opens the vault.
    const std::string winner = said_a == "<ok>" ? "1111" : "2222";
    std::vector<std::string> said = {said_a, said_b};
    std::sort(said.begin(), said.end());
    EXPECT_EQ(said, std::vector<std::string>({"<ok>", "Vault already initialized"}));
    // The vault that stands opens with the winner's passphrase, in either copy.
    vault_lock((*a)->vault);
    // The losing copy opens the winner's vault too, so it kept no salt or key of its own.
    EXPECT_TRUE(vault_unlock((*a)->state, (*a)->vault, winner));
    vault_lock((*b)->vault);
    EXPECT_TRUE(vault_unlock((*b)->state, (*b)->vault, winner));
  }
}

// Two copies of the program storing the same names at the same moment keep one entry per name.
TEST(Vault, TwoCopiesStoringTheSameNamesAtOnceKeepOneEntryEach) {
  testing::TempDir dir;
  testing::RecordingSink sink_a, sink_b;
  auto a = setup_app(SetupOptions{testing::test_deployment(), dir.path(), &sink_a});
  auto b = setup_app(SetupOptions{testing::test_deployment(), dir.path(), &sink_b});
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(vault_setup((*a)->state, (*a)->vault, "1234"));
  ASSERT_TRUE(vault_unlock((*b)->state, (*b)->vault, "1234"));
  // Enough names that the two writers collide on many of them.
  constexpr int kNames = 200;
  const auto store_all = [&](AppContext& ctx, std::string value, std::vector<std::string>& failures) {
    for (int i = 0; i < kNames; ++i) {
      const std::string name = "KEY_" + std::to_string(i);
      // Both copies store every name in /p, and either may come second for any name.
      if (auto r = vault_store_secret(ctx.state, ctx.vault, name, value, "", std::string_view("/p")); !r)
        failures.push_back(name + ": " + r.error().text);
    }
  };
  std::vector<std::string> failed_a, failed_b;
  {
    std::jthread first([&] { store_all(**a, "from-a", failed_a); });
    std::jthread second([&] { store_all(**b, "from-b", failed_b); });
  }
  // Neither copy saw a failed write, whether from a busy database or a conflicting insert.
  EXPECT_EQ(failed_a, std::vector<std::string>());
  EXPECT_EQ(failed_b, std::vector<std::string>());
  auto entries = list_vault_entries((*a)->state, std::string_view("/p"));
  ASSERT_TRUE(entries);
  // One entry per name: a concurrent second upsert updated the row instead of adding one.
  EXPECT_EQ(entries->size(), static_cast<std::size_t>(kNames));
}

// Damages the metadata of a locked vault and checks the unlock answer for each kind of damage.
TEST(Vault, BrokenMetadataHasItsOwnAnswers) {
  struct Case {
    std::string name;
    std::string sql;
    std::string unlock_reply;
  };
  // A salt cut to 16 hex digits decodes to 8 bytes and fails derivation; a valid salt with another
  // value derives another key, which fails the verifier and reads as a wrong passphrase.
  const std::vector<Case> cases = {
      {"verifier missing", "DELETE FROM vault_meta WHERE key = 'verifier'", "Vault corrupt"},
      {"salt not hex", "UPDATE vault_meta SET value = 'salt' WHERE key = 'salt'", "bad hex"},
      {"verifier not hex", "UPDATE vault_meta SET value = 'x' WHERE key = 'verifier'", "bad hex"},
      {"salt of 8 bytes", "UPDATE vault_meta SET value = substr(value, 1, 16) WHERE key = 'salt'",
       "key derivation failed: salt is 8 bytes, expected 16"},
      {"other salt", "UPDATE vault_meta SET value = '00000000000000000000000000000000' WHERE key = 'salt'",
       "Incorrect PIN/passphrase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture app;
    ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
    app.call("vault_lock");
    exec_sql(app, c.sql);
    EXPECT_EQ(error_of(app.call("vault_unlock", {{"passphrase", "1234"}})), c.unlock_reply);
    // A failed unlock leaves the vault initialized and locked.
    EXPECT_EQ(app.call("vault_status").value, Json::array({true, false}));
    // Still initialized: set-up never replaces the salt.
    EXPECT_EQ(error_of(app.call("vault_setup", {{"passphrase", "1234"}})), "Vault already initialized");
  }
}

TEST(Vault, AReadErrorAtSetUpIsADatabaseErrorNotAFreshVault) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  app.call("vault_lock");
  // The metadata can no longer be read: set-up must not take that for "never set up".
  exec_sql(app, "ALTER TABLE vault_meta RENAME TO vault_meta_moved");
  // A second set-up under another passphrase is tried while the table cannot be found.
  const Reply r = app.call("vault_setup", {{"passphrase", "5678"}});
  EXPECT_TRUE(error_of(r).starts_with("database error: ")) << error_of(r);
  exec_sql(app, "ALTER TABLE vault_meta_moved RENAME TO vault_meta");
  // The old passphrase still opens, so the failed set-up wrote nothing over the vault.
  EXPECT_EQ(error_of(app.call("vault_unlock", {{"passphrase", "1234"}})), "<ok>");
}

// While the database lock is poisoned, every vault command answers "db lock".
TEST(Vault, APoisonedDatabaseLockIsDbLock) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  testing::poison_db_lock(app.ctx().state);
  for (const std::string command : {"vault_status", "vault_list", "vault_setup", "vault_unlock", "vault_upsert",
                                    "vault_reveal", "vault_delete"}) {
    SCOPED_TRACE(command);
    // Each command gets valid arguments, so the failure comes from the lock and not from argument
    // parsing.
    Json args = Json::object();
    if (command == "vault_setup" || command == "vault_unlock") args = {{"passphrase", "1234"}};
    if (command == "vault_upsert") args = upsert_args("A", "value");
    if (command == "vault_reveal" || command == "vault_delete") args = {{"id", "x"}};
    EXPECT_EQ(error_of(app.call(command, args)), "db lock");
  }
}

// A backup put back while the program runs: a secret stored now would go into the old file, gone at
// the next start, so the vault refuses as every other command does.
TEST(Vault, ADatabaseFileReplacedWhileOpenTakesNoSecret) {
  AppFixture app;
  ASSERT_TRUE(app.call("vault_setup", {{"passphrase", "1234"}}).ok);
  // Checkpointing the WAL into the main file first makes the copy a complete database.
  exec_sql(app, "PRAGMA wal_checkpoint(TRUNCATE)");
  const auto file = app.ctx().state.file;
  ASSERT_FALSE(file.empty());
  std::filesystem::copy_file(file, app.data_dir() / "backup.db");
  // Renaming the copy over the open file replaces it while the connection still holds the old one.
  std::filesystem::rename(app.data_dir() / "backup.db", file);
  const std::string refused = "database error: the database file " + file.string() +
                              " was deleted or replaced while the program was running: restart the program to use "
                              "the file there now";
  // A write and a read are both refused with the same message.
  EXPECT_EQ(error_of(app.call("vault_upsert", upsert_args("API_KEY", "secret"))), refused);
  EXPECT_EQ(error_of(app.call("vault_list")), refused);
}

}  // namespace
}  // namespace zorv::vault
