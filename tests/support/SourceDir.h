#pragma once
// The source tree the test programs were built from: VENDARON_SOURCE_DIR when set (ctest
// sets it), else the tree the build was configured from, so a program run by hand finds
// its files too.
#include <QString>

namespace TestFiles {

// The source tree, without a trailing slash.
QString SourceDir();
// A path inside the source tree ("src", "resources/schema/template.sql").
QString SourcePath(const QString& relative);

} // namespace TestFiles
