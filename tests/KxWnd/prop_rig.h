#pragma once
// Shared by the property model, inspector and designer dialog suites: a design canvas that
// counts its repaints, items added to it as the canvas owns them, code page 936 literals and
// the tab-separated tables of this folder.
#include "untKxWnd.h"

#include "ScriptedDialogService.h"

#include "kx/QtBytes.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace proptest {

// Counts the repaints the properties ask for.
class CountingCanvas : public TKxWnd {
public:
    using TKxWnd::TKxWnd;
    void Repaint() override {
        ++Repaints;
        TKxWnd::Repaint();
    }
    int Repaints = 0;
};

inline QByteArray Gbk(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

// A new item of the kind on the canvas, owned by it as a drawn item is.
template <class T = TKxItem> T& AddItem(TKxWnd& canvas, TKxItemKind kind, const char* name = nullptr) {
    TKxItem& item = canvas.AddItem(CreateItem(kind));
    item.Owner = &canvas;
    if (name)
        VisitItem(item, [&](auto& it) {
            if constexpr (KxRecordedItem<decltype(it)>)
                it.Name = Gbk(name);
        });
    return dynamic_cast<T&>(item);
}

// The rows of a tab-separated table; lines starting with "#" are comments. Fields keep their
// blanks.
inline std::vector<QStringList> ReadTable(const char* path) {
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    std::vector<QStringList> rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        rows.push_back(QString::fromUtf8(line).split(QLatin1Char('\t')));
    }
    return rows;
}

} // namespace proptest
