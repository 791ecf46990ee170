// What a completed task leaves in project memory, masked by the real secret scanner.
#include "memory/capture.h"

#include <gtest/gtest.h>

#include "scanner/scanner.h"

namespace zorv::memory {
namespace {

// Runs the same scanner masking the app uses, with its standard mask; the expected texts below
// spell that mask as "[redacted]".
std::string mask(std::string_view text) { return scanner::mask_secrets(text, scanner::kSecretMask); }

// Reduces each captured item to its (kind, text) pair, in the order capture_items returns them, so
// whole expected lists compare with one EXPECT_EQ.
std::vector<std::pair<std::string, std::string>> items(std::string_view prompt, std::string_view result) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& item : capture_items(prompt, result, mask)) out.emplace_back(item.kind, item.text);
  return out;
}

using Items = std::vector<std::pair<std::string, std::string>>;

// Each expected list is in emitted order: the prompt's item, then the outcome, then one
// "Credential/config provided" item per prompt line that holds a credential. A whitespace-only
// prompt adds nothing, and a prompt holding "because" still counts as a decision even though it
// contains "use ".
TEST(CaptureItems, KindsOrderAndCuts) {
  // p400 sits exactly at the length limit and stays whole; p401 is one character over and loses
  // its final "z", with a three-byte marker appended.
  const std::string p400(400, 'x');
  const std::string p401 = std::string(400, 'y') + "z";
  const struct {
    std::string name, prompt, result;
    Items expected;
  } cases[] = {
      {"blank prompt, no result", " \n\t ", "", {}},
      {"result only", "   ", "  Added the screen.\n", {{"task", "Outcome: Added the screen."}}},
      {"'because' holds 'use '", "Fix the login because it crashes", "",
       {{"decision", "User asked: Fix the login because it crashes"}}},
      {"plain task", "Add a settings page", "", {{"task", "User asked: Add a settings page"}}},
      {"400 characters whole", p400, "", {{"task", "User asked: " + p400}}},
      {"401 characters cut", p401, "", {{"task", "User asked: " + std::string(400, 'y') + "\xE2\x80\xA6"}}},
      {"line feeds become spaces", "Add\na page", "ok\r\nthen", {{"task", "User asked: Add a page"},
                                                                {"task", "Outcome: ok\r then"}}},
      {"two credential lines in order, their values masked whole",
       "Wire the backend\nAPI_URL: https://api.example.com\nserver = eu-1\n", "Done",
       {{"credential", "User asked: Wire the backend API_URL: [redacted] server = [redacted]"},
        {"task", "Outcome: Done"},
        {"credential", "Credential/config provided: API_URL: [redacted]"},
        {"credential", "Credential/config provided: server = [redacted]"}}},
      {"placeholder kept", "Use the key\nSTRIPE_KEY={{vault:STRIPE_KEY}}", "",
       {{"credential", "User asked: Use the key STRIPE_KEY={{vault:STRIPE_KEY}}"},
        {"credential", "Credential/config provided: STRIPE_KEY={{vault:STRIPE_KEY}}"}}},
      // The chat puts a key the user writes into the vault and sends its placeholder instead.
      {"the colon of a placeholder is no separator", "Use the staging api key {{vault:STAGING_KEY}} for payments", "",
       {{"credential", "User asked: Use the staging api key {{vault:STAGING_KEY}} for payments"},
        {"credential", "Credential/config provided: Use the staging api key {{vault:STAGING_KEY}} for payments"}}},
      {"text beside a placeholder is masked, the placeholder kept",
       "Set STRIPE_KEY={{vault:STRIPE_KEY}} in the env\npassword: hunter22 {{vault:PW}}x", "",
       {{"credential", "User asked: Set STRIPE_KEY={{vault:STRIPE_KEY}} [redacted] password: [redacted] {{vault:PW}}[redacted]"},
        {"credential", "Credential/config provided: Set STRIPE_KEY={{vault:STRIPE_KEY}} [redacted]"},
        {"credential", "Credential/config provided: password: [redacted] {{vault:PW}}[redacted]"}}},
      {"an unclosed placeholder is text", "token: {{vault:KEY", "",
       {{"credential", "User asked: token: [redacted]"}, {"credential", "Credential/config provided: token: [redacted]"}}},
  };
  // SCOPED_TRACE names the failing case, since every case shares one EXPECT_EQ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(items(c.prompt, c.result), c.expected);
  }
}

// Flattened to one line, "password: …" would hide behind the first "=": the prompt is masked first.
TEST(CaptureItems, SecretsAreMaskedBeforeTheTextIsFlattenedOrCut) {
  // A 48-character token of the shape the scanner masks: "sk-proj-" plus 40 letters.
  const std::string token = "sk-proj-" + std::string(40, 'A');
  // The three credential lines use " = ", ": " and "api key: ", so all three separator styles are
  // flattened into one line together.
  const std::string prompt = "Configure login\nuser = admin\npassword: hunter22secret\napi key: " + token + "\n";
  // Every item, the outcome "Stored <token>" included, must be free of both the password and any
  // piece of the token.
  for (const auto& [kind, text] : items(prompt, "Stored " + token)) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("hunter22secret"), std::string::npos);
    EXPECT_EQ(text.find("sk-proj-"), std::string::npos);
  }
  // With an empty result, the first item is the prompt's own; the separator survives and only the
  // value is replaced.
  const auto all = items(prompt, "");
  ASSERT_FALSE(all.empty());
  EXPECT_NE(all.front().second.find("password: [redacted]"), std::string::npos) << all.front().second;

  // The key/value rule splits at the "=" of "token=…": the capture masks from the first separator.
  for (const auto& [kind, text] : items("Log in\npassword: hunter22 and token=" + token + "\n", "")) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("hunter22"), std::string::npos);
  }
  // Line endings and the two trailing spaces are kept, an empty value after "secret:" is left
  // alone, and a value that is only a vault placeholder stays as written.
  EXPECT_EQ(mask_credential_values("a\r\npassword: hunter22 and token=x  \r\nsecret:\nkey =\t{{vault:KEY}}"),
            "a\r\npassword: [redacted]  \r\nsecret:\nkey =\t{{vault:KEY}}");

  // A token that straddles the 400-character cut leaves no part of itself behind.
  const std::string long_prompt = std::string(380, 'a') + " " + token;
  // The token starts at index 381, so a cut at 400 falls 19 characters into it; had the cut come
  // before masking, "sk-proj-AAAAAAAAAAA" would be left unmasked.
  for (const auto& [kind, text] : items(long_prompt, "")) EXPECT_EQ(text.find("sk-proj"), std::string::npos) << text;
}

}  // namespace
}  // namespace zorv::memory
