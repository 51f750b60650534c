// Tessik.app: the root calibration application.
#include <string>
#include <vector>

#include "tessik/launch.h"

int main(int argc, char** argv) { return velmora::tessik::run(std::vector<std::string>(argv, argv + argc)); }
