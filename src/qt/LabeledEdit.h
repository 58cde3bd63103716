// A single-line field with a caption label of its own, as the window's three fields are.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include "design/DesignData.h"

namespace vesk::qt {

// A single-line field with a caption label of its own, placed over it.
class TLabeledEdit : public QLineEdit {
public:
    TLabeledEdit(QWidget* parent, const design::TControl& design);
    QLabel* EditLabel;
    // Sizes the label to its text in its current font, then places it.
    void MeasureLabel();
    // Sizes the label as the layout measured it, then places it.
    void SetLabelSize(design::TTextSize size) {
        fLabelSize = size;
        PlaceLabel();
    }
    // Places the label over the field: 3 pixels above, flush with the field's aligned edge.
    void PlaceLabel();
    // Focus by a key: the whole text selected, even when the field had the focus already.
    void FocusFromKeyboard();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    design::TAlignment fAlignment;
    bool fNumbersOnly;
    design::TTextSize fLabelSize;
};

}  // namespace vesk::qt
