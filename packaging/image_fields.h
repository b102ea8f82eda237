// Little-endian fields of executable images: section headers and the data of Win32 resources.
#pragma once

#include <cstdint>

#include "kernel/byte_order.h"

constexpr uint32_t kSectionNameSize = 8;             // a section header begins with its name
constexpr uint32_t kSectionVirtualAddressField = 12;  // where the section is loaded, from the image base
constexpr uint32_t kSectionRawSizeField = 16;         // the size of its raw data in the file
constexpr uint32_t kSectionRawOffsetField = 20;       // and their file offset

