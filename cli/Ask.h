// What a COM port says to an identify, for list and the doctor where nothing else tells what is
// behind a port (Windows), and the settings line that keeps the search off a silent one.
#pragma once

#include <string>

struct CPortAnswer
{
    bool bOpened = false;   // the port opened
    bool bAnswered = false; // a programmer answered the identify
    std::string strId;      // its identity words, "0012 0034"
    std::string strReason;  // why not, when it did not answer
};

// One identify on COMn, as ping makes it.
CPortAnswer AskPort(int nPort);

// The line that keeps the search off COMn ("exclude = COM5") and the file it goes in.
std::string ExcludeLine(int nPort);
std::string ExcludeFile();
