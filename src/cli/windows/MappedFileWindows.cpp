/*
 * Maps a whole file read-only and hands it on as one block of bytes, which stays valid as long as
 * the returned object lives. MapFile closes the file and mapping handles itself, since a mapped
 * view keeps what it needs open, so the object has only the view to release. When Windows refuses
 * the file, the result is null and why holds the reason.
 */
#include <windows.h>

#include "MappedFile.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

class TWindowsMappedFile final : public TMappedFile {
public:
    TWindowsMappedFile(const void* view, std::size_t size) : fView(view), fSize(size) {}
    ~TWindowsMappedFile() override {
        // Null for an empty file, which has no view to unmap.
        if (fView) UnmapViewOfFile(fView);
    }
    std::string_view Bytes() const noexcept override {
        return {static_cast<const char*>(fView), fSize};
    }

private:
    const void* fView;
    std::size_t fSize;
};

std::string LastError() {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The system allocates the text, hence LocalFree below; where it finds no message, text stays
    // null and "error" stands in.
    std::string why = text ? Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)) : "error";
    LocalFree(text);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
        why.pop_back();
    return why;
}

}  // namespace

std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why) {
    const std::u16string wide = Utf8ToUtf16(path);
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = LastError();
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        why = "not a regular file";
        CloseHandle(file);
        return nullptr;
    }
    const void* view = nullptr;
    // Windows cannot map a file of zero bytes, so an empty one succeeds with a null view and size
    // 0.
    if (size.QuadPart > 0) {
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
        if (!view) {
            why = LastError();
            CloseHandle(file);
            return nullptr;
        }
    }
    CloseHandle(file);
    return std::make_unique<TWindowsMappedFile>(view, std::size_t(size.QuadPart));
}

}  // namespace vesk::cli
