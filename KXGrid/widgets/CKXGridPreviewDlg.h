#pragma once
// The print preview dialog "打印预览": a strip of page and zoom controls over the preview
// window. "打印" ends it with 1 (the caller then prints), "关闭", Esc and the close box with 2.
#include <QDialog>
#include <QIcon>

#include <cstdint>

class CKXGridPreview;
class CPrintLayout;
class QComboBox;
class QLineEdit;
class QPushButton;

class CKXGridPreviewDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kStripHeight = 26;

    // The layout is not owned and must outlive the dialog.
    explicit CKXGridPreviewDlg(CPrintLayout& layout, QWidget* parent = nullptr);

    // Shows page `index` (kept within the pages) and its number.
    void ShowPage(std::int32_t index);
    // The zoom list's entries in percent.
    static const int kZoomSteps[7];

    void reject() override;

    QPushButton* btnPrint;
    QPushButton* btnFirst;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnLast;
    QLineEdit* edtPage;
    QComboBox* cboxZoom;
    QPushButton* btnClose;
    CKXGridPreview* preview;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPageNumber();

    CPrintLayout& layout_;
    bool shown_ = false;
};

// The dialog's icon: a small page.
QIcon KXPreviewIcon();
