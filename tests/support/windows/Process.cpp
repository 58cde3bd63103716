#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "Process.h"
#include "texts/Utf.h"

namespace vesk::support {
namespace {

// One argument as the C runtime splits a command line: quoted, with the backslashes before
// a quote doubled.
std::wstring Quoted(const std::string& argument) {
    const std::u16string wide = Utf8ToUtf16(argument);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (char16_t c : wide) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote: one backslash and a quote become three
        // backslashes and a quote, while one before a letter stays one.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += wchar_t(c);
    }
    // The closing quote follows, so a trailing backslash is doubled or it would escape that quote.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The environment block: the test's own, with extraEnv's entries in place of theirs.
std::wstring EnvironmentBlock(const std::vector<std::string>& extraEnv) {
    // The search for = starts at index 1 because Windows keeps entries such as =C:=C:\dir, whose
    // names begin with that sign.
    const auto nameOf = [](const std::wstring& e) { return e.substr(0, e.find(L'=', 1)); };
    std::vector<std::wstring> extra;
    for (const auto& e : extraEnv) {
        const std::u16string wide = Utf8ToUtf16(e);
        extra.emplace_back(wide.begin(), wide.end());
    }
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* e = own; *e; e += wcslen(e) + 1) {
        bool overridden = false;
        // Windows treats variable names without regard to case, so Path in extraEnv replaces PATH.
        for (const auto& x : extra)
            overridden = overridden || _wcsicmp(nameOf(x).c_str(), nameOf(e).c_str()) == 0;
        if (!overridden) block.append(e).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
    // An entry without = is not added, yet it has already dropped the inherited variable of that
    // name, so a bare name unsets it.
    for (const auto& x : extra)
        if (x.find(L'=', 1) != std::wstring::npos) block.append(x).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t FromHandle(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

std::string ReadToEnd(HANDLE from) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // On a pipe the read fails once the last write end is closed, which is the normal way out of
    // this loop.
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

}  // namespace

TProcess::TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in[2], out[2], err[2];  // read end, write end
    if (!CreatePipe(&in[0], &in[1], &inherit, 0) || !CreatePipe(&out[0], &out[1], &inherit, 0) ||
        !CreatePipe(&err[0], &err[1], &inherit, 0))
        throw std::runtime_error("pipe");
    // The parent's ends must not be inherited: a child holding the write end of its own input
    // would never see that input end.
    for (HANDLE own : {in[1], out[0], err[0]}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in[0];
    startup.hStdOutput = out[1];
    startup.hStdError = err[1];
    std::wstring command;
    // CreateProcessW may write into the command line, hence a mutable string passed through
    // data().
    for (const auto& a : argv) command += (command.empty() ? L"" : L" ") + Quoted(a);
    std::wstring environment = EnvironmentBlock(extraEnv);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), nullptr, &startup, &process);
    // With the parent's copies of the child's ends still open, reading its output would never
    // reach the end.
    for (HANDLE childs : {in[0], out[1], err[1]}) CloseHandle(childs);
    fIn = FromHandle(in[1]);
    fOut = FromHandle(out[0]);
    fErr = FromHandle(err[0]);
    if (!started) throw std::runtime_error("cannot start " + argv[0]);
    CloseHandle(process.hThread);
    // Despite its name fPid holds the process handle, and -1 means there is none left to end or
    // close.
    fPid = FromHandle(process.hProcess);
}

TProcess::~TProcess() {
    if (fPid != -1) {
        TerminateProcess(AsHandle(fPid), 1);
        WaitForSingleObject(AsHandle(fPid), INFINITE);
        CloseHandle(AsHandle(fPid));
    }
    for (const std::intptr_t h : {fIn, fOut, fErr})
        if (h != -1) CloseHandle(AsHandle(h));
}

void TProcess::WriteStdin(const std::string& text) {
    // A write may take part of the text, so the loop goes on from done until nothing is left or a
    // write fails.
    std::size_t done = 0;
    DWORD wrote = 0;
    while (
        done < text.size() &&
        WriteFile(AsHandle(fIn), text.data() + done, DWORD(text.size() - done), &wrote, nullptr) &&
        wrote > 0)
        done += wrote;
}

void TProcess::CloseStdin() {
    if (fIn != -1) CloseHandle(AsHandle(fIn));
    fIn = -1;
}

// Gives the next line without its \n. An empty result can also mean a timeout or a closed pipe,
// and an unfinished line then stays in fErrBuffer.
std::string TProcess::ReadErrLine(int timeoutMs) {
    const DWORD until = GetTickCount() + DWORD(timeoutMs);
    for (;;) {
        const auto eol = fErrBuffer.find('\n');
        if (eol != std::string::npos) {
            std::string line = fErrBuffer.substr(0, eol);
            fErrBuffer.erase(0, eol + 1);
            return line;
        }
        // a pipe has no wait with a time limit: look at what is there, briefly and often
        DWORD waiting = 0;
        if (!PeekNamedPipe(AsHandle(fErr), nullptr, 0, nullptr, &waiting, nullptr)) return {};
        if (waiting == 0) {
            if (GetTickCount() > until) return {};
            Sleep(5);
            continue;
        }
        char buffer[4096];
        DWORD got = 0;
        // Asking for no more than the peek reported keeps ReadFile from blocking past the time
        // limit.
        if (!ReadFile(AsHandle(fErr), buffer, std::min<DWORD>(waiting, sizeof buffer), &got,
                      nullptr) ||
            got == 0)
            return {};
        fErrBuffer.append(buffer, got);
    }
}

TProcessResult TProcess::Wait() {
    // A child that reads its input to the end would otherwise never finish, and the reads below
    // would hang.
    CloseStdin();
    TProcessResult result;
    result.Err = fErrBuffer;
    fErrBuffer.clear();
    // both pipes at once, so that a child filling one never waits on the other
    std::thread errors([&] { result.Err += ReadToEnd(AsHandle(fErr)); });
    result.Out = ReadToEnd(AsHandle(fOut));
    errors.join();
    WaitForSingleObject(AsHandle(fPid), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(AsHandle(fPid), &code);
    CloseHandle(AsHandle(fPid));
    // Marks the handle as closed, so the destructor neither terminates nor closes it again.
    fPid = -1;
    result.ExitCode = int(code);
    return result;
}

}  // namespace vesk::support
