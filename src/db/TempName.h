#pragma once
// The name of a file while it is being written beside the file it will become.

#include <QString>

// A name beside path for a file being written, unique to this process and call:
// path + "." + process id + "." + random hex + ".tmp" (the form whose leftovers the start
// removes once their process is gone).
QString DbTemporaryNameBeside(const QString& path);
