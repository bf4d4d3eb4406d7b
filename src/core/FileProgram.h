#pragma once
// The program this computer keeps for a kind of file (the desktop's choice for its type):
// a file the program has written is offered for opening only where such a program exists.
//
//   if (HasFileProgram(path) && AfxAsk(…)) OpenWithFileProgram(path);
//
// Tests set their own program (SetFileProgram), so that nothing is ever started.

#include <QString>

#include <functional>

struct CFileProgram {
    std::function<bool(const QString& path)> exists; // a program opens files of this one's type
    std::function<bool(const QString& path)> open;   // opens the file; false: it did not open
};

// Replaces the program; an empty member stands for the desktop's own. Returns the previous.
CFileProgram SetFileProgram(CFileProgram program);

// Whether a program opens files of the type of path (by its name): the desktop's program for
// the type, or for workbooks a spreadsheet program on the PATH.
bool HasFileProgram(const QString& path);
// Opens the file with that program; false when it did not open.
bool OpenWithFileProgram(const QString& path);
