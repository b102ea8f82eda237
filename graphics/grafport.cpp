// The drawing port and the current-port state: making ports current and giving them back, the
// fore colour, the error hook that gives a window DC back, and set-alpha-param.
#include "graphics/grafport.h"

#include "graphics/composite.h"
#include "graphics/dc_state.h"
#include "graphics/screen_palette.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"

PortState CurrentPortState;

// --- native operations ---

// A current port whose language object has been closed is left alone, so that no GDI call is
// made for a stale object.
static bool IsStalePort(GrafPort* port) { return port && !IsObjectOpened(port->boundInstance); }

GrafPort::~GrafPort() {
  PortHold::ForgetPort(this);
  if (font) DeleteObject(font);
}

void GrafPort::SuspendCurrentPort(PortState* saveArea) {
  *saveArea = CurrentPortState;
  if (CurrentPortState.hdc && CurrentPortState.port) {
    saveArea->savedForeColor = CurrentPortState.port->GetForeColor();
    if (CurrentPortState.dcOwner) CurrentPortState.dcOwner->EndDrawing();
  }
}

void GrafPort::BeginDrawing() {
  if (IsStalePort(CurrentPortState.port)) return;
  HDC dc = CurrentPortState.hdc;
  SetWindowOrgEx(dc, -CurrentPortState.originH, -CurrentPortState.originV, &CurrentPortState.oldWindowOrigin);
  if (ScreenPalette) {
    SelectPalette(dc, ScreenPalette, FALSE);
    RealizePalette(dc);
  }
  SelectObject(dc, CreatePenIndirect(&pen));
  SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  if (font) SelectObject(dc, font);
  ResetClip();
}

// A window DC is given back also for a stale port, whose drawing state is left alone.
void GrafPort::EndDrawing() {
  GrafPort* current = CurrentPortState.port;
  HDC dc = CurrentPortState.hdc;
  if (!IsStalePort(current)) {
    SetWindowOrgEx(dc, CurrentPortState.oldWindowOrigin.x, CurrentPortState.oldWindowOrigin.y, nullptr);
    SelectClipRgn(dc, nullptr);
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    if (!CurrentPortState.releaseDC) return ResetClip();
  }
  if (CurrentPortState.releaseDC && dc) (current ? current : this)->ReleaseWindowDC(dc);
}

void GrafPort::RestorePort(const PortState& saved) {
  GrafPort* ending = CurrentPortState.port ? CurrentPortState.port : CurrentPortState.dcOwner;
  if (ending) ending->EndDrawing();
  CurrentPortState = saved;
  GrafPort* current = CurrentPortState.port;
  if (saved.releaseDC) CurrentPortState.hdc = current ? current->FetchWindowDC() : nullptr;
  if (CurrentPortState.hdc && current) {
    current->BeginDrawing();
    current->RGBForeColor(saved.savedForeColor);
  }
}

void GrafPort::ApplyPen() { SelectNewPen(CurrentDC(), pen); }

void GrafPort::RGBForeColor(RGBColor colour) {
  foreColor = colour;
  pen.lopnColor = RGBColorToColorRef(colour);
  ApplyPen();
  SetTextColor(CurrentDC(), pen.lopnColor);
}

void GrafPort::SetTransferMode(int32_t mode) {
  transferMode = mode;
  InvalRect(rect, true, false);
}

Value GrafPort::WithDrawing(Value function, bool) {
  PortSaver saver(this);
  return CallFunction(function, END);
}

Value GrafPort::WithSystemDrawing(Value function) { return WithDrawing(function, false); }

RGBColor GrafPort::GetCPixel(int32_t h, int32_t v) {
  PortSaver saver(this);
  COLORREF pixel = GetPixel(CurrentDC(), h, v);
  return RGBColor{static_cast<uint16_t>(GetRValue(pixel) * 256), static_cast<uint16_t>(GetGValue(pixel) * 256),
                  static_cast<uint16_t>(GetBValue(pixel) * 256)};
}

PortHold::PortHold(GrafPort* port) : port_(port), outer_(innermost_) { innermost_ = this; }

PortHold::~PortHold() { innermost_ = outer_; }

void PortHold::Forget(const GrafPort* port) {
  if (port_ == port) port_ = nullptr;
}

static bool NamesPort(const PortState& state, const GrafPort* port) {
  return state.port == port || state.dcOwner == port || state.renderPort == port;
}

static void ClearPortFields(PortState& state, const GrafPort* port) {
  if (state.port == port) state.port = nullptr;
  if (state.dcOwner == port) state.dcOwner = nullptr;
  if (state.renderPort == port) state.renderPort = nullptr;
}

static void GiveBackWindowDC(PortState& state) {
  if (state.releaseDC && state.hdc) ReleaseDC(WindowFromDC(state.hdc), state.hdc);
  state.hdc = nullptr;
  state.releaseDC = 0;
}

// The DC drawn into for a deleted port is no longer drawn into: a window DC goes back to the
// system (whose own record tells which window it came from), a memory DC is the port's own.
void PortHold::ForgetPort(const GrafPort* port) {
  if (NamesPort(CurrentPortState, port)) {
    GiveBackWindowDC(CurrentPortState);
    ClearPortFields(CurrentPortState, port);
  }
  for (PortHold* hold = innermost_; hold; hold = hold->outer_) hold->Forget(port);
}

void ReleaseDCOfWindow(HWND window) {
  if (CurrentPortState.releaseDC && CurrentPortState.hdc && WindowFromDC(CurrentPortState.hdc) == window)
    GiveBackWindowDC(CurrentPortState);
}

// A saved state that drew for the port gives up its DC too: a saved window DC was given back when
// the state was saved, and a memory DC is the port's own or drew only for it.
void PortSaver::Forget(const GrafPort* port) {
  PortHold::Forget(port);
  if (!NamesPort(saved_, port)) return;
  if (!saved_.releaseDC && (saved_.port == port || saved_.dcOwner == port)) saved_.hdc = nullptr;
  ClearPortFields(saved_, port);
}

PortSaver::PortSaver() : PortHold(nullptr), saved_(CurrentPortState), suspended_(false) {
  CurrentPortState.port = nullptr;
  CurrentPortState.renderPort = nullptr;
  CurrentPortState.dcOwner = nullptr;
  CurrentPortState.releaseDC = 0;
}

PortSaver::PortSaver(GrafPort* port, GrafPort* drawingView) : PortHold(port), suspended_(true) {
  port->SetPort(&saved_, drawingView);
}

PortSaver::~PortSaver() {
  if (suspended_) {
    GrafPort::RestorePort(saved_);
    return;
  }
  if (CurrentPortState.port) CurrentPortState.port->EndDrawing();
  CurrentPortState = saved_;
}

GrafPort* ValueToPort(Value object) {
  if (!IsObjectValue(object)) RaiseError(kErrBadArgument, object);
  return PeerOfKind<GrafPort>(object, &CppObject::IsGrafPort);
}

GrafPort* CurrentDrawingPort() { return CurrentPortState.port ? CurrentPortState.port : CurrentPortState.dcOwner; }

// A window DC held when an error is raised is given back before the throw unwinds; the guards
// that run then find no DC to give back.
static void ReleasePortDC() {
  if (!CurrentPortState.releaseDC) return;
  HDC dc = CurrentPortState.hdc;
  DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
  if (GrafPort* current = CurrentDrawingPort()) current->ReleaseWindowDC(dc);
  CurrentPortState.hdc = nullptr;
  CurrentPortState.releaseDC = 0;
}

// --- primitives ---

static Value PrimSetAlphaParam(Value colour, Value level) {
  RGBColor c = ValueToRGBColor(colour);
  SetAlphaParameters(c, static_cast<double>(ValueToLongDouble(level)));
  return NO_VALUE;
}

// --- module ---

namespace {
class GrafportModule : public Module {
 public:
  GrafportModule() : Module("Interfac/Grafport") {}
  void Init() override {
    Module::Init();
    DefinePrimitive2("set-alpha-param", PrimSetAlphaParam);
  }
  void OnError() override { ReleasePortDC(); }
};
GrafportModule module;
}  // namespace

Module& InterfacGrafportModule = module;
