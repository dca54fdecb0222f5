// The entry point of an application built on the framework: runs the one application object.
#include "framework/WinApp.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
