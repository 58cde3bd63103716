// The main window: host, port and mail address fields and the send button.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "AnsiText.h"
#include "DesignData.h"
#include "IdUDPClient.h"
#include "SendRequest.h"

namespace vesk {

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

class TForm1 : public QWidget {
public:
    // codePage: the conversion of the mail address; layer: the sockets beneath IdUDPClient1.
    TForm1(const TAnsiConverter& codePage, TSocketLayer& layer);
    ~TForm1() override;

    TIdUDPClient IdUDPClient1;
    QPushButton* Button1;
    TLabeledEdit* LabeledEdit1;  // mail address
    TLabeledEdit* LabeledEdit2;  // host
    TLabeledEdit* LabeledEdit3;  // port

    void Button1Click(QObject* sender);

    // The alert sound of a blank address or host; replaceable for tests.
    std::function<void()> Alert;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToScreen();
    // Centres the window by its outer size: its own and the frame round it.
    void PlaceOnScreen(const QMargins& frame);
    void PlaceByFrameOnceKnown();
    TLabeledEdit* FieldWithAccessKey(int key) const;

    const TAnsiConverter& fCodePage;
    std::unique_ptr<TFieldTexts> fFields;
    std::array<QWidget*, 4> fControls{};           // in tab order
    std::array<TLabeledEdit*, 4> fLabeledEdits{};  // the same places; none for the button
    bool fShown = false;
    QTimer fFrameWatch;  // runs while the first placement awaits the frame
    int fFrameChecks = 0;
};

}  // namespace vesk
