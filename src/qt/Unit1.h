// The main window: host, port and mail address fields and the send button.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>

#include "design/DesignData.h"
#include "qt/LabeledEdit.h"
#include "qt/ScreenPlacement.h"
#include "sending/IdUDPClient.h"
#include "sending/SendRequest.h"
#include "texts/AnsiText.h"

namespace vesk::qt {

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
    TLabeledEdit* FieldWithAccessKey(int key) const;

    const TAnsiConverter& fCodePage;
    std::unique_ptr<TFieldTexts> fFields;
    std::array<QWidget*, 4> fControls{};           // in tab order
    std::array<TLabeledEdit*, 4> fLabeledEdits{};  // the same places; none for the button
    TScreenPlacement fPlacement;
    bool fShown = false;
};

}  // namespace vesk::qt
