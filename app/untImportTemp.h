#pragma once
// "导入模板": a template file chosen and previewed, named and marked; OK hands them to the caller's
// Commit (TTemplateLibrary::ImportTemplate), which carries the import out or refuses it.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TKxWnd;

class TfrmImportTemp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportTemp(QWidget* parent = nullptr);

    // The file loaded into the preview; empty while none was.
    const QString& FileName() const { return fileName_; }
    // Loads a template file into the preview (as "浏览(&B)" does after the chooser); false when it
    // does not read, and then no file counts as chosen.
    bool LoadFile(const QString& path);

    // Called by OK with the name as typed (code page 936), the cheque mark and the preview's
    // template stream, empty when no file was chosen. A TLibraryRefusal keeps the dialog open
    // (a missing file opens the chooser again); any other error is shown and closes it with 2.
    std::function<void(const QByteArray& name, bool isCheque, const QByteArray& stream)> Commit;

    QLineEdit* edtTempName = nullptr;
    QCheckBox* ckbChequeTemp = nullptr;
    TKxWnd* ywPreviewTemp = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void reject() override;

private:
    void btnBrowseClick();
    void btnOkClick();

    QString fileName_;
};
