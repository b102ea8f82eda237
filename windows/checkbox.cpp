// obj-checkbox: a 13 x 13 box with an X when crossed, drawn by the runtime, toggled by a click
// that ends inside it; the press is followed with a frame inside the box.
#include <string>

#include "kernel/collector.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/event.h"
#include "windows/tracked_control.h"

namespace {

constexpr RGBColor kWhite = {65535, 65535, 65535};
constexpr RGBColor kBlack = {0, 0, 0};
constexpr int32_t kBoxSide = 13;

Value checkboxClass = NIL;
Value marginSymbol = NIL;

class ObjCheckbox : public TrackedControl {
 public:
  bool IsObjCheckbox() const override { return true; }

  void Open() override {
    ObjWindow::Open();
    crossed = tracking = 0;
  }

  // Centred on the height; at the top when the control is lower than the box.
  Rect Box() const {
    int32_t c = (rect.bottom - rect.top - kBoxSide) / 2;
    if (c < 0) c = 0;
    return MakeRect(0, c, kBoxSide, c + kBoxSide);
  }
  Rect InnerBox() const { return InflateRectBy(Box(), -1, -1); }

  void Paint() override {
    Value margin = GetSymbolValueIn(boundInstance, marginSymbol);
    int32_t left = IsInteger(margin) ? ValueToLong(margin) : 0;
    int16_t ascent = GetLineAscent();
    Value title = GetTitle();
    std::string text = title == NIL ? std::string() : NativeText(title);
    ForeColorSaver colour(this);
    if (!modes.Enabled()) {
      RGBForeColor(kWhite);
      MoveTo(left + kBoxSide, ascent + 1);
      DrawString(text.c_str());
      RGBForeColor(appearance.ColorDisabled());
    }
    Rect box = Box();
    EraseRect(box);
    FrameRect(box);
    if (crossed) {
      MoveTo(box.left, box.top);
      LineTo(box.right - 1, box.bottom - 1);
      MoveTo(box.left, box.bottom - 1);
      LineTo(box.right - 1, box.top);
    }
    MoveTo(left + kBoxSide - 1, ascent);
    DrawString(text.c_str());
    if (tracking && pressedInside) FrameRect(InnerBox());
  }

  // The press shown at once: a black frame inside the box while the pointer is inside, else that
  // frame drawn over in white, leaving the X whole.
  void DrawFeedback() override {
    PortSaver port(this);
    ForeColorSaver colour(this);
    Rect r = InnerBox();
    if (pressedInside) {
      RGBForeColor(kBlack);
      FrameRect(r);
      return;
    }
    RGBForeColor(kWhite);
    if (!crossed) {
      FrameRect(r);
      return;
    }
    const Rect edges[] = {{r.left + 1, r.top, r.right - 2, r.top},
                          {r.left + 1, r.bottom - 1, r.right - 2, r.bottom - 1},
                          {r.left, r.top + 1, r.left, r.bottom - 2},
                          {r.right - 1, r.top + 1, r.right - 1, r.bottom - 2}};
    for (const Rect& e : edges) {
      MoveTo(e.left, e.top);
      LineTo(e.right, e.bottom);
    }
  }

  void MouseUpC(int32_t, int32_t) override {
    if (!tracking) return;
    tracking = 0;
    if (!pressedInside) return;
    crossed = !crossed;
    InvalRect(InnerBox(), true, false);
    Send(boundInstance, eventSelectors.select, NIL, END);
  }

  Value GetContent() override { return Bool(crossed); }

  void SetContent(Value value) override {
    uint8_t cross = IsTrue(value);
    if (cross == crossed) return;
    crossed = cross;
    InvalRect(InnerBox(), true, false);
  }

  uint8_t crossed = 0;

 protected:
  ~ObjCheckbox() override = default;
};

class CheckboxModule : public Module {
 public:
  CheckboxModule() : Module("Interfac/Checkbox") {}
  void Init() override {
    Module::Init();
    marginSymbol = InternSymbol("margin");
    checkboxClass = DefineClass("obj-checkbox", CreatePeer<ObjCheckbox>, GetSymbolValue(InternSymbol("obj-window")));
  }
  void MarkRoots() override { MarkValue(checkboxClass); }
};
CheckboxModule module;

}  // namespace

Module& InterfacCheckboxModule = module;
