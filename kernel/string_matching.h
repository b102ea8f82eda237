// Entity references in text, and the similarity count of two sequences of strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EntityEntry {
  std::string name;         // between the ampersand and the semicolon
  std::string replacement;  // the text the reference stands for
  bool encodable;           // encoding writes this entry's reference for its replacement text
};

// Replaces every reference "&name;" whose name is in the table (first entry of that name) by its
// replacement; anything else is copied. False when nothing was replaced.
bool DecodeEntities(const std::string& source, const std::vector<EntityEntry>& table, std::string* result);
// Writes the reference of the first encodable entry whose non-empty replacement stands at each
// position; anything else is copied. False when nothing was replaced.
bool EncodeEntities(const std::string& source, const std::vector<EntityEntry>& table, std::string* result);
// How many strings of p and q match when both are followed in order, taking the best of the ways
// past a mismatch. Each pair of positions is worked out once, without recursion.
int32_t SegmentMatchCount(const std::vector<std::string>& p, const std::vector<std::string>& q);
