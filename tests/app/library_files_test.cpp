// The library files: Templates.dat and MyTemp.dat read from fixtures written by
// make_library_fixtures.py (never by our writer), written back, and the alias rules.
#include "untTemplateLibrary.h"
#include "untUtility.h"

#include "kx/QtBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>

// The library harness's entry point, called directly by FuzzSeedsReplay for each seed and fixture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// CP936 bytes of a UTF-8 literal; the result is dereferenced unchecked, so only convertible
// literals belong here.
QByteArray B(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

QString Fixture(const char* name) {
    return QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

// A file that cannot be opened is reported and read as empty.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The exact error text for a damaged tree file: the message with the path appended directly.
QString Damaged(const QString& path) {
    return QStringLiteral("模板列表文件已损坏：") + path;
}

// "depth kind ischeque name" of every node, depth first.
std::vector<std::string> Outline(const TKxNode& root) {
    std::vector<std::string> lines;
    for (const TKxNode* n : TreeNodes(root))
        lines.push_back(std::to_string(n->Depth()) + ' ' + std::to_string(n->Kind) + ' ' +
                        std::to_string(n->IsCheque) + ' ' + kx::FromCp936(n->Name).toStdString());
    return lines;
}

// The id of the single template in template.dat, also the base name of its .tpl file in the data
// folder.
const QByteArray kId1 = "__01F3A5C7E9B2D4F6A8C0E1B3D5F7A9C1__";

TEST(LibraryFiles, MissingTreeFileIsTheDefaultRootAndWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Templates.dat"));
    // A missing file is no error: the load is complete with one node, the built-in root with no
    // children.
    const TTemplateTreeLoad load = ReadTemplateTree(path);
    EXPECT_TRUE(load.Complete());
    EXPECT_EQ(load.NodesRead, 1);
    EXPECT_EQ(load.Root->Name, B("模板列表"));
    EXPECT_EQ(load.Root->Kind, nkRoot);
    EXPECT_TRUE(load.Root->Children().empty());
    // Reading must not create the file; only saving writes it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(LibraryFiles, WholeFilesReadAndWriteBackByteForByte) {
    struct Case {
        const char* file;
        std::vector<std::string> outline;
    };
    // Outline lines are depth, kind, ischeque and name; root-only and group have a root with an
    // empty name, and kind7 keeps its unknown kind 7 with a child under it.
    const Case cases[] = {
        {"root-only.dat", {"0 0 0 "}},
        {"group.dat", {"0 0 0 ", "1 1 0 G"}},
        {"template.dat", {"0 0 0 模板列表", "1 2 1 转账支票"}},
        {"nested.dat",
         {"0 0 0 模板列表", "1 1 0 银行票据", "2 2 1 转账支票", "2 2 1 现金支票", "2 1 0 工商银行",
          "3 2 0 进账单 (三联)", "3 1 0 电汇凭证", "4 2 0 信汇", "1 1 0 空组", "1 2 0 快递单"}},
        {"kind7.dat", {"0 0 0 模板列表", "1 7 0 其他", "2 2 0 子项", "1 2 0 快递单"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TTemplateTreeLoad load = ReadTemplateTree(Fixture(c.file));
        ASSERT_TRUE(load.Complete()) << load.Error.toStdString();
        EXPECT_EQ(Outline(*load.Root), c.outline);
        EXPECT_EQ(load.NodesRead, static_cast<int>(c.outline.size()));
        const QString out = dir.filePath(QString::fromLatin1(c.file));
        // Written to a temp folder under the same name; equal bytes show the writer reproduces a
        // file it did not write itself.
        SaveTemplateTree(*load.Root, out);
        EXPECT_EQ(FileBytes(out), FileBytes(Fixture(c.file)));
    }

    const TTemplateTreeLoad tpl = ReadTemplateTree(Fixture("template.dat"));
    // at(0) throws if the fixture had no child, failing the test instead of crashing.
    const TKxNode& node = *tpl.Root->Children().at(0);
    EXPECT_EQ(node.FileId, kId1);
    EXPECT_TRUE(IsValidTemplateId(node.FileId));
    EXPECT_EQ(node.Parent(), tpl.Root.get());
}

TEST(LibraryFiles, NegativeCountsReadAsEmptyAndNone) {
    const TTemplateTreeLoad load = ReadTemplateTree(Fixture("neg-counts.dat"));
    ASSERT_TRUE(load.Complete());
    EXPECT_TRUE(load.Root->Name.isEmpty());
    EXPECT_TRUE(load.Root->Children().empty());
    // Negative name and child counts read as empty and none, and write back as zeros: a bare root
    // takes 14 zero bytes.
    EXPECT_EQ(FormatTemplateTree(*load.Root), QByteArray(14, '\0'));
}

TEST(LibraryFiles, DamagedFilesKeepTheNodesReadBeforeTheDamage) {
    struct Case {
        const char* file;
        int nodesRead;
    };
    // Counts larger than the bytes left are refused before anything is allocated for them.
    const Case cases[] = {{"huge-count.dat", 0}, {"huge-children.dat", 1}, {"deep-65.dat", 65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TTemplateTreeLoad load = ReadTemplateTree(Fixture(c.file));
        EXPECT_EQ(load.Error, Damaged(Fixture(c.file)));
        // huge-count keeps nothing, huge-children keeps its root, and deep-65 keeps the root plus
        // 64 levels, refusing the 65th under it.
        EXPECT_EQ(load.NodesRead, c.nodesRead);
        ASSERT_NE(load.Root, nullptr);
        // With 0 nodes read the tree still holds one node, the default root, hence the max.
        EXPECT_EQ(static_cast<int>(TreeNodes(*load.Root).size()), std::max(c.nodesRead, 1));
    }
    // 64 levels under the root is the deepest file taken.
    const TTemplateTreeLoad deep = ReadTemplateTree(Fixture("deep-64.dat"));
    EXPECT_TRUE(deep.Complete());
    // The last node depth-first of deep-64 sits exactly at kMaxTreeDepth.
    EXPECT_EQ(TreeNodes(*deep.Root).back()->Depth(), kMaxTreeDepth);
}

TEST(LibraryFiles, EveryCutKeepsAPrefixOfTheTree) {
    const QByteArray whole = FileBytes(Fixture("nested.dat"));
    const std::vector<std::string> full = Outline(*ParseTemplateTree(kx::View(whole)).Root);
    int previous = 0;
    // Every cut shorter than the file is damaged; as the cut grows NodesRead never falls, and the
    // nodes kept are a prefix of the full outline.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const TTemplateTreeBytes read = ParseTemplateTree(kx::View(whole.first(cut)));
        EXPECT_TRUE(read.Damaged);
        EXPECT_GE(read.NodesRead, previous);
        previous = read.NodesRead;
        // With no node read the root is the default one, not part of the file's tree, so there is
        // nothing to compare.
        if (read.NodesRead == 0)
            continue;
        const std::vector<std::string> part = Outline(*read.Root);
        ASSERT_EQ(static_cast<int>(part.size()), read.NodesRead);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));
    }
    EXPECT_EQ(previous, static_cast<int>(full.size()) - 1); // the last node needs its last byte
    // A node joins exactly when its own fields are whole: the root's 22 bytes, then 银行票据's 22.
    EXPECT_EQ(ParseTemplateTree(kx::View(whole.first(21))).NodesRead, 0);
    EXPECT_EQ(ParseTemplateTree(kx::View(whole.first(22))).NodesRead, 1);
    EXPECT_EQ(ParseTemplateTree(kx::View(whole.first(22))).Root->Name, B("模板列表"));
    // The root's three children need 42 bytes at least before the first one is read.
    EXPECT_EQ(ParseTemplateTree(kx::View(whole.first(63))).NodesRead, 1);
    // The root's 22 bytes plus 42 for three children of at least 14 bytes each is 64: at 63 the
    // count is refused, at 64 银行票据's own 22 bytes are whole too.
    EXPECT_EQ(ParseTemplateTree(kx::View(whole.first(64))).NodesRead, 2);
}

TEST(LibraryFiles, OversizedAndUnreadableFiles) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.dat"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, made sparse by resize; it is refused by size as damaged, with
        // no node read.
        ASSERT_TRUE(f.resize(kMaxTemplatesFileBytes + 1)); // sparse
    }
    const TTemplateTreeLoad load = ReadTemplateTree(big);
    EXPECT_EQ(load.Error, Damaged(big));
    EXPECT_EQ(load.NodesRead, 0);

    // A folder where the file should be: reading reports it cannot read the path, saving throws,
    // and the folder survives the failed save.
    const QString folder = dir.filePath(QStringLiteral("Templates.dat"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_TRUE(ReadTemplateTree(folder).Error.startsWith(QStringLiteral("无法读取模板列表文件：") + folder));
    EXPECT_THROW(SaveTemplateTree(*load.Root, folder), std::runtime_error);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString bigAliases = dir.filePath(QStringLiteral("MyTemp.dat"));
    {
        QFile f(bigAliases);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxMyTempFileBytes + 1));
    }
    // Unlike the tree reader, which returns its error in the load, ReadMyTemp throws.
    try {
        ReadMyTemp(bigAliases);
        ADD_FAILURE() << "an oversized MyTemp.dat was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("我的模板文件已损坏：") + bigAliases);
    }
}

TEST(LibraryFiles, TreesDeeperThanTheReaderTakesAreNeverSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Templates.dat"));
    TKxNode root;
    TKxNode* deepest = &root;
    // A chain of kMaxTreeDepth groups under the root, so deepest sits at the deepest level the
    // reader takes.
    for (int level = 1; level <= kMaxTreeDepth; ++level) {
        deepest = &deepest->AddChild();
        deepest->Kind = nkGroup;
    }
    EXPECT_FALSE(FitsUnder(*deepest, 0));
    EXPECT_TRUE(FitsUnder(*deepest->Parent(), 0));
    EXPECT_FALSE(FitsUnder(*deepest->Parent(), 1));
    // At exactly the limit the tree saves and reads back complete.
    SaveTemplateTree(root, path);
    EXPECT_TRUE(ReadTemplateTree(path).Complete());

    const QByteArray saved = FileBytes(path);
    deepest->AddChild().Kind = nkGroup;
    // One level more and the save throws, while the file keeps the bytes of the earlier save.
    EXPECT_THROW(SaveTemplateTree(root, path), std::runtime_error);
    EXPECT_EQ(FileBytes(path), saved);
}

TEST(LibraryFiles, KindsOtherThanRootGroupAndTemplateAreKeptAndUsedAsNeither) {
    const TTemplateTreeLoad load = ReadTemplateTree(Fixture("kind7.dat"));
    ASSERT_TRUE(load.Complete());
    const TKxNode& other = *load.Root->Children().at(0);
    EXPECT_EQ(other.Kind, 7);
    EXPECT_FALSE(other.IsGroup());
    EXPECT_FALSE(other.IsTemplate());
    EXPECT_FALSE(other.IsContainer());
    EXPECT_EQ(NodeImage(other), 1);
    EXPECT_EQ(ManagerNodeImage(other, {{"a", other.FileId}}), 1);
    // Not a template, so the search does not return it even for its own id, but it still descends
    // into its children.
    EXPECT_EQ(FindTemplateNode(*load.Root, other.FileId), nullptr);
    // Its children are still found.
    const TKxNode* child = FindTemplateNode(*load.Root, other.Children().at(0)->FileId);
    EXPECT_EQ(child, other.Children().at(0).get());
}

TEST(LibraryFiles, FindTemplateNodeIsDepthFirstAndExact) {
    const TTemplateTreeLoad load = ReadTemplateTree(Fixture("nested.dat"));
    ASSERT_TRUE(load.Complete());
    const TKxNode* deep = FindTemplateNode(*load.Root, "__01F3A5C7E9B2D4F6A8C0E1B3D5F7A9C4__");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Name, B("信汇"));
    EXPECT_EQ(deep->Depth(), 4);
    // The same id in lower case is not found: ids compare byte for byte.
    EXPECT_EQ(FindTemplateNode(*load.Root, "__01f3a5c7e9b2d4f6a8c0e1b3d5f7a9c4__"), nullptr);
    EXPECT_EQ(FindTemplateNode(*load.Root, ""), nullptr); // groups have empty ids
    EXPECT_EQ(FindTemplateNode(*load.Root, "y=z"), nullptr);
}

TEST(LibraryFiles, LookUpTemplateHasThreeOutcomes) {
    QTemporaryDir root;
    // Points the data folder into the temp root so GetDataDir resolves there; reset at the end of
    // the test.
    SetAppRoot(root.path());
    SetDataDir();
    const QString tree = GetDataDir() + QStringLiteral("Templates.dat");
    const QByteArray id2 = "__01F3A5C7E9B2D4F6A8C0E1B3D5F7A9C2__";
    ASSERT_TRUE(QFile::copy(Fixture("nested.dat"), tree));
    // Only kId1 gets a .tpl file, empty; id2 is in the tree but has no file, which makes its
    // lookup Failed rather than NotFound.
    QFile(GetDataDir() + QString::fromLatin1(kId1) + QStringLiteral(".tpl")).open(QIODevice::WriteOnly);

    TTemplateLookup found = LookUpTemplate(kId1, tree);
    ASSERT_EQ(found.Outcome, TTemplateLookup::Found);
    EXPECT_EQ(found.Node->Name, B("转账支票"));
    EXPECT_EQ(found.Node->IsCheque, 1);
    // The returned node has no parent even though it sat under 银行票据 in the file.
    EXPECT_EQ(found.Node->Parent(), nullptr);
    EXPECT_EQ(found.File, GetDataDir() + QString::fromLatin1(kId1) + QStringLiteral(".tpl"));

    const TTemplateLookup missingFile = LookUpTemplate(id2, tree);
    EXPECT_EQ(missingFile.Outcome, TTemplateLookup::Failed);
    EXPECT_EQ(missingFile.Error, QStringLiteral("模板文件丢失！"));
    // Ids that are ill-formed, well-formed but absent, or empty, and a tree file that does not
    // exist all give NotFound.
    for (const char* absent : {"y=z", "__01F3A5C7E9B2D4F6A8C0E1B3D5F7A9CF__", ""})
        EXPECT_EQ(LookUpTemplate(absent, tree).Outcome, TTemplateLookup::NotFound) << absent;
    EXPECT_EQ(LookUpTemplate(kId1, GetDataDir() + QStringLiteral("none.dat")).Outcome,
              TTemplateLookup::NotFound);

    // A template node whose id would leave the data folder builds no path.
    const QString evil = root.filePath(QStringLiteral("evil.dat"));
    {
        TKxNode r;
        TKxNode& t = r.AddChild();
        t.Kind = nkTemplate;
        t.FileId = "../../etc/x";
        // The writer accepts the path-like id, so the lookup itself must refuse to build a path
        // from it.
        SaveTemplateTree(r, evil);
    }
    const TTemplateLookup bad = LookUpTemplate("../../etc/x", evil);
    EXPECT_EQ(bad.Outcome, TTemplateLookup::Failed);
    EXPECT_EQ(bad.Error, QStringLiteral("模板标识不正确：../../etc/x"));

    // A damaged tree: what it kept is still found; anything else is a failure, not "not found".
    const QString cut = root.filePath(QStringLiteral("cut.dat"));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first 110 bytes of nested.dat: the node for kId1 lies inside them, id2's does not.
        f.write(FileBytes(tree).first(110));
    }
    EXPECT_EQ(LookUpTemplate(kId1, cut).Outcome, TTemplateLookup::Found);
    const TTemplateLookup lost = LookUpTemplate(id2, cut);
    // Since the lost bytes could hold id2, a damaged tree turns a miss into Failed with the damage
    // error.
    EXPECT_EQ(lost.Outcome, TTemplateLookup::Failed);
    EXPECT_EQ(lost.Error, Damaged(cut));
    // Clears the app root so later tests do not resolve into this temp folder, which is removed
    // when root goes out of scope.
    SetAppRoot({});
}

TEST(LibraryFiles, MyTempLines) {
    const TMyTempLines lines = ReadMyTemp(Fixture("mytemp-dup.dat"));
    // Two aliases of kId1 are both kept as separate lines; FindAlias gives the first line's index,
    // 0.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (TMyTempLine{B("甲"), kId1}));
    EXPECT_EQ(lines[1], (TMyTempLine{B("乙"), kId1}));
    EXPECT_EQ(lines[2], (TMyTempLine{"x", "y=z"}));
    EXPECT_EQ(FindAlias(lines, kId1), 0);
    // "y=z" is in no template node and builds no path.
    EXPECT_FALSE(IsValidTemplateId(lines[2].FileId));
    // An id that fails IsValidTemplateId makes TemplateFilePath throw with the id in the message
    // instead of returning a path.
    try {
        TemplateFilePath(lines[2].FileId);
        ADD_FAILURE() << "an invalid id built a path";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "模板标识不正确：y=z");
    }
    EXPECT_EQ(TemplateFilePath(kId1), GetDataDir() + QString::fromLatin1(kId1) + QStringLiteral(".tpl"));
    for (const char* bad : {"../x", "__01F3A5C7E9B2D4F6A8C0E1B3D5F7A9C1__/..", ""})
        EXPECT_THROW(TemplateFilePath(bad), std::runtime_error) << bad;

    QTemporaryDir dir;
    EXPECT_TRUE(ReadMyTemp(dir.filePath(QStringLiteral("MyTemp.dat"))).empty());

    // Line ends of every kind, empty lines skipped, a line without "=" is all alias.
    EXPECT_EQ(ParseMyTemp("a=1\nb=2\rc=3\r\n\r\n\n=x\ny"),
              (TMyTempLines{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"", "x"}, {"y", ""}}));
    // Lines are written with CRLF; the id y=z is written whole, and on reading only the first =
    // splits, so it comes back as the id, as lines[2] shows.
    EXPECT_EQ(FormatMyTemp({{B("日常"), kId1}, {"x", "y=z"}}), B("日常=") + kId1 + "\r\nx=y=z\r\n");
}

TEST(LibraryFiles, AliasesChangeOnlyWithTheirFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MyTemp.dat"));
    TKxNode root;
    TKxNode& tpl = root.AddChild();
    tpl.Kind = nkTemplate;
    tpl.Name = B("转账支票");
    tpl.FileId = kId1;

    TMyTempLines lines;
    // Empty, blank, or containing =, CR or LF: each is refused with invalid_argument before any
    // write, so lines stays empty and no file appears.
    for (const char* bad : {"", "  ", "a=b", "a\rb", "a\nb", "="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsValidAlias(bad));
        try {
            AddAlias(lines, bad, tpl, path);
            ADD_FAILURE() << "alias taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("别名不能为空，也不能包含“=”！"));
        }
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(ManagerNodeCaption(tpl, lines), B("转账支票"));
    // Image 2 for a template without alias, 3 once it has one, 0 for the root.
    EXPECT_EQ(ManagerNodeImage(tpl, lines), 2);

    AddAlias(lines, B("日常"), tpl, path);
    // Spaces around an alias are kept as typed; only an alias of spaces alone is refused.
    AddAlias(lines, B(" 备用 "), tpl, path);
    EXPECT_EQ(FileBytes(path), B("日常=") + kId1 + "\r\n" + B(" 备用 =") + kId1 + "\r\n");
    // The caption uses the template's first alias line only.
    EXPECT_EQ(ManagerNodeCaption(tpl, lines), B("转账支票 别名为: 日常"));
    EXPECT_EQ(ManagerNodeImage(tpl, lines), 3);
    EXPECT_EQ(ManagerNodeImage(root, lines), 0);

    // A write that fails leaves the list as the file has it.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Both writes fail on a folder path and throw, leaving the two lines in memory as they are in
    // the file.
    EXPECT_THROW(MoveAlias(lines, tpl, folder), std::runtime_error);
    EXPECT_THROW(AddAlias(lines, "z", tpl, folder), std::runtime_error);
    EXPECT_EQ(lines.size(), 2u);

    // MoveAlias drops the template's first alias line, from the list and the file, and returns its
    // index; -1 once none is left.
    EXPECT_EQ(MoveAlias(lines, tpl, path), 0);
    EXPECT_EQ(ReadMyTemp(path), (TMyTempLines{{B(" 备用 "), kId1}}));
    EXPECT_EQ(ManagerNodeCaption(tpl, lines), B("转账支票 别名为:  备用 "));
    RemoveAliasAt(lines, 0, path);
    EXPECT_TRUE(lines.empty());
    // Removing the last line empties the file to zero bytes rather than deleting it.
    EXPECT_EQ(FileBytes(path), QByteArray());
    EXPECT_EQ(MoveAlias(lines, tpl, path), -1);
}

TEST(LibraryFiles, NodesMoveBetweenParents) {
    TKxNode root;
    TKxNode& a = root.AddChild();
    a.Kind = nkGroup;
    TKxNode& b = root.AddChild();
    b.Kind = nkGroup;
    TKxNode& t = a.AddChild();
    t.Kind = nkTemplate;
    t.Name = "t";
    EXPECT_TRUE(root.Contains(t));
    EXPECT_TRUE(a.Contains(a));
    EXPECT_FALSE(b.Contains(t));
    EXPECT_FALSE(t.Contains(a));
    EXPECT_EQ(root.Height(), 2);
    EXPECT_EQ(b.IndexInParent(), 1);
    EXPECT_EQ(root.IndexInParent(), -1);

    // Taking a node from a parent that does not hold it gives null and changes nothing.
    EXPECT_EQ(b.TakeChild(t), nullptr); // not b's child
    std::unique_ptr<TKxNode> taken = a.TakeChild(t);
    // Ownership moves out, but the node keeps its address, so the reference t stays valid through
    // the move to b.
    ASSERT_EQ(taken.get(), &t);
    EXPECT_EQ(t.Parent(), nullptr);
    b.AddChild(std::move(taken));
    EXPECT_EQ(t.Parent(), &b);
    EXPECT_TRUE(a.Children().empty());
    EXPECT_EQ(t.Depth(), 2);

    TKxNode copy;
    copy.AssignFields(t);
    EXPECT_EQ(copy.Name, "t");
    EXPECT_EQ(copy.Kind, nkTemplate);
    EXPECT_EQ(copy.Parent(), nullptr);
    root.ClearChildren();
    EXPECT_TRUE(root.Children().empty());
}

TEST(LibraryFiles, FileIdsAreNewUpperCaseGuids) {
    QSet<QByteArray> seen;
    for (int i = 0; i < 100; ++i) {
        const QByteArray id = MakeTemplateFileId();
        // Each id is 36 characters, upper case and valid, and 100 calls give 100 distinct ids.
        EXPECT_EQ(id.size(), 36);
        EXPECT_TRUE(IsValidTemplateId(id)) << id.constData();
        EXPECT_EQ(id, id.toUpper());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
}

// The fuzz harness over its committed seeds and findings and over the fixtures.
TEST(LibraryFiles, FuzzSeedsReplay) {
    int replayed = 0;
    for (const char* folder : {LIBRARY_FUZZ_SEEDS, KX_FIXTURE_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const QString path = QString::fromStdString(entry.path().string());
            // The seed folder is replayed whole; the fixture folder only for its .dat files.
            if (!entry.is_regular_file() ||
                (folder == std::string_view(KX_FIXTURE_DIR) && !path.endsWith(".dat")))
                continue;
            SCOPED_TRACE(path.toStdString());
            const QByteArray data = FileBytes(path);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                   static_cast<std::size_t>(data.size()));
            ++replayed;
        }
    // A floor on replays, so an empty or wrong folder fails instead of passing with nothing run.
    EXPECT_GE(replayed, 15);
}

} // namespace
