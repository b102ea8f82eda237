// obj-caption: a text label drawn by the runtime, engraved when disabled; a fast-update caption
// repaints itself at once when its title changes.
#include <string>

#include "graphics/color.h"
#include "kernel/collector.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/event.h"
#include "windows/update_pipeline.h"
#include "windows/window.h"

namespace {

// Open reads the fast-update flag once and keeps it, while Paint asks the caption's object for
// alignment and line mode at each drawing, so those two may change between paintings. SetTitle
// stores the text through the base class and then either leaves the redraw to the invalidation or
// runs Paint through the update pipeline itself. Init interns the symbols that Open and Paint look
// up before it defines the class.
constexpr RGBColor kWhite = {65535, 65535, 65535};

Value captionClass = NIL;
Value fastUpdateSymbol = NIL, getAlignmentSymbol = NIL, singleLineSymbol = NIL;

class ObjCaption : public ObjWindow {
 public:
  bool IsObjCaption() const override { return true; }

  void Open() override {
    ObjWindow::Open();
    fastUpdate = IsTrue(SearchProperty(fastUpdateSymbol));
  }

  // An ordinary caption invalidates itself; a fast-update caption that can be seen is repainted
  // at once, with no event polled meanwhile.
  void SetTitle(Value newTitle, bool) override {
    // The base call may end with this caption destroyed, so self.Get() is asked before any member
    // is read again.
    WindowRef self(this);
    ObjWindow::SetTitle(newTitle, !fastUpdate);
    if (!self.Get() || !fastUpdate || !IsUserVisible()) return;
    PortSaver port(this);
    EventLock noPolling;
    PaintView(this, PaintRequest{rects.ViewRect(), nullptr, false});
  }

  void Paint() override {
    Value text = GetTitle();
    if (text == NIL) return;
    Rect r = rects.ViewRect();
    Value alignment = Send(boundInstance, getAlignmentSymbol, END);
    // An answer that is not an integer counts as alignment code 0.
    int16_t code = IsInteger(alignment) ? static_cast<int16_t>(ValueToLong(alignment)) : 0;
    bool singleLine = IsTrue(GetSymbolValueIn(boundInstance, singleLineSymbol));
    if (appearance.IsPushed()) r = OffsetRectBy(r, PushOffset(), PushOffset());
    std::string title = NativeText(text);
    if (modes.Enabled()) {
      TextBox(title.c_str(), r, code, singleLine);
      return;
    }
    ForeColorSaver colour(this);
    // The white copy goes down first, one pixel right and down: for a rect at left 10, top 4 it
    // starts at 11, 5. The disabled colour then covers all but its edge, which gives the engraved
    // look.
    RGBForeColor(kWhite);
    TextBox(title.c_str(), OffsetRectBy(r, 1, 1), code, singleLine);
    RGBForeColor(appearance.ColorDisabled());
    TextBox(title.c_str(), r, code, singleLine);
  }

  uint8_t fastUpdate = 0;

 protected:
  ~ObjCaption() override = default;
};

class CaptionModule : public Module {
 public:
  CaptionModule() : Module("Interfac/Caption") {}
  void Init() override {
    Module::Init();
    fastUpdateSymbol = InternSymbol("fast-update?");
    getAlignmentSymbol = InternSymbol("get-alignment");
    singleLineSymbol = InternSymbol("single-line?");
    captionClass = DefineClass("obj-caption", CreatePeer<ObjCaption>, GetSymbolValue(InternSymbol("obj-window")));
  }
  // The class value lives in a static variable, so the collector is told of it here.
  void MarkRoots() override { MarkValue(captionClass); }
};
CaptionModule module;

}  // namespace

Module& InterfacCaptionModule = module;
