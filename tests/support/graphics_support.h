// Helpers of the graphics tests: offscreens owned by a test, their pixels, and language objects
// whose native peer is a port, with the window methods of the graphics modules on their class.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "graphics/offscreen.h"
#include "kernel/value.h"
#include "tests/support/kernel_fixture.h"

// The colours the tests draw with and read back.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A rectangle as "left top right bottom".
std::string RectText(const RECT& r);

// An offscreen of (0, 0, width, height) with one level, freed with the test's scope.
class TestOffscreen {
 public:
  TestOffscreen(int32_t width, int32_t height, int16_t depth);
  ~TestOffscreen() { DeleteOffscreen(port_); }
  TestOffscreen(const TestOffscreen&) = delete;
  TestOffscreen& operator=(const TestOffscreen&) = delete;
  OffscreenPort* operator->() const { return port_; }
  OffscreenPort* Get() const { return port_; }

  // The pixel read back through GDI, once GDI has finished drawing.
  COLORREF Pixel(int32_t x, int32_t y) const;
  // Every pixel of the offscreen's rect, row by row, each a character: '#' for the colour given,
  // '.' for white, '?' for anything else.
  std::string Picture(COLORREF ink) const;
  void Fill(COLORREF colour);

 private:
  OffscreenPort* port_;
};

// A kernel with every module inited and a language class test-port carrying every window method
// of the graphics modules; Port(p) is an instance of it whose peer is the port.
class GraphicsTest : public KernelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Binds the global symbol to a new test-port instance whose peer is the port.
  void BindPort(const char* symbol, GrafPort* port);
  // Binds the global symbol to a new object marked opened without a native peer, as a view's
  // language object is while its window lives.
  Value OpenedObject(const char* symbol);

 private:
  std::map<std::string, Value> ports_;
};

// Installs a resource fetcher answering handles made from bytes, by type and id, while it lives;
// adding a resource installs it again over the one the resource module's init put in place.
class TestResources {
 public:
  TestResources();
  ~TestResources();
  TestResources(const TestResources&) = delete;
  TestResources& operator=(const TestResources&) = delete;
  void Add(uint32_t type, int16_t id, const std::string& bytes);
};

