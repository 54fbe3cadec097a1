// The library manager's commands without windows: on real files in a temporary data folder and a
// real Data.db, checked through sqlite3 and the file bytes.
#include "FullFolder.h"
#include "LibraryRig.h"

#include "kx/AtomicSave.h"

#include <QFileInfo>

#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using namespace libtest;

// Fixed ids handed out in turn by Open(), so the first template a library creates gets kIdA and
// the second kIdB, and every test can name that template's .tpl file and table in advance.
const QByteArray kIdA = "__AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA__";
const QByteArray kIdB = "__BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB__";

// KX_FIXTURE_DIR is a string literal joined to "/" at compile time; the file name is read as
// Latin-1, so fixture names must be plain ASCII.
QString Fixture(const char* name) {
    return QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

// The refusal a call raises; nullopt when it raises none.
template <class F> std::optional<QString> RefusalOf(F&& f) {
    // Only TLibraryRefusal is caught here, so any other exception from f escapes and fails the
    // test instead of passing as "no refusal".
    try {
        f();
    } catch (const TLibraryRefusal& r) {
        return r.Message();
    }
    return std::nullopt;
}

// Returns what() of any std::exception, or the text "<no error>" when f returns normally; tests
// compare against that text with EXPECT_NE to require some failure without fixing its wording.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Library tests on the data folder the LibraryRoot base sets up; every path below comes from its
// Data() and Tpl() helpers.
class TemplateLibrary : public LibraryRoot {
protected:
    // A library whose next ids are known.
    std::unique_ptr<TTemplateLibrary> Open(std::vector<QByteArray> ids = {kIdA, kIdB}) {
        // The library reads Templates.dat and MyTemp.dat when it is built, so a test must write
        // any fixture file before calling Open().
        auto lib = std::make_unique<TTemplateLibrary>();
        // The id source must be set before the first create; a refused create draws no id, so kIdA
        // still goes to the first template that is actually made.
        lib->SetIdSource(IdsInTurn(std::move(ids)));
        return lib;
    }
    // Trees() and Aliases() give the tree file and the alias file, each written as "alias=id\r\n"
    // lines.
    QString Trees() const { return Data(QStringLiteral("Templates.dat")); }
    QString Aliases() const { return Data(QStringLiteral("MyTemp.dat")); }
    // The tree as the file holds it now.
    std::vector<std::string> SavedOutline() const {
        std::vector<std::string> lines;
        // Reads the file again instead of walking the library's memory, so a passing check proves
        // the save reached disk. Each line is "depth kind name": "0 0 模板列表" is the root, kind 1 a
        // group and kind 2 a template, as the tests below expect.
        const TTemplateTreeLoad load = ReadTemplateTree(Trees());
        for (const TKxNode* n : TreeNodes(*load.Root))
            lines.push_back(std::to_string(n->Depth()) + ' ' + std::to_string(n->Kind) + ' ' +
                            kx::FromCp936(n->Name).toStdString());
        return lines;
    }
};

// Checks every command against each kind of selection from one table, then runs the real commands
// on a refused selection to show they raise the same text and change nothing.
TEST_F(TemplateLibrary, RefusalsBySelectedNodeKind) {
    // The fixture's root holds a node of kind 7 first and a template second, which the two lines
    // below depend on.
    WriteBytes(Trees(), FileBytes(Fixture("kind7.dat"))); // root, kind 7 (with a template), template
    auto lib = Open();
    TKxNode& root = lib->Root();
    TKxNode& odd = *root.Children().at(0);
    TKxNode& tpl = *root.Children().at(1);
    // NewGroup saves the tree, so the bytes taken further down already include this group.
    TKxNode& group = lib->NewGroup(root, "G");
    ASSERT_EQ(odd.Kind, 7);
    ASSERT_TRUE(tpl.IsTemplate());

    using C = TLibCommand;
    const QString newTpl = QStringLiteral("请在[模板列表]中选择存放新模板的[模板分组]后再进行本操作！");
    const QString needTpl = QStringLiteral("请在[模板列表]中选择[模板]后再进行本操作！");
    const QString importTo = QStringLiteral("请在[模板列表]中选择存放导入模板的[模板分组]后再进行本操作！");
    const QString newGroup = QStringLiteral("请在[模板列表]中选择新建模板组存放的位置后再进行本操作！");
    const QString needGroup = QStringLiteral("请在[模板列表]中选择[模板分组]后再进行本操作！");
    const QString open = QStringLiteral("请在系统模板列表中选择模板！");
    struct Row {
        C command;
        // none, root, group, template, kind 7; "" = allowed
        std::array<QString, 5> refusal;
    };
    // An empty QString marks an allowed cell; the loop tests it with isEmpty() and then expects
    // nullopt.
    const QString ok;
    const Row rows[] = {
        {C::NewTemplate, {newTpl, ok, ok, newTpl, newTpl}},
        {C::ImportTemplate, {importTo, ok, ok, importTo, importTo}},
        {C::EditTemplate, {needTpl, needTpl, needTpl, ok, needTpl}},
        {C::DeleteTemplate, {needTpl, needTpl, needTpl, ok, needTpl}},
        {C::ExportTemplate, {needTpl, needTpl, needTpl, ok, needTpl}},
        {C::SetAlias, {needTpl, needTpl, needTpl, ok, needTpl}},
        {C::NewGroup, {newGroup, ok, ok, newGroup, newGroup}},
        {C::EditGroup, {needGroup, needGroup, ok, needGroup, needGroup}},
        {C::DeleteGroup, {needGroup, needGroup, ok, needGroup, needGroup}},
        {C::Open, {open, open, open, ok, open}},
    };
    // Same order as the refusal columns: nullptr is the no-selection column, then root, group,
    // template, and the kind 7 node.
    const TKxNode* nodes[] = {nullptr, &root, &group, &tpl, &odd};
    for (const Row& row : rows) {
        for (std::size_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(testing::Message() << "command " << int(row.command) << " node " << k);
            // CommandRefusal only checks; it takes the alias list so RemoveAlias can be judged
            // against it, and writes nothing.
            const std::optional<QString> got = CommandRefusal(row.command, nodes[k], lib->Aliases());
            if (row.refusal[k].isEmpty())
                EXPECT_EQ(got, std::nullopt);
            else
                EXPECT_EQ(got, row.refusal[k]);
        }
    }
    // Removing an alias needs a template that has one, and says nothing otherwise.
    EXPECT_EQ(CommandRefusal(C::RemoveAlias, &tpl, lib->Aliases()), QString());
    EXPECT_EQ(CommandRefusal(C::RemoveAlias, &group, lib->Aliases()), QString());

    // The commands refuse the same way and write nothing.
    const QByteArray before = FileBytes(Trees());
    // One item so the stream itself would pass the design check; every refusal below comes from
    // the kind of node passed in.
    const QByteArray stream = Stream({{ikEdit, "A"}});
    EXPECT_EQ(RefusalOf([&] { lib->CreateTemplate(tpl, "T", false, stream); }), newTpl);
    EXPECT_EQ(RefusalOf([&] { lib->CreateTemplate(odd, "T", false, stream); }), newTpl);
    EXPECT_EQ(RefusalOf([&] { lib->ImportTemplate(tpl, "T", false, stream); }), importTo);
    EXPECT_EQ(RefusalOf([&] { lib->EditTemplate(group, "T", false, stream); }), needTpl);
    EXPECT_EQ(RefusalOf([&] { lib->DeleteTemplate(root); }), needTpl);
    EXPECT_EQ(RefusalOf([&] { lib->ExportTemplate(odd, Data(QStringLiteral("x.tpl"))); }), needTpl);
    EXPECT_EQ(RefusalOf([&] { lib->SetAlias(group, "a"); }), needTpl);
    EXPECT_EQ(RefusalOf([&] { lib->NewGroup(odd, "G"); }), newGroup);
    EXPECT_EQ(RefusalOf([&] { lib->RenameGroup(root, "G"); }), needGroup);
    EXPECT_EQ(RefusalOf([&] { lib->DeleteGroup(odd); }), needGroup);
    // RemoveAlias reports -1 when there is no row to remove; with one alias row it returns 0, as
    // AliasesFollowTheFileAndTheCaption shows.
    EXPECT_EQ(lib->RemoveAlias(tpl), -1);
    EXPECT_EQ(FileBytes(Trees()), before);
    // The ids begin with "__", so no table named like one may exist; the underscores are escaped
    // because "_" is a LIKE wildcard.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_\\_%' ESCAPE '\\'")),
              QStringLiteral("0"));
}

// ContextCommands works on a tree built by hand with no library. The vectors are compared whole,
// so the order of the menu entries counts, and a node of an unknown kind or no node gets no menu
// at all.
TEST_F(TemplateLibrary, ContextMenuByNodeUnderTheMouse) {
    TKxNode root;
    TKxNode& group = root.AddChild();
    group.Kind = nkGroup;
    TKxNode& tpl = group.AddChild();
    tpl.Kind = nkTemplate;
    tpl.FileId = kIdA;
    TKxNode& odd = root.AddChild();
    odd.Kind = 9;
    using C = TLibCommand;
    const TMyTempLines none;
    // The one row names kIdA, tpl's file id, so the template's menu offers RemoveAlias in place of
    // SetAlias.
    const TMyTempLines aliased = {{"a", kIdA}};
    EXPECT_EQ(ContextCommands(&root, none), (std::vector<C>{C::ImportTemplate, C::NewGroup, C::NewTemplate}));
    EXPECT_EQ(ContextCommands(&group, none),
              (std::vector<C>{C::ImportTemplate, C::NewGroup, C::NewTemplate, C::EditGroup, C::DeleteGroup}));
    EXPECT_EQ(ContextCommands(&tpl, none),
              (std::vector<C>{C::ExportTemplate, C::EditTemplate, C::DeleteTemplate, C::SetAlias}));
    EXPECT_EQ(ContextCommands(&tpl, aliased),
              (std::vector<C>{C::ExportTemplate, C::EditTemplate, C::DeleteTemplate, C::RemoveAlias}));
    EXPECT_EQ(ContextCommands(&odd, none), std::nullopt);
    EXPECT_EQ(ContextCommands(nullptr, none), std::nullopt);
}

TEST_F(TemplateLibrary, OpensWithoutEitherFileAndKeepsWhatADamagedTreeHeld) {
    {
        // With neither file present, opening gives a root with the default name and no aliases,
        // creates no file, and marks nothing changed.
        auto lib = Open();
        EXPECT_TRUE(lib->LoadErrors().isEmpty());
        EXPECT_EQ(lib->Root().Name, Cp("模板列表"));
        EXPECT_TRUE(lib->Aliases().empty());
        EXPECT_FALSE(QFileInfo::exists(Trees()));
        EXPECT_FALSE(lib->TreeChanged());
        EXPECT_FALSE(lib->MyTempChanged());
    }
    // A damaged tree with aliases: the error, the nodes before the damage, the aliases.
    QByteArray nested = FileBytes(Fixture("nested.dat"));
    // Cutting the last five bytes damages the tree: the load reports the file by path, keeps the
    // nodes read before the damage (more than five here), and still reads the aliases file on its
    // own.
    nested.chop(5);
    WriteBytes(Trees(), nested);
    WriteBytes(Aliases(), Cp("甲=") + kIdA + "\r\n");
    auto lib = Open();
    EXPECT_EQ(lib->LoadErrors(), QStringList{QStringLiteral("模板列表文件已损坏：") + Trees()});
    EXPECT_GT(TreeNodes(lib->Root()).size(), 5u);
    EXPECT_EQ(lib->Aliases().size(), 1u);
}

TEST_F(TemplateLibrary, NewGroupOnARootOnlyFile) {
    WriteBytes(Trees(), FileBytes(Fixture("root-only.dat")));
    auto lib = Open();
    // A name of only blanks and tabs is refused before any write, so TreeChanged stays false.
    EXPECT_EQ(RefusalOf([&] { lib->NewGroup(lib->Root(), " \t "); }), QStringLiteral("请输入组名称！"));
    EXPECT_FALSE(lib->TreeChanged());
    // A group keeps its name as typed, spaces included, whereas a template name is trimmed on
    // create (see NewTemplateChecksInOrderThenWritesFileTableAndNode).
    TKxNode& g = lib->NewGroup(lib->Root(), " G ");
    EXPECT_EQ(g.Name, " G "); // as typed
    EXPECT_TRUE(lib->TreeChanged());
    // root (empty name, kind 0, count 1) + group " G " (kind 1, count 0)
    EXPECT_EQ(
        FileBytes(Trees()),
        QByteArray::fromHex("00000000 00 00000000 00 01000000 03000000 204720 01 00000000 00 00000000"));

    // A rename saves at once; the outline is read back from the file, not from g.
    lib->RenameGroup(g, "H");
    EXPECT_EQ(SavedOutline(), (std::vector<std::string>{"0 0 ", "1 1 H"}));
}

TEST_F(TemplateLibrary, AGroupWithATemplateCannotBeDeletedUntilItIsEmpty) {
    auto lib = Open();
    // Cp converts the literal to the CP936 bytes a node's Name holds.
    TKxNode& g = lib->NewGroup(lib->Root(), Cp("银行"));
    TKxNode& t = lib->CreateTemplate(g, Cp("支票"), false, Stream({{ikEdit, "A"}}));
    // A group that still holds a template is refused and the file keeps root, group and template,
    // three lines; it can go once the template is deleted.
    EXPECT_EQ(RefusalOf([&] { lib->DeleteGroup(g); }),
              QStringLiteral("无法删除当前分组，请先删除该分组包含的内容！"));
    EXPECT_EQ(SavedOutline().size(), 3u);
    lib->DeleteTemplate(t);
    lib->DeleteGroup(g);
    EXPECT_EQ(SavedOutline(), std::vector<std::string>{"0 0 模板列表"});
}

// CanDrop is static and decides from the two nodes alone: never onto the node itself or its own
// subtree, never the root, never onto a template. MoveNode enforces the same rule by throwing
// invalid_argument.
TEST_F(TemplateLibrary, DropsOnlyOntoAnotherGroupOutsideTheDraggedSubtree) {
    auto lib = Open();
    TKxNode& root = lib->Root();
    TKxNode& a = lib->NewGroup(root, "A");
    TKxNode& a1 = lib->NewGroup(a, "A1");
    TKxNode& b = lib->NewGroup(root, "B");
    TKxNode& t = lib->CreateTemplate(a1, "T", false, Stream({{ikEdit, "E"}}));

    EXPECT_FALSE(TTemplateLibrary::CanDrop(a, a));
    EXPECT_FALSE(TTemplateLibrary::CanDrop(a, a1));
    EXPECT_FALSE(TTemplateLibrary::CanDrop(root, b));
    EXPECT_FALSE(TTemplateLibrary::CanDrop(a1, t)); // onto a template
    EXPECT_TRUE(TTemplateLibrary::CanDrop(a1, root));
    EXPECT_TRUE(TTemplateLibrary::CanDrop(t, b));
    EXPECT_THROW(lib->MoveNode(a, a1), std::invalid_argument);

    // Both questions use the same wording with the node's name and the target's name in angle
    // brackets, whatever the dragged node's kind.
    EXPECT_EQ(TTemplateLibrary::MoveQuestion(a, b),
              QStringLiteral("确实将分组<A>及其包含的模板移动到分组<B>吗？"));
    EXPECT_EQ(TTemplateLibrary::MoveQuestion(t, b),
              QStringLiteral("确实将模板<T>及其包含的模板移动到分组<B>吗？"));
    // A moved node carries its subtree and is placed after the target's existing children, so A
    // follows nothing under B and T lands last under the root.
    lib->MoveNode(a, b);
    EXPECT_EQ(SavedOutline(),
              (std::vector<std::string>{"0 0 模板列表", "1 1 B", "2 1 A", "3 1 A1", "4 2 T"}));
    lib->MoveNode(t, root);
    EXPECT_EQ(SavedOutline(),
              (std::vector<std::string>{"0 0 模板列表", "1 1 B", "2 1 A", "3 1 A1", "1 2 T"}));
}

TEST_F(TemplateLibrary, NewTemplateChecksInOrderThenWritesFileTableAndNode) {
    auto lib = Open();
    TKxNode& root = lib->Root();
    // Stream({}) is a design with no items, which a new template refuses but an import accepts.
    const QByteArray empty = Stream({});
    const QByteArray items = Stream({{ikEdit, "甲"}, {ikDate, "乙"}});
    struct Refused {
        QByteArray name;
        bool cheque;
        QByteArray stream;
        QString message;
        TLibraryRefusal::TField field;
    };
    // The checks run in order and the first failure wins: row one has both a blank name and no
    // items yet gets the name refusal, and row two shows the design is checked before the cheque
    // rule. Field() names the input the refusal concerns.
    const Refused refused[] = {
        {" ", false, empty, QStringLiteral("请输入模板名称！"), TLibraryRefusal::Name},
        {"T", false, empty, QStringLiteral("模板里边未发现任何打印部件，请先设计模板！"),
         TLibraryRefusal::Design},
        {"T", true, items, QStringLiteral("缺少支票号码部件，无法创建模板！"), TLibraryRefusal::None},
    };
    for (const Refused& r : refused) {
        try {
            lib->CreateTemplate(root, r.name, r.cheque, r.stream);
            ADD_FAILURE() << "not refused: " << r.message.toStdString();
        } catch (const TLibraryRefusal& e) {
            EXPECT_EQ(e.Message(), r.message);
            EXPECT_EQ(e.Field(), r.field);
        }
    }
    // After the refusals there is no node and no file for kIdA, and the next line shows kIdA was
    // not used up either.
    EXPECT_TRUE(root.Children().empty());
    EXPECT_FALSE(QFileInfo::exists(Tpl(kIdA)));

    TKxNode& t = lib->CreateTemplate(root, Cp("  转账支票 "), false, items);
    // Leading and trailing spaces of a new template's name are trimmed before it is stored.
    EXPECT_EQ(t.Name, Cp("转账支票"));
    EXPECT_EQ(t.FileId, kIdA);
    EXPECT_EQ(t.IsCheque, 0);
    EXPECT_EQ(FileBytes(Tpl(kIdA)), items);
    // The table gets four fixed columns __fld0__ to __fld3__ and then one column per item name in
    // design order; Structure lists only the item names.
    EXPECT_EQ(Columns(kIdA), QStringLiteral("__fld0__,__fld1__,__fld2__,__fld3__,甲,乙"));
    EXPECT_EQ(Structure(kIdA), QStringLiteral("甲,乙"));
    EXPECT_EQ(SavedOutline(), (std::vector<std::string>{"0 0 模板列表", "1 2 转账支票"}));
    // Creating a template does not add its id to EditedIds; only edits do.
    EXPECT_TRUE(lib->EditedIds().isEmpty());

    // A cheque template that passes the check.
    TKxNode& c = lib->CreateTemplate(root, "C", true, Stream(ChequeItems()));
    EXPECT_EQ(c.IsCheque, 1);
    EXPECT_EQ(c.FileId, kIdB);
}

TEST_F(TemplateLibrary, ImportChecksNameFileAndChequeWithItsOwnSuffix) {
    auto lib = Open();
    TKxNode& root = lib->Root();
    EXPECT_EQ(RefusalOf([&] { lib->ImportTemplate(root, "", false, Stream({})); }),
              QStringLiteral("请输入模板名称！"));
    try {
        // An empty byte array means no file was chosen and is refused with the File field, unlike
        // Stream({}), a chosen file with no items, which is accepted below.
        lib->ImportTemplate(root, "I", false, QByteArray());
        ADD_FAILURE();
    } catch (const TLibraryRefusal& r) {
        EXPECT_EQ(r.Message(), QStringLiteral("请选择模板文件！"));
        EXPECT_EQ(r.Field(), TLibraryRefusal::File);
    }
    EXPECT_EQ(RefusalOf([&] {
                  // A cheque import whose number item is a date field is refused with its own
                  // text, not the one a new template uses.
                  lib->ImportTemplate(root, "I", true, Stream({{ikDate, "支票号码"}}));
              }),
              QStringLiteral("支票号码部件必须是组合框，无法导入！"));
    // An import may hold no items.
    TKxNode& t = lib->ImportTemplate(root, " I ", false, Stream({}));
    // An import trims the name as a new template does; a template with no items gets only the four
    // fixed columns and an empty Structure.
    EXPECT_EQ(t.Name, "I");
    EXPECT_EQ(FileBytes(Tpl(kIdA)), Stream({}));
    EXPECT_EQ(Structure(kIdA), QString());
    EXPECT_EQ(Columns(kIdA), QStringLiteral("__fld0__,__fld1__,__fld2__,__fld3__"));
}

TEST_F(TemplateLibrary, EditAltersTheTableAndNamesTheIdOnce) {
    auto lib = Open();
    TKxNode& t = lib->CreateTemplate(lib->Root(), "T", false, Stream({{ikEdit, "A"}, {ikEdit, "B"}}));
    // A saved row before the edit shows that data in a kept column survives the change of table.
    Sql(QStringLiteral("INSERT INTO \"%1\" (\"__fld1__\", A, B) VALUES ('2008-01-01', 'a', 'b')")
            .arg(QString::fromLatin1(kIdA)));
    const QByteArray edited = Stream({{ikEdit, "A"}, {ikDate, "C"}});
    EXPECT_EQ(RefusalOf([&] { lib->EditTemplate(t, "T", true, edited); }),
              QStringLiteral("缺少支票号码部件，无法创建模板！"));
    // On edit the name is stored as typed, unlike on create; B leaves the columns, C is added, and
    // A keeps its value "a".
    lib->EditTemplate(t, " T2 ", false, edited);
    EXPECT_EQ(t.Name, " T2 "); // as typed
    EXPECT_EQ(FileBytes(Tpl(kIdA)), edited);
    EXPECT_EQ(Columns(kIdA), QStringLiteral("__fld0__,__fld1__,__fld2__,__fld3__,A,C"));
    // Structure now lists C before A, as the existing comment on this line explains.
    EXPECT_EQ(Structure(kIdA), QStringLiteral("C,A")); // added columns first, as the alter stores them
    EXPECT_EQ(Sql(QStringLiteral("SELECT A FROM \"%1\"").arg(QString::fromLatin1(kIdA))),
              QStringLiteral("a"));
    // A second edit of the same template still lists kIdA in EditedIds only once.
    lib->EditTemplate(t, "T3", true, Stream(ChequeItems()));
    EXPECT_EQ(t.IsCheque, 1);
    EXPECT_EQ(lib->EditedIds(), QList<QByteArray>{kIdA});
    EXPECT_EQ(SavedOutline(), (std::vector<std::string>{"0 0 模板列表", "1 2 T3"}));
}

TEST_F(TemplateLibrary, MoreSavedItemsThanTheTableHoldsAreRefusedBeforeAnythingIsWritten) {
    std::vector<std::string> names;
    // The loop runs from 0 to MaxRecordFields() inclusive, giving MaxRecordFields() + 1 items,
    // exactly one more than the table takes.
    for (int i = 0; i <= MaxRecordFields(); ++i)
        names.push_back("I" + std::to_string(i));
    std::vector<ItemSpec> specs;
    for (const std::string& n : names)
        specs.push_back({ikEdit, n.c_str()});
    const QByteArray tooMany = Stream(specs);
    auto lib = Open({kIdA, kIdB});
    // Each command must raise the too-many-items refusal with the Design field; a command that
    // returns normally is a failure.
    const auto refused = [](auto&& command) {
        try {
            command();
            ADD_FAILURE() << "not refused";
        } catch (const TLibraryRefusal& r) {
            EXPECT_EQ(r.Message(), QStringLiteral("模板中需要保存的打印项太多（最多 1996 个）！"));
            EXPECT_EQ(r.Field(), TLibraryRefusal::Design);
        }
    };
    refused([&] { lib->CreateTemplate(lib->Root(), "T", false, tooMany); });
    refused([&] { lib->ImportTemplate(lib->Root(), "T", false, tooMany); });
    EXPECT_FALSE(QFile::exists(Tpl(kIdA)));
    EXPECT_FALSE(QFile::exists(Tpl(kIdB)));
    // ".tables" lists only TableStructure, so neither refused command made a table, wrote a .tpl
    // file, or created the tree file.
    EXPECT_EQ(Sql(QStringLiteral(".tables")), QStringLiteral("TableStructure"));
    EXPECT_FALSE(QFile::exists(Trees()));

    // An edit: file, table and node stay as they were.
    auto again = Open({kIdA});
    TKxNode& t = again->CreateTemplate(again->Root(), "T", false, Stream({{ikEdit, "A"}}));
    const QByteArray file = FileBytes(Tpl(kIdA));
    // An edit with too many items is refused before anything is written: the file bytes, the
    // columns, the name and EditedIds stay as they were after the create.
    refused([&] { again->EditTemplate(t, "T2", false, tooMany); });
    EXPECT_EQ(FileBytes(Tpl(kIdA)), file);
    EXPECT_EQ(Columns(kIdA), QStringLiteral("__fld0__,__fld1__,__fld2__,__fld3__,A"));
    EXPECT_EQ(t.Name, "T");
    EXPECT_TRUE(again->EditedIds().isEmpty());
}

TEST_F(TemplateLibrary, DeleteTakesEveryAliasTheFileAndTheTable) {
    auto lib = Open();
    // With the default ids, t gets kIdA and u gets kIdB.
    TKxNode& t = lib->CreateTemplate(lib->Root(), "T", false, Stream({{ikEdit, "A"}}));
    TKxNode& u = lib->CreateTemplate(lib->Root(), "U", false, Stream({{ikEdit, "A"}}));
    lib->SetAlias(t, Cp("甲"));
    lib->SetAlias(u, Cp("乙"));
    // A template may have several aliases; each SetAlias appends a row, so t ends up with rows one
    // and three.
    lib->SetAlias(t, Cp("丙"));
    ASSERT_EQ(FileBytes(Aliases()),
              Cp("甲=") + kIdA + "\r\n" + Cp("乙=") + kIdB + "\r\n" + Cp("丙=") + kIdA + "\r\n");

    // Deleting t removes both of its alias rows while u's row stays, and also removes t's .tpl
    // file, its table and its TableStructure entry.
    lib->DeleteTemplate(t);
    EXPECT_EQ(FileBytes(Aliases()), Cp("乙=") + kIdB + "\r\n");
    EXPECT_EQ(lib->Aliases().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(Tpl(kIdA)));
    EXPECT_EQ(Columns(kIdA), QString());
    EXPECT_EQ(Structure(kIdA), QString());
    EXPECT_EQ(SavedOutline(), (std::vector<std::string>{"0 0 模板列表", "1 2 U"}));
    // Its file already gone: the node goes all the same.
    QFile::remove(Tpl(kIdB));
    lib->DeleteTemplate(u);
    EXPECT_TRUE(lib->Root().Children().empty());
}

TEST_F(TemplateLibrary, ExportCopiesWholeAndNeverOntoItself) {
    auto lib = Open();
    TKxNode& t = lib->CreateTemplate(lib->Root(), "T", false, Stream({{ikEdit, "A"}}));
    const QByteArray bytes = FileBytes(Tpl(kIdA));
    const QString self = QStringLiteral("不能导出到模板自身的文件！");
    // The export target is compared with the template's own file after the path is resolved: the
    // same path, a path that goes up and back into the folder, and a symbolic link to the file are
    // all refused, and the template file keeps its bytes.
    EXPECT_EQ(RefusalOf([&] { lib->ExportTemplate(t, Tpl(kIdA)); }), self);
    EXPECT_EQ(RefusalOf([&] {
                  lib->ExportTemplate(t, GetDataDir() + QStringLiteral("../Data/") +
                                             QString::fromLatin1(kIdA) + QStringLiteral(".tpl"));
              }),
              self);
    ASSERT_TRUE(QFile::link(Tpl(kIdA), root_.filePath(QStringLiteral("link.tpl"))));
    EXPECT_EQ(RefusalOf([&] { lib->ExportTemplate(t, root_.filePath(QStringLiteral("link.tpl"))); }), self);
    EXPECT_EQ(FileBytes(Tpl(kIdA)), bytes);

    const QString target = root_.filePath(QStringLiteral("out.tpl"));
    // The old target is longer than the export, so matching bytes afterwards prove the file is
    // replaced whole with no old tail left.
    WriteBytes(target, "an older, longer file that is replaced whole");
    lib->ExportTemplate(t, target);
    EXPECT_EQ(FileBytes(target), bytes);
    // A target that cannot be written stays as it was and the reason is told.
    const QString folder = root_.filePath(QStringLiteral("folder.tpl"));
    QDir().mkpath(folder);
    // A folder cannot be written as a file: the export raises some error, and the folder is still
    // there.
    EXPECT_NE(ErrorOf([&] { lib->ExportTemplate(t, folder); }), "<no error>");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(TemplateLibrary, AliasesFollowTheFileAndTheCaption) {
    auto lib = Open();
    TKxNode& t = lib->CreateTemplate(lib->Root(), Cp("转账支票"), false, Stream({{ikEdit, "A"}}));
    // Empty or blank aliases are refused, as are ones holding "=" or a line break, the characters
    // that separate alias from id and one row from the next in the file; none of these creates the
    // alias file.
    for (const char* bad : {"", "  ", "a=b", "a\rb", "a\nb"})
        EXPECT_EQ(RefusalOf([&] { lib->SetAlias(t, bad); }), AliasRefusalText()) << bad;
    EXPECT_FALSE(QFileInfo::exists(Aliases()));
    EXPECT_FALSE(lib->MyTempChanged());

    lib->SetAlias(t, Cp("日常"));
    EXPECT_TRUE(lib->MyTempChanged());
    EXPECT_EQ(FileBytes(Aliases()), Cp("日常=") + kIdA + "\r\n");
    // With an alias the node's caption gains the alias and its image changes from 2 to 3, and
    // AliasTemplate(0) finds t from the first row.
    EXPECT_EQ(ManagerNodeCaption(t, lib->Aliases()), Cp("转账支票 别名为: 日常"));
    EXPECT_EQ(ManagerNodeImage(t, lib->Aliases()), 3);
    EXPECT_EQ(lib->AliasTemplate(0), &t);

    // Removing the only alias returns its row, 0, and leaves an empty alias file, not a missing
    // one.
    EXPECT_EQ(lib->RemoveAlias(t), 0);
    EXPECT_EQ(FileBytes(Aliases()), QByteArray());
    EXPECT_EQ(ManagerNodeCaption(t, lib->Aliases()), Cp("转账支票"));
    EXPECT_EQ(ManagerNodeImage(t, lib->Aliases()), 2);
}

TEST_F(TemplateLibrary, AnAliasRowWhoseTemplateIsGoneIsFoundNowhereAndRemoved) {
    // Row 0 names kIdB, which no node in the empty tree has, and row 1 holds two "=" signs.
    WriteBytes(Aliases(), Cp("甲=") + kIdB + "\r\nx=y=z\r\n");
    auto lib = Open();
    EXPECT_EQ(lib->AliasTemplate(0), nullptr);
    EXPECT_EQ(lib->AliasTemplate(1), nullptr);
    // A row number past the end also gives nullptr rather than failing.
    EXPECT_EQ(lib->AliasTemplate(7), nullptr);
    // Removing row 0 rewrites the file with the other row kept exactly, "x=y=z" included.
    lib->RemoveAliasRow(0);
    EXPECT_EQ(FileBytes(Aliases()), QByteArray("x=y=z\r\n"));
    EXPECT_TRUE(lib->MyTempChanged());
}

// Each statement of a create or an alter fails in turn, and the .tpl path cannot be written:
// nothing half done stays behind.
TEST_F(TemplateLibrary, FailuresLeaveNoHalfTemplateBehind) {
    // v2 keeps A, drops B and adds C and D, so the edit both adds and removes columns.
    const QByteArray v1 = Stream({{ikEdit, "A"}, {ikEdit, "B"}});
    const QByteArray v2 = Stream({{ikEdit, "A"}, {ikDate, "C"}, {ikCheck, "D"}});

    // Create: count its statements first.
    int statements = 0;
    {
        // The probe uses kIdB and is deleted afterwards, so kIdA's file and table are still absent
        // when the loop starts.
        auto lib = Open({kIdB});
        SetStatementHook([&](int, const QString&) { ++statements; });
        lib->CreateTemplate(lib->Root(), "probe", false, v1);
        SetStatementHook(nullptr);
        lib->DeleteTemplate(*lib->Root().Children().at(0));
    }
    // More than three statements means the loop below fails the create at several different
    // points, not just the first.
    ASSERT_GT(statements, 3);
    for (int fail = 1; fail <= statements; ++fail) {
        SCOPED_TRACE(fail);
        auto lib = Open({kIdA});
        int n = 0;
        SetStatementHook([&](int, const QString& sql) {
            // Counting starts at one for each fresh library; a ROLLBACK statement is never made to
            // fail, so the library's own rollback can still undo the work.
            if (++n == fail && sql != QStringLiteral("ROLLBACK"))
                throw std::runtime_error("injected");
        });
        EXPECT_EQ(ErrorOf([&] { lib->CreateTemplate(lib->Root(), "T", false, v1); }), "injected");
        SetStatementHook(nullptr);
        // Whichever statement fails, no .tpl file, table, TableStructure row, node or tree entry
        // may remain.
        EXPECT_FALSE(QFileInfo::exists(Tpl(kIdA)));
        EXPECT_EQ(Columns(kIdA), QString());
        EXPECT_EQ(Structure(kIdA), QString());
        EXPECT_TRUE(lib->Root().Children().empty());
        EXPECT_EQ(SavedOutline(), std::vector<std::string>{"0 0 模板列表"});
    }

    // Alter of an existing template.
    auto lib = Open({kIdA});
    TKxNode& t = lib->CreateTemplate(lib->Root(), "T", false, v1);
    const QByteArray tree = FileBytes(Trees());
    statements = 0;
    {
        // The alter's statements are counted by changing the table to v2 and back to v1 straight
        // through, with the hook switched off for the way back.
        SetStatementHook([&](int, const QString&) { ++statements; });
        WriteTemplateAndTable(kIdA, v2, false);
        SetStatementHook(nullptr);
        WriteTemplateAndTable(kIdA, v1, false);
    }
    // The expected columns and Structure are taken after that round trip, since the table is then
    // compared with this state rather than with the state right after the create.
    const QString columnsAfterProbe = Columns(kIdA);
    const QString structure = Structure(kIdA);
    bool commitFailed = false;
    for (int fail = 1; fail <= statements; ++fail) {
        SCOPED_TRACE(fail);
        std::string lastSql;
        int n = 0;
        SetStatementHook([&](int, const QString& sql) {
            if (++n == fail && sql != QStringLiteral("ROLLBACK")) {
                lastSql = sql.toStdString();
                throw std::runtime_error("injected");
            }
        });
        EXPECT_EQ(ErrorOf([&] { lib->EditTemplate(t, "T2", false, v2); }), "injected");
        SetStatementHook(nullptr);
        EXPECT_EQ(Columns(kIdA), columnsAfterProbe);
        EXPECT_EQ(Structure(kIdA), structure);
        EXPECT_EQ(t.Name, "T");
        EXPECT_EQ(FileBytes(Trees()), tree);
        // The commit too: the new file replaces the old one only after it.
        EXPECT_EQ(FileBytes(Tpl(kIdA)), v1);
        EXPECT_TRUE(lib->EditedIds().isEmpty());
        // At least one run must have failed exactly on COMMIT, which shows the old .tpl file is
        // still replaced only after the commit.
        commitFailed = commitFailed || lastSql == "COMMIT";
    }

    EXPECT_TRUE(commitFailed);

    // The .tpl path is a folder: neither a new nor an edited template gets anywhere.
    QDir().mkpath(Tpl(kIdB));
    auto lib2 = Open({kIdB});
    EXPECT_NE(ErrorOf([&] { lib2->CreateTemplate(lib2->Root(), "N", false, v1); }), "<no error>");
    EXPECT_EQ(Columns(kIdB), QString());
    EXPECT_EQ(Structure(kIdB), QString());
    // The one child is T from earlier; the refused "N" added no node, table or Structure row.
    EXPECT_EQ(lib2->Root().Children().size(), 1u);
    EXPECT_TRUE(QFileInfo(Tpl(kIdB)).isDir());

    // The same trick on an existing template: the edit fails, the table keeps its columns and
    // Structure, and EditedIds stays empty.
    QFile::remove(Tpl(kIdA));
    QDir().mkpath(Tpl(kIdA));
    TKxNode& t2 = *lib2->Root().Children().at(0);
    EXPECT_NE(ErrorOf([&] { lib2->EditTemplate(t2, "T2", false, v2); }), "<no error>");
    EXPECT_EQ(Columns(kIdA), columnsAfterProbe);
    EXPECT_EQ(Structure(kIdA), structure);
    EXPECT_TRUE(lib2->EditedIds().isEmpty());
}

// On a full disk every save of the library fails with the file and the reason; files, table,
// tree and aliases stay as they were and no temporary file is left. The template files lie on
// the full disk through links, Data.db beside them on the ordinary one, so the table change
// succeeds and must be rolled back.
TEST_F(TemplateLibrary, AFullDiskChangesNothing) {
    // FullFolder provides a folder that can be filled for a while; its files are reached through
    // onFull.
    kxtest::FullFolder full;
    const auto onFull = [&](const char* name) { return QString::fromStdString(full.File(name)); };
    const QByteArray v1 = Stream({{ikEdit, "A"}, {ikEdit, "B"}});
    const QByteArray v2 = Stream({{ikEdit, "A"}, {ikDate, "C"}, {ikCheck, "D"}});
    // This library is built with explicit paths for the tree and alias files, both on the full
    // folder, unlike the default files Open() uses.
    TTemplateLibrary lib(onFull("Templates.dat"), onFull("MyTemp.dat"));
    lib.SetIdSource(IdsInTurn({kIdA, kIdB}));
    TKxNode& t = lib.CreateTemplate(lib.Root(), "T", false, v1);
    lib.SetAlias(t, "a");
    // A's template file is moved onto the full folder and linked back; B's link points at a file
    // that does not exist yet, where the next new template goes.
    ASSERT_TRUE(QFile::rename(Tpl(kIdA), onFull("A.tpl")));
    ASSERT_TRUE(QFile::link(onFull("A.tpl"), Tpl(kIdA)));
    ASSERT_TRUE(QFile::link(onFull("B.tpl"), Tpl(kIdB))); // where the next new template goes
    WriteBytes(onFull("out.tpl"), "old export");
    const QString columns = Columns(kIdA);
    const QString structure = Structure(kIdA);
    // The bytes of every file on the full folder are kept, to check after each failed save.
    std::map<QString, QByteArray> before;
    for (const char* name : {"Templates.dat", "MyTemp.dat", "A.tpl", "out.tpl"})
        before[onFull(name)] = FileBytes(onFull(name));

    const struct {
        const char* what;
        std::function<void()> save;
        QString message; // the head of the error
        bool tableFirst; // changes the table before the file
    } rows[] = {
        {"new group", [&] { lib.NewGroup(lib.Root(), "G"); },
         "无法保存模板列表文件：" + onFull("Templates.dat"), false},
        {"set alias", [&] { lib.SetAlias(t, "b"); }, "无法保存我的模板文件：" + onFull("MyTemp.dat"), false},
        {"edit template", [&] { lib.EditTemplate(t, "T2", false, v2); }, "无法保存模板文件：" + Tpl(kIdA),
         true},
        {"new template", [&] { lib.CreateTemplate(lib.Root(), "N", false, v2); },
         "无法保存模板文件：" + Tpl(kIdB), true},
        {"export template", [&] { lib.ExportTemplate(t, onFull("out.tpl")); },
         "无法写入文件：" + onFull("out.tpl"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The folder's entries are listed before each save, so a temporary file left behind shows
        // up as a new entry.
        const std::set<std::string> entries = full.Entries();
        std::string error;
        {
            // The folder is full only while filled exists; it is released before the checks below.
            const kxtest::FullFolder::Full filled(full);
            error = ErrorOf(row.save);
        }
        // Without a tmpfs the file-size limit stops the database first: its own message.
        if (full.Mounted() || !row.tableFirst) {
            const std::string head = (row.message + QStringLiteral("\r\n")).toStdString();
            EXPECT_EQ(error, head + kx::ErrnoReasonString(full.Errno()).toStdString());
        } else {
            EXPECT_NE(error, "<no error>");
        }
        EXPECT_EQ(full.Entries(), entries);
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(FileBytes(path), bytes) << path.toStdString();
        EXPECT_EQ(Columns(kIdA), columns);
        EXPECT_EQ(Structure(kIdA), structure);
        EXPECT_EQ(Columns(kIdB), QString());
        EXPECT_EQ(Structure(kIdB), QString());
        EXPECT_EQ(t.Name, "T");
        // The root still holds only T: the failed new group and new template left no node, and the
        // failed alias left one alias.
        EXPECT_EQ(lib.Root().Children().size(), 1u);
        EXPECT_EQ(lib.Aliases().size(), 1u);
        EXPECT_TRUE(lib.EditedIds().isEmpty());
    }
}

// The library's files are the user's own: new ones are made 0600 whatever the umask, an export
// is made as any file, and a file that exists keeps its mode.
TEST_F(TemplateLibrary, NewFilesArePrivateAndOldFilesKeepTheirMode) {
    // Returns the permission bits of the file, or 0 if stat fails.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    const QByteArray v1 = Stream({{ikEdit, "A"}});
    // The same checks run with umask 000 and 022, so the 0600 of the library's files cannot come
    // from the umask.
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        SCOPED_TRACE(mask);
        for (const QString& f : {Trees(), Aliases(), Tpl(kIdA), Data(QStringLiteral("out.tpl"))})
            QFile::remove(f);
        DropPrintRecordTable(QString::fromLatin1(kIdA));
        // The umask is set only around the commands that create the files and is then put back as
        // it was.
        const mode_t old = ::umask(mask);
        auto lib = Open({kIdA});
        TKxNode& t = lib->CreateTemplate(lib->Root(), "T", false, v1);
        lib->SetAlias(t, "a");
        lib->ExportTemplate(t, Data(QStringLiteral("out.tpl")));
        ::umask(old);
        for (const QString& f : {Trees(), Aliases(), Tpl(kIdA)})
            EXPECT_EQ(modeOf(f), 0600u) << f.toStdString();
        // The export follows the umask like any new file: 0666 with the mask's bits cleared, 0644
        // under 022.
        EXPECT_EQ(modeOf(Data(QStringLiteral("out.tpl"))), 0666u & ~mask);

        for (const QString& f : {Trees(), Aliases(), Tpl(kIdA)})
            ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        lib->EditTemplate(t, "T2", false, v1);
        lib->RemoveAlias(t);
        for (const QString& f : {Trees(), Aliases(), Tpl(kIdA)})
            EXPECT_EQ(modeOf(f), 0640u) << f.toStdString();
    }
}

} // namespace
