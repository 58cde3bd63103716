#include "qt/ErrorDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QPushButton>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "display/ErrorText.h"

namespace vesk::qt {
namespace {

TErrorBoxHook& Hook() { return ErrorBoxHookSlot<TErrorBoxHook>(); }

}  // namespace

// An empty hook brings the real box back, since ShowFailure tests it before calling.
void SetErrorBoxHook(TErrorBoxHook hook) { Hook() = std::move(hook); }

QString BoxText(const std::u16string& text) {
    QString shown = QString::fromStdU16String(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Title, text and button captions stand between dashed lines; each caption loses its & marks and
// gains three spaces.
QString TCopyableMessageBox::CopyText() const {
    const QString dashes(27, QLatin1Char('-'));
    QString buttonsLine;
    for (const QAbstractButton* b : buttons())
        buttonsLine += b->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
    return dashes + '\n' + windowTitle() + '\n' + dashes + '\n' + text() + '\n' + dashes + '\n' +
           buttonsLine + '\n' + dashes + '\n';
}

void TCopyableMessageBox::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(CopyText());
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void ExecErrorBox(QWidget* owner, const QString& caption, const QString& text) {
    TCopyableMessageBox box(
        QMessageBox::Critical, caption, text, QMessageBox::Ok, owner,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // A message box otherwise guesses the format and may render a message with tags as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // some desktop styles give dialog buttons icons; a Windows message box has none
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void ShowFailure(std::exception_ptr failure) {
    // a window holding the mouse gives it up first, as on a cancelled mode
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    const auto text = ErrorDisplayText(failure);
    if (!text) return;

    QWidget* owner = QApplication::activeWindow();
    if (Hook()) {
        Hook()(owner, ApplicationTitle, BoxText(*text));
        return;
    }
    // The box runs its own event loop, in which this widget may be destroyed; the QPointer is then
    // null and the focus is left alone.
    QPointer<QWidget> focused = QApplication::focusWidget();
    QApplication::beep();
    ExecErrorBox(owner, ApplicationTitle, BoxText(*text));
    if (focused) {
        focused->activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vesk::qt
