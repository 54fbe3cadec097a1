// kxlibrary: the template library files through the program's own reader and writer, for tests
// and reviews (tests/app/read_library.py is the independent reader it is compared with).
//
//   kxlibrary tree FILE          Templates.dat, one line per node: depth kind ischeque fileid name
//                                (fileid "-" when empty, texts as UTF-8)
//   kxlibrary roundtrip IN OUT   reads Templates.dat IN and writes it to OUT
//   kxlibrary aliases FILE       MyTemp.dat, "alias<TAB>fileid" per entry
//   kxlibrary addgroups TREE ALIASES PREFIX COUNT
//                                one library open on the two files adds the groups PREFIX1 …
//                                PREFIXCOUNT under the root, one command each (as the manager)
//
// Exit 0 on success; 1 with the message on stderr for a damaged or unreadable file (tree prints
// the nodes read before the damage first); 2 for a wrong command line.
#include "untTemplateLibrary.h"

#include "kx/AtomicFile.h"
#include "kx/QtBytes.h"

#include <QString>

#include <cstdio>
#include <exception>

namespace {

void Print(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void Fail(const QString& message) {
    std::fflush(stdout);
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

int Tree(const QString& path) {
    const TTemplateTreeLoad load = ReadTemplateTree(path);
    if (load.NodesRead > 0) {
        for (const TKxNode* node : TreeNodes(*load.Root))
            Print(QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(node->Depth())
                      .arg(node->Kind)
                      .arg(node->IsCheque)
                      .arg(node->FileId.isEmpty() ? QStringLiteral("-") : kx::FromCp936(node->FileId),
                           kx::FromCp936(node->Name)));
    }
    if (!load.Complete()) {
        Fail(load.Error);
        return 1;
    }
    return 0;
}

int RoundTrip(const QString& in, const QString& out) {
    const TTemplateTreeLoad load = ReadTemplateTree(in);
    if (!load.Complete()) {
        Fail(load.Error);
        return 1;
    }
    SaveTemplateTree(*load.Root, out);
    return 0;
}

int Aliases(const QString& path) {
    for (const TMyTempLine& line : ReadMyTemp(path))
        Print(kx::FromCp936(line.Alias) + QLatin1Char('\t') + kx::FromCp936(line.FileId));
    return 0;
}

int AddGroups(const QString& tree, const QString& aliases, const QString& prefix, int count) {
    TTemplateLibrary lib(tree, aliases);
    for (int i = 1; i <= count; ++i)
        lib.NewGroup(lib.Root(), *kx::ToCp936(prefix + QString::number(i)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    auto arg = [argv](int i) { return QString::fromLocal8Bit(argv[i]); };
    try {
        const QString command = argc > 1 ? arg(1) : QString();
        if (command == QLatin1String("tree") && argc == 3)
            return Tree(arg(2));
        if (command == QLatin1String("roundtrip") && argc == 4)
            return RoundTrip(arg(2), arg(3));
        if (command == QLatin1String("aliases") && argc == 3)
            return Aliases(arg(2));
        if (command == QLatin1String("addgroups") && argc == 6)
            return AddGroups(arg(2), arg(3), arg(4), arg(5).toInt());
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        return 1;
    }
    std::fputs("usage: kxlibrary tree FILE | roundtrip IN OUT | aliases FILE\n", stderr);
    return 2;
}
