# The 64-bit twin of the Windows program, for machines that cannot run 32-bit programs.
set(VESK_MINGW_ARCH x86_64)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
