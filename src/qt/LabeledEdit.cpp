#include "qt/LabeledEdit.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <climits>

namespace vesk::qt {

TLabeledEdit::TLabeledEdit(QWidget* parent, const design::TControl& design)
    : QLineEdit(parent),
      EditLabel(new QLabel(parent)),
      fAlignment(design.Alignment),
      fNumbersOnly(design.NumbersOnly) {
    setObjectName(QString::fromLatin1(design.Name));
    setText(QString::fromUtf16(design.Text));
    setMaxLength(INT_MAX);
    setAlignment(design.Alignment == design::TAlignment::Right ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
    EditLabel->setObjectName(objectName() + QStringLiteral("Label"));
    EditLabel->setText(QString::fromUtf16(design.LabelCaption));
    EditLabel->setTextFormat(Qt::PlainText);
    EditLabel->setBuddy(this);
    EditLabel->setFocusPolicy(Qt::NoFocus);
    EditLabel->setGeometry(design.LabelBounds.Left, design.LabelBounds.Top,
                           design.LabelBounds.Width, design.LabelBounds.Height);
    fLabelSize = {design.LabelBounds.Width, design.LabelBounds.Height};
    EditLabel->installEventFilter(this);
}

void TLabeledEdit::FocusFromKeyboard() {
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

bool TLabeledEdit::eventFilter(QObject* watched, QEvent* event) {
    // the label's access key
    if (watched == EditLabel && event->type() == QEvent::Shortcut) {
        FocusFromKeyboard();
        return true;
    }
    // a new font for the label: measured again
    if (watched == EditLabel && event->type() == QEvent::FontChange) MeasureLabel();
    return QLineEdit::eventFilter(watched, event);
}

void TLabeledEdit::MeasureLabel() {
    const QFontMetrics metrics(EditLabel->font());
    const QString shown =
        QString::fromStdU16String(design::DisplayedCaption(EditLabel->text().toStdU16String()));
    fLabelSize = {metrics.horizontalAdvance(shown), metrics.height()};
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
    const design::TRect r =
        design::PlaceLabel({x(), y(), width(), height()}, fAlignment, fLabelSize);
    EditLabel->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceLabel();
}

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// What a field would insert from this key press and is not a digit.
bool TypesANonDigit(const QKeyEvent& event) {
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    for (QChar c : event.text()) {
        if (IsDigit(c)) continue;
        // the line edit takes format characters even with Ctrl, other printables only without
        if (c.category() == QChar::Other_Format || (c.isPrint() && !ctrl)) return true;
    }
    return false;
}

bool TypesText(const QKeyEvent& event) {
    for (QChar c : event.text())
        if (c.isPrint() || c.category() == QChar::Other_Format) return true;
    return false;
}

}  // namespace

void TLabeledEdit::keyPressEvent(QKeyEvent* event) {
    // As in a Windows edit control, Alt+letter never types; AltGr is not Alt on X11 and types.
    // The port field refuses typed non-digits; shortcuts such as paste still work.
    if (((event->modifiers() & Qt::AltModifier) && TypesText(*event)) ||
        (fNumbersOnly && TypesANonDigit(*event))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TLabeledEdit::inputMethodEvent(QInputMethodEvent* event) {
    QString digits;
    if (fNumbersOnly) {
        for (QChar c : event->commitString())
            if (IsDigit(c)) digits += c;
    }
    if (!fNumbersOnly || digits == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // an input method's commit is typing too: only its digits go in
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(digits, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

}  // namespace vesk::qt
