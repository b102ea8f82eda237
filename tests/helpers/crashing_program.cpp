// A program that writes a line and then faults, writing to address 0: tests/tools/crash_ends_at_once.sh
// starts it to see a crash end at once in the tests' Wine session.
#include <cstdint>
#include <cstdio>

int main() {
  puts("about to fault");
  fflush(stdout);
  volatile uintptr_t address = 0;  // read at run time, so that the compiler keeps the write as it stands
  *reinterpret_cast<volatile int*>(address) = 1;
  return 0;
}
