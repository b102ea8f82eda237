// ObjTextXml, the native peer of obj-text-xml: a plain text view under another class name, with no
// behaviour of its own.
#pragma once

#include "text/plain_text.h"

class ObjTextXml : public ObjPlainText {
 protected:
  ~ObjTextXml() override = default;
};
