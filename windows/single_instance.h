// The single instance: a program started while another instance with its frame's class and title
// runs brings that one forward, hands it its command line and ends.
#pragma once

#include <windows.h>

#include <string>

// Held from before an instance looks for the first one until it has handed over, or, finding none,
// has made its frame: the instances of one title take their turns in the order they asked, so that
// documents started one after another while the first is busy reach it in that order.
class InstanceTurn {
 public:
  InstanceTurn(const char* frameClass, const char* title);
  ~InstanceTurn();
  InstanceTurn(const InstanceTurn&) = delete;
  InstanceTurn& operator=(const InstanceTurn&) = delete;

 private:
  HANDLE mutex_;
};

// Brings the first instance forward (minimising and restoring it puts it in front) and hands it
// the command line: as a global atom when one holds it, else copied with WM_COPYDATA; the first
// answers TRUE when it took it. One that did not take it, having gone or being about to, is waited
// for and looked for again. False when there is no first instance, or the one found did not take
// the command line and is still there: this instance then makes its own frame.
bool HandOverToFirstInstance(const char* frameClass, const char* title, const std::string& commandLine);
