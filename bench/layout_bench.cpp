// Reading the navigation layout "Config.txt": a 2 MB file of full-width blanks (a mistyped
// indentation run) and a layout of ordinary size, read and parsed into folders and items,
// beside only reading and decoding the same file's GBK bytes.
#include "BenchTimes.h"

#include "core/Gbk.h"
#include "core/OutbarLayout.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString Write(const char* name, const QByteArray& bytes)
{
    const QString path = Dir().filePath(QString::fromUtf8(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// 2 MB: one folder line, one line of 1,048,576 full-width blanks, one item.
const QString& BlankRunFile()
{
    static const QString path = [] {
        QByteArray bytes = Gbk::Encode(QStringLiteral("进货\r\n"));
        bytes += QByteArray(2 * 1024 * 1024, '\xa1');
        bytes += Gbk::Encode(QStringLiteral("　进货\r\n"));
        return Write("blanks-Config.txt", bytes);
    }();
    return path;
}

// Ten folders of twenty items, indented with full-width blanks.
const QString& OrdinaryFile()
{
    static const QString path = [] {
        QStringList lines;
        for (int f = 0; f < 10; ++f) {
            lines << QStringLiteral("文件夹%1").arg(f);
            for (int i = 0; i < 20; ++i)
                lines << QStringLiteral("　　进货查询%1").arg(i);
        }
        return Write("ordinary-Config.txt", Gbk::Encode(lines.join(QStringLiteral("\r\n"))));
    }();
    return path;
}

void Parse(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const OutbarLayout layout = OutbarLayoutRules::ParseLayoutLines(TextFile::ReadLines(path));
        benchmark::DoNotOptimize(layout.folders.size());
    }
}

// The raw work: the file's bytes decoded from GBK, nothing else.
void Decode(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(f.readAll());
        benchmark::DoNotOptimize(text.size());
    }
}

void ParseBlankRun(benchmark::State& s) { Parse(s, BlankRunFile()); }
void DecodeBlankRun(benchmark::State& s) { Decode(s, BlankRunFile()); }
void ParseOrdinary(benchmark::State& s) { Parse(s, OrdinaryFile()); }
void DecodeOrdinary(benchmark::State& s) { Decode(s, OrdinaryFile()); }

} // namespace

BENCHMARK(ParseBlankRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DecodeBlankRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ParseOrdinary)->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(DecodeOrdinary)->Unit(benchmark::kMicrosecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("layout read/raw GBK decode ratio, 2 MB of full-width blanks: %.2f\n",
                reporter.Ratio("ParseBlankRun", "DecodeBlankRun"));
    std::printf("layout read/raw GBK decode ratio, 10 folders of 20 items:    %.2f\n",
                reporter.Ratio("ParseOrdinary", "DecodeOrdinary"));
    benchmark::Shutdown();
    return 0;
}
