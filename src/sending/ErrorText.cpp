/*
 * Turns a caught failure into text for the user. ErrorDisplayText gives a short message,
 * preferring the cause deepest in a nested chain, or nothing when the failure is to stay silent.
 * LastResortText gives a fuller report with the kind, module and offset. Both sort a stored
 * failure by rethrowing it and catching it by type, and the helpers fall back to simpler answers
 * where a detail cannot be had.
 */
#include "ErrorText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#include <memory>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "Failures.h"
#include "Utf.h"

namespace vesk {
namespace {

std::string MessageOf(const std::exception& e) {
    // Message() keeps the whole string, while what() would end at an embedded null.
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return e.what();
}

// The message of the deepest failure in the chain; empty when it has none.
std::string InnermostMessage(const std::exception& e) {
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    // The null check matters: rethrow_nested ends the process when nothing is nested.
    if (nested == nullptr || !nested->nested_ptr()) return MessageOf(e);
    try {
        nested->rethrow_nested();
    } catch (const std::exception& inner) {
        return InnermostMessage(inner);
    } catch (...) {
    }
    // An inner failure that is no std::exception has no message; the empty result passes up the
    // whole chain, and the display falls back to the outermost message.
    return {};
}

}  // namespace

std::u16string WithFullStop(std::u16string text) {
    // The test is by code order, not by punctuation: "Directory not empty" gains a stop, a closing
    // ")" or line break does not, and "?" becomes "?.".
    if (!text.empty() && text.back() > u'.') text += u'.';
    return text;
}

std::optional<std::u16string> ErrorDisplayText(const std::exception& failure) {
    // Only the outermost failure is tested, so an EAbort nested inside another kind does not
    // silence it.
    if (dynamic_cast<const EAbort*>(&failure) != nullptr) return std::nullopt;
    std::string text = MessageOf(failure);
    if (dynamic_cast<const std::nested_exception*>(&failure) != nullptr) {
        std::string inner = InnermostMessage(failure);
        if (!inner.empty()) text = std::move(inner);
    }
    return WithFullStop(Utf8ToUtf16(text));
}

std::optional<std::u16string> ErrorDisplayText(std::exception_ptr failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return ErrorDisplayText(e);
    } catch (...) {
        return WithFullStop(u"Unknown failure");
    }
}

namespace {

std::string TypeName(const std::exception& e) {
    // ClassName stays right for a failure thrown with a nested one, where typeid would name the
    // library's wrapper type.
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
#if !defined(__GNUC__)
    return typeid(e).name();
#else
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
#endif
}

std::string BaseName(std::string path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name of the module that holds the address, and the address counted from its start.
void ModuleOffset(const void* address, std::string& module, std::uintptr_t& offset) {
    // Without an address, this function's own finds the module and the offset stays 0.
    const void* where = address ? address : reinterpret_cast<const void*>(&ModuleOffset);
    offset = 0;
#if defined(_WIN32)
    HMODULE handle = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(where), &handle))
        handle = GetModuleHandleW(nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(handle, path, MAX_PATH);
    module = BaseName(Utf16ToUtf8(reinterpret_cast<const char16_t*>(path)));
    if (address) offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(handle);
#else
    Dl_info info{};
    std::string file;
    if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr) {
        if (info.dli_fname) file = info.dli_fname;
        // Counting from the load base keeps the offset the same wherever the module is loaded:
        // base 0x7F0000400000 and address 0x7F0000405A10 give 0x5A10, reported as 00005A10.
        if (address) offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    if (file.empty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        // readlink writes no terminating null, so the length comes from n.
        file = n > 0 ? std::string(self, std::size_t(n)) : "VeskClientTest";
    }
    module = BaseName(file);
#endif
}

}  // namespace

std::u16string LastResortText(std::exception_ptr failure) {
    std::string type = "Exception", message;
    const void* address = nullptr;
    try {
        // A null pointer throws nothing and leaves the defaults: kind "Exception", no message,
        // offset 0. Exception must be caught before std::exception, its base, or the raise address
        // would be lost.
        if (failure) std::rethrow_exception(failure);
    } catch (const Exception& e) {
        type = TypeName(e);
        message = e.Message();
        address = e.RaiseAddress();
    } catch (const std::exception& e) {
        type = TypeName(e);
        message = e.what();
    } catch (...) {
    }
    std::string module;
    std::uintptr_t offset = 0;
    ModuleOffset(address, module, offset);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));
    // Unlike WithFullStop, this adds a stop after any last byte but ".", so a closing ")" gains
    // one here.
    const bool fullStop = !message.empty() && message.back() != '.';
    return Utf8ToUtf16(type + " がモジュール " + module + " の " + hex + " で発生しました。\r\n" + message +
                       (fullStop ? "." : ""));
}

}  // namespace vesk
