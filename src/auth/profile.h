#pragma once
// The signed-in user's profile, kept as one MongoDB document per uid in the database named by
// MONGODB_URI: created on the first save, its profile fields and update time replaced on every later
// one. The driver sits behind MongoSeam so tests can record what would reach the server.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

typedef struct _bson_t bson_t;

namespace zorv::auth {

struct UserProfile {
  std::string uid;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  std::optional<std::string> photo_url;
  std::string provider;
};

// Reads exactly the keys uid, email, display_name, photo_url and provider (others are ignored). The
// error is the reason for the argument rejection ("missing field `uid`", "invalid type: map, expected
// a string"): a uid such as {"$ne": null} is refused here, so no query operator reaches the filter.
std::expected<UserProfile, std::string> parse_user_profile(const Json& j);

inline constexpr std::string_view kProfileDatabase = "zorv";
inline constexpr std::string_view kProfileCollection = "users";
inline constexpr std::string_view kMongoUriNotSet =
    "MONGODB_URI not set (add it to the environment or to a .env file in the folder Zorv starts from)";

// The BSON documents of one save, built field by field: {uid} and {$set: {...}, $setOnInsert: {...}}.
struct BsonDoc {
  std::unique_ptr<bson_t, void (*)(bson_t*)> doc;
  // Canonical extended JSON, for tests and diagnostics.
  std::string canonical_json() const;
};
std::string canonical_json(const bson_t* doc);
BsonDoc profile_filter(const UserProfile& p);
BsonDoc profile_update(const UserProfile& p, std::string_view now_rfc3339);

struct MongoSeam {
  // Makes a client from the connection string, updates one document with upsert on, releases the
  // client. The error text is the driver's: "connect" for a refused string or client, else "upsert".
  struct Failure {
    enum class Stage { Connect, Upsert } stage;
    std::string text;
  };
  std::function<std::optional<Failure>(const std::string& uri, std::string_view database, std::string_view collection,
                                       const bson_t* filter, const bson_t* update, bool upsert)>
      upsert_one;
};
MongoSeam libmongoc_seam();

// The driver's text with the connection string's user information (and its password alone) masked.
std::string without_uri_credentials(std::string text, std::string_view uri);

// The save; its error's text is the plain rejection ("MONGODB_URI not set (…)", "mongo connect: …",
// "mongo upsert: …"). `uri` is MONGODB_URI as read (none: unset or not UTF-8).
Status save_user_profile(const UserProfile& profile, const std::optional<std::string>& uri, const MongoSeam& seam);

}  // namespace zorv::auth
