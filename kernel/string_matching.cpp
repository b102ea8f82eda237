// Entity references in text, and the similarity count of two sequences of strings.
#include "kernel/string_matching.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

// --- entity references ---

bool DecodeEntities(const std::string& source, const std::vector<EntityEntry>& table, std::string* result) {
  bool replaced = false;
  size_t n = source.size();
  for (size_t i = 0; i < n;) {
    if (source[i] != '&') {
      *result += source[i++];
      continue;
    }
    size_t nameEnd = i + 1;
    while (nameEnd < n && source[nameEnd] != '&' && source[nameEnd] != ';') nameEnd++;
    bool closed = nameEnd < n && source[nameEnd] == ';';
    if (closed && nameEnd > i + 1) {
      std::string name = source.substr(i + 1, nameEnd - i - 1);
      auto entry = std::find_if(table.begin(), table.end(), [&](const EntityEntry& e) { return e.name == name; });
      if (entry != table.end()) {
        *result += entry->replacement;
        i = nameEnd + 1;
        replaced = true;
        continue;
      }
    }
    // The ampersand, the name and its semicolon stay; an ampersand that ended the name starts the next.
    size_t end = closed ? nameEnd + 1 : nameEnd;
    result->append(source, i, end - i);
    i = end;
  }
  return replaced;
}

bool EncodeEntities(const std::string& source, const std::vector<EntityEntry>& table, std::string* result) {
  bool replaced = false;
  for (size_t i = 0; i < source.size();) {
    auto entry = std::find_if(table.begin(), table.end(), [&](const EntityEntry& e) {
      return e.encodable && !e.replacement.empty() && source.compare(i, e.replacement.size(), e.replacement) == 0;
    });
    if (entry == table.end()) {
      *result += source[i++];
      continue;
    }
    *result += '&';
    *result += entry->name;
    *result += ';';
    i += entry->replacement.size();
    replaced = true;
  }
  return replaced;
}

// --- segment matching ---

namespace {

// The two sequences as numbers, one per distinct text, with the positions of each number.
class SegmentMatcher {
 public:
  SegmentMatcher(const std::vector<std::string>& p, const std::vector<std::string>& q) {
    std::unordered_map<std::string, int32_t> ids;
    for (const std::string& s : p) p_.push_back(ids.emplace(s, static_cast<int32_t>(ids.size())).first->second);
    for (const std::string& s : q) q_.push_back(ids.emplace(s, static_cast<int32_t>(ids.size())).first->second);
    pPositions_.resize(ids.size());
    qPositions_.resize(ids.size());
    for (size_t i = 0; i < p_.size(); i++) pPositions_[p_[i]].push_back(static_cast<int32_t>(i));
    for (size_t j = 0; j < q_.size(); j++) qPositions_[q_[j]].push_back(static_cast<int32_t>(j));
  }

  // The states (i, j) of the suffixes from i and from j form a graph without cycles (every
  // branch moves further on), evaluated children first from an explicit stack.
  int32_t Count() {
    std::vector<State> work{State{0, 0}};
    while (!work.empty()) {
      State s = work.back();
      if (memo_.count(Key(s))) {
        work.pop_back();
        continue;
      }
      Walk walk = Explore(s);
      bool ready = true;
      int32_t best = 0;
      for (int k = 0; k < walk.branches; k++) {
        const State& c = walk.branch[k];
        if (IsEmpty(c)) continue;
        auto known = memo_.find(Key(c));
        if (known == memo_.end()) {
          work.push_back(c);
          ready = false;
        } else {
          best = std::max(best, known->second);
        }
      }
      if (!ready) continue;
      memo_[Key(s)] = walk.count + best;
      work.pop_back();
    }
    return memo_[Key(State{0, 0})];
  }

 private:
  struct State {
    int32_t i, j;
  };
  // The strings matched from a state, and the states to try past the first mismatch, if any.
  struct Walk {
    int32_t count = 0;
    int branches = 0;
    State branch[3];
  };

  uint64_t Key(const State& s) const { return static_cast<uint64_t>(s.i) << 32 | static_cast<uint32_t>(s.j); }
  bool IsEmpty(const State& s) const {
    return s.i >= static_cast<int32_t>(p_.size()) || s.j >= static_cast<int32_t>(q_.size());
  }

  // The first position at or after from where the sequence holds id, or -1.
  static int32_t FirstAtOrAfter(const std::vector<int32_t>& positions, int32_t from) {
    auto at = std::lower_bound(positions.begin(), positions.end(), from);
    return at == positions.end() ? -1 : *at;
  }

  Walk Explore(State s) const {
    Walk walk;
    int32_t i = s.i, j = s.j;
    int32_t np = static_cast<int32_t>(p_.size()), nq = static_cast<int32_t>(q_.size());
    for (;;) {
      while (p_[i] == q_[j]) {
        walk.count++;
        if (++i == np || ++j == nq) return walk;
      }
      int32_t inQ;
      while ((inQ = FirstAtOrAfter(qPositions_[p_[i]], j)) < 0)
        if (++i == np) return walk;
      int32_t inP;
      while ((inP = FirstAtOrAfter(pPositions_[q_[j]], i)) < 0)
        if (++j == nq) return walk;
      if (p_[i] == q_[j]) continue;
      walk.branches = 3;
      walk.branch[0] = State{i, inQ};
      walk.branch[1] = State{inP, j};
      walk.branch[2] = State{i + 1, j + 1};
      return walk;
    }
  }

  std::vector<int32_t> p_, q_;
  std::vector<std::vector<int32_t>> pPositions_, qPositions_;
  std::unordered_map<uint64_t, int32_t> memo_;
};

}  // namespace

int32_t SegmentMatchCount(const std::vector<std::string>& p, const std::vector<std::string>& q) {
  if (p.empty() || q.empty()) return 0;
  return SegmentMatcher(p, q).Count();
}
