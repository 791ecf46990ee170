// The stored project map, any bytes: the one-pass reader accepts exactly what the document reader
// (the JSON library with the map's own rules) accepts and reads the same map; its outline differs
// only by the links it leaves out; an accepted map written out reads back the same.
#include "fuzz_check.h"
#include "projectmap/map_reader.h"
#include "projectmap/model.h"

using namespace zorv;
using namespace zorv::projectmap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const auto document = read_project_map_document(text);
  const auto whole = read_project_map(text, MapParts::Whole);
  const auto outline = read_project_map(text, MapParts::Outline);
  const std::string input = "text: " + fuzz::shown(text);
  fuzz::check(whole.has_value() == document.has_value(), "the one-pass reader accepts what the library accepts",
              input + "\none pass: " + (whole ? "map" : "none") + ", library: " + (document ? "map" : "none"));
  fuzz::check(outline.has_value() == document.has_value(), "the outline accepts what the library accepts", input);
  if (!document) return 0;
  fuzz::check(*whole == *document, "the one-pass reader reads the library's map", input);
  ProjectMap without_links = *document;
  for (MapNode& n : without_links.nodes) n.imports.clear();
  without_links.edges.clear();
  fuzz::check(*outline == without_links, "the outline is the map without its links", input);
  const std::string written = write_project_map_json(*document);
  fuzz::check(read_project_map(written, MapParts::Whole) == document, "a written map reads back the same",
              input + "\nwritten: " + fuzz::shown(written));
  return 0;
}
