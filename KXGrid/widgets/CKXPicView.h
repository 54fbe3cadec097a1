#pragma once
// Shows one sheet picture in the picture dialogs: centred on white, at its natural size or,
// when it is wider or taller than the view, shrunk to fit with its proportions (never
// enlarged). A picture that does not decode (a metafile) shows a grey frame.
#include <QImage>
#include <QWidget>

class CKXPicture;

class CKXPicView : public QWidget {
    Q_OBJECT

public:
    explicit CKXPicView(QWidget* parent = nullptr);

    // Not owned; null shows nothing. The owner keeps it alive while it is set and calls
    // update() after a change.
    void SetPicture(const CKXPicture* picture) { picture_ = picture; }
    const CKXPicture* Picture() const { return picture_; }
    // Where the picture is drawn in a client of that size (empty for none or a frame).
    QRect DrawnRect(const QSize& client) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CKXPicture* picture_ = nullptr;
    // The picture scaled for the last drawn rectangle.
    QImage scaled_;
    qint64 scaledKey_ = 0;
};
