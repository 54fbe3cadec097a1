#pragma once
// The cell-picture dialog "设置单元格图片": one of the sheet's pictures for a cell, stretched or
// placed by a horizontal and a vertical alignment. OK gives 1 with Name() and Placement();
// Cancel, Esc and the close box give 2.
#include <QByteArray>
#include <QDialog>

#include <cstdint>

class CKXGridSheet;
class CKXPicView;
class QCheckBox;
class QComboBox;
class QPushButton;

class CSetPicForCell : public QDialog {
    Q_OBJECT

public:
    // Preset with a picture's name (empty: none chosen) and a placement code: below 9 vertical x 3
    // + horizontal, 9 or more stretched.
    CSetPicForCell(const CKXGridSheet& sheet, const QByteArray& name, std::int32_t placement,
                   QWidget* parent = nullptr);

    // After OK: the picture's stored name and the placement, 9 when stretched.
    const QByteArray& Name() const { return name_; }
    std::int32_t Placement() const;

    void reject() override;

    QComboBox* cboxPicture;
    CKXPicView* picView;
    QCheckBox* chkStretch;
    QComboBox* cboxHorz;
    QComboBox* cboxVert;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void PictureChosen(int index);
    void StretchToggled(bool on);
    void OkClick();

    const CKXGridSheet& sheet_;
    QByteArray name_;
};
