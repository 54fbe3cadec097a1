#pragma once
// Page setup of the designer, "模板设置": the page size in whole millimetres, the page colour and
// the background picture. The caller fills it from the canvas's page and, on 1, sets the page.
#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The largest page side the dialog takes: 8669 mm is 32765 units, within the canvas's 32767.
inline constexpr int kMaxPageMm = 8669;

// Units <-> whole millimetres at the template's measure (kx::Units), halves to even.
int PageUnitsToMm(std::int32_t units);
std::int32_t PageMmToUnits(int mm);

// What the size fields take. IntegerOnly: "模板的宽度和高度必须是整数类型！" for anything but
// [+|-]digits (trimmed, within 32 bits); OutOfRange: "模板的宽度和高度必须在1到8669毫米之间！".
enum class TPageSizeCheck { Ok, NotInteger, OutOfRange };
TPageSizeCheck CheckPageSize(const QString& width, const QString& height, int* widthMm = nullptr,
                             int* heightMm = nullptr);

class TfrmTempSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTempSet(QWidget* parent = nullptr);

    // The page as the canvas has it: sides in units, 0x00BBGGRR colour, the background or a null
    // image without one.
    void SetPage(std::int32_t width, std::int32_t height, std::uint32_t colour, const QImage& picture);
    // After 1: the sides in units.
    std::int32_t PageWidth() const { return width_; }
    std::int32_t PageHeight() const { return height_; }
    std::uint32_t Colour() const { return colour_; }
    // The picture shown; null when none is.
    QImage Picture() const { return hasPicture_ ? picture_ : QImage(); }

    QLineEdit* edtTempHeight = nullptr;
    QLineEdit* edtTempWidth = nullptr;
    QLabel* pnlBkColor = nullptr;
    QPushButton* btnSetBkColor = nullptr;
    QLabel* pnlBkPic = nullptr; // "无背景图片" behind the picture
    QLabel* imgBkPic = nullptr;
    QPushButton* btnSetBkPic = nullptr;
    QPushButton* btnClearBkPic = nullptr;
    QPushButton* bbtnOK = nullptr;
    QPushButton* bbtnCancel = nullptr;

public slots:
    void reject() override;

private:
    void bbtnOKClick();
    void btnSetBkColorClick();
    void btnSetBkPicClick();
    void btnClearBkPicClick();
    void ShowColour();
    void ShowPicture(const QImage& picture);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t colour_ = 0xFFFFFF;
    QImage picture_;
    bool hasPicture_ = false;
};
