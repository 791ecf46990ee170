/*
 * Writes the project map as compact JSON, reads it back strictly through a parsed JSON document,
 * and saves and loads it as project-map.json in the project's .zorv folder. The to_json overloads
 * give the JSON library's form, while write_project_map_json builds the stored text by hand in a
 * fixed key order. Its summary part comes from append_map_summary, which the folder view shares.
 * Loading first checks that the bytes are UTF-8, then hands them to the one-pass reader, which
 * uses read_project_map_document only as its fallback.
 */
#include "projectmap/model.h"

#include <unordered_set>

#include "base/json_write.h"
#include "base/utf8.h"
#include "files/zorv_dir.h"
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

// Keys come out in the std::map's sorted order, so the same counts always give the same text.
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

// Leaves the object open after "layers", with no closing brace, so each caller appends its own
// fields and closes it: the whole map adds nodes and edges, the folder view its folders and
// arrows.
void append_map_summary(std::string& out, const ProjectMap& m) {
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
}

std::string write_project_map_json(const ProjectMap& m) {
  std::string out;
  // The reserve is only a guess to cut reallocations, and the output is the same however far it
  // misses. For example, a node with a 20-byte id, no symbols and no imports adds 96 + 40 plus its
  // lang and layer sizes.
  std::size_t estimate = 256;
  for (const MapNode& n : m.nodes) {
    estimate += 96 + 2 * n.id.size() + n.lang.size() + n.layer.size() + 48 * n.symbols.size();
    for (const auto& imp : n.imports) estimate += imp.size() + 3;
  }
  for (const MapEdge& e : m.edges) estimate += e.from.size() + e.to.size() + 20;
  out.reserve(estimate);
  append_map_summary(out, m);
  out += ",\"nodes\":[";
  // Nodes and edges keep their stored order. Every node writes its symbols and imports arrays even
  // when they are empty, because read_node refuses a node that lacks either.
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

// A count is any non-negative integer: an unsigned number as it is, a signed one only when it is
// at least zero. So -1, 1.5 and "3" are all refused.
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
    // No key repeats here, because the parse callback has already refused any object with a
    // repeated key.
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
  // Symbols are sized first and filled in place; one bad symbol refuses its node and, through it,
  // the whole map.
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
  // The JSON library would skip a byte-order mark, which a map file never has, and would end the
  // document at a NUL outside a text, where only white space may follow a map.
  if (text.starts_with(kByteOrderMark) || text.find('\0') != std::string_view::npos) return std::nullopt;
  // Keys are tracked per open object on a stack. The same key in sibling or nested objects is
  // allowed, while a key repeated within one object marks the text as refused once parsing ends.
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
    // Returning true keeps every parsed value; the callback only watches the keys.
    return true;
  };
  Json j;
  try {
    // With exceptions turned off, bad syntax gives a discarded value, checked below; the catch
    // covers anything else the parse throws.
    j = Json::parse(text.begin(), text.end(), track_keys, /*allow_exceptions=*/false);
  } catch (...) {
    return std::nullopt;
  }
  // The top level must be an object, so a valid array or number is refused here too.
  if (duplicate || j.is_discarded() || !j.is_object()) return std::nullopt;

  ProjectMap m;
  // Every summary field is required; a missing one or one of the wrong type refuses the whole map,
  // not just that field.
  if (!get_text(j, "generated_at", m.generated_at) || !get_text(j, "root_name", m.root_name) ||
      !get_count(j, "total_files", m.total_files) || !get_count(j, "total_loc", m.total_loc) ||
      !get_counts(j, "languages", m.languages) || !get_counts(j, "layers", m.layers))
    return std::nullopt;
  const Json* nodes = field(j, "nodes");
  if (!nodes || !nodes->is_array()) return std::nullopt;
  // Nodes are sized first and filled in place, and the first bad node refuses the map; edges below
  // follow the same rule.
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

namespace {

constexpr std::string_view kMapFile = "project-map.json";

}  // namespace

std::string project_map_path(const std::string& project_path) { return files::zorv_file_path(project_path, kMapFile); }

Status save_project_map(const std::string& project_path, const ProjectMap& m) {
  return save_project_map_text(project_path, write_project_map_json(m));
}

Status save_project_map_text(const std::string& project_path, std::string_view text) {
  return files::write_zorv_file(project_path, kMapFile, text, "the project map");
}

Result<std::optional<ProjectMap>> load_project_map(const std::string& project_path) {
  return load_project_map_parts(project_path, MapParts::Whole);
}

Result<std::optional<ProjectMap>> load_project_map_parts(const std::string& project_path, MapParts parts) {
  // A read error passes on as an error, and a missing file gives an empty optional, meaning no map
  // yet. A file whose text is refused also ends as an empty optional, indistinguishable from a
  // missing one.
  auto bytes = files::read_zorv_file(project_path, kMapFile);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::nullopt;
  // Bytes that are not UTF-8 are answered as an error, unlike other refused text, which comes back
  // as an empty optional.
  if (!is_valid_utf8(**bytes)) return fail("stream did not contain valid UTF-8");
  return read_project_map(**bytes, parts);
}

}  // namespace zorv::projectmap
