#pragma once
// Page "页眉/页脚" of the page-setup dialog: the header's and the footer's text, font and
// alignment, with buttons that insert the page placeholders.
#include "CPrtParaPage.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CPrtParaPhPf : public CPrtParaPage {
    Q_OBJECT

public:
    struct Group {
        QLineEdit* edtContent = nullptr;
        QPushButton* btnFont = nullptr;
        QComboBox* cboxAlign = nullptr;
        QPushButton* btnPageNo = nullptr;
        QPushButton* btnPageCount = nullptr;
        QPushButton* btnDate = nullptr;
        QPushButton* btnTime = nullptr;
        QPushButton* btnSheetName = nullptr;
    };

    CPrtParaPhPf(const PRTPARA& para, QWidget* parent = nullptr);

    // A changed text that code page 936 cannot hold is refused.
    std::optional<KXPageRefusal> Check() const override;
    // PaperHeader and PaperFooter: text, alignment and font.
    void WriteBack(PRTPARA& result) const override;

    // The font dialog for the header (false) or the footer (true), preset from its block.
    void ChooseFont(bool isFooter);
    // The font dialog's preset for a block, and the block's fields from the chosen font at a
    // screen of `dpi` (the face is kept when the family is the preset's).
    static QFont FontPreset(const PRTHEADERFOOTER& block);
    static void TakeFont(PRTHEADERFOOTER& block, const QFont& preset, const QFont& chosen, int dpi);

    Group header;
    Group footer;

private:
    QWidget* Build(const char* title, bool isFooter);
    PRTHEADERFOOTER& Block(bool isFooter) { return isFooter ? Para.PaperFooter : Para.PaperHeader; }
    const PRTHEADERFOOTER& Block(bool isFooter) const {
        return isFooter ? Para.PaperFooter : Para.PaperHeader;
    }
    const Group& GroupOf(bool isFooter) const { return isFooter ? footer : header; }

    QString shownContent_[2]; // the texts as the edits showed them first
    int shownAlign_[2] = {0, 0};
};
