#pragma once
// The program this computer keeps for a kind of file (the desktop's choice for its type):
// a file the program has written is offered for opening only where such a program exists.
//
//   if (HasFileProgram(path) && AfxAsk(…)) OpenWithFileProgram(path);
//
// The desktop is asked (xdg-mime) once per type of file and its answer kept: the question
// may take seconds, so a window asks it beside itself (FileProgramKnown tells whether the
// answer is kept already; LearnFileProgram asks it, from a job's thread).
//
// Tests set their own program (SetFileProgram), so that nothing is ever started.

#include <QString>

#include <functional>

struct CFileProgram {
    std::function<bool(const QString& path)> exists; // a program opens files of this one's type
    std::function<bool(const QString& path)> open;   // opens the file; false: it did not open
};

// Replaces the program; an empty member stands for the desktop's own. Returns the previous.
// The desktop's answers kept so far are forgotten.
CFileProgram SetFileProgram(CFileProgram program);

// Whether a program opens files of the type of path (by its name): the desktop's program for
// the type, or for workbooks a spreadsheet program on the PATH. May wait for the desktop's
// answer (seconds) when it is not kept yet: a window asks FileProgramKnown first.
bool HasFileProgram(const QString& path);
// Whether HasFileProgram answers path at once (the desktop's answer for its type is kept, or
// a test's program answers).
bool FileProgramKnown(const QString& path);
// Asks the desktop about the type of path and keeps the answer (for a job's thread). Safe
// from any thread.
void LearnFileProgram(const QString& path);
// Opens the file with that program; false when it did not open.
bool OpenWithFileProgram(const QString& path);
