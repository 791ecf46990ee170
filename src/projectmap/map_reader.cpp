#include "projectmap/map_reader.h"

#include <array>
#include <cstdint>

#include "base/json_cursor.h"

namespace zorv::projectmap {

namespace {

// A field's position in its record's key list, or -1 for a key the record does not name. Written
// maps hold the keys in list order, so the one after the previous key is tried first.
template <std::size_t N>
int field_index(const std::array<std::string_view, N>& names, std::string_view key, int previous) {
  if (const auto next = static_cast<std::size_t>(previous + 1); next < N && names[next] == key)
    return static_cast<int>(next);
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == key) return static_cast<int>(i);
  return -1;
}

constexpr std::array<std::string_view, 8> kMapKeys = {"generated_at", "root_name", "total_files", "total_loc",
                                                      "languages",    "layers",    "nodes",       "edges"};
constexpr std::array<std::string_view, 7> kNodeKeys = {"id", "name", "lang", "layer", "loc", "symbols", "imports"};
constexpr std::array<std::string_view, 2> kSymbolKeys = {"name", "kind"};
constexpr std::array<std::string_view, 2> kEdgeKeys = {"from", "to"};

// Any wrong type, missing or repeated key or syntax error ends the read as Invalid at once: the
// document reader would refuse the file for it whatever follows.
class MapReader {
 public:
  MapReader(std::string_view text, MapParts parts) : cur_(text), links_(parts == MapParts::Whole) {}

  JsonScan read(ProjectMap& m) {
    JsonScan r = record(kMapKeys, [&](int field) {
      switch (field) {
        case 0: return text(m.generated_at);
        case 1: return text(m.root_name);
        case 2: return count(m.total_files);
        case 3: return count(m.total_loc);
        case 4: return counts(m.languages);
        case 5: return counts(m.layers);
        case 6: return array([&] { return node(m.nodes.emplace_back()); });
        default: return array([&] { return edge(m.edges); });
      }
    });
    if (r != JsonScan::Ok) return r;
    cur_.skip_ws();
    return cur_.at_end() ? JsonScan::Ok : JsonScan::Invalid;
  }

 private:
  static bool ok(JsonScan r) { return r == JsonScan::Ok; }

  // An object whose keys are `names`, each exactly once; value(field) reads one value.
  template <std::size_t N, class F>
  JsonScan record(const std::array<std::string_view, N>& names, F&& value) {
    std::uint32_t seen = 0;
    int field = -1;
    JsonScan r = object([&] {
      field = field_index(names, key_, field);
      if (field < 0) return JsonScan::Fallback;
      const std::uint32_t bit = 1u << field;
      if (seen & bit) return JsonScan::Invalid;
      seen |= bit;
      return value(field);
    });
    if (!ok(r)) return r;
    return seen == (1u << N) - 1 ? JsonScan::Ok : JsonScan::Invalid;
  }

  // An object; member() reads the value of the member whose key is in key_.
  template <class F>
  JsonScan object(F&& member) {
    if (!cur_.eat('{')) return JsonScan::Invalid;
    if (cur_.eat('}')) return JsonScan::Ok;
    do {
      cur_.skip_ws();
      if (cur_.at_end() || cur_.peek() != '"') return JsonScan::Invalid;
      if (JsonScan r = cur_.string(key_); !ok(r)) return r;
      if (!cur_.eat(':')) return JsonScan::Invalid;
      if (JsonScan r = member(); !ok(r)) return r;
    } while (cur_.eat(','));
    return cur_.eat('}') ? JsonScan::Ok : JsonScan::Invalid;
  }

  template <class F>
  JsonScan array(F&& element) {
    if (!cur_.eat('[')) return JsonScan::Invalid;
    if (cur_.eat(']')) return JsonScan::Ok;
    do {
      if (JsonScan r = element(); !ok(r)) return r;
    } while (cur_.eat(','));
    return cur_.eat(']') ? JsonScan::Ok : JsonScan::Invalid;
  }

  bool at_text() {
    cur_.skip_ws();
    return !cur_.at_end() && cur_.peek() == '"';
  }

  JsonScan text(std::string& out) { return at_text() ? cur_.string(out) : JsonScan::Invalid; }
  JsonScan skip_text() { return at_text() ? cur_.skip_string() : JsonScan::Invalid; }

  // A non-negative integer that fits 64 bits. "-0" is the integer 0 to the JSON library, so it
  // counts; a fraction, an exponent or a value too large is a floating-point number to it.
  JsonScan count(std::uint64_t& out) {
    cur_.skip_ws();
    if (cur_.at_end()) return JsonScan::Invalid;
    std::string_view digits;
    bool integer = false;
    if (const char c = cur_.peek(); c != '-' && (c < '0' || c > '9')) return JsonScan::Invalid;
    if (!cur_.number(digits, integer) || !integer) return JsonScan::Invalid;
    if (digits == "-0") {
      out = 0;
      return JsonScan::Ok;
    }
    if (digits.front() == '-') return JsonScan::Invalid;
    std::uint64_t n = 0;
    for (const char d : digits) {
      const auto v = static_cast<std::uint64_t>(d - '0');
      if (n > (UINT64_MAX - v) / 10) return JsonScan::Invalid;
      n = n * 10 + v;
    }
    out = n;
    return JsonScan::Ok;
  }

  JsonScan counts(std::map<std::string, std::uint64_t>& out) {
    return object([&] {
      std::uint64_t n = 0;
      if (JsonScan r = count(n); !ok(r)) return r;
      return out.emplace(key_, n).second ? JsonScan::Ok : JsonScan::Invalid;
    });
  }

  JsonScan node(MapNode& n) {
    return record(kNodeKeys, [&](int field) {
      switch (field) {
        case 0: return text(n.id);
        case 1: return text(n.name);
        case 2: return text(n.lang);
        case 3: return text(n.layer);
        case 4: return count(n.loc);
        case 5: return array([&] { return symbol(n.symbols.emplace_back()); });
        default:
          return array([&] { return links_ ? text(n.imports.emplace_back()) : skip_text(); });
      }
    });
  }

  JsonScan symbol(Symbol& s) {
    return record(kSymbolKeys, [&](int field) { return text(field == 0 ? s.name : s.kind); });
  }

  JsonScan edge(std::vector<MapEdge>& edges) {
    MapEdge* e = links_ ? &edges.emplace_back() : nullptr;
    return record(kEdgeKeys, [&](int field) {
      if (!e) return skip_text();
      return text(field == 0 ? e->from : e->to);
    });
  }

  JsonCursor cur_;
  bool links_;
  std::string key_;
};

}  // namespace

std::optional<ProjectMap> read_project_map(std::string_view text, MapParts parts) {
  ProjectMap m;
  switch (MapReader(text, parts).read(m)) {
    case JsonScan::Ok: return m;
    case JsonScan::Invalid: return std::nullopt;
    case JsonScan::Fallback: break;
  }
  auto whole = read_project_map_document(text);
  if (whole && parts == MapParts::Outline) {
    for (MapNode& n : whole->nodes) n.imports.clear();
    whole->edges.clear();
  }
  return whole;
}

}  // namespace zorv::projectmap
