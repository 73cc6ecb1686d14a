// PressDropper: swallows the mouse press now being delivered to a widget, the one whose focus
// change is under way; it goes at the first mouse event after, or once control is back in the
// event loop. A box shown while the focus leaves a field takes the release of the click that moved
// the focus; without this the press would leave the clicked button drawn down (a half click).
#pragma once

#include <QObject>

namespace pelliwick::gui {

class PressDropper : public QObject {
public:
    // Owned by `parent`; it deletes itself once done.
    explicit PressDropper(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();
};

}  // namespace pelliwick::gui
