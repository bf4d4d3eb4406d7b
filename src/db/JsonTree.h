#pragma once
// A JSON text read into Qt's values without recursion, nested at most maxDepth deep (objects
// and arrays): the tree a parser writes of a statement nests as deep as the statement, past
// what QJsonDocument reads (1,024 levels). Texts, numbers and the words true, false and null
// are read by QJsonDocument itself, one at a time.

#include <QByteArray>
#include <QJsonObject>

namespace JsonTree {

// The object json holds; false (out empty) when json is no object, or nests deeper than
// maxDepth.
bool ReadObject(const QByteArray& json, int maxDepth, QJsonObject* out);

} // namespace JsonTree
