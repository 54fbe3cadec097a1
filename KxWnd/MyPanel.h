#pragma once
#include <QWidget>

// A plain panel with a grey one-pixel outline just inside its edge; the template windows
// frame their previews with it. No caption and no bevel.
class TMyPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMyPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
