# The flags our targets are built with, each set a target of its own that says what it is for;
# vesk_build gathers them, and vesk_apply_build_flags gives it to every target of a tree.

option(VESK_WARNINGS_AS_ERRORS "Stop at any warning, as the test command's builds do" OFF)
add_library(vesk_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vesk_warnings INTERFACE -Wall -Wextra)
  # the faults these find: a name that hides another, a cast that does not say which it is, a
  # value whose sign turns on the way
  if(NOT WIN32)
    target_compile_options(vesk_warnings INTERFACE -Wshadow -Wold-style-cast -Wsign-conversion)
  endif()
  if(VESK_WARNINGS_AS_ERRORS)
    target_compile_options(vesk_warnings INTERFACE -Werror)
  endif()
endif()

# the hardening Debian builds its own packages with
add_library(vesk_hardening INTERFACE)
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vesk_hardening INTERFACE
    $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2> $<$<CONFIG:Release>:-fstack-protector-strong>)
  target_link_options(vesk_hardening INTERFACE $<$<CONFIG:Release>:-Wl,-z,relro,-z,now>)
endif()

# one self-contained .exe: no DLL beyond Windows' own; a release build carries no debug sections
add_library(vesk_self_contained INTERFACE)
if(WIN32)
  target_link_options(vesk_self_contained INTERFACE -static -static-libgcc -static-libstdc++
                      $<$<CONFIG:Release>:-s>)
endif()

# the Win32 API as every file of ours that includes it sees it; texts, the lowest room that
# does, hands it on
add_library(vesk_platform INTERFACE)
if(WIN32)
  target_compile_definitions(vesk_platform INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                             _WIN32_WINNT=0x0601)
endif()

add_library(vesk_build INTERFACE)
target_link_libraries(vesk_build INTERFACE vesk_warnings vesk_hardening vesk_self_contained)

# Links vesk_build into every target built under dir and the folders below it.
function(vesk_apply_build_flags dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE vesk_build)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    vesk_apply_build_flags(${folder})
  endforeach()
endfunction()
