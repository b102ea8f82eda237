// Times the style resource of a 1 MB text of runs of 20 to 60 characters, with 200 pictures of 2 KB
// of which each stored picture occurs twice: written, then read back (decoded, fonts resolved).
// Prints the resource's size and the milliseconds of each, the best of 10.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_runtime.h"
#include "graphics/text_style.h"
#include "text/style_resource_reader.h"
#include "text/style_resource_writer.h"

namespace {

constexpr uint32_t kTextBytes = 1 << 20;
constexpr int kPictures = 200;
constexpr int32_t kPictureBytes = 2048;
constexpr int kRuns = 10;

// Keeps the shortest of kRuns timings, since interruptions can only lengthen a run. f is called
// that many times, so it must be repeatable.
template <typename F>
double BestMilliseconds(F f) {
  double best = 1e30;
  for (int i = 0; i < kRuns; i++) {
    const auto begin = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  return best;
}

}  // namespace

int main() {
  BenchRuntime runtime;
  TextStyle* styles[3];
  const char* fonts[] = {"Times New Roman", "Courier New", "Arial"};
  for (int i = 0; i < 3; i++) {
    styles[i] = new TextStyle;
    styles[i]->SetFont(fonts[i]);
    styles[i]->SetSize(static_cast<int16_t>(10 + 2 * i));
  }
  std::vector<StyleElement> elements;
  uint32_t seed = 1;
  for (uint32_t start = 0; start < kTextBytes;) {
    // The three styles take turns, so neighbouring runs always differ in font and size.
    elements.push_back(StyleElementOf(*styles[elements.size() % 3], start, true));
    seed = seed * 1103515245 + 12345;
    // The remainder is 0 to 40, which gives steps of 20 to 60; the fixed seed makes the run
    // lengths the same each time.
    start += 20 + (seed >> 16) % 41;
  }
  std::vector<StyleResourcePicture> pictures;
  // Pictures lie 5242 characters apart, and k / 2 gives pictures 0 and 1 the id 0, 2 and 3 the id
  // 1, up to id 99.
  for (int k = 0; k < kPictures; k++)
    pictures.push_back(StyleResourcePicture{static_cast<uint32_t>(k) * (kTextBytes / kPictures), 0, k / 2});
  // Ids stay below 100, so each fits a byte and gives its picture contents unlike the others'.
  const StoredPictureBytes bytes = [](int32_t id) { return std::vector<uint8_t>(kPictureBytes, static_cast<uint8_t>(id)); };

  Handle resource = 0;
  const double write = BestMilliseconds([&] {
    // Each run drops the resource of the run before, so the last one is left for the reading
    // below.
    DisposeHandle(resource);
    resource = WriteStyleResource(elements, pictures, bytes);
  });
  size_t read = 0;
  const double readBack = BestMilliseconds([&] { read = ReadStyleResource(resource, kTextBytes).elements.size(); });
  printf("style resource of %u runs and %d pictures: %d bytes; written in %.1f ms, read in %.1f ms (%u runs)\n",
         static_cast<unsigned>(elements.size()), kPictures, GetHandleSize(resource), write, readBack,
         static_cast<unsigned>(read));
  DisposeHandle(resource);
  for (TextStyle* style : styles) style->Destroy();
  // A differing run count makes the exit code 1.
  return read == elements.size() ? 0 : 1;
}
