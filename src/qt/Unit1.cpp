#include "qt/Unit1.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <map>
#include <string_view>

#include "qt/ErrorDisplay.h"

namespace vesk::qt {
namespace {

// A screen reader expects the main window as a frame named by its caption; Qt makes any other
// top-level widget a plain client area.
QAccessibleInterface* FormAccessible(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<TForm1*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

}  // namespace

// The three field readers look at LabeledEdit1 to LabeledEdit3 when called, so they can be set up
// here, before the loop below creates the fields.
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
          [this] { return LabeledEdit3->text().toStdU16String(); })),
      fPlacement(*this) {
    // A static initialiser runs once, so further windows do not install the factory again.
    static const bool accessible = (QAccessible::installFactory(FormAccessible), true);
    (void)accessible;
    const design::TFormDesign& d = design::Form1Design();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf16(d.Caption));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont font(QString::fromLatin1(d.FontName));
    // The design's height must be negative, for setPixelSize needs a value above zero: -12 gives
    // 12 pixels.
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
            // The name from the design must be one of the three above; at() throws
            // std::out_of_range for another.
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
    // Comes after the loop, because it sets the geometry of the controls made there.
    FitToScreen();
}

TForm1::~TForm1() = default;

// Asks FitLayout for sizes that suit the screen's dots per inch, taken as 96 when there is no
// screen. The two callbacks measure a line's height and a caption in the window's font at a trial
// pixel height, so the layout rests on real font metrics.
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
    // Set before the loop: labels that inherit the new font measure themselves again in
    // TLabeledEdit::eventFilter, and SetLabelSize then puts the layout's sizes over theirs.
    setFont(base);
    setFixedSize(layout.ClientWidth, layout.ClientHeight);
    for (std::size_t i = 0; i < fControls.size(); ++i) {
        const design::TRect& r = layout.Controls[i];
        fControls[i]->setGeometry(r.Left, r.Top, r.Width, r.Height);
        // Null at the button's index, which has no label.
        if (fLabeledEdits[i])
            fLabeledEdits[i]->SetLabelSize({layout.Labels[i].Width, layout.Labels[i].Height});
    }
}

void TForm1::showEvent(QShowEvent* event) {
    // Hiding the window and showing it again leaves its place and focus alone.
    if (!fShown) {
        fShown = true;
        fPlacement.Start();
        LabeledEdit2->setFocus(Qt::ActiveWindowFocusReason);
        LabeledEdit2->selectAll();
    }
    QWidget::showEvent(event);
}

bool TForm1::event(QEvent* event) {
    // Look returns at once when its timer is not running, so a call on each paint costs little,
    // and the move that Look itself causes does not start it over.
    if (event->type() == QEvent::Move || event->type() == QEvent::Paint ||
        event->type() == QEvent::WindowActivate)
        fPlacement.Look();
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

// Key_A to Key_Z become 'A' to 'Z', so Key_C asks the design for 'C'. Gives null for other keys
// and for a letter the design has no field for.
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
    // A key that is no letter passes 0 as its letter. The answer is a kind and, for Focus, the
    // index of the control.
    const design::TKeyAction action = design::ButtonKeyAction(
        KeyOf(k), m, k >= Qt::Key_A && k <= Qt::Key_Z ? char16_t(u'A' + (k - Qt::Key_A)) : 0);
    switch (action.Kind) {
        case design::TKeyAction::Pass: return QWidget::eventFilter(watched, event);
        case design::TKeyAction::Swallow: return true;
        // click() emits clicked, so the key takes the same guarded path as the mouse.
        case design::TKeyAction::Press: Button1->click(); return true;
        case design::TKeyAction::Focus:
            if (TLabeledEdit* field = fLabeledEdits[action.Control]) {
                // For the other keys the Tab and Backtab reasons make QLineEdit select its text as
                // it gains the focus.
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

// Exceptions may leave this method, since the connection in the constructor wraps the call.
void TForm1::Button1Click(QObject* /*sender*/) {
    RunSendRequest(*fFields, IdUDPClient1, fCodePage, Alert);
}

}  // namespace vesk::qt
