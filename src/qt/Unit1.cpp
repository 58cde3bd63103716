#include "Unit1.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <xcb/xcb.h>

#include "ErrorDisplay.h"

namespace vesk {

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

TForm1::TForm1(const TAnsiConverter& codePage, TSocketLayer& layer)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      IdUDPClient1(layer),
      Alert([] { QApplication::beep(); }),
      fCodePage(codePage),
      fFields(std::make_unique<TFieldTextsOf>(
          [this] { return LabeledEdit1->text().toStdU16String(); },
          [this] { return LabeledEdit2->text().toStdU16String(); },
          [this] { return LabeledEdit3->text().toStdU16String(); })) {
    const design::TFormDesign& d = design::Form1Design();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf16(d.Caption));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont font(QString::fromLatin1(d.FontName));
    font.setPixelSize(-d.FontHeight);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    IdUDPClient1.SetHost(DefaultHost);
    IdUDPClient1.SetPort(DefaultPort);

    // the controls in tab order, as the design lists them
    const std::map<std::string_view, TLabeledEdit**> fields = {{"LabeledEdit1", &LabeledEdit1},
                                                               {"LabeledEdit2", &LabeledEdit2},
                                                               {"LabeledEdit3", &LabeledEdit3}};
    for (std::size_t i = 0; i < d.Controls.size(); ++i) {
        const design::TControl& c = d.Controls[i];
        if (c.Kind == design::TControlKind::LabeledEdit) {
            auto* field = new TLabeledEdit(this, c);
            *fields.at(c.Name) = field;
            fLabeledEdits[i] = field;
            fControls[i] = field;
        } else {
            Button1 = new QPushButton(QString::fromUtf16(c.Text), this);
            Button1->setObjectName(QString::fromLatin1(c.Name));
            Button1->setAutoDefault(false);
            Button1->setDefault(false);
            fControls[i] = Button1;
        }
        fControls[i]->setFocusPolicy(Qt::StrongFocus);
        fControls[i]->installEventFilter(this);
        if (i > 0) QWidget::setTabOrder(fControls[i - 1], fControls[i]);
    }
    connect(Button1, &QPushButton::clicked, this,
            [this] { Guarded([this] { Button1Click(Button1); }); });
    FitToScreen();
    fFrameWatch.setInterval(15);
    connect(&fFrameWatch, &QTimer::timeout, this, [this] {
        PlaceByFrameOnceKnown();
        if (++fFrameChecks >= 200) fFrameWatch.stop();
    });
}

TForm1::~TForm1() = default;

void TForm1::FitToScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    QFont base = font();
    const design::TLayout layout = design::FitLayout(
        dpi,
        [&](int pixelHeight) {
            QFont f = base;
            f.setPixelSize(pixelHeight);
            return QFontMetrics(f).height();
        },
        [&](const std::u16string& caption, int pixelHeight) {
            QFont f = base;
            f.setPixelSize(pixelHeight);
            const QFontMetrics m(f);
            return design::TTextSize{m.horizontalAdvance(QString::fromStdU16String(caption)),
                                     m.height()};
        });
    base.setPixelSize(layout.FontPixelHeight);
    setFont(base);
    setFixedSize(layout.ClientWidth, layout.ClientHeight);
    for (std::size_t i = 0; i < fControls.size(); ++i) {
        const design::TRect& r = layout.Controls[i];
        fControls[i]->setGeometry(r.Left, r.Top, r.Width, r.Height);
        if (fLabeledEdits[i])
            fLabeledEdits[i]->SetLabelSize({layout.Labels[i].Width, layout.Labels[i].Height});
    }
}

namespace {

// The frame an X window manager says it put round the window, or none yet. The toolkit's own
// idea of the frame can stay stale while the manager builds it, so it is asked directly.
std::optional<QMargins> ManagerFrame(const QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.windowHandle())
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    static const char name[] = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));  // left, right, top, bottom
}

}  // namespace

void TForm1::PlaceOnScreen(const QMargins& frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    const QRect desktop = screen->virtualGeometry();
    const QSize outer = size().grownBy(frame);
    const design::TPoint origin =
        design::CentredOrigin({work.x(), work.y(), work.width(), work.height()},
                              {desktop.left(), desktop.top()}, outer.width(), outer.height());
    // the window's own position, inside the frame
    if (windowHandle() && isVisible())
        windowHandle()->setPosition(origin.X + frame.left(), origin.Y + frame.top());
    else
        move(origin.X + frame.left(), origin.Y + frame.top());
}

void TForm1::showEvent(QShowEvent* event) {
    if (!fShown) {
        fShown = true;
        PlaceOnScreen(QMargins());
        // A window manager's frame becomes known some time after it has taken the window, and
        // no event says when: the window's own events and, for a few seconds, a short poll look
        // for it, and the window is then placed once more, by its outer size. Without a window
        // manager there is no frame and nothing moves.
        fFrameChecks = 0;
        fFrameWatch.start();
        LabeledEdit2->setFocus(Qt::ActiveWindowFocusReason);
        LabeledEdit2->selectAll();
    }
    QWidget::showEvent(event);
}

void TForm1::PlaceByFrameOnceKnown() {
    if (!fFrameWatch.isActive()) return;
    std::optional<QMargins> frame = ManagerFrame(*this);
    if (!frame) {
        // elsewhere the toolkit's frame; while a manager builds it, it may seem smaller than the
        // window
        const QRect outer = frameGeometry(), inner = geometry();
        if (outer.size() == inner.size() || outer.width() < inner.width() ||
            outer.height() < inner.height())
            return;
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    if (frame->isNull()) return;
    fFrameWatch.stop();
    PlaceOnScreen(*frame);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Paint ||
        event->type() == QEvent::WindowActivate)
        PlaceByFrameOnceKnown();
    return QWidget::event(event);
}

namespace {

design::TKey KeyOf(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return design::TKey::Enter;
        case Qt::Key_Right: return design::TKey::Right;
        case Qt::Key_Down: return design::TKey::Down;
        case Qt::Key_Left: return design::TKey::Left;
        case Qt::Key_Up: return design::TKey::Up;
        default:
            return key >= Qt::Key_A && key <= Qt::Key_Z ? design::TKey::Letter
                                                        : design::TKey::Other;
    }
}

}  // namespace

TLabeledEdit* TForm1::FieldWithAccessKey(int key) const {
    if (key < Qt::Key_A || key > Qt::Key_Z) return nullptr;
    const auto field = design::FieldWithAccessKey(char16_t(u'A' + (key - Qt::Key_A)));
    return field ? fLabeledEdits[*field] : nullptr;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    const design::TModifiers m{bool(mods & Qt::ShiftModifier), bool(mods & Qt::ControlModifier),
                               bool(mods & Qt::AltModifier), bool(mods & Qt::MetaModifier)};
    // Alt with the letter in either case, from any control; a plain Alt+letter is the
    // label's shortcut and does not get here
    if (m.Alt && !m.Ctrl && !m.Meta) {
        if (TLabeledEdit* field = FieldWithAccessKey(key->key())) {
            field->FocusFromKeyboard();
            return true;
        }
    }
    if (watched != Button1) return QWidget::eventFilter(watched, event);
    // the dialog keys on the button, as a Windows dialog handles them
    const int k = key->key();
    const design::TKeyAction action = design::ButtonKeyAction(
        KeyOf(k), m, k >= Qt::Key_A && k <= Qt::Key_Z ? char16_t(u'A' + (k - Qt::Key_A)) : 0);
    switch (action.Kind) {
        case design::TKeyAction::Pass: return QWidget::eventFilter(watched, event);
        case design::TKeyAction::Swallow: return true;
        case design::TKeyAction::Press: Button1->click(); return true;
        case design::TKeyAction::Focus:
            if (TLabeledEdit* field = fLabeledEdits[action.Control]) {
                if (KeyOf(k) == design::TKey::Letter)
                    field->FocusFromKeyboard();
                else
                    field->setFocus(action.Control == 0 ? Qt::TabFocusReason
                                                        : Qt::BacktabFocusReason);
            }
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click(QObject* /*sender*/) {
    RunSendRequest(*fFields, IdUDPClient1, fCodePage, Alert);
}

}  // namespace vesk
