// main - druxplay, the player: everything happens in RunDruxplay.
#include <string>
#include <vector>

#include "app/druxplay.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return drux::RunDruxplay(args);
}
