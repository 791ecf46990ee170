// The secret scanner, pass by pass, with fake tokens built at run time so no real-looking key sits in
// the sources.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "scanner/scanner.h"
#include "support/app_fixture.h"

namespace zorv::scanner {
namespace {

// The prefix, then `extra` characters that vary like a real token's.
std::string fake(std::string_view prefix, std::size_t extra, std::size_t seed = 0) {
  static constexpr std::string_view kChars = "Q7x2Lm9Pz4Rk8Tn3Wv6Yb1Hc5Jd0FgAsEuIo";
  std::string s(prefix);
  for (std::size_t i = 0; i < extra; ++i) s += kChars[(i * 7 + seed * 13 + 3) % kChars.size()];
  return s;
}

// One line per finding: "NAME start end label confidence".
std::vector<std::string> summary(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& f : scan_secrets(text))
    out.push_back(f.name + " " + std::to_string(f.start) + " " + std::to_string(f.end) + " " + std::string(f.label) + " " +
                  std::string(confidence_text(f.confidence)));
  return out;
}

std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& f : scan_secrets(text)) out.push_back(f.name);
  return out;
}

std::string at(std::size_t start, std::string_view value, std::string_view name, std::string_view label,
               std::string_view confidence = "high") {
  return std::string(name) + " " + std::to_string(start) + " " + std::to_string(start + value.size()) + " " +
         std::string(label) + " " + std::string(confidence);
}

TEST(Scanner, NothingToFind) {
  for (const std::string_view text : {"", "just some prose, nothing secret here.\n", "\n\n\n", "key", "password="}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(scan_secrets(text).empty());
  }
}

TEST(Scanner, ProviderPrefixesNeedEightMoreBytes) {
  struct Row {
    std::string_view prefix;
    std::string_view name;
    std::string_view label;
  };
  const std::vector<Row> rows = {
      {"sk-proj-", "OPENAI_API_KEY", "OpenAI Project Key"},
      {"sk-ant-", "ANTHROPIC_API_KEY", "Anthropic API Key"},
      {"sk-", "OPENAI_API_KEY", "OpenAI API Key"},
      {"AIza", "GOOGLE_API_KEY", "Google/Firebase API Key"},
      {"ghp_", "GITHUB_TOKEN", "GitHub Token"},
      {"gho_", "GITHUB_TOKEN", "GitHub OAuth"},
      {"github_pat_", "GITHUB_TOKEN", "GitHub PAT"},
      {"xoxb-", "SLACK_TOKEN", "Slack Token"},
      {"xoxp-", "SLACK_TOKEN", "Slack Token"},
      {"AKIA", "AWS_ACCESS_KEY_ID", "AWS Access Key"},
      {"sk_live_", "STRIPE_SECRET_KEY", "Stripe Secret Key"},
      {"sk_test_", "STRIPE_SECRET_KEY", "Stripe Test Key"},
      {"pk_live_", "STRIPE_PUBLISHABLE_KEY", "Stripe Publishable"},
      {"SG.", "SENDGRID_API_KEY", "SendGrid API Key"},
      {"SK", "TWILIO_API_KEY", "Twilio API Key"},
      {"npm_", "NPM_TOKEN", "npm Token"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.prefix);
    const std::string long_enough = fake(row.prefix, 8);
    EXPECT_EQ(summary("use " + long_enough + " now"), std::vector<std::string>{at(4, long_enough, row.name, row.label)});
    const std::string too_short = fake(row.prefix, 7);
    // The longer OpenAI and Anthropic prefixes fall back to the plain one when too short for their own.
    if (row.prefix == "sk-proj-" || row.prefix == "sk-ant-")
      EXPECT_EQ(summary(too_short), std::vector<std::string>{at(0, too_short, "OPENAI_API_KEY", "OpenAI API Key")});
    else
      EXPECT_TRUE(summary(too_short).empty());
  }
}

TEST(Scanner, TokensAreCutAtSeparatorsOnly) {
  const std::string tok = fake("ghp_", 36);
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"double quotes", "\"" + tok + "\"", {at(1, tok, "GITHUB_TOKEN", "GitHub Token")}},
      {"single quotes and a comma", "['" + tok + "',", {at(2, tok, "GITHUB_TOKEN", "GitHub Token")}},
      {"tab, form feed and carriage return", "\t\f\r" + tok + "\r\n", {at(3, tok, "GITHUB_TOKEN", "GitHub Token")}},
      {"vertical tab is part of the token", "\v" + tok, {}},
      {"after a key and = it is the key/value pass's", "GH_TOKEN=" + tok,
       {at(9, tok, "GH_TOKEN", "Key/Value secret")}},
      {"a prefix in the middle of a token is no prefix", "x" + tok, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(c.text), c.found);
  }
}

TEST(Scanner, JsonWebTokens) {
  const std::string a = fake("eyJ", 10, 1), b = fake("eyJ", 12, 2), sig = fake("", 20, 3);
  const std::string jwt = a + "." + b + "." + sig;
  struct Case {
    std::string name;
    std::string token;
    bool found;
  };
  const std::vector<Case> cases = {
      {"three parts", jwt, true},
      {"padding and url-safe characters", a + "." + b + "-_=." + sig + "==", true},
      {"a part of 6", a + "." + b + ".abcdef", true},
      {"a part of 5", a + "." + b + ".abcde", false},
      {"an empty part", a + ".." + sig, false},
      {"four parts", jwt + "." + sig, false},
      {"two parts", a + "." + b, false},
      {"a plus", a + "." + b + "+x." + sig, false},
      {"a slash", a + "." + b + "/x." + sig, false},
      {"not eyJ", "eyj" + jwt.substr(3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = summary("Bearer " + c.token);
    if (c.found)
      EXPECT_EQ(found, std::vector<std::string>{at(7, c.token, "JWT", "JWT")});
    else
      EXPECT_TRUE(found.empty()) << found[0];
  }
}

TEST(Scanner, ConnectionUrlsWithCredentials) {
  struct Case {
    std::string token;
    std::string name;  // empty: no finding
    std::string label;
  };
  const std::string pw = fake("", 10, 4);
  const std::vector<Case> cases = {
      {"postgres://app:" + pw + "@db.internal:5432/main", "POSTGRES_URL", "postgres connection string"},
      {"postgresql://app:" + pw + "@db/main", "POSTGRES_URL", "postgres connection string"},
      {"mysql://root:" + pw + "@localhost/x", "MYSQL_URL", "mysql connection string"},
      {"mongodb://u:" + pw + "@h:27017", "MONGODB_URL", "mongodb connection string"},
      {"mongodb+srv://u:" + pw + "@cluster0.example.net/db", "MONGODB_URL", "mongodb connection string"},
      {"redis://:" + pw + "@cache:6379", "REDIS_URL", "redis connection string"},
      {"amqp://u:" + pw + "@mq", "AMQP_URL", "amqp connection string"},
      {"DATABASE_URL=postgres://app:" + pw + "@db/main", "POSTGRES_URL", "postgres connection string"},
      {"postgres://db.internal:5432/main", "", ""},
      {"redis://user@cache", "", ""},
      {"https://user:" + pw + "@host/", "", ""},
      {"xpostgres://u:" + pw + "@h", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const auto found = summary("connect " + c.token);
    if (c.name.empty())
      EXPECT_TRUE(found.empty()) << found[0];
    else
      EXPECT_EQ(found, std::vector<std::string>{at(8, c.token, c.name, c.label)});
  }
}

TEST(Scanner, PrivateKeyBlocks) {
  const std::string body = fake("", 64, 5) + "\n" + fake("ghp_", 36) + "\npassword=" + fake("", 24, 6) + "\n";
  const std::string open = "-----BEGIN RSA PRIVATE KEY-----\n";
  const std::string close = "-----END RSA PRIVATE KEY-----";
  const std::string cert = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  struct Case {
    std::string name;
    std::string text;
    std::size_t start;
    std::size_t end;  // 0: no finding
  };
  const std::string whole = open + body + close;
  const std::vector<Case> cases = {
      {"with its closing line", "key:\n" + whole + "\ntrailing", 5, 5 + whole.size()},
      {"without a closing line", "x " + open + body, 2, 2 + open.size() - 1},
      {"a certificate only", cert, 0, 0},
      {"a certificate first", cert + whole, 0, cert.size() + whole.size()},
      {"closing line without its dashes", open + body + "-----END RSA", 0, open.size() - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = scan_secrets(c.text);
    if (c.end == 0) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    // The token and the password inside the block are not reported again.
    ASSERT_EQ(found.size(), c.name == "without a closing line" || c.name == "closing line without its dashes" ? 3u : 1u);
    EXPECT_EQ(found[0].name, "PRIVATE_KEY");
    EXPECT_EQ(found[0].label, "PEM Private Key");
    EXPECT_EQ(found[0].start, c.start);
    EXPECT_EQ(found[0].end, c.end);
  }

  // Two keys pasted one after the other, a certificate between them: both are found, each whole.
  const std::string ec = "-----BEGIN EC PRIVATE KEY-----\n" + fake("", 64, 7) + "\n-----END EC PRIVATE KEY-----";
  const std::string two = whole + "\n" + cert + ec + "\n";
  const auto found = scan_secrets(two);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].value, whole);
  EXPECT_EQ(found[1].value, cert + ec);
  EXPECT_EQ(found[1].name, "PRIVATE_KEY_2");
  EXPECT_EQ(mask_secrets(two, "[redacted]"), "[redacted]\n[redacted]\n");
}

TEST(Scanner, KeyValueLines) {
  const std::string hex40 = "0123456789abcdef0123456789abcdef01234567";
  struct Case {
    std::string line;
    std::string name;  // empty: no finding
    std::string value;
    std::string confidence;
  };
  const std::vector<Case> cases = {
      {"DB_PASSWORD=correct-horse-battery-42", "DB_PASSWORD", "correct-horse-battery-42", "high"},
      {"  \"api-key\": \"Zx8Qw2Lp9Rt5\",", "API_KEY", "Zx8Qw2Lp9Rt5", "high"},
      {"client secret = aaaaaabbbbbb", "CLIENT_SECRET", "aaaaaabbbbbb", "medium"},
      {"auth.token : 'short1'\r", "AUTH_TOKEN", "short1", "medium"},
      {"Api-Key=123456789", "API_KEY", "123456789", "medium"},                  // 9 bytes: at most log2 9 bits
      {"token=0123456789", "TOKEN", "0123456789", "high"},                      // 10 distinct bytes
      {"token=0123456780", "TOKEN", "0123456780", "medium"},                    // one repeat: 3.12 bits
      {"token=aaaaaaaaaaaaaaaaaaa", "TOKEN", "aaaaaaaaaaaaaaaaaaa", "medium"},  // 19 bytes
      {"token=aaaaaaaaaaaaaaaaaaaa", "TOKEN", "aaaaaaaaaaaaaaaaaaaa", "high"},  // 20 bytes
      {"my_token: abcdef=ghijkl", "MY_TOKEN:_ABCDEF", "ghijkl", "medium"},     // "=" wins over ":"
      {"\u212AEY=Zx8Qw2Lp9Rt5", "\u212AEY", "Zx8Qw2Lp9Rt5", "high"},           // KELVIN SIGN lower-cases to k
      {"AP\u0130_ID=Zx8Qw2Lp9Rt5", "AP\u0130_ID", "Zx8Qw2Lp9Rt5", "high"},      // lower-cases to "api̇_id"
      {"ÄPÏ_ÏD=Zx8Qw2Lp9Rt5", "", "", ""},
      {"straße_token=Zx8Qw2Lp9Rt5", "STRASSE_TOKEN", "Zx8Qw2Lp9Rt5", "high"},      // full upper-case mapping
      {"\u00A0PRIVATE\u00A0 = \u00A0Zx8Qw2Lp9Rt5\u3000", "PRIVATE", "Zx8Qw2Lp9Rt5", "high"},
      {"password=abcde", "", "", ""},
      {"username=alice-wonderland", "", "", ""},
      {"secret " + hex40, "", "", ""},
      {"commit_token=" + hex40, "", "", ""},
      {"commit_token=" + hex40.substr(0, 39), "COMMIT_TOKEN", hex40.substr(0, 39), "high"},
      {"sha_token=ABCDEF0", "", "", ""},
      {"api_id=123e4567-e89b-12d3-a456-426614174000", "", "", ""},
      {"api_id=123e4567ee89b-12d3-a456-42661417400-", "API_ID", "123e4567ee89b-12d3-a456-42661417400-", "high"},
      {"key_file=/etc/ssl/private.pem", "", "", ""},
      {"key_file=./private.pem", "", "", ""},
      {"auth_url=https://login.example.org", "", "", ""},
      {"api_key=YOUR_API_KEY_HERE", "", "", ""},
      {"api_key=<paste here>", "", "", ""},
      {"api_key=Example-Value-1", "", "", ""},
      {"password=xxxxxxxx", "", "", ""},
      {"password=ChangeMe123", "", "", ""},
      {"token=TODO-fill", "", "", ""},
      {"token: None here", "", "", ""},
      {"auth_enabled: true  ", "", "", ""},
      {"auth_enabled=False!", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto found = scan_secrets(c.line);
    if (c.name.empty()) {
      EXPECT_TRUE(found.empty()) << found[0].name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].value, c.value);
    EXPECT_EQ(c.line.substr(found[0].start, found[0].end - found[0].start), c.value);
    EXPECT_EQ(found[0].label, "Key/Value secret");
    EXPECT_EQ(confidence_text(found[0].confidence), c.confidence);
  }
}

// Lines as they stand in a Flutter, React Native or Android project a user pastes from: the credential
// alone is reported, without the quotes and punctuation around it, and a line that only refers to a
// secret kept elsewhere reports nothing.
TEST(Scanner, LinesFromMobileProjectsGiveTheCredentialAlone) {
  const std::string google = fake("GOCSPX-", 28), stripe = fake("sk_test_", 24), openai = fake("sk-proj-", 40);
  const std::string jwt = fake("eyJ", 20, 1) + "." + fake("eyJ", 30, 2) + "." + fake("", 43, 3);
  const std::string hex32 = "a8f5f167f44f4964e6c998dee827110c";
  struct Case {
    std::string line;
    std::string name;  // empty: no finding
    std::string value;
  };
  const std::vector<Case> cases = {
      {"    \"client_secret\": \"" + google + "\",", "CLIENT_SECRET", google},
      {"  static const String apiKey = '" + hex32 + "';", "STATIC_CONST_STRING_APIKEY", hex32},
      {"val secret = \"Zx8Qw2Lp9Rt5Yb1Hc5Jd\"; // from the console", "VAL_SECRET", "Zx8Qw2Lp9Rt5Yb1Hc5Jd"},
      {"const authToken = \"Zx8Qw2Lp9Rt5Yb1Hc5Jd\"", "CONST_AUTHTOKEN", "Zx8Qw2Lp9Rt5Yb1Hc5Jd"},
      {"password = \"pa\\\"ss-word-99\"", "PASSWORD", "pa\\\"ss-word-99"},
      {"password: 'Zx8Qw2Lp9Rt5' # staging", "PASSWORD", "Zx8Qw2Lp9Rt5"},
      // Another key after the value: the rest of the line goes with it, as before.
      {"{\"token\":\"Zx8Qw2Lp9Rt5\",\"user\":\"ann\"}", "TOKEN", "Zx8Qw2Lp9Rt5\",\"user\":\"ann\"}"},
      // A provider token or JWT after a name that holds no key word.
      {"STRIPE_TEST=" + stripe, "STRIPE_TEST", stripe},
      {"OPENAI=" + openai, "OPENAI", openai},
      {"SUPABASE_ANON=" + jwt, "SUPABASE_ANON", jwt},
      {"=" + openai, "OPENAI_API_KEY", openai},
      {"MODE=SKIP_WAITING_FOR_IT", "", ""},
      // References to a secret kept elsewhere.
      {"API_KEY={{vault:API_KEY}}", "", ""},
      {"export DB_PASSWORD=\"{{vault:DB_PASSWORD}}\"", "", ""},
      // The colon of a placeholder separates no key from its value.
      {"Use the staging api key {{vault:STAGING_KEY}} for payments", "", ""},
      {"Set the auth header to {{vault:API_TOKEN}} and {{vault:API_KEY}} in the client", "", ""},
      {"          password: ${{ secrets.DB_PASSWORD }}", "", ""},
      {"TOKEN: ${{secrets.APP_CENTER_TOKEN}}", "", ""},
      {"api_key=${API_KEY}", "", ""},
      {"API_TOKEN=$API_TOKEN_FROM_CI", "", ""},
      {"  final apiKey = dotenv.env['GOOGLE_MAPS_API_KEY'];", "", ""},
      {"const apiKey = process.env.REACT_APP_FIREBASE_API_KEY", "", ""},
      {"        val token = BuildConfig.MAPS_API_KEY", "", ""},
      {"static const apiKey = String.fromEnvironment('API_KEY');", "", ""},
      {"    storePassword = keystoreProperties[\"storePassword\"] as String", "", ""},
      // Flutter widget code: "key" is a parameter there, not a credential.
      {"        keyboardType: TextInputType.visiblePassword,", "", ""},
      {"      key: ValueKey('login-button-submit'),", "", ""},
      {"DB_PASSWORD=Zx8Qw2Lp9Rt5-end;", "DB_PASSWORD", "Zx8Qw2Lp9Rt5-end;"},
      {"Authorization: " + jwt + ";", "AUTHORIZATION", jwt + ";"},
      {"token=" + fake("SG.", 22) + "." + fake("", 43) + ";", "TOKEN", fake("SG.", 22) + "." + fake("", 43) + ";"},
      {"DB_PASSWORD=$3cr3t-Pa55word", "DB_PASSWORD", "$3cr3t-Pa55word"},
      {"DB_PASSWORD=${partial}tail-9", "DB_PASSWORD", "${partial}tail-9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto found = scan_secrets(c.line);
    if (c.name.empty()) {
      EXPECT_TRUE(found.empty()) << found[0].name << " " << found[0].value;
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].value, c.value);
    EXPECT_EQ(c.line.substr(found[0].start, found[0].end - found[0].start), c.value);
    EXPECT_EQ(found[0].label, "Key/Value secret");
    EXPECT_EQ(confidence_text(found[0].confidence), "high");
  }
}

TEST(Scanner, OffsetsCountBytes) {
  const std::string tok = fake("AKIA", 16);
  const std::string text = "héllo wörld ✓\nAPI_KEY=Zx8Qw2Lp9Rt5\n日本 " + tok;
  const std::size_t line2 = std::string("héllo wörld ✓\n").size();
  const std::size_t line3 = line2 + std::string("API_KEY=Zx8Qw2Lp9Rt5\n").size();
  EXPECT_EQ(summary(text), (std::vector<std::string>{
                               at(line2 + 8, "Zx8Qw2Lp9Rt5", "API_KEY", "Key/Value secret"),
                               at(line3 + std::string("日本 ").size(), tok, "AWS_ACCESS_KEY_ID", "AWS Access Key"),
                           }));
}

TEST(Scanner, AValueThatAlsoOccursInItsKeyIsPlacedAfterTheSeparator) {
  EXPECT_EQ(summary("token_Zx8Qw2Lp9Rt5=Zx8Qw2Lp9Rt5"),
            std::vector<std::string>{at(19, "Zx8Qw2Lp9Rt5", "TOKEN_ZX8QW2LP9RT5", "Key/Value secret")});
}

TEST(Scanner, AFindingOverlappingAnEarlierOneIsDropped) {
  const std::string jwt = fake("eyJ", 10, 1) + "." + fake("eyJ", 12, 2) + "." + fake("", 20, 3);
  const std::string text = "GET /me\nAuthorization: Bearer " + jwt + "\n";
  EXPECT_EQ(summary(text), std::vector<std::string>{at(30, jwt, "JWT", "JWT")});
}

TEST(Scanner, OneNamePerValue) {
  const std::string t1 = fake("ghp_", 36, 1), t2 = fake("ghp_", 36, 2), t3 = fake("gho_", 36, 3);
  EXPECT_EQ(names(t1 + " " + t2 + " " + t3), (std::vector<std::string>{"GITHUB_TOKEN", "GITHUB_TOKEN_2", "GITHUB_TOKEN_3"}));
  // A suffix another finding already carries is skipped.
  EXPECT_EQ(names("API_KEY=Zx8Qw2Lp9Rt5\nAPI_KEY=Pp0Oo9Ii8Uu7\nAPI_KEY_2=Mm1Nn2Bb3Vv4\nAPI_KEY=Cc5Xx6Zz7Ll8"),
            (std::vector<std::string>{"API_KEY", "API_KEY_3", "API_KEY_2", "API_KEY_4"}));
}

TEST(Scanner, TheSameCredentialIsReportedOnceAsFirstFound) {
  const std::string tok = fake("ghp_", 36);
  EXPECT_EQ(summary(tok + "\n" + tok), std::vector<std::string>{at(0, tok, "GITHUB_TOKEN", "GitHub Token")});
  // The token pass meets it later in the text than the key/value pass would, and still wins.
  const std::string first_line = "GH_TOKEN=" + tok + "\n";
  EXPECT_EQ(summary(first_line + "again: " + tok),
            std::vector<std::string>{at(first_line.size() + 7, tok, "GITHUB_TOKEN", "GitHub Token")});
}

TEST(Scanner, LargeBinaryAndSingleLineInput) {
  const std::string tok = fake("sk_live_", 24);
  std::string text(std::size_t{3} << 20, 'a');
  text[1000] = '\0';
  // One line of 3 MiB, then one line whose value runs for 1 MiB.
  text += std::string("\0 ", 2) + tok + std::string(" \n\0password=", 12) + std::string(std::size_t{1} << 20, 'b');
  const auto found = scan_secrets(text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "STRIPE_SECRET_KEY");
  EXPECT_EQ(found[0].start, (std::size_t{3} << 20) + 2);
  EXPECT_EQ(found[1].name, "PASSWORD");  // the key is trimmed of the NUL
  EXPECT_EQ(found[1].value.size(), std::size_t{1} << 20);
}

TEST(Scanner, RandomTextsGiveSortedDisjointExactFindings) {
  const std::string jwt = fake("eyJ", 8, 1) + "." + fake("eyJ", 8, 2) + "." + fake("", 8, 3);
  const std::vector<std::string> pieces = {
      " ", "\n", "\t", "\"", "'", ",", "=", ":", "é", "✓", "\r", std::string(1, '\0'), "key", "TOKEN", "password", "Bearer",
      "-----BEGIN ", "-----BEGIN RSA PRIVATE KEY-----", "-----END", "-----", "{{vault:", "}}",
      fake("ghp_", 10, 1), fake("sk-", 12, 2), fake("sk-proj-", 9, 3), fake("SK", 8, 4), fake("AKIA", 9, 5), jwt,
      "postgres://u:p@h", "mongodb+srv://", "@", "abcdef", "Zx8Qw2Lp9Rt5", "0123456789abcdef0123456789abcdef01234567",
      "example", "/path", "x",
  };
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    SCOPED_TRACE(text);
    const auto found = scan_secrets(text);
    std::set<std::string> values, names_seen;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto& f = found[i];
      ASSERT_LE(f.end, text.size());
      ASSERT_LT(f.start, f.end);
      EXPECT_EQ(text.substr(f.start, f.end - f.start), f.value);
      if (i + 1 < found.size()) {
        EXPECT_LE(f.end, found[i + 1].start);
      }
      EXPECT_TRUE(values.insert(f.value).second);
      EXPECT_TRUE(names_seen.insert(f.name).second);
      EXPECT_FALSE(f.name.empty());
    }
  }
}

TEST(Scanner, MaskingHidesEveryOccurrenceButPlaceholders) {
  const std::string tok = fake("npm_", 36);
  const std::string text = "publish with " + tok + "\nNPM_AUTH_TOKEN={{vault:NPM_TOKEN}}\nagain '" + tok + "'";
  EXPECT_EQ(mask_secrets(text, "[secret]"),
            "publish with [secret]\nNPM_AUTH_TOKEN={{vault:NPM_TOKEN}}\nagain '[secret]'");
  EXPECT_EQ(mask_secrets(text, kSecretMask),
            "publish with [redacted]\nNPM_AUTH_TOKEN={{vault:NPM_TOKEN}}\nagain '[redacted]'");
}

TEST(Scanner, TheMaskIsNoFinding) {
  const std::string text = "API_KEY=" + fake("sk-", 40) + "\npassword: correct-horse-battery-42\nSECRET_TOKEN = 'x9Qm2Lk7Pw'";
  const std::string masked = mask_secrets(text, kSecretMask);
  EXPECT_EQ(masked, "API_KEY=[redacted]\npassword: [redacted]\nSECRET_TOKEN = '[redacted]'");
  EXPECT_EQ(scan_secrets(masked), std::vector<SecretFinding>{});
  EXPECT_EQ(mask_secrets(masked, kSecretMask), masked);
}

TEST(Scanner, CommandRepliesFindingsAsJson) {
  testing::AppFixture app;
  const Reply r = app.call("scan_secrets", {{"text", "DB_PASSWORD=correct-horse-battery-42"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.dump(), R"([{"name":"DB_PASSWORD","value":"correct-horse-battery-42","start":12,"end":36,)"
                            R"("label":"Key/Value secret","confidence":"high"}])");
  EXPECT_EQ(app.call("scan_secrets", {{"text", ""}}).value, Json::array());
}

}  // namespace
}  // namespace zorv::scanner
