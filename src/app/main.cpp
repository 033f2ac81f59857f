#include "app/program.h"

int main(int argc, char** argv) { DoorMain(argc, argv); }
