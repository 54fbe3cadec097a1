/*
 * Gives the print-record database a table for each library template that lacks one, and offers the
 * user a way out of a damaged database file. CreateMissingPrintRecordTables collects failures as
 * text lines instead of stopping at the first one. OfferToSetAsideDamagedDatabase uses it after
 * the swap, so the new database can take records at once.
 */
#include "untUtilityDbRepair.h"

#include "untKxNode.h"
#include "untMessage.h"
#include "untTemplateLibrary.h"
#include "untUtilityDb.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QMessageBox>

#include <exception>

QStringList CreateMissingPrintRecordTables() {
    QStringList failed;
    const TTemplateTreeLoad tree = ReadTemplateTree();
    if (!tree.Complete())
        failed << tree.Error;
    for (const TKxNode* node : TreeNodes(*tree.Root)) {
        if (!node->IsTemplate())
            continue;
        QString file;
        try {
            file = TemplateFilePath(node->FileId);
            const QString id = QString::fromLatin1(node->FileId);
            if (!PrintRecordTableExists(id))
                CreatePrintRecordTable(file, id, nullptr);
        } catch (const std::exception& e) {
            // Builds one failure line: the template's name, its file in full-width parentheses
            // when the path was found, then the error with each CRLF turned into "，" so that one
            // failure never spans lines.
            failed << kx::FromCp936(node->Name) +
                          (file.isEmpty() ? QString() : QStringLiteral("（") + file + QStringLiteral("）")) +
                          QStringLiteral("：") +
                          QString::fromUtf8(e.what()).replace(QStringLiteral("\r\n"), QStringLiteral("，"));
        }
    }
    return failed;
}

bool OfferToSetAsideDamagedDatabase(QWidget* parent, const TDbDamaged& damage) {
    if (kx::Dialogs().Message(parent, QMessageBox::Question, QStringLiteral("提示"),
                              QString::fromUtf8(damage.what()) +
                                  QStringLiteral("\r\n是否将其改名保存，并新建一个空的数据库？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    SetAsideDamagedDatabase();
    // Opens the connection again after the set-aside, so the tables below are made in the new,
    // empty database.
    DataConnection();
    const QStringList failed = CreateMissingPrintRecordTables();
    if (!failed.isEmpty())
        ShowError(QStringLiteral("新的打印记录数据库中，以下模板没有建立打印记录表：\r\n") +
                  failed.join(QStringLiteral("\r\n")));
    return true;
}
