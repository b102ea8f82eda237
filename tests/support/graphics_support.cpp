// Helpers of the graphics tests: offscreens, their pixels, ports as language objects, resources.
#include "tests/support/graphics_support.h"

#include <utility>

#include "graphics/clipping.h"
#include "graphics/color.h"
#include "graphics/drawing.h"
#include "graphics/font.h"
#include "graphics/pen.h"
#include "graphics/picture.h"
#include "graphics/poly.h"
#include "graphics/resource_data.h"
#include "kernel/heap.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

// Draws into offscreens and reads them back as text, and gives tests language objects that stand
// for native ports. GraphicsTest starts the kernel before it defines the class test-port; BindPort
// makes instances of that class and keeps them in ports_, so that TearDown can clear their peers
// while the kernel still runs. TestResources answers resource lookups from a table behind a
// file-level pointer, because the hook is a plain function that carries no object.
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

TestOffscreen::TestOffscreen(int32_t width, int32_t height, int16_t depth)
    : port_(NewOffscreen(MakeRect(0, 0, width, height), depth, nullptr, 1, NIL)) {}

COLORREF TestOffscreen::Pixel(int32_t x, int32_t y) const {
  GdiFlush();
  return GetPixel(port_->hdc, x, y);
}

std::string TestOffscreen::Picture(COLORREF ink) const {
  std::string picture;
  for (int32_t y = port_->rect.top; y < port_->rect.bottom; y++) {
    for (int32_t x = port_->rect.left; x < port_->rect.right; x++) {
      COLORREF c = Pixel(x, y);
      // The ink is tested before white, so a white ink shows as '#'. With black ink, a row of
      // black, white and red pixels reads "#.?".
      picture += c == ink ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
    }
    picture += '\n';
  }
  return picture;
}

void TestOffscreen::Fill(COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(port_->hdc, &port_->rect, brush);
  DeleteObject(brush);
}

void GraphicsTest::SetUp() {
  KernelTest::SetUp();
  EvalText("(define test-port (new-class 'test-port obj-interface))");
  // The class can be looked up only after the define above has bound its symbol.
  Value cls = GetSymbolValue(InternSymbol("test-port"));
  DefineColorMethods(cls);
  DefinePenMethods(cls);
  DefinePolyMethods(cls);
  DefineClippingMethods(cls);
  DefineDrawingMethods(cls);
  DefineFontMethods(cls);
  DefinePictureMethods(cls);
}

void GraphicsTest::TearDown() {
  // The ports belong to the tests: the objects let go of them before the collector could.
  for (auto& entry : ports_) SetObjectPeer(entry.second, NIL);
  KernelTest::TearDown();
}

void GraphicsTest::BindPort(const char* symbol, GrafPort* port) {
  auto bound = ports_.find(symbol);
  // An object bound earlier to this symbol loses its peer here, because its entry in ports_ is
  // about to be overwritten and TearDown would no longer reach it.
  if (bound != ports_.end()) SetObjectPeer(bound->second, NIL);
  Value object = MakeInstance(GetSymbolValue(InternSymbol("test-port")));
  SetObjectPeer(object, NewCppObjectValue(port));
  SetSymbolValue(InternSymbol(symbol), object);
  ports_[symbol] = object;
}

Value GraphicsTest::OpenedObject(const char* symbol) {
  Value object = MakeInstance(GetSymbolValue(InternSymbol("obj-interface")));
  SetObjectPeer(object, T);
  SetSymbolValue(InternSymbol(symbol), object);
  return object;
}

namespace {
std::map<std::pair<uint32_t, int16_t>, Handle>* testResources;

Handle FetchTestResource(uint32_t type, int16_t id) {
  auto found = testResources->find({type, id});
  return found == testResources->end() ? 0 : found->second;
}
}  // namespace

TestResources::TestResources() {
  // The table must exist before the hook is installed, since FetchTestResource follows the pointer
  // without a check.
  testResources = new std::map<std::pair<uint32_t, int16_t>, Handle>;
  SetResourceHooks(FetchTestResource, nullptr);
}

TestResources::~TestResources() {
  // The hook goes first, so that no lookup can reach a disposed handle or the deleted table.
  SetResourceHooks(nullptr, nullptr);
  for (auto& entry : *testResources) DisposeHandle(entry.second);
  delete testResources;
  testResources = nullptr;
}

void TestResources::Add(uint32_t type, int16_t id, const std::string& bytes) {
  Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) memcpy(HandleLock(h).Address(), bytes.data(), bytes.size());
  (*testResources)[{type, id}] = h;
  SetResourceHooks(FetchTestResource, nullptr);  // the resource module's init installs its own
}

