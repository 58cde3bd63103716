// The native window in-process: keys go through the same loop steps as in the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <oleacc.h>

#include <cstdlib>
#include <cstring>

#include "FakeSocketLayer.h"
#include "Receiver.h"
#include "win32/Unit1.h"
#include "win32/VeskClientTest.h"

namespace vesk::win32 {
namespace {

// Reads a window's caption or an edit's text. A text of 512 characters or more is cut to 511 and
// the closing null; if the call fails, the zeroed buffer gives an empty string. The cast works
// because wchar_t has 16 bits on Windows, and it lets the tests compare with u"" literals.
std::u16string Text(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return reinterpret_cast<const char16_t*>(buffer);
}

void SetText(HWND window, const char16_t* text) {
    SetWindowTextW(window, reinterpret_cast<const wchar_t*>(text));
}

// What the error box hook was given in one call, kept so that a test can compare it afterwards.
struct TBox {
    HWND Owner;
    std::u16string Caption, Text;
};

// The form over a fake socket layer, with its beeps and error boxes recorded. Tests read what a
// click did from layer.Calls, beeps and boxes instead of from the network or the screen.
class WinForm : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(GetModuleHandleW(nullptr), codePage, layer);
        form->Alert = [this] { ++beeps; };
        // The hook captures this fixture and is set outside the form, so TearDown has to clear it.
        SetErrorBoxHook(
            [this](HWND owner, const std::u16string& caption, const std::u16string& text) {
                boxes.push_back({owner, caption, text});
            });
        form->Show(SW_SHOWNORMAL);
        PumpMessages(*form);
        // under Wine the desktop may hand the window its activation a moment after it shows
        for (const DWORD until = GetTickCount() + 5000;
             GetActiveWindow() != form->Handle && GetTickCount() < until;) {
            // Sleeps until a message arrives or 50 ms pass, so the wait doesn't spin. After 5000
            // ms the loop gives up without failing; a window still inactive then shows up in the
            // focus checks of the tests.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            PumpMessages(*form);
        }
    }
    void TearDown() override {
        // The hook goes first, since it points at this fixture; then the form goes, while the
        // layer and code page it was built with still exist.
        SetErrorBoxHook({});
        form.reset();
    }
    HWND Focused() const { return GetFocus(); }
    // A key as the keyboard would deliver it to the focused control.
    void Key(UINT key) {
        // Posted, not sent, so that the key passes through PumpMessages, where a key such as Tab
        // can move the focus before a control sees it. Both messages are queued before the pump
        // runs, so the key-up goes to the same control as the key-down even if the focus moves
        // between them.
        PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
        // Repeat count 1, bit 30 for a key that was down before, and bit 31 for its release.
        PostMessageW(GetFocus(), WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
        PumpMessages(*form);
    }
    void Char(wchar_t c, bool alt = false) {
        // Bit 29 marks Alt as held, as it is in a real WM_SYSCHAR.
        PostMessageW(GetFocus(), alt ? WM_SYSCHAR : WM_CHAR, c, alt ? (1 | (1 << 29)) : 1);
        PumpMessages(*form);
    }
    bool AllSelected(HWND edit) {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return start == 0 && end == DWORD(GetWindowTextLengthW(edit));
    }

    // Declared before the form, as is codePage, so both would outlive it even without the reset in
    // TearDown.
    support::TFakeSocketLayer layer;
    TAnsiConverter codePage{"1252"};
    std::unique_ptr<TForm1> form;
    std::vector<TBox> boxes;
    int beeps = 0;
};

TEST_F(WinForm, CaptionDefaultsAndTheHostSelected) {
    EXPECT_EQ(Text(form->Handle), u"Vesk Push Mail (Client Test)");
    EXPECT_EQ(Text(form->LabeledEdit2.Edit), u"127.0.0.1");
    EXPECT_EQ(Text(form->LabeledEdit3.Edit), u"44023");
    EXPECT_EQ(Text(form->LabeledEdit1.Edit), u"");
    EXPECT_EQ(Text(form->Button1), u"送信");
    EXPECT_EQ(Text(form->LabeledEdit2.EditLabel), u"送信先ホスト(&H) :");
    // SetUp has moved no focus itself, so the form must have put it on the host field when it was
    // shown.
    EXPECT_EQ(Focused(), form->LabeledEdit2.Edit);
    EXPECT_TRUE(AllSelected(form->LabeledEdit2.Edit));
    const LONG_PTR style = GetWindowLongPtrW(form->Handle, GWL_STYLE);
    // Without a maximize box and a sizing frame the user can't change the window's size;
    // minimizing stays possible.
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(GetWindowLongPtrW(form->LabeledEdit3.Edit, GWL_STYLE) & ES_NUMBER);
    EXPECT_TRUE(GetWindowLongPtrW(form->LabeledEdit3.Edit, GWL_STYLE) & ES_RIGHT);
    EXPECT_EQ(GetWindow(form->Handle, GW_OWNER), nullptr);
    // Building and showing the form must not touch the socket layer.
    EXPECT_TRUE(layer.Calls.empty());
}

TEST_F(WinForm, ClientAreaAndLabelsFollowTheLayout) {
    RECT client;
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    GetClientRect(form->Handle, &client);
    EXPECT_EQ(client.right, form->Layout().ClientWidth);
    EXPECT_EQ(client.bottom, form->Layout().ClientHeight);
    RECT label, field;
    // Both rectangles are in screen coordinates, so the label's edges can be compared directly
    // with the field's.
    GetWindowRect(form->LabeledEdit3.EditLabel, &label);
    GetWindowRect(form->LabeledEdit3.Edit, &field);
    EXPECT_EQ(label.right, field.right);     // flush right over the right-aligned field
    EXPECT_EQ(label.bottom, field.top - 3);  // 3 pixels above it
}

// A screen reader names an edit by the label just before it in z-order: each label is made
// right before its field, and the system's accessibility layer reads the field by it.
TEST_F(WinForm, EachFieldIsNamedByTheLabelBeforeIt) {
    // COM has to be ready on this thread before an accessible object is asked for; CoUninitialize
    // pairs with it at the end.
    CoInitialize(nullptr);
    for (const TLabeledEdit* field :
         {&form->LabeledEdit2, &form->LabeledEdit3, &form->LabeledEdit1}) {
        EXPECT_EQ(GetWindow(field->Edit, GW_HWNDPREV), field->EditLabel);
        IAccessible* accessible = nullptr;
        ASSERT_EQ(
            AccessibleObjectFromWindow(field->Edit, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&accessible)),
            S_OK);
        VARIANT self;
        VariantInit(&self);
        // CHILDID_SELF asks for the name of the edit itself and not of a part inside it.
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        EXPECT_EQ(accessible->get_accName(self, &name), S_OK);
        // A null name becomes "(none)", so a nameless field fails the comparison below instead of
        // crashing the test.
        const std::u16string said = name ? reinterpret_cast<const char16_t*>(name) : u"(none)";
        std::u16string label = Text(field->EditLabel);
        // The spoken name leaves out the access key mark: "送信先ホスト(&H) :" is read as "送信先ホスト(H) :".
        // Each label needs its "&", since erase throws when find returns npos.
        label.erase(label.find(u'&'), 1);
        EXPECT_EQ(said, label);
        // The caller owns the returned string and frees it; SysFreeString accepts null.
        SysFreeString(name);
        accessible->Release();
    }
    CoUninitialize();
}

TEST_F(WinForm, TabCyclesHostPortMailButton) {
    const HWND order[] = {form->LabeledEdit3.Edit, form->LabeledEdit1.Edit, form->Button1,
                          form->LabeledEdit2.Edit};
    // The focus starts on the host field, so the fourth Tab has to wrap from the button back to
    // it.
    for (HWND next : order) {
        Key(VK_TAB);
        EXPECT_EQ(Focused(), next);
    }
    // TRUE asks for the previous stop, the way Shift+Tab goes: from the host field back round to
    // the button.
    EXPECT_EQ(GetNextDlgTabItem(form->Handle, form->LabeledEdit2.Edit, TRUE), form->Button1);
}

TEST_F(WinForm, AccessKeysWithAltAndAloneOnTheButton) {
    SetText(form->LabeledEdit1.Edit, u"you@example.com");
    Char(L'm', true);
    EXPECT_EQ(Focused(), form->LabeledEdit1.Edit);
    EXPECT_TRUE(AllSelected(form->LabeledEdit1.Edit));
    Char(L'p', true);
    EXPECT_EQ(Focused(), form->LabeledEdit3.Edit);
    // An edit would take a plain "h" as text, so the access key without Alt is tried from the
    // button.
    SetFocus(form->Button1);
    Char(L'h');
    EXPECT_EQ(Focused(), form->LabeledEdit2.Edit);
    // The mail field was fully selected when Alt+P came, so a key taken as typing would have
    // replaced the address.
    EXPECT_EQ(Text(form->LabeledEdit1.Edit), u"you@example.com");
}

TEST_F(WinForm, ArrowsOnTheButtonMoveTheFocus) {
    SetFocus(form->Button1);
    // Right and Down go on to the next control and Left and Up go back: from the button, the last
    // in the order, Right wraps to the host and Up reaches the mail field.
    Key(VK_RIGHT);
    EXPECT_EQ(Focused(), form->LabeledEdit2.Edit);
    SetFocus(form->Button1);
    Key(VK_UP);
    EXPECT_EQ(Focused(), form->LabeledEdit1.Edit);
}

TEST_F(WinForm, EnterSendsOnlyFromTheButtonAndEscNowhere) {
    SetText(form->LabeledEdit1.Edit, u"abc");
    for (HWND field : {form->LabeledEdit1.Edit, form->LabeledEdit2.Edit, form->LabeledEdit3.Edit}) {
        SetFocus(field);
        Key(VK_RETURN);
        Key(VK_ESCAPE);
    }
    // Three fields with Enter and Esc each have sent nothing, so the counts that follow come from
    // the button alone.
    EXPECT_EQ(layer.Count(support::TCallName::SendTo), 0);
    SetFocus(form->Button1);
    Key(VK_ESCAPE);
    EXPECT_EQ(layer.Count(support::TCallName::SendTo), 0);
    Key(VK_RETURN);
    EXPECT_EQ(layer.Count(support::TCallName::SendTo), 1);
    // A button clicks on the release of Space, which is why Key posts the key-up as well. The
    // count adds up: one from Enter, one from Space.
    Key(VK_SPACE);
    EXPECT_EQ(layer.Count(support::TCallName::SendTo), 2);
    // What goes out is 32 hex digits made from the mail text, not the text itself.
    EXPECT_EQ(layer.Last(support::TCallName::SendTo)->Data, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(IsWindow(form->Handle));
}

TEST_F(WinForm, PortFieldRefusesTypedLettersButTakesPaste) {
    SetFocus(form->LabeledEdit3.Edit);
    SetText(form->LabeledEdit3.Edit, u"");
    // The edit's ES_NUMBER style drops "a", "-" and "x" one by one, which leaves "8080". The style
    // filters typing but not WM_PASTE.
    for (wchar_t c : std::wstring(L"8a0-8x0")) Char(c);
    EXPECT_EQ(Text(form->LabeledEdit3.Edit), u"8080");
    // Selects everything, so the paste replaces "8080" instead of adding to it.
    SendMessageW(form->LabeledEdit3.Edit, EM_SETSEL, 0, -1);
    ASSERT_TRUE(OpenClipboard(form->Handle));
    EmptyClipboard();
    // The size counts the closing null, 5 characters or 10 bytes, because CF_UNICODETEXT data ends
    // with one. The clipboard needs a movable block.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof L"http");
    std::memcpy(GlobalLock(memory), L"http", sizeof L"http");
    GlobalUnlock(memory);
    // From here the system owns the block, so the test doesn't free it.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    SendMessageW(form->LabeledEdit3.Edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(form->LabeledEdit3.Edit), u"http");
    SetText(form->LabeledEdit1.Edit, u"abc");
    SendMessageW(form->Button1, BM_CLICK, 0, 0);
    PumpMessages(*form);
    ASSERT_EQ(layer.Count(support::TCallName::SendTo), 1);
    // "http" is no number, and the datagram goes to 44023, the port the field shows at start.
    EXPECT_EQ(layer.Last(support::TCallName::SendTo)->Address.Port, 44023);
}

TEST_F(WinForm, BlankMailBeepsAndFailureShowsTheBoxAndTheWindowGoesOn) {
    // A mail of spaces alone counts as blank: one beep and no socket call at all.
    SetText(form->LabeledEdit1.Edit, u"  ");
    SendMessageW(form->Button1, BM_CLICK, 0, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(layer.Calls.empty());

    SetText(form->LabeledEdit1.Edit, u"abc");
    SetText(form->LabeledEdit2.Edit, u"nowhere.invalid");  // the fake resolver knows no name
    SendMessageW(form->Button1, BM_CLICK, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, u"VeskClientTest");
    EXPECT_EQ(boxes[0].Text, u"Socket Error # 11001\r\nHost not found.");
    // The failed host stays in its field for the user to correct.
    EXPECT_EQ(Text(form->LabeledEdit2.Edit), u"nowhere.invalid");
    EXPECT_TRUE(IsWindow(form->Handle));

    SetText(form->LabeledEdit2.Edit, u"127.0.0.1");
    SendMessageW(form->Button1, BM_CLICK, 0, 0);
    // Still 1 in total: the attempt with the unknown name ended before SendTo, and the next click
    // works again.
    EXPECT_EQ(layer.Count(support::TCallName::SendTo), 1);
}

// The window over the system's own Winsock, its error boxes recorded.
class WinFormReal : public ::testing::Test {
protected:
    // The members, the form included, are built before this body runs, so the hook is in place
    // before the form is shown or clicked.
    WinFormReal() {
        SetErrorBoxHook([this](HWND, const std::u16string&, const std::u16string& text) {
            boxes.push_back(text);
        });
        form.Show(SW_SHOWNORMAL);
        SetText(form.LabeledEdit1.Edit, u"you@example.com");
    }
    // Clears the hook before the members are destroyed, since it writes to boxes.
    ~WinFormReal() override { SetErrorBoxHook({}); }

    const TAnsiConverter codePage{"1252"};
    TForm1 form{GetModuleHandleW(nullptr), codePage, SystemSocketLayer()};
    std::vector<std::u16string> boxes;
};

TEST_F(WinFormReal, ClickSendsTheDatagramToALoopbackListener) {
    support::TReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    // The port is all ASCII digits, so widening each char gives the right UTF-16 text.
    SetText(form.LabeledEdit3.Edit, std::u16string(port.begin(), port.end()).c_str());
    // SendMessage returns after the click is handled, so both sends are done before the receiver
    // is drained, with no message loop running.
    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    const auto drained = receiver.DrainUpToMarker();
    ASSERT_TRUE(drained.has_value());
    const std::vector<support::TDatagram>& got = *drained;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Payload, "4fca794da0cf08804f99048d3c8b39c1");
    // Different source ports show that each click sends from a socket of its own.
    EXPECT_NE(got[0].FromPort, got[1].FromPort);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WinFormReal, UnknownHostGivesTheErrorBox) {
    // The lookup goes through the system's resolver here, so the outcome depends on the network
    // around it; the test runs only where the environment variable is set.
    if (!std::getenv("VESK_IN_PRIVATE_NET")) GTEST_SKIP() << "needs the private network namespace";
    SetText(form.LabeledEdit2.Edit, u"nowhere.invalid");
    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"Socket Error # 11001\r\nHost not found.");
    EXPECT_TRUE(IsWindow(form.Handle));
}

}  // namespace
}  // namespace vesk::win32
