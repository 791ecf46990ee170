// The profile store: the argument reader, the documents sent, the seam's calls, and the real driver
// on what it can reach without a server.
#include <gtest/gtest.h>

#include "auth/profile.h"
#include "platform/clock.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"

namespace zorv::auth {
namespace {

TEST(UserProfile, ReadsOnlyTheFiveKeysWithTheirTypes) {
  struct Case {
    std::string name;
    Json given;
    std::string error;  // empty: read
  };
  const std::vector<Case> cases = {
      {"missing uid", {{"provider", "google"}}, "missing field `uid`"},
      {"missing provider", {{"uid", "u1"}}, "missing field `provider`"},
      {"operator as uid", {{"uid", {{"$ne", nullptr}}}, {"provider", "google"}},
       "invalid type: map, expected a string"},
      {"number email", {{"uid", "u1"}, {"email", 5}, {"provider", "google"}},
       "invalid type: integer `5`, expected a string"},
      {"not an object", Json::array(), "invalid type: sequence, expected struct UserProfile"},
      {"minimal", {{"uid", "u1"}, {"provider", "google"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = parse_user_profile(c.given);
    if (c.error.empty()) {
      EXPECT_TRUE(p);
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error(), c.error);
    }
  }
}

TEST(UserProfile, DocumentsAreBuiltFieldByFieldInOrder) {
  struct Case {
    std::string name;
    Json given;
    std::string update_set;
  };
  const std::string t = "2026-12-14T10:00:00+00:00";
  const std::vector<Case> cases = {
      {"first call",
       {{"uid", "u1"}, {"email", "a@b.c"}, {"display_name", "Ada"}, {"photo_url", "https://p/x.png"},
        {"provider", "google"}},
       R"({ "email" : "a@b.c", "displayName" : "Ada", "photoURL" : "https://p/x.png", "provider" : "google", )"
       R"("updatedAt" : "2026-12-14T10:00:00+00:00" })"},
      {"missing name and camelCase ignored",
       {{"uid", "u1"}, {"displayName", "Ada"}, {"email", ""}, {"provider", "google"}},
       R"({ "email" : "", "displayName" : null, "photoURL" : null, "provider" : "google", )"
       R"("updatedAt" : "2026-12-14T10:00:00+00:00" })"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = parse_user_profile(c.given);
    ASSERT_TRUE(p);
    EXPECT_EQ(profile_filter(*p).canonical_json(), R"({ "uid" : "u1" })");
    EXPECT_EQ(profile_update(*p, t).canonical_json(),
              R"({ "$set" : )" + c.update_set +
                  R"(, "$setOnInsert" : { "uid" : "u1", "createdAt" : "2026-12-14T10:00:00+00:00" } })");
  }
}

struct RecordedUpsert {
  std::string uri, database, collection, filter, update;
  bool upsert = false;
};

MongoSeam recording_seam(std::vector<RecordedUpsert>& calls, std::optional<MongoSeam::Failure> failure) {
  MongoSeam seam;
  seam.upsert_one = [&calls, failure](const std::string& uri, std::string_view db, std::string_view coll,
                                      const bson_t* filter, const bson_t* update, bool upsert) {
    calls.push_back({uri, std::string(db), std::string(coll), canonical_json(filter), canonical_json(update), upsert});
    return failure;
  };
  return seam;
}

TEST(SaveUser, SendsOneUpsertToZorvUsersWithOneInstant) {
  platform::pin_clock_for_tests(platform::SysTime{std::chrono::seconds(1'800'000'000)});
  std::vector<RecordedUpsert> calls;
  const UserProfile p{"u1", std::nullopt, std::nullopt, std::nullopt, "google"};
  EXPECT_TRUE(save_user_profile(p, std::string("mongodb://db.example/"), recording_seam(calls, std::nullopt)));
  platform::pin_clock_for_tests(std::nullopt);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].database, "zorv");
  EXPECT_EQ(calls[0].collection, "users");
  EXPECT_TRUE(calls[0].upsert);
  EXPECT_NE(calls[0].update.find(R"("updatedAt" : "2027-01-15T08:00:00+00:00")"), std::string::npos);
  EXPECT_NE(calls[0].update.find(R"("createdAt" : "2027-01-15T08:00:00+00:00")"), std::string::npos);
}

TEST(SaveUser, FailuresBecomeTheirTextsWithoutCredentials) {
  const UserProfile p{"u1", std::nullopt, std::nullopt, std::nullopt, "google"};
  std::vector<RecordedUpsert> calls;
  EXPECT_EQ(save_user_profile(p, std::nullopt, recording_seam(calls, std::nullopt)).error().text, kMongoUriNotSet);
  EXPECT_EQ(save_user_profile(p, std::string("mongodb://\xff"), recording_seam(calls, std::nullopt)).error().text,
            kMongoUriNotSet);
  EXPECT_TRUE(calls.empty());
  const std::string uri = "mongodb://ada:s3cr3t-pw@db.example:27017/?authSource=admin";
  auto upsert = save_user_profile(
      p, uri,
      recording_seam(calls, MongoSeam::Failure{MongoSeam::Failure::Stage::Upsert,
                                               "Authentication failed for ada:s3cr3t-pw at mongodb://ada:s3cr3t-pw@db"}));
  ASSERT_FALSE(upsert);
  EXPECT_TRUE(upsert.error().text.starts_with("mongo upsert: Authentication failed")) << upsert.error().text;
  EXPECT_EQ(upsert.error().text.find("s3cr3t"), std::string::npos) << upsert.error().text;
}

TEST(SaveUser, TheRealDriverReportsWhatItMeetsWithoutAServer) {
  const UserProfile p{"u1", std::nullopt, std::nullopt, std::nullopt, "google"};
  struct Case {
    std::string name;
    std::string uri;
    std::string prefix;
  };
  const int port = testing::closed_loopback_port();
  const std::vector<Case> cases = {
      {"empty", "", "mongo connect: "},
      {"no scheme", "localhost:27017", "mongo connect: "},
      {"malformed", "mongodb://a:b:c@", "mongo connect: "},
      {"closed port",
       "mongodb://ada:s3cr3t-pw@127.0.0.1:" + std::to_string(port) +
           "/?serverSelectionTimeoutMS=300&connectTimeoutMS=300",
       "mongo upsert: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = save_user_profile(p, c.uri, libmongoc_seam());
    ASSERT_FALSE(saved);
    const std::string& failure = saved.error().text;
    EXPECT_TRUE(failure.starts_with(c.prefix)) << failure;
    EXPECT_EQ(failure.find("s3cr3t"), std::string::npos) << failure;
  }
}

TEST(SaveUserCommand, RejectsWithPlainTexts) {
  testing::ScopedEnv uri("MONGODB_URI", std::nullopt);
  testing::AppFixture app;
  Reply r = app.call("save_user", {{"profile", {{"provider", "google"}}}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json("invalid args `profile` for command `save_user`: missing field `uid`"));
  r = app.call("save_user", {{"profile", {{"uid", "u1"}, {"provider", "google"}}}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json(std::string(kMongoUriNotSet)));
}

}  // namespace
}  // namespace zorv::auth
