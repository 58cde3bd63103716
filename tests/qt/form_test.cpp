// The main window on the offscreen platform: defaults, geometry, keyboard, the send button
// and the error display.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "FakeSocketLayer.h"
#include "qt/ErrorDisplay.h"
#include "qt/Unit1.h"
#include "Receiver.h"
#include "sending/Failures.h"

using namespace vesk;
using namespace vesk::qt;
using vesk::support::TCallName;

namespace {

// One call of the error-box hook, recorded in place of showing a box. Owner is kept only to be
// compared.
struct TShownBox {
    QWidget* Owner;
    QString Caption, Text;
};

}  // namespace

// Qt Test runs the private slots as tests. init and cleanup surround each of them and, for a test
// with a matching _data slot, each row, so every run starts with a new form, an empty call log and
// no recorded boxes or beeps. Most tests drive the form through key events and then look at the
// focus, the field texts or the calls logged by the fake socket layer.
class FormTest : public QObject {
    Q_OBJECT

private:
    // The form sends through this layer, so the layer must outlive it. Members are destroyed in
    // reverse order, which takes the form first.
    std::unique_ptr<support::TFakeSocketLayer> layer;
    std::unique_ptr<TAnsiConverter> codePage;
    std::unique_ptr<TForm1> form;
    // Filled by the hook set in init; it stays empty in tests that remove the hook.
    std::vector<TShownBox> boxes;
    // Counts calls of the form's Alert, which would otherwise make a sound.
    int beeps = 0;

    // Short names for the test tables. The numbers in the widget names don't follow the tab order:
    // the host is LabeledEdit2 and the mail address LabeledEdit1. An unknown name gives a null
    // pointer, so tables must keep to these four.
    QWidget* Control(const QString& name) {
        if (name == "host") return form->LabeledEdit2;
        if (name == "port") return form->LabeledEdit3;
        if (name == "mail") return form->LabeledEdit1;
        if (name == "button") return form->Button1;
        return nullptr;
    }
    // The reverse of Control. A missing focus reads "none" and a foreign widget gives its object
    // name, so a failed comparison says where the focus went.
    static QString NameOf(QWidget* w, TForm1& f) {
        if (w == f.LabeledEdit2) return "host";
        if (w == f.LabeledEdit3) return "port";
        if (w == f.LabeledEdit1) return "mail";
        if (w == f.Button1) return "button";
        return w ? w->objectName() : QString("none");
    }
    QString Focused() { return NameOf(QApplication::focusWidget(), *form); }
    // Confirms the move, because the key helpers send to whichever widget has the focus. A
    // mismatch marks the running test as failed but returns from this helper only.
    void Focus(const QString& name) {
        Control(name)->setFocus(Qt::OtherFocusReason);
        QCOMPARE(Focused(), name);
    }
    // False for the button, which is no line edit. An empty field counts as selected, since both
    // texts are empty; the tab test relies on that for the mail field.
    bool AllSelected(QWidget* w) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        return edit && edit->selectedText() == edit->text();
    }
    // Sends no explicit text, so Qt Test derives it from the key code. For combinations where text
    // and key must be given separately, use XKey.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    // A key press and release as X11 delivers them: the modifiers and the text together.
    void XKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        // Passes the text as given. This is how "@" can arrive with AltGr or "H" with Alt+Shift,
        // whatever the key code would produce.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(key), text,
                            modifiers);
    }
    // Counts attempts: a SendTo that was made to fail is in the log as well.
    int Sends() const { return layer->Count(TCallName::SendTo); }
    // Goes through key events, so the port field's filter applies; setText goes around it.
    void Type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }

private slots:
    // The form comes after the layer and the converter it is built with. The hook must be in place
    // before a test can cause a failure, as a real modal box would wait for a user.
    void init() {
        layer = std::make_unique<support::TFakeSocketLayer>();
        codePage = std::make_unique<TAnsiConverter>("UTF-8");
        form = std::make_unique<TForm1>(*codePage, *layer);
        form->Alert = [this] { ++beeps; };
        beeps = 0;
        boxes.clear();
        SetErrorBoxHook([this](QWidget* owner, const QString& caption, const QString& text) {
            boxes.push_back({owner, caption, text});
        });
        form->show();
        // Without an active window there is no focus widget, and the key helpers would have
        // nowhere to send.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup() {
        // The hook captures this test object and writes to boxes, so it is taken out before the
        // form goes.
        SetErrorBoxHook({});
        form.reset();
    }

    // Besides the visible defaults, this checks that opening the form makes no socket call: the
    // client already holds host and port, but has no binding until the first send.
    void startsWithItsDefaultsAndTheHostSelected() {
        QCOMPARE(form->windowTitle(), QString("Vesk Push Mail (Client Test)"));
        QCOMPARE(form->LabeledEdit2->text(), QString("127.0.0.1"));
        QCOMPARE(form->LabeledEdit3->text(), QString("44023"));
        QCOMPARE(form->LabeledEdit1->text(), QString());
        QCOMPARE(form->Button1->text(), QString("送信"));
        QCOMPARE(Focused(), QString("host"));
        QCOMPARE(form->LabeledEdit2->selectedText(), QString("127.0.0.1"));
        QVERIFY(form->LabeledEdit3->alignment() & Qt::AlignRight);
        QVERIFY(form->LabeledEdit2->alignment() & Qt::AlignLeft);
        QCOMPARE(form->LabeledEdit2->EditLabel->text(), QString("送信先ホスト(&H) :"));
        QCOMPARE(form->LabeledEdit3->EditLabel->text(), QString("ポート(&P) :"));
        QCOMPARE(form->LabeledEdit1->EditLabel->text(), QString("受信メールアドレス(&M) :"));
        QVERIFY(form->Button1->isVisible());
        // With either property set, Enter in a field could press the button; whichKeysSend expects
        // it not to.
        QVERIFY(!form->Button1->isDefault());
        QVERIFY(!form->Button1->autoDefault());
        QVERIFY(form->IdUDPClient1.Binding() == nullptr);
        QVERIFY(layer->Calls.empty());
        QCOMPARE(form->IdUDPClient1.Host(), std::u16string(u"127.0.0.1"));
        QCOMPARE(int(form->IdUDPClient1.Port()), 44023);
    }

    void cannotBeResizedOrMaximised() {
        // Equal minimum and maximum sizes are what makes the window unresizable.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        form->showMinimized();
        // The window system changes the state asynchronously, so the check is retried until it
        // holds.
        QTRY_VERIFY(form->isMinimized());
        form->showNormal();
        QTRY_VERIFY(!form->isMinimized());
    }

    // Compares with the metrics of the font actually in use, so it holds on any screen and for any
    // line height.
    void labelsSitThreePixelsAboveTheirFields() {
        for (TLabeledEdit* e : {form->LabeledEdit1, form->LabeledEdit2, form->LabeledEdit3}) {
            const QRect label = e->EditLabel->geometry(), field = e->geometry();
            // QRect::bottom is top + height - 1, hence the added 1.
            QCOMPARE(label.bottom() + 1, field.top() - 3);
            const QFontMetrics m(form->font());
            QCOMPARE(label.height(), m.height());
            // The ampersand marks the access key and takes no room, so it is removed before
            // measuring.
            QCOMPARE(label.width(),
                     m.horizontalAdvance(e->EditLabel->text().remove(QLatin1Char('&'))));
            QCOMPARE(field.height(), m.height() + 8);
        }
        QCOMPARE(form->LabeledEdit2->EditLabel->x(), form->LabeledEdit2->x());
        QCOMPARE(form->LabeledEdit1->EditLabel->x(), form->LabeledEdit1->x());
        const QRect port = form->LabeledEdit3->geometry();
        // The port label is aligned with the right edge of its field, the other two labels with
        // the left edge.
        QCOMPARE(form->LabeledEdit3->EditLabel->geometry().right(), port.right());
        QVERIFY(form->LabeledEdit3->EditLabel->focusPolicy() == Qt::NoFocus);
    }

    // Only a line height of 13 leaves the design unscaled; with any other the numbers below don't
    // apply and the test is skipped.
    void geometryFollowsTheDesignAtTheDesignLineHeight() {
        const QFontMetrics m(form->font());
        if (m.height() != 13)
            QSKIP(
                "the window font has another line height on this screen, so the design is scaled");
        QCOMPARE(form->size(), QSize(322, 147));
        QCOMPARE(form->LabeledEdit2->geometry(), QRect(16, 32, 225, 21));
        QCOMPARE(form->LabeledEdit3->geometry(), QRect(248, 32, 57, 21));
        QCOMPARE(form->LabeledEdit1->geometry(), QRect(16, 80, 289, 21));
        QCOMPARE(form->Button1->geometry(), QRect(232, 112, 75, 25));
        // QRect::right is one less than the edge: the field starts at 248 and is 57 wide, so its
        // edge is 305.
        QCOMPARE(form->LabeledEdit3->EditLabel->geometry().right() + 1, 305);
        QCOMPARE(form->LabeledEdit1->EditLabel->y(), 64);
        QCOMPARE(form->LabeledEdit2->EditLabel->geometry().topLeft(), QPoint(16, 16));
    }

    // What DejaVu Sans, the fallback for Tahoma here, gives on each test screen: line height 13
    // at 96 dpi keeps the design; 16 at 120 dpi scales every edge by 16/13.
    void fitsTheScreenByTheLineHeightRatio_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QList<QRect>>("controls");  // host, port, mail, button
        QTest::newRow("96 dpi") << 96 << 11 << QSize(322, 147)
                                << QList<QRect>{{16, 32, 225, 21},
                                                {248, 32, 57, 21},
                                                {16, 80, 289, 21},
                                                {232, 112, 75, 25}};
        // The edges are scaled and then subtracted. The button runs from 232 to 307 in the design,
        // which gives 286 and 378, so it is 92 wide.
        QTest::newRow("120 dpi") << 120 << 14 << QSize(396, 181)
                                 << QList<QRect>{{20, 39, 277, 24},
                                                 {305, 39, 70, 24},
                                                 {20, 98, 355, 24},
                                                 {286, 138, 92, 31}};
    }
    void fitsTheScreenByTheLineHeightRatio() {
        QFETCH(int, dpi);
        QFETCH(int, fontPixels);
        QFETCH(QSize, client);
        QFETCH(QList<QRect>, controls);
        // A run has one screen, so only the row for its resolution is compared; the others are
        // skipped.
        if (int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY())) != dpi)
            QSKIP("a row for the other test screen");
        // The expected pixels hold for this font alone. Checking the family first makes a missing
        // font show up as such and not as wrong geometry.
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(form->font().pixelSize(), fontPixels);
        QCOMPARE(form->size(), client);
        // Same order as in the controls column.
        const QWidget* shown[] = {form->LabeledEdit2, form->LabeledEdit3, form->LabeledEdit1,
                                  form->Button1};
        for (int i = 0; i < 4; ++i) QCOMPARE(shown[i]->geometry(), controls[i]);
    }

    // Half of the spare room goes to each side, measured with the window frame. The lower bound of
    // 0 keeps the title bar reachable when the window is larger than the work area.
    void isCentredOnTheWorkArea() {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        QCOMPARE(frame.left(), std::max(0, (work.width() - frame.width()) / 2));
        QCOMPARE(frame.top(), std::max(0, (work.height() - frame.height()) / 2));
    }

    // Four steps forwards and four back close the ring of host, port, mail and button in both
    // directions.
    void tabCyclesThroughTheControls_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("to");
        QTest::newRow("host>port") << "host" << false << "port";
        QTest::newRow("port>mail") << "port" << false << "mail";
        QTest::newRow("mail>button") << "mail" << false << "button";
        QTest::newRow("button>host") << "button" << false << "host";
        QTest::newRow("host<button") << "host" << true << "button";
        QTest::newRow("button<mail") << "button" << true << "mail";
        QTest::newRow("mail<port") << "mail" << true << "port";
        QTest::newRow("port<host") << "port" << true << "host";
    }
    void tabCyclesThroughTheControls() {
        QFETCH(QString, from);
        QFETCH(bool, backwards);
        QFETCH(QString, to);
        Focus(from);
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set.
        Key(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
            backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(Focused(), to);
        // Tabbing into a field selects its text, so typing replaces it; the button has no text to
        // select.
        if (to != "button") QVERIFY(AllSelected(Control(to)));
    }

    // Alt with a letter must work from all four controls, including the one it leads to, and with
    // Shift as well. The plain letters are listed for the button only, because in a field they are
    // typed.
    void accessKeysMoveTheFocusAndSelect_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");  // as X11 delivers it
        QTest::addColumn<QString>("to");
        const int alt = int(Qt::AltModifier), altShift = int(Qt::AltModifier | Qt::ShiftModifier);
        // Each starting control gets six rows, one per letter with and without Shift.
        for (const QString from : {"host", "port", "mail", "button"}) {
            QTest::addRow("alt+h from %s", qPrintable(from)) << from << int(Qt::Key_H) << alt << "h"
                                                             << "host";
            QTest::addRow("alt+p from %s", qPrintable(from)) << from << int(Qt::Key_P) << alt << "p"
                                                             << "port";
            QTest::addRow("alt+m from %s", qPrintable(from)) << from << int(Qt::Key_M) << alt << "m"
                                                             << "mail";
            QTest::addRow("alt+shift+h from %s", qPrintable(from))
                << from << int(Qt::Key_H) << altShift << "H"
                << "host";
            QTest::addRow("alt+shift+p from %s", qPrintable(from))
                << from << int(Qt::Key_P) << altShift << "P"
                << "port";
            QTest::addRow("alt+shift+m from %s", qPrintable(from))
                << from << int(Qt::Key_M) << altShift << "M"
                << "mail";
        }
        // The button takes no text, so the bare letter acts as the access key there.
        QTest::newRow("h on the button") << "button" << int(Qt::Key_H) << 0 << "h"
                                         << "host";
        QTest::newRow("p on the button") << "button" << int(Qt::Key_P) << 0 << "p"
                                         << "port";
        QTest::newRow("m on the button") << "button" << int(Qt::Key_M) << 0 << "m"
                                         << "mail";
        QTest::newRow("shift+m on the button")
            << "button" << int(Qt::Key_M) << int(Qt::ShiftModifier) << "M"
            << "mail";
    }
    void accessKeysMoveTheFocusAndSelect() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, to);
        // Gives the mail field some text, so that its selection check means something.
        form->LabeledEdit1->setText("you@example.com");
        Focus(from);
        XKey(key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(Focused(), to);
        QVERIFY(AllSelected(Control(to)));
        // The texts are unchanged, so the letter moved the focus and wasn't typed as well.
        QCOMPARE(form->LabeledEdit2->text(), QString("127.0.0.1"));
        QCOMPARE(form->LabeledEdit3->text(), QString("44023"));
        QCOMPARE(form->LabeledEdit1->text(), QString("you@example.com"));
    }

    // Alt+letter never types, in any field; AltGr (a level-three shift, not Alt, on X11) does.
    void altNeverTypesButAltGrDoes_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>(
            "after");  // the field's text, from "ab" with the caret at the end
        // The rows take letters, a digit and a minus that are no access keys, so no focus change
        // hides a typed character. Ctrl+Alt counts as Alt here.
        const int alt = int(Qt::AltModifier);
        for (const QString field : {"host", "port", "mail"}) {
            QTest::addRow("alt+s in %s", qPrintable(field)) << field << int(Qt::Key_S) << alt << "s"
                                                            << "";
            QTest::addRow("alt+shift+x in %s", qPrintable(field))
                << field << int(Qt::Key_X) << int(Qt::AltModifier | Qt::ShiftModifier) << "X"
                << "";
            QTest::addRow("alt+minus in %s", qPrintable(field))
                << field << int(Qt::Key_Minus) << alt << "-"
                << "";
            QTest::addRow("alt+1 in %s", qPrintable(field)) << field << int(Qt::Key_1) << alt << "1"
                                                            << "";
            QTest::addRow("ctrl+alt+s in %s", qPrintable(field))
                << field << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::AltModifier) << "s"
                << "";
        }
        // AltGr is reported as GroupSwitchModifier, so a rule that looks at AltModifier lets it
        // through.
        const int altGr = int(Qt::GroupSwitchModifier);
        QTest::newRow("altgr+q in mail") << "mail" << int(Qt::Key_At) << altGr << "@"
                                         << "@";
        QTest::newRow("altgr+e in host") << "host" << int(Qt::Key_currency) << altGr << "€"
                                         << "€";
        // The character gets past the Alt rule but is still no digit, so the port field refuses
        // it.
        QTest::newRow("altgr+q in port") << "port" << int(Qt::Key_At) << altGr << "@"
                                         << "";
    }
    void altNeverTypesButAltGrDoes() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, after);
        auto* edit = static_cast<QLineEdit*>(Control(field));
        // The port field starts with digits and the others with letters; after holds only what the
        // key adds to this.
        const QString start = field == "port" ? "12" : "ab";
        edit->setText(start);
        Focus(field);
        // Drops the selection and puts the caret at the end, so a typed character is appended and
        // doesn't replace the text.
        edit->end(false);
        XKey(key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(edit->text(), start + after);
        QCOMPARE(Focused(), field);
    }

    // M and H are access keys with Alt, or on the button, but plain letters inside a field.
    void letterInAFieldIsTyped() {
        Focus("mail");
        form->LabeledEdit1->setText("a");
        form->LabeledEdit1->end(false);
        Key(Qt::Key_M);
        Key(Qt::Key_H);
        QCOMPARE(Focused(), QString("mail"));
        QCOMPARE(form->LabeledEdit1->text(), QString("amh"));
    }

    // Right and down go on to the next control and wrap from the button to the host; left and up
    // go back to the mail field. The keypad arrows act alike, and with Alt the focus stays.
    void arrowKeysOnTheButtonMoveTheFocus_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("to");
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << "host";
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << "host";
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << "mail";
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << "mail";
        QTest::newRow("keypad right") << int(Qt::Key_Right) << int(Qt::KeypadModifier) << "host";
        for (const char* key : {"right", "down", "left", "up"}) {
            // Reads the key code from the key's name, so one list gives both the row name and the
            // key.
            const int code = QKeySequence(QString::fromLatin1(key))[0].key();
            QTest::addRow("alt+%s", key) << code << int(Qt::AltModifier) << "button";
        }
    }
    void arrowKeysOnTheButtonMoveTheFocus() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, to);
        Focus("button");
        // Arrow keys carry no text.
        XKey(key, Qt::KeyboardModifiers(modifiers), QString());
        QCOMPARE(Focused(), to);
    }

    // Enter and Esc do nothing in the fields. On the button the two Enter keys and Space send
    // once, while Shift+Enter and Esc don't.
    void whichKeysSend_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("sends");
        for (const QString field : {"host", "port", "mail"}) {
            QTest::addRow("enter in %s", qPrintable(field))
                << field << int(Qt::Key_Return) << 0 << 0;
            QTest::addRow("esc in %s", qPrintable(field)) << field << int(Qt::Key_Escape) << 0 << 0;
        }
        QTest::newRow("enter on button") << "button" << int(Qt::Key_Return) << 0 << 1;
        QTest::newRow("keypad enter on button")
            << "button" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("space on button") << "button" << int(Qt::Key_Space) << 0 << 1;
        QTest::newRow("shift+enter on button")
            << "button" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
        QTest::newRow("esc on button") << "button" << int(Qt::Key_Escape) << 0 << 0;
    }
    void whichKeysSend() {
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, sends);
        // A mail text is needed, because a blank one beeps and sends nothing even when the key
        // does press the button.
        form->LabeledEdit1->setText("abc");
        Focus(where);
        Key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Sends(), sends);
        // Esc must not close the window as it would a dialog.
        QVERIFY(form->isVisible());
        QCOMPARE(beeps, 0);
        // The datagram's data is the MD5 of "abc" in hex, not the address itself.
        if (sends)
            QCOMPARE(layer->Last(TCallName::SendTo)->Data,
                     std::string("900150983cd24fb0d6963f7d28e17f72"));
    }

    void portFieldRefusesTypedNonDigitsButTakesPaste() {
        auto* port = form->LabeledEdit3;
        port->setFocus(Qt::MouseFocusReason);
        port->clear();
        // The characters are filtered one by one: the letters, the minus and the space are dropped
        // and 8, 0, 8, 0 remain.
        Type(port, "8a0-8x0 ");
        QCOMPARE(port->text(), QString("8080"));
        port->selectAll();
        QApplication::clipboard()->setText("http");
        // The filter covers typing only, so pasted text goes in as it is.
        QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(port->text(), QString("http"));
        form->LabeledEdit1->setText("abc");
        form->Button1->click();
        // "http" is no port number, so the send uses 44023.
        QCOMPARE(layer->Last(TCallName::SendTo)->Address.Port, std::uint16_t(44023));
        // the other fields take any character
        form->LabeledEdit1->clear();
        Type(form->LabeledEdit1, "a-b x");
        QCOMPARE(form->LabeledEdit1->text(), QString("a-b x"));
    }

    // A typed character comes from a key press or an input method's commit.
    void portFieldRefusesEveryTypedNonDigit_data() {
        // Key code 0 is no real key, which frees it to select the input-method path.
        QTest::addColumn<int>("key");  // 0: an input method commits the text
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");  // from "12"
        QTest::newRow("x") << int(Qt::Key_X) << 0 << "x"
                           << "12";
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "-"
                               << "12";
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << " "
                               << "12";
        // Refused twice over: it is no digit, and Alt never types.
        QTest::newRow("alt+x") << int(Qt::Key_X) << int(Qt::AltModifier) << "x"
                               << "12";
        QTest::newRow("alt+shift+x")
            << int(Qt::Key_X) << int(Qt::AltModifier | Qt::ShiftModifier) << "X"
            << "12";
        QTest::newRow("meta+x") << int(Qt::Key_X) << int(Qt::MetaModifier) << "x"
                                << "12";
        // The keypad modifier must not get in the way of a digit.
        QTest::newRow("keypad 3") << int(Qt::Key_3) << int(Qt::KeypadModifier) << "3"
                                  << "123";
        // An invisible character that arrives as text with Ctrl and Shift held. It must be refused
        // like a visible one.
        QTest::newRow("zero-width joiner")
            << int(Qt::Key_unknown) << int(Qt::ControlModifier | Qt::ShiftModifier)
            << QString(QChar(0x200D)) << "12";
        QTest::newRow("commit ab-") << 0 << 0 << "ab-"
                                    << "12";
        // These are digits to Unicode, but the field takes only the ASCII ones.
        QTest::newRow("commit full-width digits")
            << 0 << 0 << QString::fromUtf16(u"\uFF11\uFF12") << "12";
        QTest::newRow("commit digits") << 0 << 0 << "34"
                                       << "1234";
        // A commit is filtered by character and not refused as a whole: from "3a4" the 3 and the 4
        // are kept.
        QTest::newRow("commit mixed") << 0 << 0 << "3a4"
                                      << "1234";
    }
    void portFieldRefusesEveryTypedNonDigit() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, after);
        auto* port = form->LabeledEdit3;
        port->setText("12");
        Focus("port");
        // Puts the caret behind "12", so accepted digits are appended.
        port->end(false);
        if (key) {
            XKey(key, Qt::KeyboardModifiers(modifiers), text);
        } else {
            // An input method delivers finished text in this event without a key press, so a
            // filter on key events alone would miss it.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(port, &commit);
        }
        QCOMPARE(port->text(), after);
    }

    // The counterpart to the port field: a commit with a hiragana letter goes in unchanged.
    void inputMethodCommitsTypeIntoTheOtherFields() {
        Focus("mail");
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf16(u"\u3042@example.com"));
        QApplication::sendEvent(form->LabeledEdit1, &commit);
        QCOMPARE(form->LabeledEdit1->text(), QString::fromUtf16(u"\u3042@example.com"));
    }

    // Selecting on arrival belongs to the keyboard; a click places the caret and selects nothing.
    void mouseClickIntoAFieldSelectsNothing() {
        form->LabeledEdit1->setText("you@example.com");
        QTest::mouseClick(form->LabeledEdit1, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Focused(), QString("mail"));
        QVERIFY(!form->LabeledEdit1->hasSelectedText());
        // The click lands on the host's label, and the focus stays in the mail field: labels react
        // to access keys, not to the mouse.
        QTest::mouseClick(form->LabeledEdit2->EditLabel, Qt::LeftButton);
        QCOMPARE(Focused(), QString("mail"));
    }

    // Spaces and a tab alone count as blank. The client still has its old host and port
    // afterwards, so this check comes before the fields are copied to it.
    void blankMailBeepsOnceAndLeavesTheClient() {
        form->LabeledEdit2->setText("other.example");
        form->LabeledEdit3->setText("9");
        form->LabeledEdit1->setText("  \t ");
        form->Button1->click();
        QCOMPARE(beeps, 1);
        QVERIFY(layer->Calls.empty());
        QCOMPARE(form->IdUDPClient1.Host(), std::u16string(u"127.0.0.1"));
        QCOMPARE(int(form->IdUDPClient1.Port()), 44023);
        QCOMPARE(form->LabeledEdit1->text(), QString("  \t "));
        QVERIFY(boxes.empty());
    }

    void fieldTextsStayAfterSendBeepAndFailure() {
        // The outer spaces are there to show that trimming, where it happens, is not written back
        // to the fields.
        const QString mail = " you@example.com ", host = " 127.0.0.1 ", port = " 7000";
        form->LabeledEdit1->setText(mail);
        form->LabeledEdit2->setText(host);
        form->LabeledEdit3->setText(port);
        form->Button1->click();  // sends
        // The failure applies to the next Connect only. It comes before SendTo, so the count below
        // stays at 1.
        layer->FailNext(TCallName::Connect, 10061);
        form->Button1->click();  // fails
        form->LabeledEdit2->setText("");
        form->Button1->click();  // beeps
        QCOMPARE(Sends(), 1);
        QCOMPARE(boxes.size(), std::size_t(1));
        // An empty host beeps like a blank mail address and opens no box.
        QCOMPARE(beeps, 1);
        QCOMPARE(form->LabeledEdit1->text(), mail);
        QCOMPARE(form->LabeledEdit2->text(), QString());
        QCOMPARE(form->LabeledEdit3->text(), port);
    }

    // The client gets the field values when the button is pressed, not while they are edited.
    void editingWithoutPressingLeavesTheClient() {
        form->LabeledEdit2->setText("elsewhere.example");
        form->LabeledEdit3->setText("1");
        QCOMPARE(form->IdUDPClient1.Host(), std::u16string(u"127.0.0.1"));
        QCOMPARE(int(form->IdUDPClient1.Port()), 44023);
    }

    void failureReachesTheErrorDisplayAndTheNextPressWorks() {
        form->LabeledEdit1->setText("abc");
        form->LabeledEdit2->setText("nowhere.invalid");  // the fake resolver knows no name
        Focus("button");
        Key(Qt::Key_Return);
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].Caption, QString("VeskClientTest"));
        // The CR LF of the message is shown as a single line feed, and no full stop is added
        // because the text already ends in one.
        QCOMPARE(boxes[0].Text, QString("Socket Error # 11001\nHost not found."));
        QCOMPARE(boxes[0].Owner, static_cast<QWidget*>(form.get()));
        QVERIFY(form->isVisible());
        // The name lookup fails before anything is sent.
        QCOMPARE(Sends(), 0);

        form->LabeledEdit2->setText("127.0.0.1");
        // The button still has the focus. The same form sends after a failure, so the failed
        // attempt left nothing behind that blocks the next one.
        Key(Qt::Key_Return);
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(Sends(), 1);
    }

    void errorBoxIsModalAndGivesTheFocusBack() {
        // Without the hook the real message box opens.
        SetErrorBoxHook({});
        form->LabeledEdit1->setText("abc");
        layer->FailNext(TCallName::SendTo, 10065);
        Focus("button");
        QString seenTitle, seenText, copied;
        bool appModal = false, closeOnly = false, plainOk = false, errorIcon = false;
        // A count is never -1, so this value shows that the callback did not get as far as reading
        // it.
        int sendsWhileShown = -1;
        // The key press further down doesn't return while the box is open. The timer fires inside
        // the box's own event loop and is the only place from which the box can be examined and
        // closed. It must be started before the key press.
        QTimer::singleShot(0, [&] {
            auto* box = dynamic_cast<TCopyableMessageBox*>(QApplication::activeModalWidget());
            // The variables then keep their starting values, and the comparisons after the key
            // press fail.
            if (!box) return;
            seenTitle = box->windowTitle();
            seenText = box->text();
            appModal = box->windowModality() == Qt::ApplicationModal;
            const Qt::WindowFlags flags = box->windowHandle()->flags();  // what the platform gets
            closeOnly = (flags & Qt::WindowCloseButtonHint) &&
                        !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            plainOk = box->buttons().size() == 1 && box->button(QMessageBox::Ok) &&
                      box->button(QMessageBox::Ok)->icon().isNull();
            errorIcon = box->icon() == QMessageBox::Critical;
            // input to the main window is held back while the box is up
            QTest::keyClick(form->windowHandle(), Qt::Key_Space);
            // Were the space delivered to the main window, the focused button would send again and
            // this would be 2.
            sendsWhileShown = Sends();
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            copied = QApplication::clipboard()->text();
            // Closes the box and lets the key press return.
            box->accept();
        });
        Key(Qt::Key_Space);
        QCOMPARE(seenTitle, QString("VeskClientTest"));
        QCOMPARE(seenText, QString("Socket Error # 10065\nNo route to host."));
        QVERIFY(appModal);
        QVERIFY(closeOnly);
        QVERIFY(plainOk);
        QVERIFY(errorIcon);
        QCOMPARE(sendsWhileShown, 1);  // the failed send alone
        // The copied text has a line of 27 dashes around each part: title, message and button
        // names.
        const QString dashes(27, '-');
        QCOMPARE(copied, dashes + "\nVeskClientTest\n" + dashes +
                             "\nSocket Error # 10065\nNo route to host.\n" + dashes + "\nOK   \n" +
                             dashes + "\n");
        // The focus comes back only once the window system has activated the main window again, so
        // this is retried.
        QTRY_COMPARE(Focused(), QString("button"));
        QVERIFY(form->isVisible());
        QCOMPARE(Sends(), 1);
    }

    void errorTextTakesHtmlAsPlainText() {
        // The text format is a property of the real box, which the hook would replace.
        SetErrorBoxHook({});
        QString format;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // With automatic or rich format the tags would be interpreted; as plain text the
                // user sees them as they are.
                format = box->textFormat() == Qt::PlainText ? "plain" : "rich";
                box->accept();
            }
        });
        // Waits until the box is closed, so the timer has to be started first.
        ShowFailure(std::make_exception_ptr(Exception("<b>bold</b>")));
        QCOMPARE(format, QString("plain"));
    }

    void silentAbortShowsNoBox() {
        ShowFailure(std::make_exception_ptr(EAbort("quiet")));
        QVERIFY(boxes.empty());
        // Guarded catches what its function throws and passes it to the same display, so an abort
        // stays silent by this way too.
        Guarded([] { throw EAbort("quiet"); });
        QVERIFY(boxes.empty());
        // Shows that the hook works and that the empty list above is due to the abort.
        Guarded([] { throw std::runtime_error("loud"); });
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].Text, QString("loud."));
    }

    void badPastedInputGivesADeterministicDatagram_data() {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("sentPort");
        QTest::newRow("1 MB address") << QString(1 << 20, QLatin1Char('m')) << "7000" << 7000;
        // Digits only, but far beyond the largest port, 65535, so the send uses 44023, as it does
        // for a text that is no number.
        QTest::newRow("10,000-digit port")
            << "you@example.com" << QString(10000, QLatin1Char('1')) << 44023;
        // The literal is in pieces because a hex escape takes all the hex digits that follow it:
        // the b right after \x01 would become part of the number.
        QTest::newRow("control characters") << QString::fromUtf16(
                                                   u"a\x01"
                                                   u"b\x7F\x1B"
                                                   u"c")
                                            << "7000" << 7000;
        // Each half of a surrogate pair stands alone here, which is not valid UTF-16, and the
        // converter must still give a repeatable result.
        QTest::newRow("unpaired surrogates") << QString::fromUtf16(
                                                    u"a\xD800"
                                                    u"b\xDC00")
                                             << "7000" << 7000;
        QTest::newRow("right-to-left")
            << QString::fromUtf16(
                   u"\u202E\u0645\u0631\u062D\u0628\u0627@\u0645\u062B\u0627\u0644.com\u202C")
            << "7000" << 7000;
        // Ends in U+3000, a space outside ASCII. The expected digest comes from MailDigestText,
        // which decides how it is treated.
        QTest::newRow("ideographic space")
            << QString::fromUtf16(u"you@example.com\u3000") << "7000" << 7000;
    }
    void badPastedInputGivesADeterministicDatagram() {
        QFETCH(QString, mail);
        QFETCH(QString, port);
        QFETCH(int, sentPort);
        // Pastes through the clipboard as a user would, because the port field would refuse some
        // of these characters when typed.
        for (auto [field, text] :
             {std::pair{form->LabeledEdit1, mail}, std::pair{form->LabeledEdit3, port}}) {
            field->setFocus(Qt::MouseFocusReason);
            field->selectAll();
            QApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // Confirms that the field took the text unaltered before the send is judged.
            QCOMPARE(field->text(), text);
        }
        form->Button1->click();
        form->Button1->click();
        QVERIFY(boxes.empty());
        QCOMPARE(Sends(), 2);
        // Computed with the function itself, so this checks that the form passes the text on
        // unchanged and that both sends agree. It does not check the digest's value.
        const std::string expected = MailDigestText(mail.toStdU16String(), *codePage);
        QCOMPARE(layer->Last(TCallName::SendTo)->Data, expected);
        QCOMPARE(int(layer->Last(TCallName::SendTo)->Address.Port), sentPort);
        // The first send's SendTo is the seventh call in the log. A change in the number of socket
        // calls before it moves this index.
        QCOMPARE(layer->Calls[6].Data, expected);  // the first send's, the same
        QCOMPARE(form->LabeledEdit1->text(), mail);
    }

    // The one test here that sends over real sockets. It uses a second form with the system layer,
    // while the form from init stays on the fake one.
    void clickSendsTheDatagramToALoopbackListener() {
        support::TReceiver receiver;
        TForm1 real(*codePage, SystemSocketLayer());
        real.Alert = [this] { ++beeps; };
        real.LabeledEdit1->setText("you@example.com");
        // The receiver chooses the port, so the field has to be filled from it.
        real.LabeledEdit3->setText(QString::number(receiver.Port()));
        real.show();
        QVERIFY(QTest::qWaitForWindowActive(&real));
        real.Button1->setFocus();
        // One press by key and one by mouse, each expected to send one datagram.
        QTest::keyClick(real.Button1, Qt::Key_Return);
        QTest::mouseClick(real.Button1, Qt::LeftButton);
        const auto drained = receiver.DrainUpToMarker();
        // An empty result means that draining did not reach its marker, so there is no list to
        // compare.
        QVERIFY(drained.has_value());
        const std::vector<support::TDatagram>& got = *drained;
        QCOMPARE(got.size(), std::size_t(2));
        QCOMPARE(got[0].Payload, std::string("4fca794da0cf08804f99048d3c8b39c1"));
        QCOMPARE(got[1].Payload, got[0].Payload);
        // Different source ports show that each press sends from a new socket.
        QVERIFY(got[0].FromPort != got[1].FromPort);
        QVERIFY(boxes.empty());
        QCOMPARE(beeps, 0);
    }
};

// Creates the QApplication and runs the slots. The class with Q_OBJECT is declared in a source
// file, so the generated moc code has to be included after it.
QTEST_MAIN(FormTest)
#include "form_test.moc"
