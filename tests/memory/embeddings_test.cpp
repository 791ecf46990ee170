// Embeddings: the local hashed vector bit for bit, the stored form, and the remote endpoint against a
// loopback fake, where every failure ends in the local vector.
#include "memory/embeddings.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "store/settings.h"
#include "support/app_fixture.h"
#include "support/fake_embeddings.h"
#include "support/fake_provider.h"

namespace zorv::memory {
namespace {

using namespace std::chrono_literals;

// (bucket, value) pairs of the non-zero buckets.
std::vector<std::pair<std::size_t, float>> nonzero(const Vector& v) {
  // Lists only the non-zero buckets, so a golden vector fits on one line in place of
  // kLocalDimensions floats.
  std::vector<std::pair<std::size_t, float>> out;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0f) out.emplace_back(i, v[i]);
  return out;
}

// Exact bucket indices and float values from local_embedding. Case is ignored and a repeated word
// changes nothing once the vector is normalised, so "Foo_Bar foo_bar" equals "foo_bar". Two
// distinct words each get ±1/√2. Words of two bytes or fewer ("a", "cd", a two-byte "é") are
// dropped, and text with nothing left stays all zeros.
TEST(LocalEmbedding, GoldenVectors) {
  using Buckets = std::vector<std::pair<std::size_t, float>>;
  const struct {
    std::string text;
    Buckets expected;
  } cases[] = {
      {"foo_bar", {{61, -1.0f}}},
      {"Foo_Bar foo_bar", {{61, -1.0f}}},
      {"flutter login", {{82, -0.70710677f}, {185, 0.70710677f}}},
      {"", {}},
      {"a b cd", {}},
      {"\xC3\xA9", {}},  // "é": 2 bytes, dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Vector v = local_embedding(c.text);
    // The length is fixed whatever the input, empty text included.
    ASSERT_EQ(v.size(), kLocalDimensions);
    EXPECT_EQ(nonzero(v), c.expected);
  }
  // Three bytes is enough to keep a word, even though it is only two characters.
  const auto ea = nonzero(local_embedding("\xC3\xA9" "a"));  // "éa": 3 bytes, kept
  ASSERT_EQ(ea.size(), 1u);
  EXPECT_EQ(ea[0].first, 288u);
  // Lower-casing reaches non-ASCII letters too, so the upper-case form lands in the same bucket.
  EXPECT_EQ(local_embedding("\xC3\x89" "A"), local_embedding("\xC3\xA9" "a"));  // "ÉA" lower-cases to "éa"
}

// Each float is four little-endian bytes with no length prefix; 1.0f is 0x3F800000, stored as 00
// 00 80 3F. Decoding drops a tail too short to form a float, here the last 3 of 7 bytes.
TEST(EmbeddingBlob, LittleEndianFloatsWithoutHeader) {
  EXPECT_EQ(encode_embedding(std::vector<float>{1.0f}), std::string("\x00\x00\x80\x3F", 4));
  EXPECT_EQ(decode_embedding(std::string("\x00\x00\x80\x3F\x01\x02\x03", 7)), std::vector<float>{1.0f});
  EXPECT_TRUE(decode_embedding("").empty());
  const Vector v = local_embedding("flutter login");
  EXPECT_EQ(decode_embedding(encode_embedding(v)), v);
  // Vectors of different lengths score -1 rather than being compared, while two empty vectors
  // score 0.
  EXPECT_EQ(dot_product(Vector(384, 0.1f), Vector(1536, 0.1f)), -1.0f);
  EXPECT_EQ(dot_product(Vector{}, Vector{}), 0.0f);
  // Each half squares to just under 0.5, so the total falls one ulp short of 1.0f; exact equality
  // pins the summation order.
  EXPECT_EQ(dot_product(v, v), 0.99999994f);  // two halves of 0.70710677² summed in order
}

// Builds an EmbedConfig of key, base URL and model, with key "sk-e" unless one is given.
EmbedConfig config_for(const std::string& base, std::string key = "sk-e") { return {std::move(key), base, "emb-m"}; }

TEST(EmbedText, AsksTheEndpointWithTheExactRequest) {
  testing::FakeEmbeddings fake;
  platform::HttpClient client;
  // A blank key still asks a server on this machine; the base's trailing slashes go.
  const Vector v = embed_text(client, config_for(fake.base_url() + "//", ""), "hello \"world\"");
  EXPECT_EQ(v, testing::FakeEmbeddings::vector_for("hello \"world\""));
  const auto r = fake.requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].path, "/embeddings");
  EXPECT_EQ(r[0].authorization, "Bearer");  // "Bearer " as sent; the server trims the value's end
  // The input is JSON-escaped inside a body of exactly two fields, model then input.
  EXPECT_EQ(r[0].body, R"({"model":"emb-m","input":"hello \"world\""})");
}

// Only the first "data" entry is read: the string "x" inside it is skipped, and the 9 in the
// second entry never appears.
TEST(EmbedText, NumbersOfTheFirstEmbeddingAreTakenOthersSkipped) {
  testing::FakeEmbeddings fake;
  fake.script({200, R"({"data":[{"embedding":[0.5,"x",2]},{"embedding":[9]}]})"});
  platform::HttpClient client;
  EXPECT_EQ(embed_text(client, config_for(fake.base_url()), "t"), (Vector{0.5f, 2.0f}));
}

// Each scripted failure, whether an HTTP error, a body that is not JSON, or no usable numbers,
// ends in the local vector after exactly one request, with no retry.
TEST(EmbedText, EveryFailureGivesTheLocalVector) {
  const std::string text = "flutter login";
  const Vector local = local_embedding(text);
  const struct {
    std::string name;
    testing::FakeEmbeddings::Scripted reply;
  } cases[] = {
      {"401", {401, R"({"error":{"message":"bad key"}})"}},
      {"not JSON", {200, "<html>"}},
      {"empty data", {200, R"({"data":[]})"}},
      {"empty embedding", {200, R"({"data":[{"embedding":[]}]})"}},
      {"strings only", {200, R"({"data":[{"embedding":["a"]}]})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeEmbeddings fake;
    fake.script(c.reply);
    platform::HttpClient client;
    EXPECT_EQ(embed_text(client, config_for(fake.base_url()), text), local);
    EXPECT_EQ(fake.requests().size(), 1u);
  }
  platform::HttpClient client;
  {
    SCOPED_TRACE("closed port");
    // Nothing listens on the port, so the connection fails and the call returns the local vector.
    EXPECT_EQ(embed_text(client, config_for("http://127.0.0.1:" + std::to_string(testing::closed_loopback_port())), text),
              local);
  }
  {
    SCOPED_TRACE("stall past the limit");
    testing::FakeEmbeddings fake;
    // The fake stalls 10 s, but the 200 ms total limit ends the wait early, and the call returns
    // the local vector.
    fake.script({200, std::nullopt, 10s});
    EmbedLimits limits;
    limits.total = 200ms;
    EXPECT_EQ(embed_text(client, config_for(fake.base_url()), text, nullptr, limits), local);
  }
  {
    SCOPED_TRACE("too large");
    testing::FakeEmbeddings fake;
    EmbedLimits limits;
    // A 10-byte cap is below any normal reply, so the body is rejected as too large and the call
    // returns the local vector.
    limits.max_body = 10;
    EXPECT_EQ(embed_text(client, config_for(fake.base_url()), text, nullptr, limits), local);
  }
  {
    SCOPED_TRACE("cancel");
    testing::FakeEmbeddings fake;
    fake.script({200, std::nullopt, 10s});
    auto cancel = platform::new_cancel_flag();
    // A second thread raises the cancel flag 100 ms into a 10 s stall; join waits for it so the
    // lambda's copy of the flag never outlives the test.
    std::thread canceller([cancel] {
      std::this_thread::sleep_for(100ms);
      cancel->store(true);
    });
    EXPECT_EQ(embed_text(client, config_for(fake.base_url()), text, cancel), local);
    canceller.join();
  }
}

// A blank key with a non-loopback base gives the local vector, with no fake here to answer.
TEST(EmbedText, NoKeyAndARemoteHostNeverAsks) {
  platform::HttpClient client;
  EXPECT_EQ(embed_text(client, config_for("https://api.example.invalid", " "), "flutter login"),
            local_embedding("flutter login"));
}

// Empty settings fall back to the deployment's key and base with model "text-embedding-3-small".
// "ai.model.embed" wins over the older "ai.embed_model". A blank key with a user base becomes "",
// so the default key is never sent to another host. A non-blank key is kept untrimmed.
TEST(EmbeddingConfig, ReadsTheSettingsAndKeepsTheDefaultKeyHome) {
  const Deployment d = testing::test_deployment();
  const struct {
    std::map<std::string, std::string> settings;
    EmbedConfig expected;
  } cases[] = {
      {{}, {d.default_provider_key, d.default_provider_base_url, "text-embedding-3-small"}},
      {{{"ai.api_key", " "}, {"ai.base_url", ""}, {"ai.embed_model", "old"}},
       {d.default_provider_key, d.default_provider_base_url, "old"}},
      {{{"ai.api_key", " "}, {"ai.base_url", "https://my.host/v1"}, {"ai.model.embed", "new"}, {"ai.embed_model", "old"}},
       {"", "https://my.host/v1", "new"}},
      {{{"ai.api_key", " k "}, {"ai.base_url", "https://my.host/v1"}}, {" k ", "https://my.host/v1", "text-embedding-3-small"}},
  };
  for (const auto& c : cases) {
    testing::AppFixture app;
    // Both keys are reset to "" so each case starts from blank values, whatever the fixture
    // stored.
    ASSERT_TRUE(put_setting(app.ctx().state, "ai.api_key", ""));
    ASSERT_TRUE(put_setting(app.ctx().state, "ai.base_url", ""));
    for (const auto& [k, v] : c.settings) ASSERT_TRUE(put_setting(app.ctx().state, k, v));
    auto r = embedding_config(app.ctx().state, app.ctx().deployment);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->api_key, c.expected.api_key);
    EXPECT_EQ(r->base_url, c.expected.base_url);
    EXPECT_EQ(r->model, c.expected.model);
  }
}

}  // namespace
}  // namespace zorv::memory
