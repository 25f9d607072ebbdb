# Fails unless every NEEDED entry of LIBRARY is libusb or a part of the C and
# C++ runtime: the port library stands alone, with nothing of the program, of
# CUPS or of any other library. SANITIZE (the QV_SANITIZE of the build) also
# allows the shared runtime of those sanitizers, and only that one.
execute_process(COMMAND readelf -d --wide ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${out}")

set(allowed
  "libusb-1\\.0\\.so\\.0"
  # The C and C++ runtime and the dynamic loader; libpthread, libdl and
  # librt are parts of the C library that some toolchains name.
  "libc\\.so\\.6" "libm\\.so\\.6" "libstdc\\+\\+\\.so\\.6" "libgcc_s\\.so\\.1"
  "ld-linux[-a-z0-9_]*\\.so\\.[0-9]+"
  "libpthread\\.so\\.0" "libdl\\.so\\.2" "librt\\.so\\.1")
if(SANITIZE MATCHES "address")
  list(APPEND allowed "libclang_rt\\.asan[-a-z0-9_]*\\.so")
elseif(SANITIZE MATCHES "undefined")
  list(APPEND allowed "libclang_rt\\.ubsan_standalone[-a-z0-9_]*\\.so")
endif()

set(names)
set(foreign)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
  list(APPEND names ${name})
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "^${pattern}$")
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    list(APPEND foreign ${name})
  endif()
endforeach()

if(NOT names)
  message(FATAL_ERROR "no NEEDED entries read from ${LIBRARY}:\n${out}")
endif()
if(foreign)
  message(FATAL_ERROR "${LIBRARY} needs ${foreign}; it may need only libusb and the C and C++ "
    "runtime (all: ${names})")
endif()
message(STATUS "needed: ${names}")
