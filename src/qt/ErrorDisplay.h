// The application's error display: every failure that escapes one of our handlers ends up
// here, is shown in a modal box, and the program goes on.
#pragma once

#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>

#include "design/DesignData.h"
#include "display/ErrorText.h"

class QWidget;

namespace vesk::qt {

inline const QString ApplicationTitle = QString::fromUtf16(design::ProgramName);

// Stands in for the modal box, so that a test can record what would be shown.
using TErrorBoxHook =
    std::function<void(QWidget* owner, const QString& caption, const QString& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// Shows the failure (nothing for a silent abort) and returns once the box is dismissed.
void ShowFailure(std::exception_ptr failure);

// Runs one of our handlers so that no failure unwinds into the toolkit.
template <typename F>
void Guarded(F&& handler) noexcept {
    RunGuarded(std::forward<F>(handler), ShowFailure);
}

// A message box whose whole content Ctrl+C copies, as the native one on Windows does.
class TCopyableMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    QString CopyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The box's text for display: a "\r\n" is one line break.
QString BoxText(const std::u16string& text);

// A message box as Windows shows one for an error: plain text, the error icon, one OK button
// with no icon, close only in its title bar, modal to the whole program. Returns once dismissed.
void ExecErrorBox(QWidget* owner, const QString& caption, const QString& text);

}  // namespace vesk::qt
