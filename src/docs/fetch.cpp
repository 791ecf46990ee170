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

bool is_heading_line(std::string_view s, std::string_view& title) {
  std::size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 3 || hashes >= s.size() || s[hashes] != ' ') return false;
  title = trim_white_space(s.substr(hashes + 1));
  return true;
}

std::optional<std::string> get_body(platform::HttpClient& client, const std::string& url, const FetchLimits& limits,
                                    const platform::CancelFlag& cancel) {
  platform::HttpRequest req;
  req.url = url;
  req.headers.push_back({"User-Agent", std::string("Zorv/") + ZORV_VERSION});
  req.connect_timeout = limits.connect;
  req.timeout = limits.total;
  req.max_body = limits.max_body;
  req.max_redirects = 5;
  auto r = client.send(req, cancel);
  if (!r || r->status < 200 || r->status > 299) return std::nullopt;
  return std::move(r->body);
}

std::string string_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<DocChunk> chunk_markdown(std::string_view name, std::string_view text, std::string_view source_url) {
  std::vector<Section> sections;
  std::string heading(name);
  std::string body;
  for (const std::string_view line : split_lines(text)) {
    const std::string_view s = trim_start_white_space(line);
    std::string_view title;
    if (is_heading_line(s, title)) {
      if (!trim_white_space(body).empty()) {
        sections.push_back({heading, std::move(body)});
        body.clear();
      }
      heading = std::string(name) + " \xE2\x80\x94 " + std::string(title);
      continue;
    }
    body += line;
    body += '\n';
    if (body.size() >= kChunkCutBytes) {
      sections.push_back({heading, std::move(body)});
      body.clear();
    }
  }
  if (!trim_white_space(body).empty()) sections.push_back({heading, std::move(body)});

  std::vector<DocChunk> chunks;
  for (auto& sec : sections) {
    const std::string_view trimmed = trim_white_space(sec.body);
    if (trimmed.size() < kChunkMinBytes) continue;
    chunks.push_back({std::move(sec.heading), std::string(trimmed), std::string(source_url)});
    if (chunks.size() == kChunksPerPackage) break;
  }
  return chunks;
}

std::string registry_path_name(std::string_view name) {
  std::string out(name);
  if (const auto slash = out.find('/'); slash != std::string::npos) out.replace(slash, 1, "%2F");
  return out;
}

namespace {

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

// A parser keeps the memory of the largest document it has read, a few times that document's size.
constexpr std::size_t kSharedParserLimit = std::size_t{8} << 20;

}  // namespace

// Validated whole, as the JSON library would, but at several GB/s and without a tree of nodes. Up to
// kSharedParserLimit, the parser's memory is reused by each later packument read on this thread; a
// larger packument gets a parser of its own, freed with it.
std::optional<Packument> read_packument(std::string_view body) {
  if (body.size() > kSharedParserLimit) {
    simdjson::dom::parser own;
    return read_packument_with(own, body);
  }
  thread_local simdjson::dom::parser shared;
  return read_packument_with(shared, body);
}

std::vector<DocChunk> fetch_pub_docs(platform::HttpClient& client, const Registries& registries,
                                     const PinnedPackage& package, const FetchLimits& limits,
                                     const platform::CancelFlag& cancel) {
  if (is_blank(registries.pub_base) || !is_valid_pub_name(package.name)) return {};
  auto body = get_body(client, registries.pub_base + "/api/packages/" + package.name, limits, cancel);
  if (!body) return {};
  const Json doc = Json::parse(*body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {};
  const Json* pubspec = nullptr;
  if (auto versions = doc.find("versions"); versions != doc.end() && versions->is_array()) {
    for (const auto& v : *versions) {
      if (!v.is_object()) continue;
      auto ver = v.find("version");
      if (ver == v.end() || !ver->is_string() || ver->get_ref<const std::string&>() != package.version) continue;
      if (auto p = v.find("pubspec"); p != v.end() && !p->is_null()) pubspec = &*p;
      break;
    }
  }
  if (!pubspec) {
    if (auto latest = doc.find("latest"); latest != doc.end() && latest->is_object())
      if (auto p = latest->find("pubspec"); p != latest->end()) pubspec = &*p;
  }
  static const Json kEmpty = Json::object();
  const Json& spec = pubspec && pubspec->is_object() ? *pubspec : kEmpty;
  const std::string description(trim_white_space(string_member(spec, "description")));
  std::optional<std::string> link;
  if (auto h = spec.find("homepage"); h != spec.end() && h->is_string()) link = h->get<std::string>();
  else if (auto r = spec.find("repository"); r != spec.end() && r->is_string()) link = r->get<std::string>();
  std::vector<std::string> topics;
  if (auto t = spec.find("topics"); t != spec.end() && t->is_array())
    for (const auto& x : *t)
      if (x.is_string()) topics.push_back(x.get<std::string>());

  std::string text = "Dart/Flutter package `" + package.name + "` version " + package.version + ".\n" + description;
  if (!topics.empty()) text += "\nTopics: " + join(topics, ", ") + ".";
  if (link && !link->empty()) text += "\nDocs/homepage: " + *link;
  return chunk_markdown(package.name, text,
                        registries.pub_base + "/packages/" + package.name + "/versions/" + package.version);
}

std::vector<DocChunk> fetch_npm_docs(platform::HttpClient& client, const Registries& registries,
                                     const PinnedPackage& package, const FetchLimits& limits,
                                     const platform::CancelFlag& cancel) {
  if (is_blank(registries.npm_base) || !is_valid_npm_name(package.name)) return {};
  auto body = get_body(client, registries.npm_base + "/" + registry_path_name(package.name), limits, cancel);
  if (!body) return {};
  auto packument = read_packument(*body);
  body.reset();
  if (!packument) return {};
  std::string text = "npm package `" + package.name + "` version " + package.version + ".\n" +
                     std::string(trim_white_space(packument->description));
  const std::string_view readme = trim_white_space(packument->readme);
  if (!readme.empty()) {
    text += "\n\n";
    text += readme;
  }
  return chunk_markdown(package.name, text,
                        registries.npm_site_base + "/package/" + package.name + "/v/" + package.version);
}

}  // namespace zorv::docs
