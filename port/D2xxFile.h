// The D2XX library's file on each OS, and how an operator puts it in place there.
#pragma once

// A bare name, so that the system's search order applies.
#ifdef _WIN32
#define D2XX_FILE "Ftd2xx.dll"
#define D2XX_INSTALL_FIX "install FTDI's D2XX driver, or put Ftd2xx.dll beside the program"
#else
#define D2XX_FILE "libftd2xx.so"
#define D2XX_INSTALL_FIX                                                                           \
    "install FTDI's D2XX library (it goes to /usr/local/lib), then sudo ldconfig"
#endif
