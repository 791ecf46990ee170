/*
 * Turns the save_user argument into MongoDB documents and sends them through libmongoc.
 * parse_user_profile checks the JSON, profile_filter and profile_update build BSON owned by
 * BsonDoc, and save_user_profile passes them with the URI to a MongoSeam. The real seam opens and
 * releases a new client on each call. Driver errors get a stage prefix and have the URI's
 * credentials masked before they are returned. mongoc_init runs once per process, on the first
 * save.
 */
#include "auth/profile.h"

#include <mongoc/mongoc.h>

#include <mutex>

#include "base/json_text.h"
#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/shared_memory.h"

namespace zorv::auth {

namespace {

void destroy_bson(bson_t* b) { bson_destroy(b); }

// The BSON document is freed by bson_destroy when its BsonDoc goes out of scope.
BsonDoc new_doc() { return BsonDoc{{bson_new(), &destroy_bson}}; }

void append_text(bson_t* doc, const char* key, std::string_view value) {
  // A key length of -1 means the key is NUL-terminated. The value is passed with its length, so a
  // string_view that is not terminated is fine.
  bson_append_utf8(doc, key, -1, value.data(), static_cast<int>(value.size()));
}

void append_optional_text(bson_t* doc, const char* key, const std::optional<std::string>& value) {
  if (value) append_text(doc, key, *value);
  else bson_append_null(doc, key, -1);
}

// The driver creates a shared-memory object named after the process when its library loads, and
// removes it only in mongoc_cleanup, which a program ending through _Exit (or killed) never reaches:
// one object per run would pile up in /dev/shm, and a later process given the same id finds the name
// taken and prints a warning on start. The name goes at once; the mapping stays valid.
const bool kDriverCountersUnnamed = [] {
  // Runs during this file's static initialisation, before main, using this process's id.
  platform::unlink_shared_memory("/mongoc-" + std::to_string(platform::current_process_id()));
  return true;
}();

void init_driver_once() {
  static std::once_flag once;
  // call_once makes concurrent first saves run mongoc_init exactly once.
  std::call_once(once, [] { mongoc_init(); });
}

}  // namespace

std::string BsonDoc::canonical_json() const { return auth::canonical_json(doc.get()); }

std::string canonical_json(const bson_t* doc) {
  std::size_t len = 0;
  char* text = bson_as_canonical_extended_json(doc, &len);
  // A null result from the driver gives an empty string.
  std::string out = text ? std::string(text, len) : std::string();
  bson_free(text);
  return out;
}

std::expected<UserProfile, std::string> parse_user_profile(const Json& j) {
  if (!j.is_object()) return std::unexpected(invalid_type_text(j, "struct UserProfile"));
  UserProfile p;
  // Fields are checked in declaration order, as a derived reader would.
  auto uid = text_field(j, "uid");
  if (!uid) return std::unexpected(uid.error());
  p.uid = std::move(*uid);
  // The three optional fields are read in declaration order; the first failing field's error is
  // returned and the rest are not read.
  for (auto [key, slot] : {std::pair{"email", &p.email}, std::pair{"display_name", &p.display_name},
                           std::pair{"photo_url", &p.photo_url}}) {
    auto v = optional_text_field(j, key);
    if (!v) return std::unexpected(v.error());
    *slot = std::move(*v);
  }
  auto provider = text_field(j, "provider");
  if (!provider) return std::unexpected(provider.error());
  p.provider = std::move(*provider);
  return p;
}

BsonDoc profile_filter(const UserProfile& p) {
  BsonDoc d = new_doc();
  append_text(d.doc.get(), "uid", p.uid);
  return d;
}

BsonDoc profile_update(const UserProfile& p, std::string_view now_rfc3339) {
  BsonDoc d = new_doc();
  // The begin and end calls write each child document into d in place. The $set child must be
  // ended before $setOnInsert begins.
  bson_t set, on_insert;
  bson_append_document_begin(d.doc.get(), "$set", -1, &set);
  append_optional_text(&set, "email", p.email);
  append_optional_text(&set, "displayName", p.display_name);
  append_optional_text(&set, "photoURL", p.photo_url);
  append_text(&set, "provider", p.provider);
  // updatedAt changes on every save. uid and createdAt go under $setOnInsert, so they are written
  // only when the upsert inserts. A first save gives both times the same value.
  append_text(&set, "updatedAt", now_rfc3339);
  bson_append_document_end(d.doc.get(), &set);
  bson_append_document_begin(d.doc.get(), "$setOnInsert", -1, &on_insert);
  append_text(&on_insert, "uid", p.uid);
  append_text(&on_insert, "createdAt", now_rfc3339);
  bson_append_document_end(d.doc.get(), &on_insert);
  return d;
}

MongoSeam libmongoc_seam() {
  MongoSeam seam;
  seam.upsert_one = [](const std::string& uri_text, std::string_view database, std::string_view collection,
                       const bson_t* filter, const bson_t* update,
                       bool upsert) -> std::optional<MongoSeam::Failure> {
    using Stage = MongoSeam::Failure::Stage;
    // The collection, client and URI handles are released in the reverse order of creation when
    // the lambda returns.
    init_driver_once();
    bson_error_t error{};
    std::unique_ptr<mongoc_uri_t, void (*)(mongoc_uri_t*)> uri(mongoc_uri_new_with_error(uri_text.c_str(), &error),
                                                                &mongoc_uri_destroy);
    // A connection string the driver refuses fails at the Connect stage, using the driver's error
    // message.
    if (!uri) return MongoSeam::Failure{Stage::Connect, error.message};
    std::unique_ptr<mongoc_client_t, void (*)(mongoc_client_t*)> client(
        mongoc_client_new_from_uri_with_error(uri.get(), &error), &mongoc_client_destroy);
    if (!client) return MongoSeam::Failure{Stage::Connect, error.message};
    std::unique_ptr<mongoc_collection_t, void (*)(mongoc_collection_t*)> coll(
        mongoc_client_get_collection(client.get(), std::string(database).c_str(), std::string(collection).c_str()),
        &mongoc_collection_destroy);
    BsonDoc opts = new_doc();
    // With upsert on, a uid that matches no document inserts a new one.
    bson_append_bool(opts.doc.get(), "upsert", -1, upsert);
    if (!mongoc_collection_update_one(coll.get(), filter, update, opts.doc.get(), nullptr, &error))
      return MongoSeam::Failure{Stage::Upsert, error.message};
    return std::nullopt;
  };
  return seam;
}

std::string without_uri_credentials(std::string text, std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return text;
  std::string_view rest = uri.substr(scheme_end + 3);
  // The authority ends at the first '/' or '?'. The last '@' separates user information from the
  // host, so a password containing '@' stays whole.
  rest = rest.substr(0, rest.find_first_of("/?"));
  const auto at = rest.rfind('@');
  if (at == std::string_view::npos) return text;
  const std::string_view userinfo = rest.substr(0, at);
  const auto colon = userinfo.find(':');
  auto mask = [&text](std::string_view secret) {
    if (secret.empty()) return;
    // The search resumes just past the inserted "***", so replaced text is not scanned again.
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3))
      text.replace(pos, secret.size(), "***");
  };
  mask(userinfo);
  if (colon != std::string_view::npos) mask(userinfo.substr(colon + 1));
  return text;
}

Status save_user_profile(const UserProfile& profile, const std::optional<std::string>& uri, const MongoSeam& seam) {
  // A missing or non-UTF-8 URI fails before any BSON is built or the driver is called.
  if (!uri || !is_valid_utf8(*uri)) return fail(std::string(kMongoUriNotSet));
  const std::string now = platform::rfc3339_now();
  const BsonDoc filter = profile_filter(profile);
  const BsonDoc update = profile_update(profile, now);
  auto failure = seam.upsert_one(*uri, kProfileDatabase, kProfileCollection, filter.doc.get(), update.doc.get(), true);
  if (!failure) return {};
  // The failure's stage picks the prefix in front of the masked driver text.
  const char* prefix = failure->stage == MongoSeam::Failure::Stage::Connect ? "mongo connect: " : "mongo upsert: ";
  return fail(prefix + without_uri_credentials(failure->text, *uri));
}

}  // namespace zorv::auth
