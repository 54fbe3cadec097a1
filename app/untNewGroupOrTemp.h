#pragma once
// The group and template dialog of the library manager: a group's name, or a template's name,
// cheque mark and design with a preview. OK hands the entries to the caller's Commit, which
// carries the command out (TTemplateLibrary) or refuses it.
//
// A template's name and design are never lost to a stray key: while they differ from what the
// dialog opened with, Esc does nothing and the close box asks "是否保存所做的修改？" (是 = 确定,
// 否 = close, 取消 = stay). "取消" discards without asking.
#include "untTemplateLibrary.h"

#include "kx/FileStamp.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TKxWnd;

// OK of the library's dialogs: runs commit; a TLibraryRefusal is shown with ShowInfo and focus
// gets its field (the dialog stays open, answer false); any other error is shown with
// ShowError(errorPrefix + message) and the dialog closes with 2. Success closes it with 1.
bool CommitOrRefuse(QDialog& dlg, const std::function<void()>& commit,
                    const std::function<void(TLibraryRefusal::TField)>& focus, const QString& errorPrefix);

class TfrmNewGroupOrTemp : public QDialog {
    Q_OBJECT
public:
    // The four uses: the caption and the one group box each needs.
    enum TMode { NewGroup, EditGroup, NewTemplate, EditTemplate };
    explicit TfrmNewGroupOrTemp(TMode mode, QWidget* parent = nullptr);

    TMode Mode() const { return mode_; }
    bool IsGroup() const { return mode_ == NewGroup || mode_ == EditGroup; }
    // The edited template's file id (edit mode).
    QByteArray FileId;
    // Edit mode: what the template's file was when the preview read it; the caller saves over
    // that version only (SaveAskingOverOtherChanges).
    kx::FileStamp TemplateRead;

    // Edit mode: the node's id, name and cheque mark, and the preview loaded from its file; what
    // the dialog holds then is the unchanged state.
    void EditTemplateOf(const TKxNode& node);
    // Template modes: the name, the cheque mark or the preview's design differ from what the
    // dialog opened with (MarkUnchanged). Never for a group.
    bool HasUnsavedChanges() const;
    void MarkUnchanged();

    // Called by OK with the name as typed (code page 936) and, for a template, the cheque mark and
    // the preview's template stream. A TLibraryRefusal keeps the dialog open (shown, and the focus
    // where its field says); any other error is shown and closes the dialog with 2.
    std::function<void(const QByteArray& name, bool isCheque, const QByteArray& stream)> Commit;

    QGroupBox* gbGroup = nullptr; // 模板组信息
    QLineEdit* edtGroupName = nullptr;
    QGroupBox* gbTemp = nullptr; // 模板信息
    QLineEdit* edtTempName = nullptr;
    QCheckBox* ckbChequeTemp = nullptr;
    TKxWnd* kxWndPreview = nullptr;
    QPushButton* btnDesign = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // The close box: asks while HasUnsavedChanges (是 runs 确定, whose refusal keeps the dialog).
    void reject() override;

protected:
    // Esc closes with 2 only without unsaved changes; with them it does nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnDesignClick();
    void btnOkClick();

    TMode mode_;
    QString unchangedName_;
    bool unchangedCheque_ = false;
    QByteArray unchangedStream_;
};
