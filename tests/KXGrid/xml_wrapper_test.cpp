// The XML document wrapper over libxml2: opening, children, attribute getters with write-back,
// text, base64, attaching and saving.
#include "CXmlDocument.h"
#include "KXFileError.h"
#include "KXXmlError.h"
#include "WorkbookTestUtil.h"

#include "kx/AtomicSave.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace gridfile;

namespace {

// A document holding one element <E .../> under the root, for the getter tables.
struct OneElement {
    explicit OneElement(const char* attributes) {
        const QByteArray xml = QByteArray("<KXGrid><E ") + attributes + "/></KXGrid>";
        EXPECT_TRUE(doc.OpenFromBytes(xml)) << xml.toStdString();
        e = doc.GetRootElement().GetChild("E", false);
    }
    // Attr reads without a default, so it never writes the attribute back. The tables rely on this
    // to inspect the value a getter left behind.
    QByteArray Attr(const char* name) const { return e.GetAttrString(name); }
    // Calls libxml2 directly on the raw node. This tells an attribute that is present but empty
    // apart from one that is absent, which GetAttrString alone cannot do.
    bool Has(const char* name) const { return xmlHasProp(e.Get(), reinterpret_cast<const xmlChar*>(name)); }

    CXmlDocument doc;
    CXmlNode e;
};

// The argument is taken by value and every newline is removed, so saved output compares equal
// however the serializer breaks lines after the declaration and the root.
QByteArray Flat(QByteArray xml) {
    return xml.replace('\n', "");
}

} // namespace

TEST(XmlWrapper, NewDocumentsAndSaving) {
    QTemporaryDir dir;
    // Runs once with an empty path and once with a path to a file that does not exist; each is
    // expected to open as a fresh document holding only an empty KXGrid root.
    for (const QString& path : {QString(), dir.filePath("missing.xml")}) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.Open(path));
        EXPECT_EQ(doc.GetRootElement().Name(), "KXGrid");
        EXPECT_FALSE(doc.GetRootElement().HasChildElements());
        const QString out = dir.filePath("out.xml");
        EXPECT_TRUE(doc.Save(out));
        EXPECT_EQ(Flat(ReadAll(out)), "<?xml version=\"1.0\"?><KXGrid/>");
    }
    // Save without a name goes to the name Open remembered; with none it raises.
    CXmlDocument named;
    ASSERT_TRUE(named.Open(dir.filePath("named.xml")));
    EXPECT_TRUE(named.Save());
    EXPECT_TRUE(QFile::exists(dir.filePath("named.xml")));
    CXmlDocument unnamed;
    ASSERT_TRUE(unnamed.Open(QString()));
    EXPECT_THROW(unnamed.Save(), KXXmlError);
    // A document that was never opened has nothing to save, so it raises even when given a file
    // name.
    EXPECT_THROW(CXmlDocument().Save(dir.filePath("x.xml")), KXXmlError);
    // A failed write raises with the reason and leaves nothing.
    WriteAll(dir.filePath("plain"), "x");
    try {
        unnamed.Save(dir.filePath("plain/x.xml"));
        ADD_FAILURE() << "saved into a file as a folder";
    } catch (const KXFileError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), kx::ErrnoReasonString(ENOTDIR));
    }
}

TEST(XmlWrapper, RefusedDocumentsAndQuietErrors) {
    QTemporaryDir dir;
    // The a element is never closed, so the file is not well-formed.
    WriteAll(dir.filePath("bad.xml"), "<KXGrid><a></KXGrid>");
    CXmlDocument doc;
    EXPECT_FALSE(doc.Open(dir.filePath("bad.xml")));
    EXPECT_TRUE(doc.GetRootElement().IsNull());
    EXPECT_FALSE(doc.Open(SourceFixture("doctype.xml")));
    EXPECT_FALSE(doc.OpenFromBytes("<!DOCTYPE KXGrid><KXGrid/>"));
    EXPECT_FALSE(doc.OpenFromBytes(""));
    // FileExists is false for an empty path and for a folder, and true only for the regular file
    // below.
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(FileExists(dir.filePath("bad.xml")));

    // libxml2's messages never reach stderr.
    std::fflush(stderr);
    // Keeps the real stderr so it can be restored after fd 2 has been pointed at the temporary
    // file.
    const int saved = dup(2);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 2);
    doc.OpenFromBytes("<KXGrid><a></KXGrid>");
    // Names an unknown encoding, a second kind of failure that libxml2 would report.
    doc.OpenFromBytes("<?xml version=\"1.0\" encoding=\"no-such\"?><KXGrid/>");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // fd 2 shared the capture's open file, so any write would have moved this offset; zero means
    // nothing was written.
    EXPECT_EQ(std::ftell(capture), 0);
    std::fclose(capture);
}

TEST(XmlWrapper, ChildrenAndText) {
    CXmlDocument doc;
    // The root holds a comment, whitespace, the text x and three elements. Only the elements count
    // as children.
    ASSERT_TRUE(doc.OpenFromBytes("<KXGrid> <!-- c --> <A/>x<B/><A n=\"2\"/></KXGrid>"));
    CXmlNode root = doc.GetRootElement();
    EXPECT_TRUE(root.GetChild("Missing", false).IsNull());
    EXPECT_EQ(root.GetChildElements().GetLength(), 3);
    // With create set, the missing child is appended; the next call with create set finds it
    // rather than adding a duplicate.
    CXmlNode made = root.GetChild("Missing", true);
    EXPECT_FALSE(made.IsNull());
    EXPECT_EQ(root.GetChild("Missing", true).Get(), made.Get()); // found the second time
    EXPECT_EQ(root.GetChildElements().GetLength(), 4);
    // The first A, which has no n, is returned, not the later A with n="2".
    EXPECT_EQ(root.GetChild("A", false).GetAttrString("n"), ""); // the first A
    // The name is compared literally, never used as an expression.
    EXPECT_TRUE(root.GetChild("*", false).IsNull());
    EXPECT_TRUE(root.GetChild("A|B", false).IsNull());

    const CXmlNodeList list = root.GetChildElements();
    EXPECT_EQ(list.GetItem(1).Name(), "B");
    // The list holds four elements (A, B, A, Missing), so 4 is one past the end. Both out-of-range
    // indexes throw instead of returning a null node.
    EXPECT_THROW(list.GetItem(4), std::out_of_range);
    EXPECT_THROW(list.GetItem(-1), std::out_of_range);
    // A null node reports -1 rather than 0, so "no node" can be told apart from "no children".
    EXPECT_EQ(CXmlNode().GetChildElements().GetLength(), -1);

    // Text never wipes child elements.
    EXPECT_FALSE(root.SetText("gone"));
    EXPECT_EQ(root.GetChildElements().GetLength(), 4);
    // Although the text x sits among the root's children, GetText yields an empty string for an
    // element that has child elements.
    EXPECT_EQ(root.GetText(), "");
    CXmlNode b = root.GetChild("B", false);
    // Markup characters and surrounding whitespace come back exactly as given: escaping is handled
    // for the caller, and nothing is trimmed.
    EXPECT_TRUE(b.SetText("  a & <b> \t"));
    EXPECT_EQ(b.GetText(), "  a & <b> \t");
    EXPECT_EQ(b.GetText("default"), "  a & <b> \t");
    // Missing was created above with no text, so asking with a default stores that default.
    CXmlNode empty = root.GetChild("Missing", false);
    EXPECT_EQ(empty.GetText("default"), "default"); // written back
    EXPECT_EQ(empty.GetText(), "default");

    // Plain text and a CDATA section are joined in document order.
    ASSERT_TRUE(doc.OpenFromBytes("<KXGrid><T>one<![CDATA[<two>]]>three</T></KXGrid>"));
    EXPECT_EQ(doc.GetRootElement().GetChild("T", false).GetText(), "one<two>three");
}

TEST(XmlWrapper, GetAttrBoolRewritesAnythingButOneAndZero) {
    struct Case {
        const char* attributes;
        bool byDefault;
        bool result;
        const char* afterwards;
    };
    // Only the exact values "1" and "0" are read as they are. Anything else, including "true", "",
    // " 1" or a missing attribute, yields the default and is rewritten: "yes" with default true
    // gives true and becomes "1".
    const Case cases[] = {
        {"v=\"1\"", false, true, "1"},   {"v=\"0\"", true, false, "0"}, {"v=\"true\"", false, false, "0"},
        {"v=\"yes\"", true, true, "1"},  {"v=\"\"", false, false, "0"}, {"", true, true, "1"},
        {"v=\" 1\"", false, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        OneElement one(c.attributes);
        EXPECT_EQ(one.e.GetAttrBool("v", c.byDefault), c.result);
        EXPECT_EQ(one.Attr("v"), c.afterwards);
    }
}

TEST(XmlWrapper, GetAttrIntReadsLeadingDigits) {
    struct Case {
        const char* attributes;
        std::int32_t result;
        const char* afterwards; // nullptr: unchanged
    };
    // A missing or empty value yields the default 7 and writes it. Any other value is parsed from
    // its leading sign and digits, clamped to the 32-bit range, and left as written. "abc"
    // therefore gives 0, not 7, and "- 4" gives 0 because the sign must touch the digits.
    const Case cases[] = {
        {"", 7, "7"},
        {"v=\"\"", 7, "7"},
        {"v=\"12abc\"", 12, nullptr},
        {"v=\"abc\"", 0, nullptr},
        {"v=\"+5\"", 5, nullptr},
        {"v=\"120%\"", 120, nullptr},
        {"v=\"-99999999999\"", -2147483647 - 1, nullptr},
        {"v=\"99999999999\"", 2147483647, nullptr},
        {"v=\" &#9;&#10;&#13;-42x\"", -42, nullptr},
        {"v=\"- 4\"", 0, nullptr},
        {"v=\"   \"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        OneElement one(c.attributes);
        const QByteArray before = one.Attr("v");
        EXPECT_EQ(one.e.GetAttrInt("v", 7), c.result);
        EXPECT_EQ(one.Attr("v"), c.afterwards ? QByteArray(c.afterwards) : before);
    }
    // With an empty default the attribute is still written. The overload without a default leaves
    // it absent.
    OneElement one("");
    EXPECT_EQ(one.e.GetAttrString("s", ""), "");
    EXPECT_TRUE(one.Has("s")); // an empty default counts as given
    EXPECT_EQ(one.e.GetAttrString("t"), "");
    EXPECT_FALSE(one.Has("t"));
    // Written as an expression because the literal 2147483647 + 1 does not fit in int; the full
    // negative decimal form must be stored.
    EXPECT_TRUE(one.e.SetAttrInt("i", -2147483647 - 1));
    EXPECT_EQ(one.Attr("i"), "-2147483648");
}

TEST(XmlWrapper, TextCrossesAsCodePage936) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Open(QString()));
    CXmlNode root = doc.GetRootElement();
    // "收款" and the euro sign; a control character is dropped, TAB, LF and CR stay; a stray lead byte
    // comes back as "?".
    ASSERT_TRUE(root.SetAttrString("a", "\xca\xd5\xbf\xee\x80\x01\t\n\r|\xd6"));
    // The \x02 is dropped, as the GetText check after reloading shows.
    ASSERT_TRUE(root.SetText("x\x02\ty\r\nz"));
    const QByteArray saved = doc.SaveToBytes();
    EXPECT_TRUE(saved.contains("a=\"\xe6\x94\xb6\xe6\xac\xbe\xe2\x82\xac&#9;&#10;&#13;|\xef\xbf\xbd\""))
        << saved.toStdString();
    CXmlDocument again;
    ASSERT_TRUE(again.OpenFromBytes(saved));
    EXPECT_EQ(again.GetRootElement().GetAttrString("a"), "\xca\xd5\xbf\xee\x80\t\n\r|?");
    EXPECT_EQ(again.GetRootElement().GetText(), "x\ty\r\nz");
    // A character code page 936 cannot hold becomes "?".
    ASSERT_TRUE(again.OpenFromBytes("<KXGrid a=\"&#x1F600;&#xE9;\"/>"));
    EXPECT_EQ(again.GetRootElement().GetAttrString("a"), "?\xa8\xa6");
}

TEST(XmlWrapper, Base64RoundTrips) {
    // The fixed seed makes the bytes the same on every run. Lengths 0 to 300 cover empty input and
    // every remainder modulo 3, which decides the padding.
    QRandomGenerator random(14);
    for (int n = 0; n <= 300; ++n) {
        QByteArray bytes(n, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        const QByteArray text = CXmlDocument::BytesToBase64(bytes);
        EXPECT_FALSE(text.contains('\n'));
        QByteArray back;
        ASSERT_TRUE(CXmlDocument::Base64ToBytes(text, back)) << n;
        EXPECT_EQ(back, bytes);
    }
    // out starts non-empty to show that decoding replaces its contents rather than appending to
    // them.
    QByteArray out = "x";
    // Line breaks and spaces inside the encoded text are skipped.
    EXPECT_TRUE(CXmlDocument::Base64ToBytes("QU\r\n JD", out));
    EXPECT_EQ(out, "ABC");
    // An invalid character makes decoding fail and leaves out empty.
    EXPECT_FALSE(CXmlDocument::Base64ToBytes("QU*JD", out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(XmlWrapper, AttachingToACallersDocument) {
    // The caller's document has no version and no root; bare has a version but no root either.
    xmlDocPtr caller = xmlNewDoc(nullptr);
    xmlDocPtr bare = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    {
        CXmlDocument doc;
        EXPECT_FALSE(doc.Attach(nullptr, true));
        // Attaching with initialisation sets the version to "1.0" and adds the KXGrid root.
        ASSERT_TRUE(doc.Attach(caller, true));
        EXPECT_STREQ(reinterpret_cast<const char*>(caller->version), "1.0");
        EXPECT_EQ(doc.GetRootElement().Name(), "KXGrid");
        // Initialising again adds no second root.
        CXmlDocument second;
        ASSERT_TRUE(second.Attach(caller, true));
        int roots = 0;
        // Counts the top-level element nodes through libxml2 directly, without the wrapper.
        for (xmlNodePtr n = caller->children; n; n = n->next)
            roots += n->type == XML_ELEMENT_NODE;
        EXPECT_EQ(roots, 1);
        // Without initialising, a document without a root stays without.
        ASSERT_TRUE(doc.Attach(bare, false));
        EXPECT_TRUE(doc.GetRootElement().IsNull());
    }
    // The inner block ends first, so the wrappers are destroyed while both documents still exist.
    xmlFreeDoc(bare); // the caller frees its documents
    xmlFreeDoc(caller);
}

// Elements made and never appended go with their last handle, even when a handle to a child of
// theirs outlives the parent's.
TEST(XmlWrapper, DetachedElementsAreFreedWithTheirLastHandle) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.Open(QString()));
    // Created detached, with no parent.
    CXmlNode child = doc.CreateElement("Child");
    {
        CXmlNode parent = doc.CreateElement("Parent");
        // Parent is itself detached and gets child; parent's handle dies at the end of the block,
        // yet child must stay usable.
        parent.AppendChild(child);
        parent.SetAttrInt("n", 1);
    }
    EXPECT_TRUE(child.SetAttrString("still", "usable"));
    EXPECT_EQ(child.GetAttrString("still"), "usable");
    // Appending a node under itself or its child is refused.
    CXmlNode root = doc.GetRootElement();
    // Both this append and the one below would put root under itself or under its own child. Each
    // is refused, so root stays the root with a as its single element child.
    root.AppendChild(root);
    CXmlNode a = doc.CreateElement("A");
    root.AppendChild(a);
    a.AppendChild(root);
    EXPECT_EQ(doc.GetRootElement().Get(), root.Get());
    EXPECT_EQ(root.GetChildElements().GetLength(), 1);
    // A handle outlives its document object.
    CXmlNode kept = doc.GetRootElement();
    // Reopening replaces the document the object holds, yet the earlier handle still reads its
    // node's name.
    doc.Open(QString());
    EXPECT_EQ(kept.Name(), "KXGrid");
}
