// screenshot_android on a 1080 × 2400 phone frame through the fake adb (the adb run, PNG decode,
// triangle downscale to 480 wide, JPEG at quality 62, base64), beside ImageMagick's `convert` doing
// the same picture work on the same frame. Goal: at least 1.5 × faster than convert. Beside the wall
// time each reports `cpu_ms`, the processor time per run of this process's threads and its children
// together, which a busy machine disturbs less.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "devices/screenshot.h"
#include "platform/process.h"
#include "support/fakebin.h"
#include "support/png.h"
#include "support/temp_dir.h"

namespace {

using zorv::testing::TempDir;

// A frame like a phone's screen: a status bar, a gradient, cards and rows of text-like marks.
std::string phone_frame() {
  constexpr std::uint32_t w = 1080, h = 2400;
  return zorv::testing::make_png(w, h, 4, [](std::uint32_t y, unsigned char* row) {
    std::uint32_t seed = y * 2654435761u;
    for (std::uint32_t x = 0; x < w; ++x) {
      unsigned char* p = row + x * 4;
      p[0] = static_cast<unsigned char>(30 + y / 12);
      p[1] = static_cast<unsigned char>(60 + y / 16);
      p[2] = static_cast<unsigned char>(120 + x / 9);
      p[3] = 255;
      if (y < 96) p[0] = p[1] = p[2] = 32;
      const bool card = (y / 300) % 2 == 1 && x > 60 && x < 1020;
      if (card) p[0] = p[1] = p[2] = 245;
      seed = seed * 1103515245u + 12345u;
      if (card && (y % 40) < 22 && x > 100 && x < 900 && (seed >> 24) < 90) p[0] = p[1] = p[2] = 40;
    }
  });
}

struct Frame {
  TempDir dir;
  std::string file = (dir / "frame.png").string();
  Frame() {
    zorv::testing::write_file(file, phone_frame());
    const std::string path = zorv::testing::fakebin_dir().string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("FAKE_SCREENCAP", file.c_str(), 1);
    ::unsetenv("ANDROID_HOME");
    ::unsetenv("ANDROID_SDK_ROOT");
  }
};

// Processor time used so far by this process (all threads) and its reaped children, in ms.
double cpu_ms_used() {
  auto ms = [](const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return ms(self) + ms(children);
}

void report_cpu(benchmark::State& state, double start) {
  state.counters["cpu_ms"] = (cpu_ms_used() - start) / static_cast<double>(state.iterations());
}

const Frame& frame() {
  static const Frame f;
  return f;
}

void BM_ScreenshotAndroid(benchmark::State& state) {
  frame();
  const double start = cpu_ms_used();
  for (auto _ : state) {
    auto shot = zorv::devices::screenshot_android("emulator-5554");
    if (!shot || shot->mime != "image/jpeg") state.SkipWithError("screenshot failed");
    benchmark::DoNotOptimize(shot);
  }
  report_cpu(state, start);
}
BENCHMARK(BM_ScreenshotAndroid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertReference(benchmark::State& state) {
  const auto& f = frame();
  const std::string out = (f.dir / "out.jpg").string();
  zorv::platform::ProcessSpec spec;
  spec.argv = {"convert", f.file, "-filter", "Triangle", "-resize", "480x", "-quality", "62",
               "-sampling-factor", "1x1", out};
  const double start = cpu_ms_used();
  for (auto _ : state) {
    auto r = zorv::platform::run_process(spec);
    if (!r || !r->success()) state.SkipWithError("convert failed");
  }
  report_cpu(state, start);
}
BENCHMARK(BM_ConvertReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
