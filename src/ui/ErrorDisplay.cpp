/*
 * Turns an exception that escaped a handler into a modal Qt box whose content can be copied as
 * text. ShowFailure asks ErrorDisplayText for the words, then gives them to the stored hook if one
 * is set, or else to a TCopyableMessageBox. Both routes pass the words through BoxText; only the
 * box route puts the focus back afterwards.
 */
#include "ErrorDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "ErrorText.h"

namespace vesk {
namespace {

TErrorBoxHook& Hook() {
    static TErrorBoxHook hook;
    return hook;
}

}  // namespace

void SetErrorBoxHook(TErrorBoxHook hook) { Hook() = std::move(hook); }

QString BoxText(const std::u16string& text) {
    QString shown = QString::fromStdU16String(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QString TCopyableMessageBox::CopyText() const {
    const QString dashes(27, QLatin1Char('-'));
    QString buttonsLine;
    // text() gives a copy, so removing the ampersand leaves the button itself alone: "&OK" adds
    // "OK" and three spaces.
    for (const QAbstractButton* b : buttons()) buttonsLine += b->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
    return dashes + '\n' + windowTitle() + '\n' + dashes + '\n' + text() + '\n' + dashes + '\n' + buttonsLine + '\n' +
           dashes + '\n';
}

void TCopyableMessageBox::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(CopyText());
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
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
    // The box runs its own event loop, in which this widget may be deleted; the QPointer then
    // turns null and the refocusing is skipped.
    QPointer<QWidget> focused = QApplication::focusWidget();
    TCopyableMessageBox box(QMessageBox::Critical, ApplicationTitle, BoxText(*text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QApplication::beep();
    box.exec();
    if (focused) {
        focused->activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vesk
