// Whether this test program is built with AddressSanitizer: GCC says so with a macro, clang
// with a feature test.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VESK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ADDRESS_SANITIZER 1
#endif
#endif
