/*
 * Reads the stored map in one pass through a record reader, handing any shape it leaves alone to
 * the whole-document reader. Each record's keys are matched against a fixed key list, and the
 * key's index picks which field its value fills. With Outline, imports and edges are still checked
 * but not kept.
 */
#include "projectmap/map_reader.h"

#include <array>
#include <cstdint>

#include "base/json_record_reader.h"

namespace zorv::projectmap {

namespace {

// A key's position in each list is the field number the record callbacks switch on, so reordering
// a list without its switch fills the wrong fields.
constexpr std::array<std::string_view, 8> kMapKeys = {"generated_at", "root_name", "total_files", "total_loc",
                                                      "languages",    "layers",    "nodes",       "edges"};
constexpr std::array<std::string_view, 7> kNodeKeys = {"id", "name", "lang", "layer", "loc", "symbols", "imports"};
constexpr std::array<std::string_view, 2> kSymbolKeys = {"name", "kind"};
constexpr std::array<std::string_view, 2> kEdgeKeys = {"from", "to"};

// Any wrong type, missing or repeated key or syntax error ends the read as Invalid at once: the
// document reader would refuse the file for it whatever follows.
class MapReader : JsonRecordReader {
 public:
  MapReader(std::string_view text, MapParts parts)
      : JsonRecordReader(text, JsonCursor::Strings::LeaveRareForms, UnknownKeys::Fallback),
        links_(parts == MapParts::Whole) {}

  JsonScan read(ProjectMap& m) {
    JsonScan r = record(kMapKeys, 0, [&](int field) {
      switch (field) {
        case 0: return text(m.generated_at);
        case 1: return text(m.root_name);
        case 2: return count(m.total_files);
        case 3: return count(m.total_loc);
        case 4: return counts(m.languages);
        case 5: return counts(m.layers);
        // Each node is appended before it is read; if the read fails, the whole map is dropped by
        // read_project_map anyway.
        case 6: return array([&] { return node(m.nodes.emplace_back()); });
        default: return array([&] { return edge(m.edges); });
      }
    });
    return ok(r) ? finish() : r;
  }

 private:
  JsonScan counts(std::map<std::string, std::uint64_t>& out) {
    return object([&] {
      std::uint64_t n = 0;
      if (JsonScan r = count(n); !ok(r)) return r;
      // A name repeated within languages or layers fails the emplace and ends the read as Invalid.
      return out.emplace(key_, n).second ? JsonScan::Ok : JsonScan::Invalid;
    });
  }

  JsonScan node(MapNode& n) {
    return record(kNodeKeys, 0, [&](int field) {
      switch (field) {
        case 0: return text(n.id);
        case 1: return text(n.name);
        case 2: return text(n.lang);
        case 3: return text(n.layer);
        case 4: return count(n.loc);
        case 5: return array([&] { return symbol(n.symbols.emplace_back()); });
        default:
          // Outline passes each import through skip_text instead of keeping it, so both parts
          // accept and refuse the same files.
          return array([&] { return links_ ? text(n.imports.emplace_back()) : skip_text(); });
      }
    });
  }

  JsonScan symbol(Symbol& s) {
    return record(kSymbolKeys, 0, [&](int field) { return text(field == 0 ? s.name : s.kind); });
  }

  JsonScan edge(std::vector<MapEdge>& edges) {
    // With Outline no edge is appended and e stays null, so both of its fields go through
    // skip_text.
    MapEdge* e = links_ ? &edges.emplace_back() : nullptr;
    return record(kEdgeKeys, 0, [&](int field) {
      if (!e) return skip_text();
      return text(field == 0 ? e->from : e->to);
    });
  }

  bool links_;
};

}  // namespace

std::optional<ProjectMap> read_project_map(std::string_view text, MapParts parts) {
  ProjectMap m;
  // Fallback means the pass met a shape it does not decide; the partial map is discarded and the
  // text is read again from the start.
  switch (MapReader(text, parts).read(m)) {
    case JsonScan::Ok: return m;
    case JsonScan::Invalid: return std::nullopt;
    case JsonScan::Fallback: break;
  }
  auto whole = read_project_map_document(text);
  // The document reader keeps everything, so Outline is applied afterwards by clearing the imports
  // and edges.
  if (whole && parts == MapParts::Outline) {
    for (MapNode& n : whole->nodes) n.imports.clear();
    whole->edges.clear();
  }
  return whole;
}

}  // namespace zorv::projectmap
