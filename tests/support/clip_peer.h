// The clipboard peer of tests/helpers/clip_peer.cpp, started with pipes to its input and output.
#pragma once

#include <windows.h>

#include <string>

class ClipPeer {
 public:
  // Starts the peer and waits for its window; Ready() tells whether it came.
  ClipPeer();
  // Tells the peer to end and waits for it: its clipboard data go with its window.
  ~ClipPeer();
  ClipPeer(const ClipPeer&) = delete;
  ClipPeer& operator=(const ClipPeer&) = delete;
  bool Ready() const { return ready_; }
  // Sends one command line and answers the peer's line ("" when none came in 20 s). Messages that
  // other threads send to this thread's windows (the clipboard's owner is told it lost the
  // clipboard) are handled meanwhile.
  std::string Ask(const std::string& command);

 private:
  bool Start();
  void Close();
  std::string ReadLine();
  PROCESS_INFORMATION process_{};
  HANDLE input_ = nullptr;   // the peer's standard input, our end
  HANDLE output_ = nullptr;  // the peer's standard output, our end
  std::string pending_;
  bool ready_ = false;
};

// Bytes as lower-case hex, "-" for none, as the peer takes and gives them.
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);
