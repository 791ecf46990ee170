#include "projectmap/model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <unordered_set>

#include "base/json_write.h"
#include "base/utf8.h"
#include "projectmap/map_reader.h"

namespace zorv::projectmap {

void to_json(Json& j, const Symbol& s) { j = Json{{"name", s.name}, {"kind", s.kind}}; }

void to_json(Json& j, const MapNode& n) {
  j = Json::object();
  j["id"] = n.id;
  j["name"] = n.name;
  j["lang"] = n.lang;
  j["layer"] = n.layer;
  j["loc"] = n.loc;
  j["symbols"] = n.symbols;
  j["imports"] = n.imports;
}

void to_json(Json& j, const MapEdge& e) { j = Json{{"from", e.from}, {"to", e.to}}; }

void to_json(Json& j, const ProjectMap& m) {
  j = Json::object();
  j["generated_at"] = m.generated_at;
  j["root_name"] = m.root_name;
  j["total_files"] = m.total_files;
  j["total_loc"] = m.total_loc;
  Json langs = Json::object();
  for (const auto& [k, v] : m.languages) langs[k] = v;
  j["languages"] = std::move(langs);
  Json layers = Json::object();
  for (const auto& [k, v] : m.layers) layers[k] = v;
  j["layers"] = std::move(layers);
  j["nodes"] = m.nodes;
  j["edges"] = m.edges;
}

namespace {

void put_key(std::string& out, std::string_view key) {
  append_json_string(out, key);
  out += ':';
}

void put_counts(std::string& out, const std::map<std::string, std::uint64_t>& counts) {
  out += '{';
  bool first = true;
  for (const auto& [k, v] : counts) {
    if (!first) out += ',';
    first = false;
    put_key(out, k);
    out += std::to_string(v);
  }
  out += '}';
}

}  // namespace

std::string write_project_map_json(const ProjectMap& m) {
  std::string out;
  std::size_t estimate = 256;
  for (const MapNode& n : m.nodes) {
    estimate += 96 + 2 * n.id.size() + n.lang.size() + n.layer.size() + 48 * n.symbols.size();
    for (const auto& imp : n.imports) estimate += imp.size() + 3;
  }
  for (const MapEdge& e : m.edges) estimate += e.from.size() + e.to.size() + 20;
  out.reserve(estimate);
  out += '{';
  put_key(out, "generated_at");
  append_json_string(out, m.generated_at);
  out += ',';
  put_key(out, "root_name");
  append_json_string(out, m.root_name);
  out += ",\"total_files\":";
  out += std::to_string(m.total_files);
  out += ",\"total_loc\":";
  out += std::to_string(m.total_loc);
  out += ",\"languages\":";
  put_counts(out, m.languages);
  out += ",\"layers\":";
  put_counts(out, m.layers);
  out += ",\"nodes\":[";
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const MapNode& n = m.nodes[i];
    if (i) out += ',';
    out += "{\"id\":";
    append_json_string(out, n.id);
    out += ",\"name\":";
    append_json_string(out, n.name);
    out += ",\"lang\":";
    append_json_string(out, n.lang);
    out += ",\"layer\":";
    append_json_string(out, n.layer);
    out += ",\"loc\":";
    out += std::to_string(n.loc);
    out += ",\"symbols\":[";
    for (std::size_t k = 0; k < n.symbols.size(); ++k) {
      if (k) out += ',';
      out += "{\"name\":";
      append_json_string(out, n.symbols[k].name);
      out += ",\"kind\":";
      append_json_string(out, n.symbols[k].kind);
      out += '}';
    }
    out += "],\"imports\":[";
    for (std::size_t k = 0; k < n.imports.size(); ++k) {
      if (k) out += ',';
      append_json_string(out, n.imports[k]);
    }
    out += "]}";
  }
  out += "],\"edges\":[";
  for (std::size_t i = 0; i < m.edges.size(); ++i) {
    if (i) out += ',';
    out += "{\"from\":";
    append_json_string(out, m.edges[i].from);
    out += ",\"to\":";
    append_json_string(out, m.edges[i].to);
    out += '}';
  }
  out += "]}";
  return out;
}

namespace {

// Typed field access for the strict reader: each returns false when the key is missing or the
// value has another type.
const Json* field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool get_text(const Json& obj, const char* key, std::string& out) {
  const Json* v = field(obj, key);
  if (!v || !v->is_string()) return false;
  out = v->get_ref<const std::string&>();
  return true;
}

bool as_count(const Json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return true;
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return true;
  }
  return false;
}

bool get_count(const Json& obj, const char* key, std::uint64_t& out) {
  const Json* v = field(obj, key);
  return v && as_count(*v, out);
}

bool get_counts(const Json& obj, const char* key, std::map<std::string, std::uint64_t>& out) {
  const Json* v = field(obj, key);
  if (!v || !v->is_object()) return false;
  for (auto it = v->begin(); it != v->end(); ++it) {
    std::uint64_t n = 0;
    if (!as_count(it.value(), n)) return false;
    out[it.key()] = n;
  }
  return true;
}

bool read_symbol(const Json& j, Symbol& s) {
  return j.is_object() && get_text(j, "name", s.name) && get_text(j, "kind", s.kind);
}

bool read_node(const Json& j, MapNode& n) {
  if (!j.is_object()) return false;
  if (!get_text(j, "id", n.id) || !get_text(j, "name", n.name) || !get_text(j, "lang", n.lang) ||
      !get_text(j, "layer", n.layer) || !get_count(j, "loc", n.loc))
    return false;
  const Json* symbols = field(j, "symbols");
  if (!symbols || !symbols->is_array()) return false;
  n.symbols.resize(symbols->size());
  for (std::size_t i = 0; i < symbols->size(); ++i)
    if (!read_symbol((*symbols)[i], n.symbols[i])) return false;
  const Json* imports = field(j, "imports");
  if (!imports || !imports->is_array()) return false;
  n.imports.reserve(imports->size());
  for (const Json& imp : *imports) {
    if (!imp.is_string()) return false;
    n.imports.push_back(imp.get<std::string>());
  }
  return true;
}

bool read_edge(const Json& j, MapEdge& e) {
  return j.is_object() && get_text(j, "from", e.from) && get_text(j, "to", e.to);
}

}  // namespace

std::optional<ProjectMap> parse_project_map_json(std::string_view text) {
  return read_project_map(text, MapParts::Whole);
}

std::optional<ProjectMap> read_project_map_document(std::string_view text) {
  // The JSON library would skip a byte-order mark; a map file never has one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::vector<std::unordered_set<std::string>> open_objects;
  bool duplicate = false;
  Json::parser_callback_t track_keys = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  Json j;
  try {
    j = Json::parse(text.begin(), text.end(), track_keys, /*allow_exceptions=*/false);
  } catch (...) {
    return std::nullopt;
  }
  if (duplicate || j.is_discarded() || !j.is_object()) return std::nullopt;

  ProjectMap m;
  if (!get_text(j, "generated_at", m.generated_at) || !get_text(j, "root_name", m.root_name) ||
      !get_count(j, "total_files", m.total_files) || !get_count(j, "total_loc", m.total_loc) ||
      !get_counts(j, "languages", m.languages) || !get_counts(j, "layers", m.layers))
    return std::nullopt;
  const Json* nodes = field(j, "nodes");
  if (!nodes || !nodes->is_array()) return std::nullopt;
  m.nodes.resize(nodes->size());
  for (std::size_t i = 0; i < nodes->size(); ++i)
    if (!read_node((*nodes)[i], m.nodes[i])) return std::nullopt;
  const Json* edges = field(j, "edges");
  if (!edges || !edges->is_array()) return std::nullopt;
  m.edges.resize(edges->size());
  for (std::size_t i = 0; i < edges->size(); ++i)
    if (!read_edge((*edges)[i], m.edges[i])) return std::nullopt;
  return m;
}

std::string project_map_path(const std::string& project_path) {
  return zorv_file_path(project_path, "project-map.json");
}

namespace {

bool is_link(const std::string& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing "" of a path ending in a separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

std::string zorv_file_path(const std::string& project_path, std::string_view name) {
  return (std::filesystem::path(project_path) / ".zorv" / std::string(name)).string();
}

Status save_zorv_file(const std::string& project_path, std::string_view name, std::string_view bytes,
                      std::string_view what) {
  namespace fs = std::filesystem;
  if (project_path.find('\0') != std::string::npos) return fail("path contains a NUL byte: " + project_path);
  const fs::path file = zorv_file_path(project_path, name);
  const fs::path folder = file.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows in the write below

  const std::string refusal = "refusing to write " + std::string(what) + ": ";
  if (is_link(folder.string())) return fail(refusal + folder.string() + " is a link");
  if (is_link(file.string())) return fail(refusal + file.string() + " is a link");
  {
    std::error_code e1, e2;
    const fs::path root_real = fs::canonical(project_path, e1);
    const fs::path folder_real = fs::canonical(folder, e2);
    if (!e1 && !e2 && !is_within(folder_real, root_real))
      return fail(refusal + folder.string() + " is outside the project");
  }

  // The rename below would replace a file the user made read-only; such a file stays as it is.
  if (::access(file.c_str(), W_OK) != 0 && errno == EACCES) return fail(os_error_text(EACCES));

  const std::string temp = (folder / ("." + std::string(name) + "." + std::to_string(::getpid()) + "." +
                                      std::to_string(temp_counter.fetch_add(1)) + ".tmp"))
                               .string();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_error_text(errno));
  Status written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  if (written && ::rename(temp.c_str(), file.string().c_str()) != 0) written = fail(os_error_text(errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

Result<std::optional<std::string>> read_zorv_text(const std::string& project_path, std::string_view name) {
  if (project_path.find('\0') != std::string::npos) return std::nullopt;
  const std::string file = zorv_file_path(project_path, name);
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  // Only a regular file: reading a FIFO planted there would wait for a writer forever.
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(os_error_text(EINVAL));
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // swapped since the stat
    ::close(fd);
    return fail(os_error_text(EINVAL));
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(os_error_text(err));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Status save_project_map(const std::string& project_path, const ProjectMap& m) {
  return save_zorv_file(project_path, "project-map.json", write_project_map_json(m), "the project map");
}

Result<std::optional<ProjectMap>> load_project_map(const std::string& project_path) {
  return load_project_map_parts(project_path, MapParts::Whole);
}

Result<std::optional<ProjectMap>> load_project_map_parts(const std::string& project_path, MapParts parts) {
  auto text = read_zorv_text(project_path, "project-map.json");
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  return read_project_map(**text, parts);
}

}  // namespace zorv::projectmap
