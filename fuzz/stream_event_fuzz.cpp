// One streamed event's payload, any bytes: the one-pass reader gives what the JSON library's reading
// gives, in both wire kinds.
#include "stream_event_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorv::fuzz::check_reads_as_library(zorv::fuzz::text_of(data, size));
  return 0;
}
