// The workbook fuzz harnesses over their seeds (the fixtures) and whatever the fuzzer found.
#include "WorkbookTestUtil.h"
#include "fuzz_grid.h"

#include <QDirIterator>

#include <gtest/gtest.h>

using namespace gridfile;

namespace {

// Feeds every file in each folder that matches a pattern to the harness, one input per call, and
// returns how many it fed. Callers put a floor on that count, so a folder that yields no files
// shows up as a failure rather than passing with nothing tested.
int Replay(const QStringList& folders, const QStringList& patterns,
           void (*harness)(const std::uint8_t*, std::size_t)) {
    int inputs = 0;
    for (const QString& folder : folders) {
        QDirIterator it(folder, patterns, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            // Any gtest failure the harness reports inside this scope carries the input's path.
            SCOPED_TRACE(path.toStdString());
            const QByteArray bytes = ReadAll(path);
            // The harness takes a raw pointer and size, like a fuzzer entry point; `bytes` keeps
            // the data alive for the call.
            harness(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
            ++inputs;
        }
    }
    return inputs;
}

} // namespace

// The floor of 40 inputs covers the fixtures and the hostile folder; any findings only add to it.
TEST(GridFuzzReplay, BinaryWorkbookSeedsAndFindings) {
    EXPECT_GE(
        Replay({Fixture(""), Fixture("hostile"), QStringLiteral(KX_GRID_FUZZ_DIR "/grid-file-findings")},
               {"*.pd", "crash-*", "leak-*", "timeout-*", "oom-*", "slow-unit-*"}, &fuzzGridFileOne),
        40);
}

TEST(GridFuzzReplay, XmlWorkbookSeedsAndFindings) {
    EXPECT_GE(Replay({SourceFixture(""), Fixture("hostile-xml"),
                      QStringLiteral(KX_GRID_FUZZ_DIR "/grid-xml-findings")},
                     {"*.xml", "crash-*", "leak-*", "timeout-*", "oom-*", "slow-unit-*"}, &fuzzGridXmlOne),
              10);
}
