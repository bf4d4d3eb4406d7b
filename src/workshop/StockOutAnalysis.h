#pragma once
// Compositions from the stock-out records: when raw materials are issued against a
// production order, each issued line carries the finished product's entry (name + "[" +
// code + "]") in its 理由. The analysis adds every material issued for a product to the
// product's composition file in the folder of the mode (data folder + mode + "/" + entry +
// ".txt"), one item line per material not listed yet.
//
// A movement belongs to a product when its 理由 holds the product's entry as plain text
// ("[", "]", "%" and "_" are only characters). The stock-out movements are read once, in
// table order; the products are found through the codes in their reasons' brackets and
// read once, so the work grows with the movements, not with products × movements.
//
// Per product, in movement order:
//   - no file yet: the file is made with the entry as its first line and "\r\n  " + name +
//     "[" + code + "]:" + quantity (two blanks);
//   - a file: a material whose "[" + code + "]" stands anywhere after the first character is
//     listed already and left; any other gets "\r\n " + name + "[" + code + "]:" + quantity
//     (one blank) at the end.
// The whole file is kept: the new lines go after every byte already there, the file written
// whole anew; the files are written a batch at a time, each batch put on the disk with one
// flush before its files replace the old ones. A file that cannot be written stays as it
// was, is not counted, and its reason is listed in the result (and the message).

#include <QString>
#include <QStringList>

#include <functional>

class CDbConnection;

namespace StockOutAnalysis {

struct Result {
    int updated = 0;  // lines added to files that existed (or were made earlier in the run)
    int created = 0;  // files made
    int products = 0; // products named by the stock-outs
    QStringList failed; // the reasons of files that could not be written (they stay as they were)
};

// Reads the stock-out movements and the products they name and writes the files of mode
// under dataDir. progress, when given, receives the share of those products done (0 to 100)
// whenever it changes. Throws CDbException when a query fails (no file is written then).
Result Run(CDbConnection& conn, const QString& dataDir, const QString& mode,
           const std::function<void(int percent)>& progress = {});

// "共更新%d个、新建%d个产品成本核算数据！", or the notice that nothing changed (shown under the
// caption "提示").
QString Message(const Result& result);

} // namespace StockOutAnalysis
