#include "display/LastResort.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "sending/Failures.h"
#include "texts/Utf.h"

namespace vesk {
namespace {

std::string TypeName(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

}  // namespace

std::u16string LastResortText(std::exception_ptr failure) {
    std::string type = "Exception", message;
    const void* address = nullptr;
    try {
        // A null failure, like a thrown value that is no std::exception, keeps the defaults: type
        // "Exception", empty message, null address.
        if (failure) std::rethrow_exception(failure);
    } catch (const Exception& e) {
        // This handler must stand first: the std::exception one would catch the same object and
        // lose the address.
        type = TypeName(e);
        message = e.Message();
        address = e.RaiseAddress();
    } catch (const std::exception& e) {
        type = TypeName(e);
        message = e.what();
    } catch (...) {}
    const TModuleOffset where = ModuleOffsetOf(address);
    char hex[16];
    // Low 32 bits, padded to eight digits: 0x1A2B gives 00001A2B, 0x123456789 gives 23456789.
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(where.Offset & 0xFFFFFFFFu));
    const bool fullStop = !message.empty() && message.back() != '.';
    return Utf8ToUtf16(type + " がモジュール " + where.Module + " の " + hex +
                       " で発生しました。\r\n" + message + (fullStop ? "." : ""));
}

}  // namespace vesk
