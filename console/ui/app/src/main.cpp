// qelzovc: the console. One per user; a second start brings the running one forward and ends.
#include "console/app/OVApplication.h"

int main(int argc, char** argv) { return velmora::console::app::runConsole(argc, argv); }
