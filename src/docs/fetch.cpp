/*
 * Fetches a pinned package's record from the pub or npm registry, reduces it to a short text, and
 * cuts that text into chunks titled by headings. get_body makes the one bounded GET for each
 * package. Pub's JSON is parsed whole with the JSON library. An npm packument is scanned only for
 * its top-level description and readme, first with simdjson and, if that refuses it, with the
 * library's SAX reader. chunk_markdown then splits the text at Markdown headings, caps each
 * section's size, drops short sections and keeps at most kChunksPerPackage chunks.
 */
#include "docs/fetch.h"

#include <simdjson.h>

#include "base/json.h"
#include "base/text.h"
#include "base/utf8.h"

namespace zorv::docs {

namespace {

struct Section {
  std::string heading;
  std::string body;
};

// Accepts one to three '#' followed by a space, so "## Usage" gives the title "Usage", while
// "####" or "#x" is not a heading. The hashes >= s.size() test rejects a line made only of '#'
// before s[hashes] is read.
bool is_heading_line(std::string_view s, std::string_view& title) {
  std::size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 3 || hashes >= s.size() || s[hashes] != ' ') return false;
  title = trim_white_space(s.substr(hashes + 1));
  return true;
}

// Returns the body only for a 2xx status whose body read fully. `unanswered` depends only on
// whether open gave a stream, so a 404 or a failed body read still counts as answered.
std::optional<std::string> get_body(platform::HttpClient& client, const std::string& url, const FetchLimits& limits,
                                    const platform::CancelFlag& cancel, bool* unanswered) {
  platform::HttpRequest req;
  req.url = url;
  req.headers.push_back({"User-Agent", std::string("Zorv/") + ZORV_VERSION});
  req.connect_timeout = limits.connect;
  req.timeout = limits.total;
  req.max_body = limits.max_body;
  req.max_redirects = 5;
  // A popular package's packument runs to tens of MB as JSON, a tenth of that compressed.
  req.accept_compressed = true;
  auto stream = client.open(req, cancel);
  if (unanswered) *unanswered = !stream;
  if (!stream || stream->status() < 200 || stream->status() > 299) return std::nullopt;
  auto body = stream->read_rest();
  if (!body) return std::nullopt;
  return std::move(*body);
}

// Gives an empty string for a missing or non-string member, so a description of the wrong type
// just leaves that part of the text blank.
std::string string_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Headings are found after trimming only leading white space, so an indented "  ## X" still counts
// as one. The body keeps the untrimmed line, and a heading line never enters any body.
std::vector<DocChunk> chunk_markdown(std::string_view name, std::string_view text, std::string_view source_url) {
  std::vector<Section> sections;
  std::string heading(name);
  std::string body;
  for (const std::string_view line : split_lines(text)) {
    const std::string_view s = trim_start_white_space(line);
    std::string_view title;
    if (is_heading_line(s, title)) {
      // A heading that follows a blank-only body starts no section; it just replaces the earlier
      // heading.
      if (!trim_white_space(body).empty()) {
        sections.push_back({heading, std::move(body)});
        body.clear();
      }
      heading = std::string(name) + " \xE2\x80\x94 " + std::string(title);
      continue;
    }
    body += line;
    body += '\n';
    // The cut comes after the line that reaches the limit. For example, with 99-byte lines plus
    // '\n', the 15th line brings the body to 1500 bytes and it is cut there. The next part keeps
    // the same heading, so a long section yields several chunks under one heading.
    if (body.size() >= kChunkCutBytes) {
      sections.push_back({heading, std::move(body)});
      body.clear();
    }
  }
  if (!trim_white_space(body).empty()) sections.push_back({heading, std::move(body)});

  std::vector<DocChunk> chunks;
  for (auto& sec : sections) {
    const std::string_view trimmed = trim_white_space(sec.body);
    // Short sections are dropped before the count, so they never use up one of the
    // kChunksPerPackage slots.
    if (trimmed.size() < kChunkMinBytes) continue;
    chunks.push_back({std::move(sec.heading), std::string(trimmed), std::string(source_url)});
    if (chunks.size() == kChunksPerPackage) break;
  }
  return chunks;
}

// Only the first '/' is encoded: "@scope/name" becomes "@scope%2Fname", and a name without a slash
// is returned unchanged.
std::string registry_path_name(std::string_view name) {
  std::string out(name);
  if (const auto slash = out.find('/'); slash != std::string::npos) out.replace(slash, 1, "%2F");
  return out;
}

namespace {

// Gives none only when simdjson refuses the text. A valid document whose top level is not an
// object gives an empty Packument, and non-string members are skipped. For a repeated key, the
// last string wins.
std::optional<Packument> read_packument_with(simdjson::dom::parser& parser, std::string_view body) {
  simdjson::dom::element doc;
  if (parser.parse(body.data(), body.size()).get(doc) != simdjson::SUCCESS) return std::nullopt;
  Packument out;
  simdjson::dom::object top;
  if (doc.get_object().get(top) != simdjson::SUCCESS) return out;
  for (const auto field : top) {
    std::string_view text;
    if (field.value.get_string().get(text) != simdjson::SUCCESS) continue;
    if (field.key == "description") out.description = text;
    else if (field.key == "readme") out.readme = text;
  }
  return out;
}

// The JSON library's own reading, without a tree: the top level's "description" and "readme" strings.
class PackumentSax : public nlohmann::json_sax<Json> {
 public:
  explicit PackumentSax(Packument& out) : out_(out) {}
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  // depth_ is 1 only directly inside the top-level object. Strings inside nested objects, such as
  // a version's own "readme", therefore never match.
  bool string(string_t& s) override {
    if (depth_ == 1 && key_ == Key::Description) out_.description = std::move(s);
    if (depth_ == 1 && key_ == Key::Readme) out_.readme = std::move(s);
    return value();
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Each key at depth 1 resets key_, so a nested value under "readme" cannot make a later
    // top-level string count as the readme.
    if (depth_ == 1) key_ = k == "description" ? Key::Description : k == "readme" ? Key::Readme : Key::Other;
    return true;
  }
  // Returning false stops sax_parse, which then returns false, so read_packument_as_the_library
  // gives none.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Key { Other, Description, Readme };
  bool value() { return true; }
  bool open() {
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  Packument& out_;
  std::size_t depth_ = 0;
  Key key_ = Key::Other;
};

std::optional<Packument> read_packument_as_the_library(std::string_view body) {
  Packument out;
  PackumentSax sax(out);
  if (!Json::sax_parse(body, &sax)) return std::nullopt;
  return out;
}

// A parser keeps the memory of the largest document it has read, a few times that document's size.
constexpr std::size_t kSharedParserLimit = std::size_t{8} << 20;

}  // namespace

// Validated whole at several GB/s and without a tree of nodes. What that parser refuses but the JSON
// library accepts (a leading byte-order mark, an integer beyond 64 bits, deep nesting) is read again
// by the library, so exactly the documents the library accepts are read. Up to kSharedParserLimit,
// the parser's memory is reused by each later packument read on this thread; a larger packument gets
// a parser of its own, freed with it.
std::optional<Packument> read_packument(std::string_view body) {
  std::optional<Packument> fast;
  // Above 8 << 20 bytes, the parser lives only in this branch, so the thread keeps no buffer sized
  // to that body. The thread_local parser keeps its capacity between calls.
  if (body.size() > kSharedParserLimit) {
    simdjson::dom::parser own;
    fast = read_packument_with(own, body);
  } else {
    thread_local simdjson::dom::parser shared;
    fast = read_packument_with(shared, body);
  }
  // Gives none only when both simdjson and the JSON library refuse the body.
  return fast ? fast : read_packument_as_the_library(body);
}

// Requests {pub_base}/api/packages/{name} and uses the pubspec of the entry whose version string
// equals the pinned version.
std::vector<DocChunk> fetch_pub_docs(platform::HttpClient& client, const Registries& registries,
                                     const PinnedPackage& package, const FetchLimits& limits,
                                     const platform::CancelFlag& cancel, bool* unanswered) {
  if (is_blank(registries.pub_base) || !is_valid_pub_name(package.name)) return {};
  auto body = get_body(client, registries.pub_base + "/api/packages/" + package.name, limits, cancel, unanswered);
  if (!body) return {};
  const Json doc = Json::parse(*body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {};
  const Json* pubspec = nullptr;
  if (auto versions = doc.find("versions"); versions != doc.end() && versions->is_array()) {
    for (const auto& v : *versions) {
      if (!v.is_object()) continue;
      auto ver = v.find("version");
      if (ver == v.end() || !ver->is_string() || ver->get_ref<const std::string&>() != package.version) continue;
      // When the matching entry has no pubspec or a null one, pubspec stays null and the loop
      // still stops, so latest's pubspec is used below.
      if (auto p = v.find("pubspec"); p != v.end() && !p->is_null()) pubspec = &*p;
      break;
    }
  }
  if (!pubspec) {
    if (auto latest = doc.find("latest"); latest != doc.end() && latest->is_object())
      if (auto p = latest->find("pubspec"); p != latest->end()) pubspec = &*p;
  }
  static const Json kEmpty = Json::object();
  // A pubspec that is missing or not an object reads as an empty object, so the text still names
  // the package and version.
  const Json& spec = pubspec && pubspec->is_object() ? *pubspec : kEmpty;
  const std::string description(trim_white_space(string_member(spec, "description")));
  std::optional<std::string> link;
  // The homepage is preferred over the repository, and only a string value of either is used.
  if (auto h = spec.find("homepage"); h != spec.end() && h->is_string()) link = h->get<std::string>();
  else if (auto r = spec.find("repository"); r != spec.end() && r->is_string()) link = r->get<std::string>();
  std::vector<std::string> topics;
  if (auto t = spec.find("topics"); t != spec.end() && t->is_array())
    for (const auto& x : *t)
      if (x.is_string()) topics.push_back(x.get<std::string>());

  // Without a description this line alone is too short for a chunk. For example, "Dart/Flutter
  // package `http` version 1.2.0." is 42 bytes, under kChunkMinBytes of 80, so no chunk is made.
  std::string text = "Dart/Flutter package `" + package.name + "` version " + package.version + ".\n" + description;
  if (!topics.empty()) text += "\nTopics: " + join(topics, ", ") + ".";
  if (link && !link->empty()) text += "\nDocs/homepage: " + *link;
  return chunk_markdown(package.name, text,
                        registries.pub_base + "/packages/" + package.name + "/versions/" + package.version);
}

// Requests the whole packument at {npm_base}/{encoded name}. Only its top-level description and
// README are used, not text tied to the pinned version.
std::vector<DocChunk> fetch_npm_docs(platform::HttpClient& client, const Registries& registries,
                                     const PinnedPackage& package, const FetchLimits& limits,
                                     const platform::CancelFlag& cancel, bool* unanswered) {
  if (is_blank(registries.npm_base) || !is_valid_npm_name(package.name)) return {};
  auto body =
      get_body(client, registries.npm_base + "/" + registry_path_name(package.name), limits, cancel, unanswered);
  if (!body) return {};
  auto packument = read_packument(*body);
  // Frees the body, up to max_body bytes, before the text is built. The packument's fields are
  // their own std::string copies.
  body.reset();
  if (!packument) return {};
  std::string text = "npm package `" + package.name + "` version " + package.version + ".\n" +
                     std::string(trim_white_space(packument->description));
  const std::string_view readme = trim_white_space(packument->readme);
  // What the registry wrote in place of a README for packages published without one.
  constexpr std::string_view kNoReadme = "ERROR: No README data found!";
  // When the README is blank or is the registry's placeholder, chunk_markdown gets only the header
  // line and the description.
  if (!readme.empty() && readme != kNoReadme) {
    text += "\n\n";
    text += readme;
  }
  return chunk_markdown(package.name, text,
                        registries.npm_site_base + "/package/" + package.name + "/v/" + package.version);
}

}  // namespace zorv::docs
