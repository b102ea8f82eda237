// obj-choice: a 12 x 12 round button drawn by the runtime, exclusive among its sibling choices;
// a click that ends inside it chooses it and tells the application.
#include <string>

#include "kernel/collector.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "kernel/type.h"
#include "windows/event.h"
#include "windows/tracked_control.h"

namespace {

// A press sets the inherited tracking and pressedInside; DrawFeedback shows them as a ring, and
// MouseUpC ends the press, chooses the button and sends select. Whether a choice is chosen is kept
// in the pushed flag of its appearance, which Paint and GetContent read. SetContent leads to
// PushButton or PopButton, and PushButton clears the siblings through their own SetContent.
constexpr RGBColor kWhite = {65535, 65535, 65535};
constexpr RGBColor kBlack = {0, 0, 0};
constexpr int32_t kCircleSide = 12;
constexpr int32_t kDisabledTitleLeft = 17;
constexpr int32_t kTitleLeft = 16;

Value choiceClass = NIL;
Value choiceSymbol = NIL;

class ObjChoice : public TrackedControl {
 public:
  bool IsObjChoice() const override { return true; }

  void Open() override {
    ObjWindow::Open();
    tracking = 0;
  }

  // Centred on the height: a control 20 high gives (20 - 12) / 2 = 4, so the circle runs from 4 to
  // 16. One 8 high gives -2, which is raised to 0.
  Rect Circle() const {
    int32_t c = (rect.bottom - rect.top - kCircleSide) / 2;
    if (c < 0) c = 0;
    return MakeRect(0, c, kCircleSide, c + kCircleSide);
  }

  void Paint() override {
    int16_t ascent = GetLineAscent();
    Value title = GetTitle();
    std::string text = title == NIL ? std::string() : NativeText(title);
    ForeColorSaver colour(this);
    if (!modes.Enabled()) {
      // The white title is drawn one pixel right of and below the final one. The disabled colour
      // set after it stays in force for the circle and the title.
      RGBForeColor(kWhite);
      MoveTo(kDisabledTitleLeft, ascent + 1);
      DrawString(text.c_str());
      RGBForeColor(appearance.ColorDisabled());
    }
    Rect circle = Circle();
    EraseOval(circle);
    FrameOval(circle);
    // An inset of 3 leaves a dot 6 pixels wide in the 12-pixel circle. PushButton and PopButton
    // invalidate this same inner rect.
    if (appearance.IsPushed()) PaintOval(InflateRectBy(circle, -3, -3), nullptr);
    MoveTo(kTitleLeft, ascent);
    DrawString(text.c_str());
    if (tracking && pressedInside) FrameOval(InflateRectBy(circle, -1, -1));
  }

  void DrawFeedback() override {
    PortSaver port(this);
    ForeColorSaver colour(this);
    RGBForeColor(tracking && pressedInside ? kBlack : kWhite);
    FrameOval(InflateRectBy(Circle(), -1, -1));
  }

  // A chosen choice clicked again tells the application again.
  void MouseUpC(int32_t, int32_t) override {
    if (!tracking) return;
    // Cleared before DrawFeedback, which then takes its white branch and removes the ring even
    // with the pointer inside.
    tracking = 0;
    DrawFeedback();
    if (!pressedInside) return;
    SetContent(T);
    Send(boundInstance, eventSelectors.select, NIL, END);
  }

  Value GetContent() override { return Bool(appearance.IsPushed()); }

  void SetContent(Value value) override {
    if (value == NIL)
      PopButton();
    else
      PushButton();
  }

  // Chosen, the sibling choices are popped; siblings of other classes are left alone.
  void PushButton() override {
    // A choice without a parent is never pushed, and one already pushed leaves its siblings
    // untouched.
    if (appearance.IsPushed() || !links.Parent()) return;
    for (ObjWindow* sibling = links.Parent()->links.FirstChild(); sibling; sibling = sibling->links.NextSibling()) {
      if (sibling == this) {
        appearance.SetPushed(true);
        InvalRect(InflateRectBy(Circle(), -3, -3), true, false);
      } else if (IsOfType(sibling->boundInstance, choiceSymbol)) {
        // NIL leads to PopButton, which returns at once for a sibling that is not pushed.
        sibling->SetContent(NIL);
      }
    }
  }

  void PopButton() override {
    if (!appearance.IsPushed()) return;
    appearance.SetPushed(false);
    InvalRect(InflateRectBy(Circle(), -3, -3), true, false);
  }

 protected:
  ~ObjChoice() override = default;
};

class ChoiceModule : public Module {
 public:
  ChoiceModule() : Module("Interfac/Choice") {}
  void Init() override {
    Module::Init();
    choiceSymbol = InternSymbol("obj-choice");
    choiceClass = DefineClass("obj-choice", CreatePeer<ObjChoice>, GetSymbolValue(InternSymbol("obj-window")));
  }
  void MarkRoots() override { MarkValue(choiceClass); }
};
ChoiceModule module;

}  // namespace

Module& InterfacChoiceModule = module;
