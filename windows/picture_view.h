// Picture views (obj-picture: a view showing the image its object's get-content answers, or an
// offscreen it was given as cache) and the images of views (get-window-image).
#pragma once

#include "kernel/module.h"
#include "kernel/value.h"
#include "windows/window.h"

class ObjPicture : public ObjWindow {
 public:
  bool IsObjPicture() const override { return true; }
  void Mark() override;
  // Forgets the cache, then opens as any window.
  void Open() override;
  // override-picture-mode as seen from the object: an integer, else -1.
  int16_t GetPictureModeOverride() override;
  // The cache copied in the view's transfer mode; without one, the image of get-content.
  void Paint() override;

  // An offscreen value or NIL. The application disposes the offscreen: a disposed one is no cache.
  Value pictureCache = NIL;

 protected:
  ~ObjPicture() override = default;
};

// obj-picture and set-picture-cache, and get-window-image on the window class.
void DefinePictureViews(Module& module, Value windowClass);
