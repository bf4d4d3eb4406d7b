#pragma once
// Running an external program, above all the user's text editor on a settings file
// (the screens reload the file when the editor has ended).
//
// Programs are started with an argument list, never through a shell: a file name with
// blanks, quotes or shell characters reaches the program as one argument, unchanged.

#include <QString>
#include <QStringList>

// Starts program with its arguments. nWait:
//   1     wait until it ends (the windows keep painting, input to them is held back) and
//         return its exit code;
//   0, 2  return its process id once it has started;
//   other return 0 once it has started.
// 0 when the program cannot be started, or (1) when it did not end normally.
quint32 RunAndWait(const QString& program, const QStringList& arguments, int nWait);

// The command that edits a text file: $VISUAL, else $EDITOR (each may carry options;
// split like a command line, without a shell), else the desktop's text editor. The file
// path is the last argument. Empty when no editor is known.
// The desktop is asked for its text editor (xdg-mime) once per run and its answer kept; the
// question may take seconds, so on the window's thread it is waited for as RunAndWait waits
// (the windows keep painting).
QStringList EditorCommand(const QString& filePath);
// The desktop's text editor is asked again at the next EditorCommand (a desktop changed
// meanwhile; tests).
void ForgetDesktopTextEditor();

// Opens a text file in the user's editor (EditorCommand) as RunAndWait does; 0 when no
// editor can be started.
quint32 RunEditorAndWait(const QString& filePath, int nWait = 1);

// The command of a desktop entry's Exec value for one file: the field codes %f %F %u %U
// become the file, %% a percent sign, other field codes are dropped. Empty when the
// value holds no program.
QStringList DesktopExecCommand(const QString& exec, const QString& filePath);
