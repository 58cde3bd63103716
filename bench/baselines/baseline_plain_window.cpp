// The main window's controls, captions, font and icon, built plainly with none of the
// program's own logic: what the toolkit itself costs to start and paint.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// Lays three labelled fields and a button at fixed pixel positions, then runs the event loop until
// the window is closed. Nothing is connected to the button, so pressing it sends nothing.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/VeskClientTest.ico")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vesk Push Mail (Client Test)"));
    QFont font(QStringLiteral("Tahoma"));
    // Sized in pixels, not points, so the text keeps its proportion to the fixed pixel geometry
    // below.
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    window.setFont(font);
    window.setFixedSize(322, 147);
    const struct {
        const char16_t* Caption;
        const char* Text;
        QRect Field, Label;
    } fields[] = {{u"送信先ホスト(&H) :", "127.0.0.1", {16, 32, 225, 21}, {16, 16, 85, 13}},
                  {u"ポート(&P) :", "44023", {248, 32, 57, 21}, {256, 16, 49, 13}},
                  {u"受信メールアドレス(&M) :", "", {16, 80, 289, 21}, {16, 64, 111, 13}}};
    for (const auto& f : fields) {
        // The window owns its children and deletes them when it goes out of scope, so nothing here
        // frees them.
        auto* edit = new QLineEdit(QString::fromLatin1(f.Text), &window);
        edit->setGeometry(f.Field);
        auto* label = new QLabel(QString::fromUtf16(f.Caption), &window);
        label->setGeometry(f.Label);
        // The buddy makes the caption's & work: Alt+H moves the focus to the first field.
        label->setBuddy(edit);
    }
    auto* button = new QPushButton(QStringLiteral("送信"), &window);
    button->setGeometry(232, 112, 75, 25);
    window.show();
    return QApplication::exec();
}
