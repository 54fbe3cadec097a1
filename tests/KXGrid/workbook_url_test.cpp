// Loading a grid XML document from a web address, against the tests' own HTTP server on 127.0.0.1.
#include "WorkbookTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace gridfile;

namespace {

// A port on 127.0.0.1 that was bound and closed again: nobody listens there.
int ClosedPort() {
    // The zeroed port makes the kernel pick a free loopback port, and getsockname reads back which
    // one. Closing the socket leaves that port unused. If socket, bind or getsockname fails, the
    // result is 0, which the test rejects.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    close(fd);
    return ok ? ntohs(addr.sin_port) : 0;
}

class GridUrl : public ::testing::Test {
protected:
    // Copies the pages into www_, starts the Python server on that folder, reads the port from its
    // first output line, and points TMPDIR at tmp_.
    void SetUp() override {
        // A proxy from the environment would receive the loopback traffic.
        for (const char* name :
             {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            unsetenv(name);
        ASSERT_TRUE(QFile::copy(SourceFixture("example.xml"), www_.filePath("book.xml")));
        ASSERT_TRUE(QFile::copy(SourceFixture("doctype.xml"), www_.filePath("doctype.xml")));
        // The server's stderr goes into a file so the tests can count the request paths
        // afterwards.
        server_.setStandardErrorFile(www_.filePath("requests.log"));
        server_.start(QStringLiteral("/usr/bin/python3"), {TestScript("http_fixture.py"), www_.path()});
        ASSERT_TRUE(server_.waitForStarted(10000));
        // The port line comes once the server is up, so waiting for it keeps requests from
        // arriving before it listens.
        ASSERT_TRUE(server_.waitForReadyRead(10000));
        port_ = server_.readLine().trimmed().toInt();
        ASSERT_GT(port_, 0);
        // Downloads go to the temporary folder: one of the test's own, to see it left empty.
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
    }
    void TearDown() override {
        server_.kill();
        server_.waitForFinished(5000);
        // qgetenv gives a null array when TMPDIR was unset, so this brings back "unset" rather
        // than an empty value.
        if (oldTmp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
    }

    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    QStringList TmpEntries() const {
        return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The request paths the server saw.
    QByteArray Requests() const { return ReadAll(www_.filePath("requests.log")); }

    // The idle limit of 2 s and the total of 10 s keep the stall cases under their 5000 ms bound.
    // The 1 << 20 = 1,048,576-byte cap is what the "too large" cases must exceed.
    static KXDownloadLimits Limits() {
        KXDownloadLimits limits;
        limits.idleSeconds = 2;
        limits.totalSeconds = 10;
        limits.maxBytes = 1 << 20;
        return limits;
    }

    QTemporaryDir www_;
    QTemporaryDir tmp_;
    QProcess server_;
    int port_ = 0;
    QByteArray oldTmp_;
};

} // namespace

TEST_F(GridUrl, LoadsAndFails) {
    struct Case {
        const char* what;
        QString url;
        bool ok;
        qint64 withinMs;
    };
    const int closedPort = ClosedPort();
    ASSERT_GT(closedPort, 0);
    const Case cases[] = {
        {"200", Url("/book.xml"), true, 5000},
        {"404", Url("/gone.xml"), false, 5000},
        {"refused", QStringLiteral("http://127.0.0.1:%1/book.xml").arg(closedPort), false, 3000},
        {"stall", Url("/stall.xml"), false, 5000},
        {"stall in body", Url("/slow.xml"), false, 5000},
        {"too large", Url("/big.xml"), false, 5000},
        {"too large without length", Url("/bigchunked.xml"), false, 5000},
        {"redirect", Url("/redirect.xml"), true, 5000},
        {"redirect loop", Url("/loop.xml"), false, 5000},
        {"DOCTYPE", Url("/doctype.xml"), false, 5000},
        {"query and fragment are no part of the name", Url("/book.xml?x=1#y"), true, 5000},
        {"no file name", Url("/"), false, 1000},
        {"dot dot", Url("/a/.."), false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // keep holds the list's one sheet, so a failed load must leave that same shared pointer in
        // place, not an equal copy.
        KXSheetList sheets = KeepList();
        const auto keep = sheets[0];
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(LoadFromWWWXmlFile(c.url, sheets, Limits()), c.ok);
        // The refused case gets 3000 ms because nothing listens on the port, so the loader has
        // nothing to wait for.
        EXPECT_LT(timer.elapsed(), c.withinMs);
        if (c.ok) {
            ASSERT_EQ(sheets.size(), 1u);
            EXPECT_EQ(sheets[0]->GetCellText(1, 1), "0.125");
            EXPECT_EQ(sheets[0]->GetRowFlag(3), 7);
        } else {
            ASSERT_EQ(sheets.size(), 1u);
            EXPECT_EQ(sheets[0], keep);
        }
        EXPECT_EQ(TmpEntries(), QStringList()) << "the download's folder stays behind";
    }
    const QByteArray requests = Requests();
    EXPECT_EQ(requests.count("/loop.xml"), 6); // the request and five redirects
    // Counts each log line containing the path, so the query case's "/book.xml?x=1" counts as
    // well; the fragment is never sent.
    EXPECT_EQ(requests.count("/book.xml"), 3);
}

TEST_F(GridUrl, OtherSchemesAreRefusedBeforeAnyConnection) {
    QTemporaryDir dir;
    const QString target = dir.filePath("x.xml");
    // Each is refused: non-HTTP schemes, a URL with no host, an unencoded space, and an empty
    // string.
    for (const QString& url :
         {QStringLiteral("ftp://127.0.0.1:%1/x.xml").arg(port_), QStringLiteral("file:///tmp/x.xml"),
          QStringLiteral("http:///x.xml"), QStringLiteral("http://127.0.0.1:%1/a b.xml").arg(port_),
          QStringLiteral("gopher://127.0.0.1/x.xml"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(DownloadUrlToFile(url, target, Limits()));
        KXSheetList sheets = KeepList();
        EXPECT_FALSE(LoadFromWWWXmlFile(url, sheets, Limits()));
        EXPECT_EQ(sheets.size(), 1u);
    }
    EXPECT_FALSE(QFile::exists(target));
    // An empty log shows that none of these URLs reached the server.
    EXPECT_EQ(Requests(), QByteArray());
}

// The download replaces a link at the target, never what the link points to, and leaves nothing
// behind when it fails.
TEST_F(GridUrl, DownloadReplacesTheTargetOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString canary = dir.filePath("canary");
    WriteAll(canary, "canary");
    const QString target = dir.filePath("book.xml");
    // The target is a symlink to canary; the download must replace the link itself and leave
    // canary's bytes alone.
    ASSERT_TRUE(QFile::link(canary, target));
    ASSERT_TRUE(DownloadUrlToFile(Url("/book.xml"), target, Limits()));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadAll(target), ReadAll(SourceFixture("example.xml")));
    EXPECT_EQ(ReadAll(canary), "canary");
    // The downloaded file must have no group or other read bits.
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Both downloads fail after the good one; the target keeps the earlier content, and the entry
    // count shows no partial file left beside it.
    EXPECT_FALSE(DownloadUrlToFile(Url("/bigchunked.xml"), target, Limits()));
    EXPECT_FALSE(DownloadUrlToFile(Url("/gone.xml"), target, Limits()));
    EXPECT_EQ(ReadAll(target), ReadAll(SourceFixture("example.xml")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // canary, book.xml
}
