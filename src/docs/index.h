#pragma once
// The documentation cache: chunks stored once per (ecosystem, package, version) for all projects, the
// pins that join them to a project, the index run behind `docs_index`, its counts and the recall into
// a task's system prompt.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "docs/fetch.h"
#include "memory/embeddings.h"
#include "platform/events.h"
#include "store/state.h"

namespace zorv::docs {

struct DocsStatus {
  std::int64_t packages = 0;
  std::int64_t chunks = 0;
  std::int64_t indexed = 0;
  bool operator==(const DocsStatus&) const = default;
};
void to_json(Json& j, const DocsStatus& s);

struct DocsIndexProgress {
  std::string phase;  // "resolve", "fetch", "cached" or "done"
  std::string package;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
};
void to_json(Json& j, const DocsIndexProgress& p);
void emit_docs_index_progress(platform::EventSink& events, const DocsIndexProgress& p);

Result<DocsStatus> docs_status_counts(AppState& state, std::string_view project_path);

// What one index run uses.
struct IndexRun {
  AppState& state;
  platform::EventSink& events;
  platform::HttpClient& client;
  Registries registries;
  memory::EmbedConfig embed;
  FetchLimits limits;
  platform::CancelFlag cancel;  // the app closing
};

// Indexes the project's pinned packages: fetches what is not cached, embeds a package's chunks (never
// under the database lock) and stores them in one transaction, so a package is cached whole or not at
// all. A registry that twice in a row gave no answer is not asked again in the run. Fails with
// "Project path not found: {path}" for a path that is no folder, or with the counts' error.
Result<DocsStatus> index_project_docs(IndexRun& run, std::string_view project_path);

// The VERSION-PINNED DOCS section for a task: the three chunks of the project's pinned versions closest
// to the prompt's vector (above 0.15); empty when none or on any failure.
std::string docs_recall_block(AppState& state, std::string_view project_path, const memory::Vector& query);

}  // namespace zorv::docs
