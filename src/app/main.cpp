#include "app/lumari.h"
#include "res/resources.h"

int main(int argc, char** argv) { return lumari::RunWinMain(argc, argv, lumari::LumariInstance(), lumari::WINMAIN); }
