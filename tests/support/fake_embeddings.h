#pragma once
// A loopback embeddings endpoint (OpenAI-compatible `POST …/embeddings`): each input gets a vector
// derived from its text, so equal texts get equal vectors. Replies can be scripted to fail (a status, a
// body that is not JSON, an empty `data`, a delay), one per request, and every request is recorded.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace zorv::testing {

struct EmbeddingsRequest {
  std::string path;
  std::string authorization;
  std::string body;  // raw
};

class FakeEmbeddings {
 public:
  static constexpr std::size_t kDimensions = 16;

  FakeEmbeddings();
  ~FakeEmbeddings();
  FakeEmbeddings(const FakeEmbeddings&) = delete;
  FakeEmbeddings& operator=(const FakeEmbeddings&) = delete;

  std::string base_url() const;  // http://127.0.0.1:PORT (requests go to …/embeddings)

  // The vector this fake answers for a text: ±1/4 per dimension from the text's hash.
  static std::vector<float> vector_for(std::string_view text);

  struct Scripted {
    int status = 200;
    std::optional<std::string> body;  // replaces the JSON answer
    std::chrono::milliseconds delay{0};
  };
  // Answers for the next requests, in order; afterwards the normal answer.
  void script(Scripted reply);
  std::vector<EmbeddingsRequest> requests() const;
  void stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zorv::testing
