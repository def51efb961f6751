// Pelmora: the entry point. The host has no window of its own; it serves its
// pages on the loopback interface and opens them in browser windows.
#include "app/startup.h"

#ifdef _WIN32
// A GUI-subsystem program starts at WinMain; declared here without the Windows
// headers, which only the platform layer includes.
extern "C" int __stdcall WinMain(void*, void*, char*, int) { return app::run(); }
#else
int main() { return app::run(); }
#endif
