// Whether the tests run under AddressSanitizer.
#pragma once

namespace pelliwick::test {

// Whether this test program was built with AddressSanitizer, under which every run costs several
// times as much and freed memory is held back for a while: soaks look for memory faults with fewer
// trials there, and memory bounds are the plain build's to check.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace pelliwick::test
