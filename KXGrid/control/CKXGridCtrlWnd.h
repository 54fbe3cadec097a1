#pragma once
// The grid control's window ("KXGridCtrl"). In user mode it holds the tab strip and the view:
// the view at (1, 1) with the client's width - 2 and height - 30, the tab strip 28 high along
// the bottom (sizes never below 0), framed by a one-pixel line in the button-shadow colour. The
// moving keys (End, Home and the arrows, with any modifier) are claimed from the host's
// shortcuts and go to the view. In design mode it has no children and is pure red.
#include <QWidget>

class CKXGridCtrl;
class CKXGridEditor;
class CKXTabCtrl;

class CKXGridCtrlWnd : public QWidget {
    Q_OBJECT

public:
    // The view's and the tab strip's events go to ctrl, which the window does not own.
    CKXGridCtrlWnd(CKXGridCtrl* ctrl, bool userMode, QWidget* parent);
    ~CKXGridCtrlWnd() override;

    bool UserMode() const { return userMode_; }
    CKXGridEditor* View() const { return view_; }
    CKXTabCtrl* Tabs() const { return tabs_; }
    // The control lets the window go: no more calls to it.
    void ForgetControl();

    // The children's places for a client of width x height (user mode).
    static QRect ViewRect(int width, int height);
    static QRect TabsRect(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKXGridCtrl* ctrl_;
    bool userMode_;
    CKXTabCtrl* tabs_ = nullptr;
    CKXGridEditor* view_ = nullptr;
};
