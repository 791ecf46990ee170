/*
 * Runs the docs index for a project and answers the two reads of its result. index_project_docs
 * resolves the project's pins and records each in project_packages. It skips versions that already
 * have rows in doc_chunks, fetches the rest, embeds each chunk and stores each package's chunks in
 * one transaction. docs_status_counts counts pins and chunks through the project_packages join.
 * docs_recall_block scores those same chunks against a query vector and formats the best few for a
 * prompt. Chunks are keyed by ecosystem, package and version rather than by project, so one fetch
 * serves every project that pins that version.
 */
#include "docs/index.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/ids.h"
#include "platform/unicode.h"

namespace zorv::docs {

namespace {

constexpr std::string_view kRecallHeader =
    "\n\n====\n\nVERSION-PINNED DOCS (recall)\n\nDocumentation for the EXACT package versions this project pins. "
    "Prefer these over your training knowledge \xE2\x80\x94 your weights may be stale or assume a different version. "
    "Match APIs to the versions shown.\n\n";
// Recall keeps at most 3 hits, each cut to 450 characters, and only scores strictly above 0.15.
constexpr std::size_t kRecallHits = 3;
constexpr std::size_t kRecallTextChars = 450;
constexpr float kRecallThreshold = 0.15f;
constexpr int kSilentRegistryLimit = 2;

// Upserts on (project_path, package). A new version replaces the old pin, so the joins stop seeing
// the old version's chunks, which stay in doc_chunks. A missing database or a failed write is
// ignored.
void record_pin(AppState& state, std::string_view project, const PinnedPackage& p) {
  auto db = lock_db(state);
  if (!db) return;
  (void)(*db)->run(
      "INSERT INTO project_packages (project_path, ecosystem, package, version, indexed_at) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(project_path, package) DO UPDATE SET version = excluded.version, ecosystem = excluded.ecosystem, "
      "indexed_at = excluded.indexed_at",
      project, p.ecosystem, p.name, p.version, platform::rfc3339_now());
}

// True when any row exists for the exact triple; since store_chunks commits a package whole, one
// row means all of its chunks were stored. A package that produced no chunks is never cached, so
// every run fetches it again.
bool is_cached(AppState& state, const PinnedPackage& p) {
  auto db = lock_db(state);
  if (!db) return false;
  auto found = (*db)->query_one<std::int64_t>(
      "SELECT 1 FROM doc_chunks WHERE package = ?1 AND version = ?2 AND ecosystem = ?3 LIMIT 1", p.name, p.version,
      p.ecosystem);
  return found && found->has_value();
}

struct EmbeddedChunk {
  DocChunk chunk;
  std::string blob;
};

// One transaction: either every chunk of the package is in the table, or none is.
void store_chunks(AppState& state, const PinnedPackage& p, const std::vector<EmbeddedChunk>& chunks) {
  if (chunks.empty()) return;
  auto db = lock_db(state);
  if (!db) return;
  // If the write lock cannot be taken, nothing is stored and the package stays uncached for the
  // next run.
  if (!(*db)->exec("BEGIN IMMEDIATE")) return;
  auto st = (*db)->prepare(
      "INSERT OR IGNORE INTO doc_chunks (id, ecosystem, package, version, heading, text, source_url, embedding, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  bool ok = st.has_value();
  const std::string now = platform::rfc3339_now();
  // The first failed bind or step stops the loop, and the ROLLBACK below then removes every row
  // already inserted for this package.
  for (const auto& c : chunks) {
    if (!ok) break;
    const std::string id = platform::new_uuid_v4();
    ok = st->bind_all(id, p.ecosystem, p.name, p.version, c.chunk.heading, c.chunk.text, c.chunk.source_url,
                      Blob{c.blob}, now) &&
         st->run();
  }
  if (st) st = {};  // finalised before the transaction ends
  (void)(*db)->exec(ok ? "COMMIT" : "ROLLBACK");
}

// A query that returns no row counts as 0. A lock or query failure is passed on as the error.
Result<std::int64_t> count(AppState& state, std::string_view sql, std::string_view project) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto n = (*db)->query_one<std::int64_t>(sql, project);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

// Counts code points through next_char rather than bytes, so a multi-byte character is never
// split. With n = 450, a 450-character text is returned whole; a 451-character text becomes its
// first 450 characters plus a marker.
std::string cut_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (chars == n) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    platform::next_char(text, i);
    ++chars;
  }
  return std::string(text);
}

}  // namespace

void to_json(Json& j, const DocsStatus& s) {
  j = Json::object();
  j["packages"] = s.packages;
  j["chunks"] = s.chunks;
  j["indexed"] = s.indexed;
}

void to_json(Json& j, const DocsIndexProgress& p) {
  j = Json::object();
  j["phase"] = p.phase;
  j["package"] = p.package;
  j["current"] = p.current;
  j["total"] = p.total;
}

// Swallows any exception from building the JSON or from the sink, so a failed progress event never
// stops indexing.
void emit_docs_index_progress(platform::EventSink& events, const DocsIndexProgress& p) {
  try {
    events.emit("docs_index_progress", Json(p));
  } catch (...) {
  }
}

// The three counts are separate queries, each under its own lock. "indexed" counts pinned packages
// that have at least one chunk; "chunks" counts every stored chunk of the pinned versions.
Result<DocsStatus> docs_status_counts(AppState& state, std::string_view project_path) {
  DocsStatus s;
  auto packages = count(state, "SELECT COUNT(*) FROM project_packages WHERE project_path = ?1", project_path);
  if (!packages) return fail(packages.error());
  auto chunks = count(state,
                      "SELECT COUNT(*) FROM doc_chunks dc JOIN project_packages pp ON dc.package = pp.package AND "
                      "dc.version = pp.version AND dc.ecosystem = pp.ecosystem WHERE pp.project_path = ?1",
                      project_path);
  if (!chunks) return fail(chunks.error());
  auto indexed = count(state,
                       "SELECT COUNT(DISTINCT pp.package) FROM project_packages pp WHERE pp.project_path = ?1 AND "
                       "EXISTS (SELECT 1 FROM doc_chunks dc WHERE dc.package = pp.package AND dc.version = pp.version "
                       "AND dc.ecosystem = pp.ecosystem)",
                       project_path);
  if (!indexed) return fail(indexed.error());
  s.packages = *packages;
  s.chunks = *chunks;
  s.indexed = *indexed;
  return s;
}

Result<DocsStatus> index_project_docs(IndexRun& run, std::string_view project_path) {
  if (project_path.find('\0') != std::string_view::npos || !platform::is_directory(std::string(project_path)))
    return fail("Project path not found: " + std::string(project_path));
  const auto packages = resolve_pinned_packages(std::string(project_path));
  const std::uint64_t n = packages.size();
  // Total is the number of resolved pins; each later event carries the 1-based position.
  emit_docs_index_progress(run.events, {"resolve", "", 0, n});
  // Once the endpoint said it has no embeddings, the rest of the run embeds locally without asking.
  bool endpoint_missing = false;
  // A registry that gave no answer twice in a row (offline, or hanging) is not asked again in this
  // run: each later package would wait out its time-outs. Its packages stay for the next run.
  std::map<std::string, int> silent_in_a_row;
  std::uint64_t i = 0;
  for (const auto& p : packages) {
    ++i;
    record_pin(run.state, project_path, p);
    // Progress is emitted before the silent-registry check, so a skipped package still reports
    // "fetch".
    const bool cached = is_cached(run.state, p);
    emit_docs_index_progress(run.events, {cached ? "cached" : "fetch", p.name + "@" + p.version, i, n});
    if (cached) continue;
    // The count is kept per ecosystem string, and operator[] starts a new ecosystem at 0. For
    // example, two unanswered npm requests in a row set it to 2, and every later react-native
    // package is skipped while flutter ones are still fetched. Any answered request, even one that
    // yields no chunks, resets the count to 0.
    int& silent = silent_in_a_row[p.ecosystem];
    if (silent >= kSilentRegistryLimit) continue;
    std::vector<DocChunk> chunks;
    bool unanswered = false;
    // An ecosystem other than these two fetches nothing; unanswered stays false and resets its
    // count.
    if (p.ecosystem == "flutter")
      chunks = fetch_pub_docs(run.client, run.registries, p, run.limits, run.cancel, &unanswered);
    else if (p.ecosystem == "react-native")
      chunks = fetch_npm_docs(run.client, run.registries, p, run.limits, run.cancel, &unanswered);
    silent = unanswered ? silent + 1 : 0;
    std::vector<EmbeddedChunk> embedded;
    std::set<std::string> headings;
    for (auto& c : chunks) {
      // A later chunk under a heading already taken would be dropped by the table: not worth embedding.
      if (!headings.insert(c.heading).second) continue;
      const std::string input = c.heading + "\n" + c.text;
      memory::Vector v;
      if (endpoint_missing) {
        v = memory::local_embedding(input);
      } else {
        auto e = memory::embed_text_detailed(run.client, run.embed, input, run.cancel);
        // A 404 or 405 makes endpoint_missing true, and this branch is never reached again in the
        // run, so it stays true. Local embeddings are used from then on.
        endpoint_missing = e.status == 404 || e.status == 405;
        v = std::move(e.vector);
      }
      embedded.push_back({std::move(c), memory::encode_embedding(v)});
    }
    // Embedding above ran without the database lock; store_chunks takes the lock only for the
    // insert.
    store_chunks(run.state, p, embedded);
  }
  // A counts error fails the run even though the chunks stored above stay committed.
  auto status = docs_status_counts(run.state, project_path);
  if (!status) return fail(status.error());
  emit_docs_index_progress(run.events, {"done", "", n, n});
  return *status;
}

std::string docs_recall_block(AppState& state, std::string_view project_path, const memory::Vector& query) {
  struct Hit {
    std::string heading, text, version, source_url;
    Blob embedding;
    float score = 0;
    auto columns() { return std::tie(heading, text, version, source_url, embedding); }
  };
  std::vector<Hit> hits;
  {
    // Every chunk of the project's packages is read and scored: on the reader, so no writer waits.
    auto db = lock_reader(state);
    if (!db) return "";
    auto st = (*db)->prepare(
        "SELECT dc.heading, dc.text, dc.version, dc.source_url, dc.embedding FROM doc_chunks dc JOIN project_packages "
        "pp ON dc.package = pp.package AND dc.version = pp.version AND dc.ecosystem = pp.ecosystem WHERE "
        "pp.project_path = ?1",
        project_path);
    if (!st) return "";
    auto unreadable = st->each<Hit>([&](Hit&& h) {
      h.score = memory::dot_product(query, memory::decode_embedding(h.embedding.bytes));
      h.embedding = {};  // its bytes live only until the next step
      hits.push_back(std::move(h));
    });
    // One chunk that does not read leaves the whole recall out.
    if (!unreadable || *unreadable > 0) return "";
  }
  // The negated comparison also drops NaN scores, which fail every comparison.
  std::erase_if(hits, [](const Hit& h) { return !(h.score > kRecallThreshold); });
  // Sorts by descending score; stable_sort keeps row order among equal scores.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  if (hits.empty()) return "";
  if (hits.size() > kRecallHits) hits.resize(kRecallHits);
  std::string out(kRecallHeader);
  for (const auto& h : hits) {
    out += "\xE2\x80\xA2 " + h.heading + " (v" + h.version + ")\n" + cut_chars(h.text, kRecallTextChars) +
           "\n  \xE2\x86\xB3 " + h.source_url + "\n\n";
  }
  return out;
}

}  // namespace zorv::docs
